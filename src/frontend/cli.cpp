// Command-line options: the book workshop without prompts, for scripts and
// builds (compiling, merging, joining counts, describing and dumping books),
// the bench and EPD runs, --book, and the usual --help and --version.
// Without options the program is the console engine, exactly as it always was.
#include <array>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "board.h"
#include "bookmaker.h"
#include "edition.h"
#include "frontend.h"
#include "report.h"
#include "suites.h"
#include "words.h"

#if defined(_WIN32)
#include <io.h>
// The terminal test works on a descriptor, not on a stdio stream, so the stream is turned into its
// descriptor first.
#define SKERRY_ISATTY(f) _isatty(_fileno(f))
#define SKERRY_WRITE_STDERR(text, size) _write(2, text, static_cast<unsigned>(size))
#else
#include <unistd.h>
#define SKERRY_ISATTY(f) isatty(fileno(f))
// Goes straight to descriptor 2 and past stdio. The signal handler uses it, and a signal may
// arrive in the middle of a stdio call, whose buffers and locks must not be entered again.
#define SKERRY_WRITE_STDERR(text, size) write(2, text, size)
#endif

namespace {

// Exit statuses: 0 done, 1 the work failed, 2 the command line was wrong.
constexpr int kFailed = 1;
constexpr int kUsage = 2;

// A book is consulted while at most BOOK_PLIES half-moves have been played,
// so a game's first BOOK_PLIES + 1 half-moves are all it can use.
constexpr int kDefaultPly = BOOK_PLIES;

// Progress appears only for work that lasts, and is redrawn a few times a second.
constexpr long long kProgressAfterMs = 1000;
// Counted from the last draw: a line drawn at 1000 ms is not drawn again before 1250 ms.
constexpr long long kProgressEveryMs = 250;

using Clock = std::chrono::steady_clock;

// The steady clock does not go back when the system time is set, so elapsed times cannot turn
// negative. Fractions are cut off: 1999.9 ms gives 1999.
long long MillisSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The whole text is one printf format. Its placeholders take the arguments at the end in order:
// the default ply, the machine's jobs, the note about builds without fork, the memory bound. A
// literal per cent sign added to the text would have to be doubled.
void PrintUsage(std::FILE* to) {
    std::fprintf(to,
                 "Usage: skerryhollow [--makebook PGN BOOK [PLY] | --help | --version]\n"
                 "       skerryhollow --merge-book IN1 IN2 OUT | --join-counts COUNTS... OUT\n"
                 "       skerryhollow --book-info BOOK | --book-dump BOOK --color white|black\n"
                 "       skerryhollow --bench [DEPTH] | --epd FILE [--movetime MS] [--depth N]\n"
                 "\n"
                 "Without options the engine starts at its console prompt (type help there);\n"
                 "an interface starts it the same way and then speaks xboard or UCI. At the\n"
                 "console and under xboard a move takes at most 5 s while no level, time, st\n"
                 "or sd has come (DEFAULT_MOVE_TIME_MS in skerryhollow_5_00.ini); strength N\n"
                 "sets the level (600 to 1650 Elo, or STRENGTH_ELO in the ini); at the console\n"
                 "Ctrl-C while it thinks makes it move now, and remove takes back two moves.\n"
                 "\n"
                 "  --book BOOK                start the engine as without options, playing from\n"
                 "                             BOOK instead of the configured book: a native\n"
                 "                             book or a Polyglot .bin book, told apart by content\n"
                 "                             (under UCI the BookFile option chooses it too);\n"
                 "                             a file that is neither is refused with a line\n"
                 "                             that says what it is, and play goes on without\n"
                 "                             a book\n"
                 "  --makebook PGN BOOK [PLY]  compile the games of the PGN file into the\n"
                 "                             opening book BOOK, each game up to and including\n"
                 "                             half-move PLY + 1 (default %d: every position the\n"
                 "                             engine asks its book about); several PGN files\n"
                 "                             (PGN... BOOK) go into one book in the order given,\n"
                 "                             and - reads standard input. The book is replaced\n"
                 "                             only when the compile succeeds.\n"
                 "  --bench [DEPTH]            search the fixed bench positions (each to its own\n"
                 "                             depth, or to DEPTH) from a cleared table; the last\n"
                 "                             line is the node count, the search's signature\n"
                 "  --epd FILE                 run the EPD test suite FILE (bm or am records),\n"
                 "  --movetime MS, --depth N   each position searched MS milliseconds and/or to\n"
                 "                             depth N; prints each result and solved/total\n"
                 "  --help                     show this text\n"
                 "  --version                  show the version\n"
                 "\n"
                 "Options of --makebook, before or after the names:\n"
                 "  --ply N                    the ply limit (instead of PLY after the names)\n"
                 "  --min-elo N                keep only games whose two players are both rated\n"
                 "                             N or more (WhiteElo and BlackElo tags)\n"
                 "  --classic                  the console's makebookpgn reader (tidy PGN only)\n"
                 "                             instead of the standard PGN reader\n"
                 "  --jobs N                   compile with N jobs side by side (default: the\n"
                 "                             machine's %d cores); the book is the same for\n"
                 "                             every N. --classic%s runs one job.\n"
                 "  --format polyglot|native|counts\n"
                 "                             the book's format; without it BOOK.bin is a\n"
                 "                             Polyglot book (as polyglot make-book makes it, with\n"
                 "                             -max-ply PLY + 1), BOOK.counts a counts file (exact\n"
                 "                             counts, for --join-counts), anything else native\n"
                 "Options of a Polyglot book (also of --join-counts with OUT.bin):\n"
                 "  --min-game N               keep moves played in N games or more (default 3)\n"
                 "  --min-score S              keep moves scoring S per cent or more\n"
                 "  --only-white, --only-black keep one side's moves (the last one given counts)\n"
                 "  --uniform                  give every kept move the weight 1\n"
                 "  --memory MB                bound the counting memory (default %d); past it\n"
                 "                             sorted runs go to a temporary file beside the book\n"
                 "                             (or in TMPDIR) and are merged, same bytes\n"
                 "\n"
                 "A compile fails (status 1) and keeps the old book when a PGN file is no\n"
                 "text (a book, a program, compressed data), when it would write no record,\n"
                 "or when it is interrupted (status 128 + the signal's number).\n"
                 "\n"
                 "  --merge-book IN1 IN2 OUT   merge two books of one format: Polyglot books as\n"
                 "                             polyglot merge-book does, native books as IN1's\n"
                 "                             records then IN2's\n"
                 "  --join-counts COUNTS... OUT\n"
                 "                             join counts files of shards, in order, into one\n"
                 "                             (OUT.counts) or into the finished book (OUT.bin)\n"
                 "  --book-info BOOK           format, entries, positions, the first moves, the\n"
                 "                             longest line\n"
                 "  --book-dump BOOK --color white|black\n"
                 "                             one side's lines, as polyglot dump-book prints them\n",
                 kDefaultPly, MachineJobs(), CompileJobsAvailable() ? "" : " and this build (no fork on Windows)",
                 POLYGLOT_MEMORY_MB);
}

// ---- --makebook --------------------------------------------------------

// Warnings shown in full; the rest are counted in one line at the end.
constexpr int kWarningsShown = 20;

// State of one compilation, shared with the reporter's hooks.
struct Compilation {
    // When false the hooks draw nothing, so a log file receives no carriage returns. Warnings do
    // not depend on it.
    bool progress_wanted = false;  // stderr is a terminal
    // Set by DrawProgress and cleared by EndProgressLine. While it is true the cursor stands at
    // the end of an unfinished line, and a message written then would run on from it.
    bool line_open = false;        // a progress line is on the screen
    Clock::time_point start;
    // Counted from `start`, not a time of day, so it compares directly with
    // MillisSince(run.start).
    long long last_drawn_ms = 0;
    // Once set it stays set for the run. It also silences OnGameParsed, so that only one of the
    // two hooks draws the line.
    bool bytes_known = false;  // the compile reports its bytes (the standard reader)
    long long bytes_read = 0;
    // Stays at -1 until a total is reported. DrawProgress gives a percentage and a time left only
    // for a total above 0.
    long long bytes_total = -1;
    // Counts the hidden warnings too; ReportHiddenWarnings takes the number left out from it.
    int warnings = 0;
};
// The hooks are plain functions with no argument for a context, so the state they share has to be
// global. RunCompile resets it before each compile.
Compilation run;

// Does nothing when no line is open, so callers may call it before any message without a test of
// their own.
void EndProgressLine() {
    if (!run.line_open) return;
    std::fputc('\n', stderr);
    run.line_open = false;
}

// The carriage return puts each draw over the one before. With 5000 games after 2000 ms the rate
// is 5000 / 2.0 = 2500 games per second.
void DrawProgress(int games, long long ms) {
    const double seconds = static_cast<double>(ms) / 1000.0;
    // At 0 ms the rate is given as 0 rather than divided by zero; the byte rate below has the same
    // guard.
    const double rate = ms > 0 ? games / seconds : 0.0;
    if (!run.bytes_known) {
        std::fprintf(stderr, "\r%d games read, %.0f games per second ", games, rate);
    } else {
        const double mb = static_cast<double>(run.bytes_read) / 1e6;
        const double mb_rate = ms > 0 ? mb / seconds : 0.0;
        std::fprintf(stderr, "\r%d games read, %.0f games/s, %.1f MB/s", games, rate, mb_rate);
        // Both tests are needed: the total is a divisor of the percentage, the bytes read a
        // divisor of the time left, and a total of -1 or 0 allows neither figure.
        if (run.bytes_total > 0 && run.bytes_read > 0) {
            // Assumes the rest is read at the average speed so far. After 10 s with 20 MB of 100
            // MB read, 10 * 80 / 20 gives 40 s left.
            const double left = seconds * static_cast<double>(run.bytes_total - run.bytes_read) /
                                static_cast<double>(run.bytes_read);
            std::fprintf(stderr, ", %.0f%%, %.0f s left", 100.0 * static_cast<double>(run.bytes_read) /
                                                                 static_cast<double>(run.bytes_total),
                         left);
        }
        // A carriage return erases nothing, so a shorter line would leave the end of the longer
        // one behind. When "100 s left" becomes "99 s left" one old character remains, and these
        // blanks cover it.
        std::fputs("   ", stderr);
    }
    // The line has no newline, so a stream that buffers by lines would hold it back.
    std::fflush(stderr);
    run.line_open = true;
    run.last_drawn_ms = ms;
}

// Draws only as long as no byte counts have come. After the first call of OnBookProgress that hook
// has the line to itself.
void OnGameParsed(int games) {
    if (!run.progress_wanted || run.bytes_known) return;
    const long long ms = MillisSince(run.start);
    // The first test keeps short compiles quiet, the second limits the redraws. As last_drawn_ms
    // starts at 0, the first draw depends on the first test alone.
    if (ms < kProgressAfterMs || ms - run.last_drawn_ms < kProgressEveryMs) return;
    DrawProgress(games, ms);
}

// The figures are stored before any test returns, so that a later draw, the closing one of
// OnBookCompiled included, shows the newest bytes even when this call drew nothing.
void OnBookProgress(long long games, long long bytes_read, long long bytes_total) {
    run.bytes_known = true;
    run.bytes_read = bytes_read;
    run.bytes_total = bytes_total;
    if (!run.progress_wanted) return;
    const long long ms = MillisSince(run.start);
    if (ms < kProgressAfterMs || ms - run.last_drawn_ms < kProgressEveryMs) return;
    DrawProgress(static_cast<int>(games), ms);
}

// Draws once more only when a line is already on the screen, so that it ends on the final number
// of games. A compile too short for progress stays silent here as well.
void OnBookCompiled(int games, uint32_t, const char*) {
    if (run.line_open) DrawProgress(games, MillisSince(run.start));
    EndProgressLine();
}

// Whether the next warning is shown; past the first kWarningsShown only counted.
bool ShowWarning() {
    // Warnings and progress share standard error. Ending the open line first puts the warning on a
    // line of its own, and the next draw begins on a fresh one.
    EndProgressLine();
    // The count goes up before the comparison: warning 20 is still shown, warning 21 is not, and
    // counting goes on for the closing line.
    return ++run.warnings <= kWarningsShown;
}

// With 23 warnings 20 were shown and the line says 3 more; with 21 it says "1 more warning" in the
// singular.
void ReportHiddenWarnings() {
    if (run.warnings <= kWarningsShown) return;
    EndProgressLine();
    const int hidden = run.warnings - kWarningsShown;
    std::fprintf(stderr, "... and %d more warning%s\n", hidden, hidden == 1 ? "" : "s");
}

// A game the compiler could not read to its end still gave its records up
// to there; worth a warning, not a failure.
void OnSkippedLongWord(int game, const char* word, int limit) {
    if (!ShowWarning()) return;
    std::fprintf(stderr, "Skipping the rest of game %i: move word %s... is longer than %i characters\n", game, word,
                 limit);
}

void OnSkippedBadMove(int game, const char* word) {
    if (!ShowWarning()) return;
    std::fprintf(stderr, "Skipping the rest of game %i: cannot play move %s\n", game, word);
}

void OnIllFormed() {
    if (!ShowWarning()) return;
    std::fprintf(stderr, "ERROR!!! PGN file is ill-formed!\n");
}

void OnPieceNotFound() {
    if (!ShowWarning()) return;
    std::fprintf(stderr, "Piece not found, PGN Error!\n");
}

// One compile can take several PGN files, so the source is named beside the game number.
void OnMoveUnreadable(const char* source, int game, const char* word) {
    if (!ShowWarning()) return;
    std::fprintf(stderr, "Skipping the rest of game %i of %s: cannot read move %s\n", game, source, word);
}

// Here the whole game is passed over, not just its rest: without a readable starting position
// there is no board to play its moves on.
void OnBadSetup(const char* source, int game, const char* reason) {
    if (!ShowWarning()) return;
    std::fprintf(stderr, "Skipping game %i of %s: bad FEN tag (%s)\n", game, source, reason);
}

// Standard output carries only the one summary line, so scripts can read it;
// warnings and progress go to standard error. Every other event is silent.
Reporter MakeBookReporter() {
    // Value-initialised, so that a hook not set below does not hold a stray pointer.
    Reporter r{};
    r.pgn_ill_formed = OnIllFormed;
    r.pgn_piece_not_found = OnPieceNotFound;
    r.game_skipped_long_word = OnSkippedLongWord;
    r.game_skipped_bad_move = OnSkippedBadMove;
    r.game_parsed = OnGameParsed;
    r.book_compiled = OnBookCompiled;
    r.game_move_unreadable = OnMoveUnreadable;
    r.game_bad_setup = OnBadSetup;
    r.book_progress = OnBookProgress;
    return r;
}

// A whole decimal number from 0 up.
bool ReadPly(const char* text, int& ply_limit) { return words::WholeCount(text, 0, ply_limit) == 1; }

namespace fs = std::filesystem;

// An existing file that does not start like a book is refused as the book:
// with several PGN names a forgotten book name would make the last PGN the book.
bool IsNoBook(const char* path) {
    std::error_code ec;
    // A missing path, a folder and an empty file all answer false, as there is no content to
    // judge. The error_code forms report trouble without throwing, and the size is asked only of a
    // regular file.
    if (!fs::is_regular_file(path, ec) || fs::file_size(path, ec) == 0) return false;
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return false;
    std::array<char, BOOK_HEADER_SIZE> head{};
    const std::size_t got = std::fread(head.data(), 1, head.size(), f);
    std::fclose(f);
    static constexpr char kLead[] = "[Book IO Version";
    // sizeof counts the closing zero, so the lead is 17 - 1 = 16 bytes. The length is tested
    // first: a file of fewer bytes is no book, and the zero fill behind its content is never
    // compared.
    return got < sizeof kLead - 1 || std::memcmp(head.data(), kLead, sizeof kLead - 1) != 0;
}

// Tests the form only, not the size. A row of digits too long for an int still passes, so
// ReadMakeBookWords treats it as a ply limit and leaves the value to ReadPly.
bool IsWholeNumber(const char* text) {
    // Without this the loop would accept an empty text. ReadMakeBookOption passes the part after a
    // dash, so a lone "-" would then be refused as a bad ply limit instead of standing for
    // standard input.
    if (text[0] == '\0') return false;
    for (const char* p = text; *p != '\0'; ++p)
        if (*p < '0' || *p > '9') return false;
    return true;
}

// A last word such as "20x": meant as a ply limit, since a book name that
// starts with a digit has a dot ("2024.skb").
bool LooksLikeBadPly(const char* text) {
    // Asked only after IsWholeNumber has said no, so a clean "20" does not get this far. "20x"
    // gives true; "games" gives false for its first letter, "./20" for its leading dot.
    return text[0] >= '0' && text[0] <= '9' && std::strchr(text, '.') == nullptr;
}

// ---- Signals during a compile ----------------------------------------------
// SIGINT, SIGTERM and SIGHUP stop a compile: its temporary files go, the old
// book stays, and the status is the shell's for that signal (128 + its number).
constexpr std::array kStopSignals = {
    SIGINT, SIGTERM,
#if defined(SIGHUP)
    SIGHUP,
#endif
};

// Has C linkage because the C library calls it. The temporary files must go before the exit below,
// which runs no destructors that could remove them later.
extern "C" void OnStopSignal(int signal_number) {
    RemoveCompileTemporaries();
    RemovePolyglotSpills();
    static constexpr char kMessage[] = "\nskerryhollow: compile stopped by a signal; the old book is kept\n";
    // Holding the result keeps compilers quiet that warn when a write's result is dropped. There
    // is nothing left to do if the message cannot be written.
    const auto unused = SKERRY_WRITE_STDERR(kMessage, sizeof kMessage - 1);
    (void)unused;
    // _Exit skips destructors, atexit functions and stdio flushing, none of which may run in the
    // middle of interrupted code. SIGINT is 2 and ends with status 130, SIGTERM is 15 and ends
    // with 143.
    std::_Exit(128 + signal_number);
}

// Holds the stop handlers in place for as long as it lives. RunCompile keeps one around
// CompileBook alone, so outside the compile these signals act as they did before.
struct StopSignals {
    std::array<void (*)(int), kStopSignals.size()> saved{};
    StopSignals() {
        // std::signal returns the handler it replaces. It is kept under the same index as its
        // signal, which the destructor relies on.
        for (std::size_t i = 0; i < kStopSignals.size(); ++i) saved[i] = std::signal(kStopSignals[i], OnStopSignal);
    }
    ~StopSignals() {
        for (std::size_t i = 0; i < kStopSignals.size(); ++i) std::signal(kStopSignals[i], saved[i]);
    }
    // A copy would put the old handlers back when it died, while the first object was still meant
    // to hold its own.
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
};

// ---- Polyglot options ----------------------------------------------------

// A decimal number such as polyglot's -min-score takes ("50", "66.7", "-1").
bool ReadScore(const char* text, double& value) {
    // strtod skips leading blanks by itself, so " 50" would pass without this test.
    if (text == nullptr || text[0] == '\0' || IsWhiteSpace(static_cast<unsigned char>(text[0]))) return false;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    // Three refusals: no number at all, something left behind it as in "50%", and a value that is
    // not finite, such as "nan", "inf" or an overflowing "1e999". `value` is written only after
    // them, so a refused word leaves the old score.
    if (end == text || *end != '\0' || !std::isfinite(v)) return false;
    value = v;
    return true;
}

// The options of a Polyglot book's finishing (--makebook and --join-counts).
// Returns 1 when argv[i] was one (i then at its last word), 0 when it is no
// such option, -1 after a usage message.
struct PolyglotOptions {
    PolyglotFilters filters{};
    // Set by the filters only, not by --memory.
    bool given = false;  // any of them: they need a Polyglot book
    int memory_mb = POLYGLOT_MEMORY_MB;
    // Kept apart from `given` because --memory is no filter: --join-counts refuses filters for a
    // counts file but lets this option pass, while CheckMakeBook tests both flags for a native
    // book.
    bool memory_given = false;
};

// Called from the word loops of --makebook and --join-counts. An option with a value moves `i`
// onto that value, and the caller's own ++i then steps past it.
int ReadPolyglotOption(int argc, char** argv, int& i, PolyglotOptions& o) {
    const char* a = argv[i];
    // The last of --only-white and --only-black counts, as in polyglot.
    if (std::strcmp(a, "--only-white") == 0 || std::strcmp(a, "--only-black") == 0) {
        // Index 7 is the first letter after "--only-", the one place needed to tell the two words
        // apart.
        o.filters.only = a[7] == 'w' ? PolyglotColour::kWhite : PolyglotColour::kBlack;
    } else if (std::strcmp(a, "--uniform") == 0) {
        o.filters.uniform = true;
    } else if (std::strcmp(a, "--min-game") == 0 || std::strcmp(a, "--memory") == 0) {
        // Only "--min-game" and "--memory" reach this point. Both have 'm' at index 2, so index 3
        // decides: 'i' or 'e'.
        const bool memory = a[2] == 'm' && a[3] == 'e';
        int value = 0;
        // The bound on `i` is tested first, so argv is not read past its last word. A memory of 0
        // is refused, while 0 is a valid number of games.
        if (i + 1 >= argc || !words::WholeCount(argv[i + 1], memory ? 1 : 0, value)) {
            std::fprintf(stderr, "skerryhollow: %s needs a whole number from %d up\n", a, memory ? 1 : 0);
            return -1;
        }
        ++i;
        if (memory) {
            o.memory_mb = value;
            o.memory_given = true;
            // Returns before `given` is set below, which keeps --memory from counting as a filter.
            return 1;
        }
        o.filters.min_game = value;
    } else if (std::strcmp(a, "--min-score") == 0) {
        if (i + 1 >= argc || !ReadScore(argv[i + 1], o.filters.min_score)) {
            std::fprintf(stderr, "skerryhollow: --min-score needs a number (per cent of the best score)\n");
            return -1;
        }
        ++i;
    } else {
        // `i` has not moved, so the caller can try the same word against its own options or take
        // it as a name.
        return 0;
    }
    o.given = true;
    return 1;
}

bool EndsWith(const char* text, const char* tail) {
    // The lengths are compared before the pointer is moved; with a name shorter than the tail,
    // text + n - m would point before its start. For "book.bin" n is 8 and m is 4, so the
    // comparison starts at index 4.
    const std::size_t n = std::strlen(text);
    const std::size_t m = std::strlen(tail);
    return n >= m && std::strcmp(text + n - m, tail) == 0;
}

// The format a book name asks for when --format does not say: ".bin" is a
// Polyglot book, ".counts" a counts file, anything else a native book.
BookFormat FormatOfName(const char* name) {
    // The comparison minds upper and lower case: "book.BIN" is not taken for a Polyglot name and
    // falls through to native.
    if (EndsWith(name, ".bin")) return BookFormat::kPolyglot;
    if (EndsWith(name, ".counts")) return BookFormat::kPolyglotCounts;
    return BookFormat::kNative;
}

bool ReadFormat(const char* text, BookFormat& format) {
    // `format` is written only for one of the three known words, so a refused word leaves the
    // earlier choice standing.
    if (text == nullptr) return false;
    if (std::strcmp(text, "polyglot") == 0) format = BookFormat::kPolyglot;
    else if (std::strcmp(text, "native") == 0) format = BookFormat::kNative;
    else if (std::strcmp(text, "counts") == 0) format = BookFormat::kPolyglotCounts;
    else return false;
    return true;
}

// An existing file that a compile of `format` may replace: a book of that
// kind (or an empty file).
bool MayReplace(const char* path, BookFormat format) {
    std::error_code ec;
    // A missing path and an empty file pass, as no content would be lost. Whatever is no regular
    // file passes this test too, without a look inside.
    if (!fs::is_regular_file(path, ec) || fs::file_size(path, ec) == 0) return true;
    switch (format) {
        case BookFormat::kNative: return !IsNoBook(path);
        case BookFormat::kPolyglot: return LooksLikePolyglotBook(path);
        case BookFormat::kPolyglotCounts: return IsPolyglotCountsFile(path);
    }
    // Every format named in the switch returns there. A value outside the list ends here and is
    // refused, the careful answer when a file could be lost.
    return false;
}

// What --makebook was asked for: the compile's options, the PGN files in
// order and the book.
struct MakeBookRequest {
    BookCompileOptions options;
    PolyglotOptions polyglot;
    // Set by --ply only. ReadMakeBookWords uses it to refuse a second limit after the names,
    // instead of letting one silently win.
    bool ply_given = false;
    // While false, CheckMakeBook takes the format from the book's name.
    bool format_given = false;
    // The pointers lead into argv, which lasts as long as the program, so the names are not
    // copied.
    std::vector<const char*> names;
    // Null until ReadMakeBookWords has split the last name off; CheckMakeBook and RunCompile must
    // come after that.
    const char* book = nullptr;
};

// One option of --makebook at argv[i] (i then at its last word): 1 when it
// was one, 0 when the word is a name, -1 after a usage message.
int ReadMakeBookOption(int argc, char** argv, int& i, MakeBookRequest& request) {
    const char* a = argv[i];
    BookCompileOptions& options = request.options;
    // The shared options are tried first. Both 1 and -1 are passed straight on; only 0 leaves the
    // word to the tests below.
    const int read = ReadPolyglotOption(argc, argv, i, request.polyglot);
    if (read != 0) return read;
    if (std::strcmp(a, "--classic") == 0) {
        options.reader = PgnReader::kClassic;
    } else if (std::strcmp(a, "--jobs") == 0) {
        if (i + 1 >= argc || !words::WholeCount(argv[i + 1], 1, options.jobs)) {
            std::fprintf(stderr, "skerryhollow: --jobs needs a whole number from 1 up\n");
            return -1;
        }
        ++i;
    } else if (std::strcmp(a, "--format") == 0) {
        if (i + 1 >= argc || !ReadFormat(argv[i + 1], options.format)) {
            std::fprintf(stderr, "skerryhollow: --format needs polyglot, native or counts\n");
            return -1;
        }
        ++i;
        request.format_given = true;
    } else if (std::strcmp(a, "--ply") == 0 || std::strcmp(a, "--min-elo") == 0) {
        // The two options are read alike and differ in where the value goes. It is read into a
        // local first, so a refused word changes neither setting.
        const bool ply = std::strcmp(a, "--ply") == 0;
        int value = 0;
        if (i + 1 >= argc || !ReadPly(argv[i + 1], value)) {
            std::fprintf(stderr, "skerryhollow: %s needs a whole number from 0 up\n", a);
            return -1;
        }
        ++i;
        (ply ? options.ply_limit : options.min_elo) = value;
        // The old flag is kept in the test, since in "--ply 20 --min-elo 2000" the second option
        // would otherwise clear what the first one set.
        request.ply_given = request.ply_given || ply;
    } else if (a[0] == '-' && IsWholeNumber(a + 1)) {
        // Comes before the test for unknown options, so that "-5" after the names is explained as
        // a bad limit and not as an option nobody knows.
        std::fprintf(stderr, "skerryhollow: bad ply limit '%s': give a whole number from 0 up\n", a);
        return -1;
    } else if (a[0] == '-' && a[1] != '\0') {
        std::fprintf(stderr, "skerryhollow: unknown option '%s' of --makebook\n", a);
        return -1;
    } else {
        // A lone "-" also ends here and becomes a name: neither dash test above matches it, as
        // nothing follows the dash.
        return 0;
    }
    return 1;
}

// The words after --makebook: options may stand anywhere, every other word
// is a name, and a last name that is a number is the ply limit (PGN BOOK
// PLY, as it always was). 0, or kUsage after the message.
int ReadMakeBookWords(int argc, char** argv, MakeBookRequest& request) {
    // argv[0] is the program and argv[1] the word --makebook itself, so the request begins at 2.
    for (int i = 2; i < argc; ++i) {
        const int read = ReadMakeBookOption(argc, argv, i, request);
        if (read < 0) return kUsage;
        if (read == 0) request.names.push_back(argv[i]);
    }
    std::vector<const char*>& names = request.names;
    // At least three names are needed for a trailing number to be a limit. In "games.pgn 20" the
    // 20 stays the book's name, and CheckMakeBook refuses it there; in "games.pgn out.skb 20" it
    // is taken off and two names remain.
    if (names.size() >= 3 && IsWholeNumber(names.back())) {
        if (request.ply_given) {
            std::fprintf(stderr, "skerryhollow: the ply limit is given twice\n");
            return kUsage;
        }
        // The digits have already been checked, so a refusal here is about the value and not the
        // form.
        if (!ReadPly(names.back(), request.options.ply_limit)) {
            std::fprintf(stderr, "skerryhollow: bad ply limit '%s': give a whole number from 0 up\n", names.back());
            return kUsage;
        }
        names.pop_back();
    } else if (names.size() >= 3 && LooksLikeBadPly(names.back())) {
        std::fprintf(stderr, "skerryhollow: bad ply limit '%s': give a whole number from 0 up\n", names.back());
        return kUsage;
    }
    // The limit has been taken off by now, and that needed three names, so only a command line
    // that was too short to begin with fails here.
    if (names.size() < 2) {
        std::fprintf(stderr, "skerryhollow: --makebook needs a PGN file, a book file and optionally a ply limit\n");
        PrintUsage(stderr);
        return kUsage;
    }
    // The last name is the book. What remains in `names` are the PGN files, in the order they will
    // be compiled.
    request.book = names.back();
    names.pop_back();
    return 0;
}

// The options against each other and the book against the sources, before
// the engine is set up: 0, or the status after the message.
int CheckMakeBook(MakeBookRequest& request) {
    BookCompileOptions& options = request.options;
    const char* book = request.book;
    // The classic reader passes over tags without reading them, so it has no
    // ratings to filter by.
    if (options.reader == PgnReader::kClassic && options.min_elo > 0) {
        std::fprintf(stderr, "skerryhollow: --min-elo needs the standard reader; leave out --classic\n");
        return kUsage;
    }
    // "PGN BOOK 20 30" would make the book "20" and read BOOK as PGN: a
    // number is never taken for a book's name (./20 is one).
    if (IsWholeNumber(book)) {
        std::fprintf(stderr,
                     "skerryhollow: '%s' is a number, not a book name: give one ply limit, after the book or "
                     "with --ply\n",
                     book);
        return kUsage;
    }
    if (std::strcmp(book, "-") == 0) {
        std::fprintf(stderr, "skerryhollow: the book must be a file, not standard output\n");
        return kUsage;
    }
    // Has to come before the tests below, which depend on the format, whether it was named or
    // follows from the book's ending.
    if (!request.format_given) options.format = FormatOfName(book);
    if (options.format != BookFormat::kNative && options.reader == PgnReader::kClassic) {
        std::fprintf(stderr, "skerryhollow: a Polyglot book needs the standard reader; leave out --classic\n");
        return kUsage;
    }
    // Both flags are asked, since --memory does not set `given`.
    if (options.format == BookFormat::kNative && (request.polyglot.given || request.polyglot.memory_given)) {
        std::fprintf(stderr,
                     "skerryhollow: --min-game, --min-score, --only-white, --only-black, --uniform and --memory "
                     "are for Polyglot books (a BOOK ending in .bin, or --format polyglot)\n");
        return kUsage;
    }
    // Until here the Polyglot settings lie beside the compile's options; the compile is handed the
    // options alone, so they are copied over.
    options.polyglot = request.polyglot.filters;
    options.memory_mb = request.polyglot.memory_mb;
    for (const char* pgn : request.names) {
        std::error_code ec;
        // equivalent() compares the files and not their spelling, so "./a.pgn" or a link to a.pgn
        // is caught as well. A book that does not exist yet only sets `ec` and counts as
        // different. "-" is no file name here and is left out.
        if (std::strcmp(pgn, "-") != 0 && fs::equivalent(pgn, book, ec)) {
            std::fprintf(stderr, "skerryhollow: the book %s is the PGN file %s itself: not overwriting it\n", book,
                         pgn);
            // The words were well formed and the files are at fault, hence status 1 and not 2.
            return kFailed;
        }
    }
    // Looks at the content only after the sources have been compared, so a PGN file given as its
    // own book gets the more exact message above.
    if (!MayReplace(book, options.format)) {
        std::fprintf(stderr, "skerryhollow: %s exists and is no %s: not overwriting it\n", book,
                     options.format == BookFormat::kNative     ? "book"
                     : options.format == BookFormat::kPolyglot ? "Polyglot book"
                                                               : "counts file");
        return kFailed;
    }
    return 0;
}

// The compile itself, under this command's reporter and with the stop signals
// caught; the progress line and the hidden warnings' count end it.
CompileResult RunCompile(const MakeBookRequest& request) {
    // The compiler needs the board and its keys, nothing else of the engine.
    InitRays();
    InitKeys();
    // Clears the counts and flags of an earlier compile. It must come before the two settings
    // below, which it would wipe out.
    run = Compilation{};
    run.progress_wanted = SKERRY_ISATTY(stderr) != 0;
    run.start = Clock::now();
    static const Reporter kMakeBookReporter = MakeBookReporter();
    // The compile reaches the hooks through this global pointer. The reporter behind it is static,
    // so it outlives the call.
    reporter = &kMakeBookReporter;
    CompileResult r;
    {
        // The object needs a name: an unnamed one would die at the end of its own line and take
        // the handlers away before the compile began. The block around it restores them as soon as
        // the compile returns, before anything is reported.
        const StopSignals stop_signals;
        r = CompileBook(request.names.data(), static_cast<int>(request.names.size()), request.book, request.options);
    }
    reporter = nullptr;
    // A failed compile may stop without OnBookCompiled and leave the line open. Closing it here
    // lets the failure message start on its own line.
    EndProgressLine();
    ReportHiddenWarnings();
    return r;
}

// A failed compile's message: kFailed, or 0 when it did not fail.
int ReportCompileFailure(const CompileResult& r, const char* book) {
    // Each failure breaks out to the common kFailed at the end; only kDone returns early with 0,
    // which tells MakeBook to go on to the summary.
    switch (r.status) {
        case CompileStatus::kDone:
            return 0;
        case CompileStatus::kPgnIsFolder:
            std::fprintf(stderr, "skerryhollow: PGN file %s is a folder\n", r.failed_source);
            break;
        case CompileStatus::kPgnUnreadable:
            // The source can be missing here, and a null pointer must not reach %s.
            std::fprintf(stderr, "skerryhollow: cannot read PGN file %s\n",
                         r.failed_source != nullptr ? r.failed_source : "");
            break;
        case CompileStatus::kBookIsPgn:
            std::fprintf(stderr, "skerryhollow: the book %s is the PGN file %s itself: not overwriting it\n", book,
                         r.failed_source);
            break;
        case CompileStatus::kBookUnwritable:
            std::fprintf(stderr, "skerryhollow: cannot write book file %s\n", book);
            break;
        case CompileStatus::kPgnNotText:
            std::fprintf(stderr, "skerryhollow: %s is no PGN text: it is %s\n",
                         std::strcmp(r.failed_source, "-") == 0 ? "standard input" : r.failed_source, r.not_text);
            break;
        case CompileStatus::kNothingToWrite:
            // The tests follow the path of a game through the compile, and the first count that is
            // 0 names the stage where everything was lost. With 500 games read and 0 kept the
            // filters are named; only when moves were read too does the last reason remain.
            std::fprintf(stderr, "skerryhollow: no book written to %s: %s\n", book,
                         r.games_read == 0       ? "no game read"
                         : r.games_kept == 0     ? "no game kept by the filters"
                         : r.polyglot_moves == 0 ? "no move readable"
                                                 : "no move kept by --min-game, --min-score or --only-*");
            break;
        case CompileStatus::kJobFailed:
            std::fprintf(stderr, "skerryhollow: a compile job ended before its work was done\n");
            break;
    }
    return kFailed;
}

// Standard output's one summary line, which scripts read.
void PrintCompileSummary(const CompileResult& r, const MakeBookRequest& request) {
    // The three forms end in the same figures and differ in the first one. A counts file reports
    // the moves counted, the other two the records written.
    const BookCompileOptions& options = request.options;
    const char* book = request.book;
    if (options.format == BookFormat::kNative) {
        std::printf("%s: %lld records from %d games (ply limit %d); %d games read, %d kept, %d cut short\n", book,
                    r.records, r.games_kept, options.ply_limit, r.games_read, r.games_kept, r.games_cut_short);
    } else if (options.format == BookFormat::kPolyglot) {
        std::printf("%s: %lld entries from %d games (ply limit %d); %d games read, %d kept, %d cut short\n", book,
                    r.records, r.games_kept, options.ply_limit, r.games_read, r.games_kept, r.games_cut_short);
    } else {
        std::printf("%s: %lld moves counted from %d games (ply limit %d); %d games read, %d kept, %d cut short\n",
                    book, r.polyglot_moves, r.games_kept, options.ply_limit, r.games_read, r.games_kept,
                    r.games_cut_short);
    }
}

// --makebook: the arguments, the checks, the compile, the report.
int MakeBook(int argc, char** argv) {
    MakeBookRequest request;
    // These defaults are set before the words are read, so that --jobs can still replace the
    // machine's number.
    request.options.dash_is_stdin = true;
    request.options.jobs = MachineJobs();
    request.options.refuse_non_text = true;
    request.options.fail_when_empty = true;
    // Each step answers 0 to go on or the exit status after printing its own message. Wrong words
    // and refused files therefore end the command before the board is set up or the book touched.
    if (const int status = ReadMakeBookWords(argc, argv, request); status != 0) return status;
    if (const int status = CheckMakeBook(request); status != 0) return status;
    const CompileResult r = RunCompile(request);
    if (const int status = ReportCompileFailure(r, request.book); status != 0) return status;
    PrintCompileSummary(r, request);
    return 0;
}

// ---- Books as files: merging, joining counts, describing, dumping ---------

const char* KindName(BookFileKind kind) {
    // Unreadable and unknown files share the last word.
    return kind == BookFileKind::kNative ? "native" : kind == BookFileKind::kPolyglot ? "Polyglot" : "unknown";
}

int MergeBookCommand(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "skerryhollow: --merge-book needs IN1 IN2 OUT\n");
        return kUsage;
    }
    InitRays();
    InitKeys();
    const char* in[2] = {argv[2], argv[3]};
    const char* out = argv[4];
    const MergeResult r = MergeBooks(in[0], in[1], out);
    // The index is negative when neither input is to blame. The empty text then keeps the messages
    // below printable.
    const char* failed = r.failed_input >= 0 ? in[r.failed_input] : "";
    switch (r.status) {
        case MergeStatus::kDone:
            std::printf("%s: %lld %s from %s and %s\n", out, r.entries,
                        r.kind == BookFileKind::kNative ? "records" : "entries", in[0], in[1]);
            return 0;
        case MergeStatus::kInputUnreadable: std::fprintf(stderr, "skerryhollow: cannot read book file %s\n", failed); break;
        case MergeStatus::kInputNoBook:
            std::fprintf(stderr, "skerryhollow: %s is no book (neither native nor Polyglot)\n", failed);
            break;
        case MergeStatus::kMixedFormats:
            // The result carries a single kind, so the kinds of both inputs are looked up again
            // for this message.
            std::fprintf(stderr, "skerryhollow: %s is a %s book and %s a %s book: only books of one format merge\n",
                         in[0], KindName(KindOfBookFile(in[0])), in[1], KindName(KindOfBookFile(in[1])));
            break;
        case MergeStatus::kOutputIsInput:
            std::fprintf(stderr, "skerryhollow: the output %s is the book %s itself: not overwriting it\n", out, failed);
            break;
        case MergeStatus::kOutputNoBook:
            std::fprintf(stderr, "skerryhollow: %s exists and is no %s book: not overwriting it\n", out,
                         KindName(r.kind));
            break;
        case MergeStatus::kOutputUnwritable: std::fprintf(stderr, "skerryhollow: cannot write book file %s\n", out); break;
    }
    return kFailed;
}

