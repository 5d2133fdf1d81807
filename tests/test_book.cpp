// The book file: its size arithmetic, allocation and loading with their
// messages, and the probe's weighted random choice.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "test_util.h"

namespace {

namespace fs = std::filesystem;

using testutil::BookBytes;
using testutil::Captured;
using Record = testutil::BookRecord;
constexpr const char* kHeader = testutil::kBookHeader;
constexpr int32_t kE2E4 = 402660364;  // 0x18001C0C
constexpr int32_t kD2D4 = 0x18001B0B;
constexpr int32_t kE7E8R = 805583924;  // 0x30043C34

std::string AllocationLines(int size, const char* megabytes) {
    return std::string("Openning book memory allocated.\nBook size: ") + std::to_string(size) +
           "\tBook memory footprint: " + megabytes + " MB\n";
}

// Works in a directory of its own (book names must fit the 40-character
// setting) and leaves the engine without a book table afterwards, so that
// no other test ever probes these records.
class BookTest : public testing::Test {
protected:
    void SetUp() override {
        testutil::ResetEngine();
        saved_name_ = book_file_name;
        saved_dir_ = fs::current_path();
        fs::current_path(testutil::TempDir());
    }
    void TearDown() override {
        Captured([] { FreeBook(); });
        book_file_name = saved_name_;
        fs::current_path(saved_dir_);
    }
    static void Configure(const char* name) { std::snprintf(book_file_name.data(), book_file_name.size(), "%s", name); }
    // Sizes the table from `name` and loads it, which must give `loaded`;
    // returns what both printed.
    // Standard output, then standard error (where only the missing-book line goes).
    static std::string Open(const char* name, int loaded = 1) {
        Configure(name);
        const testutil::Streams s = testutil::CapturedStreams([name, loaded] {
            ASSERT_EQ(AllocateBook(book_file_name.data()), 1);
            EXPECT_EQ(LoadBook(name, nullptr), loaded) << name;
        });
        return s.out + s.err;
    }

private:
    std::array<char, BOOK_NAME_SIZE> saved_name_{};
    fs::path saved_dir_;
};

}  // namespace

TEST_F(BookTest, EntryCountIsLengthInRecordsLessOne) {
    struct Case {
        std::uintmax_t length;
        int count505;
        int count504;
    };
    const std::vector<Case> cases = {
        {0, -1, -1}, {5, -1, -1}, {11, -1, -1}, {12, -1, 0}, {15, -1, 0}, {16, 0, 0},  {23, 0, 0},
        {24, 0, 1},  {31, 0, 1},  {32, 1, 1},   {71, 3, 4},  {87, 4, 6},  {92, 4, 6},  {23 + 1000 * 16, 1000, 1334},
    };
    for (const Case& c : cases) {
        testutil::WriteFile("b.skb", "");
        fs::resize_file("b.skb", c.length);
        EXPECT_EQ(BookEntryCount("b.skb"), edition::kIs504 ? c.count504 : c.count505) << c.length << " bytes";
    }
    EXPECT_EQ(BookEntryCount("missing.skb"), 1);
    EXPECT_EQ(BookEntryCount(""), 1);
}

TEST_F(BookTest, AllocationReportsSizeAndFootprint) {
    const int rec = BOOK_RECORD_SIZE;
    struct Case {
        std::uintmax_t records;
        const char* mb505;
        const char* mb504;
    };
    // Sparse files: only the length matters, nothing is read.
    for (const Case& c : std::vector<Case>{{4, "0.00", "0.00"}, {62500, "1.00", "0.75"}, {1000000, "16.00", "12.00"}}) {
        testutil::WriteFile("big.skb", "");
        fs::resize_file("big.skb", BOOK_HEADER_SIZE + c.records * rec);
        Configure("big.skb");
        std::string out = Captured([] { EXPECT_EQ(AllocateBook(book_file_name.data()), 1); });
        EXPECT_EQ(out, AllocationLines(static_cast<int>(c.records), edition::kIs504 ? c.mb504 : c.mb505));
        EXPECT_EQ(book_size, static_cast<int>(c.records));
        EXPECT_NE(book_table, nullptr);
    }
    // Without a file the table still gets one slot.
    Configure("none.skb");
    EXPECT_EQ(Captured([] { EXPECT_EQ(AllocateBook(book_file_name.data()), 1); }), AllocationLines(1, "0.00"));
    EXPECT_EQ(book_size, 1);
    EXPECT_EQ(Captured([] { FreeBook(); }), "Book memory freed.\n");
    EXPECT_EQ(book_table, nullptr);
    EXPECT_EQ(Captured([] { FreeBook(); }), "Book memory freed.\n");  // also when nothing is allocated
}

