// The SAN reader and its reach test, on positions built from FEN text.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

constexpr const char* kStart = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
constexpr const char* kAfterE4E5 = "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2";
constexpr const char* kAfterE4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1";
constexpr const char* kAfterE4D5 = "rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2";
// White knights on b1 and f3, d2 empty.
constexpr const char* kTwoKnights = "rnbqkbnr/pppppppp/8/8/8/5N2/PPP1PPPP/RNBQKB1R w KQkq - 0 1";
// Both sides may castle on either wing.
constexpr const char* kCastles = "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1";
constexpr const char* kCastlesBlack = "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R b KQkq - 0 1";
// A White pawn on e7 with a Black rook on d8 and e8 empty.
constexpr const char* kPromotion = "3r3k/4P3/8/8/8/8/8/K7 w - - 0 1";
// A Black pawn on d2 with a White rook on e1.
constexpr const char* kBlackPromotion = "k7/8/8/8/8/8/3p4/K3R3 b - - 0 1";
// Rooks on a1 and a5; queens on e4 and h4, both reaching e1.
constexpr const char* kRooks = "k7/8/8/R7/8/8/8/R6K w - - 0 1";
constexpr const char* kQueens = "k7/8/8/8/4Q2Q/8/8/7K w - - 0 1";
// The knight on e2 is pinned by the rook on e8; the one on h5 also reaches f4.
constexpr const char* kPinned = "k3r3/8/8/7N/8/8/4N3/4K3 w - - 0 1";
// Both knights reach c3 and both are pinned: d1 by the rook on a1, e2 by the bishop on a6.
constexpr const char* kBothPinned = "7k/8/b7/8/8/8/4N3/r2N1K2 w - - 0 1";
// Knights on e2 and g2, both free, both reaching f4.
constexpr const char* kFirstFree = "k7/8/8/8/8/8/4N1N1/7K w - - 0 1";

constexpr const char* kIllFormed = "ERROR!!! PGN file is ill-formed!\n";
constexpr const char* kNoPiece = "Piece not found, PGN Error!\n";

struct SanCase {
    const char* fen;
    const char* word;
    const char* text;    // expected coordinate text (bytes 0..4), "" for none
    const char* output;  // what the reader prints
};

