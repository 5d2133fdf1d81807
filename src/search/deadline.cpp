// The deadline of the running search (by the wall clock of clock.h) and its
// stop flag.
#include "clock.h"
#include "search.h"

void StartClock(int budget_ms) {
    SearchState& s = search_state;
    s.budget_ms = budget_ms;
    s.start_time = GetMillis();
    s.deadline_start = s.start_time;
    s.stop_time = s.start_time + static_cast<uint32_t>(budget_ms);
}

int DeadlinePassed() {
    // Elapsed time against the budget rather than the reading against
    // stop_time: the same answer, except that it survives the 32-bit wrap.
    const SearchState& s = search_state;
    const int budget = s.budget_ms;
    if (budget <= 0) return 1;
    return GetMillis() - s.deadline_start >= static_cast<uint32_t>(budget) ? 1 : 0;
}

void PonderHit() {
    SearchState& s = search_state;
    if (!s.pondering) return;
    s.pondering = false;
    s.deadline_start = GetMillis();
    s.budget_ms = s.limits.time_ms;
    s.stop_time = s.deadline_start + static_cast<uint32_t>(s.budget_ms);
}

// A stop flag instead of a jump out of the search: every AlphaBeta call
// returns as soon as it sees it, leaving its move on the board for Think.
void AbortSearch() { timed_out = true; }
