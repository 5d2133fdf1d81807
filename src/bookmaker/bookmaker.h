// The book workshop: making, joining, merging and describing books. The PGN
// readers with the SAN reader, the native writer, the Polyglot counts and
// writer, the compile jobs, merge, info and dump. Linked by the front end,
// the tools, the benchmarks and the tests only: the engine (board, eval,
// search, book) never includes this header.
#ifndef SKERRY_BOOKMAKER_H
#define SKERRY_BOOKMAKER_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "book.h"
#include "book_format.h"

// ---- PGN and SAN reading ---------------------------------------------------
int PgnGameEnds(std::FILE* file);
// result must have room for 8 bytes; word is at most 255 characters.
void ParseSanMove(char* word, char* result);
int PieceReaches(int from, int to);
// The one SAN resolver of the PGN readers and the console: the generated
// move that a SAN word names in the current position, 0 when it names none
// (legality is the caller's question). The word is cut at its check mark;
// kShown reports the SAN reader's two error lines.
// kRegenerated leaves ply 0's slice of the move stack holding the
// position's moves, as every lookup of the console does; kUntouched finds
// the same id without generating them (GeneratedMoveOfText), for the PGN
// readers' millions of moves.
enum class SanMessages { kShown, kQuiet };
enum class MoveList { kRegenerated, kUntouched };
int32_t ResolveSanMove(char* word, SanMessages messages, MoveList list = MoveList::kRegenerated);
// The console's compiler: the classic reader on one file. 1 on success.
int MakeBookFromPgn(const char* pgn_name, const char* book_name, int ply_limit);

// ---- Counting and writing Polyglot books -------------------------------
// A game's result as the format weighs it: the Result tag's "1-0" and
// "0-1" are wins; every other value ("1/2-1/2", "*", none, anything else)
// counts as a draw, as polyglot make-book counts it.
enum class PolyglotResult : uint8_t { kWhiteWins, kBlackWins, kDraw };

// The exact counts of one (position, move), from the mover's side; losses
// are games - wins - draws. `first` numbers the move of the input (all
// counted moves in input order, from 0) that first played it: it orders
// moves of equal weight.
struct PolyglotCount {
    uint64_t key = 0;
    uint64_t first = 0;
    uint32_t games = 0;
    uint32_t wins = 0;
    uint32_t draws = 0;
    uint16_t move = 0;
    uint8_t colour = 0;  // the mover, WHITE or BLACK
};

enum class PolyglotColour : uint8_t { kBoth, kWhite, kBlack };
// What finishing keeps, as polyglot make-book's options: a move needs
// min_game games, a weight above 0, and a score (2 x wins + draws) of at
// least min_score per cent of 2 x games; uniform gives every kept move the
// weight 1.
struct PolyglotFilters {
    int min_game = 3;
    double min_score = 0.0;
    PolyglotColour only = PolyglotColour::kBoth;
    bool uniform = false;
};

enum class PolyglotStatus {
    kDone,
    kOutputUnwritable,  // the file asked for (or a temporary one) cannot be written
    kSpillFailed,       // a temporary run could not be written or read back
    kInputNotCounts,    // a file to join is not a whole counts file (failed_input)
};

// The counter's default bound, chosen to be safe on any laptop (a few per
// cent of 8 GB) while collections of a few hundred thousand games never
// spill: the table grows to 4,194,304 slots of 32 bytes and spills at 3.1
// million distinct entries (a game adds at most 21 at the default ply limit).
inline constexpr int POLYGLOT_MEMORY_MB = 256;

// Where a counter keeps its runs: one file in the spill file's folder.
struct PolyglotRun {
    long offset = 0;
    uint64_t count = 0;
};

// Exact counts of a collection's (position, move) pairs in bounded memory.
// A table of at most `memory_bytes` holds them; when it is full its entries
// are sorted and spilled as a run into a temporary file named `spill_base`
// + ".runs" (a number added if that exists), merged again at the end. The
// file is removed when the counter goes, and by RemovePolyglotSpills.
// Whatever the bound, the results are the same bytes.
//
// A worker of a parallel compile fills one counter with its chunk and writes
// its counts file (WriteCounts); the parent joins the workers' files in
// chunk order (JoinPolyglotCounts), which gives the bytes of one pass.
class PolyglotCounter {
public:
    PolyglotCounter(std::size_t memory_bytes, std::string spill_base);
    ~PolyglotCounter();
    PolyglotCounter(const PolyglotCounter&) = delete;
    PolyglotCounter& operator=(const PolyglotCounter&) = delete;

    // One game: each of its moves in order (the Polyglot key before the
    // move, the format's move, the mover), then its result, which counts
    // them all; DropGame forgets the game's moves instead.
    void AddMove(uint64_t key, uint16_t move, int mover);
    void EndGame(PolyglotResult result);
    void DropGame();
    // Moves counted so far (the numbering of PolyglotCount::first).
    uint64_t events() const { return events_; }
    // Counts that another counter made of the next `events` moves of the
    // input (a piece of it counted apart), taken as if those moves came here
    // now: their first occurrences are numbered after every move so far.
    void AddCounts(const PolyglotCount* counts, std::size_t n, uint64_t events);

