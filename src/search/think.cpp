// The search driver, Think, in its stages: the plan (the asked limits, which
// a playing level narrows), the start (history, node limits, clock), one
// book probe, iterative deepening with its reports and closing statistics, a
// level's pick among the completed lines, and the result it answers with.
#include <algorithm>
#include <climits>

#include "book.h"
#include "report.h"
#include "search.h"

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

// One line of a multi-line iteration.
struct RootLine {
    std::array<int32_t, MAX_PLY> pv;
    int length;
    int score;
};
// The running iteration's lines, and the last completed iteration's, which
// the next one follows as its principal variations.
std::array<RootLine, MAX_MULTI_PV> lines_now{};
std::array<RootLine, MAX_MULTI_PV> lines_before{};
// Lines of lines_before that belong to the running search (0 until its first
// multi-line iteration completes).
int lines_completed = 0;

bool InRootMoves(const SearchLimits& limits, int32_t id) {
    const auto end = limits.root_moves.begin() + limits.root_move_count;
    return limits.root_move_count == 0 || std::find(limits.root_moves.begin(), end, id) != end;
}


// One iteration of a multi-line search: line k is the best root move that
// lines 1..k-1 did not take, each searched with the full window and
// following its own line of the previous iteration. Leaves the lines sorted
// best first and the best one in pv[0]. False when the clock stopped it: the
// abandoned line is taken back and pv[0] holds this iteration's first line
// when that one was complete (else whatever the interrupted first line left,
// as in a single-line search).
bool SearchLines(int depth, int lines) {
    SearchState& s = search_state;
    for (int k = 0; k < lines; ++k) {
        s.root_excluded_count = k;
        for (int j = 0; j < k; ++j) s.root_excluded[static_cast<size_t>(j)] = lines_now[static_cast<size_t>(j)].pv[0];
        if (depth > 1)
            s.pv[0] = lines_before[static_cast<size_t>(k)].pv;
        else
            s.pv[0].fill(0);
        s.follow_pv = true;
        const int score = AlphaBeta(depth, -INFINITE_SCORE, INFINITE_SCORE);
        if (s.timed_out) {
            TakeBackAbandonedLine();
            if (k > 0) {
                s.pv[0] = lines_now[0].pv;
                s.pv_length[0] = lines_now[0].length;
            }
            return false;
        }
        RootLine& line = lines_now[static_cast<size_t>(k)];
        line.pv = s.pv[0];
        line.length = std::min(s.pv_length[0], MAX_PLY);
        line.score = score;
    }
    // Each line is the best of the moves the better lines left, with its
    // exact score (exact_horizon), so the scores fall already. The sort only
    // guards the order where a value depends on the window: a node at the
    // fifty-move limit answers a cut-off with beta and anything else with 0.
    std::stable_sort(lines_now.begin(), lines_now.begin() + lines,
                     [](const RootLine& a, const RootLine& b) { return a.score > b.score; });
    s.pv[0] = lines_now[0].pv;
    s.pv_length[0] = lines_now[0].length;
    s.root_excluded_count = 0;
    lines_before = lines_now;
    lines_completed = lines;
    return true;
}

// What one search runs: the asked limits, narrowed by a level's budget.
struct SearchPlan {
    int last_depth;        // the deepest iteration
    int multipv;           // lines asked of each iteration
    int book_plies;        // the book is asked while at most this many half-moves are played; -1: never
    long long level_nodes; // a level's node budget, 0 at full strength
    int temperature;       // a level's, for its pick among the lines
    bool level;
};

