// Counting and writing Polyglot books: the weights, filters and order of
// polyglot make-book on hand-made counts; a tiny memory bound that spills
// gives the bytes of a run in memory; counts files of shards joined give the
// bytes of one pass.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

namespace fs = std::filesystem;
using testutil::ReadFile;

// Big-endian entry bytes, as the format stores them.
std::string Entry(uint64_t key, uint16_t move, uint16_t weight) {
    // An entry is 16 bytes: 8 of key, 2 of move, 2 of weight and 4 zero bytes. The shifts fix the
    // byte order whatever the machine's own is: key 0x100 becomes six zero bytes, then 01 00.
    std::string s;
    for (int i = 7; i >= 0; --i) s += static_cast<char>(key >> (8 * i));
    s += static_cast<char>(move >> 8);
    s += static_cast<char>(move);
    s += static_cast<char>(weight >> 8);
    s += static_cast<char>(weight);
    // Built by count, since a literal of null characters would be taken as an empty C string and
    // leave the entry 12 bytes long.
    s += std::string(4, '\0');
    return s;
}

// One half-move as the counter takes it. The mover decides how the game's result scores: a white
// win is worth 2 to a move of W and 0 to a move of B.
struct Played {
    uint64_t key;
    uint16_t move;
    int mover;
};

// A game of made-up positions: enough to check the arithmetic without a board.
void Count(PolyglotCounter& counter, const std::vector<Played>& moves, PolyglotResult result, int times = 1) {
    // Each round is a whole game: the result comes only at its end and applies to the moves added
    // since the game before, so EndGame must follow every batch of moves.
    for (int t = 0; t < times; ++t) {
        for (const Played& m : moves) counter.AddMove(m.key, m.move, m.mover);
        counter.EndGame(result);
    }
}

class PolyglotBookTest : public testing::Test {
protected:
    // The engine's board is global, so each test starts from a reset one and from a directory of
    // its own.
    void SetUp() override {
        testutil::ResetEngine();
        dir_ = testutil::TempDir();
    }
    // Some tests play games or set up a FEN on the global board; the initial position is put back
    // for whatever runs next.
    void TearDown() override { NewGame(0); }

    // Writes the book and returns its bytes for comparison. The name is the same each time, so a
    // second call in one test replaces the first book; its bytes are already read by then. The
    // check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
    std::string Finish(PolyglotCounter& counter, const PolyglotFilters& filters = {}) {
        const fs::path out = dir_ / "book.bin";
        EXPECT_EQ(counter.WriteBook(out.string().c_str(), filters), PolyglotStatus::kDone);
        return ReadFile(out);
    }
    // Lies inside the test's directory, so that a scan of the directory would show runs left
    // behind.
    std::string Spill() const { return (dir_ / "spill").string(); }

    fs::path dir_;
};

// Made-up keys; only their order matters. kStart is below kNext, so its entries come first in
// every expected book.
constexpr uint64_t kStart = 0x100;
constexpr uint64_t kNext = 0x200;
constexpr int W = WHITE;
constexpr int B = BLACK;

// Score 2 x wins + draws of the mover; weight 0 left out; heaviest first,
// equal weights in the order the input first played them; keys ascending.
TEST_F(PolyglotBookTest, WeightsAndOrderAsPolyglotMakesThem) {
    PolyglotCounter counter(1 << 20, Spill());
    // The higher key is played first and still comes last in the book, which tells sorting by key
    // from order of play.
    Count(counter, {{kNext, 7, B}}, PolyglotResult::kBlackWins);      // weight 2
    Count(counter, {{kStart, 30, W}}, PolyglotResult::kDraw);         // 1
    Count(counter, {{kStart, 20, W}, {kNext, 8, B}}, PolyglotResult::kWhiteWins);  // 20: 2; 8 (lost): 0
    Count(counter, {{kStart, 10, W}}, PolyglotResult::kDraw);         // 1, after 30
    Count(counter, {{kStart, 40, W}}, PolyglotResult::kWhiteWins, 2);  // 4
    PolyglotFilters all;
    // The default asks for 3 games of a move, and no move here has more than 2: without this the
    // book would be empty.
    all.min_game = 1;
    EXPECT_EQ(Finish(counter, all), Entry(kStart, 40, 4) + Entry(kStart, 20, 2) + Entry(kStart, 30, 1) +
                                        Entry(kStart, 10, 1) + Entry(kNext, 7, 2));
}

