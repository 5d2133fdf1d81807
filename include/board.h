// Board and rules: the one position of the game, its encodings, geometry,
// move generation, making and taking back moves with the hash key, attack
// and legality tests, game-end adjudication and FEN loading.
#ifndef SKERRY_BOARD_H
#define SKERRY_BOARD_H

#include <array>
#include <cstdint>
#include <string_view>

#include "edition.h"

// Piece codes.
inline constexpr int EMPTY = 0;
inline constexpr int PAWN = 1;
inline constexpr int KNIGHT = 2;
inline constexpr int BISHOP = 3;
inline constexpr int ROOK = 4;
inline constexpr int QUEEN = 5;
inline constexpr int KING = 6;
inline constexpr const char* PIECE_LETTERS = ".PNBRQK";

// Colour codes.
inline constexpr int WHITE = 0;
inline constexpr int BLACK = 1;
inline constexpr int NO_COLOUR = 2;

// Squares: a1 = 0 ... h1 = 7, a2 = 8 ... h8 = 63 (file + 8 * rank).
// clang-format off
enum SquareName : int {
    A1, B1, C1, D1, E1, F1, G1, H1,
    A2, B2, C2, D2, E2, F2, G2, H2,
    A3, B3, C3, D3, E3, F3, G3, H3,
    A4, B4, C4, D4, E4, F4, G4, H4,
    A5, B5, C5, D5, E5, F5, G5, H5,
    A6, B6, C6, D6, E6, F6, G6, H6,
    A7, B7, C7, D7, E7, F7, G7, H7,
    A8, B8, C8, D8, E8, F8, G8, H8,
};
// clang-format on

// Text shared by the FEN reader and the front ends' word readers.
// White space as isspace() sees it in the "C" locale.
constexpr bool IsWhiteSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
// What separates the words of one line: a blank or a tab.
constexpr bool IsLineBlank(int c) { return c == ' ' || c == '\t'; }

// Square values beside 0..63.
inline constexpr int NO_SQUARE = 64;   // no en-passant square
inline constexpr int OFF_BOARD = 100;  // a ray step that left the board

// Squares in text: a file letter and a rank digit.
constexpr bool IsFileLetter(int c) { return c >= 'a' && c <= 'h'; }
constexpr bool IsRankDigit(int c) { return c >= '1' && c <= '8'; }
// The square of a file letter and a rank digit the caller has already checked.
constexpr int SquareOf(char file, char rank) { return (file - 'a') + 8 * (rank - '1'); }
// The square two characters name, or NO_SQUARE when they name none.
constexpr int ParseSquare(char file, char rank) {
    return IsFileLetter(file) && IsRankDigit(rank) ? SquareOf(file, rank) : NO_SQUARE;
}
// The two characters of a square 0..63.
constexpr char FileLetter(int square) { return static_cast<char>('a' + square % 8); }
constexpr char RankDigit(int square) { return static_cast<char>('1' + square / 8); }

// Castling rights: one bit each, as castle_rights and the key table hold them.
inline constexpr int CASTLE_NONE = 0;
inline constexpr int CASTLE_WHITE_KING = 1;
inline constexpr int CASTLE_WHITE_QUEEN = 2;
inline constexpr int CASTLE_BLACK_KING = 4;
inline constexpr int CASTLE_BLACK_QUEEN = 8;
inline constexpr int CASTLE_WHITE = CASTLE_WHITE_KING | CASTLE_WHITE_QUEEN;
inline constexpr int CASTLE_BLACK = CASTLE_BLACK_KING | CASTLE_BLACK_QUEEN;
inline constexpr int CASTLE_ALL = CASTLE_WHITE | CASTLE_BLACK;
// The right a FEN castling letter ("KQkq") grants, CASTLE_NONE for any other character.
constexpr int CastleRightOfLetter(char c) {
    switch (c) {
        case 'K': return CASTLE_WHITE_KING;
        case 'Q': return CASTLE_WHITE_QUEEN;
        case 'k': return CASTLE_BLACK_KING;
        case 'q': return CASTLE_BLACK_QUEEN;
        default: return CASTLE_NONE;
    }
}

// Move flag bits.
inline constexpr int FLAG_CAPTURE = 1;
inline constexpr int FLAG_CASTLE = 2;
inline constexpr int FLAG_EP = 4;
inline constexpr int FLAG_DOUBLE = 8;
inline constexpr int FLAG_PAWN = 16;
inline constexpr int FLAG_PROMOTE = 32;