// --join-counts [options] COUNTS... OUT: counts files joined in order into
// one counts file, or finished into a Polyglot book when OUT ends in .bin.
int JoinCountsCommand(int argc, char** argv) {
    PolyglotOptions polyglot;
    std::vector<const char*> names;
    for (int i = 2; i < argc; ++i) {
        const int read = ReadPolyglotOption(argc, argv, i, polyglot);
        if (read < 0) return kUsage;
        if (read > 0) continue;
        // A lone "-" is not taken for an option and is kept as a name.
        if (argv[i][0] == '-' && argv[i][1] != '\0') {
            std::fprintf(stderr, "skerryhollow: unknown option '%s' of --join-counts\n", argv[i]);
            return kUsage;
        }
        names.push_back(argv[i]);
    }
    if (names.size() < 2) {
        std::fprintf(stderr, "skerryhollow: --join-counts needs one or more counts files and the output\n");
        return kUsage;
    }
    const char* out = names.back();
    names.pop_back();
    // Only an ending of .bin asks for a finished book. Any other name gets a counts file, whether
    // it ends in .counts or not.
    const bool finish = FormatOfName(out) == BookFormat::kPolyglot;
    // A counts file keeps exact counts for a later join, so filters have nothing to act on until a
    // book is finished.
    if (!finish && polyglot.given) {
        std::fprintf(stderr, "skerryhollow: the filters apply to a Polyglot book: name the output .bin\n");
        return kUsage;
    }
    for (const char* in : names) {
        std::error_code ec;
        // Has to be settled before the join writes anything, since the output would replace counts
        // that are still to be read.
        if (fs::equivalent(in, out, ec)) {
            std::fprintf(stderr, "skerryhollow: the output %s is the input %s itself: not overwriting it\n", out, in);
            return kFailed;
        }
    }
    if (!MayReplace(out, finish ? BookFormat::kPolyglot : BookFormat::kPolyglotCounts)) {
        std::fprintf(stderr, "skerryhollow: %s exists and is no %s: not overwriting it\n", out,
                     finish ? "Polyglot book" : "counts file");
        return kFailed;
    }
    int failed_input = -1;
    long long entries = 0;
    // A null pointer for the filters asks for a joined counts file, a real one for a finished
    // Polyglot book, even when no filter was given.
    const PolyglotStatus status = JoinPolyglotCounts(names.data(), static_cast<int>(names.size()), out,
                                                     finish ? &polyglot.filters : nullptr, &failed_input, &entries);
    if (status != PolyglotStatus::kDone) {
        // An input is blamed only when its index is known, since the message looks its name up by
        // that index.
        if (status == PolyglotStatus::kInputNotCounts && failed_input >= 0)
            std::fprintf(stderr, "skerryhollow: %s is no whole counts file (write one with --makebook ... FILE.counts)\n",
                         names[static_cast<std::size_t>(failed_input)]);
        else
            std::fprintf(stderr, "skerryhollow: cannot write %s\n", out);
        return kFailed;
    }
    std::printf("%s: %lld %s from %d counts files\n", out, entries, finish ? "entries" : "records", static_cast<int>(names.size()));
    return 0;
}