    // Either writes everything counted, once, to `path` (created or
    // truncated): the sorted counts as a counts file, or the finished book.
    PolyglotStatus WriteCounts(const char* path);
    PolyglotStatus WriteBook(const char* path, const PolyglotFilters& filters, long long* entries = nullptr);
    // Every count in key and move order, equal entries merged (the counter
    // is empty afterwards); false when a run could not be read back.
    bool ForEachCount(const std::function<void(const PolyglotCount&)>& sink);

private:
    struct PendingMove {
        uint64_t key;
        uint16_t move;
        uint8_t mover;
    };
    void Insert(uint64_t key, uint16_t move, uint8_t mover, uint32_t win, uint32_t draw);
    void InsertCount(const PolyglotCount& count);
    void Grow();
    void Spill();
    void CompactRuns();
    std::size_t SortTable();
    void ClearTable();

    std::string spill_base_;
    std::size_t memory_bytes_ = 0;
    std::vector<PolyglotCount> table_;  // open addressing; games == 0 marks a free slot
    std::size_t capacity_ = 0;
    std::size_t max_capacity_ = 0;
    std::size_t used_ = 0;
    uint64_t events_ = 0;
    std::vector<PendingMove> game_;
    std::string spill_path_;
    int spill_slot_ = -1;
    std::FILE* spill_ = nullptr;
    std::vector<PolyglotRun> runs_;
    bool failed_ = false;
};

// Joins counts files, in the order given, as one pass over their games in
// that order would have counted them: into one counts file at `path`, or,
// with `finish`, into the finished book (written beside `path` and renamed
// into place when whole). `*failed_input` gets the index of
// an input that is no whole counts file (or -1).
PolyglotStatus JoinPolyglotCounts(const char* const* inputs, int input_count, const char* path,
                                  const PolyglotFilters* finish, int* failed_input = nullptr,
                                  long long* entries = nullptr);
// 1 when the file is a whole counts file (its header agrees with its size).
bool IsPolyglotCountsFile(const char* path);
// 1 when the file could be a Polyglot book: a regular file of whole
// entries (a multiple of 16 bytes, at least one) with keys in order.
bool LooksLikePolyglotBook(const char* path);
// Removes every counter's temporary runs; safe in a signal handler (no
// allocation, only file removal).
void RemovePolyglotSpills();

// ---- Compiling books from several PGN sources -------------------------
// The classic reader follows the console's reading rules (tidy PGN only);
// the standard reader takes PGN as real files write it.
enum class PgnReader { kClassic, kStandard };
enum class BookFormat { kNative, kPolyglot, kPolyglotCounts };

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
    // The book written: native, a Polyglot book, or the Polyglot counts file
    // that shards of one collection join (JoinPolyglotCounts). The standard
    // reader only; the classic reader writes native books.
    BookFormat format = BookFormat::kNative;
    PolyglotFilters polyglot{};
    int memory_mb = POLYGLOT_MEMORY_MB;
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
    long long polyglot_moves = 0;  // a Polyglot compile: the moves counted (records: the entries written)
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


// ---- Books as files: their format, merging, describing, dumping ----------
enum class BookFileKind { kUnreadable, kUnknown, kNative, kPolyglot };
// The format of a book file by its content: the native header, or whole
// Polyglot entries with keys in order (an empty file is an empty Polyglot
// book).
BookFileKind KindOfBookFile(const char* path);

enum class MergeStatus {
    kDone,
    kInputUnreadable,   // failed_input cannot be read
    kInputNoBook,       // failed_input is no book of either format
    kMixedFormats,      // a native and a Polyglot book (or native books of the two editions)
    kOutputIsInput,     // OUT is failed_input itself
    kOutputNoBook,      // OUT exists and is no book of that format
    kOutputUnwritable,
};
struct MergeResult {
    MergeStatus status = MergeStatus::kDone;
    int failed_input = -1;  // 0 or 1
    BookFileKind kind = BookFileKind::kUnknown;
    long long entries = 0;
};
// Merges two books of one format into OUT (a temporary file beside it,
// renamed into place): Polyglot books as polyglot merge-book merges them,
// native books as the header, IN1's records, then IN2's.
MergeResult MergeBooks(const char* in1, const char* in2, const char* out);

struct BookLineMove {
    int32_t move;     // a legal move of the position (an id)
    uint64_t weight;  // a Polyglot weight, or a native move's records
};
struct BookInfo {
    BookFileKind kind = BookFileKind::kUnknown;
    int record_size = 0;  // a native book: 16 (the 5.05 edition) or 12 (5.04)
    long long entries = 0;
    long long positions = 0;                // distinct keys
    std::vector<BookLineMove> start_moves;  // the legal ones, in the book's order
    uint64_t start_weight = 0;
    std::vector<int32_t> longest_line;  // the longest line of book moves from the start
};
// Reads a whole book (uses the game board; it is at the initial position
// afterwards): 1, or 0 when it is unreadable or no book (info.kind says).
int DescribeBook(const char* path, BookInfo& info);
// The book's lines for `colour` (WHITE or BLACK) as polyglot dump-book
// writes them, one text per line without its line end. 1, or 0 when the
// file is no book.
int DumpBookLines(const char* path, int colour, const std::function<void(const std::string&)>& emit);

#endif  // SKERRY_BOOKMAKER_H
