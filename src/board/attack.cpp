// Attack detection and legality.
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

int IsLegalMove(int32_t id) {
    const int r = MakeMove(id);
    if (r == 1 && hply > 0) TakeBack();
    return r;
}

int32_t FirstLegalMove() {
    GenerateGameMoves();
    for (int i = list_start[0]; i < list_end[0]; ++i) {
        const int32_t id = move_list[i].move.id();
        if (IsLegalMove(id) == 1) return id;
    }
    return 0;
}

int IsPlayableMove(int32_t id) {
    if (id == 0) return 0;
    GenerateGameMoves();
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
