// Attack detection: whether a square is attacked by a colour, and whether a
// side is in check. Legality by trying moves is legal.cpp's.
#include "board.h"
#include "board_internal.h"

using board_geometry::Bit;
using board_geometry::FirstOnRay;
using board_geometry::kKingSteps;
using board_geometry::kKnightJumps;
using board_geometry::kPawnAttackers;
using board_geometry::kRaySet;
using board_detail::sets;

// Looks outward from the target instead of scanning every attacker (attacks
// are symmetric along each line): a pawn, knight or king of the colour on a
// square that reaches the target, or a slider of the colour as the first man
// along one of its rays.
int IsAttacked(int square, int colour) {
    if (static_cast<unsigned>(square) > 63u || static_cast<unsigned>(colour) > 1u) return 0;
    const auto& men = sets.men[colour];
    if ((kPawnAttackers[colour][square] & men[PAWN]) != 0) return 1;
    if ((kKnightJumps[square] & men[KNIGHT]) != 0) return 1;
    if ((kKingSteps[square] & men[KING]) != 0) return 1;
    const uint64_t occupied = sets.Occupied();
    // Directions 0-3 are lines (rook, queen), 4-7 diagonals (bishop, queen);
    // a ray is walked only when a slider of the kind stands somewhere on it.
    const uint64_t straight = men[ROOK] | men[QUEEN];
    const uint64_t diagonal = men[BISHOP] | men[QUEEN];
    for (int dir = 0; dir < 8; ++dir) {
        const uint64_t sliders = dir < 4 ? straight : diagonal;
        if ((kRaySet[dir][square] & sliders) == 0) continue;
        const int first = FirstOnRay(dir, square, occupied);
        if ((sliders & Bit(first)) != 0) return 1;  // first >= 0: a slider is on the ray
    }
    return 0;
}

int InCheck(int colour) {
    if (static_cast<unsigned>(colour) > 1u) return 0;
    const int king = board_detail::FindKing(colour);
    if (king == NO_SQUARE) return 0;
    return IsAttacked(king, 1 - colour);
}
