// Placeholder definitions so that the tree links while the subsystem is written.
#include "board.h"
// Keeps the board state as zero-initialised globals and gives the board functions bodies that
// ignore their arguments and leave that state untouched, so call order has no effect and queries
// return constants.
std::array<Cell, 64> board{};
int side_to_move, other_side, castle_rights, ep_square, fifty_count, ply, hply, history_base;
uint64_t board_key;
std::array<MoveEntry, MOVE_STACK_SIZE> move_list{};
std::array<int, MAX_PLY> list_start{}, list_end{};
std::array<UndoRecord, UNDO_SIZE> undo_history{};
std::array<std::array<int, 64>, 64> history{};
std::array<int8_t, 5 * 64 * 8 * 7> rays{};
// A namespace-scope const has internal linkage unless an earlier declaration says extern, so other
// files can link to this one only through such a declaration.
const std::array<int, 64> castle_mask{};
std::array<std::array<std::array<uint64_t, 64>, 2>, 7> piece_keys{};
std::array<uint64_t, 65> ep_keys{};
std::array<uint64_t, 16> castle_keys{};
uint64_t side_key;
void NewGame(int) {}
void SetInitialPosition() {}
void ClearBoard() {}
void StartHistoryHere() {}
const char* MoveToText(Move) { return ""; }
// Yields -1, whereas FindLegalMove yields 0.
int MatchMoveText(const char*) { return -1; }
void InitRays() {}
void InitKeys() {}
uint64_t ComputeKey() { return 0; }
void AddMove(int, int, int) {}
void GenerateMoves() {}
void GenerateCaptures() {}
// PlayAndKeep takes 0 as an illegal move and keeps nothing.
int MakeMove(int32_t) { return 0; }
void TakeBack() {}
int HistoryHasRoom() { return 1; }
int IsAttacked(int, int) { return 0; }
int InCheck(int) { return 0; }
int IsLegalMove(int32_t) { return 0; }
int32_t FindLegalMove(const char*) { return 0; }
int CheckGameEnd() { return 0; }
int RepetitionCount() { return 0; }
int LoadFen(const char*) { return 0; }
int SetFen(const char*) { return 0; }
uint64_t Perft(int) { return 0; }