TEST_F(BookTest, FileShorterThanOneRecordIsAnEmptyBook) {
    // Counted as -1 slots, which start-up would fail to allocate; it is
    // taken as an empty book instead, and the program goes on.
    testutil::WriteFile("tiny.skb", "[Book");
    EXPECT_EQ(BookEntryCount("tiny.skb"), -1);
    // Too short for the header: no book, and loading says so as for a missing one.
    EXPECT_EQ(Open("tiny.skb", 0), AllocationLines(0, "0.00") + "Book file tiny.skb not found.\n");
    EXPECT_EQ(book_size, 0);
    EXPECT_EQ(Captured([] { EXPECT_EQ(ProbeBook(), 0); }), "");
}

TEST_F(BookTest, LoaderMessages) {
    const std::vector<Record> records = {{0x0123456789ABCDEFULL, kE2E4}, {42, kE7E8R}};
    struct Case {
        const char* what;
        std::string bytes;  // empty: no file at all
        int result;
        std::string message;  // %s stands for the name
        int loaded;           // records expected in the table
    };
    // A book that is not there is said on standard error, so that an
    // interface does not take the line for a program that failed to start.
    const auto on_stderr = [](const std::string& message) { return message.find("not found") != std::string::npos; };
    const std::string rejected =
        "Cannot read book file %s. The format is not supported by this version of Skerryhollow.\n"
        "Please provide a book with IO version: 3.00\n\n";
    const std::vector<Case> cases = {
        {"well formed", BookBytes(records), 1, "Opening book %s loaded!\n", 2},
        {"missing", "", 0, "Book file %s not found.\n", 0},
        {"short header", std::string(kHeader).substr(0, 22), 0, "Book file %s not found.\n", 0},
        {"other version", BookBytes(records, "[Book IO Version: 2.00]"), 0, rejected, 0},
        {"version 3.0x", BookBytes(records, "[Book IO Version: 3.01]"), 0, rejected, 0},
        {"header differs elsewhere", BookBytes(records, "{book io version: 3.00!"), 1, "Opening book %s loaded!\n", 2},
        {"trailing bytes", BookBytes(records) + "12345", 1, "Opening book %s loaded!\n", 2},
        {"header only", kHeader, 1, "Opening book %s loaded!\n", 0},
    };
    for (const Case& c : cases) {
        fs::remove("b.skb");
        if (!c.bytes.empty()) testutil::WriteFile("b.skb", c.bytes);
        // Sized from a larger file so that the table has room to spare.
        testutil::WriteFile("sizer.skb", BookBytes(std::vector<Record>(6, Record{7, 7})));
        Configure("sizer.skb");
        Captured([] { ASSERT_EQ(AllocateBook(book_file_name.data()), 1); });
        book_table[0] = BookEntry{99, 99, 0};
        int result = -1;
        const testutil::Streams out = testutil::CapturedStreams([&] { result = LoadBook("b.skb", nullptr); });
        std::string expected = c.message;
        for (std::size_t at; (at = expected.find("%s")) != std::string::npos;)
            expected = expected.substr(0, at) + "b.skb" + expected.substr(at + 2);
        EXPECT_EQ(on_stderr(c.message) ? out.err : out.out, expected) << c.what;
        EXPECT_EQ(on_stderr(c.message) ? out.out : out.err, "") << c.what;
        EXPECT_EQ(result, c.result) << c.what;
        for (int i = 0; i < c.loaded; ++i) {
            EXPECT_EQ(book_table[i].key, records[i].key) << c.what;
            EXPECT_EQ(book_table[i].move, records[i].move) << c.what;
        }
        // Whatever was rejected, the table reads as empty from its first record.
        if (c.loaded == 0) {
            EXPECT_EQ(book_table[0].key, 0u) << c.what;
        }
        EXPECT_EQ(book_table[c.loaded].key, 0u) << c.what;
    }
}

