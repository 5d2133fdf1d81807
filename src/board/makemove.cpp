// Hash keys, making and taking back moves, and perft (here so that making
// and taking back inline into its loop).
#include <array>
#include <cstdlib>

#include "board.h"
#include "board_internal.h"
#include "psq_table.h"
#include "report.h"

std::array<std::array<std::array<uint64_t, 64>, 2>, 7> piece_keys{};
std::array<uint64_t, 65> ep_keys{};
std::array<uint64_t, CASTLE_ALL + 1> castle_keys{};
uint64_t side_key = 0;

using board_geometry::Bit;
using board_geometry::FirstOnRay;
using board_geometry::kGeo;

namespace board_detail {

namespace {
// Whether the side to move's king is attacked, remembered per ply: all the
// moves tried from one position share the answer. An entry is trusted only
// for the same key, history length, side and king square, and every set-up
// forgets them all (FinishSetUp, ClearBoard). The last three are packed into
// one word with a bit that a forgotten (zeroed) entry never has, so a lookup
// is two comparisons.
struct CheckMemo {
    uint64_t key;
    uint64_t where;
    int attacked;
};
std::array<CheckMemo, MAX_PLY> check_memo{};

constexpr uint64_t kMemoFilled = uint64_t{1} << 16;
inline uint64_t MemoWhere(int side, int king) {
    return static_cast<uint64_t>(static_cast<uint32_t>(hply)) << 32 | kMemoFilled |
           static_cast<uint64_t>(side) << 8 | static_cast<uint64_t>(king);
}
}  // namespace

void ForgetCheckMemo() { check_memo.fill(CheckMemo{}); }

namespace {

// IsAttacked(king, other side) before the move, from the memo when possible.
// side is 0 or 1 and king a square (MakeMove has checked both).
[[gnu::always_inline]] inline int KingAttackedBefore(int side, int king) {
    if (ply < 0 || ply >= MAX_PLY) return IsAttacked(king, 1 - side);
    CheckMemo& m = check_memo[ply];
    const uint64_t where = MemoWhere(side, king);
    if (m.key == board_key && m.where == where) return m.attacked;
    m = CheckMemo{board_key, where, IsAttacked(king, 1 - side)};
    return m.attacked;
}

// With the king safe before a move that neither moves it nor captures en
// passant, only a line through the vacated square can newly reach it: the
// destination was occupied before and still is.
int DiscoveredAttack(int king, int vacated, int attacker) {
    const int dir = kGeo.line[king][vacated];
    if (dir < 0) return 0;
    const int first = FirstOnRay(dir, king, sets.Occupied());
    if (first < 0) return 0;
    const int slider = dir < 4 ? ROOK : BISHOP;
    return ((sets.men[attacker][slider] | sets.men[attacker][QUEEN]) & Bit(first)) != 0 ? 1 : 0;
}

// The fields MakeMove indexes its tables with: a side and its opponent,
// rights and an en-passant square (or none) in range.
inline bool FieldsAreUsable() {
    return static_cast<unsigned>(side_to_move) <= 1u && other_side == 1 - side_to_move &&
           static_cast<unsigned>(castle_rights) <= static_cast<unsigned>(CASTLE_ALL) &&
           static_cast<unsigned>(ep_square) <= 64u;
}

// A man arriving on an empty square, leaving one, and going from one square
// to an empty one: board[], the sets and (kSum) the evaluation's sum move
// together. Men are passed as piece and colour codes, not as cells: the
// compiler then keeps them in registers instead of reassembling cells
// through memory.
template <bool kSum = true>
[[gnu::always_inline]] inline void Drop(int sq, int piece, int colour) {
    board[sq] = Cell{static_cast<int8_t>(piece), static_cast<int8_t>(colour)};
    sets.men[colour][piece] ^= Bit(sq);
    sets.colour[colour] ^= Bit(sq);
    if constexpr (kSum) sets.psq += psq::kManValue[colour][piece][sq];
}
template <bool kSum = true>
[[gnu::always_inline]] inline void Lift(int sq, int piece, int colour) {
    board[sq] = kEmptyCell;
    sets.men[colour][piece] ^= Bit(sq);
    sets.colour[colour] ^= Bit(sq);
    if constexpr (kSum) sets.psq -= psq::kManValue[colour][piece][sq];
}
template <bool kSum = true>
[[gnu::always_inline]] inline void Shift(int from, int to, int piece, int colour) {
    board[to] = Cell{static_cast<int8_t>(piece), static_cast<int8_t>(colour)};
    board[from] = kEmptyCell;
    const uint64_t both = Bit(from) | Bit(to);
    sets.men[colour][piece] ^= both;
    sets.colour[colour] ^= both;
    if constexpr (kSum) {
        const auto& value = psq::kManValue[colour][piece];
        sets.psq += value[to] - value[from];
    }
}
}  // namespace

}  // namespace board_detail

