// Regression cases for what the fuzz targets found: each input here once
// stopped the engine, hung it or corrupted its state.
#include <cstdio>
#include <cstring>
#include <string>

#include "test_util.h"

using testutil::search_limits;

namespace {

using testutil::Captured;

class Hardening : public ::testing::Test {
protected:
    void SetUp() override {
        testutil::ResetEngine();
        saved_name_ = book_file_name;
        search_limits.use_book = false;
    }
    void TearDown() override {
        book_file_name = saved_name_;
        search_limits.use_book = true;
        search_limits.time_ms = DEFAULT_MAX_TIME;
        search_limits.depth = DEFAULT_MAX_DEPTH;
        NewGame(1);
    }
    std::array<char, BOOK_NAME_SIZE> saved_name_{};
};

// A directory named as the book opens for reading but has no contents; its
// seek length once sized a table of 2^31 slots and start-up ended on the
// allocation failure.
TEST_F(Hardening, DirectoryNamedAsBookIsNoBook) {
    const auto dir = testutil::TempDir();
    EXPECT_EQ(BookEntryCount(dir.string().c_str()), 1);
    std::snprintf(book_file_name.data(), book_file_name.size(), "%s", ".");
    const std::string out = Captured([] { ASSERT_EQ(AllocateBook(book_file_name.data()), 1); });
    EXPECT_NE(out.find("Book size: 1\t"), std::string::npos) << out;
    EXPECT_EQ(LoadBook(".", nullptr), 0);
    EXPECT_EQ(ProbeBook(), 0);
}

TEST_F(Hardening, ProgramStartsWithADirectoryAsBook) {
    const auto dir = testutil::TempDir();
    testutil::WriteFile(dir / CONFIG_FILE_NAME, "#OPENING_BOOK_FILENAME .\n");
    const auto r = testutil::RunProgram("exit\n", dir);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.output.find("allocation failed"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Book size: 1\tBook memory footprint: 0.00 MB\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Skerryhollow> "), std::string::npos) << r.output;
}

// Positions no game reaches, loaded from FEN: the capture search alone ran
// for hours at depth 1, past any deadline. The search must now end at its
// deadline with the position given back.
TEST_F(Hardening, CaptureSearchEndsAtTheDeadline) {
    const char* const positions[] = {
        "KKKKKKKK/pppppppp/8/8/8/8/PPPPPPPP/kkkkkkkk b KQkq a3 99 30000",
        "QQQQQQQQ/qqqqqqqq/8/8/8/8/QQQQQQQQ/qqqqqqqq w - - 0 1",
    };
    for (const char* fen : positions) {
        SCOPED_TRACE(fen);
        ASSERT_EQ(SetFen(fen), 1);
        const uint64_t key = board_key;
        const int moves_played = hply;
        search_limits.depth = 1;
        search_limits.time_ms = 50;
        testutil::ThinkSilently();
        EXPECT_TRUE(timed_out);
        EXPECT_EQ(ply, 0);
        EXPECT_EQ(hply, moves_played);
        EXPECT_EQ(board_key, key);
        EXPECT_EQ(board_key, ComputeKey());
        // Stopped before its first root move finished: no move to announce.
        EXPECT_EQ(pv[0][0], 0);
    }
}

// The fuzz harnesses run the drivers through their line handlers: "quit"
// must come back as 0 instead of ending the process, and everything else
// must act as in the driver's own loop.
TEST_F(Hardening, XboardLineHandlerReportsQuit) {
    XboardResetState();
    ::testing::internal::CaptureStdout();
    XboardStart();
    EXPECT_EQ(XboardHandleLine("\n"), 1);
    EXPECT_EQ(XboardHandleLine("e2e4\n"), 1);
    EXPECT_EQ(hply, 1);
    EXPECT_EQ(XboardEngineToMove(), 1);  // the engine plays Black
    EXPECT_EQ(XboardHandleLine("force\n"), 1);
    EXPECT_EQ(XboardEngineToMove(), 0);
    EXPECT_EQ(XboardHandleLine("quit\n"), 0);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "\n");
    XboardResetState();
}

TEST_F(Hardening, UciLineHandlerReportsQuit) {
    ::testing::internal::CaptureStdout();
    UciStart();
    EXPECT_EQ(UciHandleLine("position startpos moves e2e4 e7e5"), 1);
    EXPECT_EQ(hply, 2);
    EXPECT_EQ(UciHandleLine("isready"), 1);
    EXPECT_EQ(UciHandleLine("quit"), 0);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("uciok\nreadyok\n"), std::string::npos) << out;
}

}  // namespace
