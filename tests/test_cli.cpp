// Command-line options: --makebook compiles without prompts and gives the
// same book as the console's makebookpgn; --help and --version; every wrong
// command line ends with a message and a non-zero status.
#include <filesystem>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

namespace fs = std::filesystem;

struct CliRun {
    std::string out;
    std::string err;
    int status = -1;
};

// Runs the program in `dir` with the arguments (each quoted) and no input.
CliRun RunWith(const fs::path& dir, const std::vector<std::string>& args) {
    std::string cmd = "cd '" + dir.string() + "' && '" SKERRY_PROGRAM "'";
    for (const std::string& a : args) cmd += " '" + a + "'";
    cmd += " < /dev/null > cli_out.txt 2> cli_err.txt";
    const int status = std::system(cmd.c_str());
    CliRun r;
    r.out = testutil::ReadFile(dir / "cli_out.txt");
    r.err = testutil::ReadFile(dir / "cli_err.txt");
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string LastLine(const std::string& text) {
    std::string s = text;
    if (!s.empty() && s.back() == '\n') s.pop_back();
    const std::size_t nl = s.rfind('\n');
    return nl == std::string::npos ? s : s.substr(nl + 1);
}

constexpr const char* kGames =
    "[Event \"one\"]\n\n1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 1-0\n\n"
    "[Event \"two\"]\n\n1. d4 d5 2. c4 e6 3. Nc3 Nf6 4. Bg5 Be7 0-1\n\n"
    "[Event \"three\"]\n\n1. e4 c5 2. Nf3 d6 3. d4 cxd4 4. Nxd4 Nf6 1/2-1/2\n";

TEST(CommandLine, VersionAndHelpPrintAndExit) {
    const fs::path dir = testutil::TempDir();
    CliRun r = RunWith(dir, {"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string("Skerryhollow ") + edition::kVersion + " (" + edition::kBuildDate + " Build)\n");
    EXPECT_EQ(r.err, "");
    r = RunWith(dir, {"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("Usage: skerryhollow [--makebook PGN BOOK [PLY] | --help | --version]\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("--makebook PGN BOOK [PLY]  compile"), std::string::npos);
    EXPECT_EQ(r.err, "");
    // Neither reads a configuration or touches a book.
    EXPECT_FALSE(fs::exists(dir / DEFAULT_BOOK_FILE));
}

struct BadLine {
    std::vector<std::string> args;
    int status;
    const char* message;  // expected in standard error
};

TEST(CommandLine, WrongCommandLinesFailWithAMessage) {
    const fs::path dir = testutil::TempDir();
    testutil::WriteFile(dir / "games.pgn", kGames);
    const std::vector<BadLine> cases = {
        {{"--bogus"}, 2, "skerryhollow: unknown option '--bogus'\n"},
        {{"-x"}, 2, "unknown option '-x'"},
        {{"--makebook"}, 2, "--makebook needs a PGN file, a book file"},
        {{"--makebook", "games.pgn"}, 2, "--makebook needs a PGN file, a book file"},
        {{"--makebook", "games.pgn", "out.skb", "20", "extra"}, 2, "--makebook needs"},
        {{"--makebook", "games.pgn", "out.skb", "ten"}, 2, "bad ply limit 'ten'"},
        {{"--makebook", "games.pgn", "out.skb", "-1"}, 2, "bad ply limit '-1'"},
        {{"--makebook", "games.pgn", "out.skb", "20x"}, 2, "bad ply limit '20x'"},
        {{"--makebook", "missing.pgn", "out.skb"}, 1, "skerryhollow: cannot read PGN file missing.pgn\n"},
        {{"--makebook", "games.pgn", "no/such/folder/out.skb"}, 1,
         "skerryhollow: cannot write book file no/such/folder/out.skb\n"},
    };
    for (const BadLine& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += a + " ";
        const CliRun r = RunWith(dir, c.args);
        EXPECT_EQ(r.status, c.status) << shown;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << shown << "\n" << r.err;
        // Nothing was written where a book was asked for.
        EXPECT_FALSE(fs::exists(dir / "out.skb")) << shown;
    }
}

// The same compiler as the console's: byte for byte the same book.
TEST(CommandLine, MakebookWritesTheBookTheConsoleCompiles) {
    const fs::path dir = testutil::TempDir();
    testutil::WriteFile(dir / "games.pgn", kGames);
    for (const char* ply : {"0", "3", "20"}) {
        const auto console = testutil::RunProgram(
            std::string("makebookpgn\ngames.pgn\nconsole.skb\n") + ply + "\nexit\n", dir);
        ASSERT_NE(console.output.find("Finished!"), std::string::npos);
        const CliRun r = RunWith(dir, {"--makebook", "games.pgn", "cli.skb", ply});
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string book = testutil::ReadFile(dir / "cli.skb");
        EXPECT_EQ(book, testutil::ReadFile(dir / "console.skb")) << "ply " << ply;
        const long records = static_cast<long>((book.size() - BOOK_HEADER_SIZE) / BOOK_RECORD_SIZE);
        // The summary is the last line of standard output.
        EXPECT_EQ(LastLine(r.out).rfind("cli.skb: " + std::to_string(records) + " records", 0), 0u) << r.out;
        EXPECT_NE(LastLine(r.out).find(std::string("(ply limit ") + ply + ")"), std::string::npos) << r.out;
    }
    // Without a ply limit: 20, every position the engine asks its book about.
    const CliRun r = RunWith(dir, {"--makebook", "games.pgn", "default.skb"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(testutil::ReadFile(dir / "default.skb"), testutil::ReadFile(dir / "cli.skb"));
    // Progress is for terminals only.
    EXPECT_EQ(r.err.find("games per second"), std::string::npos) << r.err;
}

// Arguments that are no option are ignored, as they always were: the console runs.
TEST(CommandLine, ArgumentsThatAreNoOptionStartTheConsole) {
    const fs::path dir = testutil::TempDir();
    testutil::WriteFile(dir / "stdin.txt", "exit\n");
    const int status = std::system(("cd '" + dir.string() + "' && '" SKERRY_PROGRAM
                                    "' games.pgn < stdin.txt > out.txt 2> err.txt")
                                       .c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
    const std::string out = testutil::ReadFile(dir / "out.txt");
    EXPECT_EQ(out.rfind("\nSKERRYHOLLOW\n", 0), 0u);
    EXPECT_EQ(LastLine(out), "Transposition table memory freed.");
}

}  // namespace
