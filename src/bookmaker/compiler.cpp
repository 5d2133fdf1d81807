// The book compiler's driver: checks the sources and the book, reads every
// source with the chosen PGN reader into the run's sink, and puts the
// finished book in place.
//
// The standard reader's input is read once, in pieces cut at game
// boundaries (LastGameStart). Each piece is compiled on its own, with state
// of its own (writer buffer, counters, the events it logs), either here or
// by a compile job (compile_jobs.cpp); the run takes the pieces' results in
// input order (compile_run.cpp), so the book's bytes and the messages are
// the same for any number of jobs.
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
#include <system_error>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include "board.h"
#include "book_internal.h"
#include "clock.h"
#include "report.h"

namespace {

namespace fs = std::filesystem;
using book_io::BookTarget;
using book_io::TemporaryBeside;

// Where a Polyglot compile spills its runs: TMPDIR when it is set, else
// beside the book's temporary file (the same disk as the book).
std::string SpillBase(const fs::path& temporary) {
    const char* tmpdir = std::getenv("TMPDIR");
    if (tmpdir != nullptr && tmpdir[0] != '\0') return (fs::path(tmpdir) / temporary.filename()).string();
    return temporary.string();
}

bool IsStdin(const char* name, const BookCompileOptions& options) {
    return options.dash_is_stdin && std::strcmp(name, "-") == 0;
}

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

// ---- Checks before anything is written ---------------------------------------

// One source checked: it is no folder, can be opened, is PGN text when that is
// asked for (a regular file shows what it is at once; a pipe or a device is
// looked at when its turn comes, since looking would consume it), and is not
// the book itself. Adds its size to *bytes_total (-1 once any is unknown).
bool CheckSource(const char* name, const char* book_name, const BookCompileOptions& options, CompileResult& result,
                 long long& bytes_total) {
    std::error_code ec;
    result.failed_source = name;
    if (fs::is_directory(name, ec)) {
        result.status = CompileStatus::kPgnIsFolder;
        return false;
    }
    std::FILE* probe = std::fopen(name, "rb");
    if (probe == nullptr) {
        result.status = CompileStatus::kPgnUnreadable;
        return false;
    }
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
        return false;
    }
    // The same file under another name (a hard or symbolic link) too:
    // equivalent follows links on both sides.
    if (fs::equivalent(name, book_name, ec)) {
        Report(&Reporter::book_is_pgn, book_name, name);
        result.status = CompileStatus::kBookIsPgn;
        return false;
    }
    result.failed_source = nullptr;
    return true;
}

// Every source, before anything is written; *bytes_total gets their size
// (-1 when one is unknown, as standard input is).
bool CheckSources(const char* const* pgn_names, int pgn_count, const char* book_name,
                  const BookCompileOptions& options, CompileResult& result, long long& bytes_total) {
    bytes_total = 0;
    for (int i = 0; i < pgn_count; ++i) {
        if (IsStdin(pgn_names[i], options)) {
            bytes_total = -1;
            continue;
        }
        if (!CheckSource(pgn_names[i], book_name, options, result, bytes_total)) return false;
    }
    return true;
}

// The book's temporary file, created afresh: a leftover of a compile killed
// outright, or anything else by that name but a folder, goes (a link is
// removed, never followed). Null when it cannot be written.
std::FILE* OpenTemporary(const fs::path& temporary) {
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(temporary, ec))) fs::remove(temporary, ec);
    SetTemporary(temporary);
    std::FILE* out = std::fopen(temporary.string().c_str(), "wb");
    if (out == nullptr) temporary_set = 0;
    return out;
}

// ---- Reading the sources ----------------------------------------------------

