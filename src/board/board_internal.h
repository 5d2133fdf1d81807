// Private to the board module: the square sets, the check memo and the key
// check switch; the compile-time geometry is in board_geometry.h.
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
// The men of each colour as sets of squares (bit s = square s), by piece
// (entries 0 and 7 unused), and the evaluation's running piece-square and
// material sum (see eval/psq_table.h). They mirror board[]: MakeMove and
// TakeBack move them with the men, and every set-up rebuilds them.
struct SquareSets {
    std::array<std::array<uint64_t, 8>, 2> men{};
    std::array<uint64_t, 2> colour{};
    uint64_t psq = 0;

    uint64_t Occupied() const { return colour[WHITE] | colour[BLACK]; }
};
extern SquareSets sets;

// Board[] may be written directly (editors, tests), so outside a BoardSession
// every reader of the sets rebuilds them first; inside one only moves and
// set-ups change the board, and the sets are trusted as they stand.
extern int session_depth;
void RebuildSets();
inline void EnsureSets() {
    if (session_depth == 0) RebuildSets();
}
// 1 when the sets are exactly what board[] gives (for the checking builds).
int SetsMatchBoard(bool with_sum = true);

// First square from a1 holding a king of `colour`, or NO_SQUARE.
inline int FindKing(int colour) {
    const uint64_t kings = sets.men[colour][KING];
    return kings != 0 ? std::countr_zero(kings) : NO_SQUARE;
}

// Forgets the remembered check status of every ply (after any set-up).
void ForgetCheckMemo();

// The key of the current position from scratch, without touching the cache.
uint64_t KeyFromScratch();

inline bool IsPieceOf(const Cell& c, int piece, int colour) { return c.piece == piece && c.colour == colour; }

inline constexpr Cell kEmptyCell{EMPTY, NO_COLOUR};

}  // namespace board_detail

#endif  // SKERRY_BOARD_INTERNAL_H
