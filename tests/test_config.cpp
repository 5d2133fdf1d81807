// The configuration file: its entries and their edge cases in process, and
// their effect on the start-up lines of the whole program.
#include <cstdio>
#include <string>
#include <vector>

#include "game_watch.h"
#include "test_util.h"

namespace {

using namespace shelltest;
using testutil::Captured;

// The settings belong to the whole test binary: put them back afterwards.
class Config : public ::testing::Test {
protected:
    void SetUp() override {
        saved_mb_ = table_memory_mb;
        saved_name_ = book_file_name;
        dir_ = testutil::TempDir();
    }
    void TearDown() override {
        table_memory_mb = saved_mb_;
        book_file_name = saved_name_;
    }
    // Reads `text` as the configuration file; returns what the reader printed.
    std::string Read(const std::string& text) {
        const auto path = (dir_ / CONFIG_FILE_NAME).string();
        testutil::WriteFile(path, text);
        return Captured([&] { ReadConfig(path.c_str()); });
    }
    std::string BookName() const { return std::string(book_file_name.data()); }

    std::filesystem::path dir_;

private:
    int saved_mb_ = 0;
    std::array<char, BOOK_NAME_SIZE> saved_name_{};
};

TEST_F(Config, MissingFileGivesBothDefaults) {
    table_memory_mb = 77;
    SetConfigKey("OPENING_BOOK_FILENAME", "other.skb", 0);
    const auto path = (dir_ / "no_such.ini").string();
    EXPECT_EQ(Captured([&] { ReadConfig(path.c_str()); }),
              "No " + path + " file found - setting INI keys to default values.\n");
    EXPECT_EQ(table_memory_mb, 4);
    EXPECT_EQ(BookName(), "iccf10k.skb");
}

TEST_F(Config, Entries) {
    const std::string long_name(40, 'b');  // one more than the book name field holds
    const std::string name39 = std::string(35, 'c') + ".skb";
    struct Case {
        const char* name;
        std::string text;
        int mb;
        std::string book;
        std::string extra;  // printed after the "found" line
    };
    const std::vector<Case> cases = {
        {"both keys", "#TRANSPOSITION_TABLE_MEMORY_MB 64\n#OPENING_BOOK_FILENAME games.skb\n", 64, "games.skb", ""},
        {"blanks after the hash", "#   TRANSPOSITION_TABLE_MEMORY_MB\t64\n# OPENING_BOOK_FILENAME games.skb\n", 64,
         "games.skb", ""},
        {"value on the next line", "#TRANSPOSITION_TABLE_MEMORY_MB\n\n  64\n", 64, "iccf10k.skb", ""},
        {"only the book", "#OPENING_BOOK_FILENAME games.skb\n", 4, "games.skb", ""},
        {"only the table", "#TRANSPOSITION_TABLE_MEMORY_MB 16\n", 16, "iccf10k.skb", ""},
        {"plain notes without a hash", "TRANSPOSITION_TABLE_MEMORY_MB 64\nOPENING_BOOK_FILENAME games.skb\n", 4,
         "iccf10k.skb", ""},
        {"lower-case key", "#transposition_table_memory_mb 64\n", 4, "iccf10k.skb", ""},
        {"missing value takes the next entry's key",
         "#TRANSPOSITION_TABLE_MEMORY_MB\n#OPENING_BOOK_FILENAME x.skb\n", 0, "iccf10k.skb", ""},
        {"comment after an entry", "#TRANSPOSITION_TABLE_MEMORY_MB 8 # size of the table\n", 8, "iccf10k.skb", ""},
        {"key given twice", "#TRANSPOSITION_TABLE_MEMORY_MB 8\n#TRANSPOSITION_TABLE_MEMORY_MB 16\n", 16,
         "iccf10k.skb", ""},
        {"hash inside a word", "#TRANSPOSITION_TABLE_MEMORY_MB 8#OPENING_BOOK_FILENAME y.skb\n", 8, "iccf10k.skb",
         ""},
        {"hash inside a value word", "#OPENING_BOOK_FILENAME a#b.skb\n", 4, "a#b.skb", ""},
        {"Windows line ends", "#TRANSPOSITION_TABLE_MEMORY_MB 12\r\n#OPENING_BOOK_FILENAME games.skb\r\n", 12,
         "games.skb", ""},
        {"atoi reading: trailing text", "#TRANSPOSITION_TABLE_MEMORY_MB 12MB\n", 12, "iccf10k.skb", ""},
        {"atoi reading: sign", "#TRANSPOSITION_TABLE_MEMORY_MB -5\n", -5, "iccf10k.skb", ""},
        {"atoi reading: plus sign", "#TRANSPOSITION_TABLE_MEMORY_MB +7\n", 7, "iccf10k.skb", ""},
        {"atoi reading: no number", "#TRANSPOSITION_TABLE_MEMORY_MB lots\n", 0, "iccf10k.skb", ""},
        {"atoi reading: beyond int", "#TRANSPOSITION_TABLE_MEMORY_MB 99999999999999999999\n", 2147483647,
         "iccf10k.skb", ""},
        {"hash at the end with one word", "#TRANSPOSITION_TABLE_MEMORY_MB 8\n#OPENING_BOOK_FILENAME", 8,
         "iccf10k.skb", ""},
        {"hash at the very end", "#OPENING_BOOK_FILENAME games.skb\n#", 4, "games.skb", ""},
        {"empty file", "", 4, "iccf10k.skb", ""},
        {"key word longer than its field", "#TRANSPOSITION_TABLE_MEMORY_MB" + std::string(20, '_') + " 64\n", 4,
         "iccf10k.skb", ""},
        {"book name of 39 characters", "#OPENING_BOOK_FILENAME " + name39 + "\n", 4, name39, ""},
        {"book name too long", "#OPENING_BOOK_FILENAME " + long_name + "\n", 4, "iccf10k.skb",
         "Book file name " + long_name + " is longer than 39 characters - using iccf10k.skb instead.\n"},
        // The value's tail beyond 255 characters is cut, and its '#' opens nothing.
        {"value longer than its buffer",
         "#TRANSPOSITION_TABLE_MEMORY_MB 32" + std::string(300, '0') + "#OPENING_BOOK_FILENAME z.skb\n", 2147483647,
         "iccf10k.skb", ""},
    };
    for (const auto& c : cases) {
        table_memory_mb = -99;
        book_file_name.fill('?');
        const std::string printed = Read(c.text);
        EXPECT_EQ(printed, std::string(dir_ / CONFIG_FILE_NAME) + " found. Loading engine attributes.\n" + c.extra)
            << c.name;
        EXPECT_EQ(table_memory_mb, c.mb) << c.name;
        EXPECT_EQ(BookName(), c.book) << c.name;
        EXPECT_EQ(book_file_name.back(), '\0') << c.name;
    }
}

TEST_F(Config, SetConfigKeyDirectly) {
    SetConfigKey("TRANSPOSITION_TABLE_MEMORY_MB", "64", 0);
    EXPECT_EQ(table_memory_mb, 64);
    SetConfigKey("TRANSPOSITION_TABLE_MEMORY_MB", "64", 1);  // the flag ignores the value
    EXPECT_EQ(table_memory_mb, 4);
    SetConfigKey("OPENING_BOOK_FILENAME", "games.skb", 0);
    EXPECT_EQ(BookName(), "games.skb");
    SetConfigKey("NO_SUCH_KEY", "1", 0);
    SetConfigKey("opening_book_filename", "x.skb", 0);
    EXPECT_EQ(BookName(), "games.skb");
    EXPECT_EQ(table_memory_mb, 4);
    SetConfigKey("OPENING_BOOK_FILENAME", "ignored.skb", 1);
    EXPECT_EQ(BookName(), "iccf10k.skb");
}

// MOVE_OVERHEAD_MS: the reserve every time budget keeps back, xboard's and
// UCI's. Only a whole number in the UCI option's range is taken; anything
// else is said and gives the edition's reserve, as no key does.
TEST_F(Config, MoveOverheadKey) {
    const int saved = move_overhead_ms;
    const int saved_configured = configured_move_overhead_ms;
    const int reserve = edition::kTimeReserveMs;
    const std::string found = std::string(dir_ / CONFIG_FILE_NAME) + " found. Loading engine attributes.\n";
    struct Case {
        std::string text;
        int ms;
        std::string extra;  // printed after the "found" line
    };
    const auto refused = [reserve](const std::string& value) {
        return "MOVE_OVERHEAD_MS " + value + " is not a whole number from 0 to 10000 - using " +
               std::to_string(reserve) + ".\n";
    };
    const std::vector<Case> cases = {
        {"#MOVE_OVERHEAD_MS 150\n", 150, ""},
        {"#MOVE_OVERHEAD_MS 0\n#OPENING_BOOK_FILENAME games.skb\n", 0, ""},
        {"#MOVE_OVERHEAD_MS 10000\n", 10000, ""},
        {"#OPENING_BOOK_FILENAME games.skb\n", reserve, ""},
        {"#MOVE_OVERHEAD_MS 10001\n", reserve, refused("10001")},
        {"#MOVE_OVERHEAD_MS -1\n", reserve, refused("-1")},
        {"#MOVE_OVERHEAD_MS 150ms\n", reserve, refused("150ms")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        move_overhead_ms = -7;
        EXPECT_EQ(Read(c.text), found + c.extra);
        EXPECT_EQ(move_overhead_ms, c.ms);
        EXPECT_EQ(configured_move_overhead_ms, c.ms);
    }
    // Used by both drivers' budgets. xboard, 3 s left and no increment: a
    // twentieth (150 ms) unless the reserve leaves less. UCI, 1 s for the
    // last move before the control: a quarter, unless the reserve leaves
    // less (then a seventh).
    Read("#MOVE_OVERHEAD_MS 2900\n");
    EXPECT_EQ(XboardTimeBudget(300, 0), 100);
    Read("#MOVE_OVERHEAD_MS 900\n");
    EXPECT_EQ(UciClockBudget(1000, 0, 1), 142);
    EXPECT_EQ(UciMovetimeBudget(1000), 500);  // at most half of the interface's own budget is kept
    Read("#MOVE_OVERHEAD_MS 0\n");
    EXPECT_EQ(XboardTimeBudget(300, 0), 150);
    EXPECT_EQ(UciClockBudget(1000, 0, 1), 250);
    EXPECT_EQ(UciMovetimeBudget(1000), 950);
    move_overhead_ms = saved;
    configured_move_overhead_ms = saved_configured;
}

TEST_F(Config, StrengthLevel) {
    struct Case {
        std::string text;
        int elo;
        bool refused;  // reported, and the engine plays at full strength
    };
    const std::vector<Case> cases = {
        {"", STRENGTH_MAX_ELO, false},  // absent: off
        {"#STRENGTH_ELO 1000\n", 1000, false},
        {"#STRENGTH_ELO 600\n", 600, false},
        {"#STRENGTH_ELO 1650\n", STRENGTH_MAX_ELO, false},
        {"#STRENGTH_ELO 1200\n#STRENGTH_ELO 800\n", 800, false},
        {"#STRENGTH_ELO 599\n", STRENGTH_MAX_ELO, true},
        {"#STRENGTH_ELO 1651\n", STRENGTH_MAX_ELO, true},
        {"#STRENGTH_ELO weak\n", STRENGTH_MAX_ELO, true},
        {"#STRENGTH_ELO 900x\n", STRENGTH_MAX_ELO, true},
    };
    for (const auto& c : cases) {
        game_limits.strength_elo = 700;
        const std::string printed = Read(c.text);
        std::string expected = std::string(dir_ / CONFIG_FILE_NAME) + " found. Loading engine attributes.\n";
        if (c.refused) {
            const std::string value = c.text.substr(14, c.text.size() - 15);
            expected += "STRENGTH_ELO " + value + " is not a level from 600 to 1650 - playing at full strength.\n";
        }
        EXPECT_EQ(printed, expected) << c.text;
        EXPECT_EQ(game_limits.strength_elo, c.elo) << c.text;
    }
    game_limits.strength_elo = STRENGTH_MAX_ELO;
}

// The budget of a search at the console and under xboard while no time
// control has come; once one has, the time-control rules alone hold.
TEST_F(Config, DefaultMoveTime) {
    struct Case {
        std::string text;
        int ms;
        bool refused;  // reported, and the default applies
    };
    const std::vector<Case> cases = {
        {"", DEFAULT_MOVE_TIME_MS, false},
        {"#DEFAULT_MOVE_TIME_MS 2000\n", 2000, false},
        {"#DEFAULT_MOVE_TIME_MS 1\n", 1, false},
        {"#DEFAULT_MOVE_TIME_MS 10000000\n", 10000000, false},
        {"#DEFAULT_MOVE_TIME_MS 0\n", DEFAULT_MOVE_TIME_MS, true},
        {"#DEFAULT_MOVE_TIME_MS 10000001\n", DEFAULT_MOVE_TIME_MS, true},
        {"#DEFAULT_MOVE_TIME_MS 5s\n", DEFAULT_MOVE_TIME_MS, true},
        {"#DEFAULT_MOVE_TIME_MS -3\n", DEFAULT_MOVE_TIME_MS, true},
    };
    for (const auto& c : cases) {
        const std::string printed = Read(c.text);
        std::string expected = std::string(dir_ / CONFIG_FILE_NAME) + " found. Loading engine attributes.\n";
        if (c.refused) {
            const std::string value = c.text.substr(22, c.text.size() - 23);
            expected += "DEFAULT_MOVE_TIME_MS " + value + " is not a whole number from 1 to 10000000 - using 5000.\n";
        }
        EXPECT_EQ(printed, expected) << c.text;
        EXPECT_EQ(DefaultMoveTime(), c.ms) << c.text;
        if (TimeControlGiven() == 0) {
            EXPECT_EQ(game_limits.time_ms, c.ms) << c.text;
        }
    }
    // After a time control, a new default changes the game's limits no more.
    NoteTimeControl();
    EXPECT_EQ(game_limits.time_ms, DEFAULT_MAX_TIME);
    Read("#DEFAULT_MOVE_TIME_MS 1234\n");
    EXPECT_EQ(game_limits.time_ms, DEFAULT_MAX_TIME);
    Read("");
    game_limits = SearchLimits{};
}

// The settings reach the start-up lines: the table size and the book name.
TEST(ConfigStartup, SettingsShowInTheStartupLines) {
    struct Case {
        const char* name;
        std::string ini;
        std::string expected;  // after the banner
        std::string book;      // the book named by the missing-book line on standard error
    };
    const std::vector<Case> cases = {
        {"both keys", "#TRANSPOSITION_TABLE_MEMORY_MB 24\n#OPENING_BOOK_FILENAME games.skb\n",
         kIniFound + TableLines(24) + MissingBookLines(), "games.skb"},
        {"multiple of three megabytes", "# TRANSPOSITION_TABLE_MEMORY_MB 3\n",
         kIniFound + TableLines(3) + MissingBookLines(), "iccf10k.skb"},
        {"notes only", "table memory: 64\n", kIniFound + TableLines(4) + MissingBookLines(), "iccf10k.skb"},
    };
    for (const auto& c : cases) {
        const auto dir = testutil::TempDir();
        testutil::WriteFile(dir / CONFIG_FILE_NAME, c.ini);
        const auto r = testutil::RunProgram("exit\n", dir);
        EXPECT_EQ(r.output, Banner() + c.expected + kPrompt + kExitLines) << c.name;
        EXPECT_EQ(r.error, testutil::BookNotFoundLine(c.book)) << c.name;
        EXPECT_EQ(r.exit_code, 0) << c.name;
    }
}

TEST(ConfigStartup, UnusableTableSizeStillStartsWithATable) {
    // The reader hands these on as read; the table falls back to a size it can use.
    for (const char* value : {"0", "-5", "lots"}) {
        const auto dir = testutil::TempDir();
        testutil::WriteFile(dir / CONFIG_FILE_NAME, std::string("#TRANSPOSITION_TABLE_MEMORY_MB ") + value + "\n");
        const auto r = testutil::RunProgram("d\nexit\n", dir);
        EXPECT_EQ(r.exit_code, 0) << value;
        EXPECT_EQ(r.output.substr(0, Banner().size() + kIniFound.size()), Banner() + kIniFound) << value;
        EXPECT_NE(r.output.find("Table size: "), std::string::npos) << value;
        EXPECT_NE(r.output.find(MissingBookLines() + kPrompt + Diagram(kInitialRanks) + kPrompt + kExitLines),
                  std::string::npos)
            << value;
    }
}

}  // namespace
