// The xboard/WinBoard protocol driver: reads one command line per pass,
// keeps track of the side the engine plays, turns the time-control commands
// into search limits and sends the engine's moves.
#include <algorithm>
#include <array>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board.h"
#include "book_notes.h"
#include "edition.h"
#include "frontend.h"
#include "game_watch.h"
#include "search.h"
#include "words.h"

namespace {

constexpr int kLineSize = 256;  // one read takes at most 255 characters

// Limits that "sd" and "st" set.
constexpr int kFixedDepthTime = 1000000;
constexpr int kMoveTimeDepth = 10000;
// Largest "st" that still fits the time budget in milliseconds.
constexpr int kMaxSeconds = INT_MAX / 1000;

// The result claim for a game whose history has no room left.
constexpr const char* kGameTooLong = "1/2-1/2 {Game too long}\n";

// The driver's state, all of it: set at the start of the run and reset as a whole.
struct XboardState {
    int engine_side = BLACK;  // the colour the engine plays, or NO_COLOUR in force mode
    int time_increment = 0;  // seconds per move, from "level"
    int depth_fixed = 0;     // "sd" came: "time" leaves the depth limit alone
};

XboardState state;


// Copies the word at p into out; returns the character after what was copied.
const char* ReadWord(const char* p, std::array<char, kLineSize>& out) {
    return words::CopyWord(p, out.data(), kLineSize);
}

// Reads the line as the format "<word> %d %d ..." would, for up to `count`
// numbers; returns how many were read. Numbers too large for an int are
// clamped instead of overflowing.
int ScanNumbers(const char* line, const char* word, int* out, int count) {
    const std::size_t len = std::strlen(word);
    if (std::strncmp(line, word, len) != 0) return 0;
    const char* p = line + len;
    int read = 0;
    while (read < count) {
        if (!words::LeadingInt(words::SkipSpace(p), 10, out[read], &p)) break;
        ++read;
    }
    return read;
}

// The end of a game: the result line is out; start afresh in force mode.
void EndGame() {
    std::fflush(stdout);
    NewGame(1);
    state.engine_side = NO_COLOUR;
}

// After a game move: the result of a finished game, or a claim once the
// history cannot take another move (only then could a move be lost).
void AfterGameMove() {
    if (CheckGameEnd()) {
        EndGame();
    } else if (!HistoryHasRoom()) {
        // A full game history ends the game as a draw rather than lose a move.
        std::printf("%s", kGameTooLong);
        EndGame();
    }
}

void EngineTurn() {
    if (CheckGameEnd()) EndGame();  // the turn goes on in the new game
    if (!HistoryHasRoom()) {
        // No search without room for its records (AfterGameMove keeps this from happening).
        std::printf("%s", kGameTooLong);
        EndGame();
        return;
    }
    int32_t id = Think(game_limits).best;
    // A search stopped before its first root move (time 0, sd 0) plays the
    // first legal move rather than fall silent and lose on time.
    if (!IsPlayableMove(id)) id = FirstLegalMove();
    if (id == 0) {
        std::printf("(no legal moves)\n");
        std::fflush(stdout);
        state.engine_side = NO_COLOUR;
        return;
    }
    std::printf("move %s\n", MoveToText(Move::FromId(id)));
    std::fflush(stdout);
    PlayGameMove(id, WhenHistoryFull::kRefuse);  // the room was there before the search
    AfterGameMove();
}

void SendFeatures() {
    std::printf("feature myname=\"Skerryhollow v%s\"\n", edition::kVersion);
    std::printf("feature colors=1\n");
    std::printf("feature time=1\n");
    std::printf("feature sigint=0\n");
    std::printf("feature sigterm=0\n");
    std::printf("feature pause=0\n");
    std::printf("feature variants=\"normal\"\n");
    std::printf("feature name=1\n");
    std::printf("feature reuse=0\n");
    std::printf("feature ics=1\n");
    std::printf("feature done=1\n");
    std::fflush(stdout);
}

void SetSideToMove(int side) {
    SetUpSide(side);
    // The earlier records belong to no move of this set-up.
    SetUpMoveCount(0);
    FinishSetUp();
    state.engine_side = 1 - side;
}

void UnknownCommand(const char* word) {
    std::printf("Error (unknown command): %s\n", word);
    std::fflush(stdout);
}

// Any other word: the line is read as a move, from its very start.
void InterfaceMove(const char* line, const char* word) {
    const int32_t id = MatchTypedMove(line);
    if (id == 0) {
        UnknownCommand(word);
        return;
    }
    switch (PlayGameMove(id, WhenHistoryFull::kRefuse)) {
        case GameMoveResult::kHistoryFull:
            // A legal move that cannot be stored ends the game as a draw.
            if (IsLegalMove(id) != 1) {
                UnknownCommand(word);
                return;
            }
            std::printf("%s", kGameTooLong);
            EndGame();
            return;
        case GameMoveResult::kIllegal: UnknownCommand(word); return;
        case GameMoveResult::kPlayed: AfterGameMove(); return;
    }
}

// The hint's search is shown as the console shows it.
void Hint() {
    const Reporter* const driver = reporter;
    reporter = &console_reporter;
    const int32_t hint = Think(game_limits).best;
    reporter = driver;
    if (hint != 0) {
        std::printf("Hint: %s\n", MoveToText(Move::FromId(hint)));
        std::fflush(stdout);
    }
}

void Told(const char* line) {
    // The text starts at the sixth character, but never past the line's end.
    const std::size_t len = std::strlen(line);
    std::printf("tellics kibitz %s\n", line + std::min<std::size_t>(5, len));
    std::printf("tellics draw\n");
    std::fflush(stdout);
}

[[noreturn]] void Quit() { std::exit(0); }

// What a command gets: the whole line, the rest after the command word, and
// the word itself. Returns 0 for "quit", which the caller carries out.
using CommandRun = int (*)(const char* line, const char* rest, const char* word);

int Ignored(const char*, const char*, const char*) { return 1; }

int CommandXboard(const char*, const char*, const char*) {
    std::printf("feature done=0\n");
    return 1;
}

int CommandProtover(const char*, const char*, const char*) {
    SendFeatures();
    TellBookTrouble();  // a missing or refused book, in a message box the start survives
    return 1;
}

int CommandVariant(const char*, const char* rest, const char*) {
    std::array<char, kLineSize> name{};
    ReadWord(rest, name);
    if (std::strcmp(name.data(), "normal") != 0) std::printf("Error: unsupported variant.\n");
    return 1;
}

int CommandTold(const char* line, const char*, const char*) {
    Told(line);
    return 1;
}

int CommandNew(const char*, const char*, const char*) {
    NewGame(1);
    state.engine_side = BLACK;
    std::printf("tellics say Thanks for playing me!\n");
    std::fflush(stdout);
    return 1;
}

int CommandQuit(const char*, const char*, const char*) { return 0; }

int CommandForce(const char*, const char*, const char*) {
    state.engine_side = NO_COLOUR;
    return 1;
}

int CommandWhite(const char*, const char*, const char*) {
    SetSideToMove(WHITE);
    return 1;
}

int CommandBlack(const char*, const char*, const char*) {
    SetSideToMove(BLACK);
    return 1;
}

int CommandTimeControl(const char* line, const char*, const char*) {
    XboardTimeCommand(line);
    return 1;
}

int CommandGo(const char*, const char*, const char*) {
    state.engine_side = side_to_move;
    return 1;
}

int CommandHint(const char*, const char*, const char*) {
    Hint();
    return 1;
}

int CommandUndo(const char*, const char*, const char*) {
    TakeBackGameMove();
    return 1;
}

int CommandRemove(const char*, const char*, const char*) {
    if (hply - history_base >= 2) {
        TakeBackGameMove();
        TakeBackGameMove();
    }
    return 1;
}

// "strength N": the playing level in Elo, taken in silence; a level out of
// range is refused and changes nothing.
int CommandStrength(const char*, const char* rest, const char*) {
    std::array<char, kLineSize> value{};
    ReadWord(rest, value);
    if (SetGameStrength(value.data()) == 0) {
        std::printf("Error (not a level from %d to %d): strength %s\n", STRENGTH_MIN_ELO, STRENGTH_MAX_ELO,
                    value.data());
        std::fflush(stdout);
    }
    return 1;
}

struct Command {
    const char* word;  // compared exactly, case and all
    CommandRun run;
};

// The driver's words; any other word starts a move (InterfaceMove).
constexpr auto kCommands = std::to_array<Command>({
    {"xboard", CommandXboard},
    {"protover", CommandProtover},
    {"variant", CommandVariant},
    {"told", CommandTold},
    {"ics", Ignored},
    {"new", CommandNew},
    {"quit", CommandQuit},
    {"force", CommandForce},
    {"white", CommandWhite},
    {"black", CommandBlack},
    {"st", CommandTimeControl},
    {"sd", CommandTimeControl},
    {"time", CommandTimeControl},
    {"level", CommandTimeControl},
    {"hard", Ignored},
    {"easy", Ignored},
    {"random", Ignored},
    {"computer", Ignored},
    {"name", Ignored},
    {"accepted", Ignored},
    {"rejected", Ignored},
    {"otim", Ignored},
    {"go", CommandGo},
    {"hint", CommandHint},
    {"undo", CommandUndo},
    {"remove", CommandRemove},
    {"post", Ignored},  // the thinking lines are always sent
    {"nopost", Ignored},
    {"strength", CommandStrength},
});

// Runs one line; the caller has made sure it holds a word. Returns 0 for
// "quit", which the caller carries out.
int RunCommand(const char* line) {
    std::array<char, kLineSize> word{};
    const char* rest = ReadWord(line, word);
    for (const Command& c : kCommands)
        if (std::strcmp(word.data(), c.word) == 0) return c.run(line, rest, word.data());
    InterfaceMove(line, word.data());
    return 1;
}

// The words after which the default budget no longer applies.
bool IsTimeControlWord(const char* w) {
    return std::strcmp(w, "st") == 0 || std::strcmp(w, "sd") == 0 || std::strcmp(w, "time") == 0 ||
           std::strcmp(w, "level") == 0;
}

bool HoldsWord(const char* line) { return line[0] != '\n' && *words::SkipSpace(line) != '\0'; }

}  // namespace

