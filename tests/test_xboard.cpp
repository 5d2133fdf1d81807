// The xboard protocol driver: whole-program transcripts (the console hands
// over on "xboard"), the time-control rules in-process, and the driver's
// behaviour on hostile input and on a game that outgrows its history.
#include <cstdint>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

const std::string kExitLines = "Book memory freed.\nTransposition table memory freed.\n";

std::string FeatureLines() {
    return std::string("feature myname=\"Skerryhollow v") + edition::kVersion +
           "\"\n"
           "feature colors=1\n"
           "feature time=1\n"
           "feature sigint=0\n"
           "feature sigterm=0\n"
           "feature pause=0\n"
           "feature variants=\"normal\"\n"
           "feature name=1\n"
           "feature reuse=0\n"
           "feature ics=1\n"
           "feature done=1\n";
}

struct DriverRun {
    std::string output;  // everything after the console's prompt
    int exit_code = -1;
};

// Runs the program on "xboard" and then `input`. The banner and start-up
// lines come first: the banner is checked, and everything up to the
// console's prompt (after which the driver takes over) is cut off.
DriverRun RunDriver(const std::string& input) {
    const testutil::RunResult r = testutil::RunProgram("xboard\n" + input);
    const std::string banner = std::string("\nSKERRYHOLLOW\n------------\nVersion ") + edition::kVersion + "\n" +
                               edition::kBuildDate + " Build\n";
    EXPECT_EQ(r.output.compare(0, banner.size(), banner), 0) << "no banner in:\n" << r.output;
    const std::string prompt = "Skerryhollow> ";
    const auto at = r.output.find(prompt);
    EXPECT_NE(at, std::string::npos) << "no prompt in:\n" << r.output;
    DriverRun run;
    run.output = at == std::string::npos ? r.output : r.output.substr(at + prompt.size());
    run.exit_code = r.exit_code;
    return run;
}

// The one part of a search transcript that depends on the clock is the
// time: the third number of a thinking line, the console's per-iteration
// seconds column, its "Book" probe time and its execution-time line.
std::string MaskTimes(const std::string& text) {
    static const std::regex thinking(R"(^(-?\d+ -?\d+ )\d+( \d+ .*)$)");
    static const std::regex console_row(R"(^([ \d]\d  ).{5}(\s+\d+\s+\d+\s+\d+\s+-?\d+  .*)$)");
    static const std::regex book(R"(^Book +[0-9.e+-]+$)");
    static const std::regex execution(R"(^Execution time: .*$)");
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        const bool has_newline = end != std::string::npos;
        if (!has_newline) end = text.size();
        std::string line = text.substr(start, end - start);
        line = std::regex_replace(line, thinking, "$1T$2");
        line = std::regex_replace(line, console_row, "$1T$2");
        line = std::regex_replace(line, book, "Book T");
        line = std::regex_replace(line, execution, "Execution time: T");
        out += line;
        if (has_newline) out += '\n';
        start = end + 1;
    }
    return out;
}

struct Transcript {
    const char* name;
    std::string input;
    std::string expected;  // the driver's output, its opening newline excluded
};

void ExpectTranscripts(const std::vector<Transcript>& cases, bool mask = false) {
    for (const Transcript& c : cases) {
        SCOPED_TRACE(c.name);
        const DriverRun run = RunDriver(c.input + "quit\n");
        const std::string output = mask ? MaskTimes(run.output) : run.output;
        EXPECT_EQ(output, "\n" + c.expected + kExitLines);
        EXPECT_EQ(run.exit_code, 0);
    }
}

std::string Unknown(const std::string& word) { return "Error (unknown command): " + word + "\n"; }

}  // namespace

// ---- Handshake and commands -------------------------------------

TEST(XboardTranscript, HandshakeSendsTheFeatureList) {
    // These runs have no book: the user is told so after the features, in
    // words xboard does not take for a failed start.
    const std::string no_book = "telluser Book file iccf10k.skb is not there: playing without a book.\n";
    ExpectTranscripts({
        {"xboard then protover", "xboard\nprotover 2\naccepted myname\nrejected ics\n",
         "feature done=0\n" + FeatureLines() + no_book},
        {"protover alone", "protover 2\n", FeatureLines() + no_book},
        {"told once", "protover 2\nprotover 2\n", FeatureLines() + no_book + FeatureLines()},
    });
}

