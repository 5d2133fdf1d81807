// Game-end adjudication, the repetition test and FEN loading.
#include <cstring>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

using testutil::Play;
using testutil::Snapshot;

std::string GameEndOutput(int* result) {
    return testutil::Captured([result] { *result = CheckGameEnd(); });
}

constexpr const char* kStart = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR";

class Rules : public ::testing::Test {
protected:
    void SetUp() override { testutil::ResetEngine(); }
};

// ---- Game end -------------------------------------------------------------

TEST_F(Rules, ResultLines) {
    struct Case {
        const char* fen;  // nullptr: the initial position
        const char* moves;
        const char* line;
    };
    const Case cases[] = {
        {nullptr, "f2f3 e7e5 g2g4 d8h4", "0-1 {-Black mates-}\n"},
        {"R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", "", "1-0 {-White mates-}\n"},
        {"k7/8/1Q6/8/8/8/8/2K5 b - - 0 1", "", "1/2-1/2 {-Stalemate-}\n"},
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "", "1/2-1/2 {-Stalemate-}\n"},
        {"4k3/8/8/8/8/8/8/4K2R w - - 99 50", "h1h2", "1/2-1/2 {Draw by fifty move rule}\n"},
        {"4k3/8/8/8/8/8/8/4K2R w - - 150 80", "", "1/2-1/2 {Draw by fifty move rule}\n"},
        // Mate and stalemate are decided before the fifty-move rule.
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 99 50", "a1a8", "1-0 {-White mates-}\n"},
        {"R5k1/5ppp/8/8/8/8/8/6K1 b - - 150 90", "", "1-0 {-White mates-}\n"},
        {"k7/8/1Q6/8/8/8/8/2K5 b - - 120 90", "", "1/2-1/2 {-Stalemate-}\n"},
        // The game goes on.
        {nullptr, "", ""},
        {nullptr, "e2e4 e7e5 d1h5 b8c6 f1c4 g8f6", ""},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 99 50", "e2e3", ""},  // a pawn move resets the count
        {"4k3/8/8/8/8/8/8/4K2R w - - 98 50", "h1h2", ""},
        {"r3k3/8/8/8/8/8/8/R3K3 w - - 99 50", "a1a8", ""},  // a capture resets the count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fen ? c.fen : "start") + " / " + c.moves);
        if (c.fen) {
            ASSERT_EQ(SetFen(c.fen), 1);
        } else {
            NewGame(0);
        }
        Play(c.moves);
        const Snapshot before = Snapshot::Take();
        int result = -1;
        EXPECT_EQ(GameEndOutput(&result), c.line);
        EXPECT_EQ(result, *c.line ? 1 : 0);
        EXPECT_TRUE(Snapshot::Take() == before);
    }
}

TEST_F(Rules, ThreefoldRepetitionByKnightShuffling) {
    const char* cycle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    // Count after each half-move: nothing while fifty_count <= 3, then one
    // more for every return to a position seen before.
    const int expected[] = {0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3};
    for (int i = 0; i < 12; ++i) {
        Play(cycle[i % 4]);
        EXPECT_EQ(RepetitionCount(), expected[i]) << "half-move " << i + 1;
        int result = -1;
        const std::string out = GameEndOutput(&result);
        if (i < 11) {
            EXPECT_EQ(result, 0) << "half-move " << i + 1;
            EXPECT_EQ(out, "");
        } else {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(out, "1/2-1/2 {Draw by repetition}\n");
        }
    }
    SetUpFiftyCount(3);
    EXPECT_EQ(RepetitionCount(), 0);
}

TEST_F(Rules, RepetitionLooksOnlyAtSquaresSinceTheLastReset) {
    // A pawn move ends the stretch: positions before it never count.
    Play("g1f3 g8f6 f3g1 f6g8 e2e3 e7e6 g1f3 g8f6 f3g1 f6g8");
    EXPECT_EQ(fifty_count, 4);
    EXPECT_EQ(RepetitionCount(), 1);
    // Castling rights play no part: the king and rook walking back count as a repetition.
    ASSERT_EQ(SetFen("r3k3/8/8/8/8/8/8/4K2R w K - 10 1"), 1);
    Play("h1h2 a8a7 h2h1 a7a8");
    EXPECT_EQ(castle_rights, 0);
    EXPECT_EQ(RepetitionCount(), 1);
}