TEST_F(PolyglotBookTest, FiltersOneAtATime) {
    // The counts each case starts from. Move 5 loses all its games, so its weight of 0 keeps it
    // out of every expected book, even where its 3 games pass the filter.
    auto fill = [](PolyglotCounter& c) {
        Count(c, {{kStart, 1, W}, {kNext, 5, B}}, PolyglotResult::kWhiteWins, 3);  // 1: 3 games, 6; 5: 3 games, 0
        Count(c, {{kStart, 2, W}, {kNext, 6, B}}, PolyglotResult::kDraw, 2);       // 2: 2 games, 2; 6: 2, 2
        Count(c, {{kStart, 3, W}}, PolyglotResult::kBlackWins);                     // 3: 1 game, 0
        // Together with the loss above: 2 wins in 3 games give 4 points of 6, or 66.67 % when
        // rounded but 66.666... in fact.
        Count(c, {{kStart, 3, W}}, PolyglotResult::kWhiteWins, 2);                  // 3: 3 games, 4
    };
    struct Case {
        const char* name;
        PolyglotFilters filters;
        std::string bytes;
    };
    // The base of the filters below: each copies it and changes one setting, so a difference from
    // the "min-game 1" bytes comes from that setting alone.
    PolyglotFilters min1;
    min1.min_game = 1;
    PolyglotFilters white = min1;
    white.only = PolyglotColour::kWhite;
    PolyglotFilters black = min1;
    black.only = PolyglotColour::kBlack;
    PolyglotFilters score = min1;
    score.min_score = 66.67;  // keeps 100 % (move 1); 66.7 % of move 3 is just under
    PolyglotFilters score_edge = min1;
    // Move 2 is the edge: 2 draws give 2 points of 4.
    score_edge.min_score = 50;  // 50 % exactly is kept
    // By weight the order would be 1, 3, 2 (6, 4, 2 points). With every weight 1 they tie, and the
    // order of first play gives 1, 2, 3.
    PolyglotFilters uniform = min1;
    uniform.uniform = true;
    const Case cases[] = {
        {"default: 3 games", PolyglotFilters{}, Entry(kStart, 1, 6) + Entry(kStart, 3, 4)},
        {"min-game 1", min1, Entry(kStart, 1, 6) + Entry(kStart, 3, 4) + Entry(kStart, 2, 2) + Entry(kNext, 6, 2)},
        {"only white", white, Entry(kStart, 1, 6) + Entry(kStart, 3, 4) + Entry(kStart, 2, 2)},
        {"only black", black, Entry(kNext, 6, 2)},
        {"min-score", score, Entry(kStart, 1, 6)},
        {"min-score at 50", score_edge,
         Entry(kStart, 1, 6) + Entry(kStart, 3, 4) + Entry(kStart, 2, 2) + Entry(kNext, 6, 2)},
        // Uniform weights order equal moves by their first game.
        {"uniform", uniform, Entry(kStart, 1, 1) + Entry(kStart, 2, 1) + Entry(kStart, 3, 1) + Entry(kNext, 6, 1)},
    };
    for (const Case& c : cases) {
        // A new counter for each case, so that no case sees the games of another added to its own.
        PolyglotCounter counter(1 << 20, Spill());
        fill(counter);
        EXPECT_EQ(Finish(counter, c.filters), c.bytes) << c.name;
    }
}