TEST(XboardTranscript, CommandsWithoutSearch) {
    ExpectTranscripts({
        {"told", "told good game\n", "tellics kibitz good game\n\ntellics draw\n"},
        {"told without text", "told\n", "tellics kibitz \ntellics draw\n"},
        {"variant normal is accepted silently", "variant normal\n", ""},
        {"other variants are refused", "variant suicide\nvariant\n",
         "Error: unsupported variant.\nError: unsupported variant.\n"},
        {"new", "new\n", "tellics say Thanks for playing me!\n"},
        {"ignored words", "ics -\nhard\neasy\nrandom\ncomputer\nname hoichess\notim 100\npost\nnopost\n", ""},
        {"limits say nothing", "st 5\nsd 3\ntime 100\nlevel 40 5 0\nlevel 40 0:30 0\n", ""},
        {"a playing level is taken in silence", "strength 800\nstrength 1650\n", ""},
        {"a level out of range is refused", "strength 5000\nstrength\n",
         "Error (not a level from 600 to 1650): strength 5000\nError (not a level from 600 to 1650): strength \n"},
        {"unhandled protocol commands", "ping 1\nresult 1-0 {x}\nusermove e2e4\n?\ndraw\nNew\n",
         Unknown("ping") + Unknown("result") + Unknown("usermove") + Unknown("?") + Unknown("draw") + Unknown("New")},
        {"blank and empty lines are skipped", "\n   \n\t \n", ""},
        {"quit ends the run at once", "quit\nnew\n", ""},
    });
}

TEST(XboardTranscript, EndOfInputEndsLikeQuit) {
    const DriverRun run = RunDriver("force\ne2e4\n");
    EXPECT_EQ(run.output, "\n" + kExitLines);
    EXPECT_EQ(run.exit_code, 0);
}

// ---- Moves from the interface --------------------------------------------

TEST(XboardTranscript, MovesFromTheInterfaceInForceMode) {
    ExpectTranscripts({
        {"both sides' moves are taken silently", "force\ne2e4\ne7e5\ng1f3\nb8c6\n", ""},
        {"the move is read from the start of the line", "force\n  e2e4\ne2e4\n", Unknown("e2e4")},
        {"the wrong side's move and no move at all", "force\ne7e5\ne2e5\nzz\n",
         Unknown("e7e5") + Unknown("e2e5") + Unknown("zz")},
        {"a move into check is refused", "force\ne2e4\nf7f6\nd1h5\ne8f7\ng7g6\n", Unknown("e8f7")},
        {"castling when it is possible", "force\ne2e4\ne7e5\ng1f3\ng8f6\nf1c4\nf8c5\ne1g1\ne8g8\nf1e1\n", ""},
        {"castling through a piece", "force\ne1g1\n", Unknown("e1g1")},
    });
}

TEST(XboardTranscript, PromotionFromTheInterface) {
    // 1. e4 d5 2. exd5 c6 3. dxc6 Nf6 4. cxb7 e6 5. bxa8 with the piece asked
    // for, 5... Be7; then what the new piece on a8 can do tells it apart.
    const std::string game = "force\ne2e4\nd7d5\ne4d5\nc7c6\nd5c6\ng8f6\nc6b7\ne7e6\n";
    struct Case {
        const char* text;
        bool diagonal;  // a8b7
        bool straight;  // a8b8, taking the knight
        bool jump;      // a8c7
    };
    const Case cases[] = {
        {"b7a8", true, true, false},  {"b7a8q", true, true, false}, {"b7a8n", false, false, true},
        {"b7a8b", true, false, false}, {"b7a8r", false, true, false}, {"b7a8k", true, true, false},
    };
    std::vector<Transcript> transcripts;
    for (const Case& c : cases) {
        std::string input = game + c.text + "\nf8e7\n";
        std::string expected;
        const std::pair<const char*, bool> probes[] = {{"a8b7", c.diagonal}, {"a8b8", c.straight}, {"a8c7", c.jump}};
        for (const auto& [probe, legal] : probes) {
            input += std::string(probe) + "\n";
            if (legal)
                input += "undo\n";
            else
                expected += Unknown(probe);
        }
        transcripts.push_back({c.text, input, expected});
    }
    ExpectTranscripts(transcripts);
}

TEST(XboardTranscript, UndoAndRemove) {
    ExpectTranscripts({
        {"remove takes back both sides' moves", "force\ne2e4\ne7e5\nremove\ne2e4\n", ""},
        {"remove with one move does nothing", "force\ne2e4\nremove\ne7e5\n", ""},
        {"undo takes back one move without an answer", "force\ne2e4\nundo\ne7e5\ne2e4\n", Unknown("e7e5")},
        {"undo and remove with no history", "force\nundo\nremove\ne2e4\n", ""},
    });
}

