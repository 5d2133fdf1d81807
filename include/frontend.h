// Front ends: start-up, the console shell and its commands, the
// configuration file, and the protocol drivers.
#ifndef SKERRY_FRONTEND_H
#define SKERRY_FRONTEND_H

#include <array>

inline constexpr const char* CONFIG_FILE_NAME = "skerryhollow_5_00.ini";
inline constexpr const char* DEFAULT_BOOK_FILE = "iccf10k.skb";
inline constexpr int BOOK_NAME_SIZE = 40;

// Configuration settings.
extern int table_memory_mb;
extern std::array<char, BOOK_NAME_SIZE> book_file_name;

void ReadConfig(const char* file_name);
void SetConfigKey(const char* key, const char* value, int use_default);

// Console.
extern int computer_side;
void InitEngine();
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

// Protocol drivers; neither returns.
[[noreturn]] void XboardLoop();
[[noreturn]] void UciLoop();

// The xboard driver's time-control commands: given a whole "st", "sd",
// "time" or "level" line, sets the search limits as the driver does and
// returns 1; returns 0 for any other line. Lets tests check the limit rules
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
// Milliseconds kept back from a clock with remaining_ms left: the edition's
// reserve, or a twentieth of the time left when that is more.
long long TimeMarginMs(long long remaining_ms);
// xboard "time": a twentieth of the remaining time (centiseconds), cut to
// whole hundredths of a second, plus the increment (whole seconds), never
// more than the remaining time less the margin and never below 0.
int XboardTimeBudget(int remaining_centis, int increment_seconds);
// UCI: the allotment for one move from the remaining time, increment and
// moves to go of "go wtime/btime/winc/binc/movestogo" (moves_to_go 0 when
// absent), and from "go movetime". At least 1, and below the time given from
// 2 ms up.
int UciClockBudget(long long remaining_ms, long long increment_ms, long long moves_to_go);
int UciMovetimeBudget(long long movetime_ms);

#endif  // SKERRY_FRONTEND_H