TEST_F(BookTest, EmptyNameIsNotFound) {
    Configure("");
    const testutil::Streams out = testutil::CapturedStreams([] {
        EXPECT_EQ(AllocateBook(book_file_name.data()), 1);
        EXPECT_EQ(LoadBook(book_file_name.data(), nullptr), 0);
    });
    EXPECT_EQ(out.out, AllocationLines(1, "0.00"));
    EXPECT_EQ(out.err, "Book file  not found.\n");
}

TEST_F(BookTest, ReservedBytesAreIgnoredAndLoadingStopsAtTheTableSize) {
    testutil::WriteFile("two.skb", BookBytes({{1, 1}, {2, 2}}));
    // The third record is the position on the board's (the initial position).
    const uint64_t here = board_key;
    testutil::WriteFile("five.skb",
                        BookBytes({{11, kE2E4}, {12, kD2D4}, {here, 3}, {14, 4}, {15, 5}}, kHeader, 0xDEADBEEF));
    Configure("two.skb");
    Captured([] { ASSERT_EQ(AllocateBook(book_file_name.data()), 1); });
    ASSERT_EQ(book_size, 2);
    EXPECT_EQ(Captured([] { EXPECT_EQ(LoadBook("five.skb", nullptr), 1); }), "Opening book five.skb loaded!\n");
    EXPECT_EQ(book_table[0].key, 11u);
    EXPECT_EQ(book_table[0].move, kE2E4);
    EXPECT_EQ(book_table[1].key, 12u);
    EXPECT_EQ(book_table[1].move, kD2D4);
    // The third record stays outside the two-slot table, so the probe cannot see it.
    EXPECT_EQ(Captured([] { EXPECT_EQ(ProbeBook(), 0); }), "");
}

TEST_F(BookTest, ProbeFindsNothingInAnEmptyOrForeignBook) {
    const uint64_t start = board_key;
    // No book file at all: one cleared slot.
    EXPECT_EQ(Open("none.skb", 0), AllocationLines(1, "0.00") + "Book file none.skb not found.\n");
    std::srand(5);
    EXPECT_EQ(Captured([] { EXPECT_EQ(ProbeBook(), 0); }), "");
    // A book without this position draws no random number.
    testutil::WriteFile("other.skb", BookBytes({{start ^ 1, kE2E4}, {start ^ 2, kD2D4}}));
    Captured([] { FreeBook(); });
    Open("other.skb");
    std::srand(5);
    EXPECT_EQ(Captured([] { EXPECT_EQ(ProbeBook(), 0); }), "");
    const int next = std::rand();
    std::srand(5);
    EXPECT_EQ(next, std::rand());
}

TEST_F(BookTest, ProbeChoosesAmongRecordsInTableOrder) {
    constexpr const char* kOther = "4k3/4P3/8/8/8/8/8/4K3 w - - 0 1";
    testutil::Fen(kOther);
    const uint64_t other = board_key;
    NewGame(1);
    const uint64_t k = board_key;  // the initial position
    // Matches at table positions 0, 2, 3 and 5: e2e4, e2e4, d2d4, e2e4.
    const std::vector<Record> records = {{k, kE2E4}, {other, kE7E8R}, {k, kE2E4}, {k, kD2D4}, {k ^ 2, 5}, {k, kE2E4}};
    const std::vector<int32_t> in_order = {kE2E4, kE2E4, kD2D4, kE2E4};
    testutil::WriteFile("w.skb", BookBytes(records));
    Open("w.skb");
    ASSERT_EQ(book_size, 6);
    int e2e4 = 0;
    for (unsigned seed = 1; seed <= 64; ++seed) {
        std::srand(seed);
        const int draw = std::rand() % 4;
        std::srand(seed);
        int32_t move = 0;
        const std::string out = Captured([&] { move = ProbeBook(); });
        EXPECT_EQ(out, "Choosing move " + std::to_string(draw + 1) + " from 4 possible moves in book.\n");
        EXPECT_EQ(move, in_order[static_cast<std::size_t>(draw)]) << "seed " << seed;
        e2e4 += move == kE2E4;
    }
    // Weighting by repetition: three of the four choices are e2e4.
    EXPECT_GT(e2e4, 32);
    EXPECT_LT(e2e4, 64);
    // Another position in the same book.
    testutil::Fen(kOther);
    EXPECT_EQ(Captured([] { EXPECT_EQ(ProbeBook(), kE7E8R); }), "Choosing move 1 from 1 possible moves in book.\n");
}

