// Ray tables for the five non-pawn pieces and the castling-rights mask.
#include <array>

#include "board.h"
#include "board_internal.h"

std::array<int8_t, 5 * 64 * 8 * 7> rays{};

namespace {
constexpr std::array<int, 64> BuildCastleMask() {
    std::array<int, 64> m{};
    for (int& v : m) v = 15;
    m[0] = 13;   // a1: White queen-side
    m[4] = 12;   // e1: both White rights
    m[7] = 14;   // h1: White king-side
    m[56] = 7;   // a8: Black queen-side
    m[60] = 3;   // e8: both Black rights
    m[63] = 11;  // h8: Black king-side
    return m;
}
}  // namespace

const std::array<int, 64> castle_mask = BuildCastleMask();

void InitRays() { rays = board_detail::kGeo.rays; }
