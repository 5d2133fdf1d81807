// Alpha-beta and quiescence searches, and the driver: scores of mates and
// draws, the principal variation, abandoning a search, limits, book
// consultation and the progress output of every mode.
#include <algorithm>
#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "test_util.h"

using testutil::search_limits;

namespace {

// Positions used below (FEN records).
constexpr const char* kFoolsMate = "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3";
constexpr const char* kStalemate = "k7/8/1Q6/8/8/8/8/2K5 b - - 0 1";
constexpr const char* kMateInOne = "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1";  // Ra8#
constexpr const char* kMateInTwo = "k7/8/2K5/8/8/8/8/7R w - - 0 1";
constexpr const char* kBench = "1rb2rk1/p4ppp/1p1qp1n1/3n2N1/2pP4/2P3P1/PPQ2PBP/R1B1R1K1 w - - 0 1";

// Everything that Think must give back untouched.
using testutil::Snapshot;
Snapshot Take() { return Snapshot::Take(); }

using shelltest::MaskTimes;
using testutil::Fen;
using testutil::MoveText;

std::string PrincipalVariation() {
    std::string out;
    for (int j = 0; j < pv_length[0]; ++j) {
        if (j > 0) out += ' ';
        out += MoveText(pv[0][j]);
    }
    return out;
}

// Runs Think shown by a reporter and returns what it printed.
std::string ThinkOutput(const Reporter* shown) {
    const Reporter* const saved = reporter;
    reporter = shown;
    const std::string out = testutil::Captured([] { Think(search_limits); });
    reporter = saved;
    return out;
}

// The id of the generated move of ply 0 that coordinate text names.
int32_t GeneratedId(const char* text) {
    GenerateGameMoves();
    const int index = MatchMoveText(text);
    return index < 0 ? 0 : move_list[index].move.id();
}

// Starts a direct AlphaBeta/Quiesce call the way Think would.
void PrepareDirectSearch() {
    ply = 0;
    ABnodes = 0;
    qnodes = 0;
    max_ply = 0;
    follow_pv = false;
    timed_out = false;
    for (auto& row : history) row.fill(0);
    StartClock(DEFAULT_MAX_TIME);
}

// A poll hook that stops the search on its n-th call and records what the
// search looked like when it was called.
struct PollLog {
    int stop_at = 0;
    int calls = 0;
    int ply_at_stop = -1;
    int hply_at_stop = -1;
    std::vector<int> ab_nodes;
    std::vector<int> q_nodes;
    std::vector<long long> search_nodes;
};
PollLog poll_log;

int CountingPoll() {
    ++poll_log.calls;
    poll_log.ab_nodes.push_back(ABnodes);
    poll_log.q_nodes.push_back(qnodes);
    poll_log.search_nodes.push_back(SearchNodes());
    if (poll_log.calls == poll_log.stop_at) {
        poll_log.ply_at_stop = ply;
        poll_log.hply_at_stop = hply;
        return 1;
    }
    return 0;
}

}  // namespace

class SearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        testutil::ResetEngine();
        search_limits.use_book = true;
        search_limits.poll = nullptr;
        poll_log = PollLog{};
    }
    void TearDown() override {
        search_limits.poll = nullptr;
        search_limits.use_book = true;
        ply = 0;
        NewGame(1);
    }
};

TEST_F(SearchTest, MateAndStalemateScores) {
    struct Row {
        const char* name;
        const char* fen;
        int depth;
        int score;
        int fifty;  // -1 keeps the record's clock
    };
    const Row rows[] = {
        {"mated at the root", kFoolsMate, 3, -10000, -1},
        {"mated at the root, fifty-move count past 100", kFoolsMate, 2, -10000, 120},
        {"stalemate", kStalemate, 3, 0, -1},
        {"mate in one", kMateInOne, 2, 9999, -1},
        // Black is mated at ply 3.
        {"mate in two", kMateInTwo, 4, 9997, -1},
    };
    for (const Row& r : rows) {
        Fen(r.fen);
        if (r.fifty >= 0) SetUpFiftyCount(r.fifty);
        PrepareDirectSearch();
        EXPECT_EQ(AlphaBeta(r.depth, -200000, 200000), r.score) << r.name;
        EXPECT_EQ(ply, 0) << r.name;
    }
}