TEST_F(BookTest, ZeroKeyHidesLaterRecords) {
    const uint64_t k = board_key;
    testutil::WriteFile("z.skb", BookBytes({{k, kD2D4}, {k ^ 3, 1}, {0, 2}, {k, kE2E4}, {k, kE2E4}}));
    Open("z.skb");
    for (unsigned seed = 1; seed <= 8; ++seed) {
        std::srand(seed);
        EXPECT_EQ(Captured([] { EXPECT_EQ(ProbeBook(), kD2D4); }), "Choosing move 1 from 1 possible moves in book.\n");
    }
    // With no match before the zero key the position is not in the book.
    testutil::WriteFile("z2.skb", BookBytes({{k ^ 3, 1}, {0, 2}, {k, kE2E4}}));
    Captured([] { FreeBook(); });
    Open("z2.skb");
    EXPECT_EQ(Captured([] { EXPECT_EQ(ProbeBook(), 0); }), "");
}

namespace {

std::string From(const std::string& out, const std::string& marker) {
    const std::size_t at = out.find(marker);
    return at == std::string::npos ? "(no " + marker + ")\n" + out : out.substr(at);
}

}  // namespace

TEST(BookProgram, CompiledBookIsPlayedAfterTheNextStart) {
    const fs::path dir = testutil::TempDir();
    testutil::WriteFile(dir / "game.pgn", "[Event \"a\"]\n\n1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 1-0\n");
    const auto compiled = testutil::RunProgram("makebookpgn\ngame.pgn\nbook.skb\n3\nexit\n", dir);
    EXPECT_EQ(compiled.exit_code, 0);
    EXPECT_NE(compiled.output.find("Extract to ply: Games parsed: 1\nSuccessfully parsed 1 games in "),
              std::string::npos)
        << compiled.output;
    EXPECT_NE(compiled.output.find(" seconds.\nBook IO Version: 3.00\n\n\nFinished!\n\n"), std::string::npos);
    EXPECT_EQ(fs::file_size(dir / "book.skb"), edition::kIs504 ? 71u : 87u);

    // The running engine kept its table; the next start loads the new book.
    testutil::WriteFile(dir / CONFIG_FILE_NAME, "#OPENING_BOOK_FILENAME book.skb\n");
    const auto played = testutil::RunProgram("on\nexit\n", dir);
    EXPECT_EQ(played.exit_code, 0);
    EXPECT_EQ(shelltest::MaskTimes(From(played.output, "Openning book")),
              "Openning book memory allocated.\n"
              "Book size: 4\tBook memory footprint: 0.00 MB\n"
              "Opening book book.skb loaded!\n"
              "Skerryhollow> Choosing move 1 from 1 possible moves in book.\n"
              "Book T\n"
              "Computer's move: e2e4\n"
              "Skerryhollow> Book memory freed.\n"
              "Transposition table memory freed.\n");
}

TEST(BookProgram, StartsWithAnEmptyBookFromATinyFile) {
    const fs::path dir = testutil::TempDir();
    testutil::WriteFile(dir / "tiny.skb", "[Boo");
    testutil::WriteFile(dir / CONFIG_FILE_NAME, "#OPENING_BOOK_FILENAME tiny.skb\n");
    const auto run = testutil::RunProgram("exit\n", dir);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(From(run.output, "Openning book"),
              "Openning book memory allocated.\n"
              "Book size: 0\tBook memory footprint: 0.00 MB\n"
              "Skerryhollow> Book memory freed.\n"
              "Transposition table memory freed.\n");
    EXPECT_EQ(run.error, "Book file tiny.skb not found.\n");
}
