// Static evaluation, pawn structure and king safety on hand-placed boards.
#include <cstring>
#include <sstream>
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

namespace {

// The evaluation as the rules state it, one term after the other, with the
// board's own attack test and rays: the reference for the one-pass version.
int ReferenceKingSafety(int c) {
    int k = -1;
    for (int s = 0; s < 64 && k < 0; ++s)
        if (board[s].piece == KING && board[s].colour == c) k = s;
    if (k < 0) return 0;
    int score = 0;
    for (int d = 0; d < 8; ++d) {
        const int n = rays[RayIndex(KING, k, d, 1)];
        if (n == OFF_BOARD) {
            score -= 5;
            continue;
        }
        if (IsAttacked(n, 1 - c)) score -= 15;
        if (board[n].colour == c) score += 10;
    }
    return score;
}

int ReferenceEvaluate() {
    constexpr int kPawn[64] = {0, 0, 0, 0, 0, 0, 0, 0, 50, 50, 50, 50, 50, 50, 50, 50, 10, 10, 13, 15, 15, 13,
                               10, 10, 7, 7, 11, 10, 10, 11, 7, 7, 5, 3, 12, 15, 15, 12, 3, 5, 8, 2, 8, -5, -5,
                               8, 2, 8, 0, 0, 0, -5, -5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    constexpr int kKnight[64] = {-10, -10, -10, -10, -10, -10, -10, -10, -10, 0, 0, 0, 0, 0, 0, -10,
                                 -10, 5, 10, 12, 12, 10, 5, -10, -10, 5, 12, 15, 15, 12, 5, -10,
                                 -10, 5, 12, 15, 15, 12, 5, -10, -10, 5, 10, 12, 12, 10, 5, -10,
                                 -10, 0, 0, 0, 0, 0, 0, -10, -10, -10, -10, -10, -10, -10, -10, -10};
    constexpr int kBishop[64] = {-10, -5, -5, -5, -5, -5, -5, -10, -5, 0, 0, 0, 0, 0, 0, -5,
                                 -5, 4, 4, 5, 5, 4, 4, -5, -5, 8, 7, 10, 10, 7, 8, -5,
                                 -5, 5, 7, 10, 10, 7, 5, -5, -5, 10, 4, 5, 5, 4, 10, -5,
                                 -5, 20, 0, 0, 0, 0, 20, -5, -10, -5, -10, -5, -5, -10, -5, -10};
    constexpr int kKing[64] = {-50, -50, -50, -50, -50, -50, -50, -50, -50, -50, -50, -50, -50, -50, -50, -50,
                               -50, -50, -50, -50, -50, -50, -50, -50, -50, -50, -50, -50, -50, -50, -50, -50,
                               -30, -30, -30, -30, -30, -30, -30, -30, -25, -25, -25, -25, -25, -25, -25, -25,
                               -15, -15, -15, -15, -15, -15, -15, -15, 0, 0, 10, -15, -15, 0, 20, 0};
    constexpr int kKingEnd[64] = {-10, 0, 0, 0, 0, 0, 0, -10, 0, 5, 7, 10, 10, 7, 5, 0,
                                  0, 7, 15, 17, 17, 15, 7, 0, 0, 10, 17, 20, 20, 17, 10, 0,
                                  0, 10, 17, 20, 20, 17, 10, 0, 0, 7, 15, 17, 17, 15, 7, 0,
                                  0, 5, 7, 10, 10, 7, 5, 0, -10, 0, 0, 0, 0, 0, 0, -10};
    int material[2] = {0, 0};
    int positional[2] = {0, 0};
    for (int s = 0; s < 64; ++s)
        if (board[s].colour != NO_COLOUR) material[board[s].colour] += piece_value[board[s].piece];
    const bool endgame = material[0] < 1200 || material[1] < 1200;
    for (int s = 0; s < 64; ++s) {
        const int c = board[s].colour;
        if (c == NO_COLOUR) continue;
        const int e = c == WHITE ? (s ^ 56) : s;
        switch (board[s].piece) {
            case PAWN: positional[c] += kPawn[e]; break;
            case KNIGHT: positional[c] += kKnight[e]; break;
            case BISHOP: positional[c] += kBishop[e]; break;
            case KING: positional[c] += endgame ? kKingEnd[e] : kKing[e]; break;
            default: break;
        }
    }
    CountPawns();
    int total[2];
    for (int c = 0; c < 2; ++c) total[c] = material[c] + positional[c] + ScorePawnStructure(c);
    if (endgame)
        for (int c = 0; c < 2; ++c) total[c] += ReferenceKingSafety(c);
    return side_to_move == WHITE ? total[0] - total[1] : total[1] - total[0];
}

// Positions of the shared test suites, and every position one legal move
// after each of them (to reach more endgames, checks and captures).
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

}  // namespace

TEST_F(EvalTest, OnePassEvaluationMatchesTheTermByTermRules) {
    SKIP_WITHOUT_DATA();
    const auto fens = SuitePositions();
    ASSERT_GT(fens.size(), 400u);
    int compared = 0;
    for (const std::string& fen : fens) {
        ASSERT_EQ(SetFen(fen.c_str()), 1) << fen;
        ply = 0;
        GenerateMoves();
        std::vector<int32_t> moves;
        for (int i = list_start[0]; i < list_end[0]; ++i) moves.push_back(move_list[i].move.id());
        auto compare = [&](const std::string& where) {
            ASSERT_EQ(Evaluate(), ReferenceEvaluate()) << where;
            for (int c = 0; c < 2; ++c) ASSERT_EQ(ScoreKingSafety(c), ReferenceKingSafety(c)) << where;
            ++compared;
        };
        compare(fen);
        for (int32_t id : moves) {
            if (!MakeMove(id)) continue;
            compare(fen + " then " + MoveToText(Move::FromId(id)));
            TakeBack();
        }
    }
    ply = 0;
    EXPECT_GT(compared, 10000);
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
