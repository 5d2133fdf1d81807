// Playing below full strength: a weak level plays only legal moves within its
// budget of depth and nodes, over whole games and whatever the clock says;
// it departs from the full-strength move in a good share of positions, the
// same way for the same seed; and a level switched off again leaves the
// search exactly as it was.
#include <set>

#include "test_util.h"

namespace {

// Middle-game and endgame positions with several reasonable moves each.
constexpr const char* kPositions[] = {
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8",
    "r2q1rk1/pb1nbppp/1p2pn2/2pp4/3P4/1PNBPN2/PBQ2PPP/R4RK1 w - - 0 11",
    "2rr2k1/pp2qppp/2n1pn2/8/3P4/P1N2N2/1P2QPPP/2RR2K1 b - - 0 18",
    "r4rk1/1pp2ppp/p1np1q2/4p3/2B1P1b1/2NP1N2/PPP2PPP/R2Q1RK1 w - - 0 10",
    "8/5pk1/6p1/3R4/7P/6P1/r4PK1/8 w - - 0 40",
    "r1b2rk1/2q1bppp/p2ppn2/1p6/3NP3/1BN1BQ2/PPP2PPP/R3R1K1 w - - 0 12",
    "3r2k1/p4ppp/1p6/2p5/2P1n3/1P2BP2/P5PP/4R1K1 w - - 0 25",
    "rnbqkbnr/pp2pppp/3p4/2p5/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 0 3",
    "r3k2r/ppp2ppp/2n1b3/3qp3/8/2N2N2/PPPQ1PPP/R3KB1R w KQkq - 0 9",
    "6k1/pp3pp1/2p4p/8/3P4/2P3P1/PP3P1P/6K1 w - - 0 30",
    "r1bqr1k1/ppp2ppp/2np1n2/2b1p3/2B1P3/2PP1N2/PP3PPP/RNBQR1K1 w - - 0 7",
};

class StrengthTest : public ::testing::Test {
protected:
    void SetUp() override {
        testutil::ResetEngine();
        limits_.use_book = false;
        ClearTable();
    }
    void TearDown() override { testutil::ResetEngine(); }
    // The move chosen for `fen` within limits_, searched from a cleared table.
    std::string MoveFor(const char* fen) const {
        NewGame(1);
        testutil::Fen(fen);
        ClearTable();
        return testutil::MoveText(testutil::ThinkSilently(limits_).best);
    }
    SearchLimits limits_;
};

TEST_F(StrengthTest, WeakLevelsPlayLegalMovesWithinTheirBudgetOverWholeGames) {
    // No clock at all: only the level's budget can end these searches. The
    // nodes may run past the budget only until the search next looks (every
    // alpha-beta node in 5.04, every 4096 in 5.05, with the capture searches
    // below them), and the first iteration always completes.
    const long long slack = edition::kIs504 ? 4096 : 65536;  // the capture searches under the last nodes
    limits_.time_ms = UNLIMITED_TIME;
    int searches = 0;
    for (const int elo : {STRENGTH_MIN_ELO, 1000, 1400}) {
        SCOPED_TRACE(elo);
        const StrengthBudget budget = StrengthBudgetFor(elo);
        limits_.strength_elo = elo;
        SetStrengthSeed(static_cast<uint64_t>(elo));
        NewGame(1);
        ClearTable();
        int moves = 0;
        // A won ending is played at full strength, without the budget (and
        // here without any limit): the game ends there, the next tests
        // play such endings.
        for (; moves < 120 && CheckGameEnd() == 0 && !LevelFinishesWin(); ++moves) {
            const SearchResult result = testutil::ThinkSilently(limits_);
            const int32_t id = result.best;
            ASSERT_EQ(IsPlayableMove(id), 1) << "ply " << moves;
            EXPECT_LE(result.depth, budget.depth) << "ply " << moves;
            // The first iteration always completes, so there are lines to choose from.
            const long long first = search_state.iteration_ab[1] + search_state.iteration_q[1];
            EXPECT_LE(result.nodes, std::max(budget.nodes, first) + slack) << "ply " << moves;
            ASSERT_EQ(PlayGameMove(id, WhenHistoryFull::kRefuse), GameMoveResult::kPlayed);
        }
        searches += moves;
    }
    EXPECT_GE(searches, 100);  // games, not a few searches (two beginners may mate early)
}

TEST_F(StrengthTest, WeakLevelDepartsFromTheBestMoveTheSameWayForTheSameSeed) {
    limits_.depth = 5;
    std::vector<std::string> best;
    for (const char* fen : kPositions) best.push_back(MoveFor(fen));

    const auto weak_moves = [this](uint64_t seed) {
        limits_.strength_elo = 800;
        SetStrengthSeed(seed);
        std::vector<std::string> moves;
        for (const char* fen : kPositions) moves.push_back(MoveFor(fen));
        limits_.strength_elo = STRENGTH_MAX_ELO;
        return moves;
    };
    const std::vector<std::string> first = weak_moves(7);
    int differ = 0;
    for (size_t i = 0; i < best.size(); ++i) differ += first[i] != best[i] ? 1 : 0;
    EXPECT_GE(differ, static_cast<int>(best.size()) / 3) << "a beginner plays the engine's move too often";
    EXPECT_EQ(weak_moves(7), first) << "the same seed must give the same moves";
    // Another seed draws otherwise somewhere, or the choice would not be random.
    int other = 0;
    for (uint64_t seed = 8; seed < 12; ++seed) {
        const std::vector<std::string> again = weak_moves(seed);
        for (size_t i = 0; i < again.size(); ++i) other += again[i] != first[i] ? 1 : 0;
    }
    EXPECT_GT(other, 0);
}

TEST_F(StrengthTest, TheTopOfTheScaleIsTheEngineItself) {
    // Full strength is no level at all, and a weak search leaves nothing
    // behind: the same nodes and move as before it, and its limits as asked.
    limits_.depth = 5;
    const auto search = [this] {
        NewGame(1);
        testutil::Fen(kPositions[2]);
        ClearTable();
        const SearchResult result = testutil::ThinkSilently(limits_);
        return std::make_pair(result.nodes, testutil::MoveText(result.best));
    };
    const auto before = search();
    limits_.strength_elo = 900;
    search();
    EXPECT_EQ(search_state.limits.depth, 5);
    EXPECT_EQ(search_state.limits.multipv, 1);
    EXPECT_EQ(search_state.limits.poll, nullptr);
    EXPECT_EQ(search_state.limits.strength_elo, 900);
    limits_.strength_elo = STRENGTH_MAX_ELO;
    EXPECT_EQ(search(), before);
}

// Won endings a level finishes: a queen or a rook against a bare king (in
// the corner and in the centre), and a queen against king and pawn.
constexpr const char* kWonEndings[] = {
    "7k/8/8/8/8/8/8/KQ6 w - - 0 1",
    "8/8/8/4k3/8/8/8/3QK3 w - - 0 1",
    "8/8/8/3k4/8/8/8/R3K3 w - - 0 1",
    "8/8/2k5/8/8/8/8/6RK w - - 0 1",
    "p7/8/8/4k3/8/8/8/3QK3 w - - 0 1",
};

TEST_F(StrengthTest, EveryLevelMatesWithAQueenOrARookWithinTheFiftyMoves) {
    // Against the engine itself defending; nodes, not the clock, bound both
    // sides, and the level's seed is fixed, so every game is the same on
    // every run.
    limits_.time_ms = UNLIMITED_TIME;
    limits_.nodes = 20000;
    for (const char* fen : kWonEndings) {
        for (const int elo : {STRENGTH_MIN_ELO, 1000, 1350}) {
            SCOPED_TRACE(std::string(fen) + " at " + std::to_string(elo));
            SetStrengthSeed(static_cast<uint64_t>(elo));
            NewGame(1);
            testutil::Fen(fen);
            ClearTable();
            const int attacker = side_to_move;
            int plies = 0;
            for (; plies < 100 && FirstLegalMove() != 0; ++plies) {
                limits_.strength_elo = side_to_move == attacker ? elo : STRENGTH_MAX_ELO;
                const SearchResult result = testutil::ThinkSilently(limits_);
                ASSERT_EQ(PlayGameMove(result.best, WhenHistoryFull::kRefuse), GameMoveResult::kPlayed) << plies;
            }
            EXPECT_TRUE(side_to_move != attacker && FirstLegalMove() == 0 && InCheck(side_to_move) != 0)
                << "no mate within " << plies << " plies";
        }
    }
}

TEST_F(StrengthTest, AWonEndingIsPlayedAsTheEngineItselfPlaysIt) {
    // The same move from the same nodes as full strength: no budget of the
    // level's and no random pick, whatever the seed.
    limits_.depth = 6;
    for (const char* fen : kWonEndings) {
        SCOPED_TRACE(fen);
        limits_.strength_elo = STRENGTH_MAX_ELO;
        const std::string full = MoveFor(fen);
        const long long nodes = SearchNodes();
        for (const uint64_t seed : {1u, 2u, 3u}) {
            SetStrengthSeed(seed);
            limits_.strength_elo = STRENGTH_MIN_ELO;
            EXPECT_EQ(MoveFor(fen), full);
            EXPECT_EQ(SearchNodes(), nodes);
        }
    }
    // Not yet won: a rook against three pawns is searched within the level's budget.
    SetStrengthSeed(1);
    limits_.strength_elo = STRENGTH_MIN_ELO;
    MoveFor("8/ppp5/8/4k3/8/8/8/R3K3 w - - 0 1");
    EXPECT_LE(search_state.iterations_done, StrengthBudgetFor(STRENGTH_MIN_ELO).depth);
}

TEST(StrengthScale, SkillLevelsAndBudgetsGrowWithTheLevel) {
    EXPECT_EQ(SkillLevelElo(0), STRENGTH_MIN_ELO);
    EXPECT_EQ(SkillLevelElo(SKILL_LEVEL_MAX), STRENGTH_MAX_ELO);
    EXPECT_EQ(SkillLevelElo(-3), STRENGTH_MIN_ELO);
    EXPECT_EQ(SkillLevelElo(99), STRENGTH_MAX_ELO);
    // Below the scale is its bottom.
    const StrengthBudget below = StrengthBudgetFor(100);
    const StrengthBudget bottom = StrengthBudgetFor(STRENGTH_MIN_ELO);
    EXPECT_TRUE(below.depth == bottom.depth && below.nodes == bottom.nodes && below.temperature == bottom.temperature);
    StrengthBudget lower = StrengthBudgetFor(STRENGTH_MIN_ELO);
    for (int skill = 1; skill <= SKILL_LEVEL_MAX; ++skill) {
        const StrengthBudget b = StrengthBudgetFor(SkillLevelElo(skill));
        SCOPED_TRACE(skill);
        EXPECT_GE(b.depth, lower.depth);
        EXPECT_GE(b.nodes, lower.nodes);
        EXPECT_GT(b.temperature, 0);  // every level below the top draws among its lines
        EXPECT_GE(b.book_plies, lower.book_plies);
        EXPECT_GE(b.lines, 2);
        lower = b;
    }
}

}  // namespace

