// Front ends: start-up, the console shell and its commands, the
// configuration file, and the protocol drivers.
#ifndef SKERRY_FRONTEND_H
#define SKERRY_FRONTEND_H

#include <array>

#include "report.h"

inline constexpr const char* CONFIG_FILE_NAME = "skerryhollow_5_00.ini";
inline constexpr const char* DEFAULT_BOOK_FILE = "iccf10k.skb";
inline constexpr int BOOK_NAME_SIZE = 40;

// The formats of the core's reports. Start-up installs the console's, and
// each protocol driver its own when it takes over.
extern const Reporter console_reporter;
extern const Reporter xboard_reporter;
extern const Reporter uci_reporter;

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
// The transposition table's counters ("ttstats") and its occupancy by hply
// around the current one ("cross").
void PrintTableStats();
void PrintTableCross();

// Protocol drivers; neither returns.
[[noreturn]] void XboardLoop();
[[noreturn]] void UciLoop();

// The xboard driver's time-control commands: given a whole "st", "sd",
// "time" or "level" line, sets the search limits as the driver does and
// returns 1; returns 0 for any other line. Lets tests check the limit rules
// without running the driver.
int XboardTimeCommand(const char* line);
// Puts the driver's own limit state (increment, fixed depth) back to its
// program-start values.
void XboardResetState();

// The xboard driver's loop in its parts, for harnesses that run the driver
// without ending the process: XboardLoop is XboardStart, then passes of
// "engine's turn if XboardEngineToMove, else read a line (at most 255
// characters) and XboardHandleLine", ending the process when a line says
// "quit" (XboardHandleLine returns 0 then; 1 otherwise) or input ends.
void XboardStart();
int XboardEngineToMove();
void XboardEngineTurn();
int XboardHandleLine(const char* line);

// The UCI driver's time allotment in milliseconds for one move: from the
// remaining time, increment and moves to go of "go wtime/btime/winc/binc/
// movestogo" (moves_to_go 0 when absent), and from "go movetime". At least
// 1, and below the time given from 2 ms up. Exposed so that tests can check it.
int UciClockBudget(long long remaining_ms, long long increment_ms, long long moves_to_go);
int UciMovetimeBudget(long long movetime_ms);

// The UCI driver without its input loop, for harnesses: UciStart does what
// UciLoop does before reading (fresh input state, new game, identity), and
// UciHandleLine runs one line (no newline) as the loop would. It returns 0
// for "quit", which UciLoop carries out by ending the process, 1 otherwise.
void UciStart();
int UciHandleLine(const char* line);

#endif  // SKERRY_FRONTEND_H
