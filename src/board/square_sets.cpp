// The square sets kept beside board[].
#include "board.h"
#include "board_internal.h"
#include "psq_table.h"

using board_geometry::Bit;

namespace board_detail {

SquareSets sets{};

namespace {
SquareSets SetsFromBoard() {
    SquareSets s;
    for (int sq = 0; sq < 64; ++sq) {
        const Cell c = board[sq];
        s.psq += psq::CellValue(c, sq);
        // A man is a piece code 1..6 of either colour; anything else is no man.
        if ((c.colour == WHITE || c.colour == BLACK) && c.piece >= PAWN && c.piece <= KING) {
            s.men[c.colour][c.piece] |= Bit(sq);
            s.colour[c.colour] |= Bit(sq);
        }
    }
    return s;
}
}  // namespace

void RebuildSets() { sets = SetsFromBoard(); }

int SetsMatchBoard(bool with_sum) {
    const SquareSets fresh = SetsFromBoard();
    return fresh.men == sets.men && fresh.colour == sets.colour && (!with_sum || fresh.psq == sets.psq) ? 1 : 0;
}

}  // namespace board_detail
