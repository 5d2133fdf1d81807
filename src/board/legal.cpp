// Legality by trying moves: a move is legal when MakeMove takes it (its
// mover's king is then not attacked), and a move id from outside (a book, a
// protocol) must also be one the generator gives for the position.
#include "board.h"

int IsLegalMove(int32_t id) {
    const int r = MakeMove(id);
    if (r == 1 && hply > 0) TakeBack();
    return r;
}

int32_t FirstLegalMove() {
    GenerateGameMoves();
    for (int i = list_start[0]; i < list_end[0]; ++i) {
        const int32_t id = move_list[i].move.id();
        if (IsLegalMove(id) == 1) return id;
    }
    return 0;
}

int IsPlayableMove(int32_t id) {
    if (id == 0) return 0;
    GenerateGameMoves();
    for (int i = list_start[0]; i < list_end[0]; ++i)
        if (move_list[i].move.id() == id) return IsLegalMove(id);
    return 0;
}

int32_t FindLegalMove(const char* text) {
    const int32_t id = MatchTypedMove(text);
    if (id == 0 || !MakeMove(id)) return 0;
    TakeBack();
    return id;
}
