// Shared by the workshop's compiler files only. The compiler is laid out by
// role, each calling only the ones below it: the driver (compiler.cpp) with
// its run (compile_run.cpp) and jobs (compile_jobs.cpp); one piece's compile
// (compile_piece.cpp); the two PGN readers (pgn_classic.cpp,
// pgn_standard.cpp) over the input reader (pgn_input.h) and the SAN resolver
// (san_reader.cpp); the sink the readers hand their games to
// (game_sink.cpp); one writer per book format (native_writer.cpp, the
// Polyglot counter).
#ifndef SKERRY_BOOK_INTERNAL_H
#define SKERRY_BOOK_INTERNAL_H

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "board.h"
#include "book_format.h"
#include "bookmaker.h"
#include "pgn_input.h"
#include "write_behind.h"

namespace book_io {

// Between the words of a game's moves: the PGN reader has always taken only
// blanks and line ends here (a tab or form feed is part of a word).
constexpr bool IsMoveBlank(int c) { return c == ' ' || c == '\n' || c == '\r'; }

// ---- Results -------------------------------------------------------------
// A game's result as PGN writes it, in a Result tag or as the token that
// ends its moves.
enum class GameOutcome : int8_t { kNone, kWhiteWins, kBlackWins, kDraw, kUnfinished };

// The four result tokens, in one table for both readers.
struct ResultToken {
    std::string_view text;
    GameOutcome outcome;
};
inline constexpr std::array<ResultToken, 4> kResultTokens = {{
    {"1-0", GameOutcome::kWhiteWins},
    {"0-1", GameOutcome::kBlackWins},
    {"1/2-1/2", GameOutcome::kDraw},
    {"*", GameOutcome::kUnfinished},
}};
// The result a whole word is, kNone when it is none.
constexpr GameOutcome OutcomeOfWord(std::string_view word) {
    for (const ResultToken& t : kResultTokens)
        if (word == t.text) return t.outcome;
    return GameOutcome::kNone;
}

// The end-of-moves test on the bytes that follow the blanks after a move
// word: `available` of them (at most 7 are looked at; 0 means end of file).
int MovesEndHere(const unsigned char* text, int available);

// ---- What the readers hand on -----------------------------------------------
struct GameCounts {
    int read = 0;
    int kept = 0;
    int cut_short = 0;
};

// How a game ended as far as its text says: its Result tag and the token
// that ended its moves (kNone when there was none, or the reader reads none).
struct GameEnd {
    GameOutcome result_tag = GameOutcome::kNone;
    GameOutcome termination = GameOutcome::kNone;
};

// One move of a game as the sink hands it to a writer.
struct KeptMove {
    uint64_t key;  // the key of the position before the move, in the book format's own scheme
    int32_t move;
    int8_t colour;  // the side that made the move
};

// The native format: the header, then one record per move in game order.
// Nothing is merged, so nothing grows with the number of records.
class NativeWriter {
public:
    void Open(std::FILE* file);
    // Collects the records in `out` instead of a file (a piece of a parallel compile).
    void OpenMemory(std::vector<unsigned char>* out);
    // Records another writer collected, appended as they are.
    void Append(const unsigned char* bytes, std::size_t size, long long records);
    void WriteHeader();
    // Every move of one game; its end does not enter the record.
    void AddGame(const KeptMove* moves, int count, const GameEnd& end);
    // Writes what is buffered and waits until it is in the file; false when
    // any write failed.
    bool Flush();
    long long records() const { return records_; }
    // From now on the file's bytes are written by a thread of their own
    // (WriteBehind), in the same order.
    void WriteBehindFromNow();
    // Waits until the thread has written everything and ended (a fork
    // copies only the calling thread); writing goes on behind afterwards.
    void Settle();

private:
    void Put(const unsigned char* bytes, std::size_t n);
    void FlushBuffer();
    void Emit(const unsigned char* bytes, std::size_t n);

