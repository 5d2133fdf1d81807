// The search driver: book consultation, iterative deepening under the depth
// limit and the deadline, progress reports and the closing statistics.
#include <algorithm>

#include "book.h"
#include "report.h"
#include "search.h"

int max_time = DEFAULT_MAX_TIME;
int max_depth = DEFAULT_MAX_DEPTH;
bool book_enabled = true;
int (*search_poll)() = nullptr;
SearchState search_state{};
const ThinkObserver* think_observer = nullptr;

namespace {

// Takes back the moves an abandoned iteration left on the board.
void TakeBackAbandonedLine() {
    while (ply > 0) {
        const int before = ply;
        TakeBack();
        if (ply == before) break;  // nothing left to take back
    }
}

void Search() {
    SearchState& s = search_state;
    // Nothing of the last search is kept, the line's length included, so a
    // search stopped before its root move leaves no stale line behind its 0.
    s = SearchState{};
    for (auto& row : history) row.fill(0);
    ply = 0;

    StartClock(max_time);
    uint32_t time_mark = s.start_time;

    if (book_enabled && hply <= BOOK_PLIES) {
        const int32_t move = ProbeBook();
        const uint32_t now = GetMillis();
        Report(&Reporter::book_probed, now - s.start_time);
        time_mark = now;
        // A move read from the book file is untrusted: it must be exactly one
        // of the moves generated for this position before it is tried.
        if (IsPlayableMove(move) == 1) {
            s.pv_length[0] = 0;
            s.pv[0][0] = move;
            return;
        }
    }

    Report(&Reporter::search_started);

    // The statistics hold 32 iterations, and the ply arrays 32 plies.
    const int last_depth = std::min(max_depth, MAX_PLY);
    for (int depth = 1; depth <= last_depth; ++depth) {
        s.follow_pv = true;
        const int score = AlphaBeta(depth, -INFINITE_SCORE, INFINITE_SCORE);
        if (s.timed_out) {
            TakeBackAbandonedLine();
            return;
        }
        const uint32_t now = GetMillis();
        const IterationReport report = {
            .depth = depth,
            .score = score,
            .since_mark_ms = now - time_mark,
            .elapsed_ms = now - s.start_time,
            .ab_nodes = s.ab_nodes,
            .q_nodes = s.q_nodes,
            .search_nodes = SearchNodes(),
            .pv = s.pv[0].data(),
            .pv_length = std::min(s.pv_length[0], MAX_PLY),
        };
        Report(&Reporter::iteration_done, report);
        time_mark = now;
        s.total_ab += s.ab_nodes;
        s.total_q += s.q_nodes;
        s.iteration_ab[depth] = s.ab_nodes;
        s.iteration_q[depth] = s.q_nodes;
        s.iterations_done = depth;
        s.ab_nodes = 0;
        s.q_nodes = 0;
    }

    const SearchSummary summary = {
        .iteration_ab = s.iteration_ab.data(),
        .iteration_q = s.iteration_q.data(),
        .iterations = s.iterations_done,
        .total_ab = s.total_ab,
        .total_q = s.total_q,
        .elapsed_ms = GetMillis() - s.start_time,
        .max_quiescence_ply = s.max_ply,
    };
    Report(&Reporter::search_finished, summary);
}

}  // namespace

long long SearchNodes() {
    const SearchState& s = search_state;
    return s.total_ab + s.total_q + s.ab_nodes + s.q_nodes;
}

void Think() {
    if (think_observer != nullptr && think_observer->before != nullptr) think_observer->before();
    Search();
    if (think_observer != nullptr && think_observer->after != nullptr) think_observer->after();
}