// Capacities.
inline constexpr int MOVE_STACK_SIZE = 2000;
inline constexpr int MAX_PLY = 32;
inline constexpr int UNDO_SIZE = 800;
// Game moves may fill the undo history only up to here, so that a search
// (at most MAX_PLY plies deep) always finds room for its own records.
inline constexpr int GAME_HISTORY_LIMIT = UNDO_SIZE - MAX_PLY;

struct Cell {
    int8_t piece;
    int8_t colour;
};

// The piece an upper-case letter of PIECE_LETTERS names, EMPTY for any other character.
constexpr int PieceOfLetter(char upper) {
    switch (upper) {
        case 'P': return PAWN;
        case 'N': return KNIGHT;
        case 'B': return BISHOP;
        case 'R': return ROOK;
        case 'Q': return QUEEN;
        case 'K': return KING;
        default: return EMPTY;
    }
}

// A FEN piece letter as a square's contents: upper case White, lower case
// Black; any other character is an empty square.
constexpr Cell CellOfLetter(char letter) {
    const bool black = letter >= 'a' && letter <= 'z';
    const int piece = PieceOfLetter(black ? static_cast<char>(letter - 'a' + 'A') : letter);
    if (piece == EMPTY) return Cell{EMPTY, NO_COLOUR};
    return Cell{static_cast<int8_t>(piece), static_cast<int8_t>(black ? BLACK : WHITE)};
}

// A move: four bytes; read as one little-endian 32-bit word they are its id.
struct Move {
    int8_t from = 0;
    int8_t to = 0;
    int8_t promote = 0;
    uint8_t flags = 0;

    constexpr int32_t id() const {
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint8_t>(from)) |
                                    static_cast<uint32_t>(static_cast<uint8_t>(to)) << 8 |
                                    static_cast<uint32_t>(static_cast<uint8_t>(promote)) << 16 |
                                    static_cast<uint32_t>(flags) << 24);
    }
    static constexpr Move FromId(int32_t id) {
        const auto u = static_cast<uint32_t>(id);
        Move m;
        m.from = static_cast<int8_t>(u & 0xFF);
        m.to = static_cast<int8_t>((u >> 8) & 0xFF);
        m.promote = static_cast<int8_t>((u >> 16) & 0xFF);
        m.flags = static_cast<uint8_t>(u >> 24);
        return m;
    }
};

struct MoveEntry {
    Move move;
    int32_t score;
};

struct UndoRecord {
    Move move;
    int32_t captured;
    int32_t castle_rights;
    int32_t ep_square;
    int32_t fifty_count;
    uint64_t key;
};

// ---- The position (one global instance) --------------------------------
// The men as sets of squares (bit s = square s) by colour and piece (entries
// 0 and 7 unused), and the evaluation's running piece-square and material
// sum (psq_table.h). They always mirror board[]: moves move them with the
// men, and every set-up call keeps them up to date.
struct SquareSets {
    std::array<std::array<uint64_t, 8>, 2> men{};
    std::array<uint64_t, 2> colour{};
    uint64_t psq = 0;

    constexpr uint64_t Occupied() const { return colour[WHITE] | colour[BLACK]; }
};

// The storage of the position belongs to the board module, which alone
// writes it (by moves and by the set-up calls below); everyone else reads it
// through the const views that follow, which cost nothing over the objects.
namespace board_detail {
extern std::array<Cell, 64> board;
extern int side_to_move;
extern int other_side;
extern int castle_rights;
extern int ep_square;
extern int fifty_count;
extern int hply;
extern uint64_t board_key;
extern int history_base;
extern SquareSets sets;
}  // namespace board_detail

inline constexpr const std::array<Cell, 64>& board = board_detail::board;
inline constexpr const int& side_to_move = board_detail::side_to_move;
inline constexpr const int& other_side = board_detail::other_side;
inline constexpr const int& castle_rights = board_detail::castle_rights;
inline constexpr const int& ep_square = board_detail::ep_square;
inline constexpr const int& fifty_count = board_detail::fifty_count;
inline constexpr const int& hply = board_detail::hply;
inline constexpr const uint64_t& board_key = board_detail::board_key;
// hply at the last set-up that did not come from moves (new game, FEN load,
// "bench", "clear", the protocol's "white"/"black"). Undo records are stored
// from that point on: record of half-move h lives at undo_history[h -
// history_base], so take-back never goes past the set-up and the repetition
// walk never reads a record this game did not write.
inline constexpr const int& history_base = board_detail::history_base;
inline constexpr const SquareSets& square_sets = board_detail::sets;

// The search's distance from the game position: the slice of the move stack
// in use. Moves raise it and take-backs lower it; the search starts from 0,
// and every game move and set-up leaves it at 0. Not part of the position.
extern int ply;

