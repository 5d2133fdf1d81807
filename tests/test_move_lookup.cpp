// The book compiler's move lookup without generation gives exactly the id
// that matching the generated moves gives, for every text of every square
// pair in positions reached from set-ups with castling rights, en passant,
// promotions, pins and odd placements.
#include <string>
#include <vector>

#include "test_util.h"

namespace {

// Every coordinate text (64 x 64 squares, promotion letters and none)
// compared in the current position; the generated list is made once.
void CompareHere(const std::string& where, long long& compared) {
    GenerateGameMoves();
    static constexpr std::array<char, 6> kLetters = {'\0', 'n', 'b', 'r', 'q', 'x'};
    for (int from = 0; from < 64; ++from) {
        for (int to = 0; to < 64; ++to) {
            for (const char letter : kLetters) {
                const std::array<char, 6> text = {FileLetter(from), RankDigit(from), FileLetter(to), RankDigit(to),
                                                  letter, '\0'};
                const int index = MatchMoveText(text.data());
                const int32_t generated = index < 0 ? 0 : move_list[static_cast<std::size_t>(index)].move.id();
                ASSERT_EQ(GeneratedMoveOfText(text.data()), generated) << where << " " << text.data();
                ++compared;
            }
        }
    }
}

// The position and those one and two moves (legal or not) after it.
void Walk(const std::string& where, int depth, long long& compared) {
    CompareHere(where, compared);
    if (depth == 0 || ::testing::Test::HasFatalFailure()) return;
    GenerateGameMoves();
    std::vector<int32_t> moves;
    for (int i = list_start[0]; i < list_end[0]; ++i) moves.push_back(move_list[static_cast<std::size_t>(i)].move.id());
    for (const int32_t id : moves) {
        ply = 0;
        if (!MakeMove(id)) continue;
        const int saved_ply = ply;
        ply = 0;
        Walk(where + " " + MoveToText(Move::FromId(id)), depth - 1, compared);
        ply = saved_ply;
        TakeBack();
        if (::testing::Test::HasFatalFailure()) return;
    }
}

TEST(MoveLookup, GivesTheGeneratedIdForEveryText) {
    const std::vector<const char*> fens = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
        "4k3/1P6/8/3pP3/8/8/6p1/4K3 w - d6 0 1",
        "4k3/1P6/8/8/3Pp3/8/6p1/4K3 b - d3 0 1",
        // Rights with no king or rook where they would be: castling by rights alone.
        "4k3/8/8/8/8/8/8/R3QR1K w KQkq - 0 1",
        "r2rk3/8/8/8/8/8/8/4K3 b kq - 0 1",
    };
    long long compared = 0;
    for (const char* fen : fens) {
        testutil::ResetEngine();
        testutil::Fen(fen);
        Walk(fen, 2, compared);
        if (::testing::Test::HasFatalFailure()) return;
    }
    EXPECT_GT(compared, 1000000);
}

}  // namespace