TEST_F(SearchTest, MatedPositionSearchesOneNodePerIteration) {
    Fen(kFoolsMate);
    search_limits.use_book = false;
    search_limits.depth = 3;
    EXPECT_EQ(MaskTimes(ThinkOutput(&console_reporter)),
              "ply  time    nodes   qnodes    total    score  pv\n"
              " 1  T        1        0          1 -10000  \n"
              " 2  T        1        0          1 -10000  \n"
              " 3  T        1        0          1 -10000  \n"
              "Bfact:  1.00 1.00  AveBfact: 1.00\n"
              "QBfact: \n"
              "Total ABnodes: 3, Total qnodes: 0, Total nodes: 3\n"
              "Execution time: T\n"
              "Max quiescent depth: 0\n\n");
    EXPECT_EQ(pv[0][0], 0);
    EXPECT_EQ(pv_length[0], 0);
}

TEST_F(SearchTest, ConsoleTranscriptOfASmallFixedDepthSearch) {
    // Depth 1 is the root and the 17 White moves, each a horizon node with
    // one quiescence node; the scores differ only by the piece values.
    Fen(kMateInOne);  // clears the table
    ClearTableStats();
    search_limits.use_book = false;
    search_limits.depth = 3;
    const std::string first_score = edition::kIs504 ? " -245" : " -275";
    EXPECT_EQ(MaskTimes(ThinkOutput(&console_reporter)),
              "ply  time    nodes   qnodes    total    score  pv\n"
              " 1  T       18       17         35 " + first_score + "   a1f1\n"
              " 2  T       48       40         88  9999   a1a8\n"
              " 3  T      323      148        471  9999   a1a8\n"
              "Bfact:  2.67 6.73  AveBfact: 4.70\n"
              "QBfact:  2.35 3.70  AveQBfact: 3.03\n"
              "Total ABnodes: 389, Total qnodes: 205, Total nodes: 594\n"
              "Execution time: T\n"
              "Max quiescent depth: 4\n\n");
    const int first_hits = TTableHits;
    // The table is kept between searches: the same search again hits it
    // more often at the horizon and counts fewer quiescence nodes, with the
    // same result.
    ClearTableStats();
    const std::string again = ThinkOutput(&console_reporter);
    EXPECT_EQ(MoveText(pv[0][0]), "a1a8");
    EXPECT_EQ(again.find("Total qnodes: 205"), std::string::npos);
    EXPECT_GT(TTableHits, first_hits);
}

TEST_F(SearchTest, IterationsStopAtThePlyLimit) {
    // A depth limit beyond the 32 plies runs 32 iterations, not more.
    Fen(kFoolsMate);
    search_limits.use_book = false;
    search_limits.depth = 10000;
    const std::string out = ThinkOutput(&console_reporter);
    EXPECT_NE(out.find("\n32  "), std::string::npos);
    EXPECT_EQ(out.find("\n33  "), std::string::npos);
    EXPECT_NE(out.find("Total ABnodes: 32, Total qnodes: 0, Total nodes: 32\n"), std::string::npos);
    EXPECT_FALSE(timed_out);
}

TEST_F(SearchTest, DeepestPlyIsScoredStatically) {
    Fen(kBench);
    PrepareDirectSearch();
    const int static_score = Evaluate();
    ply = MAX_PLY - 1;
    EXPECT_EQ(AlphaBeta(5, -200000, 200000), static_score);
    EXPECT_EQ(ABnodes, 1);
    EXPECT_EQ(pv_length[MAX_PLY - 1], MAX_PLY - 1);
    EXPECT_EQ(Quiesce(-200000, 200000, 50), static_score);
    EXPECT_EQ(qnodes, 1);
    EXPECT_EQ(max_ply, 0);
    ply = 0;
}

TEST_F(SearchTest, PrincipalVariationOfMates) {
    search_limits.use_book = false;
    Fen(kMateInOne);
    search_limits.depth = 3;
    testutil::ThinkSilently();
    EXPECT_EQ(MoveText(pv[0][0]), "a1a8");
    EXPECT_EQ(pv_length[0], 1);

    Fen(kMateInTwo);
    search_limits.depth = 4;
    testutil::ThinkSilently();
    ASSERT_EQ(pv_length[0], 3);
    // Playing the line leaves Black mated.
    const Snapshot before = Take();
    std::vector<int32_t> line(pv[0].begin(), pv[0].begin() + 3);
    for (int32_t id : line) ASSERT_EQ(MakeMove(id), 1) << MoveText(id);
    EXPECT_TRUE(InCheck(BLACK));
    GenerateGameMoves();
    for (int i = list_start[0]; i < list_end[0]; ++i) {
        EXPECT_EQ(MakeMove(move_list[i].move.id()), 0) << MoveText(move_list[i].move.id());
    }
    for (int k = 0; k < 3; ++k) TakeBack();
    ply = 0;
    EXPECT_TRUE(before == Take());
}