TEST(XboardTranscript, WhiteAndBlackStartAFreshHistory) {
    ExpectTranscripts({
        // After "white" White moves again, and the earlier move is out of reach.
        {"white", "force\ne2e4\nwhite\nforce\nundo\nd2d4\nundo\nundo\ne2e4\n", Unknown("e2e4")},
        {"black", "force\nblack\nforce\ne2e4\ne7e5\n", Unknown("e2e4")},
    });
}

// ---- The engine's turn ----------------------------------------------------

TEST(XboardTranscript, EngineMovesAtFixedDepth) {
    const bool e504 = edition::kIs504;
    ExpectTranscripts(
        {
            {"go in the initial position", "sd 1\ngo\n", "1 20 T 41 b1c3\nmove b1c3\n"},
            {"undo of the engine's move makes it move again", "sd 1\ngo\nundo\n",
             "1 20 T 41 b1c3\nmove b1c3\n1 20 T 21 b1c3\nmove b1c3\n"},
            {"new, then the engine answers as Black", "new\nsd 2\ne2e4\n",
             "tellics say Thanks for playing me!\n1 20 T 43 b8c6\n2 0 T 173 b8c6 d2d4\nmove b8c6\n"},
            {"white: the engine plays Black", "sd 1\nforce\ne2e4\nwhite\nd2d4\n", "1 0 T 43 b8c6\nmove b8c6\n"},
            {"black: the engine plays White", "sd 1\nblack\ne7e5\n", "1 20 T 43 b1c3\nmove b1c3\n"},
            {"the engine mates and the game starts afresh in force mode",
             "force\nf2f3\ne7e5\ng2g4\nsd 2\ngo\ne2e4\ne7e5\n",
             std::string("1 19 T 62 d7d5\n2 9999 T ") + (e504 ? "282" : "275") +
                 " d8h4\nmove d8h4\n0-1 {-Black mates-}\n"},
            {"the engine's promotion is sent in lower case",
             "force\ne2e4\nd7d5\ne4d5\nc7c6\nd5c6\ng8f6\nc6b7\ne7e6\nsd 2\ngo\n",
             std::string("1 ") + (e504 ? "1690" : "1610") + " T 77 b7a8q\n2 " + (e504 ? "1690" : "1610") +
                 " T 402 b7a8q d8c7\nmove b7a8q\n"},
        },
        true);
}

TEST(XboardTranscript, InterfaceMateEndsTheGame) {
    ExpectTranscripts({
        {"mate by the interface in force mode", "force\nf2f3\ne7e5\ng2g4\nd8h4\ne2e4\ne7e5\n",
         "0-1 {-Black mates-}\n"},
        // The engine played White; after the result it is in force mode, so
        // it does not start the new game as White.
        {"mate against the engine", "sd 1\nforce\nf2f3\ne7e5\ng2g4\nblack\nd8h4\ne2e4\n", "0-1 {-Black mates-}\n"},
    });
}

TEST(XboardTranscript, NoTimeLeftStillGivesALegalMove) {
    // A spent budget stops the search at its first node; the engine then
    // plays its first legal move instead of falling silent.
    ExpectTranscripts({
        {"time 0", "time 0\ngo\n", "move a2a3\n"},
        {"negative time", "time -500\ngo\n", "move a2a3\n"},
        {"sd 0", "sd 0\nforce\ne2e4\ngo\n", "move a7a6\n"},
    });
}

TEST(XboardTranscript, HintSearchesInConsoleModeAndLeavesThePosition) {
    ExpectTranscripts(
        {
            {"hint", "force\ne2e4\nsd 2\nhint\ne7e5\n",
             "Book T\n"
             "ply  time    nodes   qnodes    total    score  pv\n"
             " 1  T       21       22         43    20   b8c6\n"
             " 2  T       87       86        173     0   b8c6 d2d4\n"
             "Bfact:  4.14  AveBfact: 4.14\n"
             "QBfact:  3.91  AveQBfact: 3.91\n"
             "Total ABnodes: 108, Total qnodes: 108, Total nodes: 216\n"
             "Execution time: T\n"
             "Max quiescent depth: 4\n\n"
             "Hint: b8c6\n"},
            // No move found: no hint line.
            {"hint without time", "force\ntime 0\nhint\n",
             "Book T\nply  time    nodes   qnodes    total    score  pv\n"},
        },
        true);
}

