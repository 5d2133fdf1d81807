// Standard algebraic notation of a move, for listings meant to be read by
// people and by other chess programs (the book listing, the ECO converter).
#include <array>

#include "board.h"

namespace {

// Whether the side to move, having just been given check, has no legal reply.
// Generates at the current ply (one above the caller's list).
bool NoLegalReply() {
    GenerateMoves();
    for (int i = list_start[ply]; i < list_end[ply]; ++i) {
        if (MakeMove(move_list[i].move.id())) {
            TakeBack();
            return false;
        }
    }
    return true;
}

}  // namespace

int MoveToSan(int32_t id, char* out) {
    out[0] = '\0';
    if (!IsPlayableMove(id)) return 0;  // leaves ply 0's list generated
    const Move m = Move::FromId(id);
    const int from = m.from;
    const int to = m.to;
    const int piece = board[from].piece;

    std::array<char, SAN_SIZE> text{};
    int n = 0;
    auto put = [&](char c) { text[static_cast<std::size_t>(n++)] = c; };

    const bool capture = (m.flags & (FLAG_CAPTURE | FLAG_EP)) != 0;
    if (m.flags & FLAG_CASTLE) {
        put('O');
        put('-');
        put('O');
        if (to < from) {
            put('-');
            put('O');
        }
    } else if (piece == PAWN) {
        if (capture) {
            put(FileLetter(from));
            put('x');
        }
        put(FileLetter(to));
        put(RankDigit(to));
        if (m.flags & FLAG_PROMOTE) {
            put('=');
            put(PIECE_LETTERS[m.promote]);
        }
    } else {
        put(PIECE_LETTERS[piece]);
        // Other legal moves of the same kind of piece to the same square decide
        // how much of the origin must be named: the file if that tells them
        // apart, else the rank, else both.
        bool rivals = false;
        bool same_file = false;
        bool same_rank = false;
        for (int i = list_start[0]; i < list_end[0]; ++i) {
            const Move other = move_list[i].move;
            if (other.to != to || other.from == from || board[other.from].piece != piece) continue;
            if (!IsLegalMove(other.id())) continue;
            rivals = true;
            if (other.from % 8 == from % 8) same_file = true;
            if (other.from / 8 == from / 8) same_rank = true;
        }
        if (rivals) {
            if (!same_file) {
                put(FileLetter(from));
            } else if (!same_rank) {
                put(RankDigit(from));
            } else {
                put(FileLetter(from));
                put(RankDigit(from));
            }
        }
        if (capture) put('x');
        put(FileLetter(to));
        put(RankDigit(to));
    }

    MakeMove(id);
    if (InCheck(side_to_move)) put(NoLegalReply() ? '#' : '+');
    TakeBack();
    ply = 0;

    for (int i = 0; i <= n; ++i) out[i] = text[static_cast<std::size_t>(i)];
    return 1;
}
