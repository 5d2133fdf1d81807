// Position editing and diagnostic commands: clear, placement, nocastle,
// bench, the move listings, the hash key, the evaluation terms, perft and
// the transposition-table commands, in process and through the console.
#include <cstdio>
#include <fstream>
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

using namespace shelltest;
using testutil::Captured;
using testutil::RunProgram;
using testutil::Snapshot;

// The engine's position lives in globals, so the reset in SetUp keeps one test's edits out of the
// next. The console tests further down use plain TEST instead and call ResetEngine themselves
// where they need keys from KeyOf in this process.
class Commands : public ::testing::Test {
protected:
    void SetUp() override { testutil::ResetEngine(); }
};

TEST_F(Commands, PlacementPutsThePieceAndKeepsTheKeyExact) {
    struct Case {
        const char* word;
        int square;
        int piece;
        int colour;
    };
    // Squares count from a1 = 0 along the files and then up the ranks, so e4 is 3 * 8 + 4 = 28 and
    // h8 is 63. An upper-case letter places a White piece, a lower-case one a Black piece. The
    // list covers squares already holding the same piece (Q@d1, P@e4), squares holding another one
    // (k@h8) and empty ones (r@e2, d4).
    const std::vector<Case> cases = {
        {"Q@d1", 3, QUEEN, WHITE},  {"q@d1", 3, QUEEN, BLACK},   {"P@e4", 28, PAWN, WHITE},
        {"k@h8", 63, KING, BLACK},  {"n@a1", 0, KNIGHT, BLACK},  {"B@h1", 7, BISHOP, WHITE},
        {"r@e2", 12, ROOK, BLACK},  {"Kxd4", 27, KING, WHITE},  // the second character is not examined
    };
    for (const auto& c : cases) {
        NewGame(1);
        // With e4 played, Black is to move, the en passant square is set and hply is not 0. A
        // placement that wrongly reset one of these would therefore show in the comparisons with
        // the snapshot below.
        ASSERT_EQ(MakeMove(FindLegalMove("e2e4")), 1);
        ply = 0;
        const Snapshot before = Snapshot::Take();
        EXPECT_EQ(Captured([&] { PlacePiece(c.word); }), "") << c.word;
        EXPECT_EQ(board[c.square].piece, c.piece) << c.word;
        EXPECT_EQ(board[c.square].colour, c.colour) << c.word;
        // ComputeKey works the key out afresh from the position. Placing on an occupied square
        // must take the old piece out of board_key as well as put the new one in: for k@h8 the
        // rook's share has to go.
        EXPECT_EQ(board_key, ComputeKey()) << c.word;
        // Nothing else of the position moves.
        EXPECT_EQ(side_to_move, before.side) << c.word;
        EXPECT_EQ(castle_rights, before.rights) << c.word;
        EXPECT_EQ(ep_square, before.ep) << c.word;
        EXPECT_EQ(hply, before.hply_) << c.word;
        for (int s = 0; s < 64; ++s) {
            if (s == c.square) continue;
            EXPECT_EQ(board[s].piece, before.cells[s].piece) << c.word << " square " << s;
        }
    }
}

TEST_F(Commands, PlacementRefusesWordsThatNameNoPieceOrNoSquare) {
    // Several words sit just outside a valid range: '`' precedes 'a' and 'i' follows 'h' among the
    // files, 0 and 9 enclose the ranks, and '{' follows 'z'. "\x80" is negative where char is
    // signed, so it must not be used as an index unchecked. The shortest words end before the
    // piece, the file or the rank.
    for (const char* word : {"X@d1", "x@d1", "@d1", "p@", "P@d", "P@", "P@i1", "P@d9", "P@d0", "P@`1", "{@d1",
                             "\x80@d1", "1@d1", ""}) {
        const Snapshot before = Snapshot::Take();
        EXPECT_EQ(Captured([&] { PlacePiece(word); }), "Invalid syntax\n") << word;
        EXPECT_TRUE(Snapshot::Take() == before) << word;
    }
}

