// Attack detection and legality.
#include "board.h"
#include "board_internal.h"

using board_detail::IsPieceOf;
using board_detail::kGeo;

// Looks outward from the target (pawn, knight and king squares, then the
// slider rays up to their first piece) instead of scanning every attacker;
// the answer is the same because attacks are symmetric along each line.
int IsAttacked(int square, int colour) {
    if (static_cast<unsigned>(square) > 63u || static_cast<unsigned>(colour) > 1u) return 0;
    const int file = square % 8;
    if (colour == WHITE) {
        // A White pawn on i hits i + 7 (not from file a) and i + 9 (not from file h).
        if (file != 7 && square >= 7 && IsPieceOf(board[square - 7], PAWN, WHITE)) return 1;
        if (file != 0 && square >= 9 && IsPieceOf(board[square - 9], PAWN, WHITE)) return 1;
    } else {
        // A Black pawn on i hits i - 9 (not from file a) and i - 7 (not from file h).
        if (file != 7 && square <= 54 && IsPieceOf(board[square + 9], PAWN, BLACK)) return 1;
        if (file != 0 && square <= 56 && IsPieceOf(board[square + 7], PAWN, BLACK)) return 1;
    }
    const int kn = kGeo.knight_count[square];
    for (int i = 0; i < kn; ++i)
        if (IsPieceOf(board[kGeo.knight[square][i]], KNIGHT, colour)) return 1;
    const int kc = kGeo.king_count[square];
    for (int i = 0; i < kc; ++i)
        if (IsPieceOf(board[kGeo.king[square][i]], KING, colour)) return 1;
    // Directions 0-3 are lines (rook, queen), 4-7 diagonals (bishop, queen).
    for (int dir = 0; dir < 8; ++dir) {
        const int slider = dir < 4 ? ROOK : BISHOP;
        const int n = kGeo.slide_count[dir][square];
        const auto& ray = kGeo.slide[dir][square];
        for (int k = 0; k < n; ++k) {
            const Cell c = board[ray[k]];
            if (c.colour == NO_COLOUR) continue;
            if (c.colour == colour && (c.piece == slider || c.piece == QUEEN)) return 1;
            break;
        }
    }
    return 0;
}

int InCheck(int colour) {
    if (static_cast<unsigned>(colour) > 1u) return 0;
    const int king = board_detail::FindKing(colour);
    if (king == NO_SQUARE) return 0;
    return IsAttacked(king, 1 - colour);
}

int IsLegalMove(int32_t id) {
    const int r = MakeMove(id);
    if (r == 1 && hply > 0) TakeBack();
    return r;
}

int32_t FirstLegalMove() {
    ply = 0;
    GenerateMoves();
    for (int i = list_start[0]; i < list_end[0]; ++i) {
        const int32_t id = move_list[i].move.id();
        if (IsLegalMove(id) == 1) return id;
    }
    return 0;
}

int IsPlayableMove(int32_t id) {
    if (id == 0) return 0;
    ply = 0;
    GenerateMoves();
    for (int i = list_start[0]; i < list_end[0]; ++i)
        if (move_list[i].move.id() == id) return IsLegalMove(id);
    return 0;
}

int32_t FindLegalMove(const char* text) {
    const int32_t id = MatchTypedMove(text);
    if (id == 0 || !MakeMove(id)) return 0;
    TakeBack();
    return id;
}