using board_detail::IsPieceOf;
using board_detail::kEmptyCell;
using board_detail::Drop;
using board_detail::Lift;
using board_detail::Shift;

void InitKeys() {
    edition::KeyRandom rng(12345);
    auto next_key = [&rng]() {
        uint64_t key = 0;
        for (int shift = 0; shift <= 60; shift += 15) key ^= static_cast<uint64_t>(rng.Next()) << shift;
        return key;
    };
    for (auto& keys : piece_keys) keys = {};
    for (int piece = PAWN; piece <= KING; ++piece)
        for (int colour = WHITE; colour <= BLACK; ++colour)
            for (int sq = 0; sq < 64; ++sq) piece_keys[piece][colour][sq] = next_key();
    for (auto& k : ep_keys) k = next_key();
    for (auto& k : castle_keys) k = next_key();
    side_key = next_key();
}

uint64_t ComputeKey() {
    uint64_t key = 0;
    for (int sq = 0; sq < 64; ++sq) {
        const Cell c = board[sq];
        if (c.piece >= PAWN && c.piece <= KING && (c.colour == WHITE || c.colour == BLACK))
            key ^= piece_keys[c.piece][c.colour][sq];
    }
    key ^= ep_keys[(ep_square >= 0 && ep_square <= NO_SQUARE) ? ep_square : NO_SQUARE];
    key ^= castle_keys[castle_rights & CASTLE_ALL];
    if (side_to_move == BLACK) key ^= side_key;
    return key;
}


namespace {

[[noreturn]] void KeyAssertionFailed() {
    Report(&Reporter::assertion_failed, "board_key == new_key", "board");
    std::abort();
}

[[noreturn]] void GeneratedMoveAssertionFailed() {
    Report(&Reporter::assertion_failed, "the move was generated for this position", "board");
    std::abort();
}

[[noreturn]] void SetsAssertionFailed() {
    Report(&Reporter::assertion_failed, "SetsMatchBoard()", "board");
    std::abort();
}

struct CastleGeometry {
    int rook_from;
    int rook_to;
    // Squares that must be empty, then those that must not be attacked.
    std::array<int, 3> empty;
    int empty_count;
    std::array<int, 2> safe;
};

// Indexed by colour, then 0 = king-side, 1 = queen-side.
constexpr std::array<std::array<CastleGeometry, 2>, 2> kCastle = {{
    {{{H1, F1, {F1, G1, 0}, 2, {F1, G1}}, {A1, D1, {B1, C1, D1}, 3, {C1, D1}}}},
    {{{H8, F8, {F8, G8, 0}, 2, {F8, G8}}, {A8, D8, {B8, C8, D8}, 3, {C8, D8}}}},
}};

inline uint64_t PieceKey(int piece, int colour, int sq) { return piece_keys[piece][colour][sq]; }

}  // namespace