TEST_F(Commands, BenchSetsTheTestPosition) {
    // A move first gives bench something to undo: a side to move, an en passant square and a
    // history entry that must not survive into the test position.
    ASSERT_EQ(MakeMove(FindLegalMove("e2e4")), 1);
    EXPECT_EQ(Captured(LoadBenchPosition), "");
    for (int r = 0; r < 8; ++r) {
        for (int f = 0; f < 8; ++f) {
            const Cell expected = testutil::CellOfLetter(kBenchRanks[r][f]);
            // The strings run from rank 8 down while squares run from rank 1 up. Row 0 therefore
            // starts at square 56 (a8), and row 7, file 4 is square 4 (e1).
            const Cell& cell = board[8 * (7 - r) + f];
            EXPECT_EQ(cell.piece, expected.piece) << r << f;
            EXPECT_EQ(cell.colour, expected.colour) << r << f;
        }
    }
    EXPECT_EQ(side_to_move, WHITE);
    EXPECT_EQ(other_side, BLACK);
    EXPECT_EQ(castle_rights, 0);
    EXPECT_EQ(ep_square, NO_SQUARE);
    EXPECT_EQ(fifty_count, 0);
    EXPECT_EQ(ply, 0);
    EXPECT_EQ(hply, 20);
    EXPECT_EQ(board_key, KeyOf(kBenchRanks, WHITE, 0, NO_SQUARE));
    // The 20 half-moves have no records: there is nothing to take back.
    TakeBack();
    EXPECT_EQ(hply, 20);
    EXPECT_EQ(board_key, KeyOf(kBenchRanks, WHITE, 0, NO_SQUARE));
}

TEST_F(Commands, MoveListingsInGeneratorOrder) {
    // The order is part of the expectation: pawns from a to h, single step before double, then the
    // knights from b1 and g1. The trailing space belongs to the text, because one follows each
    // move printed.
    const std::string initial =
        "a2a3 a2a4 b2b3 b2b4 c2c3 c2c4 d2d3 d2d4 e2e3 e2e4 f2f3 f2f4 g2g3 g2g4 h2h3 h2h4 b1c3 b1a3 g1h3 g1f3 ";
    // Argument 0 lists moves as generated, without the legality test. Both castling moves appear
    // although pieces still stand between king and rooks, which makes 20 + 2 = 22; argument 1
    // drops them.
    EXPECT_EQ(Captured([] { PrintMoves(0); }), "\nPossible Moves:\n" + initial + "e1g1 e1c1 \nTotal Moves: 22\n\n");
    EXPECT_EQ(Captured([] { PrintMoves(1); }), "\nPossible Moves:\n" + initial + "\nTotal Moves: 20\n\n");
    // Neither listing may leave a trace: the key and the game length must still be those of the
    // initial position.
    EXPECT_EQ(board_key, KeyOf(kInitialRanks, WHITE, 15, NO_SQUARE));
    EXPECT_EQ(hply, 0);

    // A promotion shows as its four entries.
    ASSERT_EQ(SetFen("8/4P3/8/7k/8/8/8/K7 w - - 0 1"), 1);
    EXPECT_EQ(Captured([] { PrintMoves(1); }),
              "\nPossible Moves:\ne7e8n e7e8b e7e8r e7e8q a1b1 a1a2 a1b2 \nTotal Moves: 7\n\n");
}

TEST_F(Commands, LegalListingLeavesOutMovesIntoCheck) {
    // 1. e4 f6 2. Qh5+: Black's one answer is g6.
    testutil::Play("e2e4 f7f6 d1h5");
    EXPECT_EQ(Captured([] { PrintMoves(1); }), "\nPossible Moves:\ng7g6 \nTotal Moves: 1\n\n");
    const std::string all = Captured([] { PrintMoves(0); });
    // The header is cut off so that the words up to "Total" are exactly the listed moves. The
    // printed total can then be checked against their number without fixing the full list here.
    std::istringstream in(all.substr(std::string("\nPossible Moves:\n").size()));
    std::vector<std::string> listed;
    std::string word;
    while (in >> word && word != "Total") listed.push_back(word);
    in >> word;
    EXPECT_EQ(word, "Moves:");
    int total = 0;
    in >> total;
    EXPECT_EQ(total, static_cast<int>(listed.size()));
    EXPECT_GT(total, 1);
    EXPECT_NE(std::find(listed.begin(), listed.end(), "g7g6"), listed.end());
    EXPECT_NE(std::find(listed.begin(), listed.end(), "e8f7"), listed.end());  // into the queen's line
}

TEST(CommandTranscripts, ClearPlacementNocastleAndZobrist) {
    testutil::ResetEngine();
    const Ranks edited = {"....k...", "........", "........", "........",
                          "........", "........", "........", "...QK..."};
    const Ranks moved = {"....k...", "...Q....", "........", "........",
                         "........", "........", "........", "....K..."};
    const std::string empty_key = ZobristLine(KeyOf(kEmptyRanks, WHITE, 15, NO_SQUARE));
    const std::string edited_key = ZobristLine(KeyOf(edited, WHITE, 0, NO_SQUARE));
    const std::string moved_key = ZobristLine(KeyOf(moved, BLACK, 0, NO_SQUARE));
    // "clear" keeps the castling rights until "nocastle"; the key follows
    // every edit, so a move can be made at once.
    const auto r = RunProgram("clear zobrist K@e1 k@e8 Q@d1 nocastle zobrist d d1d7 zobrist d\n");
    EXPECT_EQ(r.output, Startup() + kPrompt + kPrompt + empty_key + Prompts(5) + edited_key + kPrompt +
                            Diagram(edited) + Prompts(2) + moved_key + kPrompt + Diagram(moved) + kPrompt +
                            kExitLines);
}