TEST_F(SearchTest, FiftyMoveRuleScoresNodesWithMovesAsDraws) {
    Fen("4k3/8/8/8/8/8/8/R3K3 w - - 100 60");
    PrepareDirectSearch();
    EXPECT_EQ(AlphaBeta(1, -200000, 200000), 0);
    // A move that reaches beta still returns beta.
    PrepareDirectSearch();
    EXPECT_EQ(AlphaBeta(1, -200000, 100), 100);
    SetUpFiftyCount(99);
    PrepareDirectSearch();
    EXPECT_GT(AlphaBeta(1, -200000, 200000), 400);
}

TEST_F(SearchTest, RepetitionScoresZeroBelowTheRootOnly) {
    // The initial position searched one ply deep in a game of its own: the
    // best knight development gains 20 on the knight table, so the score is
    // not the draw score and a repetition shows.
    NewGame(1);
    PrepareDirectSearch();
    const int unrepeated = AlphaBeta(1, -200000, 200000);
    ASSERT_EQ(unrepeated, 20);
    // 1. Nf3 Nf6 2. Ng1 Ng8 brings back the initial position (fifty count 4).
    testutil::Play("g1f3 g8f6 f3g1 f6g8");
    ASSERT_EQ(fifty_count, 4);
    ASSERT_EQ(RepetitionCount(), 1);
    // Pretend the last two moves were made by the search: ply 2.
    ClearTable();
    PrepareDirectSearch();
    ply = 2;
    EXPECT_EQ(AlphaBeta(3, -200000, 200000), 0);
    EXPECT_EQ(ABnodes, 1);  // no moves were generated or searched
    // At the root the same position is searched as if it were new.
    ClearTable();
    PrepareDirectSearch();
    EXPECT_EQ(AlphaBeta(1, -200000, 200000), unrepeated);
    EXPECT_GT(ABnodes, 2);
    // With three or fewer reversible half-moves no repetition is looked for.
    SetUpFiftyCount(3);
    ClearTable();
    PrepareDirectSearch();
    ply = 2;
    EXPECT_EQ(AlphaBeta(1, -200000, 200000), unrepeated);
    EXPECT_GT(ABnodes, 1);
    ply = 0;
}

TEST_F(SearchTest, HistoryGrowsOnlyWhenAlphaIsRaised) {
    Fen(kBench);
    // Every first legal move reaches this beta: a cut-off, no history.
    PrepareDirectSearch();
    EXPECT_EQ(AlphaBeta(1, -200000, -199999), -199999);
    long long sum = 0;
    for (const auto& row : history)
        for (int h : row) sum += h;
    EXPECT_EQ(sum, 0);
    // A full window raises alpha at least once, by the remaining depth.
    ClearTable();
    PrepareDirectSearch();
    AlphaBeta(1, -200000, 200000);
    const Move best = Move::FromId(pv[0][0]);
    EXPECT_GE(history[best.from][best.to], 1);
    for (const auto& row : history)
        for (int h : row) sum += h;
    EXPECT_GE(sum, 1);
}

TEST_F(SearchTest, FollowPvIsDroppedWhenTheMoveIsNotInTheList) {
    Fen(kBench);
    PrepareDirectSearch();
    for (auto& row : pv) row.fill(0);
    follow_pv = true;
    AlphaBeta(1, -200000, 200000);
    EXPECT_FALSE(follow_pv);
}

TEST_F(SearchTest, QuiescenceWindowRules) {
    NewGame(1);  // no captures, evaluation 0
    PrepareDirectSearch();
    EXPECT_EQ(Quiesce(-50, 50, 50), 0);
    EXPECT_EQ(Quiesce(10, 50, 50), 10);   // alpha above the evaluation
    EXPECT_EQ(Quiesce(-50, -10, 50), -10);  // stand pat at beta
    EXPECT_EQ(Quiesce(20, 50, 0), 0);     // spent budget: the bare evaluation
    EXPECT_EQ(qnodes, 4);
}

