// The SAN writer: notation of single moves in chosen positions, and on every
// legal move of a few crowded positions, names that tell the moves apart and
// that the SAN reader takes back.
#include <array>
#include <set>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

struct SanCase {
    const char* fen;
    const char* move;  // coordinate text
    const char* san;   // expected; "" for a move that is not legal there
};

constexpr const char* kStart = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
constexpr const char* kAfterE4D5 = "rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2";
// White pawn on e5, Black has just played f7f5.
constexpr const char* kEnPassant = "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3";
constexpr const char* kCastles = "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1";
constexpr const char* kCastlesBlack = "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R b KQkq - 0 1";
// White pawn on e7, Black rook on d8 and king on h8.
constexpr const char* kPromotion = "3r3k/4P3/8/8/8/8/8/K7 w - - 0 1";
// Knights on b1 and f3 both reach d2.
constexpr const char* kTwoKnights = "rnbqkbnr/pppppppp/8/8/8/5N2/PPP1PPPP/RNBQKB1R w KQkq - 0 1";
// Rooks on a1 and a5 both reach a3.
constexpr const char* kRooks = "7k/8/8/R7/8/8/8/R6K w - - 0 1";
// Queens on e4, h4 and h1 all reach e1.
constexpr const char* kQueens = "2k5/8/8/8/4Q2Q/8/8/K6Q w - - 0 1";
// The knight on e2 is pinned by the rook on e8; the one on h5 also reaches f4.
constexpr const char* kPinned = "k3r3/8/8/7N/8/8/4N3/4K3 w - - 0 1";
// After 1.e4 e5 2.Nf3 Nf6.
constexpr const char* kPetroff = "rnbqkb1r/pppp1ppp/5n2/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";
// After 1.f3 e5 2.g4, Black to move.
constexpr const char* kFoolsMate = "rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq g3 0 2";

const std::vector<SanCase> kCases = {
    {kStart, "e2e4", "e4"},
    {kStart, "g1f3", "Nf3"},
    {kStart, "e2e5", ""},  // no such move
    {kAfterE4D5, "e4d5", "exd5"},
    {kAfterE4D5, "f1b5", "Bb5+"},
    {kEnPassant, "e5f6", "exf6"},
    {kCastles, "e1g1", "O-O"},
    {kCastles, "e1c1", "O-O-O"},
    {kCastlesBlack, "e8g8", "O-O"},
    {kCastlesBlack, "e8c8", "O-O-O"},
    {kPromotion, "e7e8q", "e8=Q+"},
    {kPromotion, "e7e8n", "e8=N"},
    {kPromotion, "e7e8r", "e8=R+"},
    {kPromotion, "e7d8b", "exd8=B"},
    {kPromotion, "e7d8q", "exd8=Q+"},
    {kTwoKnights, "b1d2", "Nbd2"},
    {kTwoKnights, "f3d2", "Nfd2"},
    {kTwoKnights, "f3e5", "Ne5"},
    {kRooks, "a1a3", "R1a3"},
    {kRooks, "a5a3", "R5a3"},
    {kQueens, "h4e1", "Qh4e1"},
    {kQueens, "e4e1", "Qee1"},
    {kQueens, "h1e1", "Q1e1"},
    // A pinned rival needs no telling apart, and cannot move itself.
    {kPinned, "h5f4", "Nf4"},
    {kPinned, "e2f4", ""},
    {kPetroff, "f3e5", "Nxe5"},
    {kFoolsMate, "d8h4", "Qh4#"},
};

int32_t IdOf(const char* text) {
    GenerateGameMoves();
    const int index = MatchMoveText(text);
    return index < 0 ? 0 : move_list[static_cast<std::size_t>(index)].move.id();
}