    static constexpr std::size_t kBufferSize = 1 << 16;
    std::array<unsigned char, kBufferSize> data_{};
    std::unique_ptr<WriteBehind> behind_;
    std::FILE* file_ = nullptr;
    std::vector<unsigned char>* memory_ = nullptr;
    std::size_t len_ = 0;
    long long records_ = 0;
    bool failed_ = false;
};

// Where a reader's games go. The reader sets the game board up for each
// game and plays every move it reads through PlayAndKeep, which keeps the
// move for the book (the key of the position before it, in the format's
// scheme, the move, the side that made it); EndGame hands the game's moves
// to the writer: a native writer, or a Polyglot counter that counts every
// move and writes at the end.
class GameSink {
public:
    explicit GameSink(NativeWriter& writer) : native_(&writer) {}
    explicit GameSink(PolyglotCounter& counter) : polyglot_(&counter) {}
    GameSink(const GameSink&) = delete;
    GameSink& operator=(const GameSink&) = delete;

    // Plays `id` on the game board and keeps it: 1, or 0 (nothing kept, the
    // position unchanged) when the move is illegal.
    int PlayAndKeep(int32_t id);
    // Ends the game whose moves were kept since the last call.
    void EndGame(const GameEnd& end);
    // A Polyglot sink: the moves counted so far.
    long long polyglot_moves() const { return polyglot_moves_; }
    PolyglotCounter* counter() const { return polyglot_; }
    NativeWriter* writer() const { return native_; }

private:
    NativeWriter* native_ = nullptr;
    PolyglotCounter* polyglot_ = nullptr;
    long long polyglot_moves_ = 0;
    // A game never keeps more moves than the undo history holds (the readers
    // stop a game that fills it).
    std::array<KeptMove, UNDO_SIZE> moves_{};
    int kept_ = 0;
};

// What the standard reader reports while it reads a piece: a log, passed on
// by the run in input order with the game numbers counted from the start of
// the source (PassOnEvents), so that messages come out the same for any
// number of jobs.
enum class Event : unsigned char { kParsed = 'P', kUnreadable = 'U', kBadSetup = 'S' };
class EventLog {
public:
    explicit EventLog(std::vector<unsigned char>& bytes) : bytes_(bytes) {}
    void Parsed() { Add(Event::kParsed, 0, ""); }
    void Unreadable(int game_number, const char* word) { Add(Event::kUnreadable, game_number, word); }
    void BadSetup(int game_number, const char* reason) { Add(Event::kBadSetup, game_number, reason); }

private:
    void Add(Event kind, int game_number, const char* text);
    std::vector<unsigned char>& bytes_;
};

// The classic reader: every game of `in` into `sink`, each up to
// ply_limit + 1 half-moves, reported as it goes. The game numbers of its
// messages go on from counts.read, so that they run on across sources.
void ReadClassicPgn(PgnInput& in, int ply_limit, GameCounts& counts, GameSink& sink);

// The standard reader: every game of `in` into `sink`, each up to
// ply_limit + 1 half-moves, its events into `events`.
void ReadStandardPgn(PgnInput& in, int ply_limit, int min_elo, GameCounts& counts, GameSink& sink,
                     EventLog& events);

// The end of the last whole game in `text`: the offset of a '[' where the
// standard reader certainly begins a game, so that the text before it and
// the text from it on, read apart, give what reading them as one gives.
// 0 when there is none after the start.
std::size_t LastGameStart(const unsigned char* text, std::size_t size);
// Whether `text`, read from a game start, ends inside a brace comment: the
// one thing a reader carries over a line end, so a '[' right after a blank
// line just past the end begins a game exactly when this is false.
bool EndsInComment(const unsigned char* text, std::size_t size);

// ---- Pieces, the run and the compile jobs ------------------------------------
// The standard reader's input goes to the compile in pieces of about this
// many bytes, each cut at a game boundary.
inline constexpr std::size_t kPieceBytes = std::size_t{1} << 20;
// The pieces of a stream that the jobs compile: the reader holds one for
// each job and a job holds one with its counts, so smaller pieces keep a
// compile through a pipe small; at this size the reader still keeps up
// with a decompressor.
inline constexpr std::size_t kStreamPieceBytes = std::size_t{512} << 10;
// The pieces a job reads itself from a regular file. A Polyglot piece's
// counts are sorted and merged, so with few jobs they are larger (fewer
// merges): kPolyglotFileBytes shared among the jobs, from
// kPolyglotFilePieceBytes to kPolyglotFilePieceMaxBytes. A job holds its
// piece and the piece's counts, so the share bounds what all the jobs hold
// together (about 60 MB for a whole compile at 15 jobs).
inline constexpr std::size_t kFilePieceBytes = std::size_t{1} << 20;
inline constexpr std::size_t kPolyglotFilePieceBytes = std::size_t{1} << 20;
inline constexpr std::size_t kPolyglotFilePieceMaxBytes = std::size_t{8} << 20;
inline constexpr std::size_t kPolyglotFileBytes = std::size_t{16} << 20;

// What compiling one piece gave: its records, its counts and the events it
// reported (passed on by the run in input order).
struct PieceResult {
    std::size_t size = 0;  // of the piece's text
    bool direct = false;   // compiled straight into the book: nothing below to take
    bool failed = false;   // its counts could not be read back (a spill failed)
    long long record_count = 0;
    uint64_t events = 0;   // a Polyglot piece: the moves its counts are numbered by
    long long moves = 0;   // a Polyglot piece: the moves counted
    GameCounts counts;
    std::vector<unsigned char> records;
    std::vector<unsigned char> log;
};

// Compiles one piece of standard PGN text on the game board into `result`:
// with `book` (a piece compiled here, in input order) its games go straight
// into the book's sink; without, into records (or counts) of its own, a
// Polyglot counter of its own spilling beside `spill_base`.
void CompilePiece(const unsigned char* text, std::size_t size, const BookCompileOptions& options, GameSink* book,
                  const std::string& spill_base, PieceResult& result);

// One compile's book in the making: its writer or counter with the sink the
// readers fill, the counts, and the progress through the sources.
class CompileRun {
public:
    // The Polyglot formats count every move first and write at the end;
    // the native format writes its header and then each game as it ends.
    CompileRun(const BookCompileOptions& options, bool polyglot, std::FILE* out, long long bytes_total,
               std::string spill_base);
    CompileRun(const CompileRun&) = delete;
    CompileRun& operator=(const CompileRun&) = delete;

