// The search signature: a fixed bench of fixed-depth searches whose node
// counts change with any change to move generation or ordering, the
// evaluation (its weights, pawn structure, king safety), the transposition
// table or the quiescence search. A change meant to keep the search as it
// is must keep every figure here; a change meant to alter it updates them,
// and says so.
#include <cstdio>
#include <string>

#include "report.h"
#include "test_util.h"

using testutil::search_limits;

namespace {

struct BenchSearch {
    const char* name;
    const char* fen;
    int hply;   // the game-history count the position is searched at
    int depth;  // iterations run to this depth, never cut by the clock
    // The figures of each edition: nodes, best move, score of the last iteration.
    long long nodes_504;
    const char* best_504;
    int score_504;
    long long nodes_505;
    const char* best_505;
    int score_505;
};

// What each position brings in: the console's bench position at history
// count 20 (table entries and probes above hply 0); a mate combination with
// long capture sequences; a rook endgame (king safety, the endgame king
// table, passed and isolated pawns); castling both ways with pins; both
// sides promoting; an en-passant capture at the root. The combination ends
// in a mate, so its score also holds the mate score at its distance.
constexpr BenchSearch kBench[] = {
    {"bench", "1rb2rk1/p4ppp/1p1qp1n1/3n2N1/2pP4/2P3P1/PPQ2PBP/R1B1R1K1 w - - 0 1", 20, 4,
     165324, "h2h4", 42, 161214, "h2h4", 39},
    {"captures", "2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - 0 1", 0, 5,
     349910, "g3g6", 9997, 346706, "g3g6", 9997},
    {"rook endgame", "8/7p/5k2/5p2/p1p2P2/Pr1pPK2/1P1R3P/8 b - - 0 1", 0, 6,
     200631, "b3b6", -40, 176630, "b3b6", -38},
    {"castling", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 0, 4,
     45623, "e2a6", 47, 47132, "e2a6", 42},
    {"promotions", "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 0, 5,
     66685, "d2d4", -449, 74117, "g1h1", -444},
    {"en passant", "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", 0, 4,
     21783, "d2d4", 3, 21986, "d2d4", 3},
};

// The sum of the nodes of every search above.
constexpr long long kSignature504 = 849956;
constexpr long long kSignature505 = 827785;

// The bench runs on a table of this size: the slot a key falls into, and so
// every collision, depends on it.
constexpr int kTableMb = 1;

struct Outcome {
    long long nodes = 0;
    std::string best;
    int score = 0;
    bool finished = false;
};

// The last completed iteration, as the search reports it.
int reported_depth = 0;
int reported_score = 0;
void RecordIteration(const IterationReport& r) {
    reported_depth = r.depth;
    reported_score = r.score;
}
constexpr Reporter kIterationRecorder = [] {
    Reporter r{};
    r.iteration_done = RecordIteration;
    return r;
}();

// Searches one bench position from a cleared table; the score is the one
// reported for the last iteration.
Outcome Search(const BenchSearch& b) {
    Outcome o;
    NewGame(1);
    if (SetFen(b.fen) != 1) return o;
    SetUpMoveCount(b.hply);
    FinishSetUp();
    ClearTable();
    search_limits.depth = b.depth;
    search_limits.time_ms = DEFAULT_MAX_TIME;
    reported_depth = 0;
    const Reporter* const shown = reporter;
    reporter = &kIterationRecorder;
    const SearchResult result = Think(search_limits);
    reporter = shown;
    o.nodes = result.nodes;
    o.best = MoveToText(Move::FromId(result.best));
    o.score = reported_score;
    o.finished = !timed_out && reported_depth == b.depth && result.depth == b.depth && result.score == reported_score;
    return o;
}

}  // namespace

class SearchSignature : public ::testing::Test {
protected:
    void SetUp() override {
        testutil::ResetEngine();
        search_limits.use_book = false;
        if (table_memory_mb != kTableMb || table_size != edition::TableSlots(kTableMb)) {
            ASSERT_EQ(ResizeTable(kTableMb), 1);
        }
    }
    void TearDown() override {
        search_limits.use_book = true;
        search_limits.depth = DEFAULT_MAX_DEPTH;
        NewGame(1);
    }
};

TEST_F(SearchSignature, FixedBenchNodesBestMovesAndScores) {
    long long signature = 0;
    for (const BenchSearch& b : kBench) {
        const Outcome o = Search(b);
        ASSERT_TRUE(o.finished) << b.name;
        const long long nodes = edition::kIs504 ? b.nodes_504 : b.nodes_505;
        const char* best = edition::kIs504 ? b.best_504 : b.best_505;
        const int score = edition::kIs504 ? b.score_504 : b.score_505;
        EXPECT_EQ(o.nodes, nodes) << b.name;
        EXPECT_EQ(o.best, best) << b.name;
        EXPECT_EQ(o.score, score) << b.name;
        signature += o.nodes;
    }
    EXPECT_EQ(signature, edition::kIs504 ? kSignature504 : kSignature505)
        << "the search changed: every figure above must be accounted for";
}
