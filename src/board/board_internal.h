// Private to the board module: the king-square cache, the check memo and
// the key check switch; the compile-time geometry is in board_geometry.h.
#ifndef SKERRY_BOARD_INTERNAL_H
#define SKERRY_BOARD_INTERNAL_H

#include <array>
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

// Square of the first king of each colour counting from a1, valid only while
// each colour has exactly one king. Refreshed by ComputeKey (every set-up
// ends with it) and kept up to date by MakeMove/TakeBack.
extern std::array<int, 2> king_square;
extern bool king_cache_valid;
void RefreshKingCache();
// First square from a1 holding a king of `colour`, or NO_SQUARE.
int FindKing(int colour);

// Forgets the remembered check status of every ply (after any set-up).
void ForgetCheckMemo();

// The key of the current position from scratch, without touching the cache.
uint64_t KeyFromScratch();

inline bool IsPieceOf(const Cell& c, int piece, int colour) { return c.piece == piece && c.colour == colour; }

inline constexpr Cell kEmptyCell{EMPTY, NO_COLOUR};

}  // namespace board_detail

#endif  // SKERRY_BOARD_INTERNAL_H
