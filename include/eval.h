// Evaluation: the static score of the position for the side to move.
#ifndef SKERRY_EVAL_H
#define SKERRY_EVAL_H

#include <array>

#include "edition.h"

inline constexpr int NO_PAWN = -16843010;  // 0xFEFEFEFE as a signed value

inline constexpr std::array<int, 7> piece_value = edition::kPieceValue;

// Pawn bookkeeping filled by CountPawns, read by ScorePawnStructure.
extern std::array<int, 2> pawn_count;
extern std::array<std::array<int, 10>, 2> pawns_on_file;
extern std::array<std::array<int, 10>, 2> pawn_front;

int Evaluate();
void CountPawns();
int ScorePawnStructure(int colour);
int ScoreKingSafety(int colour);

#endif  // SKERRY_EVAL_H