TEST_F(SearchTest, QuiescenceSkipsIllegalCaptures) {
    // The e2 bishop is pinned by the e8 rook: its capture on d3 is refused.
    Fen("k3r3/8/8/8/8/3n4/4B3/4K3 w - - 0 1");
    PrepareDirectSearch();
    const int e = Evaluate();
    EXPECT_EQ(Quiesce(-200000, 200000, 50), e);
    EXPECT_EQ(qnodes, 1);
    EXPECT_EQ(max_ply, 0);
}

TEST_F(SearchTest, QuiescenceReachesDeeperPlies) {
    // Qxc5 dxc5: max_ply records the deepest ply a capture reached.
    Fen("k7/7p/3p4/2r5/3Q4/8/P7/K7 w - - 0 1");
    PrepareDirectSearch();
    Quiesce(-200000, 200000, 50);
    EXPECT_GE(max_ply, 2);
    EXPECT_EQ(ply, 0);
}

TEST_F(SearchTest, ZeroBudgetStopsAtTheRoot) {
    Fen(kBench);
    search_limits.use_book = false;
    search_limits.time_ms = 0;
    const Snapshot before = Take();
    EXPECT_EQ(ThinkOutput(&console_reporter), "ply  time    nodes   qnodes    total    score  pv\n");
    EXPECT_TRUE(timed_out);
    EXPECT_EQ(pv[0][0], 0);
    EXPECT_EQ(ABnodes, 1);
    EXPECT_TRUE(before == Take());
}

TEST_F(SearchTest, TimeLimitedSearchRestoresTheBoard) {
    Fen(kBench);
    SetUpMoveCount(20);
    FinishSetUp();
    search_limits.use_book = false;
    search_limits.time_ms = 150;
    const Snapshot before = Take();
    testutil::ThinkSilently();
    EXPECT_TRUE(timed_out);
    EXPECT_TRUE(before == Take());
}

TEST_F(SearchTest, AbandonedLineIsLeftOnTheBoardForTheDriver) {
    Fen(kBench);
    PrepareDirectSearch();
    const Snapshot before = Take();
    poll_log.stop_at = 200;
    search_state.limits.poll = CountingPoll;  // as Think would hand it on
    AlphaBeta(6, -200000, 200000);
    search_state.limits.poll = nullptr;
    EXPECT_TRUE(timed_out);
    // One move on the board for every open call above the node that stopped.
    ASSERT_GT(poll_log.ply_at_stop, 0);
    EXPECT_EQ(ply, poll_log.ply_at_stop);
    EXPECT_EQ(hply, before.hply_ + ply);
    while (ply > 0) TakeBack();
    EXPECT_TRUE(before == Take());
}

TEST_F(SearchTest, PollStopsThinkExactlyAsTheDeadlineDoes) {
    Fen(kBench);
    search_limits.use_book = false;
    const Snapshot before = Take();
    poll_log.stop_at = 1500;
    search_limits.poll = CountingPoll;
    const std::string out = ThinkOutput(&console_reporter);
    EXPECT_TRUE(timed_out);
    EXPECT_TRUE(before == Take());
    EXPECT_EQ(out.find("Bfact"), std::string::npos);  // no summary after a stop
    EXPECT_NE(pv[0][0], 0);  // the completed iterations left their best move
    // SearchNodes only grows while the search runs.
    for (size_t i = 1; i < poll_log.search_nodes.size(); ++i)
        EXPECT_GT(poll_log.search_nodes[i], poll_log.search_nodes[i - 1]);
}

// A node limit stops the search before the node past it: exactly that many
// nodes, the same stop on every run, and a search that fits in it is the
// search without one, node for node.
TEST_F(SearchTest, NodeLimitStopsAtExactlyThatNode) {
    Fen(kBench);
    SetUpMoveCount(20);
    FinishSetUp();
    search_limits.use_book = false;
    search_limits.depth = 4;
    ClearTable();
    testutil::ThinkSilently();
    ASSERT_FALSE(timed_out);
    const long long whole = SearchNodes();
    const int32_t whole_move = pv[0][0];
    const Snapshot before = Take();
    struct Stop {
        long long nodes;
        int32_t move;
        std::string shown;
    };
    const std::vector<long long> limits = {1, 2, 777, 20000, whole - 1, whole, whole + 1};
    std::vector<Stop> first_run;
    for (int run = 0; run < 2; ++run) {
        for (size_t i = 0; i < limits.size(); ++i) {
            const long long limit = limits[i];
            SCOPED_TRACE("nodes " + std::to_string(limit) + ", run " + std::to_string(run));
            search_limits.nodes = limit;
            ClearTable();
            const std::string shown = MaskTimes(ThinkOutput(&console_reporter));
            EXPECT_TRUE(before == Take());
            const bool stopped = limit < whole;
            EXPECT_EQ(timed_out, stopped);
            EXPECT_EQ(SearchNodes(), stopped ? limit : whole);
            if (!stopped) {
                EXPECT_EQ(pv[0][0], whole_move);
            } else if (pv[0][0] != 0) {
                EXPECT_EQ(IsPlayableMove(pv[0][0]), 1);
            }
            const Stop stop{SearchNodes(), pv[0][0], shown};
            if (run == 0) {
                first_run.push_back(stop);
            } else {
                EXPECT_EQ(stop.nodes, first_run[i].nodes);
                EXPECT_EQ(stop.move, first_run[i].move);
                EXPECT_EQ(stop.shown, first_run[i].shown);
            }
        }
    }
}

