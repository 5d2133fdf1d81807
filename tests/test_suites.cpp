// The program's --bench (the search benchmark's positions and signature) and
// --epd (test suites of bm/am records), run as a developer runs them.
#include <sys/wait.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "test_util.h"

using testutil::search_limits;

namespace {

namespace fs = std::filesystem;

using testutil::CliRun;

// The directory is new for each run, so the check below sees only what this run wrote. It is an
// EXPECT because a fatal assertion cannot be used in a function that returns a value; the result
// reaches the caller even when the check fails.
CliRun RunWith(const std::vector<std::string>& args) {
    const fs::path dir = testutil::TempDir();
    const CliRun r = testutil::RunArgs(dir, args);
    // Neither reads a configuration or writes anything beside its output.
    EXPECT_FALSE(fs::exists(dir / CONFIG_FILE_NAME));
    return r;
}

// Splits at each newline. A final newline adds no empty entry, but blank lines in between are
// kept, so "a\n\nb\n" gives "a", "" and "b". The tests index by line position and rely on this.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (const char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// The search benchmark's signature (bench/search_bench.cpp prints the same).
constexpr long long kBenchSignature = edition::kIs504 ? 36089794 : 36903925;

// The whole bench searches 36 million nodes: a matter of seconds in a
// release build, of many minutes under the sanitizers, where the next test
// checks the same lines at a smaller depth.
TEST(Bench, SearchesTheBenchPositionsToTheSignature) {
#if !defined(NDEBUG)
    // The skip returns from the test at once, so without NDEBUG the program is not even started.
    GTEST_SKIP() << "the whole bench runs in release builds only";
#endif
    const CliRun r = RunWith({"--bench"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> lines = Lines(r.out);
    // Two lines come before the rows and two after them: the total and the node count. The check
    // is fatal because the indexing below needs every one of these lines.
    ASSERT_EQ(lines.size(), BENCH_POSITIONS.size() + 4) << r.out;
    EXPECT_EQ(lines.back(), "Nodes searched: " + std::to_string(kBenchSignature));
    // One line per position at its depth; the nodes add up to the total line.
    const std::regex row(R"((\S+) +(\d+) +(\d+) +[0-9.]+ +\d+  [a-h][1-8][a-h][1-8][nbrq]?)");
    long long sum = 0;
    for (size_t i = 0; i < BENCH_POSITIONS.size(); ++i) {
        std::smatch m;
        // The whole line must match, not a part of it. Fatal, because the groups read next exist
        // only after a match: name, depth and nodes.
        ASSERT_TRUE(std::regex_match(lines[i + 2], m, row)) << lines[i + 2];
        EXPECT_EQ(m[1], BENCH_POSITIONS[i].name);
        EXPECT_EQ(std::stoi(m[2]), BENCH_POSITIONS[i].depth);
        sum += std::stoll(m[3]);
    }
    EXPECT_EQ(sum, kBenchSignature);
    // rfind with position 0 tries only the start of the line, so this is a prefix test.
    EXPECT_EQ(lines[lines.size() - 2].rfind("total ", 0), 0u);
    // The leading space keeps the figure from matching the tail of a longer number.
    const std::string total = std::string(" ").append(std::to_string(kBenchSignature));
    EXPECT_NE(lines[lines.size() - 2].find(total), std::string::npos);
}

TEST(Bench, ADepthSearchesEveryPositionToIt) {
    const CliRun r = RunWith({"--bench", "3"});
    EXPECT_EQ(r.status, 0);
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), BENCH_POSITIONS.size() + 4) << r.out;
    // The same searches in this process: each position at depth 3 from a
    // cleared table of the bench's size, at its history count.
    testutil::ResetEngine();
    // The slot a key falls into depends on the table's size, and the node counts with it, so the
    // size must equal the one the program searched with.
    ASSERT_EQ(ResizeTable(DEFAULT_TABLE_MB), 1);
    search_limits.use_book = false;
    long long total = 0;
    for (size_t i = 0; i < BENCH_POSITIONS.size(); ++i) {
        const BenchPosition& p = BENCH_POSITIONS[i];
        NewGame(1);
        ASSERT_EQ(SetFen(p.fen), 1);
        SetUpMoveCount(p.hply);
        FinishSetUp();
        ClearTable();
        search_limits.depth = 3;
        const long long searched = testutil::ThinkSilently().nodes;
        total += searched;
        // The name is padded to 11 columns and the depth fills five more: a name of five letters
        // gets six spaces, then "    3". A name longer than 11 would wrap the unsigned padding
        // count and make the string constructor throw.
        const std::string start = std::string(p.name) + std::string(11 - std::string(p.name).size(), ' ') + "    3";
        EXPECT_EQ(lines[i + 2].rfind(start, 0), 0u) << lines[i + 2];
        const std::string nodes = std::string(" ").append(std::to_string(searched)).append(" ");
        EXPECT_NE(lines[i + 2].find(nodes), std::string::npos) << lines[i + 2];
    }
    // The book switch and the table belong to the whole process and outlive this test, so both are
    // put back.
    search_limits.use_book = true;
    EXPECT_EQ(ResizeTable(1), 1);
    testutil::ResetEngine();
    EXPECT_EQ(lines.back(), "Nodes searched: " + std::to_string(total));
    // Equal totals would mean that the depth argument had changed nothing.
    EXPECT_NE(total, kBenchSignature);
}

TEST(Epd, CountsSolvedRecordsAndSkipsUnreadableOnes) {
    const CliRun r = RunWith({"--epd", testutil::Fixture("epd/small.epd").string(), "--depth", "3"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> lines = Lines(r.out);
    // One heading, the eleven lines listed below and the summary.
    ASSERT_EQ(lines.size(), 13u) << r.out;
    // The text is 20 characters long, so this says the heading ends with it.
    EXPECT_EQ(lines[0].find("depth 3 per position"), lines[0].size() - 20) << lines[0];
    // A bm record is solved when the move played is among those listed, an am record when it is
    // not. Ra8+ and Ra8 both match Ra8#, so the check or mate sign does not count.
    const std::vector<std::string> expected = {
        "mate.in.one  Ra8#     solved     (bm Ra8#)  depth 3  nodes ",
        "only.move    Kxg2     not solved (am Kxg2)  depth 3  nodes ",
        "wrong.bm     Ra8#     not solved (bm Kf1)  depth 3  nodes ",
        "avoided      Ra8#     solved     (am Kf1)  depth 3  nodes ",
        "either       Ra8#     solved     (bm Kf1 Ra8+)  depth 3  nodes ",
        "line 7: placement must have 8 ranks of 8 squares, skipped",
        "line 8: no bm or am operation, skipped",
        "line 9: a listed move is not legal here, skipped",
        "line 10: an operation without its semicolon, skipped",
        "line 11: the side not to move is in check, skipped",
        "line 12      Ra8#     solved     (bm Ra8)  depth 3  nodes ",
    };
    // Only the beginnings are compared, which leaves the node counts after "nodes " free.
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i + 1].rfind(expected[i], 0), 0u) << lines[i + 1];
    EXPECT_TRUE(std::regex_match(lines[12], std::regex(R"(Solved 4/6 in \d+\.\d s \(5 records skipped\))"))) << lines[12];
}

TEST(Epd, AMovetimeLimitsEachSearch) {
    // Here the limit comes before the file, the reverse of the test above.
    const CliRun r = RunWith({"--movetime", "50", "--epd", testutil::Fixture("epd/small.epd").string()});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(", 50 ms per position\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nSolved 4/6 in "), std::string::npos) << r.out;
}

