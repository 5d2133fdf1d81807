// The games played at the console and under xboard, watched while the
// engine thinks: a default budget while no time control was given, the
// console's Ctrl-C as "move now", and an end when standard output is gone.
#ifndef SKERRY_GAME_WATCH_H
#define SKERRY_GAME_WATCH_H

// DEFAULT_MOVE_TIME_MS: the budget of one search while no "level", "time",
// "st" or "sd" has come in this run, 1 to MAX_DEFAULT_MOVE_TIME_MS.
inline constexpr int DEFAULT_MOVE_TIME_MS = 5000;
inline constexpr int MAX_DEFAULT_MOVE_TIME_MS = 10000000;

// Sets the default budget (the configuration's key); game_limits takes it
// while no time control has come.
void SetDefaultMoveTime(int ms);
int DefaultMoveTime();
// A time control has come ("level", "time", "st" or "sd"): from now on the
// limits follow the time-control rules alone, from the start-up values on.
void NoteTimeControl();
int TimeControlGiven();

// Hooks the watch into game_limits and catches the console's Ctrl-C: once,
// before the shell starts. The xboard driver ignores the interrupt itself.
void WatchGames();

// Held for the computer's turn at the console: Ctrl-C then stops the search
// as its deadline would, and the move is played. Outside it Ctrl-C ends the
// program as it always did.
class ConsoleTurn {
public:
    ConsoleTurn();
    ~ConsoleTurn();
    ConsoleTurn(const ConsoleTurn&) = delete;
    ConsoleTurn& operator=(const ConsoleTurn&) = delete;
};

// The playing level of the console's and xboard's games ("strength N"): 1
// when `word` is a whole number from STRENGTH_MIN_ELO to STRENGTH_MAX_ELO
// and was taken, 0 (nothing changed) otherwise. The console says the level
// taken in one line.
int SetGameStrength(const char* word);
void PrintGameStrength();

// Whether `path` can be opened for reading (the console's "load" keeps the
// game when it cannot).
int FileOpens(const char* path);

// Whether standard output can no longer be written (the reader closed it).
bool StandardOutputGone();

#endif  // SKERRY_GAME_WATCH_H