const std::vector<SanCase> kCases = {
    {kStart, "e4", "e2e4", ""},
    {kStart, "e3", "e2e3", ""},
    {kStart, "Nf3", "g1f3", ""},
    {kStart, "Nf3+", "g1f3", ""},
    {kAfterE4E5, "Nc3", "b1c3", ""},
    {kAfterE4E5, "Bb5", "f1b5", ""},
    {kAfterE4, "e5", "e7e5", ""},
    {kAfterE4, "e6", "e7e6", ""},
    {kAfterE4D5, "exd5", "e4d5", ""},
    {kAfterE4D5, "e4xd5", "e4d5", ""},
    {kAfterE4D5, "e2e3", "e2e3", ""},  // coordinate text reads as prefix and destination
    // The lowest-numbered knight wins unless the file says otherwise.
    {kTwoKnights, "Nd2", "b1d2", ""},
    {kTwoKnights, "Nfd2", "f3d2", ""},
    {kTwoKnights, "Nbd2", "b1d2", ""},
    {kTwoKnights, "N3d2", "f3d2", ""},
    {kTwoKnights, "Nf3d2", "f3d2", ""},
    {kCastles, "O-O+", "e1g1", ""},
    {kCastles, "0-0", "e1g1", ""},
    {kCastles, "O-O-O#", "e1c1", ""},
    {kCastles, "0-0-0", "e1c1", ""},
    {kCastlesBlack, "O-O", "e8g8", ""},
    {kCastlesBlack, "0-0-0", "e8c8", ""},
    {kPromotion, "exd8=N+", "e7d8n", ""},
    {kPromotion, "e8=Q", "e7e8q", ""},
    {kPromotion, "e8=r", "e7e8r", ""},
    {kPromotion, "e8=", "e7e8", ""},
    {kBlackPromotion, "dxe1=Q", "d2e1q", ""},
    {kBlackPromotion, "d1=N", "d2d1n", ""},
    {kRooks, "Ra3", "a1a3", ""},
    {kRooks, "R1a3", "a1a3", ""},
    {kRooks, "R5a3", "a5a3", ""},
    {kRooks, "Raa3", "a1a3", ""},
    {kQueens, "Qe1", "e4e1", ""},
    {kQueens, "Qh4e1", "h4e1", ""},
    {kQueens, "Qhe1", "h4e1", ""},
    {kQueens, "Q4e1", "e4e1", ""},
    // Among pieces that reach the square the first whose move is legal is
    // taken: the pinned knight is passed over; with both free the first.
    {kPinned, "Nf4", "h5f4", ""},
    {kFirstFree, "Nf4", "e2f4", ""},
    // With every candidate pinned the first is taken, as without the check.
    {kBothPinned, "Nc3", "d1c3", ""},
    {kPinned, "Nhf4", "h5f4", ""},
    // Failures: the two messages, on their paths only.
    {kStart, "Xe4", "", kNoPiece},
    {kStart, "xe4", "", kNoPiece},
    {kStart, "Nd5", "", kIllFormed},
    {kStart, "e4!", "", kIllFormed},
    {kStart, "e9", "", ""},
    {kStart, "i4", "", ""},
    {kStart, "e9=Q", "", kIllFormed},
    {kStart, "=Q", "", ""},  // two characters: no square, no message
    {kStart, "e=Q", "", kIllFormed},
    {kAfterE4D5, "e4xd9", "", kIllFormed},
    {kAfterE4D5, "exd", "", kIllFormed},
    {kAfterE4D5, "Nx", "", ""},
    {kAfterE4D5, "Nxe", "", kIllFormed},
    {kAfterE4D5, "ixd5", "", kIllFormed},  // a pawn file beyond h has no pawns
    {kAfterE4D5, "i4xd5", "", ""},         // an origin square that names no square
    {kRooks, "R0a3", "", kIllFormed},      // rank digit 0 fixes no rank that exists
    {kRooks, "R9a3", "", kIllFormed},
    {kRooks, "Rza3", "", kIllFormed},
    {kStart, "e", "", kIllFormed},
    {kStart, "+", "", kIllFormed},
    {kStart, "$1", "", ""},
    // A piece word reports its letter before its destination is looked at.
    {kStart, "$12", "", kNoPiece},
    {kStart, "1-0", "", kNoPiece},
    {kStart, "EXIT", "", kNoPiece},
    {kStart, "New", "", kIllFormed},
    // Pushes whose origin would lie below the first rank or above the last.
    {kStart, "a1", "", ""},
    {kStart, "e2", "", ""},
    {kAfterE4, "e8", "", ""},
    {kStart, "a1=Q", "", ""},
};

std::string SetPosition(const char* fen) {
    testutil::ResetEngine();
    return SetFen(fen) == 1 ? "" : std::string("bad FEN ") + fen;
}

}  // namespace

TEST(SanReader, ResolvesWordsToCoordinateText) {
    for (const SanCase& c : kCases) {
        ASSERT_EQ(SetPosition(c.fen), "");
        const auto before = board;
        std::array<char, 256> word{};
        std::snprintf(word.data(), word.size(), "%s", c.word);
        std::array<char, 8> result;
        result.fill('?');
        testing::internal::CaptureStdout();
        ParseSanMove(word.data(), result.data());
        const std::string out = testing::internal::GetCapturedStdout();
        std::string text;
        for (int i = 0; i < 5 && result[i] != '\0'; ++i) text += result[i];
        EXPECT_EQ(text, c.text) << c.word << " in " << c.fen;
        EXPECT_EQ(out, c.output) << c.word << " in " << c.fen;
        for (int i = 5; i < 8; ++i) EXPECT_EQ(result[i], '\0') << c.word;
        if (text.size() < 5) {
            EXPECT_EQ(result[4], '\0') << c.word;
        }
        EXPECT_EQ(std::memcmp(&before, &board, sizeof board), 0) << "the reader changed the board for " << c.word;
    }
}

TEST(SanReader, CutsCheckMarksOutOfTheWord) {
    ASSERT_EQ(SetPosition(kStart), "");
    std::array<char, 256> word{};
    std::snprintf(word.data(), word.size(), "Nf3#+");
    std::array<char, 8> result{};
    ParseSanMove(word.data(), result.data());
    EXPECT_STREQ(word.data(), "Nf3");
    EXPECT_STREQ(result.data(), "g1f3");
}

