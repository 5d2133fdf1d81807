// Transposition table: sizing, probe rules, slot sharing, counters and the
// console reports.
#include <map>
#include <string>

#include "test_util.h"

namespace {

constexpr uint64_t kKey = 0x123456789ABCDEF0ULL;

TTEntry& SlotOf(uint64_t key) { return TTable[key % static_cast<uint64_t>(table_size)]; }

// The table reads only the key and hply of the position: these tests stand a
// made-up key in for a position so as to choose the slots they share. The
// game length is set up; the key is forged after it, which nothing but these
// table tests does.
void At(uint64_t key, int h) {
    SetUpMoveCount(h);
    FinishSetUp();
    board_detail::board_key = key;
}

// Allocates for the configured size and keeps the size used, as start-up does.
int AllocConfigured() {
    table_memory_mb = AllocTable(table_memory_mb);
    return table_memory_mb != 0 ? 1 : 0;
}

// Restores the 1 MB table the other tests expect.
void RestoreSmallTable() {
    table_memory_mb = 1;
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(AllocConfigured(), 1);
    ::testing::internal::GetCapturedStdout();
    ClearTableStats();
}

}  // namespace

class TableTest : public ::testing::Test {
protected:
    void SetUp() override {
        testutil::ResetEngine();
        ClearTableStats();
    }
    void TearDown() override {
        if (table_memory_mb != 1 || TTable == nullptr) RestoreSmallTable();
        NewGame(1);
    }
};

TEST_F(TableTest, AllocationReportsSizeAndFootprint) {
    struct Row {
        int mb;
        int slots505;
        int slots504;
    };
    const Row rows[] = {{4, 166666, 166666}, {1, 41666, 41666}, {3, 125000, 124999}, {24, 1000000, 999999}};
    for (const Row& r : rows) {
        table_memory_mb = r.mb;
        const int slots = edition::kIs504 ? r.slots504 : r.slots505;
        ::testing::internal::CaptureStdout();
        ASSERT_EQ(AllocConfigured(), 1);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(),
                  "Transposition table memory allocated.\nTable size: " + std::to_string(slots) +
                      "\tTable memory footprint: " + std::to_string(r.mb) + " MB\n");
        EXPECT_EQ(table_size, slots);
    }
}

TEST_F(TableTest, UnusableSizesFallBackToTheDefault) {
    // 0, negative, and a slot count past a signed 32-bit number.
    for (int mb : {0, -5, 100000}) {
        table_memory_mb = mb;
        ::testing::internal::CaptureStdout();
        ASSERT_EQ(AllocConfigured(), 1) << mb;
        EXPECT_EQ(::testing::internal::GetCapturedStdout(),
                  "Transposition table size " + std::to_string(mb) +
                      " MB is not usable - using the default of 4 MB.\n"
                      "Transposition table memory allocated.\n"
                      "Table size: 166666\tTable memory footprint: 4 MB\n");
        EXPECT_EQ(table_memory_mb, 4);
        EXPECT_EQ(table_size, 166666);
    }
}

TEST_F(TableTest, ProbeHonoursTheStoredHply) {
    At(kKey, 30);
    StoreTable(77);
    const TTEntry& e = SlotOf(kKey);
    EXPECT_EQ(e.key, kKey);
    EXPECT_EQ(e.hply, 30);
    EXPECT_EQ(e.kind, TT_EXACT);
    EXPECT_EQ(e.spare, 0);
    At(kKey, 30);
    EXPECT_EQ(ProbeTable(-100, 100), 77);
    At(kKey, 28);
    EXPECT_EQ(ProbeTable(-100, 100), 77);  // exact values ignore the window
    At(kKey, 31);
    EXPECT_EQ(ProbeTable(-100, 100), TT_MISS);
    EXPECT_EQ(TTablePeeks, 3);
    EXPECT_EQ(TTableHits, 2);
    EXPECT_EQ(TTableMisses, 1);
}

TEST_F(TableTest, BoundKindsAndKeyHalves) {
    struct Row {
        const char* name;
        int kind;
        int value;
        uint64_t stored_key;
        int alpha;
        int beta;
        int expected;
    };
    const Row rows[] = {
        {"upper bound at or below alpha", TT_ALPHA, 10, kKey, 10, 50, 10},
        {"upper bound above alpha", TT_ALPHA, 11, kKey, 10, 50, TT_MISS},
        {"lower bound at or above beta", TT_BETA, 60, kKey, 0, 60, 60},
        {"lower bound below beta", TT_BETA, 59, kKey, 0, 60, TT_MISS},
        {"unknown kind", 3, 5, kKey, -100, 100, TT_MISS},
        {"high half differs", TT_EXACT, 5, kKey ^ (1ULL << 63), -100, 100, TT_MISS},
        {"low half differs", TT_EXACT, 5, kKey ^ 1ULL, -100, 100, TT_MISS},
    };
    for (const Row& r : rows) {
        SlotOf(kKey) = TTEntry{r.stored_key, 10, r.kind, r.value, 0};
        At(kKey, 10);
        EXPECT_EQ(ProbeTable(r.alpha, r.beta), r.expected) << r.name;
    }
    EXPECT_EQ(TTablePeeks, 7);
    EXPECT_EQ(TTableHits, 2);
    EXPECT_EQ(TTableMisses, 5);
}