    const BookCompileOptions& options() const { return options_; }
    const std::string& spill_base() const { return spill_base_; }
    GameSink& sink() { return *sink_; }
    NativeWriter& book() { return book_; }
    PolyglotCounter* counter() { return counter_.get(); }
    GameCounts& counts() { return counts_; }
    // A Polyglot compile: the moves counted, here and by the jobs.
    long long polyglot_moves() const { return sink_->polyglot_moves() + pieces_moves_; }
    // The source whose pieces come next, as its messages name it.
    void StartSource(const char* shown);
    // A piece compiled here, straight into the book, and taken.
    void CompileHere(const unsigned char* text, std::size_t size);
    // Takes a piece's result into the book, in input order.
    void Take(const PieceResult& piece);
    // Drops the counter and its temporary runs.
    void DropCounter() { counter_.reset(); }

private:
    void PassOnEvents(const std::vector<unsigned char>& log);

    const BookCompileOptions& options_;
    NativeWriter book_;
    std::unique_ptr<PolyglotCounter> counter_;
    std::unique_ptr<GameSink> sink_;
    GameCounts counts_;
    long long pieces_moves_ = 0;  // counted by the jobs
    long long bytes_read_ = 0;
    long long bytes_total_ = -1;
    std::string spill_base_;
    const char* shown_ = "";
    int source_games_ = 0;  // of the source being taken, so far
    PieceResult here_;      // the result of a piece compiled here
};

// The compile jobs: with one job every piece is compiled here; with more,
// forked worker processes compile them side by side (the board is global
// state, so a process of its own per job is the simple way to several
// boards), and their results are taken in input order.
class CompileJobs {
public:
    CompileJobs() = default;
    CompileJobs(const CompileJobs&) = delete;
    CompileJobs& operator=(const CompileJobs&) = delete;
    ~CompileJobs();

