// Perft: leaf counts of the legal move tree against published figures.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

struct PerftLine {
    std::string fen;
    std::vector<std::pair<int, uint64_t>> counts;  // (depth, leaves)
};

// Lines of the form "FEN ;D1 n ;D2 n ...".
std::vector<PerftLine> ReadPerftFile(const std::filesystem::path& path) {
    std::vector<PerftLine> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const auto semi = line.find(';');
        if (semi == std::string::npos) continue;
        PerftLine p;
        p.fen = line.substr(0, semi);
        while (!p.fen.empty() && p.fen.back() == ' ') p.fen.pop_back();
        std::istringstream rest(line.substr(semi));
        std::string depth;
        uint64_t leaves = 0;
        while (rest >> depth >> leaves) {
            if (depth.size() < 3 || depth[0] != ';' || depth[1] != 'D') break;
            p.counts.emplace_back(std::atoi(depth.c_str() + 2), leaves);
        }
        out.push_back(p);
    }
    return out;
}

uint64_t EnvLimit(const char* name, uint64_t fallback) {
    const char* v = std::getenv(name);
    return (v != nullptr && *v != '\0') ? std::strtoull(v, nullptr, 10) : fallback;
}

// Counts up to this many leaves run in the normal suite: a few seconds in a
// release build, and much less under the sanitizers.
uint64_t NormalLimit() {
#if defined(__SANITIZE_ADDRESS__)
    constexpr uint64_t kDefault = 20000;
#else
    constexpr uint64_t kDefault = 2000000;
#endif
    return EnvLimit("SKERRY_PERFT_LIMIT", kDefault);
}

bool SlowTestsWanted() {
    const char* v = std::getenv("SKERRY_SLOW_TESTS");
    return v != nullptr && std::strcmp(v, "1") == 0;
}

// Runs every (depth, count) of the lines whose count lies in (low, high].
void RunPerftLines(const std::vector<PerftLine>& lines, uint64_t low, uint64_t high) {
    int checked = 0;
    for (const PerftLine& p : lines) {
        for (const auto& [depth, leaves] : p.counts) {
            if (leaves <= low || leaves > high) continue;
            ASSERT_EQ(SetFen(p.fen.c_str()), 1) << p.fen;
            const uint64_t key = board_key;
            ply = 0;
            EXPECT_EQ(Perft(depth), leaves) << p.fen << " depth " << depth;
            EXPECT_EQ(board_key, key) << p.fen;
            EXPECT_EQ(hply, history_base) << p.fen;
            EXPECT_EQ(ply, 0) << p.fen;
            ++checked;
        }
    }
    std::printf("[ perft    ] %d counts checked\n", checked);
}

class PerftTest : public ::testing::Test {
protected:
    void SetUp() override { testutil::ResetEngine(); }
};

