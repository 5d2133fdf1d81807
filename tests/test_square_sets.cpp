// What the board keeps beside board[] for speed (the men as square sets and
// the evaluation's packed sum), and the table's slot arithmetic: each must
// give exactly what the plain computation gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "../src/search/slot_divider.h"
#include "psq_table.h"
#include "test_util.h"

namespace {

// The sets and the sum as the plain walk over board[] gives them.
SquareSets SetsFromBoard() {
    SquareSets s;
    for (int sq = 0; sq < 64; ++sq) {
        const Cell c = board[sq];
        s.psq += psq::CellValue(c, sq);
        if (c.colour != NO_COLOUR) {
            s.men[c.colour][c.piece] |= uint64_t{1} << sq;
            s.colour[c.colour] |= uint64_t{1} << sq;
        }
    }
    return s;
}

bool SetsMatchBoard() {
    const SquareSets fresh = SetsFromBoard();
    return fresh.men == square_sets.men && fresh.colour == square_sets.colour && fresh.psq == square_sets.psq;
}

class SquareSetsTest : public ::testing::Test {
protected:
    void SetUp() override { testutil::ResetEngine(); }
    void TearDown() override { NewGame(1); }
};

// Castling both ways, en passant, promotions with and without capture,
// pins and checks.
constexpr const char* kPositions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "4k3/8/8/2pP4/8/8/8/4K3 w - c6 0 2",
};

// A deterministic walk: from each position, many short games of pseudo-random
// pseudo-legal moves (refused ones included), taken back to the start.
TEST_F(SquareSetsTest, FollowEveryMoveTakeBackAndRefusal) {
    uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    int moves = 0;
    int refused = 0;
    for (const char* fen : kPositions) {
        testutil::Fen(fen);
        const auto start = testutil::Snapshot::Take();
        ASSERT_TRUE(SetsMatchBoard()) << fen;
        for (int game = 0; game < 40; ++game) {
            ply = 0;
            int made = 0;
            // Tries are bounded: a mated or stalemated side refuses every move.
            for (int tries = 0; tries < 100 && made < 24 && ply < MAX_PLY - 2; ++tries) {
                GenerateMoves();
                const int n = list_end[ply] - list_start[ply];
                if (n == 0) break;
                const auto before = testutil::Snapshot::Take();
                const int32_t id = move_list[list_start[ply] + static_cast<int>(next() % n)].move.id();
                if (MakeMove(id)) {
                    ++made;
                    ++moves;
                } else {
                    ++refused;
                    ASSERT_TRUE(testutil::Snapshot::Take() == before) << fen;
                }
                ASSERT_TRUE(SetsMatchBoard()) << fen << " after " << testutil::MoveText(id);
            }
            while (ply > 0) {
                TakeBack();
                ASSERT_TRUE(SetsMatchBoard()) << fen;
            }
            ASSERT_TRUE(testutil::Snapshot::Take() == start) << fen;
        }
    }
    EXPECT_GT(moves, 4000);
    EXPECT_GT(refused, 50);
}

TEST_F(SquareSetsTest, EvaluationAfterMovesEqualsTheOneFromASetUp) {
    // What the moves kept and what a set-up builds from the men alone must
    // agree along a line with captures and promotion.
    testutil::Fen("r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1");
    const char* line[] = {"c4c5", "b2a1q", "d2d4", "a1d1", "f1d1", "f6e4"};
    for (const char* text : line) {
        const int32_t id = FindLegalMove(text);
        ASSERT_NE(id, 0) << text;
        ASSERT_EQ(PlayGameMove(id, WhenHistoryFull::kRefuse), GameMoveResult::kPlayed) << text;
        ASSERT_TRUE(SetsMatchBoard()) << text;
        const int after_move = Evaluate();
        testutil::SetUpCells(board, side_to_move);
        ASSERT_TRUE(SetsMatchBoard()) << text;
        EXPECT_EQ(Evaluate(), after_move) << text;
    }
}

TEST_F(SquareSetsTest, PerftLeavesTheSetsAndTheSumAsTheyWere) {
    // Perft's moves leave the evaluation's sum alone; once every move is
    // taken back it must be right again.
    testutil::Fen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    const int eval = Evaluate();
    EXPECT_EQ(Perft(3), 97862u);
    EXPECT_TRUE(SetsMatchBoard());
    EXPECT_EQ(Evaluate(), eval);
}

TEST(SlotDivider, RemainderEqualsTheDivisionsRemainder) {
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    const uint64_t divisors[] = {1,         2,          3,          7,          1ULL << 20, 124999,
                                 166666,    41666,      999999,     2147483647, 4294967295, 4294967297,
                                 kMax / 3, kMax - 1,   kMax};
    std::vector<uint64_t> keys = {0, 1, 2, kMax, kMax - 1, 1ULL << 63, (1ULL << 63) - 1, 0xDEADBEEFCAFEF00DULL};
    uint64_t x = 0x9E3779B97F4A7C15ULL;
    for (int i = 0; i < 2000; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        keys.push_back(x);
    }
    for (const uint64_t d : divisors) {
        const SlotDivider divider = SlotDivider::For(d);
        for (const uint64_t k : {d - 1, d, d + 1, 2 * d - 1, d * (kMax / d)}) EXPECT_EQ(divider.Remainder(k), k % d) << k << " % " << d;
        for (const uint64_t k : keys) ASSERT_EQ(divider.Remainder(k), k % d) << k << " % " << d;
    }
}

}  // namespace