TEST_F(Rules, RepetitionNeverReadsRecordsFromBeforeTheSetUp) {
    // Records left by an earlier game (here: all zeros, a1a1) must not count.
    for (auto& r : undo_history) r = UndoRecord{};
    ASSERT_EQ(SetFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 60 30"), 1);
    EXPECT_EQ(hply, 29);
    EXPECT_EQ(history_base, 29);
    EXPECT_EQ(RepetitionCount(), 0);
    Play("g1f3 g8f6 f3g1 f6g8");
    EXPECT_EQ(RepetitionCount(), 1);
    int result = -1;
    EXPECT_EQ(GameEndOutput(&result), "");
    // Take-back stops at the set-up too.
    for (int i = 0; i < 4; ++i) TakeBack();
    ply = 0;
    const Snapshot at_setup = Snapshot::Take();
    TakeBack();
    EXPECT_TRUE(Snapshot::Take() == at_setup);
}

TEST_F(Rules, AHugeFullMoveNumberIsSafe) {
    ASSERT_EQ(SetFen("4k3/8/8/8/8/8/8/4K2R w K - 0 5000"), 1);
    EXPECT_EQ(hply, 4999);
    EXPECT_EQ(HistoryHasRoom(), 1);
    Play("h1h2 e8e7 h2h1 e7e8 h1h2");
    EXPECT_EQ(hply, 5004);
    EXPECT_EQ(RepetitionCount(), 1);
    const uint64_t deep = Perft(3);
    for (int i = 0; i < 10; ++i) TakeBack();  // the last five find nothing to take back
    ply = 0;
    EXPECT_EQ(hply, 4999);
    EXPECT_EQ(board_key, ComputeKey());
    // Where the game stands in its history changes nothing about the tree.
    ASSERT_EQ(SetFen("4k3/8/8/8/8/8/7R/4K3 b - - 5 1"), 1);
    EXPECT_EQ(Perft(3), deep);
}

// ---- FEN ------------------------------------------------------------------

TEST_F(Rules, LoadFenGivesThePositionAfterE4) {
    Play("e2e4");
    const Snapshot played = Snapshot::Take();
    NewGame(1);
    ASSERT_EQ(LoadFen(testutil::Fixture("board/after_e4.fen").c_str()), 1);
    EXPECT_EQ(side_to_move, BLACK);
    EXPECT_EQ(other_side, WHITE);
    EXPECT_EQ(castle_rights, 15);
    EXPECT_EQ(ep_square, 20);
    EXPECT_EQ(fifty_count, 0);
    EXPECT_EQ(hply, 0);
    EXPECT_EQ(ply, 0);
    EXPECT_EQ(board_key, played.key);
    EXPECT_EQ(std::memcmp(board.data(), played.cells.data(), sizeof(board)), 0);
    if (!edition::kIs504) {
        EXPECT_EQ(board_key, 6584812993833740978ULL);
    }
}

TEST_F(Rules, FenFields) {
    struct Case {
        const char* fields;
        int side, rights, ep, fifty, hply_;
    };
    const Case cases[] = {
        {" w KQkq - 0 1", WHITE, 15, 64, 0, 0},
        {" w - - 0 1", WHITE, 0, 64, 0, 0},
        {" w Kq - 0 1", WHITE, 9, 64, 0, 0},
        {" w -Kq - 0 1", WHITE, 9, 64, 0, 0},
        {" W KQkq - 0 1", BLACK, 15, 64, 0, 0},
        {" white KQkq - 0 1", WHITE, 15, 64, 0, 0},
        {" b KQkq - 5 30", BLACK, 15, 64, 5, 29},
        {" w KQkq - 0 0", WHITE, 15, 64, 0, 0},
        {" w KQkq - 0 -7", WHITE, 15, 64, 0, 0},
        {" w KQkq e3 0 1", WHITE, 15, 20, 0, 0},
        {" b KQkq d6 0 1", BLACK, 15, 43, 0, 0},
        {" w KQkq e3x 3 4", WHITE, 15, 20, 3, 3},  // cut to its two characters
        {" w KQkq e4 0 1", WHITE, 15, 64, 0, 0},   // not a rank an en-passant square can be on
        {" w KQkq i3 0 1", WHITE, 15, 64, 0, 0},
        {" w KQkq e 0 1", WHITE, 15, 64, 0, 0},
        {" w KQkqKQkq - 0 1", WHITE, 15, 64, 0, 0},
        {" w xxxxK - 0 1", WHITE, 0, 64, 0, 0},  // only the first four letters are read
        {" w\nKQkq  -\t\t12   40\r\n", WHITE, 15, 64, 12, 39},
        {" w KQkq - x 9", WHITE, 15, 64, 0, 0},  // a clock that is no number stops the reading
        {" w KQkq - 7", WHITE, 15, 64, 7, 0},
        {" w KQkq -", WHITE, 15, 64, 0, 0},
        {" b", BLACK, 15, 64, 0, 0},  // missing words keep what the new game set
        {"", WHITE, 15, 64, 0, 0},
        {" w KQkq - 99999999999999 1", WHITE, 15, 64, 1000000000, 0},
    };
    for (const Case& c : cases) {
        const std::string fen = std::string(kStart) + c.fields;
        SCOPED_TRACE(fen);
        ASSERT_EQ(SetFen(fen.c_str()), 1);
        EXPECT_EQ(side_to_move, c.side);
        EXPECT_EQ(other_side, 1 - c.side);
        EXPECT_EQ(castle_rights, c.rights);
        EXPECT_EQ(ep_square, c.ep);
        EXPECT_EQ(fifty_count, c.fifty);
        EXPECT_EQ(hply, c.hply_);
        EXPECT_EQ(history_base, c.hply_);
        EXPECT_EQ(ply, 0);
        EXPECT_EQ(board_key, ComputeKey());
    }
}

TEST_F(Rules, FenPlacement) {
    // An unknown character takes up its square and leaves it empty.
    ASSERT_EQ(SetFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPxPPP/RNBQKBNR w KQkq - 0 1"), 1);
    EXPECT_EQ(board[12].colour, NO_COLOUR);
    EXPECT_EQ(board[12].piece, EMPTY);
    EXPECT_EQ(board[13].piece, PAWN);
    // Neither kings nor full ranks are required.
    ASSERT_EQ(SetFen("8/8/8/8/8/8/8/8 w - - 0 1"), 1);
    for (const Cell& c : board) EXPECT_EQ(c.colour, NO_COLOUR);
    ASSERT_EQ(SetFen("q/8/8/8/8/8/8/2R w - - 0 1"), 1);
    EXPECT_EQ(board[56].piece, QUEEN);
    EXPECT_EQ(board[56].colour, BLACK);
    EXPECT_EQ(board[2].piece, ROOK);
    EXPECT_EQ(board[2].colour, WHITE);
    int occupied = 0;
    for (const Cell& c : board) occupied += c.colour != NO_COLOUR;
    EXPECT_EQ(occupied, 2);
}

TEST_F(Rules, OffBoardPlacementIsRefusedAndChangesNothing) {
    const char* bad[] = {
        "9/8/8/8/8/8/8/8 w - - 0 1",
        "ppppppppp/8/8/8/8/8/8/8 w - - 0 1",
        "8/8/8/8/8/8/8/7pp w - - 0 1",
        "8/8/8/8/8/8/8/44p w - - 0 1",
        "8/8/8/8/8/8/8/8/8 w - - 0 1",
        "8/8/8/8/8/8/8/8/ w - - 0 1",
        "8/8/8/8/8/8/8\n8 w - - 0 1",  // a line end inside the placement is past file h
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNRR w KQkq - 0 1",
    };
    Play("e2e4 e7e5");
    const Snapshot before = Snapshot::Take();
    for (const char* fen : bad) {
        EXPECT_EQ(SetFen(fen), 0) << fen;
        EXPECT_TRUE(Snapshot::Take() == before) << fen;
    }
    const auto path = testutil::TempDir() / "bad.fen";
    testutil::WriteFile(path, "8/8/8/8/8/8/8/9 w - - 0 1\n");
    EXPECT_EQ(LoadFen(path.c_str()), 0);
    EXPECT_TRUE(Snapshot::Take() == before);
    EXPECT_EQ(SetFen(nullptr), 0);
    EXPECT_TRUE(Snapshot::Take() == before);
}

TEST_F(Rules, ALineEndAfterTheLastSquareEndsThePlacement) {
    // Files that put the fields on the next line, or hold the placement alone.
    ASSERT_EQ(SetFen("4k3/8/8/8/8/8/8/4K3\nb - - 7 3"), 1);
    EXPECT_EQ(side_to_move, BLACK);
    EXPECT_EQ(castle_rights, 0);
    EXPECT_EQ(fifty_count, 7);
    EXPECT_EQ(hply, 2);
    EXPECT_EQ(board[4].piece, KING);
    EXPECT_EQ(board[8].colour, NO_COLOUR);  // nothing was written past h1
    ASSERT_EQ(SetFen("4k3/8/8/8/8/8/8/4K3\r\n"), 1);
    EXPECT_EQ(side_to_move, WHITE);
    EXPECT_EQ(board_key, ComputeKey());
}

TEST_F(Rules, AMissingFileLeavesAnEmptyBoard) {
    Play("e2e4");
    EXPECT_EQ(LoadFen((testutil::TempDir() / "no_such.fen").c_str()), 0);
    for (const Cell& c : board) EXPECT_EQ(c.colour, NO_COLOUR);
    EXPECT_EQ(side_to_move, WHITE);
    EXPECT_EQ(castle_rights, 15);
    EXPECT_EQ(ep_square, NO_SQUARE);
    EXPECT_EQ(hply, 0);
    EXPECT_EQ(history_base, 0);
    EXPECT_EQ(fifty_count, 0);
    EXPECT_EQ(board_key, ComputeKey());
}

TEST_F(Rules, OnlyTheFirstRecordAndTheFirst256BytesAreRead) {
    ASSERT_EQ(LoadFen(testutil::Fixture("board/two_records.fen").c_str()), 1);
    EXPECT_EQ(side_to_move, WHITE);
    EXPECT_EQ(castle_rights, 1);
    EXPECT_EQ(fifty_count, 12);
    EXPECT_EQ(hply, 39);
    EXPECT_EQ(board[60].piece, KING);
    EXPECT_EQ(board[0].colour, NO_COLOUR);

    // The full-move number straddles byte 256: only its first two digits are read.
    std::string text = "4k3/8/8/8/8/8/8/4K3 b - - 0";
    text.resize(254, ' ');
    text += "1234\n";
    text += std::string(1000, 'x');
    const auto path = testutil::TempDir() / "long.fen";
    testutil::WriteFile(path, text);
    ASSERT_EQ(LoadFen(path.c_str()), 1);
    EXPECT_EQ(side_to_move, BLACK);
    EXPECT_EQ(hply, 11);
}

}  // namespace
