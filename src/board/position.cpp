// The one position of the game: its storage, the set-up calls, new games,
// game moves and coordinate move text.
#include <array>

#include "board.h"
#include "board_internal.h"
#include "psq_table.h"

using board_geometry::Bit;

namespace board_detail {
std::array<Cell, 64> board{};
int side_to_move = 0;
int other_side = 0;
int castle_rights = 0;
int ep_square = 0;
int fifty_count = 0;
int hply = 0;
uint64_t board_key = 0;
int history_base = 0;
}  // namespace board_detail

int ply = 0;
void (*table_clearer)() = nullptr;

std::array<MoveEntry, MOVE_STACK_SIZE> move_list{};
std::array<int, MAX_PLY> list_start{};
std::array<int, MAX_PLY> list_end{};
std::array<UndoRecord, UNDO_SIZE> undo_history{};
std::array<std::array<int, 64>, 64> history{};

namespace board_detail {
namespace {

constexpr std::array<int8_t, 8> kBackRank = {ROOK, KNIGHT, BISHOP, QUEEN, KING, BISHOP, KNIGHT, ROOK};

void SetInitialPosition() {
    for (int sq = 0; sq < 64; ++sq) {
        const int rank = sq / 8;
        const int file = sq % 8;
        Cell c = kEmptyCell;
        if (rank <= 1) c.colour = WHITE;
        if (rank >= 6) c.colour = BLACK;
        if (rank == 1 || rank == 6) c.piece = PAWN;
        if (rank == 0 || rank == 7) c.piece = kBackRank[file];
        board[sq] = c;
    }
}

// Replaces the cell of a square, with the sets and the sum following it.
void PutCell(int sq, Cell c) {
    const Cell old = board[sq];
    if (old.colour != NO_COLOUR) {
        sets.men[old.colour][old.piece] &= ~Bit(sq);
        sets.colour[old.colour] &= ~Bit(sq);
    }
    if (c.colour != NO_COLOUR) {
        sets.men[c.colour][c.piece] |= Bit(sq);
        sets.colour[c.colour] |= Bit(sq);
    }
    sets.psq += psq::CellValue(c, sq) - psq::CellValue(old, sq);
    board[sq] = c;
}

}  // namespace
}  // namespace board_detail

// ---- Set-up -------------------------------------------------------------

int PlaceMan(int square, int piece, int colour) {
    if (static_cast<unsigned>(square) > 63u || piece < PAWN || piece > KING || (colour != WHITE && colour != BLACK))
        return 0;
    board_detail::PutCell(square, Cell{static_cast<int8_t>(piece), static_cast<int8_t>(colour)});
    return 1;
}

int ClearSquare(int square) {
    if (static_cast<unsigned>(square) > 63u) return 0;
    board_detail::PutCell(square, board_detail::kEmptyCell);
    return 1;
}

void ClearBoard() {
    board_detail::board.fill(board_detail::kEmptyCell);
    board_detail::RebuildSets();
    board_detail::ForgetCheckMemo();
}

int SetUpSide(int side) {
    if (side != WHITE && side != BLACK) return 0;
    board_detail::side_to_move = side;
    board_detail::other_side = 1 - side;
    return 1;
}

int SetUpCastling(int rights) {
    if (rights < CASTLE_NONE || rights > CASTLE_ALL) return 0;
    board_detail::castle_rights = rights;
    return 1;
}

int SetUpEnPassant(int square) {
    if (square < 0 || square > NO_SQUARE) return 0;
    board_detail::ep_square = square;
    return 1;
}

int SetUpMoveCount(int half_moves) {
    if (half_moves < 0) return 0;
    board_detail::hply = half_moves;
    return 1;
}

void SetUpFiftyCount(int fifty) { board_detail::fifty_count = fifty; }

// A set-up not made of moves: records are kept from here on, so take-back
// and the repetition walk never reach records this game did not write.
void StartHistoryHere() { board_detail::history_base = hply; }

void FinishSetUp() {
    board_detail::RebuildSets();
    board_detail::ForgetCheckMemo();
    board_detail::board_key = ComputeKey();
    ply = 0;
    StartHistoryHere();
}

void NewGame(int clear_table) {
    board_detail::SetInitialPosition();
    if (clear_table == 1 && table_clearer != nullptr) table_clearer();
    SetUpSide(WHITE);
    SetUpCastling(CASTLE_ALL);
    SetUpEnPassant(NO_SQUARE);
    SetUpMoveCount(0);
    SetUpFiftyCount(0);
    FinishSetUp();
}

// ---- Game moves ---------------------------------------------------------

GameMoveResult PlayGameMove(int32_t id, WhenHistoryFull when_full) {
    GameMoveResult result = GameMoveResult::kHistoryFull;
    if (HistoryHasRoom() || when_full == WhenHistoryFull::kRestart) {
        if (!HistoryHasRoom()) StartHistoryHere();
        ply = 0;
        result = MakeMove(id) ? GameMoveResult::kPlayed : GameMoveResult::kIllegal;
    }
    ply = 0;
    return result;
}

int TakeBackGameMove() {
    const int taken = hply > history_base ? 1 : 0;
    if (taken) TakeBack();
    ply = 0;
    return taken;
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

void GenerateGameMoves() {
    ply = 0;
    GenerateMoves();
}

int32_t MatchTypedMove(const char* text) {
    GenerateGameMoves();
    const int index = MatchMoveText(text);
    return index < 0 ? 0 : move_list[static_cast<std::size_t>(index)].move.id();
}