// Short algebraic notation depends on the position on the board, so this must be called before the
// move is played. When no such text can be made, the move's plain text is used.
std::string MoveTextOf(int32_t id) {
    std::array<char, SAN_SIZE> san{};
    if (MoveToSan(id, san.data())) return san.data();
    return MoveToText(Move::FromId(id));
}

int BookInfoCommand(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "skerryhollow: --book-info needs one book file\n");
        return kUsage;
    }
    InitRays();
    InitKeys();
    const char* path = argv[2];
    BookInfo info;
    if (!DescribeBook(path, info)) {
        // A file that could not be read and one that is no book fail alike in DescribeBook; the
        // kind it left in `info` tells them apart.
        if (info.kind == BookFileKind::kUnreadable) std::fprintf(stderr, "skerryhollow: cannot read book file %s\n", path);
        else std::fprintf(stderr, "skerryhollow: %s is no book (neither native nor Polyglot)\n", path);
        return kFailed;
    }
    if (info.kind == BookFileKind::kNative) {
        std::printf("%s: native book, edition %s (%d-byte records)\n", path, info.record_size == 12 ? "5.04" : "5.05",
                    info.record_size);
    } else {
        std::printf("%s: Polyglot book\n", path);
    }
    std::printf("entries: %lld\npositions: %lld\n", info.entries, info.positions);
    std::printf("moves at the start position: %d\n", static_cast<int>(info.start_moves.size()));
    // The moves listed next belong to the start position, so the board must stand there before
    // their text is made.
    NewGame(0);
    for (const BookLineMove& m : info.start_moves) {
        // The share is of all weight at the start position: 30 of 120 prints 25.0%. A total of 0
        // gives 0 instead of a division by zero.
        const double share = info.start_weight == 0 ? 0.0 : 100.0 * static_cast<double>(m.weight) / static_cast<double>(info.start_weight);
        std::printf("  %-7s %8llu %5.1f%%\n", MoveTextOf(m.move).c_str(), static_cast<unsigned long long>(m.weight),
                    share);
    }
    std::printf("longest line: %d half-moves\n", static_cast<int>(info.longest_line.size()));
    std::string line;
    for (std::size_t i = 0; i < info.longest_line.size(); ++i) {
        // An even index is White's half-move and gets the move number: index 0 gives "1. ", index
        // 2 gives "2. ", index 4 gives "3. ".
        if (i % 2 == 0) line += std::to_string(i / 2 + 1) + ". ";
        line += MoveTextOf(info.longest_line[i]) + " ";
        // Played only after its text was added, so that the next move is written for the position
        // it arises in.
        PlayGameMove(info.longest_line[i], WhenHistoryFull::kRestart);
    }
    // The longest line was played out on the engine's own board, which is put back to the start
    // here.
    NewGame(0);
    if (!line.empty()) {
        // Takes off the blank that follows the last move. The test above is needed because
        // pop_back on an empty string is undefined.
        line.pop_back();
        std::printf("  %s\n", line.c_str());
    }
    return 0;
}