// ---- Move stack, undo history, history scores --------------------------
extern std::array<MoveEntry, MOVE_STACK_SIZE> move_list;
extern std::array<int, MAX_PLY> list_start;
extern std::array<int, MAX_PLY> list_end;
extern std::array<UndoRecord, UNDO_SIZE> undo_history;
extern std::array<std::array<int, 64>, 64> history;

// ---- Geometry -----------------------------------------------------------
extern std::array<int8_t, 5 * 64 * 8 * 7> rays;
inline constexpr std::array<int8_t, 7> direction_count = {0, 0, 8, 4, 4, 8, 8};
extern const std::array<int, 64> castle_mask;
constexpr int RayIndex(int piece, int square, int dir, int step) {
    return ((piece - 2) * 64 + square) * 56 + dir * 7 + (step - 1);
}

// ---- Hash keys ---------------------------------------------------------
extern std::array<std::array<std::array<uint64_t, 64>, 2>, 7> piece_keys;  // [piece 1..6][colour][square]
extern std::array<uint64_t, 65> ep_keys;
extern std::array<uint64_t, CASTLE_ALL + 1> castle_keys;
extern uint64_t side_key;

// ---- Setting up a position ---------------------------------------------
// Apart from moves, the position changes only through these calls. A set-up
// is a run of them ended by FinishSetUp; until then the key, the check memo
// and the history still describe the position before it, and only set-up
// calls and the attack tests (IsAttacked, InCheck) may be made. The board's
// men and its square sets stay in step at every call.
//
// Puts a man (piece PAWN..KING of WHITE or BLACK) on a square, replacing
// what stood there. Returns 1, or 0 and changes nothing for a square, piece
// or colour out of range.
int PlaceMan(int square, int piece, int colour);
// Empties one square (0 and nothing changed for a square off the board) or all of them.
int ClearSquare(int square);
void ClearBoard();
// Side to move (WHITE or BLACK), castling rights (CASTLE_NONE..CASTLE_ALL) and
// the en-passant square (a square or NO_SQUARE): 1, or 0 and unchanged when out of range.
int SetUpSide(int side);
int SetUpCastling(int rights);
int SetUpEnPassant(int square);
// The number of half-moves played before this position (hply, not negative).
int SetUpMoveCount(int half_moves);
// The half-move clock of the fifty-move rule. It enters neither the key nor
// the history's bookkeeping, so unlike the calls above it may also be made
// alone, outside a set-up.
void SetUpFiftyCount(int fifty);
// Ends a set-up: computes the key, rebuilds the square sets, forgets the
// check memo, sets ply to 0 and starts the history here.
void FinishSetUp();
// Starts a fresh history at the current hply: take-back and the repetition
// walk stop here (part of every set-up; also a full history restarted).
void StartHistoryHere();

// Sets up the initial position; with clear_table 1 it also empties the
// transposition table through table_clearer.
void NewGame(int clear_table);
// What NewGame(1) calls to empty the transposition table. The table is the
// search's: the search installs this while it holds a table. Null: no table,
// nothing to clear.
extern void (*table_clearer)();

// ---- Playing the game ---------------------------------------------------
// What a game move does when the game history has no room for it
// (GAME_HISTORY_LIMIT): the console and xboard refuse it, UCI restarts the
// history (repetitions across that point are no longer seen) and plays it.
enum class WhenHistoryFull { kRefuse, kRestart };
enum class GameMoveResult { kPlayed, kIllegal, kHistoryFull };
// Plays a game move (an id from MatchTypedMove, the search or the book) for
// every front end. kHistoryFull comes before any test of the move, and
// kIllegal leaves the position unchanged; ply is 0 afterwards either way.
GameMoveResult PlayGameMove(int32_t id, WhenHistoryFull when_full);
// Takes back the last game move: 1, or 0 at the start of the history
// (nothing changes). ply is 0 afterwards either way.
int TakeBackGameMove();

