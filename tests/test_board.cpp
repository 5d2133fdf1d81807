// Position model, geometry, hash keys, move generation, making and taking
// back moves, attacks and legality.
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

using testutil::Fen;
using testutil::Play;
using testutil::Snapshot;

int Sq(const char* name) { return (name[0] - 'a') + 8 * (name[1] - '1'); }

std::vector<std::string> SliceTexts(int p) {
    std::vector<std::string> out;
    for (int i = list_start[p]; i < list_end[p]; ++i) out.emplace_back(MoveToText(move_list[i].move));
    return out;
}

// The first entry of ply 0's slice with this from/to (and promotion piece).
const MoveEntry* FindEntry(const char* text) {
    for (int i = list_start[0]; i < list_end[0]; ++i)
        if (std::string(MoveToText(move_list[i].move)) == text) return &move_list[i];
    return nullptr;
}

class Board : public ::testing::Test {
protected:
    void SetUp() override {
        testutil::ResetEngine();
        for (auto& row : history) row.fill(0);
    }
};

// ---- Geometry -------------------------------------------------------------

TEST_F(Board, RaysFollowTheDirectionOrder) {
    struct Case {
        int piece, square, dir;
        std::array<int, 7> steps;
    };
    const int X = OFF_BOARD;
    const Case cases[] = {
        {ROOK, 0, 0, {1, 2, 3, 4, 5, 6, 7}},
        {ROOK, 0, 1, {X, X, X, X, X, X, X}},
        {ROOK, 0, 2, {8, 16, 24, 32, 40, 48, 56}},
        {ROOK, 0, 3, {X, X, X, X, X, X, X}},
        {BISHOP, 27, 0, {36, 45, 54, 63, X, X, X}},
        {BISHOP, 27, 2, {18, 9, 0, X, X, X, X}},
        {QUEEN, 27, 5, {34, 41, 48, X, X, X, X}},
        {KNIGHT, 0, 0, {10, X, X, X, X, X, X}},
        {KNIGHT, 0, 4, {17, X, X, X, X, X, X}},
        {KNIGHT, 0, 1, {X, X, X, X, X, X, X}},
        {KNIGHT, 6, 2, {12, X, X, X, X, X, X}},
        {KNIGHT, 6, 4, {23, X, X, X, X, X, X}},
        {KNIGHT, 6, 5, {21, X, X, X, X, X, X}},
        {KING, 63, 1, {62, X, X, X, X, X, X}},
        {KING, 63, 3, {55, X, X, X, X, X, X}},
        {KING, 63, 6, {54, X, X, X, X, X, X}},
        {KING, 63, 0, {X, X, X, X, X, X, X}},
    };
    for (const Case& c : cases)
        for (int k = 1; k <= 7; ++k)
            EXPECT_EQ(rays[RayIndex(c.piece, c.square, c.dir, k)], c.steps[k - 1])
                << "piece " << c.piece << " square " << c.square << " dir " << c.dir << " step " << k;

    // Every other knight jump from g1 and king step from h8 leaves the board.
    for (int d : {0, 1, 3, 6, 7}) EXPECT_EQ(rays[RayIndex(KNIGHT, 6, d, 1)], OFF_BOARD) << d;
    for (int d : {0, 2, 4, 5, 7}) EXPECT_EQ(rays[RayIndex(KING, 63, d, 1)], OFF_BOARD) << d;
}

TEST_F(Board, CastleMaskClearsOnlyTheTouchedRights) {
    EXPECT_EQ(castle_mask[Sq("e1")] & castle_mask[Sq("g1")], 12);
    const std::pair<const char*, int> special[] = {{"a1", 13}, {"e1", 12}, {"h1", 14},
                                                   {"a8", 7},  {"e8", 3},  {"h8", 11}};
    int specials = 0;
    for (int sq = 0; sq < 64; ++sq) {
        int expected = 15;
        for (const auto& [name, value] : special)
            if (Sq(name) == sq) expected = value, ++specials;
        EXPECT_EQ(castle_mask[sq], expected) << sq;
    }
    EXPECT_EQ(specials, 6);
}

// ---- Keys -----------------------------------------------------------------

TEST_F(Board, KeyTablesAreTheGeneratorDrawsInOrder) {
    edition::KeyRandom rng(12345);
    auto next = [&rng] {
        uint64_t k = 0;
        for (int shift : {0, 15, 30, 45, 60}) k ^= static_cast<uint64_t>(rng.Next()) << shift;
        return k;
    };
    for (int p = PAWN; p <= KING; ++p)
        for (int c = WHITE; c <= BLACK; ++c)
            for (int s = 0; s < 64; ++s) ASSERT_EQ(piece_keys[p][c][s], next()) << p << " " << c << " " << s;
    for (int e = 0; e <= 64; ++e) ASSERT_EQ(ep_keys[e], next()) << e;
    for (int r = 0; r < 16; ++r) ASSERT_EQ(castle_keys[r], next()) << r;
    EXPECT_EQ(side_key, next());
    if (!edition::kIs504) {
        EXPECT_EQ(piece_keys[PAWN][WHITE][0], 0x4ACDB930E56E1DA0ULL);
    }
}

TEST_F(Board, ReferenceKeysAlongTheOpening) {
    // The published values belong to the 5.05 generator; 5.04 must at least
    // agree with its own from-scratch key along the same line.
    const std::pair<const char*, uint64_t> line[] = {
        {"", 6568578684832526430ULL},
        {"e2e4", 6584812993833740978ULL},
        {"e7e5", 2803384960757918780ULL},
        {"g1f3", 9438257680324368279ULL},
    };
    for (const auto& [move, key] : line) {
        if (*move) Play(move);
        EXPECT_EQ(board_key, ComputeKey()) << move;
        if (!edition::kIs504) {
            EXPECT_EQ(board_key, key) << move;
        }
    }
    EXPECT_EQ(fifty_count, 1);
    EXPECT_EQ(ep_square, NO_SQUARE);
}

