// Fail-hard alpha-beta search with a triangular principal variation, and the
// capture-only quiescence search below its horizon.
#include <algorithm>

#include "eval.h"
#include "search.h"

namespace {

// Node counters wrap at 2^31 like the 32-bit counters they are, without
// signed overflow.
inline void Count(int& counter) { counter = static_cast<int>(static_cast<unsigned>(counter) + 1u); }

// Between clock readings the poll (PollStop) is asked every 4096 nodes.
constexpr int kPollMask = 0xFFF;

// The score a move must beat to be preferred by SelectMove, below every
// score the generators give.
constexpr int kSelectionFloor = -20000;
// Added to the previous iteration's move at each ply, so it is searched first.
constexpr int kPvMoveBonus = 10000000;

// Selection of the best remaining move: the earliest of equal scores wins,
// and nothing is preferred unless it beats kSelectionFloor.
inline void SelectMove(int i, int end) {
    int best = kSelectionFloor;
    int best_index = i;
    // Written without a branch: which entry wins is data the processor
    // cannot predict, and conditional moves cost less than mispredictions.
    for (int j = i; j < end; ++j) {
        const int score = move_list[j].score;
        const bool better = score > best;
        best = better ? score : best;
        best_index = better ? j : best_index;
    }
    if (best_index != i) std::swap(move_list[i], move_list[best_index]);
}

// The key a move's child will probably have: the key after an ordinary move
// (castling, en passant, promotions and changed rights or en-passant squares
// give another). It only chooses a table slot to load early, so a wrong
// guess costs nothing but that load.
inline uint64_t LikelyChildKey(Move m) {
    const int from = m.from & 63;
    const int to = m.to & 63;
    const Cell mover = board[from];
    const Cell target = board[to];
    uint64_t key = board_key ^ side_key;
    key ^= piece_keys[mover.piece][mover.colour & 1][from] ^ piece_keys[mover.piece][mover.colour & 1][to];
    if (target.colour != NO_COLOUR) key ^= piece_keys[target.piece][target.colour & 1][to];
    return key;
}

// Reads the clock (and asks the other stop rules); 1 when the search must stop.
inline int StopRequested() {
    const int passed = DeadlinePassed();
    const int asked = PollWanted() ? PollStop() : 0;
    return passed == 1 || asked == 1 || timed_out;
}

// Counts a node against the node limit; false when the limit leaves no room
// for it, and the search is then stopped before the node does anything.
inline bool NodeAllowed() {
    if (--search_state.nodes_left >= 0) return true;
    AbortSearch();
    return false;
}

// Whether the root may not play `id` in the running line: outside the
// searchmoves list, or the move of a better line of this iteration.
bool RootMoveBarred(int32_t id) {
    const SearchState& s = search_state;
    const SearchLimits& limits = s.limits;
    const auto listed_end = limits.root_moves.begin() + limits.root_move_count;
    if (limits.root_move_count > 0 && std::find(limits.root_moves.begin(), listed_end, id) == listed_end)
        return true;
    return std::find(s.root_excluded.begin(), s.root_excluded.begin() + s.root_excluded_count, id) !=
           s.root_excluded.begin() + s.root_excluded_count;
}

// The horizon of a search that keeps its bounds apart (see exact_horizon).
// Out of line: the ordinary search only pays for the test that leads here.
[[gnu::noinline]] int ExactHorizon(int alpha, int beta) {
    int v = ProbeTableBounds(alpha, beta);
    if (v != TT_MISS) return v;
    v = Quiesce(alpha, beta, QUIESCENCE_BUDGET);
    if (timed_out) return 0;
    StoreTableBounds(v, alpha, beta);
    return v;
}

}  // namespace

