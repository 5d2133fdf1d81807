// The book compiler's driver: checks the sources and the book, reads every
// source with the chosen PGN reader, keeps each move the reader plays and
// hands the games to the book's writer, and puts the finished book in place.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "board.h"
#include "book.h"
#include "book_internal.h"
#include "clock.h"
#include "report.h"

namespace {

// The compile in progress: the writer of its book and the moves of the game
// being read, which the writer gets when the game ends (with its result,
// which a format that weighs moves by results needs).
//
// A writer for another format plugs in here: KeyBeforeMove gives the key in
// that format's scheme, computed on the board before the move, and EndGame
// hands it the game's moves as it hands them to the native writer.
struct Compile {
    book_io::NativeWriter native;
    // A Polyglot compile counts the games' moves here and writes at the end.
    PolyglotCounter* polyglot = nullptr;
    long long polyglot_moves = 0;
    // A game never keeps more moves than the undo history holds (the readers
    // stop a game that fills it).
    std::array<book_io::KeptMove, UNDO_SIZE> game{};
    int kept = 0;
};

Compile compile;
book_io::PgnInput input;

uint64_t KeyBeforeMove() { return compile.polyglot != nullptr ? PolyglotKey() : board_key; }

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

namespace fs = std::filesystem;

bool IsStdin(const char* name, const BookCompileOptions& options) {
    return options.dash_is_stdin && std::strcmp(name, "-") == 0;
}

// The file the book's bytes end up in: a symbolic link is followed, so the
// book it points to is replaced and the link kept.
fs::path BookTarget(const char* book_name) {
    const fs::path named(book_name);
    std::error_code ec;
    if (!fs::is_symlink(named, ec)) return named;
    const fs::path target = fs::weakly_canonical(named, ec);
    return ec ? named : target;
}

// A name beside the target that no file has yet. An interrupted compile
// leaves it behind, never a half-written book in the target's place.
fs::path TemporaryBeside(const fs::path& target) {
    std::error_code ec;
    for (int n = 0;; ++n) {
        fs::path candidate = target;
        candidate += n == 0 ? std::string(".tmp") : ".tmp" + std::to_string(n);
        if (!fs::exists(fs::symlink_status(candidate, ec)) || n == 99) return candidate;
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
    if (compile.kept == static_cast<int>(compile.game.size())) EndGame(GameEnd{});
    compile.game[static_cast<std::size_t>(compile.kept++)] = KeptMove{key, id, static_cast<int8_t>(colour)};
    return 1;
}

void EndGame(const GameEnd& end) {
    if (compile.polyglot != nullptr) {
        for (int i = 0; i < compile.kept; ++i) {
            const KeptMove& m = compile.game[static_cast<std::size_t>(i)];
            compile.polyglot->AddMove(m.key, PolyglotMove(m.move), m.colour);
        }
        compile.polyglot->EndGame(PolyglotResultOf(end));
        compile.polyglot_moves += compile.kept;
    } else {
        compile.native.AddGame(compile.game.data(), compile.kept, end);
    }
    compile.kept = 0;
}

}  // namespace book_io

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
    for (int i = 0; i < pgn_count; ++i) {
        const char* name = pgn_names[i];
        if (IsStdin(name, options)) continue;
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
        std::fclose(probe);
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
    std::FILE* out = std::fopen(temporary.string().c_str(), "wb");
    if (out == nullptr) {
        result.status = CompileStatus::kBookUnwritable;
        return result;
    }
    const uint32_t start = GetMillis();
    compile.native.Open(out);
    compile.kept = 0;
    compile.polyglot_moves = 0;
    // The Polyglot formats count every move first and write at the end; the
    // classic reader does not read Result tags, so it writes native books.
    const bool polyglot = options.format != BookFormat::kNative && options.reader == PgnReader::kStandard;
    std::unique_ptr<PolyglotCounter> counter;
    if (polyglot) {
        counter = std::make_unique<PolyglotCounter>(static_cast<std::size_t>(std::max(options.memory_mb, 1)) << 20,
                                                    SpillBase(temporary));
        compile.polyglot = counter.get();
    } else {
        compile.native.WriteHeader();
    }

    book_io::GameCounts counts;
    bool read_failed = false;
    for (int i = 0; i < pgn_count && !read_failed; ++i) {
        const char* name = pgn_names[i];
        const bool from_stdin = IsStdin(name, options);
        std::FILE* in = from_stdin ? stdin : std::fopen(name, "rb");
        if (in == nullptr) {
            read_failed = true;
        } else {
            input.Open(in);
            if (options.reader == PgnReader::kClassic) {
                book_io::ReadClassicPgn(input, options.ply_limit, counts);
            } else {
                book_io::ReadStandardPgn(input, from_stdin ? "standard input" : name, options.ply_limit,
                                         options.min_elo, counts);
            }
            read_failed = std::ferror(in) != 0;
            if (!from_stdin) std::fclose(in);
        }
        if (read_failed) result.failed_source = name;
    }
    NewGame(0);
    compile.polyglot = nullptr;

    bool write_failed = !compile.native.Flush() || std::ferror(out) != 0;
    const bool close_failed = std::fclose(out) != 0;
    result.games_read = counts.read;
    result.games_kept = counts.kept;
    result.games_cut_short = counts.cut_short;
    result.records = compile.native.records();
    if (polyglot && !read_failed && !write_failed && !close_failed) {
        long long entries = 0;
        const std::string path = temporary.string();
        const PolyglotStatus written = options.format == BookFormat::kPolyglotCounts
                                           ? counter->WriteCounts(path.c_str())
                                           : counter->WriteBook(path.c_str(), options.polyglot, &entries);
        write_failed = written != PolyglotStatus::kDone;
        result.polyglot_moves = compile.polyglot_moves;
        result.records = entries;
    }
    counter.reset();  // its temporary runs go with it

    std::error_code ec;
    if (read_failed) {
        fs::remove(temporary, ec);
        result.status = CompileStatus::kPgnUnreadable;
        return result;
    }
    const uint32_t elapsed = GetMillis() - start;
    Report(&Reporter::book_compiled, counts.kept, elapsed, BOOK_IO_VERSION);
    // A book that could not be written whole is a failed compilation.
    if (write_failed || close_failed) {
        fs::remove(temporary, ec);
        result.status = CompileStatus::kBookUnwritable;
        return result;
    }
    fs::rename(temporary, target, ec);
    if (ec) {
        fs::remove(temporary, ec);
        result.status = CompileStatus::kBookUnwritable;
        return result;
    }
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
