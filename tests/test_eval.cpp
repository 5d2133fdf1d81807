// Static evaluation, pawn structure and king safety on hand-placed boards.
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

using testutil::Place;

// White's material minus Black's, from the edition's piece values.
int MaterialDifference() {
    int diff = 0;
    for (const Cell& c : board) {
        if (c.colour == WHITE) diff += piece_value[c.piece];
        if (c.colour == BLACK) diff -= piece_value[c.piece];
    }
    return diff;
}

constexpr const char* kInitial = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR";
constexpr const char* kAfterE4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR";

struct EvalCase {
    const char* name;
    const char* placement;
    // White's positional total minus Black's (piece-square, pawn structure
    // and, in the endgame, king safety). It is the same in both editions;
    // the material difference comes from piece_value.
    int positional;
};

// The two knight positions sit on the phase boundary in both editions:
// three knights and three pawns are exactly 1200 with 300/100 and 310/90.
const std::vector<EvalCase> kEvalCases = {
    {"initial", kInitial, 0},
    {"after e4", kAfterE4, 0},
    // 15 (pawn e4) + 0 (king e1) + 430 (pawns) - 15 (king safety), against -15:
    // 545 with the 5.05 pawn of 100.
    {"king and pawn against king", "4k3/8/8/8/4P3/8/8/4K3", 445},
    {"bare kings", "4k3/8/8/8/8/8/8/4K3", 0},
    // 1200 is no endgame: White knights 7 + king g1 20 (middle-game table) +
    // pawns 460 = 487, Black king g8 20; no king-safety term.
    {"exactly 1200 is middle game", "r2q2kr/8/8/8/NNN5/8/PPP5/6K1", 487 - 20},
    // One pawn fewer is the endgame: White 7 + 0 + 460 - 45 (three edges,
    // h1 and h2 under the h8 rook); Black 0 - 15 + 10 (own rook on h8).
    {"one pawn fewer is endgame", "r2q2kr/8/8/8/NNN5/8/PP6/6K1", 422 - (-5)},
    // Middle game: the rook on d4 adds material only.
    {"rook placement is material only", "r2q2kr/8/8/8/NNNR4/8/PPP5/6K1", 487 - 20},
    // Endgames without pawns, both kings -15 (three edges each), e1 and e8 0
    // on the endgame king table: what is left is the piece's own entry.
    {"knight in the centre", "4k3/8/8/8/3N4/8/8/4K3", 15},
    {"knight in the corner", "4k3/8/8/8/8/8/8/N3K3", -10},
    // b2 is worth 20; the long diagonal passes beside the e8 king.
    {"bishop on b2", "4k3/8/8/8/8/8/1B6/4K3", 20},
    // King a1: -10 on the endgame table, five edges -25; king d5: 20, no
    // edge and nothing attacked.
    {"centralised king in the endgame", "8/8/8/3k4/8/8/8/K7", -35 - 20},
    // Queen and rooks each (1900): middle game, no pawns, no king safety;
    // the castled king on g1 is worth 20, the king on e8 -15.
    {"castled king in the middle game", "r2qk2r/8/8/8/8/8/8/R2Q1RK1", 20 - (-15)},
    // A pawn on the seventh is worth 50, with the lone-pawn structure 430
    // (isolated, eight files without enemy pawns, six matching pairs).
    {"pawn on the seventh", "4k3/1P6/8/8/8/8/8/4K3", 50 + 430 - 15 - (-15)},
};

}  // namespace

class EvalTest : public ::testing::Test {
protected:
    void SetUp() override { testutil::ResetEngine(); }
};

TEST_F(EvalTest, ScoresAreMaterialPlusPositionalForEitherSideToMove) {
    for (const EvalCase& c : kEvalCases) {
        Place(c.placement, WHITE);
        const int white_view = MaterialDifference() + c.positional;
        EXPECT_EQ(Evaluate(), white_view) << c.name << " (White to move)";
        Place(c.placement, BLACK);
        EXPECT_EQ(Evaluate(), -white_view) << c.name << " (Black to move)";
    }
}

TEST_F(EvalTest, WorkedExampleNumbers) {
    Place("4k3/8/8/8/4P3/8/8/4K3", WHITE);
    EXPECT_EQ(Evaluate(), edition::kIs504 ? 535 : 545);
    // 5.05: 1200 against 1900 in the middle game, 1100 in the endgame.
    Place("r2q2kr/8/8/8/NNN5/8/PPP5/6K1", WHITE);
    EXPECT_EQ(Evaluate(), edition::kIs504 ? -333 : -233);
    Place("r2q2kr/8/8/8/NNN5/8/PP6/6K1", WHITE);
    EXPECT_EQ(Evaluate(), edition::kIs504 ? -463 : -373);
}

