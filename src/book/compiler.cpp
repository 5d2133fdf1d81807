// The book compiler's driver: checks the sources and the book, reads every
// source with the chosen PGN reader, keeps each move the reader plays and
// hands the games to the book's writer, and puts the finished book in place.
//
// The standard reader's input is read once, in pieces cut at game
// boundaries (LastGameStart). Each piece is compiled on its own, with state
// of its own (writer buffer, counters, the events it reports), either here
// or by a compile job (compile_jobs.cpp); the pieces' results are taken in
// input order, so the book's bytes and the messages are the same for any
// number of jobs.
#include <algorithm>
#include <array>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include "board.h"
#include "book.h"
#include "book_internal.h"
#include "clock.h"
#include "report.h"

namespace {

// The moves of the game being read, which the writer gets when the game
// ends (with its result, which a format that weighs moves by results needs).
//
// A writer for another format plugs in here: KeyBeforeMove gives the key in
// that format's scheme, computed on the board before the move, and EndGame
// hands it the game's moves as it hands them to the native writer.
struct GameInProgress {
    // A game never keeps more moves than the undo history holds (the readers
    // stop a game that fills it).
    std::array<book_io::KeptMove, UNDO_SIZE> moves{};
    int kept = 0;
};

// Where the games go: a native writer (the book file's, or a piece's own
// records), or a Polyglot counter (the book's, or a piece's own), which
// counts every move and writes at the end.
struct GameSink {
    book_io::NativeWriter* native = nullptr;
    PolyglotCounter* polyglot = nullptr;
    long long polyglot_moves = 0;
};
GameSink* sink = nullptr;
GameInProgress game;

// The bound of a piece's own Polyglot counter: a piece of kPieceBytes holds
// a few tens of thousands of moves, far below it, so it never spills (a
// piece grown around one huge game might).
constexpr std::size_t kPieceCounterBytes = std::size_t{64} << 20;

uint64_t KeyBeforeMove() { return sink->polyglot != nullptr ? PolyglotKey() : board_key; }

// The format weighs "1-0" and "0-1" in the Result tag as wins and every other
// tag (or none) as a draw, whatever the moves end with: polyglot make-book's
// counting, found by experiment.
PolyglotResult PolyglotResultOf(const book_io::GameEnd& end) {
    switch (end.result_tag) {
        case book_io::GameOutcome::kWhiteWins: return PolyglotResult::kWhiteWins;
        case book_io::GameOutcome::kBlackWins: return PolyglotResult::kBlackWins;
        default: return PolyglotResult::kDraw;
    }
}

// Where a Polyglot compile spills its runs: TMPDIR when it is set, else
// beside the book's temporary file (the same disk as the book).
std::string SpillBase(const std::filesystem::path& temporary) {
    const char* tmpdir = std::getenv("TMPDIR");
    if (tmpdir != nullptr && tmpdir[0] != '\0') return (std::filesystem::path(tmpdir) / temporary.filename()).string();
    return temporary.string();
}

// ---- The events of a piece ---------------------------------------------------
// A piece reports its events into a log; the driver passes them on in input
// order, with the game numbers counted from the start of the source.
enum class Event : unsigned char { kParsed = 'P', kUnreadable = 'U', kBadSetup = 'S' };

std::vector<unsigned char>* event_log = nullptr;

void LogEvent(Event kind, int game_number, const char* text) {
    event_log->push_back(static_cast<unsigned char>(kind));
    if (kind == Event::kParsed) return;
    for (int b = 0; b < 4; ++b) event_log->push_back(static_cast<unsigned char>((game_number >> (8 * b)) & 0xFF));
    const std::size_t len = std::min<std::size_t>(std::strlen(text), 255);
    event_log->push_back(static_cast<unsigned char>(len));
    event_log->insert(event_log->end(), text, text + len);
}

void LogParsed(int) { LogEvent(Event::kParsed, 0, ""); }
void LogUnreadable(const char*, int game_number, const char* word) { LogEvent(Event::kUnreadable, game_number, word); }
void LogBadSetup(const char*, int game_number, const char* reason) { LogEvent(Event::kBadSetup, game_number, reason); }

constexpr Reporter kPieceReporter = [] {
    Reporter r{};
    r.game_parsed = LogParsed;
    r.game_move_unreadable = LogUnreadable;
    r.game_bad_setup = LogBadSetup;
    return r;
}();

namespace fs = std::filesystem;

bool IsStdin(const char* name, const BookCompileOptions& options) {
    return options.dash_is_stdin && std::strcmp(name, "-") == 0;
}

}  // namespace

