// Playing from Polyglot books: which files are taken for one, what a damaged
// one reports and keeps, the weighted choice, and the book chosen by --book,
// by the configuration file and by the UCI BookFile option in the whole
// program.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

namespace fs = std::filesystem;
using testutil::Captured;

// Keys of the format description's test positions.
constexpr uint64_t kStartKey = 0x463b96181691fc9cULL;
constexpr uint64_t kAfterE4Key = 0x823c9b50fd114196ULL;

// Moves as the format codes them, written out by hand: from-square << 6 |
// to-square (a1 = 0 .. h8 = 63), promotion in bits 12-14.
constexpr uint16_t Code(int from, int to) { return static_cast<uint16_t>(from << 6 | to); }
constexpr int kE2 = 12, kE4 = 28, kE5 = 36, kD2 = 11, kD4 = 27, kG1 = 6, kF3 = 21, kE7 = 52;
constexpr uint16_t kE2E4 = Code(kE2, kE4);
constexpr uint16_t kD2D4 = Code(kD2, kD4);
constexpr uint16_t kG1F3 = Code(kG1, kF3);
constexpr uint16_t kE2E5 = Code(kE2, kE5);  // no such move from the start

using Entry = testutil::PolyglotTestEntry;
using testutil::PolyglotBytes;

// The start position 3 : 1 for e4 over d4, and one reply to 1.e4.
const std::vector<Entry> kGoodBook = {
    {kStartKey, kE2E4, 3}, {kStartKey, kD2D4, 1}, {kAfterE4Key, Code(kE7, kE5), 5}};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c != '\n') {
            line += c;
            continue;
        }
        lines.push_back(line);
        line.clear();
    }
    return lines;
}

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// Loads books as start-up does, from a folder of its own; no book is left
// behind for other tests.
class PolyglotPlayTest : public testing::Test {
protected:
    void SetUp() override {
        testutil::ResetEngine();
        saved_dir_ = fs::current_path();
        fs::current_path(testutil::TempDir());
    }
    void TearDown() override {
        Captured([] { FreeBook(); });
        NewGame(1);
        fs::current_path(saved_dir_);
    }
    // Writes `bytes` as b.bin, sizes and loads it; returns what loading printed.
    static std::string Load(const std::string& bytes) {
        testutil::WriteFile("b.bin", bytes);
        return Captured([] {
            ASSERT_EQ(AllocateBook("b.bin"), 1);
            LoadBook("b.bin", nullptr);
        });
    }
    // The moves the listing offers here, as text with their weights; a move
    // not legal here is listed with weight 0.
    static std::map<std::string, uint64_t> Offered() {
        std::array<PolyglotBookMove, BOOK_LIST_SIZE> moves{};
        int distinct = 0;
        uint64_t total = 0;
        ListPolyglotMoves(moves, &distinct, &total);
        std::map<std::string, uint64_t> offered;
        for (int i = 0; i < distinct; ++i)
            if (moves[static_cast<size_t>(i)].move != 0)
                offered[testutil::MoveText(moves[static_cast<size_t>(i)].move)] = moves[static_cast<size_t>(i)].weight;
        return offered;
    }

private:
    fs::path saved_dir_;
};

}  // namespace

// Native books keep loading exactly as before; everything else is read as
// a Polyglot book, whatever its name.
TEST_F(PolyglotPlayTest, FormatIsToldByContent) {
    const std::string header = testutil::kBookHeader;
    struct Case {
        const char* what;
        std::string bytes;
        LoadFormat format;
    };
    const std::vector<Case> cases = {
        {"native book", testutil::BookBytes({{1, 2}}), LoadFormat::kNative},
        {"native, other text around 3.00", testutil::BookBytes({{1, 2}}, "{book io version: 3.00!"),
         LoadFormat::kNative},
        {"native, other version", testutil::BookBytes({{1, 2}}, "[Book IO Version: 2.00]"), LoadFormat::kNative},
        {"cut-off native header", header.substr(0, 5), LoadFormat::kNative},
        {"empty file", "", LoadFormat::kNative},
        {"zeros", std::string(64, '\0'), LoadFormat::kNative},
        {"Polyglot book", PolyglotBytes(kGoodBook), LoadFormat::kPolyglot},
        {"one entry, shorter than a native header", PolyglotBytes({{kStartKey, kE2E4, 1}}), LoadFormat::kPolyglot},
        {"a few stray bytes", "\x46\x3b\x96", LoadFormat::kPolyglot},
    };
    for (const Case& c : cases) {
        testutil::WriteFile("book.skb", c.bytes);  // the name says native: it is not looked at
        EXPECT_EQ(LoadFormatOf("book.skb"), c.format) << c.what;
    }
    EXPECT_EQ(LoadFormatOf("missing.bin"), LoadFormat::kNative);  // the native messages report it
}