// ---- Hostile input ------------------------------------------------------

TEST(XboardTranscript, HostileInputNeverStopsTheDriver) {
    const std::string x(600, 'x');
    const std::string y(255, 'y');
    ExpectTranscripts({
        // 255 characters per read: the rest of a long line comes as lines of their own.
        {"long line", x + "\n", Unknown(std::string(255, 'x')) + Unknown(std::string(255, 'x')) +
                                    Unknown(std::string(90, 'x'))},
        {"exactly 255 characters", y + "\n", Unknown(y)},
        {"binary bytes", std::string("\x01\x7f\xff\xfe\n", 5), Unknown(std::string("\x01\x7f\xff\xfe", 4))},
        {"a NUL ends the word", std::string("ab\0cd\n", 6), Unknown("ab")},
        {"carriage returns", "force\r\ne2e4\r\n", ""},
        {"huge and odd numbers",
         "st 2147483648\nsd 99999999999\ntime -2147483649\nlevel 1 2 99999999999\nst\nsd x\ntime\nlevel\n"
         "st 99999999\nforce\ne2e4\n",
         ""},
    });
}

// A legal game of `plies` half-moves that no rule ends, found by a seeded
// random walk over the engine's own move generator; a walk that gets stuck
// starts again with the next seed.
std::vector<std::string> LongGame(int plies) {
    std::vector<std::string> moves;
    for (uint32_t seed = 20110903; seed < 20110903 + 50 && static_cast<int>(moves.size()) < plies; ++seed) {
        testutil::ResetEngine();
        std::mt19937 random(seed);
        moves.clear();
        bool stuck = false;
        while (static_cast<int>(moves.size()) < plies && !stuck) {
            GenerateGameMoves();
            std::vector<int32_t> quiet;
            std::vector<int32_t> resetting;  // pawn moves and captures
            for (int i = list_start[0]; i < list_end[0]; ++i) {
                const Move m = move_list[i].move;
                if (m.flags & FLAG_PROMOTE) continue;  // keep the material
                (m.flags & (FLAG_PAWN | FLAG_CAPTURE) ? resetting : quiet).push_back(m.id());
            }
            // Mostly quiet moves, but the fifty-move count is reset in good time.
            const bool reset_now = fifty_count > 60;
            std::vector<int32_t> order = reset_now ? resetting : quiet;
            const auto& rest = reset_now ? quiet : resetting;
            order.insert(order.end(), rest.begin(), rest.end());
            const std::size_t preferred = reset_now ? resetting.size() : quiet.size();
            const std::size_t offset = preferred == 0 ? 0 : random() % preferred;
            stuck = true;
            for (std::size_t k = 0; k < order.size() && stuck; ++k) {
                // The preferred group first, from a random start, then the rest.
                const std::size_t index = k < preferred ? (offset + k) % preferred : k;
                const int32_t id = order[index];
                if (!MakeMove(id)) continue;
                // The game must go on: a reply exists, no repetition, no fifty moves.
                bool reply = false;
                GenerateMoves();  // at ply 1, after the move
                for (int i = list_start[1]; i < list_end[1] && !reply; ++i) {
                    if (MakeMove(move_list[i].move.id())) {
                        TakeBack();
                        reply = true;
                    }
                }
                if (reply && RepetitionCount() < 3 && fifty_count < 99) {
                    moves.emplace_back(MoveToText(Move::FromId(id)));
                    stuck = false;
                } else {
                    TakeBack();
                }
            }
        }
    }
    testutil::ResetEngine();
    return moves;
}

TEST(XboardTranscript, GameLongerThanTheHistoryEndsInADrawClaim) {
    const std::vector<std::string> game = LongGame(GAME_HISTORY_LIMIT);
    ASSERT_EQ(static_cast<int>(game.size()), GAME_HISTORY_LIMIT) << "the random walk got stuck";
    std::string input = "force\n";
    // All but the last move fit; the last one fills the history, which ends
    // the game: the board is new and the engine in force mode.
    for (const std::string& m : game) input += m + "\n";
    input += "e2e4\ne7e5\n";
    ExpectTranscripts({{"long game", input, "1/2-1/2 {Game too long}\n"}});
}

// ---- Time-control rules, in-process ------------------------------------