namespace {

// The level is the games' as well as the analysis': the console and xboard
// take it from the configuration file, UCI from its options, and each
// front end's own game search then runs at it (a beginner's few plies).
TEST(StrengthFrontEnds, EveryFrontEndPlaysItsGamesAtTheLevel) {
    const auto depths = [](const std::string& text, const std::regex& row) {
        std::set<int> seen;
        std::smatch m;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), row); it != std::sregex_iterator(); ++it)
            seen.insert(std::stoi((*it)[1]));
        return seen;
    };
    const std::regex console_row("\n ?(\\d+)  +[0-9.e-]+ +\\d+ +\\d+ +\\d+ +-?\\d+  ");
    const std::regex xboard_row("\n(\\d+) -?\\d+ \\d+ \\d+ ");
    const std::regex uci_row("info depth (\\d+) ");
    struct Case {
        const char* name;
        std::string ini;
        std::string input;
        const std::regex* row;
        const char* played;  // the announcement of the move
    };
    const std::vector<Case> cases = {
        {"console", "#STRENGTH_ELO 600\n", "on\nexit\n", &console_row, "Computer's move: "},
        {"xboard", "#STRENGTH_ELO 600\n", "xboard\nprotover 2\nnew\nsd 6\npost\ngo\nquit\n", &xboard_row, "move "},
        {"uci", "",
         "uci\nsetoption name UCI_LimitStrength value true\nsetoption name UCI_Elo value 600\n"
         "position startpos moves e2e4\ngo depth 6\n",
         &uci_row, "bestmove "},
        {"uci skill level", "",
         "uci\nsetoption name Skill Level value 0\nposition startpos moves e2e4\ngo depth 6\n", &uci_row,
         "bestmove "},
    };
    // The iterations a beginner searches: 1 up to its depth, no deeper.
    std::set<int> beginner;
    for (int d = 1; d <= StrengthBudgetFor(STRENGTH_MIN_ELO).depth; ++d) beginner.insert(d);
    ASSERT_LT(beginner.size(), 6u);  // the searches below ask for 6
    for (const Case& c : cases) {
        const auto dir = testutil::TempDir();
        if (!c.ini.empty()) testutil::WriteFile(dir / CONFIG_FILE_NAME, c.ini);
        const auto r = testutil::RunProgram(c.input, dir);
        EXPECT_EQ(r.exit_code, 0) << c.name;
        EXPECT_NE(r.output.find(c.played), std::string::npos) << c.name << "\n" << r.output;
        EXPECT_EQ(depths(r.output, *c.row), beginner) << c.name << "\n" << r.output;
    }
    // Without the level the same searches go deeper, in UCI also after a
    // level was set and taken back.
    const auto r = testutil::RunProgram(
        "uci\nsetoption name UCI_LimitStrength value true\nsetoption name UCI_Elo value 600\n"
        "setoption name UCI_LimitStrength value false\nposition startpos moves e2e4\ngo depth 3\n");
    EXPECT_EQ(depths(r.output, uci_row), (std::set<int>{1, 2, 3})) << r.output;
}

}  // namespace
