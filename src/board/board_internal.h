// Private to the board module: upkeep of the square sets, the check memo and
// the key check switch; the compile-time geometry is in board_geometry.h.
#ifndef SKERRY_BOARD_INTERNAL_H
#define SKERRY_BOARD_INTERNAL_H

#include <array>
#include <bit>
#include <cstdint>

#include "board.h"
#include "board_geometry.h"

namespace board_detail {

// Release builds trust the incremental key (it equals the recomputed one by
// construction); other builds recompute it after every move and assert.
#ifdef NDEBUG
inline constexpr bool kVerifyKeys = false;
#else
inline constexpr bool kVerifyKeys = true;
#endif

// ---- Square sets ---------------------------------------------------------
// Rebuilds the sets from board[] (after a set-up that wrote board[] whole).
void RebuildSets();
// 1 when the sets are exactly what board[] gives (for the checking builds).
int SetsMatchBoard(bool with_sum = true);

// First square from a1 holding a king of `colour`, or NO_SQUARE.
inline int FindKing(int colour) {
    const uint64_t kings = sets.men[colour][KING];
    return kings != 0 ? std::countr_zero(kings) : NO_SQUARE;
}

// Forgets the remembered check status of every ply (after any set-up).
void ForgetCheckMemo();

inline bool IsPieceOf(const Cell& c, int piece, int colour) { return c.piece == piece && c.colour == colour; }

inline constexpr Cell kEmptyCell{EMPTY, NO_COLOUR};

}  // namespace board_detail

#endif  // SKERRY_BOARD_INTERNAL_H
