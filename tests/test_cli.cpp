// Command-line options: --makebook compiles without prompts and gives the
// same book as the console's makebookpgn; --help and --version; every wrong
// command line ends with a message and a non-zero status.
#include <filesystem>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

namespace fs = std::filesystem;

using testutil::CliRun;

CliRun RunWith(const fs::path& dir, const std::vector<std::string>& args) { return testutil::RunArgs(dir, args); }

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
    testutil::WriteFile(dir / "notes.txt", "my notes");
    fs::create_directory(dir / "folder");
    const std::vector<BadLine> cases = {
        {{"--bogus"}, 2, "skerryhollow: unknown option '--bogus'\n"},
        {{"-x"}, 2, "unknown option '-x'"},
        {{"--makebook"}, 2, "--makebook needs a PGN file, a book file"},
        {{"--makebook", "games.pgn"}, 2, "--makebook needs a PGN file, a book file"},
        // Every name but the last is a PGN file (a number last is the ply limit).
        {{"--makebook", "games.pgn", "out.skb", "20", "extra"}, 1, "skerryhollow: cannot read PGN file out.skb\n"},
        {{"--makebook", "games.pgn", "out.skb", "--ply", "ten"}, 2, "--ply needs a whole number"},
        {{"--makebook", "--ply"}, 2, "--ply needs a whole number"},
        {{"--makebook", "games.pgn", "out.skb", "--min-elo", "-5"}, 2, "--min-elo needs a whole number"},
        {{"--makebook", "--classic", "--min-elo", "2000", "games.pgn", "out.skb"}, 2, "--min-elo needs the standard"},
        {{"--makebook", "--ply", "3", "games.pgn", "out.skb", "5"}, 2, "the ply limit is given twice"},
        {{"--makebook", "--fast", "games.pgn", "out.skb"}, 2, "unknown option '--fast' of --makebook"},
        {{"--makebook", "games.pgn", "-"}, 2, "the book must be a file"},
        {{"--makebook", "folder", "out.skb"}, 1, "skerryhollow: PGN file folder is a folder\n"},
        {{"--makebook", "games.pgn", "games.pgn"}, 1, "the book games.pgn is the PGN file games.pgn itself"},
        {{"--makebook", "games.pgn", "notes.txt"}, 1, "notes.txt exists and is no book: not overwriting it"},
        {{"--makebook", "games.pgn", "out.skb", "-1"}, 2, "bad ply limit '-1'"},
        // Two numbers last: the first is no book's name, and out.skb is not read as PGN.
        {{"--makebook", "games.pgn", "out.skb", "20", "30"}, 2, "'20' is a number, not a book name"},
        {{"--makebook", "games.pgn", "--jobs", "0", "out.skb"}, 2, "--jobs needs a whole number from 1 up"},
        {{"--makebook", "games.pgn", "out.skb", "--jobs"}, 2, "--jobs needs a whole number from 1 up"},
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
        EXPECT_FALSE(fs::exists(dir / "20")) << shown;
        EXPECT_EQ(testutil::ReadFile(dir / "games.pgn"), kGames) << shown;
        EXPECT_EQ(testutil::ReadFile(dir / "notes.txt"), "my notes") << shown;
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

// Standard input, several files, options before or after the names: the
// book of the files' concatenation, with the summary of what was read.
TEST(CommandLine, MakebookTakesStandardInputSeveralFilesAndOptionsAnywhere) {
    const fs::path dir = testutil::TempDir();
    const std::string rated = "[WhiteElo \"2500\"]\n[BlackElo \"2450\"]\n\n1. c4 e5 2. Nc3 Nf6 3. Nf3 Nc6 1-0\n\n";
    const std::string odd = "[Event \"odd\"]\n\n1. e4 e5 2. Nf3 { [%clk 0:03:00] } Nc6 3. Xb5 a6 *\n\n";
    testutil::WriteFile(dir / "games.pgn", kGames);
    testutil::WriteFile(dir / "more.pgn", rated + odd);
    testutil::WriteFile(dir / "all.pgn", std::string(kGames) + "\n" + rated + odd);
    CliRun r = RunWith(dir, {"--makebook", "all.pgn", "all.skb", "4"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "all.skb: 24 records from 5 games (ply limit 4); 5 games read, 5 kept, 1 cut short\n");
    EXPECT_EQ(r.err, "Skipping the rest of game 5 of all.pgn: cannot read move Xb5\n");
    const std::string all = testutil::ReadFile(dir / "all.skb");
    const std::vector<std::vector<std::string>> lines = {
        {"--makebook", "games.pgn", "more.pgn", "two.skb", "4"},
        {"--makebook", "--ply", "4", "games.pgn", "more.pgn", "two.skb"},
        {"--makebook", "games.pgn", "--ply", "4", "more.pgn", "two.skb"},
        {"--makebook", "games.pgn", "-", "two.skb", "--ply", "4"},
    };
    for (const std::vector<std::string>& args : lines) {
        std::string cmd = "cd '" + dir.string() + "' && cat more.pgn | '" SKERRY_PROGRAM "'";
        for (const std::string& a : args) cmd += " '" + a + "'";
        ASSERT_EQ(std::system((cmd + " > out.txt 2> err.txt").c_str()), 0) << cmd;
        EXPECT_EQ(testutil::ReadFile(dir / "two.skb"), all) << cmd;
        EXPECT_EQ(LastLine(testutil::ReadFile(dir / "out.txt")).rfind("two.skb: 24 records from 5 games", 0), 0u);
        fs::remove(dir / "two.skb");
    }
    r = RunWith(dir, {"--makebook", "--min-elo", "2450", "all.pgn", "rated.skb"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "rated.skb: 6 records from 1 games (ply limit 20); 5 games read, 1 kept, 0 cut short\n");
    // The classic reader reads as it always did: the comment ends the game,
    // and the '[' inside it starts a "game" that stops at Xb5.
    r = RunWith(dir, {"--makebook", "--classic", "all.pgn", "classic.skb", "4"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "classic.skb: 23 records from 6 games (ply limit 4); 6 games read, 6 kept, 1 cut short\n");
    EXPECT_EQ(r.err, "Piece not found, PGN Error!\nSkipping the rest of game 6: cannot play move Xb5\n");
}

// A failed compile leaves the old book; a link to the PGN is no book.
TEST(CommandLine, MakebookKeepsTheOldBookAndThePgn) {
    const fs::path dir = testutil::TempDir();
    testutil::WriteFile(dir / "games.pgn", kGames);
    ASSERT_EQ(RunWith(dir, {"--makebook", "games.pgn", "book.skb"}).status, 0);
    const std::string book = testutil::ReadFile(dir / "book.skb");
    fs::create_directory(dir / "folder");
    CliRun r = RunWith(dir, {"--makebook", "games.pgn", "folder", "book.skb"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "skerryhollow: PGN file folder is a folder\n");
    EXPECT_EQ(testutil::ReadFile(dir / "book.skb"), book);
    fs::create_symlink("games.pgn", dir / "link.skb");
    r = RunWith(dir, {"--makebook", "games.pgn", "link.skb"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "skerryhollow: the book link.skb is the PGN file games.pgn itself: not overwriting it\n");
    EXPECT_EQ(testutil::ReadFile(dir / "games.pgn"), kGames);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".tmp") left.push_back(e.path().filename().string());
    EXPECT_TRUE(left.empty()) << left.front();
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
