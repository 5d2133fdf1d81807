// The evaluation's piece-square tables and material, packed so that a sum
// over the squares adds every term at once. The board keeps that sum up to
// date as men come and go (it is the one place that sees every square
// change), so the tables sit at the board's level, below the evaluation,
// which unpacks the sum.
#ifndef SKERRY_PSQ_TABLE_H
#define SKERRY_PSQ_TABLE_H

#include <array>
#include <cstdint>

#include "board.h"
#include "edition.h"

namespace psq {

// Tables are written in reading order from White's side (entry 0 = a8), so a
// White piece on s reads entry s ^ 56 and a Black piece reads entry s.
inline constexpr std::array<int, 64> pawn_table = {
    0,  0,  0,  0,  0,  0,  0,  0,   //
    50, 50, 50, 50, 50, 50, 50, 50,  //
    10, 10, 13, 15, 15, 13, 10, 10,  //
    7,  7,  11, 10, 10, 11, 7,  7,   //
    5,  3,  12, 15, 15, 12, 3,  5,   //
    8,  2,  8,  -5, -5, 8,  2,  8,   //
    0,  0,  0,  -5, -5, 0,  0,  0,   //
    0,  0,  0,  0,  0,  0,  0,  0,
};

inline constexpr std::array<int, 64> knight_table = {
    -10, -10, -10, -10, -10, -10, -10, -10,  //
    -10, 0,   0,   0,   0,   0,   0,   -10,  //
    -10, 5,   10,  12,  12,  10,  5,   -10,  //
    -10, 5,   12,  15,  15,  12,  5,   -10,  //
    -10, 5,   12,  15,  15,  12,  5,   -10,  //
    -10, 5,   10,  12,  12,  10,  5,   -10,  //
    -10, 0,   0,   0,   0,   0,   0,   -10,  //
    -10, -10, -10, -10, -10, -10, -10, -10,
};

inline constexpr std::array<int, 64> bishop_table = {
    -10, -5, -5,  -5, -5, -5,  -5, -10,  //
    -5,  0,  0,   0,  0,  0,   0,  -5,   //
    -5,  4,  4,   5,  5,  4,   4,  -5,   //
    -5,  8,  7,   10, 10, 7,   8,  -5,   //
    -5,  5,  7,   10, 10, 7,   5,  -5,   //
    -5,  10, 4,   5,  5,  4,   10, -5,   //
    -5,  20, 0,   0,  0,  0,   20, -5,   //
    -10, -5, -10, -5, -5, -10, -5, -10,
};

inline constexpr std::array<int, 64> king_table = {
    -50, -50, -50, -50, -50, -50, -50, -50,  //
    -50, -50, -50, -50, -50, -50, -50, -50,  //
    -50, -50, -50, -50, -50, -50, -50, -50,  //
    -50, -50, -50, -50, -50, -50, -50, -50,  //
    -30, -30, -30, -30, -30, -30, -30, -30,  //
    -25, -25, -25, -25, -25, -25, -25, -25,  //
    -15, -15, -15, -15, -15, -15, -15, -15,  //
    0,   0,   10,  -15, -15, 0,   20,  0,
};

inline constexpr std::array<int, 64> king_endgame_table = {
    -10, 0,  0,  0,  0,  0,  0,  -10,  //
    0,   5,  7,  10, 10, 7,  5,  0,    //
    0,   7,  15, 17, 17, 15, 7,  0,    //
    0,   10, 17, 20, 20, 17, 10, 0,    //
    0,   10, 17, 20, 20, 17, 10, 0,    //
    0,   7,  15, 17, 17, 15, 7,  0,    //
    0,   5,  7,  10, 10, 7,  5,  0,    //
    -10, 0,  0,  0,  0,  0,  0,  -10,
};

constexpr int Flip(int square) { return square ^ 56; }

// Table of the pass, indexed [colour * 8 + piece][square] (colour 2 for an
// empty square, pieces 0 and 7 unused, so an empty cell needs no test).
// Each entry packs four fields that the pass adds up at once:
//   bits  0-13  middle-game sum: piece-square values of pawns, knights and
//               bishops plus the king's middle-game table value, White
//               positive and Black negative, biased by +64 per square;
//   bits 14-27  the same with the king's endgame table value;
//   bits 28-43  White's material;  bits 44-59  Black's material.
// Over 64 squares a biased sum stays within 0..64 * 128 and the material
// within 64 queens of 1000, so no field carries into the next.
inline constexpr int kIndexes = 4 * 8;
using PassTable = std::array<std::array<uint64_t, 64>, kIndexes>;
constexpr int Index(int colour, int piece) { return colour * 8 + piece; }
inline constexpr int kBias = 64;
inline constexpr int kEndShift = 14;
inline constexpr int kWhiteMaterialShift = 28;
inline constexpr int kBlackMaterialShift = 44;
inline constexpr int kSumBits = 14;
inline constexpr int kMaterialBits = 16;
inline constexpr uint64_t kSumMask = (uint64_t{1} << kSumBits) - 1;
inline constexpr uint64_t kMaterialMask = (uint64_t{1} << kMaterialBits) - 1;

// The packing holds only while every table value stays inside the bias
// (each square then adds 1..2 * kBias - 1 to a biased field), no man is worth
// more than a 64th of a material field, and the fields do not overlap.
constexpr bool SumsFitTheirFields() {
    const auto within_bias = [](const std::array<int, 64>& table) {
        for (const int v : table)
            if (v <= -kBias || v >= kBias) return false;
        return true;
    };
    if (!within_bias(pawn_table) || !within_bias(knight_table) || !within_bias(bishop_table) ||
        !within_bias(king_table) || !within_bias(king_endgame_table))
        return false;
    for (const int v : edition::kPieceValue)
        if (v < 0 || 64 * v >= (1 << kMaterialBits)) return false;
    return 64 * 2 * kBias <= (1 << kSumBits) && kEndShift >= kSumBits && kWhiteMaterialShift >= kEndShift + kSumBits &&
           kBlackMaterialShift >= kWhiteMaterialShift + kMaterialBits && kBlackMaterialShift + kMaterialBits <= 64;
}
static_assert(SumsFitTheirFields(), "the packed piece-square and material sum would carry from one field into the next");

constexpr PassTable BuildPassTable() {
    PassTable t{};
    for (int c = 0; c < 4; ++c) {
        for (int p = 0; p < 8; ++p) {
            for (int s = 0; s < 64; ++s) {
                int middle = 0;
                int end = 0;
                uint64_t material = 0;
                if ((c == WHITE || c == BLACK) && p >= PAWN && p <= KING) {
                    const int sign = c == WHITE ? 1 : -1;
                    const int e = c == WHITE ? Flip(s) : s;
                    const int common = p == PAWN     ? pawn_table[e]
                                       : p == KNIGHT ? knight_table[e]
                                       : p == BISHOP ? bishop_table[e]
                                                     : 0;
                    middle = sign * (common + (p == KING ? king_table[e] : 0));
                    end = sign * (common + (p == KING ? king_endgame_table[e] : 0));
                    material = static_cast<uint64_t>(edition::kPieceValue[p])
                               << (c == WHITE ? kWhiteMaterialShift : kBlackMaterialShift);
                }
                t[Index(c, p)][s] = static_cast<uint64_t>(middle + kBias) |
                                    static_cast<uint64_t>(end + kBias) << kEndShift | material;
            }
        }
    }
    return t;
}
inline constexpr PassTable kPassValue = BuildPassTable();

// What a man adds to the sum when it arrives on an empty square (and takes
// away when it leaves one), indexed [colour][piece][square].
using ManTable = std::array<std::array<std::array<uint64_t, 64>, 8>, 2>;
constexpr ManTable BuildManValue() {
    ManTable t{};
    for (int c = WHITE; c <= BLACK; ++c)
        for (int p = 0; p < 8; ++p)
            for (int s = 0; s < 64; ++s) t[c][p][s] = kPassValue[Index(c, p)][s] - kPassValue[Index(NO_COLOUR, EMPTY)][s];
    return t;
}
inline constexpr ManTable kManValue = BuildManValue();

// The sum of a cell as it stands on a square; the masks keep a corrupt cell
// inside the table.
constexpr uint64_t CellValue(Cell c, int square) { return kPassValue[Index(c.colour & 3, c.piece & 7)][square]; }

}  // namespace psq

#endif  // SKERRY_PSQ_TABLE_H
