// How much of the clock one move may use, for both protocol drivers: one
// margin kept back from the time left (its fixed part, the UCI "Move
// Overhead", defaults to the edition's reserve in edition.h), and each
// protocol's own share of the rest.
#include <algorithm>
#include <climits>

#include "edition.h"
#include "frontend.h"
#include "words.h"

namespace {

// The margin grows with the clock: a twentieth of the time left once that is more than the reserve.
constexpr long long kMarginShare = 20;

constexpr long long kMsPerCentisecond = 10;
constexpr long long kMsPerSecond = 1000;
// xboard: a twentieth of the time left, cut to whole hundredths of a second, plus the whole increment.
constexpr long long kXboardShare = 20;

// UCI: the time left over the moves to go, or over 30 moves in a game without a time control ...
constexpr long long kDefaultMovesToGo = 30;
// ... counting at most 50 of them (a far control would make every move a blitz move) ...
constexpr long long kMaxMovesToGo = 50;
// ... plus three quarters of the increment, so that a clock living on increments still grows ...
constexpr long long kIncrementShare = 4;
constexpr long long kIncrementUsed = 3;
// ... but never more than a quarter of the time left ...
constexpr long long kMaxShare = 4;
// ... and a seventh when the margin would take it all: no deadline is seen later than five times the
// time searched before it, so even the latest fits.
constexpr long long kSmallShare = 7;

// "go movetime" is the interface's own budget for the move, its lag already
// allowed for: of the margin, at most half the time is kept back.
constexpr long long kMovetimeMaxReserve = 2;

}  // namespace

int move_overhead_ms = edition::kTimeReserveMs;

long long TimeMarginMs(long long remaining_ms) {
    return std::max<long long>(move_overhead_ms, remaining_ms / kMarginShare);
}

int XboardTimeBudget(int remaining_centis, int increment_seconds) {
    const long long wanted = increment_seconds * kMsPerSecond + (remaining_centis / kXboardShare) * kMsPerCentisecond;
    const long long remaining = remaining_centis * kMsPerCentisecond;
    const long long cap = std::max(0LL, remaining - TimeMarginMs(remaining));
    return words::ClampToInt(std::clamp(wanted, 0LL, cap), 0);
}

int UciClockBudget(long long remaining, long long increment, long long moves_to_go) {
    if (remaining <= 0) return 1;
    const long long moves = moves_to_go > 0 ? std::min(moves_to_go, kMaxMovesToGo) : kDefaultMovesToGo;
    long long budget = remaining / moves + std::max(increment, 0LL) * kIncrementUsed / kIncrementShare;
    budget = std::min(budget, remaining / kMaxShare);
    budget = std::min(budget, std::max(remaining - TimeMarginMs(remaining), remaining / kSmallShare));
    return words::ClampToInt(budget, 1);
}

int UciMovetimeBudget(long long movetime) {
    return words::ClampToInt(movetime - std::min(TimeMarginMs(movetime), movetime / kMovetimeMaxReserve), 1);
}