// A ponder search has no deadline until PonderHit; from then on its budget
// counts (here none at all: it stops at its next clock reading).
int poll_calls = 0;
int PonderHitOnTheThirdPoll() {
    if (++poll_calls == 3) PonderHit();
    return 0;
}

TEST_F(SearchTest, PonderSearchKeepsItsBudgetForThePonderHit) {
    Fen(kBench);
    search_limits.use_book = false;
    search_limits.ponder = true;
    search_limits.time_ms = 0;
    search_limits.poll = PonderHitOnTheThirdPoll;
    poll_calls = 0;
    const Snapshot before = Take();
    testutil::ThinkSilently();
    EXPECT_TRUE(timed_out);
    EXPECT_TRUE(before == Take());
    EXPECT_GE(poll_calls, 3);  // it searched on past clock readings until the hit
    // Outside a ponder search the call changes nothing.
    search_limits.ponder = false;
    search_limits.time_ms = DEFAULT_MAX_TIME;
    search_limits.depth = 2;
    poll_calls = 0;
    testutil::ThinkSilently();
    EXPECT_FALSE(timed_out);
}

TEST_F(SearchTest, DeadlineStopsALongCaptureSearch) {
    // Queens everywhere: the captures below the first horizon node alone
    // would run for hours; the deadline is read there too.
    Fen("qqqqkqqq/qqqqqqqq/8/8/8/8/QQQQQQQQ/QQQQKQQQ w - - 0 1");
    search_limits.use_book = false;
    search_limits.depth = 1;
    search_limits.time_ms = 100;
    const Snapshot before = Take();
    testutil::ThinkSilently();
    EXPECT_TRUE(timed_out);
    EXPECT_TRUE(before == Take());
}

TEST_F(SearchTest, ClockIsReadOnTheNodeCountsTheEditionNames) {
    Fen(kBench);
    search_limits.use_book = false;
    search_limits.depth = 4;
    search_limits.poll = CountingPoll;
    testutil::ThinkSilently();
    ASSERT_FALSE(timed_out);
    // Alpha-beta nodes read the clock at every count (5.04) or at the counts
    // with none of the mask's bits (5.05); the quiescence search reads it at
    // its own counts on the mask as well.
    const auto eligible = [](int n) { return (n & 0x61A80) == 0; };
    std::vector<std::vector<int>> iterations;
    for (size_t i = 0; i < poll_log.ab_nodes.size(); ++i) {
        const int ab = poll_log.ab_nodes[i];
        const int q = poll_log.q_nodes[i];
        if (iterations.empty() || ab < iterations.back().back()) iterations.emplace_back();
        iterations.back().push_back(ab);
        if (!edition::kClockEveryNode) {
            // An installed hook is also asked every 4096 alpha-beta nodes.
            ASSERT_TRUE(eligible(ab) || eligible(q) || (ab & 0xFFF) == 0) << ab << " " << q;
        }
    }
    ASSERT_EQ(iterations.size(), 4u);
    for (const auto& seen : iterations) {
        EXPECT_EQ(seen.front(), 1);  // the root reads the clock first
        for (int k = 1; k <= seen.back(); ++k) {
            if (edition::kClockEveryNode || eligible(k)) {
                ASSERT_TRUE(std::binary_search(seen.begin(), seen.end(), k)) << "no reading at node " << k;
            }
        }
    }
}