TEST(SanWriter, NamesEachMoveAsStandardNotationDoes) {
    testutil::ResetEngine();
    for (const SanCase& c : kCases) {
        ASSERT_EQ(SetFen(c.fen), 1) << c.fen;
        const auto before = testutil::Snapshot::Take();
        const int32_t id = IdOf(c.move);
        std::array<char, SAN_SIZE> san{};
        san.fill('?');
        const int ok = MoveToSan(id, san.data());
        EXPECT_EQ(std::string(san.data()), c.san) << c.fen << " " << c.move;
        EXPECT_EQ(ok, c.san[0] != '\0' ? 1 : 0) << c.fen << " " << c.move;
        EXPECT_TRUE(testutil::Snapshot::Take() == before) << "position changed by " << c.move;
    }
}

TEST(SanWriter, RefusesAMoveIdThatIsNoMoveOfThePosition) {
    testutil::ResetEngine();
    std::array<char, SAN_SIZE> san{};
    EXPECT_EQ(MoveToSan(0, san.data()), 0);
    EXPECT_STREQ(san.data(), "");
    // e7e5 is a move of the other side.
    Move m;
    m.from = 52;
    m.to = 36;
    m.flags = FLAG_PAWN | FLAG_DOUBLE;
    EXPECT_EQ(MoveToSan(m.id(), san.data()), 0);
    EXPECT_STREQ(san.data(), "");
}

// Positions with every kind of move: castling both ways, promotions with and
// without capture, en passant, pins, checks and several pieces of a kind.
const std::vector<const char*> kCrowded = {
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "1k6/8/8/8/8/8/1N3N2/1N1K1N2 w - - 0 1",
};

std::vector<int32_t> LegalMoves() {
    GenerateGameMoves();
    std::vector<int32_t> ids;
    for (int i = list_start[0]; i < list_end[0]; ++i) ids.push_back(move_list[static_cast<std::size_t>(i)].move.id());
    std::vector<int32_t> legal;
    for (const int32_t id : ids)
        if (IsLegalMove(id)) legal.push_back(id);
    return legal;
}

// Every position of the list and every position one legal move after it.
TEST(SanWriter, NamesAreDistinctAndReadBackAsTheSameMove) {
    testutil::ResetEngine();
    int checked = 0;
    int reader_blind = 0;
    for (const char* fen : kCrowded) {
        ASSERT_EQ(SetFen(fen), 1) << fen;
        std::vector<int32_t> roots = LegalMoves();
        roots.insert(roots.begin(), 0);  // 0: the listed position itself
        for (const int32_t root : roots) {
            ASSERT_EQ(SetFen(fen), 1);
            if (root != 0) {
                ASSERT_EQ(MakeMove(root), 1);
            }
            ply = 0;
            std::set<std::string> names;
            for (const int32_t id : LegalMoves()) {
                std::array<char, SAN_SIZE> san{};
                ASSERT_EQ(MoveToSan(id, san.data()), 1);
                const std::string name = san.data();
                EXPECT_TRUE(names.insert(name).second) << fen << ": two moves named " << name;
                // The check marks follow from the position after the move.
                ASSERT_EQ(MakeMove(id), 1);
                const bool check = InCheck(side_to_move) != 0;
                const bool mate = check && LegalMoves().empty();
                TakeBack();
                ply = 0;
                const char last = name.back();
                EXPECT_EQ(last == '+' || last == '#', check) << fen << " " << name;
                EXPECT_EQ(last == '#', mate) << fen << " " << name;
                // The reader resolves the name to this move, except where it
                // takes a pinned piece, which then fails the legality test.
                std::array<char, 256> word{};
                std::copy(name.begin(), name.end(), word.begin());
                std::array<char, 8> text{};
                ::testing::internal::CaptureStdout();
                ParseSanMove(word.data(), text.data());
                const int32_t read = FindLegalMove(text.data());
                ::testing::internal::GetCapturedStdout();
                if (read == 0) {
                    ++reader_blind;
                } else {
                    EXPECT_EQ(read, id) << fen << " " << name;
                }
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 2000);
    EXPECT_LT(reader_blind, checked / 50);
}

}  // namespace