int BookDumpCommand(int argc, char** argv) {
    const char* path = nullptr;
    // -1 means no colour was given and -2 a word that is neither. Both are negative, unlike WHITE
    // and BLACK, so the test after the loop is a simple comparison.
    int colour = -1;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--color") == 0 || std::strcmp(argv[i], "--colour") == 0) {
            // When --color is the last word the empty text stands in for the missing one and is
            // refused like any other wrong colour.
            const char* c = i + 1 < argc ? argv[++i] : "";
            colour = std::strcmp(c, "white") == 0 ? WHITE : std::strcmp(c, "black") == 0 ? BLACK : -2;
            if (colour == -2) {
                std::fprintf(stderr, "skerryhollow: --color needs white or black\n");
                return kUsage;
            }
        } else if (path == nullptr && (argv[i][0] != '-' || argv[i][1] == '\0')) {
            // Takes the first name only. A second one fails the null test and ends in the usage
            // message below.
            path = argv[i];
        } else {
            std::fprintf(stderr, "skerryhollow: --book-dump needs BOOK --color white|black\n");
            return kUsage;
        }
    }
    if (path == nullptr || colour < 0) {
        std::fprintf(stderr, "skerryhollow: --book-dump needs BOOK --color white|black\n");
        return kUsage;
    }
    InitRays();
    InitKeys();
    // Asked before the heading is printed, so a file that is no book leaves standard output empty.
    const BookFileKind kind = KindOfBookFile(path);
    if (kind == BookFileKind::kUnreadable || kind == BookFileKind::kUnknown) {
        std::fprintf(stderr, kind == BookFileKind::kUnreadable ? "skerryhollow: cannot read book file %s\n"
                                                                : "skerryhollow: %s is no book (neither native nor Polyglot)\n",
                     path);
        return kFailed;
    }
    std::printf("Dump of \"%s\" for %s.\n", path, colour == WHITE ? "white" : "black");
    // The lines come one at a time through the callback and are printed as they arrive, not
    // collected first.
    const int ok = DumpBookLines(path, colour, [](const std::string& text) { std::printf("%s\n", text.c_str()); });
    if (!ok) {
        std::fprintf(stderr, "skerryhollow: %s is no book (neither native nor Polyglot)\n", path);
        return kFailed;
    }
    return 0;
}

}  // namespace