// Each damage: its message, and play goes on with the good entries only.
TEST_F(PolyglotPlayTest, DamagedFilesReportAndKeepTheGoodEntries) {
    const std::string good = PolyglotBytes(kGoodBook);
    const std::map<std::string, uint64_t> all = {{"e2e4", 3}, {"d2d4", 1}};
    struct Case {
        const char* what;
        std::string bytes;
        std::string messages;  // before the loaded line
        std::map<std::string, uint64_t> offered;
    };
    const std::vector<Case> cases = {
        {"well formed", good, "", all},
        {"cut in an entry", good + "12345", "Book file b.bin: bytes after the last whole 16-byte entry, ignored: 5.\n",
         all},
        {"keys out of order",
         PolyglotBytes({{kAfterE4Key, Code(kE7, kE5), 5}, {kStartKey, kD2D4, 1}, {kStartKey, kE2E4, 3}}),
         "Book file b.bin: entries out of key order, sorted: 1.\n", all},
        {"weight 0", PolyglotBytes({{kStartKey, kE2E4, 0}, {kStartKey, kD2D4, 1}, {kStartKey, kG1F3, 0}}),
         "Book file b.bin: entries of weight 0, left out: 2.\n", {{"d2d4", 1}}},
        {"codes that name no move",
         PolyglotBytes({{kStartKey, Code(kE2, kE2), 7}, {kStartKey, kD2D4, 1}, {kStartKey, 0x5000 | kE2E4, 7},
                        {kStartKey, 0x8000 | kE2E4, 7}}),
         "Book file b.bin: entries that name no move, left out: 3.\n", {{"d2d4", 1}}},
        {"a move not legal here", PolyglotBytes({{kStartKey, kE2E5, 9}, {kStartKey, kD2D4, 1}}), "", {{"d2d4", 1}}},
        {"everything at once",
         PolyglotBytes({{kAfterE4Key, Code(kE7, kE5), 5}, {kStartKey, kE2E4, 0}, {kStartKey, kD2D4, 2},
                        {kStartKey, Code(kD2, kD2), 1}}) +
             "x",
         "Book file b.bin: bytes after the last whole 16-byte entry, ignored: 1.\n"
         "Book file b.bin: entries out of key order, sorted: 1.\n"
         "Book file b.bin: entries of weight 0, left out: 1.\n"
         "Book file b.bin: entries that name no move, left out: 1.\n",
         {{"d2d4", 2}}},
    };
    for (const Case& c : cases) {
        const std::string out = Load(c.bytes);
        EXPECT_EQ(out, "Openning book memory allocated.\nBook size: " + std::to_string(c.bytes.size() / 16) +
                           "\tBook memory footprint: 0.00 MB\n" + c.messages + "Opening book b.bin loaded!\n")
            << c.what;
        NewGame(1);
        EXPECT_EQ(Offered(), c.offered) << c.what;
        // Whatever the book holds, the probe plays only a move it offers.
        SeedBookChoice(7);
        for (int i = 0; i < 50; ++i) {
            int32_t move = 0;
            Captured([&move] { move = ProbeBook(); });
            ASSERT_NE(move, 0) << c.what;
            EXPECT_EQ(IsPlayableMove(move), 1) << c.what;
            EXPECT_TRUE(c.offered.count(testutil::MoveText(move)) == 1) << c.what << ": " << testutil::MoveText(move);
        }
    }
}