// Random games: the incremental key must equal the from-scratch key after
// every move and every take-back (release builds skip the internal check).
TEST_F(Board, IncrementalKeyMatchesRecomputationInRandomGames) {
    std::mt19937 rng(7);
    const char* starts[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    };
    for (const char* fen : starts) {
        for (int game = 0; game < 20; ++game) {
            Fen(fen);
            std::vector<uint64_t> keys;
            for (int move = 0; move < 60; ++move) {
                GenerateGameMoves();
                std::vector<int32_t> legal;
                for (int i = list_start[0]; i < list_end[0]; ++i)
                    if (IsLegalMove(move_list[i].move.id())) legal.push_back(move_list[i].move.id());
                if (legal.empty()) break;
                keys.push_back(board_key);
                ASSERT_EQ(MakeMove(legal[rng() % legal.size()]), 1);
                ASSERT_EQ(board_key, ComputeKey()) << fen << " move " << move;
            }
            while (!keys.empty()) {
                TakeBack();
                ASSERT_EQ(board_key, keys.back());
                ASSERT_EQ(board_key, ComputeKey());
                keys.pop_back();
            }
        }
    }
}

// ---- Position model and move text -----------------------------------------

TEST_F(Board, NewGameSetsUpTheInitialPosition) {
    Play("e2e4 e7e5");
    NewGame(0);
    EXPECT_EQ(side_to_move, WHITE);
    EXPECT_EQ(other_side, BLACK);
    EXPECT_EQ(castle_rights, 15);
    EXPECT_EQ(ep_square, NO_SQUARE);
    EXPECT_EQ(fifty_count, 0);
    EXPECT_EQ(ply, 0);
    EXPECT_EQ(hply, 0);
    EXPECT_EQ(history_base, 0);
    EXPECT_EQ(board_key, ComputeKey());
    const std::string rank1 = "RNBQKBNR";
    for (int f = 0; f < 8; ++f) {
        EXPECT_EQ(PIECE_LETTERS[board[f].piece], rank1[f]);
        EXPECT_EQ(board[f].colour, WHITE);
        EXPECT_EQ(PIECE_LETTERS[board[56 + f].piece], rank1[f]);
        EXPECT_EQ(board[56 + f].colour, BLACK);
        EXPECT_EQ(board[8 + f].piece, PAWN);
        EXPECT_EQ(board[48 + f].piece, PAWN);
        for (int r = 2; r <= 5; ++r) {
            EXPECT_EQ(board[8 * r + f].piece, EMPTY);
            EXPECT_EQ(board[8 * r + f].colour, NO_COLOUR);
        }
    }
}

