// Placeholder definitions so that the tree links while the subsystem is written.
#include "eval.h"
std::array<int, 2> pawn_count{};
std::array<std::array<int, 10>, 2> pawns_on_file{};
std::array<std::array<int, 10>, 2> pawn_front{};
int Evaluate() { return 0; }
void CountPawns() {}
int ScorePawnStructure(int) { return 0; }
int ScoreKingSafety(int) { return 0; }
