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
const ThinkObserver* think_observer = nullptr;

namespace {

constexpr int kRootWindow = 200000;
constexpr int kBookPlies = 20;  // the book is asked while hply is at most this

// Counts of the completed iterations, slot d for iteration d.
std::array<int, MAX_PLY + 1> iteration_ab{};
std::array<int, MAX_PLY + 1> iteration_q{};
int iterations_done = 0;
// Totals in 64 bits so SearchNodes stays exact; shown as the 32-bit counts
// they stand for.
long long total_ab = 0;
long long total_q = 0;

// Takes back the moves an abandoned iteration left on the board.
void TakeBackAbandonedLine() {
    while (ply > 0) {
        const int before = ply;
        TakeBack();
        if (ply == before) break;  // nothing left to take back
    }
}

}  // namespace

long long SearchNodes() { return total_ab + total_q + ABnodes + qnodes; }

namespace {

void Search() {
    iteration_ab.fill(0);
    iteration_q.fill(0);
    iterations_done = 0;
    total_ab = 0;
    total_q = 0;
    for (auto& row : pv) row.fill(0);
    // Also emptied so that a search stopped before its root move leaves no
    // stale line behind its 0 move.
    pv_length.fill(0);
    for (auto& row : history) row.fill(0);
    ply = 0;
    ABnodes = 0;
    qnodes = 0;
    max_ply = 0;
    timed_out = false;

    StartClock(max_time);
    uint32_t time_mark = start_time;

    if (book_enabled && hply <= kBookPlies) {
        const int32_t move = ProbeBook();
        const uint32_t now = GetMillis();
        Report(&Reporter::book_probed, now - start_time);
        time_mark = now;
        // A move read from the book file is untrusted: it must be exactly one
        // of the moves generated for this position before it is tried.
        if (IsPlayableMove(move) == 1) {
            pv_length[0] = 0;
            pv[0][0] = move;
            return;
        }
    }

    Report(&Reporter::search_started);

    // The statistics hold 32 iterations, and the ply arrays 32 plies.
    const int last_depth = std::min(max_depth, MAX_PLY);
    for (int depth = 1; depth <= last_depth; ++depth) {
        follow_pv = true;
        const int score = AlphaBeta(depth, -kRootWindow, kRootWindow);
        if (timed_out) {
            TakeBackAbandonedLine();
            return;
        }
        const uint32_t now = GetMillis();
        const IterationReport report = {
            .depth = depth,
            .score = score,
            .since_mark_ms = now - time_mark,
            .elapsed_ms = now - start_time,
            .ab_nodes = ABnodes,
            .q_nodes = qnodes,
            .search_nodes = SearchNodes(),
            .pv = pv[0].data(),
            .pv_length = std::min(pv_length[0], MAX_PLY),
        };
        Report(&Reporter::iteration_done, report);
        time_mark = now;
        total_ab += ABnodes;
        total_q += qnodes;
        iteration_ab[depth] = ABnodes;
        iteration_q[depth] = qnodes;
        iterations_done = depth;
        ABnodes = 0;
        qnodes = 0;
    }

    const SearchSummary summary = {
        .iteration_ab = iteration_ab.data(),
        .iteration_q = iteration_q.data(),
        .iterations = iterations_done,
        .total_ab = total_ab,
        .total_q = total_q,
        .elapsed_ms = GetMillis() - start_time,
        .max_quiescence_ply = max_ply,
    };
    Report(&Reporter::search_finished, summary);
}

}  // namespace

void Think() {
    if (think_observer != nullptr && think_observer->before != nullptr) think_observer->before();
    Search();
    if (think_observer != nullptr && think_observer->after != nullptr) think_observer->after();
}