namespace book_io {

// The file the book's bytes end up in: a symbolic link is followed, so the
// book it points to is replaced and the link kept.
fs::path BookTarget(const char* book_name) {
    const fs::path named(book_name);
    std::error_code ec;
    if (!fs::is_symlink(named, ec)) return named;
    const fs::path target = fs::weakly_canonical(named, ec);
    return ec ? named : target;
}

// The book is written as BOOK.tmp beside it and renamed into place. The name
// is fixed: a compile killed outright (where nothing can clean up) leaves
// one such file, which the next compile of that book reuses and removes, so
// leftovers never pile up. Two compiles of the same book at once are not
// supported.
fs::path TemporaryBeside(const fs::path& target) {
    fs::path temporary = target;
    temporary += ".tmp";
    return temporary;
}

}  // namespace book_io

namespace {

using book_io::BookTarget;
using book_io::TemporaryBeside;

// The temporary file of the compile in progress, for RemoveCompileTemporaries.
std::array<char, 4096> temporary_path{};
volatile std::sig_atomic_t temporary_set = 0;

void SetTemporary(const fs::path& path) {
    const std::string s = path.string();
    temporary_set = 0;
    if (s.size() >= temporary_path.size()) return;
    std::memcpy(temporary_path.data(), s.c_str(), s.size() + 1);
    temporary_set = 1;
}

// ---- The run -----------------------------------------------------------------
struct Run {
    const BookCompileOptions* options = nullptr;
    book_io::NativeWriter book;
    GameSink sink;
    book_io::GameCounts counts;
    long long bytes_read = 0;
    long long bytes_total = -1;
    std::string spill_base;
    // The source whose pieces are being taken, and its games so far.
    const char* shown = "";
    int source_games = 0;
};
Run run;

void Progress() { Report(&Reporter::book_progress, static_cast<long long>(run.counts.read), run.bytes_read, run.bytes_total); }

// Passes a piece's events on, its game numbers counted from the source's start.
void PassOnEvents(const std::vector<unsigned char>& log) {
    std::size_t i = 0;
    int parsed = run.counts.read;
    while (i < log.size()) {
        const auto kind = static_cast<Event>(log[i++]);
        if (kind == Event::kParsed) {
            Report(&Reporter::game_parsed, ++parsed);
            continue;
        }
        if (i + 5 > log.size()) return;
        int number = 0;
        for (int b = 0; b < 4; ++b) number |= static_cast<int>(log[i + static_cast<std::size_t>(b)]) << (8 * b);
        const std::size_t len = log[i + 4];
        i += 5;
        if (i + len > log.size()) return;
        std::array<char, 256> text{};
        std::memcpy(text.data(), log.data() + i, len);
        i += len;
        const int shown_number = run.source_games + number;
        if (kind == Event::kUnreadable) {
            Report(&Reporter::game_move_unreadable, run.shown, shown_number, static_cast<const char*>(text.data()));
        } else {
            Report(&Reporter::game_bad_setup, run.shown, shown_number, static_cast<const char*>(text.data()));
        }
    }
}

// Takes a piece's result into the book, in input order.
void Absorb(const book_io::PieceResult& piece) {
    PassOnEvents(piece.log);
    if (run.sink.polyglot != nullptr) {
        run.sink.polyglot->AddCounts(reinterpret_cast<const PolyglotCount*>(piece.records.data()),
                                     piece.records.size() / sizeof(PolyglotCount), piece.events);
        run.sink.polyglot_moves += piece.moves;
    } else if (!piece.direct) {
        run.book.Append(piece.records.data(), piece.records.size(), piece.record_count);
    }
    run.counts.read += piece.counts.read;
    run.counts.kept += piece.counts.kept;
    run.counts.cut_short += piece.counts.cut_short;
    run.source_games += piece.counts.read;
    run.bytes_read += static_cast<long long>(piece.size);
    Progress();
}

// The standard reader over one source, in pieces cut at game boundaries;
// false when it is no PGN text (what it is in *not_text).
bool ReadInPieces(std::FILE* in, long long size, book_io::CompileJobs& jobs, const char** not_text) {
    std::vector<unsigned char> buffer(run.options->piece_bytes > 0 ? run.options->piece_bytes : book_io::kPieceBytes);
    std::size_t have = 0;
    bool at_eof = false;
    bool first = true;
    for (;;) {
        while (have < buffer.size() && !at_eof) {
            const std::size_t got = std::fread(buffer.data() + have, 1, buffer.size() - have, in);
            if (got == 0) at_eof = true;
            have += got;
        }
        if (first) {
            first = false;
            if (run.options->refuse_non_text) *not_text = NotPgnText(buffer.data(), static_cast<long long>(have), size);
            if (*not_text != nullptr) return false;
        }
        if (have == 0) return true;
        const std::size_t cut = at_eof ? have : book_io::LastCut(buffer.data(), have);
        if (cut == 0) {
            // One game (or comment) longer than the buffer: the buffer grows
            // to hold it whole, as reading it in one piece needs.
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (!jobs.Compile(buffer.data(), cut, !at_eof || cut < have)) return true;  // a job failed: the caller sees it
        std::memmove(buffer.data(), buffer.data() + cut, have - cut);
        have -= cut;
        if (at_eof && have == 0) return true;
    }
}

}  // namespace

namespace book_io {

int PlayAndKeep(int32_t id) {
    const uint64_t key = KeyBeforeMove();
    const int colour = side_to_move;
    if (!MakeMove(id)) return 0;
    // The readers end a game before it fills the undo history, so this
    // never happens; if it did, the game would go on as a game of its own.
    if (game.kept == static_cast<int>(game.moves.size())) EndGame(GameEnd{});
    game.moves[static_cast<std::size_t>(game.kept++)] = KeptMove{key, id, static_cast<int8_t>(colour)};
    return 1;
}

void EndGame(const GameEnd& end) {
    if (sink->polyglot != nullptr) {
        for (int i = 0; i < game.kept; ++i) {
            const KeptMove& m = game.moves[static_cast<std::size_t>(i)];
            sink->polyglot->AddMove(m.key, PolyglotMove(m.move), m.colour);
        }
        sink->polyglot->EndGame(PolyglotResultOf(end));
        sink->polyglot_moves += game.kept;
    } else {
        sink->native->AddGame(game.moves.data(), game.kept, end);
    }
    game.kept = 0;
}

void CompilePiece(const unsigned char* text, std::size_t size, const BookCompileOptions& options, bool direct,
                  PieceResult& result) {
    static PgnInput piece_input;
    result.records.clear();
    result.log.clear();
    result.counts = GameCounts{};
    result.size = size;
    result.direct = direct;
    result.events = 0;
    result.moves = 0;
    result.failed = false;
    const bool polyglot = options.format != BookFormat::kNative;
    // A piece compiled here in order goes straight into the book; one that
    // is compiled apart collects its records (or counts) of its own.
    NativeWriter piece_writer;
    GameSink piece_sink;
    std::unique_ptr<PolyglotCounter> piece_counter;
    if (!direct) {
        if (polyglot) {
            piece_counter = std::make_unique<PolyglotCounter>(kPieceCounterBytes, run.spill_base);
            piece_sink.polyglot = piece_counter.get();
        } else {
            piece_writer.OpenMemory(&result.records);
            piece_sink.native = &piece_writer;
        }
    }
    GameSink* const saved_sink = sink;
    const Reporter* const saved_reporter = reporter;
    if (!direct) sink = &piece_sink;
    event_log = &result.log;
    reporter = &kPieceReporter;
    game.kept = 0;
    piece_input.OpenText(text, size);
    ReadStandardPgn(piece_input, "", options.ply_limit, options.min_elo, result.counts);
    reporter = saved_reporter;
    event_log = nullptr;
    sink = saved_sink;
    if (direct) return;
    if (polyglot) {
        result.events = piece_counter->events();
        result.moves = piece_sink.polyglot_moves;
        // The counts travel as they lie in memory: parent and worker are
        // the same program.
        result.failed = !piece_counter->ForEachCount([&result](const PolyglotCount& c) {
            const auto* bytes = reinterpret_cast<const unsigned char*>(&c);
            result.records.insert(result.records.end(), bytes, bytes + sizeof c);
            ++result.record_count;
        });
    } else {
        piece_writer.Flush();
        result.record_count = piece_writer.records();
    }
}

void TakePiece(const PieceResult& result) { Absorb(result); }

}  // namespace book_io

int MachineJobs() {
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(std::min(n, 256u));
}

void RemoveCompileTemporaries() {
    if (temporary_set == 0) return;
#if defined(_WIN32)
    std::remove(temporary_path.data());
#else
    unlink(temporary_path.data());  // async-signal-safe, unlike std::remove
#endif
}

CompileResult CompileBook(const char* const* pgn_names, int pgn_count, const char* book_name,
                          const BookCompileOptions& options) {
    NewGame(1);
    CompileResult result;
    if (pgn_names == nullptr || book_name == nullptr || pgn_count < 0) {
        result.status = CompileStatus::kPgnUnreadable;
        return result;
    }
    // Every source is checked before anything is written.
    const fs::path target = BookTarget(book_name);
    long long bytes_total = 0;
    for (int i = 0; i < pgn_count; ++i) {
        const char* name = pgn_names[i];
        if (IsStdin(name, options)) {
            bytes_total = -1;
            continue;
        }
        std::error_code ec;
        result.failed_source = name;
        if (fs::is_directory(name, ec)) {
            result.status = CompileStatus::kPgnIsFolder;
            return result;
        }
        std::FILE* probe = std::fopen(name, "rb");
        if (probe == nullptr) {
            result.status = CompileStatus::kPgnUnreadable;
            return result;
        }
        // A regular file shows what it is at once; a pipe or a device is
        // looked at when its turn comes, since looking would consume it.
        const bool regular = fs::is_regular_file(name, ec);
        const long long size = regular ? static_cast<long long>(fs::file_size(name, ec)) : -1;
        if (bytes_total >= 0) bytes_total = regular && !ec ? bytes_total + size : -1;
        if (options.refuse_non_text && regular) {
            static std::array<unsigned char, PGN_SNIFF_BYTES> head;
            const std::size_t got = std::fread(head.data(), 1, head.size(), probe);
            result.not_text = NotPgnText(head.data(), static_cast<long long>(got), ec ? -1 : size);
        }
        std::fclose(probe);
        if (result.not_text != nullptr) {
            result.status = CompileStatus::kPgnNotText;
            return result;
        }
        // The same file under another name (a hard or symbolic link) too:
        // equivalent follows links on both sides.
        if (fs::equivalent(name, book_name, ec)) {
            Report(&Reporter::book_is_pgn, book_name, name);
            result.status = CompileStatus::kBookIsPgn;
            return result;
        }
        result.failed_source = nullptr;
    }

    const fs::path temporary = TemporaryBeside(target);
    {
        // A leftover of a compile killed outright, or anything else by that
        // name but a folder, goes; a link is removed, never followed.
        std::error_code ec;
        if (!fs::is_directory(fs::symlink_status(temporary, ec))) fs::remove(temporary, ec);
    }
    SetTemporary(temporary);
    std::FILE* out = std::fopen(temporary.string().c_str(), "wb");
    if (out == nullptr) {
        temporary_set = 0;
        result.status = CompileStatus::kBookUnwritable;
        return result;
    }
    const uint32_t start = GetMillis();
    run.options = &options;
    run.counts = book_io::GameCounts{};
    run.bytes_read = 0;
    run.bytes_total = bytes_total;
    run.sink = GameSink{};
    run.book.Open(out);
    // The Polyglot formats count every move first and write at the end; the
    // classic reader does not read Result tags, so it writes native books.
    const bool polyglot = options.format != BookFormat::kNative && options.reader == PgnReader::kStandard;
    std::unique_ptr<PolyglotCounter> counter;
    run.spill_base = SpillBase(temporary);
    if (polyglot) {
        counter = std::make_unique<PolyglotCounter>(static_cast<std::size_t>(std::max(options.memory_mb, 1)) << 20,
                                                    run.spill_base);
        run.sink.polyglot = counter.get();
    } else {
        run.book.WriteHeader();
        run.sink.native = &run.book;
    }
    sink = &run.sink;
    game.kept = 0;

    // The classic reader cannot be cut into pieces: a game it has not seen
    // end runs on into the next one's tags. It reads every source as one
    // stream, in this process.
    const bool classic = options.reader == PgnReader::kClassic;
    book_io::CompileJobs jobs;
    bool jobs_failed = !jobs.Start(classic ? 1 : options.jobs, options);

    static book_io::PgnInput input;
    bool read_failed = false;
    for (int i = 0; i < pgn_count && !read_failed && !jobs_failed && result.not_text == nullptr; ++i) {
        const char* name = pgn_names[i];
        const bool from_stdin = IsStdin(name, options);
        std::FILE* in = from_stdin ? stdin : std::fopen(name, "rb");
        if (in == nullptr) {
            read_failed = true;
        } else {
            run.shown = from_stdin ? "standard input" : name;
            run.source_games = 0;
            std::error_code ec;
            const long long size =
                !from_stdin && fs::is_regular_file(name, ec) ? static_cast<long long>(fs::file_size(name, ec)) : -1;
            if (classic) {
                input.Open(in);
                const std::size_t head = input.Fill(PGN_SNIFF_BYTES);
                if (options.refuse_non_text)
                    result.not_text = NotPgnText(input.Unread(), static_cast<long long>(head), size);
                if (result.not_text == nullptr) book_io::ReadClassicPgn(input, options.ply_limit, run.counts);
            } else if (jobs.TakesFiles()) {
                // Several jobs: they read a file's pieces themselves, a stream's in shared memory.
                jobs_failed = size > 0 ? !jobs.CompileFile(in, size, &read_failed, &result.not_text)
                                       : !jobs.CompileStream(in, size, &read_failed, &result.not_text);
                jobs_failed = !jobs.Wait() || jobs_failed;
            } else {
                ReadInPieces(in, size, jobs, &result.not_text);
                jobs_failed = !jobs.Wait();
            }
            read_failed = std::ferror(in) != 0 || read_failed;
            if (!from_stdin) std::fclose(in);
        }
        if (read_failed || result.not_text != nullptr) result.failed_source = name;
    }
    jobs_failed = !jobs.Stop() || jobs_failed;
    sink = nullptr;
    NewGame(0);

    bool write_failed = !run.book.Flush() || std::ferror(out) != 0;
    const bool close_failed = std::fclose(out) != 0;
    result.games_read = run.counts.read;
    result.games_kept = run.counts.kept;
    result.games_cut_short = run.counts.cut_short;
    result.records = run.book.records();
    if (polyglot && !read_failed && !jobs_failed && result.not_text == nullptr && !write_failed && !close_failed) {
        long long entries = 0;
        const std::string path = temporary.string();
        const PolyglotStatus written = options.format == BookFormat::kPolyglotCounts
                                           ? counter->WriteCounts(path.c_str())
                                           : counter->WriteBook(path.c_str(), options.polyglot, &entries);
        write_failed = written != PolyglotStatus::kDone;
        result.polyglot_moves = run.sink.polyglot_moves;
        result.records = options.format == BookFormat::kPolyglotCounts ? run.sink.polyglot_moves : entries;
    }
    counter.reset();  // its temporary runs go with it

    std::error_code ec;
    const auto fail = [&](CompileStatus status) {
        fs::remove(temporary, ec);
        temporary_set = 0;
        result.status = status;
        return result;
    };
    if (result.not_text != nullptr) return fail(CompileStatus::kPgnNotText);
    if (read_failed) return fail(CompileStatus::kPgnUnreadable);
    if (jobs_failed) return fail(CompileStatus::kJobFailed);
    const uint32_t elapsed = GetMillis() - start;
    Report(&Reporter::book_compiled, run.counts.kept, elapsed, BOOK_IO_VERSION);
    // A book that could not be written whole is a failed compilation.
    if (write_failed || close_failed) return fail(CompileStatus::kBookUnwritable);
    if (options.fail_when_empty && result.records == 0) return fail(CompileStatus::kNothingToWrite);
    fs::rename(temporary, target, ec);
    if (ec) return fail(CompileStatus::kBookUnwritable);
    temporary_set = 0;
    return result;
}

int MakeBookFromPgn(const char* pgn_name, const char* book_name, int ply_limit) {
    BookCompileOptions options;
    options.ply_limit = ply_limit;
    options.reader = PgnReader::kClassic;
    if (pgn_name == nullptr) {
        NewGame(1);
        return 0;
    }
    const CompileResult r = CompileBook(&pgn_name, 1, book_name, options);
    return r.status == CompileStatus::kDone ? 1 : 0;
}