TEST(CommandTranscripts, PlacementWordsAtThePrompt) {
    // White has nine pawns here because P@e4 adds one without lifting the pawn from e2.
    const Ranks placed = {"rnbqkbnr", "pppppppp", "........", "........",
                          "....P...", "........", "PPPPPPPP", "RNBqKBNR"};
    const auto r = RunProgram("X@d1 P@i4 P@ q@d1 P@e4 d\n");
    EXPECT_EQ(r.output, Startup() + kPrompt + "Invalid syntax\n" + kPrompt + "Invalid syntax\n" + kPrompt +
                            "Invalid syntax\n" + Prompts(3) + Diagram(placed) + kPrompt + kExitLines);
}

TEST(CommandTranscripts, BenchThenBoard) {
    const auto r = RunProgram("e2e4 bench d zobrist\n");
    testutil::ResetEngine();
    EXPECT_EQ(r.output, Startup() + Prompts(3) + Diagram(kBenchRanks) + kPrompt +
                            ZobristLine(KeyOf(kBenchRanks, WHITE, 0, NO_SQUARE)) + kPrompt + kExitLines);
}

TEST(CommandTranscripts, ZobristOfTheInitialPositionAndAfterE4) {
    testutil::ResetEngine();
    // For 5.05 the keys are pinned to literal values, so a change in how keys are made fails even
    // if KeyOf changes with it. For 5.04 the test asks only for agreement with KeyOf. After e4 the
    // en passant square is 20, which is e3, behind the pawn.
    const uint64_t initial = edition::kIs504 ? KeyOf(kInitialRanks, WHITE, 15, NO_SQUARE) : 6568578684832526430ULL;
    const uint64_t e4 = edition::kIs504 ? KeyOf(kAfterE4Ranks, BLACK, 15, 20) : 6584812993833740978ULL;
    const auto r = RunProgram("zobrist e2e4 zobrist\n");
    EXPECT_EQ(r.output, Startup() + kPrompt + ZobristLine(initial) + Prompts(2) + ZobristLine(e4) + kPrompt +
                            kExitLines);
}

TEST(CommandTranscripts, EvaluationTermsAreThoseOfTheSideToMove) {
    // Black to move; the pawn and king terms differ between the colours, so
    // printing the wrong colour's term shows. Worked out by hand:
    // Black pawns a7 b7 d7: d isolated -30, pairs (a, b) (e, f) (f, g) (g, h)
    // +40 = 10 (White's a2 c2: -60 + 40 = -20). King e8: three edges -15,
    // own pawn d7 +10, nothing attacked = -5 (White's e1: -15). Endgame:
    // Black 3 pawns - 5 (d7 on the pawn table) + 10 - 5, White 2 pawns - 20
    // - 15: 135 with pawns of 100, 125 with pawns of 90.
    const char* fen = "4k3/pp1p4/8/8/8/8/P1P5/4K3 b - - 0 1";
    const auto dir = testutil::TempDir();
    testutil::WriteFile(dir / "p.fen", std::string(fen) + "\n");
    const auto r = RunProgram("load p.fen eval pawneval safe\n", dir);
    // The 10 points between the editions come from Black's one extra pawn, worth 100 or 90.
    const std::string eval = edition::kIs504 ? "125" : "135";
    EXPECT_EQ(r.output, Startup() + kPrompt + "FEN position file: " + kPrompt + "Assessment: " + eval + "\n" +
                            kPrompt + "Pawn structure assessment: 10\n" + kPrompt +
                            "King safety assessment: -5\n" + kPrompt + kExitLines);
    // The initial position is symmetrical: its evaluation is 0.
    const auto s = RunProgram("eval\n");
    EXPECT_EQ(s.output, Startup() + kPrompt + "Assessment: 0\n" + kPrompt + kExitLines);
}

