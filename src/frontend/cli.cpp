// Command-line options: compiling a book without prompts, for scripts and
// builds, and the usual --help and --version. Without options the program
// is the console engine, exactly as it always was.
#include <array>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board.h"
#include "book.h"
#include "edition.h"
#include "frontend.h"
#include "report.h"
#include "suites.h"

#if defined(_WIN32)
#include <io.h>
#define SKERRY_ISATTY(f) _isatty(_fileno(f))
#else
#include <unistd.h>
#define SKERRY_ISATTY(f) isatty(fileno(f))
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
constexpr long long kProgressEveryMs = 250;

using Clock = std::chrono::steady_clock;

long long MillisSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

void PrintUsage(std::FILE* to) {
    std::fprintf(to,
                 "Usage: skerryhollow [--makebook PGN BOOK [PLY] | --help | --version]\n"
                 "       skerryhollow --bench [DEPTH] | --epd FILE [--movetime MS] [--depth N]\n"
                 "\n"
                 "Without options the engine starts at its console prompt (type help there);\n"
                 "an interface starts it the same way and then speaks xboard or UCI.\n"
                 "\n"
                 "  --makebook PGN BOOK [PLY]  compile the games of the PGN file into the\n"
                 "                             opening book BOOK, each game up to and including\n"
                 "                             half-move PLY + 1 (default %d: every position the\n"
                 "                             engine asks its book about)\n"
                 "  --bench [DEPTH]            search the fixed bench positions (each to its own\n"
                 "                             depth, or to DEPTH) from a cleared table; the last\n"
                 "                             line is the node count, the search's signature\n"
                 "  --epd FILE                 run the EPD test suite FILE (bm or am records),\n"
                 "  --movetime MS, --depth N   each position searched MS milliseconds and/or to\n"
                 "                             depth N; prints each result and solved/total\n"
                 "  --help                     show this text\n"
                 "  --version                  show the version\n",
                 kDefaultPly);
}

// ---- --makebook --------------------------------------------------------

// State of one compilation, shared with the reporter's hooks.
struct Compilation {
    bool progress_wanted = false;  // stderr is a terminal
    bool line_open = false;        // a progress line is on the screen
    Clock::time_point start;
    long long last_drawn_ms = 0;
    bool summary_known = false;
    int games = 0;
};
Compilation run;

void EndProgressLine() {
    if (!run.line_open) return;
    std::fputc('\n', stderr);
    run.line_open = false;
}

void DrawProgress(int games, long long ms) {
    const double rate = ms > 0 ? games * 1000.0 / static_cast<double>(ms) : 0.0;
    std::fprintf(stderr, "\r%d games read, %.0f games per second ", games, rate);
    std::fflush(stderr);
    run.line_open = true;
    run.last_drawn_ms = ms;
}

void OnGameParsed(int games) {
    run.games = games;
    if (!run.progress_wanted) return;
    const long long ms = MillisSince(run.start);
    if (ms < kProgressAfterMs || ms - run.last_drawn_ms < kProgressEveryMs) return;
    DrawProgress(games, ms);
}

void OnBookCompiled(int games, uint32_t, const char*) {
    run.games = games;
    run.summary_known = true;
    if (run.line_open) DrawProgress(games, MillisSince(run.start));
    EndProgressLine();
}

// A game the compiler could not read to its end still gave its records up
// to there; worth a warning, not a failure.
void OnSkippedLongWord(int game, const char* word, int limit) {
    EndProgressLine();
    std::fprintf(stderr, "Skipping the rest of game %i: move word %s... is longer than %i characters\n", game, word,
                 limit);
}

void OnSkippedBadMove(int game, const char* word) {
    EndProgressLine();
    std::fprintf(stderr, "Skipping the rest of game %i: cannot play move %s\n", game, word);
}

void OnIllFormed() {
    EndProgressLine();
    std::fprintf(stderr, "ERROR!!! PGN file is ill-formed!\n");
}

void OnPieceNotFound() {
    EndProgressLine();
    std::fprintf(stderr, "Piece not found, PGN Error!\n");
}

// Standard output carries only the one summary line, so scripts can read it;
// warnings and progress go to standard error. Every other event is silent.
Reporter MakeBookReporter() {
    Reporter r{};
    r.pgn_ill_formed = OnIllFormed;
    r.pgn_piece_not_found = OnPieceNotFound;
    r.game_skipped_long_word = OnSkippedLongWord;
    r.game_skipped_bad_move = OnSkippedBadMove;
    r.game_parsed = OnGameParsed;
    r.book_compiled = OnBookCompiled;
    return r;
}

// A whole decimal number from 0 up.
bool ReadPly(const char* text, int& ply_limit) {
    if (text[0] < '0' || text[0] > '9') return false;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (*end != '\0' || v > INT_MAX) return false;
    ply_limit = static_cast<int>(v);
    return true;
}

long FileSize(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return -1;
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    std::fclose(f);
    return size;
}

int MakeBook(int argc, char** argv) {
    if (argc < 4 || argc > 5) {
        std::fprintf(stderr, "skerryhollow: --makebook needs a PGN file, a book file and optionally a ply limit\n");
        PrintUsage(stderr);
        return kUsage;
    }
    const char* pgn = argv[2];
    const char* book = argv[3];
    int ply_limit = kDefaultPly;
    if (argc == 5 && !ReadPly(argv[4], ply_limit)) {
        std::fprintf(stderr, "skerryhollow: bad ply limit '%s': give a whole number from 0 up\n", argv[4]);
        return kUsage;
    }
    // The compiler says only whether it failed; the input is checked first so
    // that the message can tell which file was at fault.
    std::FILE* in = std::fopen(pgn, "rb");
    if (in == nullptr) {
        std::fprintf(stderr, "skerryhollow: cannot read PGN file %s\n", pgn);
        return kFailed;
    }
    std::fclose(in);

    // The compiler needs the board and its keys, nothing else of the engine.
    InitRays();
    InitKeys();
    run = Compilation{};
    run.progress_wanted = SKERRY_ISATTY(stderr) != 0;
    run.start = Clock::now();
    static const Reporter kMakeBookReporter = MakeBookReporter();
    reporter = &kMakeBookReporter;
    const int ok = MakeBookFromPgn(pgn, book, ply_limit);
    reporter = nullptr;
    EndProgressLine();
    if (ok == 0) {
        std::fprintf(stderr, "skerryhollow: cannot write book file %s\n", book);
        return kFailed;
    }
    const long size = FileSize(book);
    const long records = size >= BOOK_HEADER_SIZE ? (size - BOOK_HEADER_SIZE) / BOOK_RECORD_SIZE : 0;
    if (run.summary_known)
        std::printf("%s: %ld records from %d games (ply limit %d)\n", book, records, run.games, ply_limit);
    else
        std::printf("%s: %ld records (ply limit %d)\n", book, records, ply_limit);
    return 0;
}

}  // namespace

int RunCommandLine(int argc, char** argv) {
    const char* option = argv[1];
    if (std::strcmp(option, "--makebook") == 0) return MakeBook(argc, argv);
    if (std::strcmp(option, "--bench") == 0) return RunBenchCommand(argc, argv);
    if (std::strcmp(option, "--epd") == 0 || std::strcmp(option, "--movetime") == 0 ||
        std::strcmp(option, "--depth") == 0)
        return RunEpdCommand(argc, argv);
    if (std::strcmp(option, "--help") == 0 || std::strcmp(option, "-h") == 0) {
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