TEST(Epd, TheSharedSuitesAreReadWhole) {
    SKIP_WITHOUT_DATA();
    // The number is the count of records searched, the figure after the slash; how many are solved
    // at depth 1 is left open.
    for (const auto& [file, count] : {std::pair{"wac.epd", 300}, std::pair{"bk.epd", 24}}) {
        const CliRun r = RunWith({"--epd", (testutil::DataDir() / file).string(), "--depth", "1"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.find("skipped"), std::string::npos) << r.out;
        EXPECT_TRUE(std::regex_search(r.out, std::regex("\nSolved \\d+/" + std::to_string(count) + " in ")))
            << r.out;
    }
}

TEST(SuitesCommandLine, WrongCommandLinesFailWithAMessage) {
    const std::string epd = testutil::Fixture("epd/small.epd").string();
    struct Bad {
        std::vector<std::string> args;
        // 2 for a command line that cannot be accepted, 1 for a well-formed one whose file cannot
        // be read.
        int status;
        const char* message;
    };
    const std::vector<Bad> cases = {
        {{"--bench", "0"}, 2, "--bench takes one optional depth"},
        {{"--bench", "deep"}, 2, "--bench takes one optional depth"},
        {{"--bench", "3", "4"}, 2, "--bench takes one optional depth"},
        {{"--epd"}, 2, "bad or incomplete argument '--epd'"},
        {{"--epd", epd}, 2, "--epd needs a file and a limit"},
        {{"--depth", "3"}, 2, "--epd needs a file and a limit"},
        {{"--epd", epd, "--depth", "0"}, 2, "bad or incomplete argument '--depth'"},
        {{"--epd", epd, "--movetime", "soon"}, 2, "bad or incomplete argument '--movetime'"},
        {{"--epd", epd, "--depth", "3", "extra"}, 2, "bad or incomplete argument 'extra'"},
        {{"--epd", "missing.epd", "--depth", "3"}, 1, "cannot read EPD file missing.epd"},
    };
    for (const Bad& c : cases) {
        std::string name;
        for (const std::string& a : c.args) name += a + " ";
        SCOPED_TRACE(name);
        const CliRun r = RunWith(c.args);
        EXPECT_EQ(r.status, c.status);
        // Even a stray last argument after a complete command is refused before any result is
        // printed.
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

}  // namespace
