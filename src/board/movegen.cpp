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
    void Capture(int from, int to, int flags) {
        Put(from, to, 0, flags, kCaptureBase + 10 * board[to].piece - board[from].piece);
    }
    void Promotions(int from, int to, int flags) {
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
    list_end[ply] = start;
    return true;
}

void EndSlice(const Sink& sink) {
    list_end[ply] = sink.n;
    if (ply + 1 < MAX_PLY) list_start[ply + 1] = sink.n;
}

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
            if (s >= 56) continue;  // a pawn on its last rank (placement only) has no moves
            const bool last = s >= 48;
            if (x != 0 && board[s + 7].colour == enemy) sink.Pawn(s, s + 7, FLAG_PAWN | FLAG_CAPTURE, last);
            if (x != 7 && board[s + 9].colour == enemy) sink.Pawn(s, s + 9, FLAG_PAWN | FLAG_CAPTURE, last);
            if (kQuietToo && board[s + 8].colour == NO_COLOUR) {
                sink.Pawn(s, s + 8, FLAG_PAWN, last);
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

void EnPassant(Sink& sink, int side) {
    const int e = ep_square;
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

template <bool kQuietToo>
void SliderMoves(Sink& sink, int s, int first_dir, int last_dir, int side) {
    for (int dir = first_dir; dir < last_dir; ++dir) {
        if constexpr (!kQuietToo) {
            // Captures only: the first man along the ray, if it is the enemy's.
            const int t = FirstOnRay(dir, s, sets.Occupied());
            if (t >= 0 && (sets.colour[1 - side] & Bit(t)) != 0) sink.Capture(s, t, FLAG_CAPTURE);
            continue;
        }
        const int n = kGeo.slide_count[dir][s];
        const auto& ray = kGeo.slide[dir][s];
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

void AddMove(int from, int to, int flags) {
    if (ply < 0 || ply >= MAX_PLY) return;
    if (static_cast<unsigned>(from) > 63u || static_cast<unsigned>(to) > 63u) return;
    Sink sink{list_end[ply] < 0 ? 0 : list_end[ply]};
    const bool last = (side_to_move == WHITE) ? to >= 56 : to <= 7;
    if ((flags & FLAG_PAWN) && last) sink.Promotions(from, to, flags);
    else if (flags & FLAG_CAPTURE) sink.Capture(from, to, flags);
    else sink.Quiet(from, to, flags);
    list_end[ply] = sink.n;
}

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

namespace {

// The entry the generator would put for a move of the man on `from` to
// `to` with `flags`, promotions chosen as MatchMoveText chooses them.
int32_t EntryId(int from, int to, int flags, bool promotes, char promote_letter) {
    Move m;
    m.from = static_cast<int8_t>(from);
    m.to = static_cast<int8_t>(to);
    if (promotes) {
        int offset = 3;  // queen unless n, b or r is asked for
        if (promote_letter == 'n') offset = 0;
        else if (promote_letter == 'b') offset = 1;
        else if (promote_letter == 'r') offset = 2;
        m.promote = static_cast<int8_t>(KNIGHT + offset);
        flags |= FLAG_PROMOTE;
    }
    m.flags = static_cast<uint8_t>(flags);
    return m.id();
}

// The pawn moves of PawnMoves and EnPassant, for one origin and target.
int32_t PawnEntry(int from, int to, int side, char promote_letter) {
    const int enemy = 1 - side;
    const int x = from % 8;
    const int up = side == WHITE ? 8 : -8;
    if (side == WHITE ? from >= 56 : from <= 7) return 0;
    const bool last = side == WHITE ? from >= 48 : from <= 15;
    const int left = side == WHITE ? from + 7 : from - 9;   // toward the a-file
    const int right = side == WHITE ? from + 9 : from - 7;  // toward the h-file
    if ((to == left && x != 0) || (to == right && x != 7)) {
        if (board[to].colour == enemy) return EntryId(from, to, FLAG_PAWN | FLAG_CAPTURE, last, promote_letter);
    } else if (to == from + up) {
        if (board[to].colour == NO_COLOUR) return EntryId(from, to, FLAG_PAWN, last, promote_letter);
        return 0;
    } else if (to == from + 2 * up) {
        const bool start = side == WHITE ? from >= 8 && from <= 15 : from >= 48 && from <= 55;
        if (start && board[from + up].colour == NO_COLOUR && board[to].colour == NO_COLOUR)
            return EntryId(from, to, FLAG_PAWN | FLAG_DOUBLE, false, '\0');
        return 0;
    } else {
        return 0;
    }
    // A diagonal step to no enemy: the en-passant capture, if EnPassant makes it.
    const int e = ep_square;
    if (e < 0 || e >= 64 || to != e) return 0;
    const int ex = e % 8;
    bool made = false;
    if (side == WHITE) {
        made = (ex != 0 && e >= 9 && from == e - 9) || (ex != 7 && e >= 7 && from == e - 7);
    } else {
        made = (ex != 0 && e <= 56 && from == e + 7) || (ex != 7 && e <= 54 && from == e + 9);
    }
    return made ? EntryId(from, to, FLAG_PAWN | FLAG_EP | FLAG_CAPTURE, false, '\0') : 0;
}

// The moves of PieceMoves for one origin and target: 0 when there is none.
int32_t PieceEntry(int from, int to, int side) {
    const int c = board[to].colour;
    if (c == side) return 0;
    const int flags = c == NO_COLOUR ? 0 : FLAG_CAPTURE;
    const auto among = [to](const std::array<int8_t, 8>& targets, int count) {
        for (int i = 0; i < count; ++i)
            if (targets[static_cast<std::size_t>(i)] == to) return true;
        return false;
    };
    const auto slides = [from, to](int first_dir, int last_dir) {
        for (int dir = first_dir; dir < last_dir; ++dir) {
            const auto& ray = kGeo.slide[dir][from];
            for (int k = 0; k < kGeo.slide_count[dir][from]; ++k) {
                const int t = ray[static_cast<std::size_t>(k)];
                if (t == to) return true;
                if (board[t].colour != NO_COLOUR) break;
            }
        }
        return false;
    };
    bool reaches = false;
    switch (board[from].piece) {
        case KNIGHT: reaches = among(kGeo.knight[from], kGeo.knight_count[from]); break;
        case BISHOP: reaches = slides(4, 8); break;
        case ROOK: reaches = slides(0, 4); break;
        case QUEEN: reaches = slides(0, 8); break;
        default: reaches = among(kGeo.king[from], kGeo.king_count[from]); break;
    }
    return reaches ? EntryId(from, to, flags, false, '\0') : 0;
}

}  // namespace

int32_t GeneratedMoveOfText(const char* text) {
    if (text == nullptr) return 0;
    if (text[0] < 'a' || text[0] > 'h' || text[1] < '1' || text[1] > '8') return 0;
    if (text[2] < 'a' || text[2] > 'h' || text[3] < '1' || text[3] > '8') return 0;
    const int side = side_to_move;
    if (side != WHITE && side != BLACK) return 0;
    const int from = SquareOf(text[0], text[1]);
    const int to = SquareOf(text[2], text[3]);
    // Generation order: pawn moves, en passant, the other men, castling; the
    // first entry with these squares is the one matched, and only castling
    // can share its squares with an earlier entry (a rook or queen on e1).
    if (board[from].colour == side) {
        const int32_t id =
            board[from].piece == PAWN ? PawnEntry(from, to, side, text[4]) : PieceEntry(from, to, side);
        if (id != 0) return id;
    }
    // Castling by rights alone, whatever stands on the squares (MakeMove decides).
    const bool white = side == WHITE;
    if (from == (white ? E1 : E8)) {
        if (to == (white ? G1 : G8) && (castle_rights & (white ? CASTLE_WHITE_KING : CASTLE_BLACK_KING)))
            return EntryId(from, to, FLAG_CASTLE, false, '\0');
        if (to == (white ? C1 : C8) && (castle_rights & (white ? CASTLE_WHITE_QUEEN : CASTLE_BLACK_QUEEN)))
            return EntryId(from, to, FLAG_CASTLE, false, '\0');
    }
    return 0;
}
