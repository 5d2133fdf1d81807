// The strict FEN check: what it accepts, the fields it hands back, and the
// named error of each kind of malformed record.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "board.h"

namespace {

TEST(FenCheck, AcceptedRecordGivesItsFields) {
    FenRecord r{};
    ASSERT_EQ(CheckFen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", r), FenError::kNone);
    EXPECT_EQ(r.side, WHITE);
    EXPECT_EQ(r.castling, "KQkq");
    EXPECT_EQ(r.ep_square, NO_SQUARE);
    EXPECT_EQ(r.squares[E1], 'K');
    EXPECT_EQ(r.squares[A8], 'r');
    EXPECT_EQ(r.squares[E2], 'B');

    // Four fields are enough; the clocks then take their starting values.
    ASSERT_EQ(CheckFen("rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6", r), FenError::kNone);
    EXPECT_EQ(r.ep_square, E6);
    EXPECT_EQ(r.half_moves, 0);
    EXPECT_EQ(r.move_number, 1);
}

TEST(FenCheck, EachMalformedRecordNamesItsError) {
    using namespace std::string_literals;
    struct Case {
        std::string fen;
        FenError error;
    };
    const Case cases[] = {
        {"8/8/8/8/8/8/8/8", FenError::kFieldCount},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1 extra", FenError::kFieldCount},
        {"4k3/8/8/8/8/8/8/4K3/8 w - - 0 1", FenError::kRankLayout},
        {"4k3/8/8/8/8/8/8/4K4 w - - 0 1", FenError::kRankTooLong},
        {"4k3/8/8/8/8/8/8/4X3 w - - 0 1", FenError::kBadCharacter},
        // A NUL byte inside the placement is no piece letter (a line read
        // from a pipe may carry one).
        {"4k3/8/8/8/8/8/8/4K2\0 w - - 0 1"s, FenError::kBadCharacter},
        {"4k3/8/8/8/8/8/8 w - - 0 1", FenError::kPlacementShape},
        {"4k3/8/8/8/8/8/8/8 w - - 0 1", FenError::kKingCount},
        {"4k3/8/8/8/8/8/8/3KK3 w - - 0 1", FenError::kKingCount},
        {"qqqqkqqq/qqqqqqqq/8/8/8/8/8/4K3 w - - 0 1", FenError::kTooManyPieces},
        {"4k2P/8/8/8/8/8/8/4K3 w - - 0 1", FenError::kPawnOnEdgeRank},
        {"4k3/8/8/8/8/8/8/4K3 x - - 0 1", FenError::kSideToMove},
        {"4k3/8/8/8/8/8/8/4K3 w KK - 0 1", FenError::kCastling},
        {"4k3/8/8/8/8/8/8/4K3 w - e9 0 1", FenError::kEnPassant},
        {"4k3/8/8/8/8/8/8/4K3 w - - -1 1", FenError::kHalfMoveClock},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 x", FenError::kMoveNumber},
    };
    for (const Case& c : cases) {
        FenRecord r{};
        EXPECT_EQ(CheckFen(c.fen, r), c.error) << c.fen << " gave: " << FenErrorText(CheckFen(c.fen, r));
    }
}

}  // namespace