// Moves the position does not allow are skipped, with a word; when nothing
// is left the probe gives no move and the search takes over.
TEST_F(PolyglotPlayTest, IllegalMovesAreSkippedAndNeverPlayed) {
    Load(PolyglotBytes({{kStartKey, kE2E5, 9}, {kStartKey, Code(kE2, 20), 1}}));  // e2e5, e2e3
    NewGame(1);
    SeedBookChoice(3);
    int32_t move = 0;
    EXPECT_EQ(Captured([&move] { move = ProbeBook(); }),
              "Book moves not legal in this position, skipped: 1.\n"
              "Choosing move e2e3 (weight 1 of 1) from 1 possible moves in book.\n");
    EXPECT_EQ(testutil::MoveText(move), "e2e3");

    Load(PolyglotBytes({{kStartKey, kE2E5, 9}, {kStartKey, Code(kE7, kE5), 1}}));  // e7e5 is Black's
    NewGame(1);
    EXPECT_EQ(Captured([&move] { move = ProbeBook(); }), "Book moves not legal in this position, skipped: 2.\n");
    EXPECT_EQ(move, 0);
    // The search then plays a move of its own.
    testutil::search_limits.depth = 1;
    testutil::ThinkSilently();
    EXPECT_EQ(IsPlayableMove(pv[0][0]), 1);
}

// A file beyond the bound is not read at all (this one is sparse: nothing is
// on the disk but its first entry).
TEST_F(PolyglotPlayTest, HugeFileIsRefusedUnread) {
    testutil::WriteFile("b.bin", PolyglotBytes(kGoodBook));
    const auto length = static_cast<std::uintmax_t>(POLYGLOT_MAX_BYTES) + 16;
    fs::resize_file("b.bin", length);
    const std::string out = Captured([] {
        ASSERT_EQ(AllocateBook("b.bin"), 1);
        EXPECT_EQ(LoadBook("b.bin", "huge.bin"), 0);
    });
    EXPECT_EQ(out, "Openning book memory allocated.\nBook size: 0\tBook memory footprint: 0.00 MB\n"
                   "Book file huge.bin is too large: " +
                       std::to_string(length) + " bytes, more than 268435456. Playing without it.\n");
    EXPECT_EQ(PolyglotBookLoaded(), 0);
    EXPECT_EQ(Captured([] { EXPECT_EQ(ProbeBook(), 0); }), "");
}

// The choice follows the weights: with a seed the draws are repeatable, and
// over many the shares come out as the weights say.
TEST_F(PolyglotPlayTest, ChoiceIsInProportionToTheWeights) {
    Load(PolyglotBytes({{kStartKey, kE2E4, 600}, {kStartKey, kD2D4, 300}, {kStartKey, kG1F3, 100}}));
    NewGame(1);
    const auto draw = [](int n) {
        std::vector<std::string> picked;
        const Reporter* shown = reporter;
        reporter = nullptr;
        for (int i = 0; i < n; ++i) picked.push_back(testutil::MoveText(ProbeBook()));
        reporter = shown;
        return picked;
    };
    constexpr int kDraws = 20000;
    SeedBookChoice(12345);
    const std::vector<std::string> first = draw(kDraws);
    SeedBookChoice(12345);
    EXPECT_EQ(draw(kDraws), first);
    std::map<std::string, int> counts;
    for (const std::string& m : first) ++counts[m];
    EXPECT_EQ(counts.size(), 3u);
    // Within 1.5 points of 60, 30 and 10 per cent (about 4 standard deviations).
    EXPECT_NEAR(counts["e2e4"] / double(kDraws), 0.6, 0.015);
    EXPECT_NEAR(counts["d2d4"] / double(kDraws), 0.3, 0.015);
    EXPECT_NEAR(counts["g1f3"] / double(kDraws), 0.1, 0.015);
    // The native probe's generator is not drawn from.
    std::srand(99);
    const int expected = std::rand();
    std::srand(99);
    draw(10);
    EXPECT_EQ(std::rand(), expected);
}

