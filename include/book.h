// Opening book and PGN (module fileio): the book file, its loading and
// probing, the PGN reader with the SAN reader, and the book compiler.
#ifndef SKERRY_BOOK_H
#define SKERRY_BOOK_H

#include <array>
#include <cstddef>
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

// The search asks the book while at most this many half-moves have been
// played, so a compiled book needs a game's first BOOK_PLIES + 1 half-moves.
inline constexpr int BOOK_PLIES = 20;

// PGN reading.
int PgnGameEnds(std::FILE* file);
// result must have room for 8 bytes; word is at most 255 characters.
void ParseSanMove(char* word, char* result);
int PieceReaches(int from, int to);
// The one SAN resolver of the PGN readers and the console: the generated
// move that a SAN word names in the current position, 0 when it names none
// (legality is the caller's question). The word is cut at its check mark;
// kShown reports the SAN reader's two error lines.
enum class SanMessages { kShown, kQuiet };
int32_t ResolveSanMove(char* word, SanMessages messages);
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
    // Compile jobs run side by side, each on its own piece of the input (cut
    // at game boundaries); the book's bytes are the same for every number.
    // The standard reader only, and only where processes can be forked: the
    // classic reader and the Windows build compile in one job.
    int jobs = 1;
    // The bytes of the pieces the input is cut into (0: the compiler's own
    // size); tests make them small to put a cut between any two games.
    std::size_t piece_bytes = 0;
    // A compile that would write no record fails (kNothingToWrite) instead
    // of writing a book without records.
    bool fail_when_empty = false;
    // A source that is no PGN text (NotPgnText) fails the compile
    // (kPgnNotText) before anything is written.
    bool refuse_non_text = false;
};

// The jobs a machine runs at once (at least 1): the default of --jobs.
int MachineJobs();
// Whether this build can run more than one compile job.
bool CompileJobsAvailable();

enum class CompileStatus {
    kDone,
    kPgnUnreadable,  // a source cannot be opened or read (failed_source)
    kPgnIsFolder,    // a source is a folder (failed_source)
    kBookIsPgn,      // the book would overwrite a source (failed_source)
    kBookUnwritable, // the book (or its temporary file beside it) cannot be written
    kPgnNotText,     // a source is no PGN text (failed_source; what it is in not_text)
    kNothingToWrite, // no record to write (fail_when_empty); the counts say why
    kJobFailed,      // a compile job could not be started or ended before its work was done
};

struct CompileResult {
    CompileStatus status = CompileStatus::kDone;
    const char* failed_source = nullptr;
    long long records = 0;
    int games_read = 0;
    int games_kept = 0;       // read and not left out by the filter
    int games_cut_short = 0;  // whose records end at a move (or set-up) that could not be read
    const char* not_text = nullptr;  // kPgnNotText: what the source is instead ("a program (ELF)")
};

// What the first bytes of an input say it is when it is no PGN text (a
// book, a program, compressed or binary data), or null for text. `size` is
// the whole input's size, -1 when unknown. Only the first block is looked at.
inline constexpr int PGN_SNIFF_BYTES = 1 << 16;
const char* NotPgnText(const unsigned char* head, long long available, long long size);

// Removes the temporary files of the compile in progress (its book-to-be);
// safe to call from a signal handler.
void RemoveCompileTemporaries();

// Compiles the games of every source, in order, into one book. The book is
// written to a temporary file beside it and renamed over it only on
// success, so a failed compile leaves an existing book as it was.
CompileResult CompileBook(const char* const* pgn_names, int pgn_count, const char* book_name,
                          const BookCompileOptions& options);

#endif  // SKERRY_BOOK_H