TEST_F(SearchTest, SearchIsDeterministicAfterClearingTheTable) {
    search_limits.use_book = false;
    search_limits.depth = 3;
    std::string first_pv;
    long long first_nodes = 0;
    for (int run = 0; run < 2; ++run) {
        Fen(kBench);  // clears the table
        testutil::ThinkSilently();
        if (run == 0) {
            first_pv = PrincipalVariation();
            first_nodes = SearchNodes();
        } else {
            EXPECT_EQ(PrincipalVariation(), first_pv);
            EXPECT_EQ(SearchNodes(), first_nodes);
        }
    }
    EXPECT_FALSE(first_pv.empty());
    // The output mode changes nothing of the search.
    for (const Reporter* mode : {&console_reporter, &xboard_reporter, &uci_reporter}) {
        Fen(kBench);
        ThinkOutput(mode);
        EXPECT_EQ(PrincipalVariation(), first_pv) << mode;
        EXPECT_EQ(SearchNodes(), first_nodes) << mode;
    }
}

TEST_F(SearchTest, ProgressLinesOfEveryMode) {
    search_limits.use_book = false;
    search_limits.depth = 2;

    Fen(kMateInOne);
    const std::string console = ThinkOutput(&console_reporter);
    const std::regex console_line(R"( 2  [ 0-9.e+-]{5} {0,8}\d+ {0,8}\d+   {0,8}\d+  9999   a1a8\n)");
    EXPECT_TRUE(std::regex_search(console, console_line)) << console;
    EXPECT_EQ(console.rfind("ply  time    nodes   qnodes    total    score  pv\n", 0), 0u);

    Fen(kMateInOne);
    const std::string xboard = ThinkOutput(&xboard_reporter);
    const std::regex xboard_lines(R"(1 -?\d+ \d+ \d+ \S+( \S+)*\n2 9999 \d+ \d+ a1a8\n)");
    EXPECT_TRUE(std::regex_match(xboard, xboard_lines)) << xboard;

    Fen(kMateInOne);
    const std::string uci = ThinkOutput(&uci_reporter);
    const std::regex uci_lines(
        R"(info depth 1 score cp -?\d+ nodes \d+ nps \d+ time \d+ hashfull \d+ pv \S+( \S+)*\n)"
        R"(info depth 2 score mate 1 nodes \d+ nps \d+ time \d+ hashfull \d+ pv a1a8\n)");
    EXPECT_TRUE(std::regex_match(uci, uci_lines)) << uci;

    // Black mated at the root: mate 0 from its side, no moves.
    Fen(kFoolsMate);
    search_limits.depth = 1;
    EXPECT_TRUE(std::regex_match(ThinkOutput(&uci_reporter),
                                 std::regex(R"(info depth 1 score mate 0 nodes 1 nps \d+ time \d+ hashfull \d+\n)")));
    EXPECT_EQ(ThinkOutput(nullptr), "");
}

TEST_F(SearchTest, UciNodesAddUpOverIterations) {
    search_limits.use_book = false;
    search_limits.depth = 3;
    Fen(kBench);
    const std::string uci = ThinkOutput(&uci_reporter);
    std::smatch m;
    std::vector<long long> nodes;
    const std::regex nodes_field(R"(nodes (\d+))");
    for (auto it = uci.cbegin(); std::regex_search(it, uci.cend(), m, nodes_field); it = m.suffix().first)
        nodes.push_back(std::stoll(m[1]));
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_LT(nodes[0], nodes[1]);
    EXPECT_LT(nodes[1], nodes[2]);
    EXPECT_EQ(nodes[2], SearchNodes());
}

// The lines a search reported, in order.
std::vector<IterationReport> reported_lines;
std::vector<std::vector<int32_t>> reported_pvs;
void RecordLine(const IterationReport& r) {
    reported_lines.push_back(r);
    reported_pvs.emplace_back(r.pv, r.pv + r.pv_length);
}
constexpr Reporter kRecordingReporter = [] {
    Reporter r{};
    r.iteration_done = RecordLine;
    return r;
}();

SearchResult ThinkRecorded(const SearchLimits& limits) {
    reported_lines.clear();
    reported_pvs.clear();
    const Reporter* const saved = reporter;
    reporter = &kRecordingReporter;
    const SearchResult result = Think(limits);
    reporter = saved;
    return result;
}

std::vector<int32_t> LineOf(const SearchResult& r) { return {r.pv.begin(), r.pv.begin() + r.pv_length}; }

