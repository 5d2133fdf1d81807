// The UCI "go" command as data: the words read into a request (ParseGo) and
// the request turned into the limits of a search (PlanGo), from a table of
// lines.
#include <memory>
#include <string>
#include <vector>

#include "test_util.h"
#include "uci_go.h"
#include "words.h"

namespace {

struct Noted {
    GoNoteKind kind;
    const char* word;
};

struct GoCase {
    const char* words;  // after "go"
    int side;
    // The request: each number given, or -1 when absent.
    long long depth, nodes, mate, movetime;
    bool infinite, ponder;
    std::vector<Noted> notes;
    // The plan. The time is given as a rule when it comes from the time
    // manager, whose own tests hold its figures.
    enum class Time { kUnlimited, kWhiteClock, kBlackClock, kMovetime, kShorter } time;
    int depth_limit;
    long long node_limit;
    int mate_limit;
    bool mate_dropped, limited;
};

using T = GoCase::Time;
constexpr auto kMissing = GoNoteKind::kMissingNumber;
constexpr auto kIgnored = GoNoteKind::kIgnored;
constexpr auto kMove = GoNoteKind::kSearchMove;

const std::vector<GoCase> kCases = {
    // Nothing given: a search that only "stop" ends.
    {"", WHITE, -1, -1, -1, -1, false, false, {}, T::kUnlimited, 32, 0, 0, false, false},
    {"depth 5", WHITE, 5, -1, -1, -1, false, false, {}, T::kUnlimited, 5, 0, 0, false, true},
    // Any depth is taken, within 1 to 32.
    {"depth 0", WHITE, 0, -1, -1, -1, false, false, {}, T::kUnlimited, 1, 0, 0, false, true},
    {"depth -4", WHITE, -4, -1, -1, -1, false, false, {}, T::kUnlimited, 1, 0, 0, false, true},
    {"depth 99", WHITE, 99, -1, -1, -1, false, false, {}, T::kUnlimited, 32, 0, 0, false, true},
    // The last of a parameter given twice holds.
    {"depth 3 depth 7", WHITE, 7, -1, -1, -1, false, false, {}, T::kUnlimited, 7, 0, 0, false, true},
    // The clock of the side to move, and its increment.
    {"wtime 60000 btime 30000 winc 1000 binc 500 movestogo 20", WHITE, -1, -1, -1, -1, false, false, {},
     T::kWhiteClock, 32, 0, 0, false, true},
    {"wtime 60000 btime 30000 winc 1000 binc 500 movestogo 20", BLACK, -1, -1, -1, -1, false, false, {},
     T::kBlackClock, 32, 0, 0, false, true},
    {"movetime 1000", WHITE, -1, -1, -1, 1000, false, false, {}, T::kMovetime, 32, 0, 0, false, true},
    // A clock and a movetime: the shorter budget.
    {"wtime 60000 btime 30000 winc 1000 binc 500 movestogo 20 movetime 1000", WHITE, -1, -1, -1, 1000, false,
     false, {}, T::kShorter, 32, 0, 0, false, true},
    {"nodes 5000", WHITE, -1, 5000, -1, -1, false, false, {}, T::kUnlimited, 32, 5000, 0, false, true},
    {"nodes 0", WHITE, -1, 0, -1, -1, false, false, {}, T::kUnlimited, 32, 1, 0, false, true},
    // A mate in n moves: the search's own limit (2n - 1 plies); a depth given decides alone.
    {"mate 3", WHITE, -1, -1, 3, -1, false, false, {}, T::kUnlimited, 32, 0, 3, false, true},
    {"mate 3 depth 9", WHITE, 9, -1, 3, -1, false, false, {}, T::kUnlimited, 9, 0, 0, false, true},
    {"mate 1000", WHITE, -1, -1, 1000, -1, false, false, {}, T::kUnlimited, 32, 0, 32, false, true},
    // A mate in no moves is dropped; with nothing else left, one ply.
    {"mate 0", WHITE, -1, -1, 0, -1, false, false, {}, T::kUnlimited, 1, 0, 0, true, true},
    {"mate -2 nodes 100", WHITE, -1, 100, -2, -1, false, false, {}, T::kUnlimited, 32, 100, 0, true, true},
    {"mate 0 infinite", WHITE, -1, -1, 0, -1, true, false, {}, T::kUnlimited, 32, 0, 0, true, false},
    // Infinite has no deadline, whatever clock is given; ponder keeps the
    // budget for its ponder hit.
    {"infinite", WHITE, -1, -1, -1, -1, true, false, {}, T::kUnlimited, 32, 0, 0, false, false},
    {"infinite wtime 60000 btime 30000 winc 1000 binc 500 movestogo 20", WHITE, -1, -1, -1, -1, true, false, {},
     T::kUnlimited, 32, 0, 0, false, true},
    {"ponder wtime 60000 btime 30000 winc 1000 binc 500 movestogo 20", BLACK, -1, -1, -1, -1, false, true, {},
     T::kBlackClock, 32, 0, 0, false, true},
    // Words that are no parameter, and parameters without their number,
    // are noted in the order of the words.
    {"depth", WHITE, -1, -1, -1, -1, false, false, {{kMissing, "depth"}}, T::kUnlimited, 32, 0, 0, false, false},
    {"depth x 3", WHITE, -1, -1, -1, -1, false, false, {{kMissing, "depth"}, {kIgnored, "x"}, {kIgnored, "3"}},
     T::kUnlimited, 32, 0, 0, false, false},
    {"DEPTH 3 nodes 12345678901234567", WHITE, -1, -1, -1, -1, false, false,
     {{kIgnored, "DEPTH"}, {kIgnored, "3"}, {kMissing, "nodes"}, {kIgnored, "12345678901234567"}}, T::kUnlimited, 32,
     0, 0, false, false},
    // The searchmoves list runs up to the first word that is no move.
    {"searchmoves e2e4 D2D4 e7e8q depth 3", WHITE, 3, -1, -1, -1, false, false,
     {{kMove, "e2e4"}, {kMove, "D2D4"}, {kMove, "e7e8q"}}, T::kUnlimited, 3, 0, 0, false, true},
    {"searchmoves e2e5 foo h7h5 infinite", WHITE, -1, -1, -1, -1, true, false,
     {{kMove, "e2e5"}, {kIgnored, "foo"}, {kIgnored, "h7h5"}}, T::kUnlimited, 32, 0, 0, false, false},
    {"depth 2 searchmoves", WHITE, 2, -1, -1, -1, false, false, {}, T::kUnlimited, 2, 0, 0, false, true},
};

long long Given(const GoValue& v) { return v.given ? v.value : -1; }

TEST(UciGoParser, WordsBecomeARequestAndTheRequestLimits) {
    testutil::ResetEngine();
    const int white_clock = UciClockBudget(60000, 1000, 20);
    const int black_clock = UciClockBudget(30000, 500, 20);
    const int movetime = UciMovetimeBudget(1000);
    ASSERT_NE(white_clock, black_clock);
    auto request = std::make_unique<GoRequest>();
    for (const GoCase& c : kCases) {
        SCOPED_TRACE(std::string("go ") + c.words + (c.side == WHITE ? " (White)" : " (Black)"));
        std::vector<std::string_view> words(64);
        const int count = words::SplitLine(c.words, words.data(), static_cast<int>(words.size()));
        ParseGo(words.data(), count, *request);
        const GoRequest& r = *request;
        EXPECT_EQ(Given(r.depth), c.depth);
        EXPECT_EQ(Given(r.nodes), c.nodes);
        EXPECT_EQ(Given(r.mate), c.mate);
        EXPECT_EQ(Given(r.movetime), c.movetime);
        EXPECT_EQ(r.infinite, c.infinite);
        EXPECT_EQ(r.ponder, c.ponder);
        ASSERT_EQ(r.note_count, static_cast<int>(c.notes.size()));
        for (int k = 0; k < r.note_count; ++k) {
            EXPECT_EQ(r.notes[k].kind, c.notes[k].kind) << k;
            EXPECT_EQ(words[r.notes[k].word], c.notes[k].word) << k;
        }

        const GoPlan plan = PlanGo(r, c.side);
        int expected_time = UNLIMITED_TIME;
        switch (c.time) {
            case T::kUnlimited: break;
            case T::kWhiteClock: expected_time = white_clock; break;
            case T::kBlackClock: expected_time = black_clock; break;
            case T::kMovetime: expected_time = movetime; break;
            case T::kShorter: expected_time = std::min(white_clock, movetime); break;
        }
        EXPECT_EQ(plan.limits.time_ms, expected_time);
        EXPECT_EQ(plan.limits.depth, c.depth_limit);
        EXPECT_EQ(plan.limits.nodes, c.node_limit);
        EXPECT_EQ(plan.limits.mate, c.mate_limit);
        EXPECT_EQ(plan.limits.ponder, c.ponder);
        EXPECT_EQ(plan.infinite, c.infinite);
        EXPECT_EQ(plan.ponder, c.ponder);
        EXPECT_EQ(plan.mate_dropped, c.mate_dropped);
        EXPECT_EQ(plan.limited, c.limited);
        // What only the driver adds stays as a fresh SearchLimits has it.
        EXPECT_EQ(plan.limits.root_move_count, 0);
        EXPECT_EQ(plan.limits.multipv, 1);
        EXPECT_TRUE(plan.limits.use_book);
        EXPECT_EQ(plan.limits.poll, nullptr);
    }
}

}  // namespace