// ---- Questions about the game position ------------------------------------
// The calls of this section work at ply 0: each sets ply to 0 and uses ply
// 0's slice of the move stack as scratch, overwriting whatever list was
// there. The position itself is unchanged.
//
// Generates ply 0's moves (pseudo-legal) into list_start[0]..list_end[0].
void GenerateGameMoves();
// The id of the generated move that coordinate text names (as MatchMoveText
// reads it), or 0 when it names none; whether the move is legal is the
// caller's question.
int32_t MatchTypedMove(const char* text);
// The id MatchTypedMove gives for coordinate text, found without generating
// the position's moves (the move stack is not touched): the book compiler
// reads millions of moves. 0 when the generator makes no such move.
int32_t GeneratedMoveOfText(const char* text);
// The id of a legal move that coordinate text names, or 0.
int32_t FindLegalMove(const char* text);
// The id of the first legal move of the side to move in generation order, 0
// when there is none.
int32_t FirstLegalMove();
// 1 when id is exactly one of the moves generated for the position and is
// legal there, else 0 (also for id 0): the test for a move that comes from
// outside the generator (a book file, a search that may have stopped early).
int IsPlayableMove(int32_t id);
// Standard algebraic notation of a move ("e4", "Nbd7", "exd8=Q+", "O-O-O#"):
// at most 7 characters and the terminator.
inline constexpr int SAN_SIZE = 8;
// Writes the SAN of `id` into `out` (SAN_SIZE bytes) and returns 1 when id is
// a legal move of the side to move; otherwise writes "" and returns 0.
int MoveToSan(int32_t id, char* out);
// Mate, stalemate, threefold repetition or the fifty-move rule: reports the
// result and returns 1, else 0.
int CheckGameEnd();

// ---- Operations --------------------------------------------------------
const char* MoveToText(Move move);
// Index in ply 0's slice of the move that coordinate text names, or -1.
// The text needs at least four characters; the fifth (may be '\0') picks a
// promotion piece.
int MatchMoveText(const char* text);

void InitRays();
void InitKeys();
// The key of the position from scratch; nothing else is touched.
uint64_t ComputeKey();

void AddMove(int from, int to, int flags);
void GenerateMoves();
void GenerateCaptures();

int MakeMove(int32_t id);
// MakeMove for a move that GenerateMoves or GenerateCaptures has just produced
// for the position on the board (the search's and perft's own move lists):
// the same result, without re-testing what such a move is by construction.
// Any other id must go to MakeMove.
int MakeGeneratedMove(int32_t id);
void TakeBack();
// 1 while the game history has room for another game move (GAME_HISTORY_LIMIT).
int HistoryHasRoom();

int IsAttacked(int square, int colour);
int InCheck(int colour);
int IsLegalMove(int32_t id);

int RepetitionCount();

int LoadFen(const char* path);
// Parses FEN text already in memory (what LoadFen does after reading the
// file). Returns 1 and sets up the position, or 0 and changes nothing when
// the piece placement runs off the board.
int SetFen(const char* text);

// Perft: leaf count of the legal move tree to the given depth; the position
// is unchanged afterwards. Callers keep depth below MAX_PLY - 1.
uint64_t Perft(int depth);

// ---- Strict FEN check ---------------------------------------------------
// SetFen takes whatever it can make sense of; a front end that must refuse a
// malformed record with a reason asks CheckFen first.
enum class FenError {
    kNone,
    kFieldCount,      // not 4 to 6 fields
    kRankLayout,      // a '/' before eight squares of a rank, or a ninth rank
    kRankTooLong,     // more than eight squares in a rank
    kBadCharacter,    // a character that is no piece letter, digit 1-8 or '/'
    kPlacementShape,  // fewer than eight ranks, or a short last rank
    kKingCount,       // a side without exactly one king
    kTooManyPieces,   // more pieces than a side can reach by promotion
    kPawnOnEdgeRank,  // a pawn on the first or last rank
    kSideToMove,      // not "w" or "b"
    kCastling,        // not "-" or distinct letters of "KQkq"
    kEnPassant,       // not "-" or a square
    kHalfMoveClock,   // not a number from 0 to 999999
    kMoveNumber,      // not a number from 0 to 999999
};
// A signed decimal number of at most 15 digits and nothing else, so that it
// always fits in 64 bits: 1 and the value in `value`, or 0 and `value` untouched.
int ParseDecimal(std::string_view text, long long& value);
// A short lower-case description of the error ("bad castling field").
const char* FenErrorText(FenError error);

// The fields of a record that passed the check. The views point into the
// checked text.
struct FenRecord {
    std::string_view placement;   // as written
    std::array<char, 64> squares;  // the piece letter on each square, '.' on an empty one
    int side;                     // WHITE or BLACK
    std::string_view castling;    // "-" or one to four distinct letters of "KQkq"
    int ep_square;                // NO_SQUARE for "-", else the square named (any rank)
    long long half_moves;         // 0 when the field is absent
    long long move_number;        // 1 when the field is absent (0 stays 0)
};

// Checks a FEN record: fields separated by blanks or tabs, a placement of
// eight ranks of eight squares with one king a side and material that a game
// can reach, no pawn on the first or last rank, and well-formed remaining
// fields. Returns FenError::kNone and fills `record`, or the first error
// found (the fields in order, each read from left to right). The position
// itself is not touched.
FenError CheckFen(std::string_view text, FenRecord& record);

#endif  // SKERRY_BOARD_H
