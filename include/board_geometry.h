// The board's compile-time geometry: knight and king targets, slider rays
// and lines between squares. Shared by the board's hot paths and the
// evaluation's attack map, so that both walk the very same squares.
#ifndef SKERRY_BOARD_GEOMETRY_H
#define SKERRY_BOARD_GEOMETRY_H

#include <array>
#include <bit>
#include <cstdint>

#include "board.h"

namespace board_geometry {

struct Step {
    int dx;
    int dy;
};

// Direction order decides move order, so these lists are fixed.
inline constexpr std::array<Step, 8> kKnightSteps = {
    {{2, 1}, {2, -1}, {-2, 1}, {-2, -1}, {1, 2}, {-1, 2}, {-1, -2}, {1, -2}}};
// Rook directions are the first four, bishop directions the last four.
inline constexpr std::array<Step, 8> kQueenSteps = {
    {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {-1, 1}, {-1, -1}, {1, -1}}};

constexpr Step StepOf(int piece, int dir) {
    if (piece == KNIGHT) return kKnightSteps[dir];
    if (piece == BISHOP) return kQueenSteps[dir + 4];
    return kQueenSteps[dir];
}

struct Geometry {
    // Same layout as the public `rays` table.
    std::array<int8_t, 5 * 64 * 8 * 7> rays{};
    // Single steppers: targets in direction order, off-board ones left out.
    std::array<std::array<int8_t, 8>, 64> knight{};
    std::array<int8_t, 64> knight_count{};
    std::array<std::array<int8_t, 8>, 64> king{};
    std::array<int8_t, 64> king_count{};
    // Slider rays in queen direction order, on-board squares only.
    std::array<std::array<std::array<int8_t, 7>, 64>, 8> slide{};
    std::array<std::array<int8_t, 64>, 8> slide_count{};
    // line[a][b]: the queen direction leading from a to b, or -1.
    std::array<std::array<int8_t, 64>, 64> line{};
};

constexpr Geometry BuildGeometry() {
    Geometry g{};
    for (int piece = KNIGHT; piece <= KING; ++piece) {
        const bool single = (piece == KNIGHT || piece == KING);
        for (int sq = 0; sq < 64; ++sq) {
            const int x = sq % 8;
            const int y = sq / 8;
            for (int dir = 0; dir < 8; ++dir) {
                for (int k = 1; k <= 7; ++k) {
                    int8_t entry = static_cast<int8_t>(OFF_BOARD);
                    if (dir < direction_count[piece]) {
                        const Step s = StepOf(piece, dir);
                        const int nx = x + k * s.dx;
                        const int ny = y + k * s.dy;
                        if (nx >= 0 && nx <= 7 && ny >= 0 && ny <= 7 && (!single || k == 1))
                            entry = static_cast<int8_t>(8 * ny + nx);
                    }
                    g.rays[RayIndex(piece, sq, dir, k)] = entry;
                }
            }
        }
    }
    for (int sq = 0; sq < 64; ++sq) {
        for (int dir = 0; dir < 8; ++dir) {
            const int8_t n = g.rays[RayIndex(KNIGHT, sq, dir, 1)];
            if (n != OFF_BOARD) g.knight[sq][g.knight_count[sq]++] = n;
            const int8_t k = g.rays[RayIndex(KING, sq, dir, 1)];
            if (k != OFF_BOARD) g.king[sq][g.king_count[sq]++] = k;
            for (int step = 1; step <= 7; ++step) {
                const int8_t s = g.rays[RayIndex(QUEEN, sq, dir, step)];
                if (s == OFF_BOARD) break;
                g.slide[dir][sq][g.slide_count[dir][sq]++] = s;
            }
        }
    }
    for (auto& row : g.line) row.fill(-1);
    for (int sq = 0; sq < 64; ++sq)
        for (int dir = 0; dir < 8; ++dir)
            for (int k = 0; k < g.slide_count[dir][sq]; ++k) g.line[sq][g.slide[dir][sq][k]] = static_cast<int8_t>(dir);
    return g;
}

inline constexpr Geometry kGeo = BuildGeometry();

// ---- The same geometry as sets of squares -------------------------------
constexpr uint64_t Bit(int square) { return uint64_t{1} << square; }

// The squares one king step or one knight jump away.
constexpr std::array<uint64_t, 64> TargetSets(const std::array<std::array<int8_t, 8>, 64>& targets,
                                              const std::array<int8_t, 64>& count) {
    std::array<uint64_t, 64> out{};
    for (int s = 0; s < 64; ++s)
        for (int i = 0; i < count[s]; ++i) out[s] |= Bit(targets[s][i]);
    return out;
}
inline constexpr std::array<uint64_t, 64> kKingSteps = TargetSets(kGeo.king, kGeo.king_count);
inline constexpr std::array<uint64_t, 64> kKnightJumps = TargetSets(kGeo.knight, kGeo.knight_count);

// kRaySet[dir][s]: the squares of the slider ray from s (s itself excluded).
constexpr std::array<std::array<uint64_t, 64>, 8> BuildRaySets() {
    std::array<std::array<uint64_t, 64>, 8> out{};
    for (int dir = 0; dir < 8; ++dir)
        for (int s = 0; s < 64; ++s)
            for (int k = 0; k < kGeo.slide_count[dir][s]; ++k) out[dir][s] |= Bit(kGeo.slide[dir][s][k]);
    return out;
}
inline constexpr std::array<std::array<uint64_t, 64>, 8> kRaySet = BuildRaySets();

// Whether a queen direction steps to higher square numbers: then the nearest
// square of a ray is its lowest one, otherwise its highest.
constexpr bool RisesInSquares(int dir) { return 8 * kQueenSteps[dir].dy + kQueenSteps[dir].dx > 0; }

// The first occupied square along the ray, or -1 when the ray is clear.
inline int FirstOnRay(int dir, int s, uint64_t occupied) {
    const uint64_t hit = kRaySet[dir][s] & occupied;
    if (hit == 0) return -1;
    return RisesInSquares(dir) ? std::countr_zero(hit) : 63 - std::countl_zero(hit);
}

// kPawnAttackers[colour][s]: the squares from which a pawn of `colour`
// attacks s (a White pawn on p hits p + 7 unless on file a and p + 9 unless
// on file h; a Black pawn hits p - 9 and p - 7 likewise).
constexpr std::array<std::array<uint64_t, 64>, 2> BuildPawnAttackers() {
    std::array<std::array<uint64_t, 64>, 2> out{};
    for (int p = 0; p < 64; ++p) {
        const int file = p % 8;
        if (file != 0 && p + 7 < 64) out[WHITE][p + 7] |= Bit(p);
        if (file != 7 && p + 9 < 64) out[WHITE][p + 9] |= Bit(p);
        if (file != 0 && p - 9 >= 0) out[BLACK][p - 9] |= Bit(p);
        if (file != 7 && p - 7 >= 0) out[BLACK][p - 7] |= Bit(p);
    }
    return out;
}
inline constexpr std::array<std::array<uint64_t, 64>, 2> kPawnAttackers = BuildPawnAttackers();

}  // namespace board_geometry

#endif  // SKERRY_BOARD_GEOMETRY_H