TEST(XboardLimits, TimeControlCommandsSetTheLimits) {
    struct Case {
        std::vector<const char*> lines;
        int max_time;
        int max_depth;
    };
    const std::vector<Case> cases = {
        {{}, DEFAULT_MAX_TIME, DEFAULT_MAX_DEPTH},
        {{"level 40 5 0", "time 30000"}, 15000, 32},
        {{"level 0 2 12", "time 12000"}, 18000, 32},
        {{"time 6000"}, 3000, 32},
        {{"time 6019"}, 3000, 32},
        {{"time 6020"}, 3010, 32},
        {{"level 40 5 2", "time 6000"}, 5000, 32},
        {{"st 10"}, 10000, 10000},
        {{"st 5"}, 5000, 10000},
        {{"sd 6"}, 1000000, 6},
        {{"sd 6", "time 6000"}, 3000, 6},
        {{"sd 4", "time 50000"}, 25000, 4},
        {{"st 5", "time 50000"}, 25000, 32},
        {{"sd 4", "st 5", "time 50000"}, 25000, 10000},  // the fixed depth stays fixed
        {{"time   6000"}, 3000, 32},
        // The colon stops the reading: the increment keeps its value.
        {{"level 0 2 12", "level 40 0:30 0", "time 12000"}, 18000, 32},
        {{"level 0 2 12", "level 40 5", "time 12000"}, 18000, 32},
        // Missing or malformed numbers leave everything as it was.
        {{"st 5", "st"}, 5000, 10000},
        {{"st 5", "st x"}, 5000, 10000},
        {{"sd 4", "sd"}, 1000000, 4},
        {{"time 6000", "time"}, 3000, 32},
        {{"st"}, DEFAULT_MAX_TIME, DEFAULT_MAX_DEPTH},
        {{"sd", "time 6000"}, 3000, 32},  // a bare sd fixes no depth
        // Numbers beyond an int are clamped, never wrapped.
        {{"st 99999999"}, 2147483000, 10000},
        {{"st 2147483648"}, 2147483000, 10000},
        {{"st -3"}, 0, 10000},
        {{"time 2147483648"}, 1073741820, 32},
        {{"time 0"}, 0, 32},
        {{"time -100"}, 0, 32},
        {{"level 0 0 5", "time 0"}, 0, 32},  // an increment does not help an empty clock
    };
    for (const Case& c : cases) {
        std::string trace;
        for (const char* line : c.lines) trace += std::string(line) + "; ";
        SCOPED_TRACE(trace);
        testutil::ResetEngine();
        XboardResetState();
        for (const char* line : c.lines) EXPECT_EQ(XboardTimeCommand(line), 1);
        EXPECT_EQ(game_limits.time_ms, c.max_time);
        EXPECT_EQ(game_limits.depth, c.max_depth);
    }
    for (const char* other : {"go", "otim 100", "stx 5", " st 5", "level40 5 0"}) {
        SCOPED_TRACE(other);
        testutil::ResetEngine();
        XboardResetState();
        // " st 5" is "st" by its word but its number is not read: nothing changes.
        XboardTimeCommand(other);
        EXPECT_EQ(game_limits.time_ms, DEFAULT_MAX_TIME);
        EXPECT_EQ(game_limits.depth, DEFAULT_MAX_DEPTH);
    }
    testutil::ResetEngine();
    XboardResetState();
}

TEST(XboardLimits, TimeNeverTakesTheWholeClock) {
    // The rule gives a twentieth of the clock plus the increment. A large
    // increment meets the clock itself, which the move must not empty: the
    // increment is only added after it. With half the clock to spare the
    // rule holds as it is.
    for (int centis : {-10, 0, 1, 40, 100, 500, 1000, 6000, 30000, 360000}) {
        for (int increment : {0, 1, 5, 10, 60, 99999}) {
            SCOPED_TRACE(std::to_string(centis) + " cs, increment " + std::to_string(increment) + " s");
            testutil::ResetEngine();
            XboardResetState();
            const std::string level = "level 0 5 " + std::to_string(increment);
            const std::string time = "time " + std::to_string(centis);
            XboardTimeCommand(level.c_str());
            XboardTimeCommand(time.c_str());
            const long long clock_ms = centis * 10LL;
            const long long rule = increment * 1000LL + (centis / 20) * 10LL;
            EXPECT_GE(game_limits.time_ms, 0);
            EXPECT_LE(game_limits.time_ms, rule < 0 ? 0 : rule);
            if (clock_ms > 0) {
                EXPECT_LT(game_limits.time_ms, clock_ms);
            }
            if (clock_ms >= 1000 && 2 * rule <= clock_ms) {
                EXPECT_EQ(game_limits.time_ms, rule);
            }
        }
    }
    testutil::ResetEngine();
    XboardResetState();
}