// The probe of a search that keeps bounds apart: a value stored inside the
// window is exact, one at or outside it the bound it is; an ordinary
// TT_EXACT entry (a window-bounded value) is never taken, and the ordinary
// probe never takes a TT_TRUE.
TEST_F(TableTest, BoundsAreStoredAndReadAsBounds) {
    struct Row {
        const char* name;
        int stored, store_alpha, store_beta;  // the window the value came from
        int kind;
        int alpha, beta, expected;            // the window of the probe
    };
    const Row rows[] = {
        {"inside: exact in any window", 25, 0, 50, TT_TRUE, -500, -400, 25},
        {"at alpha: an upper bound", 0, 0, 50, TT_ALPHA, 10, 60, 10},
        {"at alpha, probed lower", 0, 0, 50, TT_ALPHA, -10, 60, TT_MISS},
        {"at beta: a lower bound", 50, 0, 50, TT_BETA, -20, 40, 40},
        {"at beta, probed higher", 50, 0, 50, TT_BETA, -20, 60, TT_MISS},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        At(kKey, 10);
        StoreTableBounds(r.stored, r.store_alpha, r.store_beta);
        EXPECT_EQ(SlotOf(kKey).kind, r.kind);
        EXPECT_EQ(ProbeTableBounds(r.alpha, r.beta), r.expected);
    }
    At(kKey, 10);
    StoreTableBounds(25, 0, 50);
    EXPECT_EQ(ProbeTable(-100, 100), TT_MISS);
    StoreTable(25);
    EXPECT_EQ(ProbeTable(-100, 100), 25);
    EXPECT_EQ(ProbeTableBounds(-100, 100), TT_MISS);
}

TEST_F(TableTest, PositionsWithTheSameRemainderShareASlot) {
    const uint64_t other = kKey + static_cast<uint64_t>(table_size);
    At(kKey, 5);
    StoreTable(1);
    At(other, 5);
    StoreTable(2);
    At(kKey, 5);
    EXPECT_EQ(ProbeTable(-10, 10), TT_MISS);
    At(other, 5);
    EXPECT_EQ(ProbeTable(-10, 10), 2);
}

TEST_F(TableTest, ClearedSlotsNeverHit) {
    At(kKey, 3);
    StoreTable(9);
    ClearTable();
    At(kKey, 3);
    EXPECT_EQ(ProbeTable(-10, 10), TT_MISS);
    // A key of 0 matches a cleared slot's key, but the search probes only at
    // hply >= 1, above the cleared hply of 0.
    At(0, 1);
    EXPECT_EQ(ProbeTable(-10, 10), TT_MISS);
}

TEST_F(TableTest, StatsCommands) {
    ::testing::internal::CaptureStdout();
    PrintTableStats();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "TTablePeeks: 0, TTableHits: 0, TTableMisses: 0\n");
    At(kKey, 1);
    StoreTable(0);
    ProbeTable(0, 1);
    At(kKey, 2);
    ProbeTable(0, 1);
    ::testing::internal::CaptureStdout();
    PrintTableStats();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "TTablePeeks: 2, TTableHits: 1, TTableMisses: 1\n");
    ClearTableStats();
    EXPECT_EQ(TTablePeeks + TTableHits + TTableMisses, 0);
}

namespace {

// The expected report, built row by row from the format.
std::string CrossReport(int first, int last, const std::map<int, int>& counts) {
    std::string out;
    int total = 0;
    char line[64];
    for (int r = first; r <= last; ++r) {
        const int n = counts.count(r) ? counts.at(r) : 0;
        total += n;
        std::snprintf(line, sizeof line, "hply %3d: %10d     ", r, n);
        out += line;
        if (r % 3 == 0) out += "\n";
    }
    out += "\nTotal entries: " + std::to_string(total) + "\tTable size: " + std::to_string(table_size) +
           "\tTable memory footprint: " + std::to_string(table_memory_mb) + " MB\n";
    return out;
}

}  // namespace

TEST_F(TableTest, CrossCountsSlotsAroundTheCurrentHply) {
    // Stored at hply 3 (once), 24 (twice), 25 and 70 (outside the rows at 5).
    const std::pair<uint64_t, int> stores[] = {{101, 3}, {202, 24}, {303, 24}, {404, 25}, {505, 70}};
    for (const auto& [key, h] : stores) {
        At(key, h);
        StoreTable(0);
    }
    SetUpMoveCount(5);
    FinishSetUp();
    ::testing::internal::CaptureStdout();
    PrintTableCross();
    const std::string at5 = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(at5, CrossReport(0, 24, {{3, 1}, {24, 2}}));
    EXPECT_NE(at5.find("hply  24:          2     \n\nTotal entries: 3\t"), std::string::npos);

    SetUpMoveCount(50);
    FinishSetUp();
    ::testing::internal::CaptureStdout();
    PrintTableCross();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), CrossReport(30, 69, {}));
}

TEST_F(TableTest, ResizeIsSilentAndKeepsTheOldTableOnFailure) {
    At(kKey, 4);
    StoreTable(3);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(ResizeTable(2), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(table_size, edition::TableSlots(2));
    At(kKey, 4);
    EXPECT_EQ(ProbeTable(-10, 10), TT_MISS);  // the new table starts empty
    EXPECT_EQ(ResizeTable(0), 0);
    EXPECT_EQ(ResizeTable(100000), 0);
    EXPECT_EQ(table_size, edition::TableSlots(2));
}

TEST_F(TableTest, NoTableIsSafe) {
    ::testing::internal::CaptureStdout();
    FreeTable();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Transposition table memory freed.\n");
    ClearTable();
    At(kKey, 1);
    StoreTable(5);
    EXPECT_EQ(ProbeTable(-10, 10), TT_MISS);
    // Nothing was stored: the probe counts as a miss.
    EXPECT_EQ(TTablePeeks, 1);
    EXPECT_EQ(TTableHits, 0);
    EXPECT_EQ(TTableMisses, 1);
    ::testing::internal::CaptureStdout();
    PrintTableCross();
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("Total entries: 0\tTable size: 0\t"), std::string::npos);
}