SearchPlan PlanSearch(const SearchLimits& limits) {
    SearchPlan plan{};
    int depth = limits.depth;
    int book_plies = BOOK_PLIES;
    plan.multipv = limits.multipv;
    // A won ending is finished as the engine itself would finish it.
    if (limits.strength_elo < STRENGTH_MAX_ELO && !LevelFinishesWin()) {
        // Within what the front end asked (its clock above all), the level
        // searches its own depth and nodes on several lines, and asks its
        // own share of the book.
        const LevelPlan level = PlanLevel(limits.strength_elo);
        depth = std::min(depth, level.depth);
        plan.multipv = std::max(plan.multipv, level.budget.lines);
        book_plies = std::min(level.budget.book_plies, BOOK_PLIES);
        plan.level_nodes = level.budget.nodes;
        plan.temperature = level.budget.temperature;
        plan.level = true;
    }
    // A multi-line search wants its lines searched, and a restricted root
    // its own moves: the book serves only the ordinary search.
    const bool book = limits.use_book && limits.multipv <= 1 && limits.root_move_count == 0;
    plan.book_plies = book ? book_plies : -1;
    // The statistics hold 32 iterations, and the ply arrays 32 plies. A mate
    // in n moves takes 2n - 1 plies.
    plan.last_depth = std::min(depth, MAX_PLY);
    if (limits.mate > 0)
        plan.last_depth = static_cast<int>(std::min<long long>(plan.last_depth, 2LL * limits.mate - 1));
    return plan;
}

// Everything a search starts from: clean history, the node limits and the clock.
void StartSearch(const SearchPlan& plan) {
    SearchState& s = search_state;
    const SearchLimits& limits = s.limits;
    lines_completed = 0;
    for (auto& row : history) row.fill(0);
    ply = 0;
    s.nodes_left = limits.nodes > 0 ? limits.nodes : LLONG_MAX;
    s.level_nodes = plan.level_nodes;
    // A ponder search runs without a deadline until PonderHit sets one.
    s.pondering = limits.ponder;
    StartClock(limits.ponder ? UNLIMITED_TIME : limits.time_ms);
}

// The book's move for this position while at most `book_plies` half-moves
// are played, or 0. Reports the probe; `time_mark` becomes its end.
int32_t BookMove(int book_plies, uint32_t& time_mark) {
    if (hply > book_plies) return 0;
    const int32_t move = ProbeBook();
    const uint32_t now = GetMillis();
    Report(&Reporter::book_probed, now - search_state.start_time);
    time_mark = now;
    // A move read from the book file is untrusted: it must be exactly one
    // of the moves generated for this position before it is tried.
    return IsPlayableMove(move) == 1 ? move : 0;
}

// Reports every line of a completed iteration.
void ReportIteration(int depth, int score, int lines, int multi_pv, uint32_t time_mark, uint32_t now) {
    const SearchState& s = search_state;
    const bool single = lines == 1;
    const int hashfull = TableFullPermille();
    for (int k = 0; k < lines; ++k) {
        const RootLine& line = lines_now[static_cast<size_t>(k)];
        const IterationReport report = {
            .depth = depth,
            .score = single ? score : line.score,
            .since_mark_ms = now - time_mark,
            .elapsed_ms = now - s.start_time,
            .ab_nodes = s.ab_nodes,
            .q_nodes = s.q_nodes,
            .search_nodes = SearchNodes(),
            .pv = single ? s.pv[0].data() : line.pv.data(),
            .pv_length = single ? std::min(s.pv_length[0], MAX_PLY) : line.length,
            // A multi-line search numbers its lines even when one is all there is.
            .multipv = multi_pv > 1 ? k + 1 : 0,
            .hashfull = hashfull,
        };
        Report(&Reporter::iteration_done, report);
    }
}

// Books a completed iteration: its line, its score and its counts.
void RecordIteration(int depth, int score) {
    SearchState& s = search_state;
    s.completed_pv_length = std::min(s.pv_length[0], MAX_PLY);
    s.completed_score = score;
    s.total_ab += s.ab_nodes;
    s.total_q += s.q_nodes;
    s.iteration_ab[depth] = s.ab_nodes;
    s.iteration_q[depth] = s.q_nodes;
    s.iterations_done = depth;
    s.ab_nodes = 0;
    s.q_nodes = 0;
}

