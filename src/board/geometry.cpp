// Ray tables for the five non-pawn pieces and the castling-rights mask.
#include <array>

#include "board.h"
#include "board_internal.h"

std::array<int8_t, 5 * 64 * 8 * 7> rays{};

namespace {
constexpr std::array<int, 64> BuildCastleMask() {
    std::array<int, 64> m{};
    // A move from or to a king's or rook's home square takes the rights it guards.
    for (int& v : m) v = CASTLE_ALL;
    m[A1] = CASTLE_ALL & ~CASTLE_WHITE_QUEEN;
    m[E1] = CASTLE_ALL & ~CASTLE_WHITE;
    m[H1] = CASTLE_ALL & ~CASTLE_WHITE_KING;
    m[A8] = CASTLE_ALL & ~CASTLE_BLACK_QUEEN;
    m[E8] = CASTLE_ALL & ~CASTLE_BLACK;
    m[H8] = CASTLE_ALL & ~CASTLE_BLACK_KING;
    return m;
}
}  // namespace

const std::array<int, 64> castle_mask = BuildCastleMask();

void InitRays() { rays = board_geometry::kGeo.rays; }