// At 16,384 games of one move every count of its position is halved,
// rounding up, until all are below: 16,384 wins weigh 16,384 and 7 draws 4.
TEST_F(PolyglotBookTest, HalvingKeepsWeightsInFifteenBits) {
    // One game short of the limit: 16,383 wins weigh 32,766, which still fits 15 bits (at most
    // 32,767), so nothing is halved and the 7 draws keep weight 7.
    PolyglotCounter counter(1 << 20, Spill());
    Count(counter, {{kStart, 2, W}}, PolyglotResult::kDraw, 7);
    Count(counter, {{kStart, 1, W}}, PolyglotResult::kWhiteWins, 16383);
    Count(counter, {{kNext, 1, B}}, PolyglotResult::kDraw, 7);
    PolyglotCounter more(1 << 20, (dir_ / "spill2").string());
    Count(more, {{kStart, 2, W}}, PolyglotResult::kDraw, 7);
    // One win more would weigh 32,768. Halved, it is 8,192 wins with weight 16,384, and the 7
    // draws become (7 + 1) / 2 = 4. The 7 draws at kNext stay 7, as halving is done per position.
    Count(more, {{kStart, 1, W}}, PolyglotResult::kWhiteWins, 16384);
    Count(more, {{kNext, 1, B}}, PolyglotResult::kDraw, 7);
    PolyglotFilters all;
    all.min_game = 1;
    EXPECT_EQ(Finish(counter, all), Entry(kStart, 1, 32766) + Entry(kStart, 2, 7) + Entry(kNext, 1, 7));
    EXPECT_EQ(Finish(more, all), Entry(kStart, 1, 16384) + Entry(kStart, 2, 4) + Entry(kNext, 1, 7));
}

// Pseudo-random legal games from the initial position: many positions,
// shared openings, every result.
void PlayRandomGames(int games, uint32_t seed, const std::function<void(int32_t)>& on_move,
                     const std::function<void(PolyglotResult)>& on_end) {
    // A linear congruential generator in unsigned 32-bit arithmetic, which wraps by definition, so
    // a seed gives the same games on every platform. The tests rely on that to replay a
    // collection. One draw more or less anywhere changes all that follows it.
    uint32_t state = seed;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods; dropping 8 of them matters
        // because the callers take small remainders.
        return state >> 8;
    };
    for (int g = 0; g < games; ++g) {
        NewGame(0);
        // From 4 to 27 half-moves.
        const int plies = 4 + static_cast<int>(next() % 24);
        for (int p = 0; p < plies; ++p) {
            GenerateGameMoves();
            std::vector<int32_t> legal;
            for (int i = list_start[0]; i < list_end[0]; ++i) {
                const int32_t id = move_list[static_cast<std::size_t>(i)].move.id();
                // The generated list may hold moves that leave the king in check, so each is
                // tested before it can be picked.
                if (IsLegalMove(id)) legal.push_back(id);
            }
            // Mate or stalemate ends the game early; on_end still runs, so the moves played so far
            // get their result.
            if (legal.empty()) break;
            // Few choices early, so that games share their openings.
            const std::size_t pick = next() % std::min<std::size_t>(legal.size(), p < 6 ? 3 : legal.size());
            // Called before the move is played: the callback reads the key and the side to move
            // from the board, which must still show the position the move is played from.
            on_move(legal[pick]);
            ASSERT_EQ(PlayGameMove(legal[pick], WhenHistoryFull::kRestart), GameMoveResult::kPlayed);
        }
        // The result is drawn as well and has nothing to do with the final position, so a mated
        // side may be counted as the winner.
        on_end(static_cast<PolyglotResult>(next() % 3));
    }
    NewGame(0);
}

// Feeds the games to the counter. Key, move and mover are all read from the global board at the
// moment of the call, so two counters cannot be filled by interleaved games.
void CountRandomGames(PolyglotCounter& counter, int games, uint32_t seed) {
    PlayRandomGames(
        games, seed, [&](int32_t id) { counter.AddMove(PolyglotKey(), PolyglotMove(id), side_to_move); },
        [&](PolyglotResult r) { counter.EndGame(r); });
}

