// When the running search stops: its deadline (by the wall clock of
// clock.h), a playing level's node budget, the front end's poll, and the
// stop flag they all set.
#include <algorithm>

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

int PollStop() {
    SearchState& s = search_state;
    // A level ends its search once its nodes are spent, but never before its
    // first iteration is complete: it always has lines to choose from. From
    // the first look after that iteration the search's own exact node limit
    // counts the rest down, so the budget holds to the node wherever the
    // search happens to look.
    if (s.level_nodes != 0 && s.iterations_done >= 1) {
        const long long left = std::max(0LL, s.level_nodes - SearchNodes());
        s.nodes_left = std::min(s.nodes_left, left);
        if (left == 0) return 1;
    }
    return s.limits.poll != nullptr ? s.limits.poll() : 0;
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
