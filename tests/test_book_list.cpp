// The book listing: the moves the probe can pick for the position with their
// record counts, the same records the probe counts, and the console word
// "bookmoves" that prints them.
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

namespace fs = std::filesystem;

struct Record {
    uint64_t key;
    int32_t move;
};

// The file layout, written out by hand.
std::string BookBytes(const std::vector<Record>& records) {
    std::string bytes = "[Book IO Version: 3.00]";
    for (const Record& r : records) {
        for (int i = 0; i < 8; ++i) bytes += static_cast<char>((r.key >> (8 * i)) & 0xFF);
        for (int i = 0; i < 4; ++i) bytes += static_cast<char>((static_cast<uint32_t>(r.move) >> (8 * i)) & 0xFF);
        for (int i = 12; i < BOOK_RECORD_SIZE; ++i) bytes += '\0';
    }
    return bytes;
}

int32_t MoveId(int from, int to, int flags) {
    Move m;
    m.from = static_cast<int8_t>(from);
    m.to = static_cast<int8_t>(to);
    m.flags = static_cast<uint8_t>(flags);
    return m.id();
}

const int32_t kE2E4 = MoveId(12, 28, FLAG_PAWN | FLAG_DOUBLE);
const int32_t kD2D4 = MoveId(11, 27, FLAG_PAWN | FLAG_DOUBLE);
const int32_t kG1F3 = MoveId(6, 21, 0);
const int32_t kE2E5 = MoveId(12, 36, FLAG_PAWN);  // no move of any position

// The start position's records: e2e4 twice, d2d4 and an impossible e2e5 once
// each, another position between them, and a g1f3 that a zero key hides.
std::vector<Record> StartRecords(uint64_t start) {
    return {{start, kE2E4}, {start ^ 1, kG1F3}, {start, kD2D4}, {start, kE2E4},
            {start, kE2E5}, {0, kG1F3},         {start, kG1F3}};
}

class BookListTest : public testing::Test {
protected:
    void SetUp() override {
        testutil::ResetEngine();
        dir_ = testutil::TempDir();
    }
    void TearDown() override {
        ::testing::internal::CaptureStdout();
        FreeBook();
        ::testing::internal::GetCapturedStdout();
    }
    void Load(const std::vector<Record>& records) {
        const fs::path path = dir_ / "list.skb";
        testutil::WriteFile(path, BookBytes(records));
        ::testing::internal::CaptureStdout();
        ASSERT_EQ(AllocateBook(path.string().c_str()), 1);
        ASSERT_EQ(LoadBook(path.string().c_str(), nullptr), 1);
        ::testing::internal::GetCapturedStdout();
    }
    fs::path dir_;
};

TEST_F(BookListTest, CountsTheRecordsTheProbeCountsMergedByMove) {
    Load(StartRecords(board_key));
    std::array<BookMoveCount, BOOK_LIST_SIZE> moves{};
    int distinct = -1;
    EXPECT_EQ(ListBookMoves(moves, &distinct), 4);
    ASSERT_EQ(distinct, 3);
    EXPECT_EQ(moves[0].move, kE2E4);
    EXPECT_EQ(moves[0].records, 2);
    EXPECT_EQ(moves[1].move, kD2D4);
    EXPECT_EQ(moves[1].records, 1);
    EXPECT_EQ(moves[2].move, kE2E5);
    EXPECT_EQ(moves[2].records, 1);

    // The probe picks among exactly these, and reaches each of them.
    std::set<int32_t> picked;
    ::testing::internal::CaptureStdout();
    for (unsigned seed = 1; seed <= 200; ++seed) {
        std::srand(seed);
        picked.insert(ProbeBook());
    }
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(picked, (std::set<int32_t>{kE2E4, kD2D4, kE2E5}));
}

TEST_F(BookListTest, PositionOutsideTheBookOrNoBookListsNothing) {
    std::array<BookMoveCount, BOOK_LIST_SIZE> moves{};
    int distinct = -1;
    EXPECT_EQ(ListBookMoves(moves, &distinct), 0);  // no table at all
    EXPECT_EQ(distinct, 0);
    Load(StartRecords(board_key));
    ASSERT_EQ(MakeMove(kE2E4), 1);
    EXPECT_EQ(ListBookMoves(moves, &distinct), 0);
    EXPECT_EQ(distinct, 0);
}

// More distinct moves than the list holds: all count, the first ones are listed.
TEST_F(BookListTest, MovesBeyondTheListStillCount) {
    std::vector<Record> records;
    for (int i = 0; i < BOOK_LIST_SIZE + 10; ++i) records.push_back({board_key, 0x7F000000 + i});
    Load(records);
    std::array<BookMoveCount, BOOK_LIST_SIZE> moves{};
    int distinct = -1;
    EXPECT_EQ(ListBookMoves(moves, &distinct), BOOK_LIST_SIZE + 10);
    EXPECT_EQ(distinct, BOOK_LIST_SIZE);
    EXPECT_EQ(moves[BOOK_LIST_SIZE - 1].move, 0x7F000000 + BOOK_LIST_SIZE - 1);
}

// The console word, in the program, with the book found in its folder.
TEST_F(BookListTest, ConsoleWordListsMovesWithSharesAndSan) {
    const uint64_t start = board_key;
    testutil::WriteFile(dir_ / DEFAULT_BOOK_FILE, BookBytes(StartRecords(start)));
    const auto r = testutil::RunProgram("bookmoves\ne4\nbookmoves\nexit\n", dir_);
    using namespace shelltest;
    const std::string expected =
        Banner() + kNoIni + TableLines(4) +
        "Openning book memory allocated.\nBook size: 7\tBook memory footprint: 0.00 MB\n"
        "Opening book iccf10k.skb loaded!\n" +
        kPrompt +
        "Book moves: 4 records, 3 moves\n"
        "e2e4   e4            2   50.0%\n"
        "d2d4   d4            1   25.0%\n"
        "e2e5   -             1   25.0%  (not legal here)\n" +
        kPrompt + kPrompt + "No book moves for this position.\n" + kPrompt + kExitLines;
    EXPECT_EQ(r.output, expected);
    EXPECT_EQ(r.exit_code, 0);
}

}  // namespace