TEST_F(PolyglotBookTest, SpillingGivesTheBytesOfARunInMemory) {
    PolyglotFilters filters;
    filters.min_game = 1;
    PolyglotCounter roomy(64 << 20, Spill());
    CountRandomGames(roomy, 600, 7);
    const std::string in_memory = Finish(roomy, filters);
    // Guards the premise: a book of over 2,000 entries is more than 32,000 bytes, far beyond the
    // 4,096 given to the tiny counter below.
    ASSERT_GT(in_memory.size(), 2000u * POLYGLOT_ENTRY_SIZE);
    // A few kilobytes: dozens of entries a run, and more runs than are
    // merged at once.
    PolyglotCounter tiny(4096, Spill());
    CountRandomGames(tiny, 600, 7);
    EXPECT_EQ(Finish(tiny, filters), in_memory);
    // The runs are gone once the counter is.
    for (const auto& e : fs::directory_iterator(dir_)) EXPECT_EQ(e.path().filename(), "book.bin");

    // The counts files agree too.
    PolyglotCounter a(64 << 20, Spill());
    PolyglotCounter b(4096, Spill());
    CountRandomGames(a, 600, 7);
    CountRandomGames(b, 600, 7);
    const fs::path ca = dir_ / "a.counts";
    const fs::path cb = dir_ / "b.counts";
    // Compares the stored counts before any filter or weight is applied, where a difference could
    // be hidden in the finished book.
    ASSERT_EQ(a.WriteCounts(ca.string().c_str()), PolyglotStatus::kDone);
    ASSERT_EQ(b.WriteCounts(cb.string().c_str()), PolyglotStatus::kDone);
    EXPECT_EQ(ReadFile(ca), ReadFile(cb));
    EXPECT_TRUE(IsPolyglotCountsFile(ca.string().c_str()));
}

TEST_F(PolyglotBookTest, ShardsJoinedGiveTheBytesOfOnePass) {
    // One pass over three shards' games, and each shard on its own.
    PolyglotCounter whole(64 << 20, Spill());
    // Each call restarts the generator from its seed, so these three calls play just the games
    // that the shards below play one by one.
    CountRandomGames(whole, 200, 1);
    CountRandomGames(whole, 300, 2);
    CountRandomGames(whole, 100, 3);
    const fs::path one = dir_ / "one.counts";
    ASSERT_EQ(whole.WriteCounts(one.string().c_str()), PolyglotStatus::kDone);
    std::vector<std::string> names;
    const int sizes[] = {200, 300, 100};
    // The number of the shard is also its seed, and sizes[s - 1] pairs it with its game count: 200
    // games for seed 1, 300 for 2, 100 for 3, as in the single pass.
    for (uint32_t s = 1; s <= 3; ++s) {
        PolyglotCounter shard(8192, Spill());
        CountRandomGames(shard, sizes[s - 1], s);
        names.push_back((dir_ / ("shard" + std::to_string(s) + ".counts")).string());
        ASSERT_EQ(shard.WriteCounts(names.back().c_str()), PolyglotStatus::kDone);
    }
    // Taken only after the loop: push_back may move the strings and leave earlier pointers
    // dangling. The order is that of the single pass, since moves of equal weight are ordered by
    // first play.
    const char* inputs[] = {names[0].c_str(), names[1].c_str(), names[2].c_str()};
    const fs::path joined = dir_ / "joined.counts";
    // Without filters the join writes a counts file; with them, as below, a finished book.
    ASSERT_EQ(JoinPolyglotCounts(inputs, 3, joined.string().c_str(), nullptr), PolyglotStatus::kDone);
    EXPECT_EQ(ReadFile(joined), ReadFile(one));

    // Finishing the join, or the joined file, gives the one-pass book.
    PolyglotFilters filters;
    // Has to act on the sums: a move played once in each of two shards reaches 2 games only after
    // the join.
    filters.min_game = 2;
    const fs::path book = dir_ / "joined.bin";
    ASSERT_EQ(JoinPolyglotCounts(inputs, 3, book.string().c_str(), &filters), PolyglotStatus::kDone);
    // A named string, because the pointer into a temporary one would dangle after the next line.
    const std::string one_str = one.string();
    const char* single[] = {one_str.c_str()};
    const fs::path from_one = dir_ / "one.bin";
    ASSERT_EQ(JoinPolyglotCounts(single, 1, from_one.string().c_str(), &filters), PolyglotStatus::kDone);
    PolyglotCounter again(64 << 20, Spill());
    CountRandomGames(again, 200, 1);
    CountRandomGames(again, 300, 2);
    CountRandomGames(again, 100, 3);
    const std::string direct = Finish(again, filters);
    // Two empty books would also be equal, so the comparison needs this.
    EXPECT_GT(direct.size(), 0u);
    EXPECT_EQ(ReadFile(book), direct);
    EXPECT_EQ(ReadFile(from_one), direct);
}