// The result is the answer the search reported last: its line, score and
// depth, the nodes it counted, and the line's second move as the ponder move.
TEST_F(SearchTest, ResultIsTheLastCompletedIterationsAnswer) {
    Fen(kBench);
    search_limits.use_book = false;
    search_limits.depth = 5;
    const SearchResult r = ThinkRecorded(search_limits);
    ASSERT_EQ(reported_lines.size(), 5u);
    const IterationReport& last = reported_lines.back();
    EXPECT_FALSE(r.from_book);
    EXPECT_EQ(r.depth, 5);
    EXPECT_EQ(r.score, last.score);
    EXPECT_EQ(r.nodes, last.search_nodes);
    EXPECT_EQ(r.nodes, SearchNodes());
    EXPECT_EQ(LineOf(r), reported_pvs.back());
    ASSERT_GE(r.pv_length, 2);
    EXPECT_EQ(r.best, r.pv[0]);
    EXPECT_EQ(r.ponder, r.pv[1]);
    EXPECT_EQ(IsPlayableMove(r.best), 1);

    // Mated: no move, no line, no reply; the iterations still count.
    Fen(kFoolsMate);
    search_limits.depth = 3;
    const SearchResult mated = ThinkRecorded(search_limits);
    EXPECT_EQ(mated.best, 0);
    EXPECT_EQ(mated.ponder, 0);
    EXPECT_EQ(mated.pv_length, 0);
    EXPECT_EQ(mated.score, -MATE_SCORE);
    EXPECT_EQ(mated.depth, 3);
}

// Stopped inside an iteration, the result keeps the completed iterations'
// depth and score, and its line still starts with the move it plays.
TEST_F(SearchTest, ResultOfAStoppedSearchKeepsTheCompletedIterations) {
    Fen(kBench);
    search_limits.use_book = false;
    search_limits.depth = 6;
    const SearchResult whole = ThinkRecorded(search_limits);
    ASSERT_EQ(whole.depth, 6);
    // Stopped half-way through iteration 5.
    const long long before_five = reported_lines[3].search_nodes;
    const long long limit = before_five + (reported_lines[4].search_nodes - before_five) / 2;
    search_limits.nodes = limit;
    const SearchResult r = ThinkRecorded(search_limits);
    search_limits.nodes = 0;
    EXPECT_TRUE(timed_out);
    EXPECT_EQ(r.depth, 4);
    EXPECT_EQ(r.score, reported_lines[3].score);
    EXPECT_EQ(r.nodes, limit);
    ASSERT_GE(r.pv_length, 1);
    EXPECT_EQ(r.best, r.pv[0]);
    EXPECT_EQ(IsPlayableMove(r.best), 1);
    EXPECT_EQ(r.ponder, r.pv_length >= 2 ? r.pv[1] : 0);
}

// A level plays one of the lines its last iteration reported, with that
// line's score, and the result says so whichever line it drew.
TEST_F(SearchTest, ResultAtALevelIsTheLineItDrew) {
    search_limits.use_book = false;
    search_limits.time_ms = UNLIMITED_TIME;
    search_limits.strength_elo = 800;
    SetStrengthSeed(7);
    for (const char* fen : {kBench, "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
                            "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8"}) {
        Fen(fen);
        ClearTable();
        const SearchResult r = ThinkRecorded(search_limits);
        SCOPED_TRACE(fen);
        ASSERT_FALSE(reported_lines.empty());
        const int depth = reported_lines.back().depth;
        EXPECT_EQ(r.depth, depth);
        bool found = false;
        for (size_t i = 0; i < reported_lines.size(); ++i) {
            if (reported_lines[i].depth != depth || reported_pvs[i] != LineOf(r)) continue;
            found = true;
            EXPECT_EQ(r.score, reported_lines[i].score);
        }
        EXPECT_TRUE(found);
        EXPECT_EQ(r.best, r.pv[0]);
        EXPECT_EQ(IsPlayableMove(r.best), 1);
    }
    search_limits.strength_elo = STRENGTH_MAX_ELO;
}

TEST_F(SearchTest, MateScoresInUciLines) {
    struct Row {
        const char* fen;
        int depth;
        const char* score;
    };
    // Mate in two for the side to move; mated in one (1... Kb8 2. Rh8#).
    const Row rows[] = {{kMateInTwo, 4, "score mate 2"}, {"k7/8/1K6/8/8/8/8/7R b - - 0 1", 3, "score mate -1"}};
    search_limits.use_book = false;
    for (const Row& r : rows) {
        Fen(r.fen);
        search_limits.depth = r.depth;
        const std::string out = ThinkOutput(&uci_reporter);
        const std::string last = out.substr(out.rfind("info depth"));
        EXPECT_NE(last.find(r.score), std::string::npos) << out;
    }
}

