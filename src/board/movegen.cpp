// Pseudo-legal move generation with ordering scores.
#include <array>
#include <bit>

#include "board.h"
#include "board_internal.h"

using board_geometry::Bit;
using board_geometry::FirstOnRay;
using board_detail::IsPieceOf;
using board_geometry::kGeo;
using board_geometry::kKingSteps;
using board_geometry::kKnightJumps;
using board_geometry::kPawnAttackers;
using board_detail::sets;

namespace {

// Scores set the bands for move ordering: promotions above captures, captures above quiet moves.
// Quiet moves score their raw history value, so they stay below captures only while history
// entries remain under kCaptureBase.
constexpr int kPromotionBase = 1000000;
constexpr int kCaptureBase = 100000;

// Appends into move_list at `n`, dropping entries once the stack is full.
struct Sink {
    int n;

    void Put(int from, int to, int promote, int flags, int score) {
        if (n >= MOVE_STACK_SIZE) return;  // cannot happen in real positions
        MoveEntry& e = move_list[n++];
        e.move.from = static_cast<int8_t>(from);
        e.move.to = static_cast<int8_t>(to);
        e.move.promote = static_cast<int8_t>(promote);
        e.move.flags = static_cast<uint8_t>(flags);
        e.score = score;
    }
    void Quiet(int from, int to, int flags) { Put(from, to, 0, flags, history[from][to]); }
    // The victim's kind weighs ten times the attacker's, so the more valuable victim counts first
    // and the cheaper attacker breaks ties. Both are read from the board, so this must run before
    // the move is made.
    void Capture(int from, int to, int flags) {
        Put(from, to, 0, flags, kCaptureBase + 10 * board[to].piece - board[from].piece);
    }
    void Promotions(int from, int to, int flags) {
        // One pawn move becomes four adjacent entries, knight first and queen last. MatchMoveText
        // finds the wanted piece by adding 0 to 3 to the index of the first entry, so this order
        // must not change. A capturing promotion gets the same score as a plain one.
        for (int p = KNIGHT; p <= QUEEN; ++p) Put(from, to, p, flags | FLAG_PROMOTE, kPromotionBase + p);
    }
    // A pawn move: promotes when it lands on the last rank.
    void Pawn(int from, int to, int flags, bool last_rank) {
        if (last_rank) Promotions(from, to, flags);
        else if (flags & FLAG_CAPTURE) Capture(from, to, flags);
        else Quiet(from, to, flags);
    }
};

// Slice bookkeeping: returns false when `ply` is no valid slice index.
bool BeginSlice(Sink& sink) {
    if (ply < 0 || ply >= MAX_PLY) return false;
    int start = list_start[ply];
    if (start < 0) start = 0;
    if (start > MOVE_STACK_SIZE) start = MOVE_STACK_SIZE;
    sink.n = start;
    // The list reads as empty until EndSlice publishes the final count, because the sink advances
    // only its own n.
    list_end[ply] = start;
    return true;
}

void EndSlice(const Sink& sink) {
    list_end[ply] = sink.n;
    // The next ply's list starts where this one ends, so generating deeper in the tree leaves the
    // list a caller is still looping over intact.
    if (ply + 1 < MAX_PLY) list_start[ply + 1] = sink.n;
}

// With kQuietToo false only captures come out, so a promotion by a plain step forward is left out
// too.
template <bool kQuietToo>
void PawnMoves(Sink& sink, int side) {
    const int enemy = 1 - side;
    const uint64_t enemy_men = sets.colour[enemy];
    // Pawns in ascending square order, as everywhere in the generator.
    for (uint64_t pawns = sets.men[side][PAWN]; pawns != 0; pawns &= pawns - 1) {
        const int s = std::countr_zero(pawns);
        // The squares a pawn on s hits are those from which an enemy pawn
        // would hit s: with nothing to take there, captures skip the pawn.
        if (!kQuietToo && (kPawnAttackers[enemy][s] & enemy_men) == 0) continue;
        const int x = s % 8;
        if (side == WHITE) {
            // Also keeps s + 7, s + 8 and s + 9 inside the 64 squares of the board.
            if (s >= 56) continue;  // a pawn on its last rank (placement only) has no moves
            const bool last = s >= 48;
            // The file tests stop a capture wrapping round the board edge: from a3 (16), s + 7
            // would be 23, which is h3 on the same rank.
            if (x != 0 && board[s + 7].colour == enemy) sink.Pawn(s, s + 7, FLAG_PAWN | FLAG_CAPTURE, last);
            if (x != 7 && board[s + 9].colour == enemy) sink.Pawn(s, s + 9, FLAG_PAWN | FLAG_CAPTURE, last);
            if (kQuietToo && board[s + 8].colour == NO_COLOUR) {
                sink.Pawn(s, s + 8, FLAG_PAWN, last);
                // Nested in the test of the square ahead, so a double step needs both squares
                // empty. It can never reach the last rank, hence Quiet directly and not Pawn.
                if (s >= 8 && s <= 15 && board[s + 16].colour == NO_COLOUR)
                    sink.Quiet(s, s + 16, FLAG_PAWN | FLAG_DOUBLE);
            }
        } else {
            if (s <= 7) continue;
            const bool last = s <= 15;
            if (x != 0 && board[s - 9].colour == enemy) sink.Pawn(s, s - 9, FLAG_PAWN | FLAG_CAPTURE, last);
            if (x != 7 && board[s - 7].colour == enemy) sink.Pawn(s, s - 7, FLAG_PAWN | FLAG_CAPTURE, last);
            if (kQuietToo && board[s - 8].colour == NO_COLOUR) {
                sink.Pawn(s, s - 8, FLAG_PAWN, last);
                if (s >= 48 && s <= 55 && board[s - 16].colour == NO_COLOUR)
                    sink.Quiet(s, s - 16, FLAG_PAWN | FLAG_DOUBLE);
            }
        }
    }
}

// The target square is empty, so the enemy-colour tests in PawnMoves cannot find this capture. It
// works backwards from the target to the squares a capturing pawn could stand on: for White and
// target e6 (44), these are d5 (35) and f5 (37).
void EnPassant(Sink& sink, int side) {
    const int e = ep_square;
    // A value outside 0 to 63 means there is no en passant target.
    if (e < 0 || e >= 64) return;
    const int flags = FLAG_PAWN | FLAG_EP | FLAG_CAPTURE;
    const int x = e % 8;
    if (side == WHITE) {
        if (x != 0 && e >= 9 && IsPieceOf(board[e - 9], PAWN, WHITE)) sink.Capture(e - 9, e, flags);
        if (x != 7 && e >= 7 && IsPieceOf(board[e - 7], PAWN, WHITE)) sink.Capture(e - 7, e, flags);
    } else {
        if (x != 0 && e <= 56 && IsPieceOf(board[e + 7], PAWN, BLACK)) sink.Capture(e + 7, e, flags);
        if (x != 7 && e <= 54 && IsPieceOf(board[e + 9], PAWN, BLACK)) sink.Capture(e + 9, e, flags);
    }
}

template <bool kQuietToo>
void StepperMoves(Sink& sink, int s, const std::array<int8_t, 8>& targets, int count, uint64_t target_set, int side) {
    // One mask test spares the walk over the targets when no enemy stands on any of them.
    if (!kQuietToo && (target_set & sets.colour[1 - side]) == 0) return;  // nothing to take
    for (int i = 0; i < count; ++i) {
        const int t = targets[i];
        const int c = board[t].colour;
        if (c == NO_COLOUR) {
            if (kQuietToo) sink.Quiet(s, t, 0);
        } else if (c != side) {
            sink.Capture(s, t, FLAG_CAPTURE);
        }
    }
}

// Directions run from first_dir up to but not including last_dir. Rooks use 0 to 3, bishops 4 to 7
// and queens all eight.
template <bool kQuietToo>
void SliderMoves(Sink& sink, int s, int first_dir, int last_dir, int side) {
    for (int dir = first_dir; dir < last_dir; ++dir) {
        if constexpr (!kQuietToo) {
            // Captures only: the first man along the ray, if it is the enemy's.
            const int t = FirstOnRay(dir, s, sets.Occupied());
            // A negative t means the ray holds no man.
            if (t >= 0 && (sets.colour[1 - side] & Bit(t)) != 0) sink.Capture(s, t, FLAG_CAPTURE);
            continue;
        }
        const int n = kGeo.slide_count[dir][s];
        const auto& ray = kGeo.slide[dir][s];
        // Squares are taken outward from s, so the first man met ends the ray, whether it is
        // captured or is a man of the same side.
        for (int k = 0; k < n; ++k) {
            const int t = ray[k];
            const int c = board[t].colour;
            if (c == NO_COLOUR) {
                sink.Quiet(s, t, 0);
                continue;
            }
            if (c != side) sink.Capture(s, t, FLAG_CAPTURE);
            break;
        }
    }
}

template <bool kQuietToo>
void PieceMoves(Sink& sink, int side) {
    // Every man but the pawns, in ascending square order.
    for (uint64_t pieces = sets.colour[side] & ~sets.men[side][PAWN]; pieces != 0; pieces &= pieces - 1) {
        const int s = std::countr_zero(pieces);
        switch (board[s].piece) {
            case KNIGHT:
                StepperMoves<kQuietToo>(sink, s, kGeo.knight[s], kGeo.knight_count[s], kKnightJumps[s], side);
                break;
            case BISHOP:
                SliderMoves<kQuietToo>(sink, s, 4, 8, side);
                break;
            case ROOK:
                SliderMoves<kQuietToo>(sink, s, 0, 4, side);
                break;
            case QUEEN:
                SliderMoves<kQuietToo>(sink, s, 0, 8, side);
                break;
            default:
                StepperMoves<kQuietToo>(sink, s, kGeo.king[s], kGeo.king_count[s], kKingSteps[s], side);
                break;
        }
    }
}

}  // namespace