// Files that are no whole counts file are refused, naming which.
TEST_F(PolyglotBookTest, JoinRefusesWhatIsNoCountsFile) {
    PolyglotCounter c(1 << 20, Spill());
    // Two positions give two records, the fewest that can be put out of order.
    Count(c, {{kStart, 1, W}, {kNext, 2, B}}, PolyglotResult::kDraw);
    const fs::path good = dir_ / "good.counts";
    ASSERT_EQ(c.WriteCounts(good.string().c_str()), PolyglotStatus::kDone);
    const std::string bytes = ReadFile(good);
    struct Bad {
        const char* name;
        std::string bytes;
    };
    std::string unsorted = bytes;
    // The records are 32 bytes each and start at byte 32, so this swaps the first two and puts key
    // 0x200 before 0x100. The size stays right: only a check of the order can notice.
    std::swap_ranges(unsorted.begin() + 32, unsorted.begin() + 64, unsorted.begin() + 64);
    std::string other_magic = bytes;
    other_magic[0] = 'X';
    std::string impossible = bytes;
    impossible[32 + 20] = 9;  // more wins than games
    const Bad bad[] = {
        {"empty", ""},
        {"cut", bytes.substr(0, bytes.size() - 1)},
        {"trailing byte", bytes + "x"},
        {"other magic", other_magic},
        {"unsorted", unsorted},
        {"impossible counts", impossible},
        {"a pgn", "[Event \"x\"]\n\n1. e4 e5 1-0\n"},
    };
    for (const Bad& b : bad) {
        const fs::path p = dir_ / "bad.counts";
        testutil::WriteFile(p, b.bytes);
        const std::string g = good.string();
        const std::string q = p.string();
        // The good file comes first, so the index reported must be 1; starting from -1 shows that
        // it was set at all.
        const char* inputs[] = {g.c_str(), q.c_str()};
        int failed = -1;
        EXPECT_EQ(JoinPolyglotCounts(inputs, 2, (dir_ / "out.counts").string().c_str(), nullptr, &failed),
                  PolyglotStatus::kInputNotCounts)
            << b.name;
        EXPECT_EQ(failed, 1) << b.name;
    }
}

// ---- Through the command line ----------------------------------------------------

using testutil::RunArgs;
using testutil::WriteFile;

// Four short games with every result, the unfinished * included. The decorated text below must
// keep the same moves and results, as the books made from the two are compared byte for byte.
constexpr const char* kCleanGames =
    "[Event \"a\"]\n[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 1-0\n\n"
    "[Event \"b\"]\n[Result \"0-1\"]\n\n1. e4 c5 2. Nf3 d6 3. d4 cxd4 4. Nxd4 Nf6 5. Nc3 a6 0-1\n\n"
    "[Event \"c\"]\n[Result \"1/2-1/2\"]\n\n1. d4 d5 2. c4 e6 3. Nc3 Nf6 4. Bg5 Be7 1/2-1/2\n\n"
    "[Event \"d\"]\n[Result \"*\"]\n\n1. e4 e5 2. Nf3 Nf6 3. Nxe5 d6 *\n";

