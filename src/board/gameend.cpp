// Game-end adjudication and the repetition test.
#include <algorithm>
#include <array>
#include <cstdio>

#include "board.h"

int RepetitionCount() {
    if (fifty_count <= 3) return 0;
    std::array<int, 64> c{};
    int n = 0;
    int count = 0;
    // The walk stops at the last set-up: older records belong to no move of this game.
    const int lowest = std::max(hply - fifty_count - 1, history_base);
    for (int h = hply - 1; h >= lowest; --h) {
        const Move m = undo_history[h - history_base].move;
        const int from = m.from & 63;  // records are written by MakeMove, so always squares
        const int to = m.to & 63;
        n += (++c[from] != 0) ? 1 : -1;
        n += (--c[to] != 0) ? 1 : -1;
        if (n == 0) ++count;
    }
    return count;
}

int CheckGameEnd() {
    ply = 0;
    GenerateMoves();
    bool has_move = false;
    for (int i = list_start[0]; i < list_end[0]; ++i) {
        if (MakeMove(move_list[i].move.id())) {
            TakeBack();
            has_move = true;
            break;
        }
    }
    const char* line = nullptr;
    if (!has_move) {
        if (InCheck(side_to_move))
            line = (side_to_move == WHITE) ? "0-1 {-Black mates-}\n" : "1-0 {-White mates-}\n";
        else
            line = "1/2-1/2 {-Stalemate-}\n";
    } else if (RepetitionCount() == 3) {
        line = "1/2-1/2 {Draw by repetition}\n";
    } else if (fifty_count >= 100) {
        line = "1/2-1/2 {Draw by fifty move rule}\n";
    }
    if (line == nullptr) return 0;
    std::printf("%s", line);
    std::fflush(stdout);
    return 1;
}