class BookInThinkTest : public SearchTest {
protected:
    void SetUp() override {
        SearchTest::SetUp();
        // The configured book name is short: work beside the file.
        saved_dir_ = std::filesystem::current_path();
        std::filesystem::current_path(testutil::TempDir());
    }
    void TearDown() override {
        // An empty book again for whatever runs next.
        ::testing::internal::CaptureStdout();
        LoadBook("", nullptr);
        ::testing::internal::GetCapturedStdout();
        std::filesystem::current_path(saved_dir_);
        SearchTest::TearDown();
    }
    // Loads a book file holding one record: the current position with `move`.
    void BookWith(int32_t move) {
        const std::filesystem::path path = "one.skb";
        testutil::WriteFile(path, testutil::BookBytes({{board_key, move}}));
        const std::string name = path.string();
        ASSERT_LT(name.size(), book_file_name.size());
        std::snprintf(book_file_name.data(), book_file_name.size(), "%s", name.c_str());
        ::testing::internal::CaptureStdout();
        ASSERT_EQ(AllocateBook(book_file_name.data()), 1);
        ASSERT_EQ(LoadBook(name.c_str(), nullptr), 1);
        ::testing::internal::GetCapturedStdout();
    }
    std::filesystem::path saved_dir_;
};

TEST_F(BookInThinkTest, LegalBookMoveIsPlayedWithoutSearching) {
    search_limits.depth = 2;  // bounds the search should the move not be taken
    NewGame(1);
    const int32_t e2e4 = GeneratedId("e2e4");
    BookWith(e2e4);
    const Snapshot before = Take();
    const std::string out = ThinkOutput(&console_reporter);
    EXPECT_EQ(MaskTimes(out), "Choosing move 1 from 1 possible moves in book.\nBook T\n") << out;
    EXPECT_EQ(pv[0][0], e2e4);
    EXPECT_EQ(pv_length[0], 0);
    EXPECT_TRUE(before == Take());
    // The result names the book's move as the whole line, searched by nothing.
    const SearchResult r = testutil::ThinkSilently();
    EXPECT_TRUE(r.from_book);
    EXPECT_EQ(r.best, e2e4);
    EXPECT_EQ(r.pv_length, 1);
    EXPECT_EQ(r.pv[0], e2e4);
    EXPECT_EQ(r.ponder, 0);
    EXPECT_EQ(r.depth, 0);
    EXPECT_EQ(r.nodes, 0);
    // The other modes print no Book line of their own.
    EXPECT_EQ(ThinkOutput(&xboard_reporter), "Choosing move 1 from 1 possible moves in book.\n");
    EXPECT_EQ(ThinkOutput(&uci_reporter), "info string Choosing move 1 from 1 possible moves in book.\n");
}

TEST_F(BookInThinkTest, BookIsSkippedOrIgnoredWhenItMustBe) {
    search_limits.depth = 1;
    struct Row {
        const char* name;
        int hply;
        bool enabled;
        const char* move;  // coordinate text of a generated move, or null
        int32_t raw;       // used when move is null
        bool consulted;
    };
    const Row rows[] = {
        {"after 20 half-moves", 21, true, "e2e4", 0, false},
        {"book switched off", 0, false, "e2e4", 0, false},
        // e2e4 with the flags of a quiet move: no generated move has this id.
        {"id of no generated move", 0, true, nullptr, Move{12, 28, 0, 0}.id(), true},
        // Generated but illegal: castling through the pieces on f1 and g1.
        {"illegal move", 0, true, "e1g1", 0, true},
    };
    for (const Row& r : rows) {
        NewGame(1);
        SetUpMoveCount(r.hply);
        FinishSetUp();
        const int32_t id = r.move ? GeneratedId(r.move) : r.raw;
        ASSERT_NE(id, 0) << r.name;
        BookWith(id);
        search_limits.use_book = r.enabled;
        const Snapshot before = Take();
        const std::string out = ThinkOutput(&console_reporter);
        EXPECT_EQ(out.find("Book ") != std::string::npos, r.consulted) << r.name << "\n" << out;
        EXPECT_NE(out.find("ply  time"), std::string::npos) << r.name;  // searched
        EXPECT_NE(pv[0][0], 0) << r.name;
        EXPECT_NE(pv[0][0], id) << r.name;
        EXPECT_TRUE(before == Take()) << r.name;
    }
}
