// The search's root choices: several lines per iteration (MultiPV), a root
// restricted to a list of moves (searchmoves), and the guarantee that with
// one line and no list the search is the ordinary one, node for node.
#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "report.h"
#include "test_util.h"

using testutil::search_limits;

namespace {

// The bench position of the signature test at depth 4 from a 1 MB table, and
// its nodes in each edition (as the signature test has them).
constexpr const char* kBench = "1rb2rk1/p4ppp/1p1qp1n1/3n2N1/2pP4/2P3P1/PPQ2PBP/R1B1R1K1 w - - 0 1";
constexpr long long kBenchNodes = edition::kIs504 ? 165324 : 161214;
constexpr const char* kCastling = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
constexpr long long kCastlingNodes = edition::kIs504 ? 45623 : 47132;

struct Line {
    int depth;
    int multipv;
    int score;
    std::vector<int32_t> pv;
};
std::vector<Line> reported;
void Record(const IterationReport& r) {
    reported.push_back({r.depth, r.multipv, r.score, std::vector<int32_t>(r.pv, r.pv + r.pv_length)});
}
constexpr Reporter kRecorder = [] {
    Reporter r{};
    r.iteration_done = Record;
    return r;
}();

class RootMoves : public ::testing::Test {
protected:
    void SetUp() override {
        testutil::ResetEngine();
        search_limits.use_book = false;
        if (table_size != edition::TableSlots(1)) {
            ASSERT_EQ(ResizeTable(1), 1);
        }
        reported.clear();
    }
    void TearDown() override {
        search_limits.multipv = 1;
        search_limits.root_move_count = 0;
        search_limits.poll = nullptr;
        search_limits.use_book = true;
        reporter = &console_reporter;
        search_limits.depth = DEFAULT_MAX_DEPTH;
        ply = 0;
        NewGame(1);
    }

    // A search of `fen` to `depth` from a cleared table, reports recorded.
    static long long Search(const char* fen, int depth, int hply_at = 0) {
        NewGame(1);
        EXPECT_EQ(SetFen(fen), 1);
        SetUpMoveCount(hply_at);
        FinishSetUp();
        ClearTable();
        search_limits.depth = depth;
        reported.clear();
        reporter = &kRecorder;
        const SearchResult result = Think(search_limits);
        reporter = &console_reporter;
        return result.nodes;
    }

