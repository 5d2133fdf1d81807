// Game-end adjudication and the repetition test.
#include <algorithm>
#include <array>

#include "board.h"
#include "report.h"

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
    GameResult result = GameResult::kNone;
    if (!has_move) {
        if (InCheck(side_to_move))
            result = (side_to_move == WHITE) ? GameResult::kBlackMates : GameResult::kWhiteMates;
        else
            result = GameResult::kStalemate;
    } else if (RepetitionCount() == 3) {
        result = GameResult::kRepetition;
    } else if (fifty_count >= 100) {
        result = GameResult::kFiftyMoves;
    }
    if (result == GameResult::kNone) return 0;
    Report(&Reporter::game_over, result);
    return 1;
}
