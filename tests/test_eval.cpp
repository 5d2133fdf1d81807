// Static evaluation, pawn structure and king safety on hand-placed boards.
#include <cstring>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

// Writes a FEN piece placement straight into board[]: the evaluation reads
// nothing else but the side to move.
void Place(const std::string& placement, int side) {
    for (auto& cell : board) cell = Cell{EMPTY, NO_COLOUR};
    const std::string letters = ".PNBRQK";
    int rank = 7;
    int file = 0;
    for (char ch : placement) {
        if (ch == '/') {
            --rank;
            file = 0;
        } else if (ch >= '1' && ch <= '8') {
            file += ch - '0';
        } else {
            const bool black = ch >= 'a' && ch <= 'z';
            const char upper = black ? static_cast<char>(ch - 32) : ch;
            board[8 * rank + file] = Cell{static_cast<int8_t>(letters.find(upper)),
                                          static_cast<int8_t>(black ? BLACK : WHITE)};
            ++file;
        }
    }
    side_to_move = side;
    other_side = 1 - side;
}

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

TEST_F(EvalTest, EvaluateLeavesTheBoardUntouched) {
    Place("r2q2kr/8/8/8/NNN5/8/PP6/6K1", BLACK);
    const auto before = board;
    Evaluate();
    EXPECT_EQ(std::memcmp(before.data(), board.data(), sizeof(board)), 0);
    EXPECT_EQ(side_to_move, BLACK);
}

TEST_F(EvalTest, EvaluateFillsThePawnTablesAsCountPawnsDoes) {
    Place("r2q2kr/pp6/2p5/8/NNN1P3/8/PP4P1/6K1", WHITE);
    Evaluate();
    const auto count = pawn_count;
    const auto files = pawns_on_file;
    const auto fronts = pawn_front;
    pawn_count = {-1, -1};
    CountPawns();
    EXPECT_EQ(count, pawn_count);
    EXPECT_EQ(files, pawns_on_file);
    EXPECT_EQ(fronts, pawn_front);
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
