// Opening book and PGN (module fileio): the book file, its loading and
// probing, the PGN reader with the SAN reader, and the book compiler.
#ifndef SKERRY_BOOK_H
#define SKERRY_BOOK_H

#include <array>
#include <cstdint>
#include <cstdio>

#include "edition.h"

inline constexpr const char* BOOK_IO_VERSION = "3.00";
inline constexpr int BOOK_HEADER_SIZE = 23;
inline constexpr int BOOK_RECORD_SIZE = edition::kBookRecordSize;

struct BookEntry {
    uint64_t key;
    int32_t move;
    int32_t reserved;
};

extern BookEntry* book_table;
extern int book_size;
extern float book_footprint;

int BookEntryCount(const char* file_name);
// Sizes and allocates book_table for the book file at `path`; reports its
// lines. Returns 1 on success, 0 after reporting the failure (the caller
// ends the process).
int AllocateBook(const char* path);
// Loads the book file at `path` into book_table; its reports name the file
// `shown_name` (null: the path itself). Returns 1 when the file was read.
int LoadBook(const char* path, const char* shown_name = nullptr);
void FreeBook();
int32_t ProbeBook();

// The moves ProbeBook can pick for the current position, each with the
// number of its records (its weight in the random choice).
struct BookMoveCount {
    int32_t move;
    int records;
};
// More distinct moves than any position has legal ones; a damaged book may
// hold more, which then count in the total only.
inline constexpr int BOOK_LIST_SIZE = 256;
// Returns the number of records the probe counts for the current position
// (0 when it is not in the book) and fills `moves` with the distinct moves
// among them in the order of their first record; `*distinct` gets how many.
// Reads the table only; the moves are not checked for legality.
int ListBookMoves(std::array<BookMoveCount, BOOK_LIST_SIZE>& moves, int* distinct);

// ---- Playing from Polyglot books ---------------------------------------
// AllocateBook and LoadBook take either format, told apart by content
// (LoadFormatOf); ProbeBook and the listing then use the one loaded.
enum class LoadFormat { kNative, kPolyglot };
LoadFormat LoadFormatOf(const char* path);

// The largest Polyglot book held in memory: 256 MiB (16,777,216 entries).
// A larger file is refused unread rather than taken in blindly.
inline constexpr long long POLYGLOT_MAX_BYTES = 256LL * 1024 * 1024;

// 1 while a Polyglot book with at least one usable entry is loaded.
int PolyglotBookLoaded();
// The Polyglot choice's generator; start-up seeds it with the native
// probe's seed. Reseeding repeats the same choices.
void SeedBookChoice(uint64_t seed);

// One distinct move of a Polyglot book for the current position: `move` is
// its id when it is legal here, else 0 (never played); `weight` is the sum
// of its entries' weights.
struct PolyglotBookMove {
    int32_t move;
    uint16_t code;
    uint64_t weight;
};
// Returns the entries the book holds for the current position and fills
// `moves` with their distinct moves in book order; `*legal_weight` gets the
// total weight of the legal ones, which the choice is drawn from.
int ListPolyglotMoves(std::array<PolyglotBookMove, BOOK_LIST_SIZE>& moves, int* distinct, uint64_t* legal_weight);

// The parts AllocateBook, LoadBook, FreeBook and ProbeBook call for a
// Polyglot book: the number of entries allocated (0 when the file is
// beyond the bound or memory ran out), loading with its messages (1 when
// read), and the weighted choice among the legal moves (0: none).
long long AllocatePolyglotBook(const char* path);
int LoadPolyglotBook(const char* path, const char* name);
void FreePolyglotBook();
int32_t ProbePolyglotBook();

// The search asks the book while at most this many half-moves have been
// played, so a compiled book needs a game's first BOOK_PLIES + 1 half-moves.
inline constexpr int BOOK_PLIES = 20;

// PGN reading.
int PgnGameEnds(std::FILE* file);
// result must have room for 8 bytes; word is at most 255 characters.
void ParseSanMove(char* word, char* result);
int PieceReaches(int from, int to);
// The console's compiler: the classic reader on one file. 1 on success.
int MakeBookFromPgn(const char* pgn_name, const char* book_name, int ply_limit);

// ---- Compiling books from several PGN sources -------------------------
// The classic reader follows the console's reading rules (tidy PGN only);
// the standard reader takes PGN as real files write it.
enum class PgnReader { kClassic, kStandard };

struct BookCompileOptions {
    int ply_limit = BOOK_PLIES;
    PgnReader reader = PgnReader::kStandard;
    // Games are kept only when both players are rated at least this; 0 keeps
    // every game. The standard reader only.
    int min_elo = 0;
    // A source named "-" is standard input.
    bool dash_is_stdin = false;
};

enum class CompileStatus {
    kDone,
    kPgnUnreadable,  // a source cannot be opened or read (failed_source)
    kPgnIsFolder,    // a source is a folder (failed_source)
    kBookIsPgn,      // the book would overwrite a source (failed_source)
    kBookUnwritable, // the book (or its temporary file beside it) cannot be written
};

struct CompileResult {
    CompileStatus status = CompileStatus::kDone;
    const char* failed_source = nullptr;
    long long records = 0;
    int games_read = 0;
    int games_kept = 0;       // read and not left out by the filter
    int games_cut_short = 0;  // whose records end at a move (or set-up) that could not be read
};

// Compiles the games of every source, in order, into one book. The book is
// written to a temporary file beside it and renamed over it only on
// success, so a failed compile leaves an existing book as it was.
CompileResult CompileBook(const char* const* pgn_names, int pgn_count, const char* book_name,
                          const BookCompileOptions& options);

// ---- Polyglot books ------------------------------------------------------
// The book format other programs read: 16-byte entries sorted by key, every
// number big-endian: key (8 bytes), move (2), weight (2), learn (4).
inline constexpr int POLYGLOT_ENTRY_SIZE = 16;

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
