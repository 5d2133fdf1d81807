// Front ends: start-up, the console shell and its commands, the
// configuration file, and the protocol drivers.
#ifndef SKERRY_FRONTEND_H
#define SKERRY_FRONTEND_H

#include <array>

#include "report.h"
#include "search.h"

inline constexpr const char* CONFIG_FILE_NAME = "skerryhollow_5_00.ini";
inline constexpr const char* DEFAULT_BOOK_FILE = "iccf10k.skb";
// The room of a path, and so of the book's name as --book or the UCI
// BookFile option give it; the configuration file names one of at most
// CONFIG_BOOK_NAME_MAX characters.
inline constexpr int PATH_SIZE = 4096;
inline constexpr int BOOK_NAME_SIZE = PATH_SIZE;
inline constexpr int CONFIG_BOOK_NAME_MAX = 39;

// The formats of the core's reports. Start-up installs the console's, and
// each protocol driver its own when it takes over.
extern const Reporter console_reporter;
extern const Reporter xboard_reporter;
extern const Reporter uci_reporter;

// Configuration settings.
extern int table_memory_mb;
// The one place that holds the book's name: the configured one, then the
// one --book or the UCI BookFile option chose over it (BookInUse).
extern std::array<char, BOOK_NAME_SIZE> book_file_name;
// MOVE_OVERHEAD_MS: the time manager's reserve as configured, 0 to
// MAX_MOVE_OVERHEAD_MS (the edition's reserve without the key). The UCI
// "Move Overhead" option starts from it.
inline constexpr int MAX_MOVE_OVERHEAD_MS = 10000;
extern int configured_move_overhead_ms;

// Reads the configuration file found for `file_name` (see ResolveDataFile);
// its messages name it as given.
void ReadConfig(const char* file_name);
void SetConfigKey(const char* key, const char* value, int use_default);

// Where the configuration and book files are found. The current folder comes
// first; then the folders set here, in order: the program's own folder and
// its installed data folder, which the installed program sets at start-up.
// Without them (the default) only the current folder is searched.
inline constexpr int LOOKUP_FOLDERS = 4;
// Keeps up to LOOKUP_FOLDERS folders (null or empty ones are left out);
// returns how many it kept.
int SetLookupFolders(const char* const* folders, int count);
// The path to open for the file `name`: `name` itself when it contains a
// folder part or when no folder holds a readable file of that name; else
// `name` in the first folder that does. Returns 1 when a file was found, 0
// otherwise; `out` (PATH_SIZE bytes) gets the path in either case. Only a
// regular file of at least `min_size` bytes counts as found.
int ResolveDataFile(const char* name, char* out, long min_size = 0);
// The folder of the running program (no trailing separator); 0 when the
// platform cannot tell.
int ProgramFolder(char* out);
// `folder`, a separator and `name` in `out` (PATH_SIZE bytes); 0 when that
// does not fit.
int JoinPath(const char* folder, const char* name, char* out);

// A start-up line that says a file is missing: to standard error, or held
// while standard error is the pipe standard output is (missing_notes.cpp).
void SayMissing(const char* line);
// Who takes the held lines: the console (standard error, unchanged), the UCI
// driver (info strings) or the xboard driver (nobody). Then none are held.
enum class NoteAudience { kConsole, kUci, kXboard };
void ReleaseMissingNotes(NoteAudience audience);

// Command-line options (the program without any runs the console). Returns
// the exit status of the option's work, or START_ENGINE when the options
// only set the engine up (--book) and the console is to start as without.
inline constexpr int START_ENGINE = -1;
int RunCommandLine(int argc, char** argv);

// Console.
extern int computer_side;  // the colour the computer plays, or NO_COLOUR
void InitEngine();
// The book: --book names it over the configuration (0 when the name is too
// long; the name must stay until InitEngine, as the command line does);
// BookInUse is the name the book in use was chosen by (book_file_name);
// ChooseBook finds, sizes and loads another one by name at any time (1 when
// loaded).
int SetCommandLineBook(const char* name);
const char* BookInUse();
int ChooseBook(const char* name);
int IsCoordinateMove(const char* word);
void PrintBoard();
// Runs the console shell until "exit" or end of input; returns the exit code.
int ShellLoop();
// One pass of the shell: the computer's turn, or one word read and run.
// Returns 0 when the shell ends ("exit" or end of input), 1 otherwise.
// ShellLoop runs passes until then.
int ShellStep();

// Position editing and diagnostics.
void PlacePiece(const char* word);
void LoadBenchPosition();
void PrintMoves(int legal_only);
// The transposition table's counters ("ttstats") and its occupancy by hply
// around the current one ("cross").
void PrintTableStats();
void PrintTableCross();

// Protocol drivers; neither returns.
[[noreturn]] void XboardLoop();
[[noreturn]] void UciLoop();

// The limits of the games played at the console and under xboard: the
// defaults until xboard's "st", "sd" and "time" change them, and kept from
// game to game.
extern SearchLimits game_limits;

// The xboard driver's time-control commands: given a whole "st", "sd",
// "time" or "level" line, sets game_limits as the driver does and returns 1;
// returns 0 for any other line. Lets tests check the limit rules
// without running the driver.
int XboardTimeCommand(const char* line);
// Puts the driver's whole state (the side it plays, the increment, the fixed
// depth) back to its program-start values.
void XboardResetState();

// The xboard driver's loop in its parts, for harnesses that run the driver
// without ending the process: XboardLoop is XboardStart (a fresh driver
// state, a new game), then passes of "engine's turn if XboardEngineToMove,
// else read a line (at most 255 characters) and XboardHandleLine", ending
// the process when a line says "quit" (XboardHandleLine returns 0 then; 1
// otherwise) or input ends.
void XboardStart();
int XboardEngineToMove();
void XboardEngineTurn();
int XboardHandleLine(const char* line);

// The UCI driver without its input loop, for harnesses: UciStart does what
// UciLoop does before reading (a fresh driver state, new game, identity), and
// UciHandleLine runs one line (no newline) as the loop would. It returns 0
// once "quit" has come, which UciLoop carries out by leaving its loop and
// ending the process; 1 otherwise.
void UciStart();
int UciHandleLine(const char* line);

// ---- Time manager: how much of the clock one move may use -----------------
// The fixed part of the margin, in milliseconds: MOVE_OVERHEAD_MS of the
// configuration (the edition's reserve, edition::kTimeReserveMs, without it)
// unless the UCI "Move Overhead" option changed it.
extern int move_overhead_ms;
// Milliseconds kept back from a clock with remaining_ms left: move_overhead_ms,
// or a twentieth of the time left when that is more.
long long TimeMarginMs(long long remaining_ms);
// xboard "time": a twentieth of the remaining time (centiseconds), cut to
// whole hundredths of a second, plus the increment (whole seconds), never
// more than the remaining time less the margin and never below 0.
int XboardTimeBudget(int remaining_centis, int increment_seconds);
// UCI: the allotment for one move from the remaining time, increment and
// moves to go of "go wtime/btime/winc/binc/movestogo" (moves_to_go 0 when
// absent), and from "go movetime", of which at most half is kept back. At
// least 1, and below the time given from 2 ms up.
int UciClockBudget(long long remaining_ms, long long increment_ms, long long moves_to_go);
int UciMovetimeBudget(long long movetime_ms);

#endif  // SKERRY_FRONTEND_H
