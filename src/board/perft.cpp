// Perft: leaf count of the legal move tree, for checking the generator.
#include "board.h"

namespace {
uint64_t CountLeaves(int depth) {
    if (depth <= 0) return 1;
    if (ply < 0 || ply >= MAX_PLY - 1) return 0;  // no slice left to generate into
    GenerateMoves();
    const int start = list_start[ply];
    const int end = list_end[ply];
    uint64_t nodes = 0;
    for (int i = start; i < end; ++i) {
        if (!MakeGeneratedMove(move_list[i].move.id())) continue;
        nodes += (depth == 1) ? 1 : CountLeaves(depth - 1);
        TakeBack();
    }
    return nodes;
}
}  // namespace

uint64_t Perft(int depth) {
    const BoardSession session;
    return CountLeaves(depth);
}