// Appends to the current ply's list and publishes the new end at once, so calls can follow one
// another without BeginSlice or EndSlice. A pawn move to the last rank adds four entries.
void AddMove(int from, int to, int flags) {
    if (ply < 0 || ply >= MAX_PLY) return;
    // The unsigned cast turns negative squares into huge values, so one comparison rejects both
    // ends of the range.
    if (static_cast<unsigned>(from) > 63u || static_cast<unsigned>(to) > 63u) return;
    Sink sink{list_end[ply] < 0 ? 0 : list_end[ply]};
    const bool last = (side_to_move == WHITE) ? to >= 56 : to <= 7;
    if ((flags & FLAG_PAWN) && last) sink.Promotions(from, to, flags);
    else if (flags & FLAG_CAPTURE) sink.Capture(from, to, flags);
    else sink.Quiet(from, to, flags);
    list_end[ply] = sink.n;
}

// Moves may leave the own king in check; callers such as CountLeaves drop those when making the
// move fails. With an invalid ply the lists stay untouched, and with no valid side to move the
// slice is closed empty.
void GenerateMoves() {
    Sink sink{0};
    if (!BeginSlice(sink)) return;
    const int side = side_to_move;
    if (side == WHITE || side == BLACK) {
        PawnMoves<true>(sink, side);
        EnPassant(sink, side);
        PieceMoves<true>(sink, side);
        // Castling by rights alone; MakeMove decides whether it is possible now.
        if (side == WHITE) {
            if (castle_rights & CASTLE_WHITE_KING) sink.Quiet(E1, G1, FLAG_CASTLE);
            if (castle_rights & CASTLE_WHITE_QUEEN) sink.Quiet(E1, C1, FLAG_CASTLE);
        } else {
            if (castle_rights & CASTLE_BLACK_KING) sink.Quiet(E8, G8, FLAG_CASTLE);
            if (castle_rights & CASTLE_BLACK_QUEEN) sink.Quiet(E8, C8, FLAG_CASTLE);
        }
    }
    EndSlice(sink);
}

// Fills the same slice as GenerateMoves, replacing whatever list this ply held. En passant comes
// after the pieces here but before them in GenerateMoves, so entry order differs between the two.
void GenerateCaptures() {
    Sink sink{0};
    if (!BeginSlice(sink)) return;
    const int side = side_to_move;
    if (side == WHITE || side == BLACK) {
        PawnMoves<false>(sink, side);
        PieceMoves<false>(sink, side);
        EnPassant(sink, side);
    }
    EndSlice(sink);
}