// Needs at least one word after the program's name, as argv[1] is read without a test. The result
// is the exit status, or START_ENGINE when the caller is to go on and run the engine.
int RunCommandLine(int argc, char** argv) {
    if (std::strcmp(argv[1], "--merge-book") == 0) return MergeBookCommand(argc, argv);
    if (std::strcmp(argv[1], "--join-counts") == 0) return JoinCountsCommand(argc, argv);
    if (std::strcmp(argv[1], "--book-info") == 0) return BookInfoCommand(argc, argv);
    if (std::strcmp(argv[1], "--book-dump") == 0) return BookDumpCommand(argc, argv);
    const char* option = argv[1];
    if (std::strcmp(option, "--makebook") == 0) return MakeBook(argc, argv);
    if (std::strcmp(option, "--bench") == 0) return RunBenchCommand(argc, argv);
    // The two limits may stand before --epd, so they lead to the same command, which gets the
    // whole command line to sort out.
    if (std::strcmp(option, "--epd") == 0 || std::strcmp(option, "--movetime") == 0 ||
        std::strcmp(option, "--depth") == 0)
        return RunEpdCommand(argc, argv);
    if (std::strcmp(option, "--book") == 0) {
        // The engine as without options, with this book over the configured one.
        if (argc != 3 || SetCommandLineBook(argv[2]) == 0) {
            std::fprintf(stderr, "skerryhollow: --book needs one book file and nothing after it\n");
            std::fprintf(stderr, "Try 'skerryhollow --help'.\n");
            return kUsage;
        }
        // No exit status but a sign to the caller: the book has been set, and the engine should
        // start as usual.
        return START_ENGINE;
    }
    if (std::strcmp(option, "--help") == 0 || std::strcmp(option, "-h") == 0) {
        // Help that was asked for goes to standard output, where it can be piped. After a mistake
        // the same text goes to standard error.
        PrintUsage(stdout);
        return 0;
    }
    if (std::strcmp(option, "--version") == 0) {
        std::printf("Skerryhollow %s (%s Build)\n", edition::kVersion, edition::kBuildDate);
        return 0;
    }
    std::fprintf(stderr, "skerryhollow: unknown option '%s'\n", option);
    std::fprintf(stderr, "Try 'skerryhollow --help'.\n");
    return kUsage;
}