// The same games as real files write them: comments (clock ones too),
// variations, glyphs, annotations, numbers before Black's moves.
constexpr const char* kDecoratedGames =
    "[Event \"a\"]\n[Result \"1-0\"]\n\n1. e4 {[%clk 0:03:00]} e5 $1 2. Nf3! Nc6 (2... d6 3. d4) 3. Bb5 a6\n"
    "4. Ba4 Nf6 5. O-O!? Be7 {Closed} 1-0\n\n"
    "[Event \"b\"]\n[Result \"0-1\"]\n\n1.e4 c5 2.Nf3 d6 3.d4 cxd4 4.Nxd4 Nf6 5.Nc3 a6 ; Najdorf\n0-1\n\n"
    "[Event \"c\"]\n[Result \"1/2-1/2\"]\n\n1. d4 d5 2. c4 e6 3. Nc3 Nf6 4. Bg5 4... Be7 $10 1/2-1/2\n\n"
    "[Event \"d\"]\n[Result \"*\"]\n\n1. e4 e5 2. Nf3 Nf6 3. Nxe5 {[%eval 0.3]} 3... d6 *\n";

TEST_F(PolyglotBookTest, DecoratedCopyGivesTheBytesOfTheCleanOne) {
    WriteFile(dir_ / "clean.pgn", kCleanGames);
    WriteFile(dir_ / "decorated.pgn", kDecoratedGames);
    for (const char* filter : {"--min-game", "--min-score"}) {
        const std::string value = std::string(filter) == "--min-game" ? "1" : "40";
        // The trailing --min-game 1 is needed in the --min-score round: the default of 3 games
        // would leave hardly more than 1. e4, which three of the games open with.
        ASSERT_EQ(RunArgs(dir_, {"--makebook", filter, value, "--min-game", "1", "clean.pgn", "clean.bin"}).status, 0);
        ASSERT_EQ(RunArgs(dir_, {"--makebook", filter, value, "--min-game", "1", "decorated.pgn", "deco.bin"}).status, 0);
        const std::string clean = ReadFile(dir_ / "clean.bin");
        // Shows that the game ending in * counts too: the winner's 5 moves in a, the winner's 5 in
        // b and the 8 drawn ones in c make only 18 entries.
        EXPECT_GT(clean.size(), 20u * POLYGLOT_ENTRY_SIZE);
        EXPECT_EQ(ReadFile(dir_ / "deco.bin"), clean) << filter;
    }
}

