// A book is a book: a file given as one by --book, the ini's
// OPENING_BOOK_FILENAME or UCI's BookFile loads only when it is a native
// book or plausibly a Polyglot one. Anything else is refused with one line
// that says what it is, and play goes on without a book; a native book
// whose header was damaged gets the native loader's "Cannot read" lines.
// Under xboard the user is told with "telluser".
#include <random>
#include <string>
#include <vector>

#include "../src/book/book_verdict.h"
#include "test_util.h"

namespace {

constexpr uint64_t kStartKey = 0x463b96181691fc9cULL;
constexpr uint64_t kAfterE4Key = 0x823c9b50fd114196ULL;
constexpr uint16_t kE2E4 = 12 << 6 | 28;
constexpr uint16_t kD2D4 = 11 << 6 | 27;
constexpr uint16_t kE7E5 = 52 << 6 | 36;

using Entry = testutil::PolyglotTestEntry;
using testutil::PolyglotBytes;

std::string RandomBytes(int n) {
    std::mt19937 gen(2027);
    std::string bytes;
    for (int i = 0; i < n; ++i) bytes += static_cast<char>(gen() & 0xFF);
    return bytes;
}

struct Case {
    const char* name;  // the file's name
    std::string bytes;
    // The lines its loading prints (console); empty: it loads.
    std::string refusal;
    bool loads;
};

std::vector<Case> Cases() {
    const Move e2e4{12, 28, 0, FLAG_PAWN | FLAG_DOUBLE};
    std::string native = testutil::BookBytes({{1, e2e4.id()}, {2, e2e4.id()}, {3, e2e4.id()}});
    std::string damaged = native;
    damaged.replace(0, 23, std::string(23, 'x'));  // the whole header overwritten
    const std::string cannot_read =
        "Cannot read book file old.skb. The format is not supported by this version of Skerryhollow.\n"
        "Please provide a book with IO version: 3.00\n\n";
    std::string elf = "\x7f" "ELF\x02\x01\x01" + std::string(57, '\0') + RandomBytes(400);
    std::string zst = "\x28\xb5\x2f\xfd" + RandomBytes(200);
    std::string random = RandomBytes(100);
    random[50] = '\0';
    return {
        {"games.pgn", "[Event \"x\"]\n[White \"a\"]\n\n1. e4 e5 2. Nf3 *\n",
         "games.pgn is no opening book: it is PGN text; compile it with --makebook\n", false},
        {"games.pgn.zst", zst,
         "games.pgn.zst is no opening book: it is compressed (zstd): decompress it, e.g. through zstdcat and -, and "
         "compile it with --makebook\n",
         false},
        {"prog", elf, "prog is no opening book: it is a program (ELF executable)\n", false},
        {"random.bin", random, "random.bin is no opening book: it is binary data (NUL bytes), not text\n", false},
        {"notes.txt", "my openings: e4 for White\n", "notes.txt is no opening book: it is text\n", false},
        {"tiny.bin", "abc", "tiny.bin is no opening book: it is too short for one (3 bytes)\n", false},
        {"old.skb", damaged, cannot_read, false},
        {"book.bin", PolyglotBytes({{kStartKey, kE2E4, 3}, {kStartKey, kD2D4, 1}, {kAfterE4Key, kE7E5, 5}}), "",
         true},
        {"sorted.bin", PolyglotBytes({{kAfterE4Key, kE7E5, 5}, {kStartKey, kD2D4, 1}, {kStartKey, kE2E4, 3}}),
         "Book file sorted.bin: entries out of key order, sorted: 1.\n", true},
    };
}


std::string LoadedLine(const char* name) { return std::string("Opening book ") + name + " loaded!\n"; }

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(BookRefusal, CommandLineIniAndBookFileAlike) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        const auto dir = testutil::TempDir();
        testutil::WriteFile(dir / c.name, c.bytes);
        // --book, with the console after it: the refusal and then the prompt.
        const testutil::CliRun cli = testutil::RunArgs(dir, {"--book", c.name});
        const std::string shown = c.refusal + (c.loads ? LoadedLine(c.name) : "");
        EXPECT_TRUE(Contains(cli.out, shown + shelltest::kPrompt)) << cli.out;
        // The ini: the same lines.
        testutil::WriteFile(dir / CONFIG_FILE_NAME, std::string("#OPENING_BOOK_FILENAME ") + c.name + "\n");
        const auto ini = testutil::RunProgram("quit\n", dir);
        EXPECT_TRUE(Contains(ini.output, shown + shelltest::kPrompt)) << ini.output;
        std::filesystem::remove(dir / CONFIG_FILE_NAME);
        // BookFile: each line an info string; a loaded book says nothing.
        const auto uci = testutil::RunProgram(std::string("uci\nsetoption name BookFile value ") + c.name +
                                                  "\nisready\nquit\n",
                                              dir);
        std::string info;
        if (!c.refusal.empty()) {
            std::string text = c.refusal;
            while (!text.empty() && text.back() == '\n') text.pop_back();
            // The native loader's two lines are one info string.
            const auto split = text.find("\nPlease");
            if (split != std::string::npos) text.replace(split, 1, " ");
            for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos;) text.replace(at, 1, "\ninfo string ");
            info = "info string " + text + "\n";
        }
        EXPECT_TRUE(Contains(uci.output, "uciok\n" + info + "readyok\n")) << uci.output;
        // Play goes on: with the book's move, or a search's.
        const auto play = testutil::RunArgs(dir, {"--book", c.name});
        EXPECT_EQ(play.status, 0);
    }
}