    static std::vector<int32_t> LegalMoves() {
        std::vector<int32_t> generated;
        ply = 0;
        GenerateMoves();
        for (int i = list_start[0]; i < list_end[0]; ++i) generated.push_back(move_list[i].move.id());
        std::vector<int32_t> legal;
        for (const int32_t id : generated)
            if (IsLegalMove(id) == 1) legal.push_back(id);
        ply = 0;
        return legal;
    }
};

TEST_F(RootMoves, OneLineIsTheOrdinarySearchNodeForNode) {
    // After a multi-line search and with a list of every legal move (a filter
    // that bars nothing), the signature positions count exactly their nodes.
    search_limits.multipv = 3;
    Search(kBench, 3, 20);
    search_limits.multipv = 1;
    EXPECT_EQ(Search(kBench, 4, 20), kBenchNodes);
    EXPECT_EQ(Search(kCastling, 4), kCastlingNodes);
    for (const auto& [fen, nodes, at] : {std::tuple{kBench, kBenchNodes, 20}, std::tuple{kCastling, kCastlingNodes, 0}}) {
        NewGame(1);
        ASSERT_EQ(SetFen(fen), 1);
        const std::vector<int32_t> legal = LegalMoves();
        search_limits.root_move_count = static_cast<int>(legal.size());
        std::copy(legal.begin(), legal.end(), search_limits.root_moves.begin());
        EXPECT_EQ(Search(fen, 4, at), nodes) << fen;
        EXPECT_TRUE(std::all_of(reported.begin(), reported.end(), [](const Line& l) { return l.multipv == 0; }));
        search_limits.root_move_count = 0;
    }
}

TEST_F(RootMoves, SeveralLinesAreDistinctLegalAndBestFirst) {
    for (const int lines : {2, 5, 64}) {
        SCOPED_TRACE(lines);
        search_limits.multipv = lines;
        Search(kCastling, 3);
        NewGame(1);
        ASSERT_EQ(SetFen(kCastling), 1);
        const std::vector<int32_t> legal = LegalMoves();
        const int shown = std::min<int>(lines, static_cast<int>(legal.size()));
        ASSERT_EQ(static_cast<int>(reported.size()), 3 * shown);
        for (int d = 1; d <= 3; ++d) {
            std::vector<int32_t> firsts;
            for (int k = 1; k <= shown; ++k) {
                const Line& l = reported[static_cast<size_t>((d - 1) * shown + k - 1)];
                EXPECT_EQ(l.depth, d);
                EXPECT_EQ(l.multipv, k);
                ASSERT_FALSE(l.pv.empty());
                EXPECT_NE(std::find(legal.begin(), legal.end(), l.pv[0]), legal.end());
                EXPECT_EQ(std::find(firsts.begin(), firsts.end(), l.pv[0]), firsts.end());
                firsts.push_back(l.pv[0]);
                if (k > 1) {
                    EXPECT_LE(l.score, reported[static_cast<size_t>((d - 1) * shown + k - 2)].score);
                }
            }
        }
        // The move chosen is the first line's, and with 64 lines every legal move has one.
        EXPECT_EQ(pv[0][0], reported[static_cast<size_t>(2 * shown)].pv[0]);
        if (lines == 64) {
            EXPECT_EQ(shown, static_cast<int>(legal.size()));
        }
    }
}

TEST_F(RootMoves, ARestrictedRootNeverPlaysAnotherMove) {
    NewGame(1);
    ASSERT_EQ(SetFen(kCastling), 1);
    const std::vector<int32_t> legal = LegalMoves();
    ASSERT_GE(legal.size(), 10u);
    // Three moves from the end of the list, the search's best move not among them.
    search_limits.root_moves = {};
    search_limits.root_move_count = 0;
    Search(kCastling, 3);
    const int32_t best = pv[0][0];
    for (auto it = legal.rbegin(); it != legal.rend() && search_limits.root_move_count < 3; ++it)
        if (*it != best) search_limits.root_moves[static_cast<size_t>(search_limits.root_move_count++)] = *it;
    const auto listed = [](int32_t id) {
        return std::find(search_limits.root_moves.begin(), search_limits.root_moves.begin() + search_limits.root_move_count, id) !=
               search_limits.root_moves.begin() + search_limits.root_move_count;
    };
    for (const int lines : {1, 2, 3, 10}) {
        SCOPED_TRACE(lines);
        search_limits.multipv = lines;
        Search(kCastling, 3);
        EXPECT_TRUE(listed(pv[0][0]));
        for (const Line& l : reported) EXPECT_TRUE(listed(l.pv[0]));
        EXPECT_EQ(static_cast<int>(reported.size()), 3 * std::min(lines, 3));
    }
}

// The score of one root move by a plain full-width search without the
// table: the exact value that every line must show.
int PlainSearch(int depth, int alpha, int beta) {
    if (depth <= 0) return Quiesce(alpha, beta, QUIESCENCE_BUDGET);
    if (ply > 0 && fifty_count > 3 && RepetitionCount() != 0) return 0;
    GenerateMoves();
    const int first = list_start[ply];
    const int end = list_end[ply];
    list_start[ply + 1] = end;
    bool legal = false;
    for (int i = first; i < end; ++i) {
        if (!MakeGeneratedMove(move_list[i].move.id())) continue;
        legal = true;
        const int score = -PlainSearch(depth - 1, -beta, -alpha);
        TakeBack();
        if (score >= beta) return beta;
        if (score > alpha) alpha = score;
    }
    if (!legal) return InCheck(side_to_move) ? ply - MATE_SCORE : 0;
    return fifty_count >= 100 ? 0 : alpha;
}

int PlainScore(int32_t root_move, int depth) {
    ply = 0;
    EXPECT_EQ(MakeMove(root_move), 1);
    const int score = -PlainSearch(depth - 1, -INFINITE_SCORE, INFINITE_SCORE);
    TakeBack();
    return score;
}

TEST_F(RootMoves, EveryLineScoresItsOwnMove) {
    struct Case {
        const char* name;
        const char* fen;
        int depth;
        int lines;
        int mates;  // lines of the last iteration that show a mate
    };
    const Case cases[] = {
        // Qxf7 mates at once; Bxf7+ Ke7 and everything else does not.
        {"one mate", "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4", 3, 3, 1},
        {"middle game", kCastling, 3, 4, 0},
        {"endgame", "8/7p/5k2/5p2/p1p2P2/Pr1pPK2/1P1R3P/8 b - - 0 1", 4, 3, 0},
        // Two legal moves, three lines asked for: both are shown.
        {"fewer moves than lines", "7k/8/8/8/8/8/r7/K7 w - - 0 1", 3, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        search_limits.multipv = c.lines;
        Search(c.fen, c.depth);
        const std::vector<Line> lines = reported;
        ASSERT_FALSE(lines.empty());
        int mates = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            const Line& l = lines[i];
            SCOPED_TRACE("depth " + std::to_string(l.depth) + " line " + std::to_string(l.multipv) + " " +
                         testutil::MoveText(l.pv[0]));
            if (i > 0 && lines[i - 1].depth == l.depth) {
                EXPECT_LE(l.score, lines[i - 1].score);
            }
            if (l.depth == c.depth && l.score > MATE_BOUND) ++mates;
            // The same move searched alone, from a cleared table.
            search_limits.root_moves[0] = l.pv[0];
            search_limits.root_move_count = 1;
            Search(c.fen, l.depth);
            search_limits.root_move_count = 0;
            ASSERT_FALSE(reported.empty());
            EXPECT_EQ(reported.back().pv[0], l.pv[0]);
            EXPECT_EQ(reported.back().score, l.score);
            EXPECT_EQ(PlainScore(l.pv[0], l.depth), l.score);
        }
        EXPECT_EQ(mates, c.mates);
        if (std::string(c.name) == "fewer moves than lines") {
            EXPECT_EQ(lines.size(), 2u * c.depth);
        }
    }
}

// Stopped in the middle of an iteration, a multi-line search leaves the
// position as it was and a legal best move.
long long stop_after_nodes = 0;
int StopAfterNodes() { return SearchNodes() >= stop_after_nodes ? 1 : 0; }

TEST_F(RootMoves, AStoppedMultiLineSearchKeepsTheBoardAndALegalMove) {
    search_limits.multipv = 4;
    int stopped_after_iterations = 0;
    for (const long long nodes : {1LL, 5000LL, 40000LL, 150000LL, 400000LL}) {
        SCOPED_TRACE(nodes);
        NewGame(1);
        ASSERT_EQ(SetFen(kBench), 1);
        const uint64_t key = board_key;
        stop_after_nodes = nodes;
        search_limits.poll = StopAfterNodes;
        Search(kBench, 6, 20);
        search_limits.poll = nullptr;
        EXPECT_EQ(board_key, key);
        EXPECT_EQ(ply, 0);
        if (reported.empty()) continue;  // stopped in the first iteration
        EXPECT_TRUE(timed_out);
        EXPECT_EQ(IsPlayableMove(pv[0][0]), 1);
        ++stopped_after_iterations;
    }
    EXPECT_GE(stopped_after_iterations, 2);
}

}  // namespace