int AlphaBeta(int depth, int alpha, int beta) {
    if (!NodeAllowed()) return 0;  // never used: every caller returns on timed_out
    Count(ABnodes);
    if (edition::kClockEveryNode || (ABnodes & edition::kClockMask) == 0) {
        if (StopRequested()) {
            AbortSearch();
            return 0;  // never used: every caller returns on timed_out
        }
    } else if ((ABnodes & kPollMask) == 0 && PollWanted() && PollStop() == 1) {
        // The poll (UCI "stop", a level's node budget) is also asked
        // between the sparse clock readings; nothing else changes.
        AbortSearch();
        return 0;
    }

    // The last slot of the per-ply arrays: generating here would write past
    // list_start, so the node is scored statically (after it was counted and
    // the clock was read, before any table probe).
    if (ply >= MAX_PLY - 1) {
        if (ply < MAX_PLY) pv_length[ply] = ply;
        return Evaluate();
    }

    pv_length[ply] = ply;

    if (depth <= 0) {
        if (search_state.exact_horizon) return ExactHorizon(alpha, beta);
        int v = ProbeTable(alpha, beta);
        if (v != TT_MISS) return v;
        v = Quiesce(alpha, beta, QUIESCENCE_BUDGET);
        if (timed_out) return 0;  // an abandoned capture search stores nothing
        StoreTable(v);
        return v;
    }

    if (ply > 0 && fifty_count > 3 && RepetitionCount() != 0) return 0;

    GenerateMoves();
    const int first = list_start[ply];
    const int end = list_end[ply];
    list_start[ply + 1] = end;

    if (follow_pv) {
        const int32_t wanted = pv[0][ply];
        bool found = false;
        for (int i = first; i < end; ++i) {
            if (move_list[i].move.id() == wanted) {
                move_list[i].score += kPvMoveBonus;
                found = true;
                break;
            }
        }
        if (!found) follow_pv = false;
    }

    bool legal_found = false;
    int chosen = -1;  // an entry SelectMove has already brought forward
    for (int i = first; i < end; ++i) {
        if (i != chosen) SelectMove(i, end);
        const Move move = move_list[i].move;
        if (depth == 1 && i + 1 < end) {
            // Children here probe the table at once. The next move is chosen
            // now (nothing touches this slice while this child is searched,
            // so choosing again would pick the same entry) and its child's
            // slot loads meanwhile.
            SelectMove(i + 1, end);
            chosen = i + 1;
            PrefetchTable(LikelyChildKey(move_list[i + 1].move));
        }
        if (search_state.root_filter && ply == 0 && RootMoveBarred(move.id())) continue;
        if (!MakeGeneratedMove(move.id())) continue;
        if (depth == 1 && i == first) PrefetchTable(board_key);  // nothing earlier to overlap with
        const int score = -AlphaBeta(depth - 1, -beta, -alpha);
        // Abandoned: leave the move on the board and do nothing more, so
        // that Think finds exactly the abandoned line and takes it back.
        if (timed_out) return 0;
        TakeBack();
        if (score >= beta) return beta;
        if (score > alpha) {
            alpha = score;
            int& h = history[move.from][move.to];
            h = static_cast<int>(static_cast<unsigned>(h) + static_cast<unsigned>(depth));
            pv[ply][ply] = move.id();
            const int length = std::min(pv_length[ply + 1], MAX_PLY);
            for (int j = ply + 1; j < length; ++j) pv[ply][j] = pv[ply + 1][j];
            pv_length[ply] = pv_length[ply + 1];
        }
        legal_found = true;
    }

    if (!legal_found) return InCheck(side_to_move) ? ply - MATE_SCORE : 0;
    if (fifty_count >= 100) return 0;
    return alpha;
}

int Quiesce(int alpha, int beta, int depth) {
    if (!NodeAllowed()) return 0;  // every caller returns on timed_out
    Count(qnodes);
    // Repair: in positions no game reaches (a FEN file or hand placement with
    // a dozen kings or queens) the capture tree alone can run for hours, so
    // the deadline is also read here, on the same node-count rule. Nothing
    // changes for a search that finishes in time; the front end's hook is
    // still asked only at alpha-beta nodes.
    if ((qnodes & edition::kClockMask) == 0 && !timed_out && DeadlinePassed() == 1) AbortSearch();
    if (timed_out) return 0;
    const int e = Evaluate();
    // A spent budget, or the last slot of the per-ply arrays (where capture
    // generation would write past list_start), returns the bare evaluation.
    if (depth < 1 || ply >= MAX_PLY - 1) return e;
    if (ply > max_ply) max_ply = ply;
    if (e >= beta) return beta;
    if (e > alpha) alpha = e;

    GenerateCaptures();
    const int first = list_start[ply];
    const int end = list_end[ply];

    for (int i = first; i < end; ++i) {
        SelectMove(i, end);
        if (!MakeGeneratedMove(move_list[i].move.id())) continue;
        if (ply > max_ply) max_ply = ply;
        const int s = -Quiesce(-beta, -alpha, depth - 1);
        TakeBack();  // the capture line is taken back even when abandoned
        if (timed_out) return 0;
        if (s >= beta) return beta;
        if (s > alpha) alpha = s;
    }
    return alpha;
}