// The standard reader over one source, in pieces cut at game boundaries;
// false when it is no PGN text (what it is in *not_text).
bool ReadInPieces(std::FILE* in, long long size, const BookCompileOptions& options, book_io::CompileJobs& jobs,
                  const char** not_text) {
    std::vector<unsigned char> buffer(options.piece_bytes > 0 ? options.piece_bytes : book_io::kPieceBytes);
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
            if (options.refuse_non_text) *not_text = NotPgnText(buffer.data(), static_cast<long long>(have), size);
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

// The classic reader on one source, as part of one stream over them all.
void ReadClassic(std::FILE* in, long long size, book_io::CompileRun& run, CompileResult& result) {
    static book_io::PgnInput input;
    input.Open(in);
    const std::size_t head = input.Fill(PGN_SNIFF_BYTES);
    if (run.options().refuse_non_text)
        result.not_text = NotPgnText(input.Unread(), static_cast<long long>(head), size);
    if (result.not_text == nullptr) book_io::ReadClassicPgn(input, run.options().ply_limit, run.counts(), run.sink());
}

struct ReadOutcome {
    bool read_failed = false;
    bool jobs_failed = false;
};

// Every source in order into the run. The classic reader cannot be cut into
// pieces (a game it has not seen end runs on into the next one's tags), so
// it reads every source as one stream, in this process.
ReadOutcome ReadSources(const char* const* pgn_names, int pgn_count, book_io::CompileRun& run,
                        CompileResult& result) {
    const BookCompileOptions& options = run.options();
    const bool classic = options.reader == PgnReader::kClassic;
    book_io::CompileJobs jobs;
    ReadOutcome outcome;
    outcome.jobs_failed = !jobs.Start(classic ? 1 : options.jobs, run);
    for (int i = 0; i < pgn_count && !outcome.read_failed && !outcome.jobs_failed && result.not_text == nullptr;
         ++i) {
        const char* name = pgn_names[i];
        const bool from_stdin = IsStdin(name, options);
        std::FILE* in = from_stdin ? stdin : std::fopen(name, "rb");
        if (in == nullptr) {
            outcome.read_failed = true;
        } else {
            run.StartSource(from_stdin ? "standard input" : name);
            std::error_code ec;
            const long long size =
                !from_stdin && fs::is_regular_file(name, ec) ? static_cast<long long>(fs::file_size(name, ec)) : -1;
            if (classic) {
                ReadClassic(in, size, run, result);
            } else if (jobs.TakesFiles()) {
                // Several jobs: they read a file's pieces themselves, a stream's in shared memory.
                outcome.jobs_failed = size > 0
                                          ? !jobs.CompileFile(in, size, &outcome.read_failed, &result.not_text)
                                          : !jobs.CompileStream(in, size, &outcome.read_failed, &result.not_text);
                outcome.jobs_failed = !jobs.Wait() || outcome.jobs_failed;
            } else {
                ReadInPieces(in, size, options, jobs, &result.not_text);
                outcome.jobs_failed = !jobs.Wait();
            }
            outcome.read_failed = std::ferror(in) != 0 || outcome.read_failed;
            if (!from_stdin) std::fclose(in);
        }
        if (outcome.read_failed || result.not_text != nullptr) result.failed_source = name;
    }
    outcome.jobs_failed = !jobs.Stop() || outcome.jobs_failed;
    return outcome;
}

// ---- Writing the book --------------------------------------------------------

// Closes the temporary file and, for a Polyglot compile that read everything,
// writes the counts or the finished book into it. True when all was written.
bool WriteBook(book_io::CompileRun& run, std::FILE* out, const fs::path& temporary, const ReadOutcome& outcome,
               CompileResult& result) {
    const BookCompileOptions& options = run.options();
    bool written = run.book().Flush() && std::ferror(out) == 0;
    written = std::fclose(out) == 0 && written;
    result.games_read = run.counts().read;
    result.games_kept = run.counts().kept;
    result.games_cut_short = run.counts().cut_short;
    result.records = run.book().records();
    PolyglotCounter* counter = run.counter();
    if (counter != nullptr && !outcome.read_failed && !outcome.jobs_failed && result.not_text == nullptr && written) {
        long long entries = 0;
        const std::string path = temporary.string();
        const PolyglotStatus status = options.format == BookFormat::kPolyglotCounts
                                          ? counter->WriteCounts(path.c_str())
                                          : counter->WriteBook(path.c_str(), options.polyglot, &entries);
        written = status == PolyglotStatus::kDone;
        result.polyglot_moves = run.polyglot_moves();
        result.records = options.format == BookFormat::kPolyglotCounts ? run.polyglot_moves() : entries;
    }
    run.DropCounter();  // its temporary runs go with it
    return written;
}

CompileResult Failed(CompileResult& result, CompileStatus status, const fs::path& temporary) {
    std::error_code ec;
    fs::remove(temporary, ec);
    temporary_set = 0;
    result.status = status;
    return result;
}

// The compile's end: the failure that counts first, the summary report, and
// the book renamed into place.
CompileResult Conclude(CompileResult& result, const ReadOutcome& outcome, bool written, int games_kept,
                       uint32_t start, const BookCompileOptions& options, const fs::path& temporary,
                       const fs::path& target) {
    if (result.not_text != nullptr) return Failed(result, CompileStatus::kPgnNotText, temporary);
    if (outcome.read_failed) return Failed(result, CompileStatus::kPgnUnreadable, temporary);
    if (outcome.jobs_failed) return Failed(result, CompileStatus::kJobFailed, temporary);
    const uint32_t elapsed = GetMillis() - start;
    Report(&Reporter::book_compiled, games_kept, elapsed, BOOK_IO_VERSION);
    // A book that could not be written whole is a failed compilation.
    if (!written) return Failed(result, CompileStatus::kBookUnwritable, temporary);
    if (options.fail_when_empty && result.records == 0) return Failed(result, CompileStatus::kNothingToWrite, temporary);
    std::error_code ec;
    fs::rename(temporary, target, ec);
    if (ec) return Failed(result, CompileStatus::kBookUnwritable, temporary);
    temporary_set = 0;
    return result;
}

}  // namespace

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
    const fs::path target = BookTarget(book_name);
    long long bytes_total = 0;
    if (!CheckSources(pgn_names, pgn_count, book_name, options, result, bytes_total)) return result;
    const fs::path temporary = TemporaryBeside(target);
    std::FILE* out = OpenTemporary(temporary);
    if (out == nullptr) {
        result.status = CompileStatus::kBookUnwritable;
        return result;
    }
    const uint32_t start = GetMillis();
    // The classic reader does not read Result tags, so it writes native books.
    const bool polyglot = options.format != BookFormat::kNative && options.reader == PgnReader::kStandard;
    const auto run = std::make_unique<book_io::CompileRun>(options, polyglot, out, bytes_total, SpillBase(temporary));
    const ReadOutcome outcome = ReadSources(pgn_names, pgn_count, *run, result);
    NewGame(0);
    const bool written = WriteBook(*run, out, temporary, outcome, result);
    return Conclude(result, outcome, written, run->counts().kept, start, options, temporary, target);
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