// The listing's layout is the native one, weights in place of record counts.
TEST_F(PolyglotPlayTest, ConsoleListsWeightsAndShares) {
    const fs::path dir = fs::current_path();
    testutil::WriteFile(dir / "b.bin",
                        PolyglotBytes({{kStartKey, kE2E5, 4}, {kStartKey, kD2D4, 1}, {kStartKey, kE2E4, 3},
                                       {kAfterE4Key, Code(kE7, kE5), 5}}));
    testutil::WriteFile(dir / CONFIG_FILE_NAME, "#OPENING_BOOK_FILENAME b.bin\n");
    const auto r = testutil::RunProgram("bookmoves\ne2e4\nbookmoves\nd7d5\nbookmoves\nexit\n", dir);
    EXPECT_EQ(r.exit_code, 0);
    const std::string from = r.output.substr(r.output.find("Openning book"));
    EXPECT_EQ(from,
              "Openning book memory allocated.\n"
              "Book size: 4\tBook memory footprint: 0.00 MB\n"
              "Opening book b.bin loaded!\n"
              "Skerryhollow> Book moves: 3 entries, weight 4, 3 moves\n"
              "e2e5   -             4    0.0%  (not legal here)\n"
              "e2e4   e4            3   75.0%\n"
              "d2d4   d4            1   25.0%\n"
              "Skerryhollow> Skerryhollow> Book moves: 1 entries, weight 5, 1 moves\n"
              "e7e5   e5            5  100.0%\n"
              "Skerryhollow> Skerryhollow> No book moves for this position.\n"
              "Skerryhollow> Book memory freed.\n"
              "Transposition table memory freed.\n");
}

namespace {

// The program in `dir` with arguments and standard input.
struct ProgramRun {
    std::string out;
    std::string err;
    int status = -1;
};

ProgramRun RunWith(const fs::path& dir, const std::vector<std::string>& args, const std::string& input) {
    testutil::WriteFile(dir / "stdin.txt", input);
    std::string cmd = "cd '" + dir.string() + "' && timeout 240 '" SKERRY_PROGRAM "'";
    for (const std::string& a : args) cmd += " '" + a + "'";
    cmd += " < stdin.txt > stdout.txt 2> stderr.txt";
    const int status = std::system(cmd.c_str());
    ProgramRun r;
    r.out = testutil::ReadFile(dir / "stdout.txt");
    r.err = testutil::ReadFile(dir / "stderr.txt");
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string Repeat(const std::string& text, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += text;
    return s;
}

// The moves a run announced with `lead` ("Computer's move: ", "move ",
// "bestmove "), counted.
std::map<std::string, int> Announced(const std::string& out, const std::string& lead) {
    std::map<std::string, int> counts;
    for (const std::string& line : Lines(out))
        if (line.rfind(lead, 0) == 0) ++counts[line.substr(lead.size())];
    return counts;
}

// 1000 draws of a 3 : 1 choice: the share of e2e4 within 0.07 of 0.75 is 5
// standard deviations (a failure about once in three million runs); every
// move announced is one of the book's.
constexpr int kDraws = 1000;

void ExpectBookShares(const std::map<std::string, int>& counts, const std::string& what) {
    int total = 0;
    for (const auto& [move, n] : counts) {
        EXPECT_TRUE(move == "e2e4" || move == "d2d4") << what << ": " << move;
        total += n;
    }
    EXPECT_EQ(total, kDraws) << what;
    const auto e4 = counts.find("e2e4");
    const double share = e4 == counts.end() ? 0.0 : e4->second / double(kDraws);
    EXPECT_NEAR(share, 0.75, 0.07) << what;
}

class PolyglotPlayProgram : public testing::Test {
protected:
    void SetUp() override {
        dir_ = testutil::TempDir();
        testutil::WriteFile(dir_ / "games.bin", PolyglotBytes(kGoodBook));
    }
    fs::path dir_;
};

}  // namespace

// --book at the console: the configured book (here a missing one) gives way.
TEST_F(PolyglotPlayProgram, BookOptionAtTheConsole) {
    testutil::WriteFile(dir_ / CONFIG_FILE_NAME, "#OPENING_BOOK_FILENAME other.skb\n");
    // "on" lets the computer play White; each "undo" takes its move back and
    // it plays again.
    const ProgramRun r = RunWith(dir_, {"--book", "games.bin"}, "on\n" + Repeat("undo\n", kDraws - 1) + "exit\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("Book size: 3\tBook memory footprint: 0.00 MB\nOpening book games.bin loaded!\n"),
              std::string::npos)
        << r.out.substr(0, 800);
    EXPECT_EQ(r.out.find("other.skb"), std::string::npos);
    ExpectBookShares(Announced(r.out, "Computer's move: "), "console");
    EXPECT_EQ(Count(r.out, "Choosing move e2e4 (weight 3 of 4) from 2 possible moves in book.\n") +
                  Count(r.out, "Choosing move d2d4 (weight 1 of 4) from 2 possible moves in book.\n"),
              kDraws);
}

TEST_F(PolyglotPlayProgram, BookOptionUnderXboard) {
    const ProgramRun r =
        RunWith(dir_, {"--book", (dir_ / "games.bin").string()}, "xboard\n" + Repeat("new\ngo\n", kDraws) + "quit\n");
    EXPECT_EQ(r.status, 0);
    ExpectBookShares(Announced(r.out, "move "), "xboard");
}

TEST_F(PolyglotPlayProgram, ConfiguredBookUnderUci) {
    testutil::WriteFile(dir_ / CONFIG_FILE_NAME, "#OPENING_BOOK_FILENAME games.bin\n");
    // No "quit": one read ahead during a search would end the run at once;
    // the end of input ends it after every line.
    const ProgramRun r = RunWith(dir_, {}, "uci\n" + Repeat("position startpos\ngo depth 3\n", kDraws));
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("option name BookFile type string default games.bin\n"), std::string::npos);
    ExpectBookShares(Announced(r.out, "bestmove "), "ini, UCI");
    EXPECT_EQ(Count(r.out, "info string Choosing move "), kDraws);
}