    // Sets the number of jobs for `run`'s pieces; they start with the
    // first piece that has others after it.
    bool Start(int jobs, CompileRun& run);
    // Hands a piece on (its bytes are copied or used before the call
    // returns); may first take the result of an earlier piece. false when a
    // job failed.
    bool Compile(const unsigned char* text, std::size_t size, bool more_follow);
    // Takes the results of every piece handed on.
    bool Wait();
    // Ends the jobs; false when one of them failed.
    bool Stop();

    // Whether CompileFile and CompileStream serve: more than one job, where
    // processes can be forked.
    bool TakesFiles() const;
    // Compiles the regular file `file` (nothing read from it yet), `size`
    // bytes, in pieces of about kFilePieceBytes or kPolyglotFilePieceBytes
    // (or the options' piece_bytes): each job reads its own pieces from the
    // file, their boundaries found here by a seek and a short scan
    // (NextCut), so the input's text never passes through this process.
    // Returns as Compile and Wait together; *unreadable when the file could
    // not be read, *not_text as NotPgnText says.
    bool CompileFile(std::FILE* file, long long size, bool* unreadable, const char** not_text);
    // Compiles standard input, a FIFO or a file whose size is not known
    // (nothing read from it yet; `size` -1 or 0), read here into memory
    // shared with the jobs in pieces of kStreamPieceBytes (or the options'
    // piece_bytes), so that no piece is copied again. Returns as CompileFile.
    bool CompileStream(std::FILE* stream, long long size, bool* unreadable, const char** not_text);

private:
    struct Worker {
        int pid = -1;
        int to = -1;    // pieces go out here
        int from = -1;  // results come back here
    };
    // A piece of a file: its bytes, and the offset its end was sought from.
    struct FilePiece {
        long long start = 0;
        long long end = 0;
        long long span = 0;
    };
    bool Receive(Worker& worker, bool take);
    bool Fork();
    bool EndWorkers();
    bool CompileFileHere(int fd, long long size, std::size_t piece_bytes, bool* unreadable);

    CompileRun* run_ = nullptr;
    int wanted_ = 0;
    bool fork_tried_ = false;
    int file_ = -1;                   // the file the workers read their pieces from
    unsigned char* shared_ = nullptr;  // the memory they read a stream's pieces in
    std::vector<Worker> workers_;
    long long sent_ = 0;
    long long taken_ = 0;
    bool failed_ = false;
    bool ends_in_comment_ = false;  // of the piece received last
    PieceResult result_;
    bool sigpipe_saved_ = false;
    void (*old_sigpipe_)(int) = nullptr;
};

// What LastGameStart(text, size) gives, found from the end: quick where the
// last cut lies outside any comment.
std::size_t LastCut(const unsigned char* text, std::size_t size);

// The first cut at or after `from` (at least 1) in the file open as `fd`, of
// `size` bytes: the offset of a '[' that begins its line right after a blank
// line, or `size` when there is none. It begins a game when the text before
// it lies outside a brace comment, which the piece that ends there checks
// (EndsInComment). -1 when the file cannot be read.
long long NextCut(int fd, long long from, long long size);

// ---- Where a book is written ----------------------------------------------
// The file a book's bytes end up in (a symbolic link followed, so the book it
// points to is replaced and the link kept), and the temporary file beside it
// that is written first and renamed into place.
std::filesystem::path BookTarget(const char* book_name);
std::filesystem::path TemporaryBeside(const std::filesystem::path& target);

}  // namespace book_io

#endif  // SKERRY_BOOK_INTERNAL_H
