// Opening book (module fileio): the book the engine plays from, native or
// Polyglot, told apart by content. Sizing and loading it, picking a move for
// the current position, listing what it holds there, and the Polyglot key.
// This is all the search and the play paths see of books; making books is
// the workshop's (src/bookmaker/bookmaker.h), which the engine never sees.
#ifndef SKERRY_BOOK_H
#define SKERRY_BOOK_H

#include <array>
#include <cstdint>

#include "edition.h"

// The search asks the book while at most this many half-moves have been
// played, so a compiled book needs a game's first BOOK_PLIES + 1 half-moves.
inline constexpr int BOOK_PLIES = 20;

// ---- The native format -------------------------------------------------
// A 23-byte header ending in the version text, then one record per move.
inline constexpr const char* BOOK_IO_VERSION = "3.00";
inline constexpr int BOOK_HEADER_SIZE = 23;
inline constexpr int BOOK_RECORD_SIZE = edition::kBookRecordSize;

struct BookEntry {
    uint64_t key;
    int32_t move;
    int32_t reserved;
};

// The native table: book_size records from the file (a Polyglot book keeps
// one cleared slot here, so that the native probe finds nothing).
extern BookEntry* book_table;
extern int book_size;
extern float book_footprint;

// The table size for a native book file, as the loader counts it: its
// length in records less one for the header (1 when there is no such file,
// -1 when it is shorter than one record).
int BookEntryCount(const char* file_name);

// ---- The Polyglot format -------------------------------------------------
// 16-byte entries sorted by key, every number big-endian: key (8 bytes),
// move (2), weight (2), learn (4).
inline constexpr int POLYGLOT_ENTRY_SIZE = 16;
// The largest Polyglot book held in memory: 256 MiB (16,777,216 entries).
// A larger file is refused unread rather than taken in blindly.
inline constexpr long long POLYGLOT_MAX_BYTES = 256LL * 1024 * 1024;

// ---- Playing from a book of either format ----------------------------------
enum class LoadFormat { kNative, kPolyglot };
// The format of a book file as the loader takes it, by content only.
LoadFormat LoadFormatOf(const char* path);

// Sizes and allocates the table for the book file at `path`; reports its
// lines. Returns 1 on success, 0 after reporting the failure (the caller
// ends the process).
int AllocateBook(const char* path);
// Loads the book file at `path` into its table; its reports name the file
// `shown_name` (null: the path itself). Returns 1 when the file was read.
int LoadBook(const char* path, const char* shown_name = nullptr);
void FreeBook();
// A move of the loaded book for the current position (0: none), chosen at
// random in proportion to its records or its weight.
int32_t ProbeBook();
// 1 while a Polyglot book with at least one usable entry is loaded.
int PolyglotBookLoaded();
// The Polyglot choice's generator; start-up seeds it with the native
// probe's seed. Reseeding repeats the same choices.
void SeedBookChoice(uint64_t seed);

// ---- Listing the loaded book's moves for the current position ------------
// More distinct moves than any position has legal ones; a damaged book may
// hold more, which then count in the total only.
inline constexpr int BOOK_LIST_SIZE = 256;

// A native book: the moves ProbeBook can pick, each with the number of its
// records (its weight in the random choice).
struct BookMoveCount {
    int32_t move;
    int records;
};
// Returns the number of records the probe counts for the current position
// (0 when it is not in the book) and fills `moves` with the distinct moves
// among them in the order of their first record; `*distinct` gets how many.
// Reads the table only; the moves are not checked for legality.
int ListBookMoves(std::array<BookMoveCount, BOOK_LIST_SIZE>& moves, int* distinct);

// A Polyglot book: one distinct move, `move` its id when it is legal here,
// else 0 (never played); `weight` is the sum of its entries' weights.
struct PolyglotBookMove {
    int32_t move;
    uint16_t code;
    uint64_t weight;
};
// Returns the entries the book holds for the current position and fills
// `moves` with their distinct moves in book order; `*legal_weight` gets the
// total weight of the legal ones, which the choice is drawn from.
int ListPolyglotMoves(std::array<PolyglotBookMove, BOOK_LIST_SIZE>& moves, int* distinct, uint64_t* legal_weight);

// ---- The Polyglot key and move codec ---------------------------------------
// The format's key of the game position: its own table of 781 numbers over
// the men, the castling rights, the en-passant file (only when a pawn of the
// side to move stands beside the pawn that just made its double step) and
// the side to move. Unrelated to board_key.
uint64_t PolyglotKey();
// A move of the engine (an id) as the format writes it: to-square in bits
// 0-5, from-square in bits 6-11 (file + 8 * rank, as the engine counts
// squares), promotion in bits 12-14 (knight 1 .. queen 4); castling as the
// king taking its own rook (e1h1, e1a1, e8h8, e8a8).
uint16_t PolyglotMove(int32_t id);
// The fields of a format move, read without a position: castling stays
// king-takes-rook; promote is a piece code (KNIGHT..QUEEN) or EMPTY.
struct PolyglotSquares {
    int from = 0;
    int to = 0;
    int promote = 0;
};
PolyglotSquares SquaresOfPolyglotMove(uint16_t move);
// The id of the legal move of the game position that a format move names,
// 0 when it names none (also for a promotion field out of range). Works at
// ply 0 like the other questions about the game position (board.h).
int32_t MoveOfPolyglot(uint16_t move);

#endif  // SKERRY_BOOK_H
