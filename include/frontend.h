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
// Puts the driver's own limit state (increment, fixed depth) back to its
// program-start values.
void XboardResetState();

// The UCI driver's time allotment in milliseconds for one move: from the
// remaining time, increment and moves to go of "go wtime/btime/winc/binc/
// movestogo" (moves_to_go 0 when absent), and from "go movetime". At least
// 1, and below the time given from 2 ms up. Exposed so that tests can check it.
int UciClockBudget(long long remaining_ms, long long increment_ms, long long moves_to_go);
int UciMovetimeBudget(long long movetime_ms);

#endif  // SKERRY_FRONTEND_H
