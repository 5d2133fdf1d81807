// The watch over the games at the console and under xboard. Without a time
// control a search could run for hours (the start-up budget is 10,000 s),
// long after an interface that gave it none has given up; so until one comes
// a search gets a budget of seconds. And a search that nobody can read any
// more ends the program rather than run on.
#include "game_watch.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "clock.h"
#include "frontend.h"
#include "search.h"
#include "words.h"

#if !defined(_WIN32)
#include <poll.h>
#endif

namespace {

int default_move_time_ms = DEFAULT_MOVE_TIME_MS;
bool time_control_given = false;

// Standard output is looked at no more often than this while searching.
constexpr uint32_t kLookEveryMs = 200;
uint32_t last_look = 0;

volatile std::sig_atomic_t console_turn = 0;
volatile std::sig_atomic_t move_now = 0;

extern "C" void OnInterrupt(int) {
    if (console_turn != 0) {
        move_now = 1;
        return;
    }
    // At the prompt: the platform's own end, as without a handler.
    std::signal(SIGINT, SIG_DFL);
    std::raise(SIGINT);
}

// The search's poll for the games: "move now", and the end of a run whose
// output nobody reads.
int WatchSearch() {
    // "Move now" waits for the first iteration (microseconds), so that the
    // stopped search always has a move to play.
    if (move_now != 0 && search_state.iterations_done >= 1) return 1;
    const uint32_t now = GetMillis();
    if (now - last_look < kLookEveryMs) return 0;
    last_look = now;
    if (StandardOutputGone()) std::exit(0);
    return 0;
}

}  // namespace

// The limits of the console's and xboard's searches, which the watch keeps.
SearchLimits game_limits{};

void SetDefaultMoveTime(int ms) {
    default_move_time_ms = ms;
    if (!time_control_given) game_limits.time_ms = ms;
}

int DefaultMoveTime() { return default_move_time_ms; }

void NoteTimeControl() {
    if (time_control_given) return;
    time_control_given = true;
    game_limits.time_ms = DEFAULT_MAX_TIME;  // what the rules start from
}

int TimeControlGiven() { return time_control_given ? 1 : 0; }

void WatchGames() {
    game_limits.poll = WatchSearch;
    std::signal(SIGINT, OnInterrupt);
}

ConsoleTurn::ConsoleTurn() {
    move_now = 0;
    console_turn = 1;
}

ConsoleTurn::~ConsoleTurn() {
    console_turn = 0;
    move_now = 0;
}

bool StandardOutputGone() {
    if (std::ferror(stdout) != 0) return true;
#if !defined(_WIN32)
    // A pipe whose reader has closed reports an error, a hung-up terminal or
    // socket a hang-up; a file never does.
    pollfd out{1, 0, 0};
    if (::poll(&out, 1, 0) == 1 && (out.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return true;
#endif
    return false;
}

int SetGameStrength(const char* word) {
    int elo = 0;
    if (word == nullptr || !words::WholeDecimal(word, elo) || elo < STRENGTH_MIN_ELO || elo > STRENGTH_MAX_ELO) return 0;
    game_limits.strength_elo = elo;
    return 1;
}

void PrintGameStrength() {
    const int elo = game_limits.strength_elo;
    std::printf("Playing strength %d Elo%s.\n", elo, elo >= STRENGTH_MAX_ELO ? " (full strength)" : "");
}

int FileOpens(const char* path) {
    std::FILE* f = path != nullptr ? std::fopen(path, "r") : nullptr;
    if (f == nullptr) return 0;
    std::fclose(f);
    return 1;
}