TEST_F(EvalTest, EvaluateLeavesTheBoardUntouchedAndKeepsNoState) {
    Place("r2q2kr/8/8/8/NNN5/8/PP6/6K1", BLACK);
    const auto before = board;
    const int expected = edition::kIs504 ? 463 : 373;  // the worked example, from Black's side
    EXPECT_EQ(Evaluate(), expected);
    EXPECT_EQ(std::memcmp(before.data(), board.data(), sizeof(board)), 0);
    EXPECT_EQ(side_to_move, BLACK);
    // Another position in between changes nothing of the next call.
    Place("4k3/8/8/8/4P3/8/8/4K3", WHITE);
    EXPECT_EQ(Evaluate(), edition::kIs504 ? 535 : 545);
    Place("r2q2kr/8/8/8/NNN5/8/PP6/6K1", BLACK);
    EXPECT_EQ(Evaluate(), expected);
}

namespace {

// The positions of the shared test suites.
std::vector<std::string> SuitePositions() {
    std::vector<std::string> fens;
    for (const char* file : {"wac.epd", "bk.epd", "perft.epd"}) {
        std::istringstream in(testutil::ReadFile(testutil::DataDir() / file));
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string placement, side, castling, ep;
            if (words >> placement >> side >> castling >> ep)
                fens.push_back(placement + " " + side + " " + castling + " " + ep + " 0 1");
        }
    }
    return fens;
}

// The board with the colours exchanged and the ranks mirrored, the other
// side to move: the same position seen from the other side.
void MirrorColours() {
    std::array<Cell, 64> mirrored{};
    for (int s = 0; s < 64; ++s) {
        const Cell c = board[s];
        mirrored[s ^ 56] = c.colour == NO_COLOUR ? c : Cell{c.piece, static_cast<int8_t>(1 - c.colour)};
    }
    testutil::SetUpCells(mirrored, 1 - side_to_move);
}

// Every term, for both colours, in the position on the board and in its
// mirror image: each must be the other colour's term there, and the
// evaluation the same; with the side to move alone changed it is negated.
void ExpectColourSymmetry(const std::string& where) {
    const auto saved_board = board;
    const int saved_side = side_to_move;
    const int eval = Evaluate();
    CountPawns();
    const int pawns[2] = {ScorePawnStructure(WHITE), ScorePawnStructure(BLACK)};
    const int safety[2] = {ScoreKingSafety(WHITE), ScoreKingSafety(BLACK)};
    MirrorColours();
    EXPECT_EQ(Evaluate(), eval) << where;
    CountPawns();
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(ScorePawnStructure(1 - c), pawns[c]) << where;
        EXPECT_EQ(ScoreKingSafety(1 - c), safety[c]) << where;
    }
    testutil::SetUpCells(saved_board, 1 - saved_side);
    EXPECT_EQ(Evaluate(), -eval) << where;
    testutil::SetUpCells(saved_board, saved_side);
}

}  // namespace

TEST_F(EvalTest, MirroredColoursGiveTheSameScores) {
    SKIP_WITHOUT_DATA();
    const auto fens = SuitePositions();
    ASSERT_GT(fens.size(), 400u);
    int compared = 0;
    for (const std::string& fen : fens) {
        ASSERT_EQ(SetFen(fen.c_str()), 1) << fen;
        ExpectColourSymmetry(fen);
        ++compared;
        // One legal move further on: more endgames, checks and captures. The
        // symmetry check sets positions up, so each move starts from the record.
        GenerateGameMoves();
        std::vector<int32_t> moves;
        for (int i = list_start[0]; i < list_end[0]; ++i) moves.push_back(move_list[i].move.id());
        for (int32_t id : moves) {
            ASSERT_EQ(SetFen(fen.c_str()), 1) << fen;
            if (!MakeMove(id)) continue;
            ExpectColourSymmetry(fen + " then " + testutil::MoveText(id));
            ++compared;
        }
        if (::testing::Test::HasFailure()) break;
    }
    EXPECT_GT(compared, 10000);
}

