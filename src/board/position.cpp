// The one position of the game, new-game set-up and coordinate move text.
#include <array>

#include "board.h"
#include "board_internal.h"

std::array<Cell, 64> board{};
int side_to_move = 0;
int other_side = 0;
int castle_rights = 0;
int ep_square = 0;
int fifty_count = 0;
int ply = 0;
int hply = 0;
uint64_t board_key = 0;
int history_base = 0;
void (*table_clearer)() = nullptr;

std::array<MoveEntry, MOVE_STACK_SIZE> move_list{};
std::array<int, MAX_PLY> list_start{};
std::array<int, MAX_PLY> list_end{};
std::array<UndoRecord, UNDO_SIZE> undo_history{};
std::array<std::array<int, 64>, 64> history{};

namespace {
constexpr std::array<int8_t, 8> kBackRank = {ROOK, KNIGHT, BISHOP, QUEEN, KING, BISHOP, KNIGHT, ROOK};
}  // namespace

void SetInitialPosition() {
    for (int sq = 0; sq < 64; ++sq) {
        const int rank = sq / 8;
        const int file = sq % 8;
        Cell c = board_detail::kEmptyCell;
        if (rank <= 1) c.colour = WHITE;
        if (rank >= 6) c.colour = BLACK;
        if (rank == 1 || rank == 6) c.piece = PAWN;
        if (rank == 0 || rank == 7) c.piece = kBackRank[file];
        board[sq] = c;
    }
}

void ClearBoard() {
    board.fill(board_detail::kEmptyCell);
    board_detail::RebuildSets();
    board_detail::ForgetCheckMemo();
}

// A set-up not made of moves: records are kept from here on, so take-back
// and the repetition walk never reach records this game did not write.
void StartHistoryHere() { history_base = hply; }

void NewGame(int clear_table) {
    SetInitialPosition();
    if (clear_table == 1 && table_clearer != nullptr) table_clearer();
    other_side = BLACK;
    side_to_move = WHITE;
    ply = 0;
    hply = 0;
    castle_rights = CASTLE_ALL;
    ep_square = NO_SQUARE;
    fifty_count = 0;
    history_base = hply;  // set-up, not moves: the history starts here
    board_key = ComputeKey();
}

// Game moves stop short of the end of the undo history so a search always has room.
int HistoryHasRoom() { return hply - history_base < GAME_HISTORY_LIMIT ? 1 : 0; }

const char* MoveToText(Move move) {
    static std::array<char, 6> text{};
    // Masking keeps garbage ids printable; real squares are 0..63 anyway.
    const int from = move.from & 63;
    const int to = move.to & 63;
    text[0] = static_cast<char>('a' + from % 8);
    text[1] = static_cast<char>('1' + from / 8);
    text[2] = static_cast<char>('a' + to % 8);
    text[3] = static_cast<char>('1' + to / 8);
    if (move.flags & FLAG_PROMOTE) {
        const int p = move.promote;
        text[4] = (p >= 0 && p <= KING) ? static_cast<char>(PIECE_LETTERS[p] + 32) : '?';
        text[5] = '\0';
    } else {
        text[4] = '\0';
    }
    return text.data();
}

int MatchMoveText(const char* text) {
    if (text == nullptr) return -1;
    // Out-of-range letters or digits are refused so they can never alias
    // another square; this also stops at a terminator inside the first four.
    if (text[0] < 'a' || text[0] > 'h') return -1;
    if (text[1] < '1' || text[1] > '8') return -1;
    if (text[2] < 'a' || text[2] > 'h') return -1;
    if (text[3] < '1' || text[3] > '8') return -1;
    const int from = SquareOf(text[0], text[1]);
    const int to = SquareOf(text[2], text[3]);
    const int end = list_end[0] < MOVE_STACK_SIZE ? list_end[0] : MOVE_STACK_SIZE;
    for (int i = 0; i < end; ++i) {
        const Move& m = move_list[i].move;
        if (m.from != from || m.to != to) continue;
        if (!(m.flags & FLAG_PROMOTE)) return i;
        int offset = 3;  // queen unless n, b or r is asked for
        if (text[4] == 'n') offset = 0;
        else if (text[4] == 'b') offset = 1;
        else if (text[4] == 'r') offset = 2;
        return i + offset < end ? i + offset : -1;
    }
    return -1;
}

int32_t MatchTypedMove(const char* text) {
    ply = 0;
    GenerateMoves();
    const int index = MatchMoveText(text);
    return index < 0 ? 0 : move_list[static_cast<std::size_t>(index)].move.id();
}
