// The deadline of the running search (by the wall clock of clock.h) and its
// stop flag.
#include "clock.h"
#include "search.h"

void StartClock(int budget_ms) {
    search_state.budget_ms = budget_ms;
    start_time = GetMillis();
    stop_time = start_time + static_cast<uint32_t>(budget_ms);
}

int DeadlinePassed() {
    // Elapsed time against the budget rather than the reading against
    // stop_time: the same answer, except that it survives the 32-bit wrap.
    const int budget = search_state.budget_ms;
    if (budget <= 0) return 1;
    return GetMillis() - start_time >= static_cast<uint32_t>(budget) ? 1 : 0;
}

// A stop flag instead of a jump out of the search: every AlphaBeta call
// returns as soon as it sees it, leaving its move on the board for Think.
void AbortSearch() { timed_out = true; }