TEST(CommandTranscripts, TableCommandsAreDispatched) {
    // At start-up: no probes yet, and no slot stored at hply 0 to 19.
    std::string cross;
    for (int row = 0; row <= 19; ++row) {
        char text[64];
        std::snprintf(text, sizeof text, "hply %3d: %10d     ", row, 0);
        cross += text;
        // The break falls after rows 0, 3, 6 and so on, so row 0 stands alone, then come three to
        // a line up to 18. Row 19 is left on an open line, which the newline before "Total
        // entries" closes.
        if (row % 3 == 0) cross += "\n";
    }
    cross += "\nTotal entries: 0\tTable size: " + std::to_string(edition::TableSlots(4)) +
             "\tTable memory footprint: 4 MB\n";
    const auto r = RunProgram("ttstats clearstats cleartable cross\n");
    EXPECT_EQ(r.output, Startup() + kPrompt + "TTablePeeks: 0, TTableHits: 0, TTableMisses: 0\n" + Prompts(3) +
                            cross + kPrompt + kExitLines);
}

TEST(CommandTranscripts, PerftCountsEachRootMove) {
    const std::vector<std::string> root = {"a2a3", "a2a4", "b2b3", "b2b4", "c2c3", "c2c4", "d2d3",
                                           "d2d4", "e2e3", "e2e4", "f2f3", "f2f4", "g2g3", "g2g4",
                                           "h2h3", "h2h4", "b1c3", "b1a3", "g1h3", "g1f3"};
    std::string depth2 = "\n";
    // Black has 20 replies to any first move, hence 20 * 20 = 400 nodes in total.
    for (const auto& m : root) depth2 += m + ": 20\n";
    const std::string prompt;
    const std::string refused = "Perft depth must be a whole number from 0 to 20.\n";
    // The depth may stand on the next line. Depth 0 counts the position itself as one node and
    // lists no moves; -1 and 21 lie just outside the range, and 2x shows that trailing text is
    // refused. The final d proves that the refused words were consumed and the board is unchanged.
    const auto r = RunProgram("perft 2 perft\n0 perft -1 perft 21 perft x perft 2x d\n");
    // Timings differ from run to run, so they are masked here and only their format is checked
    // afterwards.
    EXPECT_EQ(MaskTimes(r.output), Startup() + kPrompt + prompt + depth2 + "Nodes searched: 400 (T)\n" + kPrompt +
                                       prompt + "\nNodes searched: 1 (T)\n" + kPrompt + prompt + refused + kPrompt +
                                       prompt + refused + kPrompt + prompt + refused + kPrompt + prompt + refused +
                                       kPrompt + Diagram(kInitialRanks) + kPrompt + kExitLines);
    // The figures in brackets: seconds and millions of nodes per second.
    EXPECT_TRUE(std::regex_search(r.output, std::regex(R"(Nodes searched: 400 \(\d+\.\d{3} s, \d+\.\d M/s\)\n)")));
}

TEST(CommandTranscripts, PerftTotalsMatchTheReferenceCounts) {
    SKIP_WITHOUT_DATA();
    std::ifstream in(testutil::DataDir() / "perft.epd");
    ASSERT_TRUE(in.good());
    std::string line;
    int checked = 0;
    const auto dir = testutil::TempDir();
    // The first positions of the file, at the deepest listed depth up to 3.
    while (checked < 6 && std::getline(in, line)) {
        const std::size_t semi = line.find(';');
        ASSERT_NE(semi, std::string::npos);
        const std::string fen = line.substr(0, semi);
        std::istringstream fields(line.substr(semi));
        std::string field;
        int depth = 0;
        std::string count;
        while (fields >> field) {
            // After the FEN the fields come in pairs such as ";D3 8902"; substr(2) leaves the
            // depth digits. The last pair with a depth of at most 3 wins, which is the deepest as
            // long as the file lists depths in rising order.
            if (field[0] == ';' && field.size() > 2 && field[1] == 'D') {
                const int d = std::stoi(field.substr(2));
                std::string n;
                fields >> n;
                if (d <= 3) {
                    depth = d;
                    count = n;
                }
            }
        }
        if (depth == 0) continue;
        testutil::WriteFile(dir / "p.fen", fen + "\n");
        const auto r = RunProgram("load p.fen perft " + std::to_string(depth) + "\n", dir);
        // The " (" after the count stops a longer number from matching: 400 would otherwise be
        // found in 4000.
        EXPECT_NE(r.output.find("Nodes searched: " + count + " ("), std::string::npos) << fen << " depth " << depth;
        // The per-move lines add up to the total.
        std::istringstream out(r.output);
        std::string text;
        unsigned long long sum = 0;
        const std::regex move_line(R"([a-h][1-8][a-h][1-8][nbrq]?: (\d+))");
        while (std::getline(out, text)) {
            std::smatch m;
            if (std::regex_search(text, m, move_line)) sum += std::stoull(m[1]);
        }
        EXPECT_EQ(std::to_string(sum), count) << fen;
        ++checked;
    }
    // Without this, a short file or lines lacking a usable depth would let the test pass having
    // compared little or nothing.
    EXPECT_EQ(checked, 6);
}

}  // namespace