TEST(SanReader, ResultFeedsFindLegalMove) {
    // The promotion letter is what FindLegalMove needs to pick the piece,
    // a pinned piece is passed over for a free one, and with every candidate
    // pinned the text names no legal move.
    struct Case {
        const char* fen;
        const char* word;
        const char* move;  // coordinate text of the legal move, "" for none
    };
    const std::vector<Case> cases = {
        {kPromotion, "exd8=N+", "e7d8n"}, {kPromotion, "exd8=B", "e7d8b"}, {kPromotion, "e8=Q", "e7e8q"},
        {kPromotion, "e8", "e7e8q"},      {kPinned, "Nf4", "h5f4"},        {kCastles, "O-O", "e1g1"},
        {kBothPinned, "Nc3", ""},
        {kStart, "O-O", ""},              {kStart, "Nd5", ""},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(SetPosition(c.fen), "");
        std::array<char, 256> word{};
        std::snprintf(word.data(), word.size(), "%s", c.word);
        std::array<char, 8> result{};
        testing::internal::CaptureStdout();
        ParseSanMove(word.data(), result.data());
        testing::internal::GetCapturedStdout();
        const int32_t id = FindLegalMove(result.data());
        const std::string got = id == 0 ? "" : MoveToText(Move::FromId(id));
        EXPECT_EQ(got, c.move) << c.word << " in " << c.fen;
    }
}

TEST(SanReader, LongWordsStayInsideTheirBuffer) {
    // 255 characters: the piece letter, rank digits (the third fixes rank 1)
    // and the destination at the very end.
    ASSERT_EQ(SetPosition(kStart), "");
    std::array<char, 256> word{};
    word.fill('1');
    word[0] = 'N';
    word[253] = 'f';
    word[254] = '3';
    word[255] = '\0';
    std::array<char, 8> result{};
    ParseSanMove(word.data(), result.data());
    EXPECT_STREQ(result.data(), "g1f3");
    // No terminator at all in a 255-byte allocation: the reader stops at the
    // 255th character (the sanitizer build would report any read past it).
    auto bare = std::make_unique<char[]>(255);
    std::fill(bare.get(), bare.get() + 255, '1');
    bare[0] = 'N';
    bare[253] = 'f';
    bare[254] = '3';
    ParseSanMove(bare.get(), result.data());
    EXPECT_STREQ(result.data(), "g1f3");
}

TEST(PieceReach, FollowsRaysAndPawnCaptures) {
    struct Case {
        const char* fen;
        const char* from;
        const char* to;
        int expected;
    };
    const std::vector<Case> cases = {
        {kStart, "g1", "f3", 1},  // knight jump
        {kStart, "g1", "e2", 0},  // own piece on the target
        {kStart, "f1", "b5", 0},  // blocked by the e2 pawn
        {kAfterE4E5, "f1", "b5", 1},
        {kAfterE4E5, "f1", "a6", 1},
        {kAfterE4E5, "d1", "h5", 1},
        {kAfterE4E5, "d1", "d3", 0},  // blocked by d2
        {kStart, "e2", "e3", 0},      // pawns reach only their capture squares
        {kStart, "e2", "d3", 1},      // whether or not anything stands there
        {kStart, "e2", "f3", 1},
        {kStart, "a2", "b3", 1},
        {kStart, "a2", "h2", 0},  // no wrap from the a-file
        {kStart, "h2", "a4", 0},  // nor from the h-file
        {kStart, "h2", "g3", 1},
        {kStart, "e7", "d6", 1},  // Black pawns capture downwards
        {kStart, "e7", "d8", 0},
        {kStart, "a7", "h5", 0},
        {kStart, "e4", "e5", 0},  // empty origin
        {kRooks, "a1", "a4", 1},
        {kRooks, "a1", "a5", 0},  // own rook
        {kRooks, "a1", "a6", 0},  // behind it
        {kRooks, "a5", "a8", 1},
        {kRooks, "a5", "a1", 0},
        {kQueens, "e4", "a8", 1},  // the walk stops after the enemy king
        {kQueens, "h4", "a4", 0},  // blocked by the e4 queen
        {kRooks, "a5", "h5", 1},
        {kRooks, "h1", "g2", 1},  // king step
        {kRooks, "h1", "f3", 0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(SetPosition(c.fen), "");
        const int from = (c.from[0] - 'a') + 8 * (c.from[1] - '1');
        const int to = (c.to[0] - 'a') + 8 * (c.to[1] - '1');
        EXPECT_EQ(PieceReaches(from, to), c.expected) << c.from << "-" << c.to << " in " << c.fen;
    }
    // Squares outside the board reach nothing and are never read.
    ASSERT_EQ(SetPosition(kStart), "");
    for (const auto& [from, to] : std::vector<std::pair<int, int>>{{-1, 5}, {64, 5}, {6, 64}, {6, -9}, {100, 100}})
        EXPECT_EQ(PieceReaches(from, to), 0) << from << "-" << to;
}