// The moves write the position, so they live in its module namespace.
namespace board_detail {
namespace {

// kGenerated: the id is one GenerateMoves or GenerateCaptures produced for the
// position on the board, which passes every test of its shape (squares,
// mover, what stands on the destination, promotion piece) by construction;
// release builds skip those tests, checking builds still make them and stop
// if one fails. Every legality test is made either way, and so are the tests
// of the position's own fields, except for kPerft: perft's own moves
// (generated, too), which also leave the evaluation's sum alone; Perft tests
// the fields once, and moves keep them valid.
template <bool kGenerated, bool kPerft = false>
int MakeMoveFrom(int32_t id) {
    constexpr bool kSum = !kPerft;
    constexpr bool kShapeTests = !kGenerated || board_detail::kVerifyKeys;
    const auto refuse_shape = []() {
        if constexpr (kGenerated) GeneratedMoveAssertionFailed();
        return 0;
    };
    const Move m = Move::FromId(id);
    const int from = m.from;
    const int to = m.to;
    const int flags = m.flags;
    const int S = side_to_move;
    const int O = other_side;
    const int slot = hply - history_base;  // records are numbered from the last set-up

    // Refuse anything that could index outside the tables or corrupt the
    // board (ids may come from a book file); generated moves always pass.
    if constexpr (kShapeTests) {
        if (static_cast<unsigned>(from) > 63u || static_cast<unsigned>(to) > 63u || from == to) return refuse_shape();
    }
    if constexpr (!kPerft) {
        if (!board_detail::FieldsAreUsable()) return 0;
    }
    // Never write past the undo history.
    if (static_cast<unsigned>(slot) >= static_cast<unsigned>(UNDO_SIZE)) return 0;

    const int mover = board[from].piece;
    const int target = board[to].piece;
    const int target_colour = board[to].colour;
    const int passed = (flags & FLAG_EP) ? ((S == WHITE) ? to - 8 : to + 8) : NO_SQUARE;  // the pawn taken en passant
    const int new_ep = (flags & FLAG_DOUBLE) ? ((S == WHITE) ? to - 8 : to + 8) : NO_SQUARE;
    if constexpr (kShapeTests) {
        // Castling is tested below with its own squares.
        if (!(flags & FLAG_CASTLE) && (board[from].colour != S || mover < PAWN || mover > KING)) return refuse_shape();
        // En passant is tested below, generated or not.
        if ((flags & (FLAG_EP | FLAG_CAPTURE)) == FLAG_CAPTURE) {
            if (target_colour != O || target < PAWN || target > KING) return refuse_shape();
        } else if (!(flags & (FLAG_EP | FLAG_CAPTURE | FLAG_CASTLE)) && target_colour != NO_COLOUR) {
            return refuse_shape();
        }
        if ((flags & FLAG_PROMOTE) && (mover != PAWN || m.promote < KNIGHT || m.promote > QUEEN)) return refuse_shape();
        if ((flags & FLAG_DOUBLE) && static_cast<unsigned>(new_ep) > 63u) return refuse_shape();
    }
    // En passant and castling are generated from the position's fields (its
    // en-passant square, its rights) rather than from the men, so even a
    // generated one is tested against the board.
    if ((flags & FLAG_EP) &&
        (static_cast<unsigned>(passed) > 63u || target_colour != NO_COLOUR || !IsPieceOf(board[passed], PAWN, O)))
        return 0;

    // The king's square before the move, and whether the cheap discovered-line
    // test after it is enough (the king stays put and is not attacked now).
    const int king_before = board_detail::FindKing(S);
    const bool king_moves = (mover == KING);
    const bool discovery_only = !king_moves && !(flags & FLAG_EP) && king_before != NO_SQUARE &&
                                !board_detail::KingAttackedBefore(S, king_before);

    const CastleGeometry* castle = nullptr;
    if (flags & FLAG_CASTLE) {
        const int home = (S == WHITE) ? E1 : E8;
        // Castling only with the mover's king at home and its own rook in the corner.
        if (from != home || mover != KING || board[from].colour != S) return 0;
        if (to == home + 2) castle = &kCastle[S][0];
        else if (to == home - 2) castle = &kCastle[S][1];
        else return 0;
        if (!IsPieceOf(board[castle->rook_from], ROOK, S)) return 0;

        if (king_before != NO_SQUARE && board_detail::KingAttackedBefore(S, king_before)) return 0;
        for (int i = 0; i < castle->empty_count; ++i)
            if (board[castle->empty[i]].colour != NO_COLOUR) return 0;
        for (const int sq : castle->safe)
            if (IsAttacked(sq, O)) return 0;
    }

    const bool promotes = (flags & FLAG_PROMOTE) != 0;
    const int placed = promotes ? m.promote : mover;

    UndoRecord& rec = undo_history[slot];
    rec.move = m;
    rec.captured = target;
    rec.castle_rights = castle_rights;
    rec.ep_square = ep_square;
    rec.fifty_count = fifty_count;
    rec.key = board_key;

    // The move on the board (and in the sets), to be tested and kept or undone.
    const bool captures_on_to = (flags & (FLAG_CAPTURE | FLAG_EP)) == FLAG_CAPTURE;
    if (castle != nullptr) Shift<kSum>(castle->rook_from, castle->rook_to, ROOK, S);
    if (captures_on_to) Lift<kSum>(to, target, O);
    if (promotes) {
        Lift<kSum>(from, mover, S);
        Drop<kSum>(to, placed, S);
    } else {
        Shift<kSum>(from, to, mover, S);
    }
    if (passed != NO_SQUARE) Lift<kSum>(passed, PAWN, O);

    int exposed = 0;
    if (discovery_only) {
        exposed = board_detail::DiscoveredAttack(king_before, from, O);
    } else {
        const int king = board_detail::FindKing(S);
        exposed = (king != NO_SQUARE) ? IsAttacked(king, O) : 0;
    }
    if (exposed) {
        if (passed != NO_SQUARE) Drop<kSum>(passed, PAWN, O);
        if (promotes) {
            Lift<kSum>(to, placed, S);
            Drop<kSum>(from, mover, S);
        } else {
            Shift<kSum>(to, from, mover, S);
        }
        if (captures_on_to) Drop<kSum>(to, target, O);
        if (castle != nullptr) Shift<kSum>(castle->rook_to, castle->rook_from, ROOK, S);
        return 0;
    }

    uint64_t K = board_key ^ side_key;
    if (castle != nullptr) K ^= PieceKey(ROOK, S, castle->rook_to) ^ PieceKey(ROOK, S, castle->rook_from);
    // An unchanged en-passant square or set of rights leaves the key alone.
    if (ep_square != new_ep) K ^= ep_keys[ep_square] ^ ep_keys[new_ep];
    const int new_rights = castle_rights & castle_mask[from] & castle_mask[to];
    if (castle_rights != new_rights) K ^= castle_keys[castle_rights] ^ castle_keys[new_rights];
    if (captures_on_to) K ^= PieceKey(target, O, to);
    K ^= PieceKey(mover, S, from) ^ PieceKey(placed, S, to);
    if (passed != NO_SQUARE) K ^= PieceKey(PAWN, O, passed);

    side_to_move = O;
    other_side = S;
    fifty_count = (flags & (FLAG_CAPTURE | FLAG_PAWN)) ? 0 : fifty_count + 1;
    castle_rights = new_rights;
    ep_square = new_ep;
    ++hply;
    ++ply;

    if constexpr (board_detail::kVerifyKeys) {
        const uint64_t new_key = ComputeKey();
        board_key = K;
        if (!(board_key == new_key)) KeyAssertionFailed();
        board_key = new_key;
        if (!board_detail::SetsMatchBoard(kSum)) SetsAssertionFailed();
    } else {
        board_key = K;  // equal to the recomputed key by construction
    }
    return 1;
}

}  // namespace

// kPerft: perft's own take-back, right after its own MakeMove and
// with the evaluation's sum left alone.
template <bool kPerft>
void TakeBackWith() {
    constexpr bool kSum = !kPerft;
    if constexpr (!kPerft) {
        // Never undo past the last set-up: those records belong to no move of this game.
        if (hply <= history_base) return;
    }
    --ply;
    side_to_move = other_side;
    other_side = 1 - side_to_move;
    --hply;
    const UndoRecord& rec = undo_history[hply - history_base];
    ep_square = rec.ep_square;
    fifty_count = rec.fifty_count;
    castle_rights = rec.castle_rights;
    board_key = rec.key;

    const int S = side_to_move;
    const int O = other_side;
    const Move m = rec.move;
    const int from = m.from;
    const int to = m.to;

    const int placed = board[to].piece;
    if (m.flags & FLAG_PROMOTE) {
        Lift<kSum>(to, placed, S);
        Drop<kSum>(from, PAWN, S);
    } else {
        Shift<kSum>(to, from, placed, S);
    }
    if (m.flags & FLAG_EP)
        Drop<kSum>((S == WHITE) ? to - 8 : to + 8, PAWN, O);
    else if (m.flags & FLAG_CAPTURE)
        Drop<kSum>(to, rec.captured, O);

    if (m.flags & FLAG_CASTLE) {
        const CastleGeometry& c = kCastle[S][to > from ? 0 : 1];
        Shift<kSum>(c.rook_to, c.rook_from, ROOK, S);
    }
    if constexpr (board_detail::kVerifyKeys) {
        if (!board_detail::SetsMatchBoard(kSum)) SetsAssertionFailed();
    }
}

namespace {
// Perft never evaluates, so its moves leave the evaluation's sum alone (a
// tenth of the work of making and taking back): the sum is stale inside the
// tree and right again once every move is taken back.
uint64_t CountLeaves(int depth) {
    if (depth <= 0) return 1;
    if (ply < 0 || ply >= MAX_PLY - 1) return 0;  // no slice left to generate into
    GenerateMoves();
    const int start = list_start[ply];
    const int end = list_end[ply];
    uint64_t nodes = 0;
    for (int i = start; i < end; ++i) {
        if (!MakeMoveFrom<true, true>(move_list[i].move.id())) continue;
        nodes += (depth == 1) ? 1 : CountLeaves(depth - 1);
        TakeBackWith<true>();
    }
    return nodes;
}
}  // namespace

}  // namespace board_detail

int MakeMove(int32_t id) { return board_detail::MakeMoveFrom<false>(id); }

int MakeGeneratedMove(int32_t id) { return board_detail::MakeMoveFrom<true>(id); }

void TakeBack() { board_detail::TakeBackWith<false>(); }

uint64_t Perft(int depth) {
    // With fields no move can be made from, every MakeMove would refuse.
    if (depth > 0 && !board_detail::FieldsAreUsable()) return 0;
    return board_detail::CountLeaves(depth);
}
