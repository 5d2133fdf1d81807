// Shared helpers for the test suite, one place for each: files and
// fixtures, running the program on a transcript, the in-process engine
// (reset, positions, snapshots, captured output), book files written by
// hand, and the expected texts of console transcripts.
#ifndef SKERRY_TEST_UTIL_H
#define SKERRY_TEST_UTIL_H

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "board.h"
#include "book.h"
#include "bookmaker.h"
#include "edition.h"
#include "eval.h"
#include "frontend.h"
#include "search.h"

namespace testutil {

// ---- Files ------------------------------------------------------------------

inline std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteFile(const std::filesystem::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// The folders TempDir made, removed when the test process ends (by the
// process that made them, not by a forked child that exits).
struct TempDirs {
    std::vector<std::filesystem::path> made;
    pid_t owner = getpid();
    ~TempDirs() {
        if (getpid() != owner) return;
        std::error_code ignored;
        for (const auto& dir : made) std::filesystem::remove_all(dir, ignored);
    }
};
inline TempDirs temp_dirs;

// A fresh, empty working directory for one test (the program reads its
// configuration file from the current directory).
inline std::filesystem::path TempDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = "skerry";
    if (info != nullptr) name += std::string("_") + info->test_suite_name() + "_" + info->name();
    for (char& c : name)
        if (c == '/') c = '_';
    // The process id keeps two test runs at once (two build folders) out of each other's folders.
    auto dir = std::filesystem::temp_directory_path() /
               (name + "_" + std::to_string(edition::kNumber) + "_" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    temp_dirs.made.push_back(dir);
    return dir;
}

inline std::filesystem::path Fixture(const std::string& name) { return std::filesystem::path(SKERRY_FIXTURES) / name; }

inline std::filesystem::path DataDir() { return std::filesystem::path(SKERRY_DATA_DIR); }

// ---- The whole program ------------------------------------------------------

struct RunResult {
    std::string output;
    std::string error;  // standard error: the start-up's "not found" lines, and nothing else
    int exit_code = -1;
};

// Runs the program with the given standard input in a directory of its own
// (or in `dir`) and returns everything it wrote to each stream.
inline RunResult RunProgram(const std::string& input, std::filesystem::path dir = {}) {
    if (dir.empty()) dir = TempDir();
    WriteFile(dir / "stdin.txt", input);
    const std::string cmd = "cd '" + dir.string() + "' && '" SKERRY_PROGRAM "' < stdin.txt > stdout.txt 2> stderr.txt";
    const int status = std::system(cmd.c_str());
    RunResult r;
    r.output = ReadFile(dir / "stdout.txt");
    r.error = ReadFile(dir / "stderr.txt");
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// The start-up's line for a missing book, which goes to standard error.
inline std::string BookNotFoundLine(const std::string& name = "iccf10k.skb") {
    return "Book file " + name + " not found.\n";
}

// Standard error without the start-up's line for a missing book: what a
// run that goes well leaves there (sanitizer reports, for one, would stay).
inline std::string WithoutBookNotFound(std::string text) {
    static const std::regex line("Book file [^\n]* not found\\.\n");
    return std::regex_replace(text, line, "");
}

// The program's command line: what it wrote to each stream and its exit status.
struct CliRun {
    std::string out;
    std::string err;
    int status = -1;
};

// Runs the program in `dir` with the arguments (each quoted) and no input.
inline CliRun RunArgs(const std::filesystem::path& dir, const std::vector<std::string>& args) {
    std::string cmd = "cd '" + dir.string() + "' && '" SKERRY_PROGRAM "'";
    for (const std::string& a : args) cmd += " '" + a + "'";
    cmd += " < /dev/null > cli_out.txt 2> cli_err.txt";
    const int status = std::system(cmd.c_str());
    CliRun r;
    r.out = ReadFile(dir / "cli_out.txt");
    r.err = ReadFile(dir / "cli_err.txt");
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Starts the program in `dir` on a pair of pipes, as an interface does:
// `to` writes its standard input, `from` reads its standard output, and its
// standard error goes to dir/stderr.txt. Returns its process id, or -1 (and
// no pipes) when it cannot be started. SIGPIPE is ignored from then on, so
// that an engine that has ended fails the test instead of killing it.
inline pid_t SpawnOnPipes(const std::filesystem::path& dir, int& to, int& from) {
    std::signal(SIGPIPE, SIG_IGN);
    int in[2];
    int out[2];
    if (pipe(in) != 0) return -1;
    if (pipe(out) != 0) {
        close(in[0]);
        close(in[1]);
        return -1;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        const int err = open((dir / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (chdir(dir.c_str()) != 0 || err < 0) _exit(126);
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err, 2);
        for (int fd : {in[0], in[1], out[0], out[1], err}) close(fd);
        execl(SKERRY_PROGRAM, SKERRY_PROGRAM, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    if (pid < 0) {
        close(in[1]);
        close(out[0]);
        return -1;
    }
    to = in[1];
    from = out[0];
    return pid;
}

// ---- The in-process engine --------------------------------------------------

// The limits of the searches a test runs itself; ResetEngine sets the defaults.
inline SearchLimits search_limits{};

// Brings the in-process engine to its start-up state with a small table.
inline void ResetEngine() {
    static bool initialised = false;
    if (!initialised) {
        table_memory_mb = AllocTable(1);
        InitRays();
        InitKeys();
        initialised = true;
    }
    game_limits = SearchLimits{};
    search_limits = SearchLimits{};
    reporter = &console_reporter;  // an in-process driver session leaves its own behind
    NewGame(1);
}

// Sets up a FEN record; fails the test when it is refused.
inline void Fen(const char* fen) { ASSERT_EQ(SetFen(fen), 1) << fen; }

// Plays space-separated coordinate moves as the console does; fails the
// test on a refusal.
inline void Play(const std::string& moves) {
    std::istringstream in(moves);
    std::string text;
    while (in >> text) {
        const int32_t id = FindLegalMove(text.c_str());
        ASSERT_NE(id, 0) << text;
        ASSERT_EQ(PlayGameMove(id, WhenHistoryFull::kRefuse), GameMoveResult::kPlayed) << text;
    }
}

inline std::string MoveText(int32_t id) { return MoveToText(Move::FromId(id)); }

// The piece of a FEN letter ("PNBRQK" White, "pnbrqk" Black); anything else
// is an empty square.
inline Cell CellOfLetter(char letter) {
    const bool black = letter >= 'a' && letter <= 'z';
    const char upper = black ? static_cast<char>(letter - 32) : letter;
    const char* at = upper == '\0' || upper == '.' ? nullptr : std::strchr(PIECE_LETTERS, upper);
    if (at == nullptr) return Cell{EMPTY, NO_COLOUR};
    return Cell{static_cast<int8_t>(at - PIECE_LETTERS), static_cast<int8_t>(black ? BLACK : WHITE)};
}

// The letter of a square as the board diagram shows it.
inline char LetterOfCell(const Cell& c) {
    const char letter = PIECE_LETTERS[c.piece];
    return c.colour == BLACK ? static_cast<char>(letter + 32) : letter;
}

// Sets up a FEN piece placement and the side to move through the board's
// set-up calls; the rights, the en-passant square and the counters stay as
// they were.
inline void Place(const std::string& placement, int side) {
    ClearBoard();
    int rank = 7;
    int file = 0;
    for (char ch : placement) {
        if (ch == '/') {
            --rank;
            file = 0;
        } else if (ch >= '1' && ch <= '8') {
            file += ch - '0';
        } else {
            const Cell c = CellOfLetter(ch);
            if (c.piece != EMPTY) PlaceMan(8 * rank + file, c.piece, c.colour);
            ++file;
        }
    }
    SetUpSide(side);
    FinishSetUp();
}

// Sets up the men of `cells` with `side` to move through the board's set-up
// calls; the rights, the en-passant square and the counters stay as they were.
inline void SetUpCells(std::array<Cell, 64> cells, int side) {  // a copy: board[] itself may be passed
    ClearBoard();
    for (int s = 0; s < 64; ++s)
        if (cells[s].colour != NO_COLOUR) PlaceMan(s, cells[s].piece, cells[s].colour);
    SetUpSide(side);
    FinishSetUp();
}

// Everything printed while `run` runs.
template <typename F>
std::string Captured(F&& run) {
    std::fflush(stdout);
    ::testing::internal::CaptureStdout();
    run();
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
}

// What `run` prints on each stream.
struct Streams {
    std::string out;
    std::string err;
};

template <typename F>
Streams CapturedStreams(F&& run) {
    std::fflush(stdout);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    run();
    std::fflush(stdout);
    Streams s;
    s.err = ::testing::internal::GetCapturedStderr();
    s.out = ::testing::internal::GetCapturedStdout();
    return s;
}

// Think with nothing shown, whatever reporter is installed.
inline SearchResult ThinkSilently(const SearchLimits& limits = search_limits) {
    const Reporter* const shown = reporter;
    reporter = nullptr;
    const SearchResult result = Think(limits);
    reporter = shown;
    return result;
}

// The whole position with its counters: what a refused, undone or
// abandoned operation must leave exactly as it was.
struct Snapshot {
    std::array<Cell, 64> cells;
    int side, other, rights, ep, fifty, ply_, hply_, base;
    uint64_t key;

    static Snapshot Take() {
        return {board, side_to_move, other_side, castle_rights, ep_square, fifty_count, ply, hply,
                history_base, board_key};
    }
    bool operator==(const Snapshot& o) const {
        return std::memcmp(cells.data(), o.cells.data(), sizeof(cells)) == 0 && side == o.side &&
               other == o.other && rights == o.rights && ep == o.ep && fifty == o.fifty && ply_ == o.ply_ &&
               hply_ == o.hply_ && base == o.base && key == o.key;
    }
};

// ---- Book files written by hand ---------------------------------------------

inline constexpr const char* kBookHeader = "[Book IO Version: 3.00]";

struct BookRecord {
    uint64_t key;
    int32_t move;
    bool operator==(const BookRecord&) const = default;
};

// The file layout written out byte by byte, independently of the engine's
// encoder: the header, then per record the key and the move, little-endian,
// and in 5.05 the reserved word.
inline std::string BookBytes(const std::vector<BookRecord>& records, const std::string& header = kBookHeader,
                             uint32_t reserved = 0) {
    std::string bytes = header;
    for (const BookRecord& r : records) {
        for (int i = 0; i < 8; ++i) bytes += static_cast<char>((r.key >> (8 * i)) & 0xFF);
        for (int i = 0; i < 4; ++i) bytes += static_cast<char>((static_cast<uint32_t>(r.move) >> (8 * i)) & 0xFF);
        if (!edition::kIs504)
            for (int i = 0; i < 4; ++i) bytes += static_cast<char>((reserved >> (8 * i)) & 0xFF);
    }
    return bytes;
}

// One Polyglot entry as a test writes it, and the file layout written out
// byte by byte, independently of the engine's encoder: every number
// big-endian.
struct PolyglotTestEntry {
    uint64_t key;
    uint16_t move;
    uint16_t weight;
    uint32_t learn = 0;
};

inline std::string PolyglotBytes(const std::vector<PolyglotTestEntry>& entries) {
    std::string bytes;
    const auto put = [&bytes](uint64_t v, int n) {
        for (int i = n - 1; i >= 0; --i) bytes += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    for (const PolyglotTestEntry& e : entries) {
        put(e.key, 8);
        put(e.move, 2);
        put(e.weight, 2);
        put(e.learn, 4);
    }
    return bytes;
}

}  // namespace testutil

// Skips the current test when the shared data folder is not beside the repository.
#define SKIP_WITHOUT_DATA()                                                               \
    do {                                                                                  \
        if (!std::filesystem::exists(testutil::DataDir()))                                \
            GTEST_SKIP() << "shared data folder not found: " << testutil::DataDir();      \
    } while (0)

// ---- Expected texts of console transcripts ----------------------------------

namespace shelltest {

inline const std::string kPrompt = "Skerryhollow> ";
inline const std::string kExitLines = "Book memory freed.\nTransposition table memory freed.\n";
inline const std::string kNoIni = "No skerryhollow_5_00.ini file found - setting INI keys to default values.\n";
inline const std::string kIniFound = "skerryhollow_5_00.ini found. Loading engine attributes.\n";

// Ranks 8 down to 1, files a to h: upper case White, lower case Black, '.' empty.
using Ranks = std::array<const char*, 8>;

inline constexpr Ranks kInitialRanks = {"rnbqkbnr", "pppppppp", "........", "........",
                                        "........", "........", "PPPPPPPP", "RNBQKBNR"};
inline constexpr Ranks kEmptyRanks = {"........", "........", "........", "........",
                                      "........", "........", "........", "........"};
inline constexpr Ranks kAfterE4Ranks = {"rnbqkbnr", "pppppppp", "........", "........",
                                        "....P...", "........", "PPPP.PPP", "RNBQKBNR"};
inline constexpr Ranks kBenchRanks = {".rb..rk.", "p....ppp", ".p.qp.n.", "...n..N.",
                                      "..pP....", "..P...P.", "PPQ..PBP", "R.B.R.K."};

inline std::string Banner() {
    return std::string("\nSKERRYHOLLOW\n------------\n") + "Version " + edition::kVersion + "\n" +
           edition::kBuildDate + " Build\n" +
           "Skerryhollow chess engine\n"
           "Plays at this prompt or under an xboard interface\n"
           "Written by the Skerryhollow developers\n"
           "Free to use, study and share\n"
           "\nType help for commands\n\n";
}

inline std::string TableLines(int mb) {
    return "Transposition table memory allocated.\nTable size: " + std::to_string(edition::TableSlots(mb)) +
           "\tTable memory footprint: " + std::to_string(mb) + " MB\n";
}

// The book lines on standard output when the configured book file does not
// exist (the line that says so goes to standard error: BookNotFoundLine).
inline std::string MissingBookLines() {
    return "Openning book memory allocated.\nBook size: 1\tBook memory footprint: 0.00 MB\n";
}

// Everything printed before the first prompt when no ini file and no book exist.
inline std::string Startup() { return Banner() + kNoIni + TableLines(4) + MissingBookLines(); }

// `n` prompts in a row: the output of n words that print nothing.
inline std::string Prompts(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += kPrompt;
    return s;
}

inline std::string Diagram(const Ranks& ranks) {
    std::string s = "\n\n";
    for (int r = 0; r < 8; ++r) {
        s += '\t';
        s += static_cast<char>('0' + 8 - r);
        s += "  ";
        for (int f = 0; f < 8; ++f) {
            s += ranks[r][f];
            s += ' ';
        }
        s += "\n";
    }
    return s + "\n\t   a b c d e f g h\n\n\n";
}

// The key of a position from the key tables (XOR of the occupied squares,
// en-passant and castling entries, and the side key for Black to move).
// Needs the key tables built (testutil::ResetEngine).
inline uint64_t KeyOf(const Ranks& ranks, int side, int castle, int ep) {
    uint64_t key = 0;
    for (int r = 0; r < 8; ++r) {
        for (int f = 0; f < 8; ++f) {
            const Cell c = testutil::CellOfLetter(ranks[r][f]);
            if (c.piece != EMPTY) key ^= piece_keys[c.piece][c.colour][8 * (7 - r) + f];
        }
    }
    key ^= ep_keys[ep] ^ castle_keys[castle];
    if (side == BLACK) key ^= side_key;
    return key;
}

inline std::string ZobristLine(uint64_t key) { return "\nZobrist key: " + std::to_string(key) + "\n"; }

// Replaces the clock-dependent figures of search and compiler output by "T":
// the book probe time, each iteration's time column, the execution time
// with its rate, and the compiler's elapsed seconds.
inline std::string MaskTimes(const std::string& text) {
    static const std::regex book(R"((.*Book) +\d[\d.e+-]*)");
    static const std::regex iteration(R"((^[ \d]\d  )(.{5})(.*))");
    static const std::regex execution(R"(Execution time: \S+ seconds, \S+ nodes per second)");
    static const std::regex parsed(R"((Successfully parsed \d+ games in )\S+( seconds\.))");
    static const std::regex perft(R"((Nodes searched: \d+ )\(.*\))");
    std::istringstream in(text);
    std::string out;
    std::string line;
    while (std::getline(in, line)) {
        if (std::regex_match(line, book)) {
            line = std::regex_replace(line, book, "$1 T");
        } else if (std::regex_match(line, iteration)) {
            line = std::regex_replace(line, iteration, "$1T$3");
        } else if (std::regex_match(line, execution)) {
            line = "Execution time: T";
        } else {
            line = std::regex_replace(line, parsed, "$1T$2");
            line = std::regex_replace(line, perft, "$1(T)");
        }
        out += line;
        if (!in.eof()) out += "\n";
    }
    return out;
}

}  // namespace shelltest

#endif  // SKERRY_TEST_UTIL_H