// BookFile loads at once; a bad file is an info string, and the engine
// then plays without it (a search, not a book move). The input ends without
// "quit", which a search that reads ahead would act on at once.
TEST_F(PolyglotPlayProgram, BookFileOptionUnderUci) {
    testutil::WriteFile(dir_ / "torn.bin", PolyglotBytes(kGoodBook) + "abc");
    fs::create_directories(dir_ / "a folder");
    testutil::WriteFile(dir_ / "a folder" / "my book.bin", PolyglotBytes(kGoodBook));
    const std::string search = "position startpos\ngo depth 1\n";
    const ProgramRun r = RunWith(dir_, {},
                             "uci\nsetoption name BookFile value missing.bin\n" + search +
                                 "setoption name BookFile value torn.bin\n"
                                 "setoption name BookFile value <empty>\n" +
                                 search + "setoption name bookfile value a folder/my book.bin\nuci\n" +
                                 Repeat("position startpos\ngo depth 3\n", kDraws));
    EXPECT_EQ(r.status, 0);
    const std::string uci = r.out.substr(r.out.find("id name"));
    EXPECT_NE(uci.find("uciok\ninfo string Book file missing.bin not found.\ninfo depth 1 "), std::string::npos)
        << uci.substr(0, 2000);
    EXPECT_NE(uci.find("\ninfo string Book file torn.bin: bytes after the last whole 16-byte entry, ignored: 3.\n"
                       "info depth 1 "),
              std::string::npos)
        << uci.substr(0, 2000);
    EXPECT_NE(uci.find("option name BookFile type string default a folder/my book.bin\nuciok\n"), std::string::npos);
    std::map<std::string, int> counts = Announced(uci, "bestmove ");
    // The two searches without a book played their own first move.
    ASSERT_EQ(Count(uci, "info depth 1 "), 2);
    const std::vector<std::string> lines = Lines(uci);
    for (size_t i = 0, searches = 0; i < lines.size() && searches < 2; ++i) {
        if (lines[i].rfind("bestmove ", 0) != 0) continue;
        --counts[lines[i].substr(9)];
        ++searches;
    }
    for (auto it = counts.begin(); it != counts.end();) it = it->second == 0 ? counts.erase(it) : std::next(it);
    ExpectBookShares(counts, "BookFile");
}

TEST(PolyglotPlayCommandLine, BookOptionNeedsOneFile) {
    const fs::path dir = testutil::TempDir();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--book"}, std::vector<std::string>{"--book", "a.bin", "b.bin"},
          std::vector<std::string>{"--book", std::string(5000, 'x')}}) {
        const ProgramRun r = RunWith(dir, args, "exit\n");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "skerryhollow: --book needs one book file and nothing after it\nTry 'skerryhollow --help'.\n");
    }
}