// A game set up from a FEN is counted from its position (polyglot stops at
// such a game and writes nothing).
TEST_F(PolyglotBookTest, GameSetUpFromAFenIsIncluded) {
    constexpr const char* kFen = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";
    WriteFile(dir_ / "fen.pgn", std::string("[Event \"x\"]\n[SetUp \"1\"]\n[FEN \"") + kFen +
                                    "\"]\n[Result \"1-0\"]\n\n3. Bb5 a6 1-0\n");
    const testutil::CliRun r = RunArgs(dir_, {"--makebook", "--min-game", "1", "fen.pgn", "fen.bin"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The expected key and move are worked out on this board, so the position has to be set up
    // before both calls.
    testutil::Fen(kFen);
    const uint64_t key = PolyglotKey();
    const uint16_t move = PolyglotMove(FindLegalMove("f1b5"));
    // 3. Bb5 won (weight 2); Black's a6 lost (weight 0, left out).
    EXPECT_EQ(ReadFile(dir_ / "fen.bin"), Entry(key, move, 2));
}

// Native books merge by concatenation: the book of the two collections
// compiled one after the other.
TEST_F(PolyglotBookTest, NativeBooksMergeAsTheirCollectionsConcatenated) {
    WriteFile(dir_ / "a.pgn", kCleanGames);
    WriteFile(dir_ / "b.pgn", kDecoratedGames);
    ASSERT_EQ(RunArgs(dir_, {"--makebook", "a.pgn", "a.skb"}).status, 0);
    ASSERT_EQ(RunArgs(dir_, {"--makebook", "b.pgn", "b.skb"}).status, 0);
    // The sources go in the order in which the books are merged below; records follow their input,
    // so the other order would give other bytes.
    ASSERT_EQ(RunArgs(dir_, {"--makebook", "a.pgn", "b.pgn", "ab.skb"}).status, 0);
    const testutil::CliRun r = RunArgs(dir_, {"--merge-book", "a.skb", "b.skb", "merged.skb"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(dir_ / "merged.skb"), ReadFile(dir_ / "ab.skb"));
    const testutil::CliRun info = RunArgs(dir_, {"--book-info", "merged.skb"});
    EXPECT_EQ(info.status, 0);
    EXPECT_NE(info.out.find("merged.skb: native book, edition "), std::string::npos) << info.out;
    // The eight games open with 1. e4 or 1. d4 only; repeated games add records but no new moves.
    EXPECT_NE(info.out.find("moves at the start position: 2\n"), std::string::npos) << info.out;
}

// What the book commands refuse, and that nothing is written then.
TEST_F(PolyglotBookTest, RefusedCommandLines) {
    WriteFile(dir_ / "a.pgn", kCleanGames);
    ASSERT_EQ(RunArgs(dir_, {"--makebook", "a.pgn", "a.skb"}).status, 0);
    ASSERT_EQ(RunArgs(dir_, {"--makebook", "--min-game", "1", "a.pgn", "a.bin"}).status, 0);
    // Stands for a user's file that happens to have a book's extension; a refused command must
    // leave it as it is.
    WriteFile(dir_ / "notes.bin", "my notes, not a book\n");
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    // Status 2 goes with options that are wrong or do not fit together, status 1 with files that
    // cannot be used as asked.
    const Case cases[] = {
        {{"--merge-book", "a.skb", "a.bin", "m.bin"}, 1, "only books of one format merge"},
        {{"--merge-book", "a.bin", "a.bin", "a.bin"}, 1, "is the book a.bin itself"},
        {{"--merge-book", "a.pgn", "a.bin", "m.bin"}, 1, "a.pgn is no book"},
        {{"--merge-book", "a.bin", "a.bin", "notes.bin"}, 1, "notes.bin exists and is no Polyglot book"},
        {{"--makebook", "a.pgn", "notes.bin"}, 1, "notes.bin exists and is no Polyglot book"},
        {{"--makebook", "--min-game", "2", "a.pgn", "x.skb"}, 2, "are for Polyglot books"},
        {{"--makebook", "--classic", "a.pgn", "x.bin"}, 2, "needs the standard reader"},
        {{"--makebook", "--format", "ctg", "a.pgn", "x.bin"}, 2, "--format needs polyglot, native or counts"},
        {{"--makebook", "--min-score", "lots", "a.pgn", "x.bin"}, 2, "--min-score needs a number"},
        {{"--join-counts", "a.bin", "x.bin"}, 1, "a.bin is no whole counts file"},
        {{"--book-dump", "a.bin", "--color", "red"}, 2, "--color needs white or black"},
        {{"--book-info", "a.pgn"}, 1, "a.pgn is no book"},
    };
    for (const Case& c : cases) {
        const testutil::CliRun r = RunArgs(dir_, c.args);
        EXPECT_EQ(r.status, c.status) << c.args[0] << " " << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_EQ(ReadFile(dir_ / "notes.bin"), "my notes, not a book\n");
    // The cases share these output names, so one look after the loop covers them all.
    for (const char* name : {"m.bin", "x.skb", "x.bin"}) EXPECT_FALSE(fs::exists(dir_ / name)) << name;
    // A refused command must not leave a half-made temporary file either.
    for (const auto& e : fs::directory_iterator(dir_))
        EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos) << e.path();
}

}  // namespace