// A handful of well-known positions inline, so a fresh clone proves the
// generator without the shared data: castling through and out of check,
// en passant, promotions and pins.
TEST_F(PerftTest, KnownPositions) {
    const std::vector<PerftLine> lines = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", {{1, 20}, {2, 400}, {3, 8902}, {4, 197281}}},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", {{1, 48}, {2, 2039}, {3, 97862}}},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", {{1, 14}, {2, 191}, {3, 2812}, {4, 43238}, {5, 674624}}},
        {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", {{1, 6}, {2, 264}, {3, 9467}, {4, 422333}}},
        {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", {{1, 44}, {2, 1486}, {3, 62379}}},
        {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", {{1, 46}, {2, 2079}, {3, 89890}}},
    };
    RunPerftLines(lines, 0, NormalLimit());
}

TEST_F(PerftTest, FieldsTheBoardDoesNotBearOutAddNothing) {
    // En passant and castling are generated from the record's fields alone;
    // where the board does not bear them out, the moves must be refused and
    // the tree equal the one without those fields.
    const std::pair<const char*, const char*> cases[] = {
        {"4k3/8/8/3P4/8/8/8/4K3 w - e6 0 1", "4k3/8/8/3P4/8/8/8/4K3 w - - 0 1"},            // no pawn passed
        {"4k3/8/4n3/3Pp3/8/8/8/4K3 w - e6 0 1", "4k3/8/4n3/3Pp3/8/8/8/4K3 w - - 0 1"},      // square taken
        {"4k3/8/8/8/8/8/8/4K3 w KQ - 0 1", "4k3/8/8/8/8/8/8/4K3 w - - 0 1"},                // no rooks
        {"4k3/8/8/8/8/8/8/R4K1R w KQ - 0 1", "4k3/8/8/8/8/8/8/R4K1R w - - 0 1"},            // king away
        {"4K3/8/8/8/8/8/8/R3k2R w KQ - 0 1", "4K3/8/8/8/8/8/8/R3k2R w - - 0 1"},            // the other king at home
    };
    for (const auto& [with_fields, without] : cases) {
        for (int depth = 1; depth <= 3; ++depth) {
            testutil::Fen(without);
            const uint64_t expected = Perft(depth);
            testutil::Fen(with_fields);
            EXPECT_EQ(Perft(depth), expected) << with_fields << " depth " << depth;
        }
    }
}

TEST_F(PerftTest, FieldsNoMoveCanBeMadeFromAreNeverSetUp) {
    // The set-up calls refuse a field out of range (the opponent follows the
    // side to move), so the position stays one that moves can be made from.
    struct Case {
        const char* what;
        int (*set_up)(int);
        int value;
    };
    const Case cases[] = {{"side", SetUpSide, 2}, {"side", SetUpSide, -1}, {"rights", SetUpCastling, 16},
                          {"en passant", SetUpEnPassant, -1}, {"en passant", SetUpEnPassant, 65}};
    for (const Case& c : cases) {
        NewGame(1);
        EXPECT_EQ(c.set_up(c.value), 0) << c.what;
        FinishSetUp();
        EXPECT_EQ(other_side, 1 - side_to_move) << c.what;
        EXPECT_EQ(Perft(2), 400u) << c.what;
        EXPECT_EQ(MakeMove(FindLegalMove("e2e4")), 1) << c.what;
    }
    NewGame(1);
}

TEST_F(PerftTest, DepthZeroAndThePositionAfterwards) {
    EXPECT_EQ(Perft(0), 1u);
    EXPECT_EQ(Perft(-1), 1u);
    const auto before = board;
    const uint64_t key = board_key;
    EXPECT_EQ(Perft(3), 8902u);
    EXPECT_EQ(std::memcmp(before.data(), board.data(), sizeof(board)), 0);
    EXPECT_EQ(board_key, key);
    EXPECT_EQ(hply, 0);
    EXPECT_EQ(ply, 0);
    EXPECT_EQ(side_to_move, WHITE);
    // Perft works from the current ply, as a search line would.
    ASSERT_EQ(MakeMove(Move{12, 28, 0, 24}.id()), 1);
    EXPECT_EQ(Perft(2), 600u);  // the e2e4 share of the 8902 leaves at depth 3
    TakeBack();
}

TEST_F(PerftTest, SharedSuite) {
    SKIP_WITHOUT_DATA();
    const auto lines = ReadPerftFile(testutil::DataDir() / "perft.epd");
    ASSERT_GT(lines.size(), 100u);
    RunPerftLines(lines, 0, NormalLimit());
}

// The deeper counts of the shared suite, beyond the normal limit; run with
// SKERRY_SLOW_TESTS=1 (SKERRY_PERFT_DEEP_LIMIT moves the upper bound).
TEST_F(PerftTest, SharedSuiteDeep) {
    if (!SlowTestsWanted()) GTEST_SKIP() << "set SKERRY_SLOW_TESTS=1 to run";
    SKIP_WITHOUT_DATA();
    const auto lines = ReadPerftFile(testutil::DataDir() / "perft.epd");
    RunPerftLines(lines, NormalLimit(), EnvLimit("SKERRY_PERFT_DEEP_LIMIT", 100000000));
}

}  // namespace