void XboardResetState() { state = XboardState{}; }

int XboardTimeCommand(const char* line) {
    std::array<char, kLineSize> word{};
    ReadWord(line, word);
    const char* w = word.data();
    if (IsTimeControlWord(w)) NoteTimeControl();
    // A missing or malformed number leaves every limit as it was.
    if (std::strcmp(w, "st") == 0) {
        int seconds = 0;
        if (ScanNumbers(line, "st", &seconds, 1) == 1) {
            // Clamped so that the milliseconds fit an int.
            game_limits.time_ms = std::clamp(seconds, 0, kMaxSeconds) * 1000;
            game_limits.depth = kMoveTimeDepth;
        }
        return 1;
    }
    if (std::strcmp(w, "sd") == 0) {
        int depth = 0;
        if (ScanNumbers(line, "sd", &depth, 1) == 1) {
            game_limits.depth = depth;
            game_limits.time_ms = kFixedDepthTime;
            state.depth_fixed = 1;
        }
        return 1;
    }
    if (std::strcmp(w, "time") == 0) {
        int centis = 0;
        if (ScanNumbers(line, "time", &centis, 1) == 1) {
            game_limits.time_ms = XboardTimeBudget(centis, state.time_increment);
            if (state.depth_fixed == 0) game_limits.depth = DEFAULT_MAX_DEPTH;
        }
        return 1;
    }
    if (std::strcmp(w, "level") == 0) {
        std::array<int, 3> numbers{};
        // "level 40 0:30 0" stops at the colon: the increment keeps its value.
        if (ScanNumbers(line, "level", numbers.data(), 3) == 3) state.time_increment = numbers[2];
        return 1;
    }
    return 0;
}

void XboardStart() {
    reporter = &xboard_reporter;
    XboardResetState();
    NewGame(1);
    std::signal(SIGINT, SIG_IGN);
    std::printf("\n");
}

int XboardEngineToMove() { return side_to_move == state.engine_side ? 1 : 0; }

void XboardEngineTurn() { EngineTurn(); }

int XboardHandleLine(const char* line) {
    if (line == nullptr || !HoldsWord(line)) return 1;  // skipped, as the loop skips it
    return RunCommand(line);
}

void XboardLoop() {
    XboardStart();

    std::array<char, kLineSize> line{};
    for (;;) {
        if (XboardEngineToMove()) {
            XboardEngineTurn();
            continue;
        }
        // The end of input ends the driver as "quit" does, instead of rereading the last line.
        if (std::fgets(line.data(), kLineSize, stdin) == nullptr) Quit();
        if (XboardHandleLine(line.data()) == 0) Quit();
    }
}