TEST_F(EvalTest, RooksAndQueensCountOnlyTheirMaterialInTheMiddleGame) {
    // Outside the endgame neither has a piece-square table and no king
    // safety is scored: moving one to any empty square keeps the score.
    SKIP_WITHOUT_DATA();
    int moved = 0;
    for (const std::string& fen : SuitePositions()) {
        ASSERT_EQ(SetFen(fen.c_str()), 1) << fen;
        int material[2] = {0, 0};
        for (const Cell& c : board)
            if (c.colour != NO_COLOUR) material[c.colour] += edition::kPieceValue[c.piece];
        if (material[WHITE] < 1200 || material[BLACK] < 1200) continue;
        const int eval = Evaluate();
        const auto original = board;
        const int side = side_to_move;
        for (int from = 0; from < 64; ++from) {
            if (original[from].piece != ROOK && original[from].piece != QUEEN) continue;
            for (int to = 0; to < 64; ++to) {
                if (original[to].piece != EMPTY) continue;
                auto moved_board = original;
                moved_board[to] = moved_board[from];
                moved_board[from] = Cell{EMPTY, NO_COLOUR};
                testutil::SetUpCells(moved_board, side);
                ASSERT_EQ(Evaluate(), eval) << fen << ": square " << from << " to " << to;
                ++moved;
            }
        }
    }
    EXPECT_GT(moved, 10000);
}

struct PawnCase {
    const char* name;
    const char* placement;
    int white;
    int black;
};

TEST_F(EvalTest, PawnStructure) {
    const std::vector<PawnCase> cases = {
        {"initial", kInitial, 70, 70},
        // Pairs (d, e) and (e, f) no longer match.
        {"after e4", kAfterE4, 50, 70},
        {"no pawns on either side", "4k3/8/8/8/8/8/8/4K3", 0, 0},
        // -30 isolated + 8 x 50 without enemy pawns + 6 matching pairs.
        {"lone e-pawn", "4k3/8/8/8/4P3/8/8/4K3", 430, 0},
        // c-file: -100 doubled twice, -30 isolated; 6 pairs of NO_PAWN match;
        // Black's h-pawn: -30 isolated, pairs (guard, a) .. (f, g) 7 x 10.
        {"tripled isolated c-pawns", "4k3/7p/8/8/2P5/2P5/2P5/4K3", -130 + 60, -30 + 70},
    };
    for (const PawnCase& c : cases) {
        Place(c.placement, WHITE);
        CountPawns();
        EXPECT_EQ(ScorePawnStructure(WHITE), c.white) << c.name;
        EXPECT_EQ(ScorePawnStructure(BLACK), c.black) << c.name;
    }
}

TEST_F(EvalTest, PawnFrontIsTheRelativeRankOfTheLeadingPawn) {
    Place("4k3/2p5/8/2p5/2P5/8/2P5/4K3", WHITE);
    CountPawns();
    EXPECT_EQ(pawn_count[WHITE], 2);
    EXPECT_EQ(pawn_count[BLACK], 2);
    EXPECT_EQ(pawns_on_file[BLACK][3], 2);
    EXPECT_EQ(pawn_front[BLACK][3], 3);  // c5, as a White pawn on c4 gives
    EXPECT_EQ(pawn_front[WHITE][3], 3);
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(pawn_front[c][0], NO_PAWN);
        EXPECT_EQ(pawn_front[c][9], NO_PAWN);
        EXPECT_EQ(pawns_on_file[c][0], 0);
        EXPECT_EQ(pawns_on_file[c][9], 0);
    }
}

struct SafetyCase {
    const char* name;
    const char* placement;
    int white;
    int black;
};

TEST_F(EvalTest, KingSafety) {
    const std::vector<SafetyCase> cases = {
        {"initial", kInitial, 35, 35},
        {"bare kings", "4k3/8/8/8/8/8/8/4K3", -15, -15},
        // Five edges; a2, b1, b2 empty and not attacked.
        {"king in the corner", "7k/8/8/8/8/8/8/K7", -25, -25},
        // e2 holds White's rook and the h5 bishop attacks it: -15 + 10.
        {"own piece under attack", "k7/8/8/7b/8/8/4R3/4K3", -15 - 5, -25},
        // d2, e2, f2 attacked by both rooks: -15 each, not -30.
        {"two attackers cost once", "k7/8/8/8/8/8/r6r/4K3", -15 - 45, -25},
        // The kings attack the squares between them.
        {"kings two squares apart", "8/8/8/8/8/4k3/8/4K3", -15 - 45, -45},
    };
    for (const SafetyCase& c : cases) {
        Place(c.placement, WHITE);
        EXPECT_EQ(ScoreKingSafety(WHITE), c.white) << c.name;
        EXPECT_EQ(ScoreKingSafety(BLACK), c.black) << c.name;
    }
}

TEST_F(EvalTest, KingSafetyWithoutAKingIsZero) {
    Place("8/8/8/8/8/8/8/R3K3", WHITE);
    EXPECT_EQ(ScoreKingSafety(BLACK), 0);
    // The endgame evaluation then simply has no king term for Black.
    const int white_king_safety = ScoreKingSafety(WHITE);
    CountPawns();
    EXPECT_EQ(Evaluate(), piece_value[ROOK] + 0 /* e1 */ + white_king_safety);
}