void ReportSummary() {
    const SearchState& s = search_state;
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

// Iterative deepening to plan.last_depth, or until a stop; the best move is
// left in pv[0].
void Iterate(const SearchPlan& plan, uint32_t time_mark) {
    SearchState& s = search_state;
    Report(&Reporter::search_started);

    // Only a multi-line search or a restricted root looks at root moves
    // beyond the search itself; the ordinary search runs exactly as ever.
    const int multi_pv = plan.multipv;
    int lines = multi_pv > 1 ? std::min({multi_pv, MAX_MULTI_PV, CountRootMoves(s.limits)}) : 1;
    lines = std::max(lines, 1);  // no legal move: the ordinary search finds the mate or stalemate
    s.root_filter = s.limits.root_move_count > 0 || lines > 1;
    // Asked for several lines, the search keeps exact scores even when one
    // line is all there is, so that a line's score is its move's score
    // whatever the other root moves are.
    s.exact_horizon = multi_pv > 1;
    const bool single = lines == 1;

    for (int depth = 1; depth <= plan.last_depth; ++depth) {
        int score = 0;
        if (single) {
            s.follow_pv = true;
            score = AlphaBeta(depth, -INFINITE_SCORE, INFINITE_SCORE);
            if (s.timed_out) {
                TakeBackAbandonedLine();
                return;
            }
        } else if (!SearchLines(depth, lines)) {
            return;
        } else {
            score = lines_now[0].score;
        }
        const uint32_t now = GetMillis();
        ReportIteration(depth, score, lines, multi_pv, time_mark, now);
        time_mark = now;
        RecordIteration(depth, score);
    }
    ReportSummary();
}

// A level's move: its random pick among the lines of the last completed
// iteration, which becomes the principal variation. With fewer than two
// lines (one legal move, or nothing completed) the search's move stands.
void PlayLevelLine(int temperature) {
    SearchState& s = search_state;
    if (lines_completed == 0) return;
    std::array<int, MAX_MULTI_PV> scores{};
    for (int k = 0; k < lines_completed; ++k)
        scores[static_cast<size_t>(k)] = lines_before[static_cast<size_t>(k)].score;
    const RootLine& line = lines_before[static_cast<size_t>(ChooseLevelLine(scores.data(), lines_completed, temperature))];
    std::copy(line.pv.begin(), line.pv.begin() + line.length, s.pv[0].begin());
    s.pv_length[0] = line.length;
    s.completed_pv_length = line.length;
    s.completed_score = line.score;
}

// The answer of a search, from the principal variation it left.
SearchResult ResultOfSearch(bool from_book) {
    const SearchState& s = search_state;
    SearchResult r;
    r.from_book = from_book;
    r.best = s.pv[0][0];
    r.depth = s.iterations_done;
    r.nodes = SearchNodes();
    r.score = s.completed_score;
    if (r.best == 0) return r;
    // A search stopped before its last iteration's first root move keeps
    // the line of the iteration before (the row is only rewritten by a new
    // best move), which the last completed length still measures.
    r.pv_length = from_book ? 1 : std::min(s.pv_length[0] > 0 ? s.pv_length[0] : s.completed_pv_length, MAX_PLY);
    std::copy(s.pv[0].begin(), s.pv[0].begin() + r.pv_length, r.pv.begin());
    r.ponder = r.pv_length >= 2 ? r.pv[1] : 0;
    return r;
}

}  // namespace

SearchResult Think(const SearchLimits& limits) {
    SearchState& s = search_state;
    const SearchLimits asked = limits;  // `limits` may be the last search's own copy
    // Nothing of the last search is kept, the line's length included, so a
    // search stopped before its root move leaves no stale line behind its 0.
    s = SearchState{};
    s.limits = asked;
    if (think_observer != nullptr && think_observer->before != nullptr) think_observer->before(s.limits);
    const SearchPlan plan = PlanSearch(s.limits);
    StartSearch(plan);
    uint32_t time_mark = s.start_time;
    const int32_t book_move = BookMove(plan.book_plies, time_mark);
    if (book_move != 0) {
        s.pv_length[0] = 0;
        s.pv[0][0] = book_move;
    } else {
        Iterate(plan, time_mark);
        if (plan.level) PlayLevelLine(plan.temperature);
    }
    // A direct AlphaBeta call has neither a node limit nor a level's budget.
    s.nodes_left = LLONG_MAX;
    s.level_nodes = 0;
    if (think_observer != nullptr && think_observer->after != nullptr) think_observer->after();
    return ResultOfSearch(book_move != 0);
}

int CountRootMoves(const SearchLimits& limits) {
    GenerateGameMoves();
    int n = 0;
    for (int i = list_start[0]; i < list_end[0]; ++i) {
        const int32_t id = move_list[i].move.id();
        if (InRootMoves(limits, id) && IsLegalMove(id) == 1) ++n;
    }
    return n;
}