// Under xboard a book missing or refused is told with telluser, never in
// words holding "not found" (xboard's sign of a failed start).
TEST(BookRefusal, XboardTellsTheUser) {
    struct XCase {
        const char* ini;
        std::string bytes;
        std::string told;  // after the feature list
    };
    const std::vector<XCase> cases = {
        {"#OPENING_BOOK_FILENAME games.pgn\n", "[Event \"x\"]\n\n1. e4 e5 *\n",
         "telluser games.pgn is no opening book: it is PGN text; compile it with --makebook\n"},
        {"#OPENING_BOOK_FILENAME gone.bin\n", "", "telluser Book file gone.bin is not there: playing without a book.\n"},
        {"#OPENING_BOOK_FILENAME book.bin\n", PolyglotBytes({{kStartKey, kE2E4, 1}}), ""},
    };
    for (const XCase& c : cases) {
        SCOPED_TRACE(c.ini);
        const auto dir = testutil::TempDir();
        testutil::WriteFile(dir / CONFIG_FILE_NAME, c.ini);
        if (!c.bytes.empty()) testutil::WriteFile(dir / (c.bytes[0] == '[' ? "games.pgn" : "book.bin"), c.bytes);
        const auto r = testutil::RunProgram("xboard\nprotover 2\nquit\n", dir);
        EXPECT_TRUE(Contains(r.output, "feature done=1\n" + c.told + "Book memory freed.\n")) << r.output;
        const auto at = r.output.find("feature done=1\n");
        ASSERT_NE(at, std::string::npos);
        EXPECT_FALSE(Contains(r.output.substr(at), "not found"));
    }
}

// Random bytes of every small size are no book, not now and then but every
// time: a handful of entries can pass the order and move tests by chance.
TEST(BookRefusal, SmallRandomFilesAreNeverBooks) {
    const std::string path = (testutil::TempDir() / "random.bin").string();
    std::mt19937 gen(7);
    int taken = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        std::string bytes;
        const int size = 16 + static_cast<int>(gen() % 241);  // one to sixteen entries and a bit
        for (int i = 0; i < size; ++i) bytes += static_cast<char>(gen() & 0xFF);
        bytes[0] = static_cast<char>(0xC3);  // never a native header
        testutil::WriteFile(path, bytes);
        if (PolyglotVerdictOf(path.c_str()) == BookVerdict::kPolyglot) ++taken;
    }
    EXPECT_EQ(taken, 0);
}