TEST_F(Board, MoveIdsAndText) {
    struct Case {
        Move move;
        int32_t id;
        const char* text;
    };
    const Case cases[] = {
        {{12, 28, 0, 24}, 402660364, "e2e4"},
        {{52, 60, 4, 48}, 805583924, "e7e8r"},
        {{4, 6, 0, 2}, 33555972, "e1g1"},
        {{52, 60, 5, 49}, 0x31053C34, "e7e8q"},
        {{52, 60, 2, 48}, 0x30023C34, "e7e8n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.move.id(), c.id) << c.text;
        EXPECT_EQ(Move::FromId(c.id).id(), c.id);
        EXPECT_STREQ(MoveToText(Move::FromId(c.id)), c.text);
    }
}

TEST_F(Board, MatchMoveTextPicksPromotionsAndRefusesStrangeText) {
    Fen("3k4/4P3/8/8/8/8/8/4K3 w - - 0 1");
    GenerateGameMoves();
    const std::pair<const char*, const char*> cases[] = {
        {"e7e8", "e7e8q"}, {"e7e8q", "e7e8q"}, {"e7e8n", "e7e8n"}, {"e7e8b", "e7e8b"},
        {"e7e8r", "e7e8r"}, {"e7e8Q", "e7e8q"}, {"e7e8N", "e7e8q"}, {"e7e8x", "e7e8q"},
        {"e1d1", "e1d1"},
    };
    for (const auto& [text, expected] : cases) {
        const int i = MatchMoveText(text);
        ASSERT_GE(i, 0) << text;
        EXPECT_STREQ(MoveToText(move_list[i].move), expected) << text;
    }
    for (const char* miss : {"e2e5", "e7e9", "i1a2", "e1`1", "e7", "", "e1d", "E1D1"})
        EXPECT_EQ(MatchMoveText(miss), -1) << miss;
    EXPECT_EQ(MatchMoveText(nullptr), -1);
}

// ---- Move generation ------------------------------------------------------

TEST_F(Board, InitialPositionGeneratesTwentyTwoMovesInOrder) {
    GenerateGameMoves();
    const std::vector<std::string> expected = {"a2a3", "a2a4", "b2b3", "b2b4", "c2c3", "c2c4", "d2d3", "d2d4",
                                               "e2e3", "e2e4", "f2f3", "f2f4", "g2g3", "g2g4", "h2h3", "h2h4",
                                               "b1c3", "b1a3", "g1h3", "g1f3", "e1g1", "e1c1"};
    EXPECT_EQ(SliceTexts(0), expected);
    EXPECT_EQ(list_start[1], 22);
    int legal = 0;
    for (int i = 0; i < list_end[0]; ++i) legal += IsLegalMove(move_list[i].move.id());
    EXPECT_EQ(legal, 20);
    const MoveEntry* e4 = FindEntry("e2e4");
    ASSERT_NE(e4, nullptr);
    EXPECT_EQ(e4->move.flags, FLAG_PAWN | FLAG_DOUBLE);
    EXPECT_EQ(FindEntry("e1g1")->move.flags, FLAG_CASTLE);
    GenerateCaptures();
    EXPECT_EQ(list_end[0], list_start[0]);
}

TEST_F(Board, FlagsAndScores) {
    struct Case {
        const char* setup;  // FEN, or moves from the initial position
        const char* move;
        int flags;
        int score;
        bool is_capture;  // also produced by GenerateCaptures
    };
    const Case cases[] = {
        {"e2e4 d7d5", "e4d5", 17, 100009, true},
        {"e2e4 g8f6 e4e5 d7d5", "e5d6", 21, 99999, true},
        {"4k3/8/8/8/8/8/8/q3K3 b - - 0 1", "a1e1", 1, 100055, true},  // the queen takes the king
        {"3qk3/8/8/8/8/8/8/3QK3 w - - 0 1", "d1d8", 1, 100045, true},
        {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", 17, 100009, true},
        {"4k3/8/8/4p3/4P3/8/8/4K3 w - - 0 1", "e1d2", 0, 0, false},
        {"r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7a8n", 49, 1000002, true},
        {"r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8q", 48, 1000005, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setup);
        if (std::strchr(c.setup, '/')) Fen(c.setup);
        else {
            NewGame(0);
            Play(c.setup);
        }
        GenerateGameMoves();
        const MoveEntry* e = FindEntry(c.move);
        ASSERT_NE(e, nullptr) << c.move;
        EXPECT_EQ(e->move.flags, c.flags) << c.move;
        EXPECT_EQ(e->score, c.score) << c.move;
        GenerateCaptures();
        EXPECT_EQ(FindEntry(c.move) != nullptr, c.is_capture) << c.move;
    }
}

TEST_F(Board, QuietMovesAndCastlingScoreTheirHistory) {
    history[Sq("e2")][Sq("e4")] = 77;
    history[Sq("e1")][Sq("g1")] = -5;
    GenerateGameMoves();
    EXPECT_EQ(FindEntry("e2e4")->score, 77);
    EXPECT_EQ(FindEntry("e1g1")->score, -5);
    EXPECT_EQ(FindEntry("e2e3")->score, 0);
}

TEST_F(Board, PromotionsComeInKnightBishopRookQueenOrder) {
    Fen("r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1");
    GenerateGameMoves();
    std::vector<const MoveEntry*> b7;
    for (int i = 0; i < list_end[0]; ++i)
        if (move_list[i].move.from == Sq("b7")) b7.push_back(&move_list[i]);
    ASSERT_EQ(b7.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(b7[i]->move.to, i < 4 ? Sq("a8") : Sq("b8"));
        EXPECT_EQ(b7[i]->move.flags, i < 4 ? 49 : 48);
        EXPECT_EQ(b7[i]->move.promote, KNIGHT + i % 4);
        EXPECT_EQ(b7[i]->score, 1000002 + i % 4);
    }
    GenerateCaptures();
    EXPECT_EQ(SliceTexts(0), (std::vector<std::string>{"b7a8n", "b7a8b", "b7a8r", "b7a8q"}));
}

TEST_F(Board, GeneratedListsForSmallPositions) {
    struct Case {
        const char* fen;
        std::vector<std::string> moves;
        std::vector<std::string> captures;
    };
    const Case cases[] = {
        // Blocked pawns: no push, and a double push needs both squares empty.
        {"7k/8/8/8/8/p7/PP6/7K w - - 0 1", {"b2a3", "b2b3", "b2b4", "h1g1", "h1h2", "h1g2"}, {"b2a3"}},
        {"7k/8/8/8/8/1n6/1P6/7K w - - 0 1", {"h1g1", "h1h2", "h1g2"}, {}},
        {"7k/8/8/8/1n6/8/1P6/7K w - - 0 1", {"b2b3", "h1g1", "h1h2", "h1g2"}, {}},
        // A rook stops at its first capture in each direction.
        {"7k/8/8/8/8/8/8/Rn5K w - - 0 1", {"a1b1", "a1a2", "a1a3", "a1a4", "a1a5", "a1a6", "a1a7", "a1a8",
                                            "h1g1", "h1h2", "h1g2"},
         {"a1b1"}},
        // En passant from both sides, generated after the pawn moves (and last among captures).
        {"7k/8/8/3PpP2/8/8/8/7K w - e6 0 1",
         {"d5d6", "f5f6", "d5e6", "f5e6", "h1g1", "h1h2", "h1g2"},
         {"d5e6", "f5e6"}},
        {"7k/8/8/8/3pPp2/8/8/7K b - e3 0 1",
         {"d4d3", "f4f3", "d4e3", "f4e3", "h8g8", "h8h7", "h8g7"},
         {"d4e3", "f4e3"}},
        // Pawns on their own last rank (placement only) generate nothing.
        {"P3k3/8/8/8/8/8/8/4K2p w - - 0 1", {"e1f1", "e1d1", "e1e2", "e1f2", "e1d2"}, {}},
        {"P3k3/8/8/8/8/8/8/4K2p b - - 0 1", {"e8f8", "e8d8", "e8e7", "e8d7", "e8f7"}, {}},
        // Castling by rights alone, whatever stands between.
        {"r3k2r/8/8/8/8/8/8/4K3 b kq - 0 1",
         {"a8b8", "a8c8", "a8d8", "a8a7", "a8a6", "a8a5", "a8a4", "a8a3", "a8a2", "a8a1", "e8f8", "e8d8",
          "e8e7", "e8d7", "e8f7", "h8g8", "h8f8", "h8h7", "h8h6", "h8h5", "h8h4", "h8h3", "h8h2", "h8h1",
          "e8g8", "e8c8"},
         {}},
        {"rn2k1nr/8/8/8/8/8/8/4K3 b kq - 0 1", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        Fen(c.fen);
        GenerateGameMoves();
        if (!c.moves.empty()) {
            EXPECT_EQ(SliceTexts(0), c.moves);
        } else {
            const auto all = SliceTexts(0);
            EXPECT_EQ(all[all.size() - 2], "e8g8");
            EXPECT_EQ(all.back(), "e8c8");
        }
        GenerateCaptures();
        EXPECT_EQ(SliceTexts(0), c.captures);
    }
}

TEST_F(Board, GeneratingAtAPlyKeepsShallowerSlices) {
    GenerateGameMoves();
    const auto ply0 = SliceTexts(0);
    ASSERT_EQ(MakeMove(FindEntry("e2e4")->move.id()), 1);  // ply is now 1
    GenerateMoves();
    EXPECT_EQ(list_start[1], 22);
    EXPECT_EQ(list_end[1], 22 + 22);  // Black's twenty and its two castlings
    EXPECT_EQ(list_start[2], list_end[1]);
    EXPECT_EQ(SliceTexts(0), ply0);
    GenerateCaptures();
    EXPECT_EQ(list_end[1], 22);
    EXPECT_EQ(list_start[2], 22);
    TakeBack();
}

TEST_F(Board, AddMoveDropsWhatDoesNotFit) {
    ply = 0;
    list_end[0] = MOVE_STACK_SIZE - 2;
    AddMove(Sq("b7"), Sq("b8"), FLAG_PAWN);  // a promotion wants four entries
    EXPECT_EQ(list_end[0], MOVE_STACK_SIZE);
    EXPECT_EQ(move_list[MOVE_STACK_SIZE - 1].move.promote, BISHOP);
    AddMove(Sq("e2"), Sq("e3"), FLAG_PAWN);
    EXPECT_EQ(list_end[0], MOVE_STACK_SIZE);
    list_end[0] = 0;
}

// ---- Making and taking back -----------------------------------------------

TEST_F(Board, DoublePushAndTakeBack) {
    const Snapshot before = Snapshot::Take();
    ASSERT_EQ(MakeMove(Move{12, 28, 0, 24}.id()), 1);
    EXPECT_EQ(side_to_move, BLACK);
    EXPECT_EQ(other_side, WHITE);
    EXPECT_EQ(ep_square, 20);
    EXPECT_EQ(fifty_count, 0);
    EXPECT_EQ(hply, 1);
    EXPECT_EQ(ply, 1);
    EXPECT_EQ(undo_history[0].move.id(), 402660364);
    EXPECT_EQ(undo_history[0].key, before.key);
    TakeBack();
    EXPECT_TRUE(Snapshot::Take() == before);
    TakeBack();  // nothing left to take back
    EXPECT_TRUE(Snapshot::Take() == before);
}

TEST_F(Board, CastlingConditions) {
    struct Case {
        const char* fen;
        const char* move;
        int expected;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1g1", 1},
        {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1c1", 1},
        {"4k3/8/8/8/8/8/8/R3K1NR w KQ - 0 1", "e1g1", 0},        // g1 occupied
        {"4k3/8/8/8/8/8/8/R3KB1R w KQ - 0 1", "e1g1", 0},        // f1 occupied
        {"4k3/8/8/8/8/8/5r2/R3K2R w KQ - 0 1", "e1g1", 0},       // f1 attacked
        {"4k3/8/8/8/8/8/6r1/R3K2R w KQ - 0 1", "e1g1", 0},       // g1 attacked
        {"4k3/8/8/8/8/8/7r/R3K2R w KQ - 0 1", "e1g1", 1},        // only h1 attacked
        {"4k3/4r3/8/8/8/8/8/R3K2R w KQ - 0 1", "e1g1", 0},       // in check
        {"4k3/8/8/8/8/8/1r6/R3K2R w KQ - 0 1", "e1c1", 1},       // b1 may be attacked
        {"4k3/8/8/8/8/8/2r5/R3K2R w KQ - 0 1", "e1c1", 0},       // c1 attacked
        {"4k3/8/8/8/8/8/3r4/R3K2R w KQ - 0 1", "e1c1", 0},       // d1 attacked
        {"4k3/8/8/8/8/8/8/RN2K2R w KQ - 0 1", "e1c1", 0},        // b1 occupied
        {"r3k2r/8/8/8/8/8/8/4K3 b kq - 0 1", "e8g8", 1},
        {"r3k2r/8/8/8/8/8/8/4K3 b kq - 0 1", "e8c8", 1},
        {"r3k2r/8/8/8/8/8/8/1R2K3 b kq - 0 1", "e8c8", 1},       // b8 attacked is fine
        {"r3k2r/8/8/8/8/8/8/3RK3 b kq - 0 1", "e8c8", 0},        // d8 attacked
        {"r3k2r/8/8/8/8/8/8/5RK1 b kq - 0 1", "e8g8", 0},        // f8 attacked
        // Rights that do not fit the pieces: refused, never a half-made move.
        {"4k3/8/8/8/8/8/8/R2K3R w KQ - 0 1", "e1g1", 0},         // no king on e1
        {"4k3/8/8/8/8/8/8/4K3 w KQ - 0 1", "e1g1", 0},           // no rook on h1
        {"4k3/8/8/8/8/8/8/4K2r w K - 0 1", "e1g1", 0},           // an enemy rook on h1 (also check)
        {"4k3/8/8/8/8/8/8/4K2B w K - 0 1", "e1g1", 0},           // a bishop on h1
        {"4k3/8/8/8/8/8/8/R3N2R w KQ - 0 1", "e1g1", 0},         // a knight on e1
        {"r3K2r/8/8/8/8/8/8/4k3 b kq - 0 1", "e8g8", 0},         // the White king on e8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.move);
        Fen(c.fen);
        GenerateGameMoves();
        const int i = MatchMoveText(c.move);
        ASSERT_GE(i, 0);
        const Move m = move_list[i].move;
        ASSERT_EQ(m.flags, FLAG_CASTLE);
        const Snapshot before = Snapshot::Take();
        EXPECT_EQ(MakeMove(m.id()), c.expected);
        if (c.expected == 0) {
            EXPECT_TRUE(Snapshot::Take() == before);
            continue;
        }
        const bool white = m.from == 4;
        const bool king_side = m.to > m.from;
        const int rook_to = king_side ? m.to - 1 : m.to + 1;
        const int rook_from = king_side ? m.from + 3 : m.from - 4;
        EXPECT_EQ(board[m.to].piece, KING);
        EXPECT_EQ(board[rook_to].piece, ROOK);
        EXPECT_EQ(board[rook_to].colour, white ? WHITE : BLACK);
        EXPECT_EQ(board[rook_from].colour, NO_COLOUR);
        EXPECT_EQ(board[m.from].colour, NO_COLOUR);
        EXPECT_EQ(castle_rights, before.rights & (white ? 12 : 3));
        EXPECT_EQ(fifty_count, 1);
        EXPECT_EQ(board_key, ComputeKey());
        TakeBack();
        EXPECT_TRUE(Snapshot::Take() == before);
    }
}

TEST_F(Board, SpecialMovesAndTheirTakeBack) {
    struct Case {
        const char* fen;
        const char* move;
        std::vector<std::pair<const char*, Cell>> after;  // squares to check after the move
        int rights_after;
        int fifty_after;
    };
    const Cell empty{EMPTY, NO_COLOUR};
    const Case cases[] = {
        // En passant removes the pawn beside the destination.
        {"4k3/8/8/3Pp3/8/8/8/4K3 w - e6 0 1", "d5e6", {{"e6", {PAWN, WHITE}}, {"e5", empty}, {"d5", empty}}, 0, 0},
        {"4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1", "d4e3", {{"e3", {PAWN, BLACK}}, {"e4", empty}, {"d4", empty}}, 0, 0},
        // Promotion by push and with capture.
        {"4k3/3P4/8/8/8/8/8/4K3 w - - 0 1", "d7d8r", {{"d8", {ROOK, WHITE}}, {"d7", empty}}, 0, 0},
        {"2r1k3/3P4/8/8/8/8/8/4K3 w - - 0 1", "d7c8n", {{"c8", {KNIGHT, WHITE}}, {"d7", empty}}, 0, 0},
        // A capture on a rook's corner clears that right, whoever captures.
        {"r3k2r/8/8/8/8/8/8/B3K2B w kq - 0 1", "h1a8", {{"a8", {BISHOP, WHITE}}}, 4, 0},
        {"r3k2r/8/8/8/8/8/8/B3K2B w kq - 0 1", "a1h8", {{"h8", {BISHOP, WHITE}}}, 8, 0},
        // Moving the king or a rook from home loses the rights.
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "h1h8", {{"h8", {ROOK, WHITE}}}, 2 | 8, 0},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 7 1", "e8d8", {{"d8", {KING, BLACK}}, {"e8", empty}}, 3, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.move);
        Fen(c.fen);
        GenerateGameMoves();
        const int i = MatchMoveText(c.move);
        ASSERT_GE(i, 0);
        const Snapshot before = Snapshot::Take();
        ASSERT_EQ(MakeMove(move_list[i].move.id()), 1);
        for (const auto& [name, cell] : c.after) {
            EXPECT_EQ(board[Sq(name)].piece, cell.piece) << name;
            EXPECT_EQ(board[Sq(name)].colour, cell.colour) << name;
        }
        EXPECT_EQ(castle_rights, c.rights_after);
        EXPECT_EQ(fifty_count, c.fifty_after);
        EXPECT_EQ(board_key, ComputeKey());
        TakeBack();
        EXPECT_TRUE(Snapshot::Take() == before);
    }
}

TEST_F(Board, MovesThatExposeTheKingAreRefusedWithoutTrace) {
    const std::pair<const char*, const char*> cases[] = {
        {"4k3/8/8/8/8/8/4R3/4K2r w - - 0 1", "e2e3"},   // in check and not answering it
        {"4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1", "e2c3"},  // pinned knight
        {"4k3/8/8/K2Pp2r/8/8/8/8 w - e6 0 1", "d5e6"},  // en passant opens the rank
        {"4k3/8/8/8/8/8/3q4/4K3 w - - 0 1", "e1e2"},    // into the queen's reach
        {"8/8/8/8/8/8/5k2/4K3 w - - 0 1", "e1f1"},      // next to the other king
    };
    for (const auto& [fen, move] : cases) {
        SCOPED_TRACE(std::string(fen) + " " + move);
        Fen(fen);
        GenerateGameMoves();
        const int i = MatchMoveText(move);
        ASSERT_GE(i, 0);
        const Snapshot before = Snapshot::Take();
        EXPECT_EQ(MakeMove(move_list[i].move.id()), 0);
        EXPECT_TRUE(Snapshot::Take() == before);
        EXPECT_EQ(IsLegalMove(move_list[i].move.id()), 0);
    }
}

TEST_F(Board, ASideWithoutAKingMayMakeEveryMove) {
    Fen("4k3/8/8/8/8/8/8/R7 w - - 0 1");
    GenerateGameMoves();
    ASSERT_EQ(list_end[0], 14);
    for (int i = 0; i < list_end[0]; ++i) EXPECT_EQ(IsLegalMove(move_list[i].move.id()), 1);
    EXPECT_EQ(InCheck(WHITE), 0);
    EXPECT_EQ(Perft(1), 14u);
}

TEST_F(Board, MalformedIdsAreRefusedWithoutTrace) {
    // Ids can come from a book file written for another position.
    Fen("r3k2r/pppp1ppp/8/4p3/8/8/PPPPPPPP/R3K2R w KQkq - 0 1");
    const Snapshot before = Snapshot::Take();
    const Move bad[] = {
        {0, 0, 0, 0},     // no move
        {12, 12, 0, 16},  // from equals to
        {64, 20, 0, 0},   // off the board
        {12, -1, 0, 16},
        {20, 28, 0, 16},  // nothing on e3
        {51, 43, 0, 16},  // a Black pawn while White moves
        {12, 28, 0, 25},  // capture flag onto an empty square
        {0, 4, 0, 0},     // quiet move onto its own king
        {0, 4, 0, 1},     // capturing its own king
        {11, 19, 7, 48},  // promotion piece out of range
        {4, 5, 0, 48},    // a king promoting
        {12, 21, 0, 21},  // en passant past its own pawn
        {4, 5, 0, 2},     // castling flag on a plain king step
        {7, 5, 0, 2},     // castling flag on a rook move
        {60, 62, 0, 2},   // Black's castling while White moves
        {9, 1, 0, 24},    // double push that would set an off-board en-passant square
    };
    for (const Move& m : bad) {
        EXPECT_EQ(MakeMove(m.id()), 0) << MoveToText(m) << " flags " << int(m.flags);
        EXPECT_TRUE(Snapshot::Take() == before) << MoveToText(m);
    }
    EXPECT_EQ(IsLegalMove(Move{4, 6, 0, 2}.id()), 1);
    EXPECT_TRUE(Snapshot::Take() == before);
}

namespace {
// Knights out and home again from the initial position's men: the next move
// of a game as long as the history allows.
int32_t ShuffleMove() {
    constexpr std::array<const char*, 4> kShuffle = {"g1f3", "g8f6", "f3g1", "f6g8"};
    return FindLegalMove(kShuffle[static_cast<std::size_t>((hply - history_base) % 4)]);
}

// Plays game moves until the history has no room for another.
void FillGameHistory() {
    while (HistoryHasRoom()) ASSERT_EQ(PlayGameMove(ShuffleMove(), WhenHistoryFull::kRefuse), GameMoveResult::kPlayed);
}
}  // namespace

TEST_F(Board, TheUndoHistoryNeverOverflows) {
    // Only the records since the set-up are stored: the game starts at hply 10.
    Fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 11");
    ASSERT_EQ(history_base, 10);
    FillGameHistory();
    EXPECT_EQ(hply - history_base, GAME_HISTORY_LIMIT);
    // Game moves stop here, with the position unchanged...
    const Snapshot at_limit = Snapshot::Take();
    EXPECT_EQ(PlayGameMove(ShuffleMove(), WhenHistoryFull::kRefuse), GameMoveResult::kHistoryFull);
    EXPECT_TRUE(Snapshot::Take() == at_limit);
    // ...a search's moves still find room, up to the end of the history and no further.
    while (hply - history_base < UNDO_SIZE) {
        const int32_t id = ShuffleMove();
        ASSERT_EQ(MakeMove(id), 1);
    }
    const int32_t next = ShuffleMove();
    const Snapshot full = Snapshot::Take();
    EXPECT_EQ(MakeMove(next), 0);
    EXPECT_TRUE(Snapshot::Take() == full);
    NewGame(0);
}

TEST_F(Board, GameMovesAndTakeBacksLeavePlyAtZero) {
    const Snapshot start = Snapshot::Take();
    EXPECT_EQ(TakeBackGameMove(), 0);  // nothing to take back
    EXPECT_TRUE(Snapshot::Take() == start);
    ply = 3;
    EXPECT_EQ(PlayGameMove(FindLegalMove("e2e4"), WhenHistoryFull::kRefuse), GameMoveResult::kPlayed);
    EXPECT_EQ(ply, 0);
    EXPECT_EQ(hply, 1);
    EXPECT_EQ(board[Sq("e4")].piece, PAWN);
    // A generated move that is not legal, and an id of no move at all, change nothing.
    Fen("4k3/8/8/8/8/8/4r3/4K3 w - - 0 1");
    const Snapshot pinned = Snapshot::Take();
    for (const int32_t id : {MatchTypedMove("e1f2"), Move{A1, A2, 0, 0}.id(), int32_t{0}}) {
        ply = 2;
        EXPECT_EQ(PlayGameMove(id, WhenHistoryFull::kRefuse), GameMoveResult::kIllegal) << testutil::MoveText(id);
        EXPECT_TRUE(Snapshot::Take() == pinned) << testutil::MoveText(id);
    }
    EXPECT_EQ(PlayGameMove(FindLegalMove("e1e2"), WhenHistoryFull::kRefuse), GameMoveResult::kPlayed);
    ply = 5;
    EXPECT_EQ(TakeBackGameMove(), 1);
    EXPECT_EQ(ply, 0);
    EXPECT_TRUE(Snapshot::Take() == pinned);
}

TEST_F(Board, AFullHistoryRefusesOrRestartsAGameMove) {
    FillGameHistory();
    const int full_hply = hply;
    // Refused before the move is even looked at: an illegal one says so too.
    EXPECT_EQ(PlayGameMove(0, WhenHistoryFull::kRefuse), GameMoveResult::kHistoryFull);
    EXPECT_EQ(PlayGameMove(ShuffleMove(), WhenHistoryFull::kRefuse), GameMoveResult::kHistoryFull);
    EXPECT_EQ(hply, full_hply);
    // Restarted: the history starts at the move, which take-back then cannot pass.
    EXPECT_EQ(PlayGameMove(ShuffleMove(), WhenHistoryFull::kRestart), GameMoveResult::kPlayed);
    EXPECT_EQ(hply, full_hply + 1);
    EXPECT_EQ(history_base, full_hply);
    EXPECT_EQ(HistoryHasRoom(), 1);
    EXPECT_EQ(TakeBackGameMove(), 1);
    EXPECT_EQ(TakeBackGameMove(), 0);
    EXPECT_EQ(hply, full_hply);
}

TEST_F(Board, StartHistoryHereStopsTakeBack) {
    Play("e2e4 e7e5");
    StartHistoryHere();
    EXPECT_EQ(history_base, 2);
    const Snapshot here = Snapshot::Take();
    TakeBack();
    EXPECT_TRUE(Snapshot::Take() == here);
    Play("g1f3");
    EXPECT_EQ(undo_history[0].move.id(), (Move{6, 21, 0, 0}.id()));
    EXPECT_EQ(TakeBackGameMove(), 1);
    EXPECT_TRUE(Snapshot::Take() == here);
}

#ifndef NDEBUG
TEST_F(Board, AStaleKeyTripsTheAssertion) {
    // A set-up left unfinished keeps the key of the position before it.
    ASSERT_EQ(PlaceMan(Sq("a3"), KNIGHT, WHITE), 1);
    EXPECT_DEATH(MakeMove(Move{12, 28, 0, 24}.id()), "");
    FinishSetUp();
    EXPECT_EQ(MakeMove(Move{12, 28, 0, 24}.id()), 1);
    NewGame(0);
}
#endif

// ---- Attacks and legality -------------------------------------------------

TEST_F(Board, AttackCases) {
    struct Case {
        const char* fen;
        const char* square;
        int colour;
        int expected;
    };
    const char* start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    const Case cases[] = {
        {start, "e3", WHITE, 1}, {start, "f3", WHITE, 1}, {start, "e4", WHITE, 0}, {start, "d6", BLACK, 1},
        {start, "e5", BLACK, 0}, {start, "e2", WHITE, 1}, {start, "h3", WHITE, 1}, {start, "a3", BLACK, 0},
        {"4k3/8/8/8/8/8/7P/4K3 w - - 0 1", "g3", WHITE, 1},
        {"4k3/8/8/8/8/8/7P/4K3 w - - 0 1", "a4", WHITE, 0},
        {"4k3/8/8/8/8/8/7P/4K3 w - - 0 1", "h3", WHITE, 0},
        {"4k3/p7/8/8/8/8/8/4K3 w - - 0 1", "b6", BLACK, 1},
        {"4k3/p7/8/8/8/8/8/4K3 w - - 0 1", "h5", BLACK, 0},
        {"4k3/p7/8/8/8/8/8/4K3 w - - 0 1", "h6", BLACK, 0},
        {"4k3/7p/8/8/8/8/8/4K3 w - - 0 1", "a7", BLACK, 0},
        {"4k3/7p/8/8/8/8/8/4K3 w - - 0 1", "g6", BLACK, 1},
        {"4k3/8/8/8/8/8/8/R1n1K3 w - - 0 1", "b1", WHITE, 1},
        {"4k3/8/8/8/8/8/8/R1n1K3 w - - 0 1", "c1", WHITE, 1},
        {"4k3/8/8/8/8/8/8/R1N1K3 w - - 0 1", "c1", WHITE, 1},
        {"4k3/8/8/8/8/8/8/R1n4K w - - 0 1", "d1", WHITE, 0},
        {"8/8/8/3k4/3K4/8/8/8 w - - 0 1", "d5", WHITE, 1},
        {"8/8/8/3k4/3K4/8/8/8 w - - 0 1", "d4", BLACK, 1},
        {"8/8/8/3k4/3K4/8/8/8 w - - 0 1", "d6", WHITE, 0},
        {"8/8/8/3k4/3K4/8/8/8 w - - 0 1", "b4", WHITE, 0},
        {"8/8/8/8/3K4/8/8/8 w - - 0 1", "e5", WHITE, 1},
        {"8/8/8/8/3K4/8/8/8 w - - 0 1", "f4", WHITE, 0},
        {"7b/8/8/8/8/8/1P6/8 w - - 0 1", "b2", BLACK, 1},
        {"7b/8/8/8/8/8/1P6/8 w - - 0 1", "a1", BLACK, 0},
        {"7q/8/8/8/8/8/8/7K w - - 0 1", "h1", BLACK, 1},
        {"7q/8/8/8/8/8/8/K7 w - - 0 1", "a1", BLACK, 1},
        {"7q/8/8/8/8/8/8/K7 w - - 0 1", "b2", BLACK, 1},
        {"7q/8/8/8/8/8/8/K7 w - - 0 1", "a2", BLACK, 0},
        {"8/8/8/8/8/8/8/N7 w - - 0 1", "b3", WHITE, 1},
        {"8/8/8/8/8/8/8/N7 w - - 0 1", "c2", WHITE, 1},
        {"8/8/8/8/8/8/8/N7 w - - 0 1", "h7", WHITE, 0},
        {"8/8/8/8/8/8/8/N7 w - - 0 1", "b3", BLACK, 0},
    };
    for (const Case& c : cases) {
        Fen(c.fen);
        EXPECT_EQ(IsAttacked(Sq(c.square), c.colour), c.expected) << c.fen << " " << c.square << " " << c.colour;
    }
}

// The attack test looks outward from the target; it must agree with the
// plain definition (scan every attacker and walk its rays) everywhere.
int AttackedByDefinition(int target, int colour) {
    for (int i = 0; i < 64; ++i) {
        if (board[i].colour != colour) continue;
        const int p = board[i].piece;
        const int x = i % 8;
        if (p == PAWN) {
            if (colour == WHITE && ((x != 0 && i + 7 == target) || (x != 7 && i + 9 == target))) return 1;
            if (colour == BLACK && ((x != 0 && i - 9 == target) || (x != 7 && i - 7 == target))) return 1;
            continue;
        }
        for (int d = 0; d < direction_count[p]; ++d)
            for (int k = 1; k <= 7; ++k) {
                const int s = rays[RayIndex(p, i, d, k)];
                if (s == target) return 1;
                if (s == OFF_BOARD || board[s].colour != NO_COLOUR) break;
            }
    }
    return 0;
}

TEST_F(Board, AttackTestAgreesWithTheDefinitionInRandomGames) {
    std::mt19937 rng(11);
    for (int game = 0; game < 40; ++game) {
        NewGame(0);
        for (int move = 0; move < 80; ++move) {
            for (int sq = 0; sq < 64; ++sq)
                for (int colour : {WHITE, BLACK})
                    ASSERT_EQ(IsAttacked(sq, colour), AttackedByDefinition(sq, colour))
                        << "game " << game << " move " << move << " square " << sq << " colour " << colour;
            GenerateGameMoves();
            std::vector<int32_t> legal;
            for (int i = 0; i < list_end[0]; ++i)
                if (IsLegalMove(move_list[i].move.id())) legal.push_back(move_list[i].move.id());
            if (legal.empty()) break;
            ASSERT_EQ(MakeMove(legal[rng() % legal.size()]), 1);
        }
    }
    EXPECT_EQ(IsAttacked(64, WHITE), 0);
    EXPECT_EQ(IsAttacked(-1, BLACK), 0);
}

TEST_F(Board, InCheckFindsTheFirstKing) {
    const std::tuple<const char*, int, int> cases[] = {
        {"4k3/8/8/8/8/8/8/4K2r w - - 0 1", WHITE, 1},
        {"4k3/8/8/8/8/8/8/4K2r w - - 0 1", BLACK, 0},
        {"4k3/8/8/8/8/8/8/7r w - - 0 1", WHITE, 0},  // no White king
        {"8/8/8/8/8/8/8/8 w - - 0 1", BLACK, 0},
        {"4k3/8/8/8/8/8/8/K3K2r w - - 0 1", WHITE, 0},  // two kings: the one on a1 is asked
        {"4k3/8/8/8/8/8/8/K1r1K3 w - - 0 1", WHITE, 1},
    };
    for (const auto& [fen, colour, expected] : cases) {
        Fen(fen);
        EXPECT_EQ(InCheck(colour), expected) << fen << " " << colour;
    }
}

TEST_F(Board, KingsPlacedByHandAreFound) {
    // The editors place men one at a time; InCheck follows the king at every
    // step, before the set-up is finished as well as after.
    ASSERT_EQ(ClearSquare(Sq("e1")), 1);
    ASSERT_EQ(PlaceMan(Sq("e3"), KING, WHITE), 1);
    ASSERT_EQ(ClearSquare(Sq("e7")), 1);
    ASSERT_EQ(PlaceMan(Sq("e6"), ROOK, BLACK), 1);
    EXPECT_EQ(InCheck(WHITE), 1);
    ASSERT_EQ(PlaceMan(Sq("e4"), PAWN, WHITE), 1);
    EXPECT_EQ(InCheck(WHITE), 0);
    FinishSetUp();
    EXPECT_EQ(InCheck(WHITE), 0);
    ClearBoard();
    ASSERT_EQ(PlaceMan(Sq("c3"), KING, WHITE), 1);
    ASSERT_EQ(PlaceMan(Sq("c8"), ROOK, BLACK), 1);
    EXPECT_EQ(InCheck(WHITE), 1);
    EXPECT_EQ(InCheck(BLACK), 0);
    // A man replaced by another leaves no trace of the first.
    ASSERT_EQ(PlaceMan(Sq("c8"), KNIGHT, BLACK), 1);
    EXPECT_EQ(InCheck(WHITE), 0);
    FinishSetUp();
    EXPECT_EQ(InCheck(WHITE), 0);
}

TEST_F(Board, SetUpCallsRefuseWhatNoPositionHolds) {
    const Snapshot before = Snapshot::Take();
    struct Case {
        const char* what;
        int result;
    };
    const Case cases[] = {
        {"square -1", PlaceMan(-1, PAWN, WHITE)},
        {"square 64", PlaceMan(64, PAWN, WHITE)},
        {"piece EMPTY", PlaceMan(Sq("e4"), EMPTY, WHITE)},
        {"piece 7", PlaceMan(Sq("e4"), KING + 1, WHITE)},
        {"colour NO_COLOUR", PlaceMan(Sq("e4"), PAWN, NO_COLOUR)},
        {"clear square 64", ClearSquare(64)},
        {"side NO_COLOUR", SetUpSide(NO_COLOUR)},
        {"side -1", SetUpSide(-1)},
        {"rights 16", SetUpCastling(CASTLE_ALL + 1)},
        {"rights -1", SetUpCastling(-1)},
        {"en passant -1", SetUpEnPassant(-1)},
        {"en passant 65", SetUpEnPassant(NO_SQUARE + 1)},
        {"half-moves -1", SetUpMoveCount(-1)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, 0) << c.what;
    EXPECT_TRUE(Snapshot::Take() == before);
}

TEST_F(Board, ASetUpByHandIsTheSameAsTheRecord) {
    // The set-up calls build the position a FEN record gives: same men, same
    // fields, same key, and the same search from it.
    const char* fen = "r3k2r/8/8/3pP3/8/8/8/R3K2R w Kq d6 7 30";
    Fen(fen);
    const Snapshot loaded = Snapshot::Take();
    const int eval = Evaluate();
    const uint64_t leaves = Perft(3);
    NewGame(0);
    ClearBoard();
    const std::pair<const char*, Cell> men[] = {
        {"a8", Cell{ROOK, BLACK}}, {"e8", Cell{KING, BLACK}}, {"h8", Cell{ROOK, BLACK}}, {"d5", Cell{PAWN, BLACK}},
        {"e5", Cell{PAWN, WHITE}}, {"a1", Cell{ROOK, WHITE}}, {"e1", Cell{KING, WHITE}}, {"h1", Cell{ROOK, WHITE}},
    };
    for (const auto& [square, man] : men) ASSERT_EQ(PlaceMan(Sq(square), man.piece, man.colour), 1);
    ASSERT_EQ(SetUpSide(WHITE), 1);
    ASSERT_EQ(SetUpCastling(CASTLE_WHITE_KING | CASTLE_BLACK_QUEEN), 1);
    ASSERT_EQ(SetUpEnPassant(Sq("d6")), 1);
    SetUpFiftyCount(7);
    SetUpMoveCount(29);  // hply counts from move number 1 as the reader does
    FinishSetUp();
    EXPECT_TRUE(Snapshot::Take() == loaded);
    EXPECT_EQ(board_key, ComputeKey());
    EXPECT_EQ(Evaluate(), eval);
    EXPECT_EQ(Perft(3), leaves);
}

TEST_F(Board, IsLegalMoveLeavesThePositionAlone) {
    Play("e2e4 e7e5");
    const Snapshot before = Snapshot::Take();
    EXPECT_EQ(IsLegalMove(Move{6, 21, 0, 0}.id()), 1);
    EXPECT_TRUE(Snapshot::Take() == before);
    EXPECT_EQ(IsLegalMove(Move{4, 6, 0, 2}.id()), 0);
    EXPECT_TRUE(Snapshot::Take() == before);
}

TEST_F(Board, FindLegalMoveNamesOnlyLegalGeneratedMoves) {
    ply = 3;
    EXPECT_EQ(FindLegalMove("e2e4"), 402660364);
    EXPECT_EQ(ply, 0);
    EXPECT_EQ(FindLegalMove("e2e5"), 0);
    EXPECT_EQ(FindLegalMove("e1g1"), 0);
    Fen("3k4/4P3/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_STREQ(MoveToText(Move::FromId(FindLegalMove("e7e8 "))), "e7e8q");
    EXPECT_STREQ(MoveToText(Move::FromId(FindLegalMove("e7e8b"))), "e7e8b");
    Fen("4k3/8/8/8/8/8/4R3/4K2r w - - 0 1");
    EXPECT_EQ(FindLegalMove("e2e3"), 0);
    EXPECT_NE(FindLegalMove("e1d2"), 0);
}

}  // namespace

TEST_F(Board, PlayableMovesAreGeneratedAndLegal) {
    const auto quiet = [](int from, int to) { return Move{static_cast<int8_t>(from), static_cast<int8_t>(to), 0, 0}.id(); };
    // The knight on e2 is pinned: its moves are generated but illegal. A
    // quiet-flagged e2e4 names no generated move.
    ASSERT_EQ(SetFen("4k3/4r3/8/8/8/8/4N3/4K2R w K - 0 1"), 1);
    const Snapshot before = Snapshot::Take();
    EXPECT_EQ(IsPlayableMove(quiet(Sq("e2"), Sq("f4"))), 0);
    EXPECT_EQ(IsPlayableMove(quiet(Sq("h1"), Sq("h2"))), 1);
    EXPECT_EQ(IsPlayableMove(quiet(Sq("e2"), Sq("e4"))), 0);
    EXPECT_EQ(IsPlayableMove(0), 0);
    EXPECT_TRUE(Snapshot::Take() == before);
    // The first legal move in generation order: the king's first step.
    EXPECT_EQ(FirstLegalMove(), quiet(Sq("e1"), Sq("f1")));
    EXPECT_TRUE(Snapshot::Take() == before);
    ASSERT_EQ(SetFen("k7/8/1Q6/8/8/8/8/2K5 b - - 0 1"), 1);  // stalemate
    EXPECT_EQ(FirstLegalMove(), 0);
}
