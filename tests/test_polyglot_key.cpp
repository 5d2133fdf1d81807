// The Polyglot key of a position and the format's 16-bit moves: the keys the
// format's description lists, reached both by moves and from FEN, and the
// move codec on castling, promotions and round trips.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

using testutil::Fen;
using testutil::MoveText;
using testutil::Play;

struct KeyCase {
    const char* moves;  // from the initial position
    const char* fen;    // the same position
    uint64_t key;
};

// The test positions of the format description, in its order.
constexpr KeyCase kKeyCases[] = {
    {"", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0x463b96181691fc9cULL},
    {"e2e4", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", 0x823c9b50fd114196ULL},
    {"e2e4 d7d5", "rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2", 0x0756b94461c50fb0ULL},
    {"e2e4 d7d5 e4e5", "rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 2", 0x662fafb965db29d4ULL},
    {"e2e4 d7d5 e4e5 f7f5", "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
     0x22a48b5a8e47ff78ULL},
    {"e2e4 d7d5 e4e5 f7f5 e1e2", "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPPKPPP/RNBQ1BNR b kq - 0 3",
     0x652a607ca3f242c1ULL},
    {"e2e4 d7d5 e4e5 f7f5 e1e2 e8f7", "rnbq1bnr/ppp1pkpp/8/3pPp2/8/8/PPPPKPPP/RNBQ1BNR w - - 0 4",
     0x00fdd303c946bdd9ULL},
    {"a2a4 b7b5 h2h4 b5b4 c2c4", "rnbqkbnr/p1pppppp/8/8/PpP4P/8/1P1PPPP1/RNBQKBNR b KQkq c3 0 3",
     0x3c8123ea7b067637ULL},
    {"a2a4 b7b5 h2h4 b5b4 c2c4 b4c3 a1a3", "rnbqkbnr/p1pppppp/8/8/P6P/R1p5/1P1PPPP1/1NBQKBNR b Kkq - 0 4",
     0x5c3f9b829b279560ULL},
};

class PolyglotKeyTest : public testing::Test {
protected:
    void SetUp() override { testutil::ResetEngine(); }
    void TearDown() override { NewGame(0); }
};

TEST_F(PolyglotKeyTest, TestPositionsByMovesAndByFen) {
    for (const KeyCase& c : kKeyCases) {
        NewGame(0);
        Play(c.moves);
        EXPECT_EQ(PolyglotKey(), c.key) << "after moves: " << c.moves;
        Fen(c.fen);
        EXPECT_EQ(PolyglotKey(), c.key) << c.fen;
    }
}

// The en-passant file enters only with a capturer of the side to move beside
// the pushed pawn: a FEN's square alone (after 1.e4 above) never counts, nor
// a pawn of the wrong colour or on the wrong file.
TEST_F(PolyglotKeyTest, EnPassantFileNeedsACapturerBeside) {
    Fen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
    const uint64_t without = PolyglotKey();
    Fen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    EXPECT_EQ(PolyglotKey(), without);
    // A black pawn on d4 beside the white pawn on e4: now the file counts.
    Fen("rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 3");
    const uint64_t no_square = PolyglotKey();
    Fen("rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 3");
    EXPECT_NE(PolyglotKey(), no_square);
    // The same men with a square on a rank no double step leaves: ignored.
    Fen("rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e4 0 3");
    EXPECT_EQ(PolyglotKey(), no_square);
    // A capturer two files away does not count.
    Fen("rnbqkbnr/pp1ppppp/8/8/2p1P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 3");
    const uint64_t far = PolyglotKey();
    Fen("rnbqkbnr/pp1ppppp/8/8/2p1P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 3");
    EXPECT_EQ(PolyglotKey(), far);
}

struct MoveCase {
    const char* fen;
    const char* move;   // coordinate text of the engine's move
    uint16_t encoded;   // the format's 16 bits
};

// to-square bits 0-5, from-square bits 6-11, promotion bits 12-14.
constexpr uint16_t Encoded(int from, int to, int promotion = 0) {
    return static_cast<uint16_t>(promotion << 12 | from << 6 | to);
}

constexpr const char* kCastlingFen = "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1";
constexpr const char* kCastlingFenBlack = "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R b KQkq - 0 1";
constexpr const char* kPromotionFen = "1n5k/P7/8/8/8/8/7p/K5N1 w - - 0 1";
constexpr const char* kPromotionFenBlack = "1n5k/P7/8/8/8/8/7p/K5N1 b - - 0 1";

constexpr MoveCase kMoveCases[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e2e4", Encoded(E2, E4)},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "g1f3", Encoded(G1, F3)},
    {kCastlingFen, "e1g1", Encoded(E1, H1)},
    {kCastlingFen, "e1c1", Encoded(E1, A1)},
    {kCastlingFenBlack, "e8g8", Encoded(E8, H8)},
    {kCastlingFenBlack, "e8c8", Encoded(E8, A8)},
    {kPromotionFen, "a7a8n", Encoded(A7, A8, 1)},
    {kPromotionFen, "a7a8b", Encoded(A7, A8, 2)},
    {kPromotionFen, "a7a8r", Encoded(A7, A8, 3)},
    {kPromotionFen, "a7a8q", Encoded(A7, A8, 4)},
    {kPromotionFen, "a7b8q", Encoded(A7, B8, 4)},
    {kPromotionFenBlack, "h2g1n", Encoded(H2, G1, 1)},
    {kPromotionFenBlack, "h2h1r", Encoded(H2, H1, 3)},
    // An en-passant capture is a plain pawn move in the format.
    {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", Encoded(E5, D6)},
};

TEST_F(PolyglotKeyTest, MovesEncodeAndDecodeBothWays) {
    for (const MoveCase& c : kMoveCases) {
        Fen(c.fen);
        const int32_t id = FindLegalMove(c.move);
        ASSERT_NE(id, 0) << c.fen << " " << c.move;
        EXPECT_EQ(PolyglotMove(id), c.encoded) << c.move;
        EXPECT_EQ(MoveOfPolyglot(c.encoded), id) << c.move;
    }
}

// Every legal move of a few busy positions survives the round trip, and no
// two of them share an encoding.
TEST_F(PolyglotKeyTest, RoundTripOfEveryLegalMove) {
    constexpr const char* kFens[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq a3 0 1",
        "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
        "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N w - - 0 1",
    };
    for (const char* fen : kFens) {
        Fen(fen);
        GenerateGameMoves();
        std::vector<int32_t> legal;
        for (int i = list_start[0]; i < list_end[0]; ++i) {
            const int32_t id = move_list[static_cast<std::size_t>(i)].move.id();
            if (IsLegalMove(id)) legal.push_back(id);
        }
        ASSERT_FALSE(legal.empty()) << fen;
        std::vector<uint16_t> seen;
        for (const int32_t id : legal) {
            const uint16_t encoded = PolyglotMove(id);
            EXPECT_EQ(MoveOfPolyglot(encoded), id) << fen << " " << MoveText(id);
            EXPECT_EQ(std::count(seen.begin(), seen.end(), encoded), 0) << MoveText(id);
            seen.push_back(encoded);
        }
    }
}

// Format moves that name no legal move give 0: the empty move a1a1, a
// promotion field past the queen, a promotion the pawn does not make, a
// plain move given a promotion, castling without the right.
TEST_F(PolyglotKeyTest, MovesThatNameNoLegalMove) {
    Fen(kPromotionFen);
    EXPECT_EQ(MoveOfPolyglot(0), 0);
    EXPECT_EQ(MoveOfPolyglot(Encoded(A7, A8, 5)), 0);
    EXPECT_EQ(MoveOfPolyglot(Encoded(A7, A8, 7)), 0);
    EXPECT_EQ(MoveOfPolyglot(static_cast<uint16_t>(Encoded(A7, A8, 4) | 0x8000)), 0);
    EXPECT_EQ(MoveOfPolyglot(Encoded(A7, A8)), 0);
    EXPECT_EQ(MoveOfPolyglot(Encoded(G1, F3, 1)), 0);
    EXPECT_NE(MoveOfPolyglot(Encoded(G1, F3)), 0);
    Fen("r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w Qkq - 0 1");
    EXPECT_EQ(MoveOfPolyglot(Encoded(E1, H1)), 0);
    EXPECT_NE(MoveOfPolyglot(Encoded(E1, A1)), 0);
    // Fields without a position: castling stays king takes rook.
    const PolyglotSquares s = SquaresOfPolyglotMove(Encoded(E8, H8));
    EXPECT_EQ(s.from, E8);
    EXPECT_EQ(s.to, H8);
    EXPECT_EQ(s.promote, EMPTY);
    EXPECT_EQ(SquaresOfPolyglotMove(Encoded(H2, G1, 1)).promote, KNIGHT);
}

}  // namespace
