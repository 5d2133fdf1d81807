// The UCI driver, through whole-program transcripts: handshake, options,
// position set-up and its refusals, the search limits of "go", answering
// "stop", "isready" and "quit" while searching (also behind lines queued
// meanwhile, sent through a pipe as an interface sends them), the best move
// when there is none or the search was cut at once, the search numbers
// against the xboard driver's, and the time allotment.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "test_util.h"

namespace {

// One legal move, h1g2 (the king takes the queen).
constexpr const char* kOneMove = "7k/8/8/8/8/8/6q1/7K w - - 0 1";
// Black's only move is a8b7.
constexpr const char* kOneMoveBlack = "k7/1Q6/8/8/8/8/8/7K b - - 0 1";
// White to move is mated; Black to move is stalemated.
constexpr const char* kMated = "7k/8/8/8/8/8/5PPq/6Kr w - - 0 1";
constexpr const char* kStalemate = "k7/2Q5/1K6/8/8/8/8/8 b - - 0 1";
// White mates in one (a1a8); in the second Black is mated in one after a8b8.
constexpr const char* kMateInOne = "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1";
constexpr const char* kMatedInOne = "k7/8/1K6/8/8/8/8/7R b - - 0 1";

std::string Identity() {
    return std::string("id name Skerryhollow ") + edition::kVersion +
           "\n"
           "id author the Skerryhollow developers\n"
           "option name Hash type spin default 4 min 1 max 4096\n"
           "option name OwnBook type check default true\n"
           "option name Clear Hash type button\n"
           "option name Ponder type check default false\n"
           "option name MultiPV type spin default 1 min 1 max 64\n"
           "option name Move Overhead type spin default " +
           std::to_string(edition::kTimeReserveMs) +
           " min 0 max 10000\n"
           "option name UCI_LimitStrength type check default false\n"
           "option name UCI_Elo type spin default 1650 min 600 max 1650\n"
           "option name Skill Level type spin default 20 min 0 max 20\n"
           "option name BookFile type string default iccf10k.skb\n"
           "uciok\n";
}

// The exit actions' lines, as info strings: under UCI every line is one of the protocol's.
const std::string kExitLines = "info string Book memory freed.\ninfo string Transposition table memory freed.\n";

struct UciRun {
    std::string uci;  // the output from "id name" on
    int exit_code = -1;
};

// Runs the program with "uci\n" + input as its standard input. A hard limit
// turns a driver that never answers "stop" into a failure instead of a hang.
UciRun RunUci(const std::string& input, std::filesystem::path dir = {}) {
    if (dir.empty()) dir = testutil::TempDir();
    testutil::WriteFile(dir / "stdin.txt", "uci\n" + input);
    const std::string cmd =
        "cd '" + dir.string() + "' && timeout 120 '" SKERRY_PROGRAM "' < stdin.txt > stdout.txt 2> stderr.txt";
    const int status = std::system(cmd.c_str());
    UciRun r;
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Every run ends normally, and quietly (sanitizer reports go to stderr).
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(testutil::WithoutBookNotFound(testutil::ReadFile(dir / "stderr.txt")), "");
    const std::string out = testutil::ReadFile(dir / "stdout.txt");
    // The console prompt has no newline: the driver starts with one.
    const size_t at = out.find("Skerryhollow> \nid name");
    EXPECT_NE(at, std::string::npos) << out;
    if (at != std::string::npos) r.uci = out.substr(at + 15);
    return r;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The lines that begin with one of the prefixes, in order, joined again. The
// exit actions' info strings, which end every run, answer no command and are
// left out.
std::string Only(const std::string& text, std::initializer_list<const char*> prefixes) {
    const std::vector<std::string> exit_lines = Lines(kExitLines);
    std::string kept;
    for (const std::string& line : Lines(text)) {
        if (std::find(exit_lines.begin(), exit_lines.end(), line) != exit_lines.end()) continue;
        for (const char* p : prefixes)
            if (line.rfind(p, 0) == 0) {
                kept += line + "\n";
                break;
            }
    }
    return kept;
}

// Time and speed differ from run to run; everything else must not.
std::string MaskTimes(const std::string& text) {
    return std::regex_replace(text, std::regex(" nps \\d+ time \\d+"), " nps * time *");
}

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

std::string BestMoves(const std::string& text) { return Only(text, {"bestmove"}); }

const std::vector<std::string> kStartMoves = {"a2a3", "a2a4", "b2b3", "b2b4", "c2c3", "c2c4", "d2d3",
                                              "d2d4", "e2e3", "e2e4", "f2f3", "f2f4", "g2g3", "g2g4",
                                              "h2h3", "h2h4", "b1a3", "b1c3", "g1f3", "g1h3"};

// The move of a "bestmove" line, which must be the only one in the text.
std::string TheBestMove(const std::string& text) {
    const std::vector<std::string> lines = Lines(BestMoves(text));
    EXPECT_EQ(lines.size(), 1u) << text;
    return lines.empty() ? "" : lines[0].substr(9);
}

bool IsStartMove(const std::string& move) {
    return std::find(kStartMoves.begin(), kStartMoves.end(), move) != kStartMoves.end();
}

// ---- Handshake, input handling, options -----------------------------------

TEST(UciHandshake, IdentifiesItselfAndAnswersIsreadyUntilQuit) {
    const UciRun r = RunUci("isready\nuci\nquit\nisready\n");
    EXPECT_EQ(r.uci, Identity() + "readyok\n" + Identity() + kExitLines);
    EXPECT_EQ(r.exit_code, 0);
}

TEST(UciHandshake, EndOfInputEndsTheDriverAsQuitDoes) {
    // The last line even lacks its newline.
    const UciRun r = RunUci("isready");
    EXPECT_EQ(r.uci, Identity() + "readyok\n" + kExitLines);
    EXPECT_EQ(r.exit_code, 0);
}

TEST(UciInput, AcceptsCrLfBlanksAndTabs) {
    const UciRun r = RunUci("\r\n   \t\n isready\r\n\tisready \t\r\n");
    EXPECT_EQ(r.uci, Identity() + "readyok\nreadyok\n" + kExitLines);
}

TEST(UciInput, BadInputIsReportedAndTheDriverGoesOn) {
    struct Case {
        std::string line;
        std::string reply;
    };
    const std::vector<Case> cases = {
        {"foo", "info string unknown command: foo\n"},
        {"xyz isready", "info string unknown command: xyz\nreadyok\n"},  // the rest of the line still counts
        {std::string(20000, 'a'), "info string line too long: ignored\n"},
        {"setoption name Hash value 0", "info string Hash must be 1 to 4096 MB: kept 4\n"},
        {"setoption name Hash value 5000", "info string Hash must be 1 to 4096 MB: kept 4\n"},
        {"setoption name Hash value lots", "info string Hash must be 1 to 4096 MB: kept 4\n"},
        {"setoption name Hash", "info string Hash must be 1 to 4096 MB: kept 4\n"},
        {"setoption name Colour value red", "info string unknown option: Colour\n"},
        {"setoption name Clear Hashes", "info string unknown option: Clear Hashes\n"},
        {"setoption name MultiPV value 0", "info string MultiPV must be 1 to 64: kept 1\n"},
        {"setoption name MultiPV value 65", "info string MultiPV must be 1 to 64: kept 1\n"},
        {"setoption name MultiPV value two", "info string MultiPV must be 1 to 64: kept 1\n"},
        {"setoption name Move Overhead value -1",
         "info string Move Overhead must be 0 to 10000 ms: kept " + std::to_string(edition::kTimeReserveMs) + "\n"},
        {"setoption name Move Overhead value 10001",
         "info string Move Overhead must be 0 to 10000 ms: kept " + std::to_string(edition::kTimeReserveMs) + "\n"},
        {"setoption name Ponder value yes", "info string Ponder must be true or false: kept\n"},
        {"setoption name Ponder", "info string Ponder must be true or false: kept\n"},
        {"setoption name OwnBook value maybe", "info string OwnBook must be true or false: kept\n"},
        {"setoption name UCI_LimitStrength value 1", "info string UCI_LimitStrength must be true or false: kept\n"},
        {"setoption name UCI_Elo value 599", "info string UCI_Elo must be 600 to 1650: kept 1650\n"},
        {"setoption name UCI_Elo value 1651", "info string UCI_Elo must be 600 to 1650: kept 1650\n"},
        {"setoption name UCI_Elo value strong", "info string UCI_Elo must be 600 to 1650: kept 1650\n"},
        {"setoption name Skill Level value -1", "info string Skill Level must be 0 to 20: kept 20\n"},
        {"setoption name Skill Level value 21", "info string Skill Level must be 0 to 20: kept 20\n"},
        {"setoption Hash 8", "info string setoption needs: name <id> [value <x>]\n"},
        {"position", "info string position needs startpos or fen: position unchanged\n"},
        // Accepted silently.
        {"setoption name Hash value 2", ""},
        {"setoption name ownbook value FALSE", ""},
        {"setoption name Clear Hash", ""},
        {"setoption name clear hash value anything", ""},  // a button takes no value: it is pressed all the same
        {"setoption name MultiPV value 64", ""},
        {"setoption name Move Overhead value 0", ""},
        {"setoption name Ponder value TRUE", ""},
        {"setoption name uci_elo value 600", ""},
        {"setoption name Skill Level value 0", ""},
        {"setoption name Skill Level value 20", ""},
        {"setoption name UCI_LimitStrength value false", ""},
        {"stop", ""},
        {"ponderhit", ""},
        {"debug on", ""},
        {"register later", ""},
        {"ucinewgame", ""},
    };
    std::string input;
    std::string expected = Identity();
    for (const Case& c : cases) {
        input += c.line + "\nisready\n";
        expected += c.reply + "readyok\n";
    }
    const UciRun r = RunUci(input);
    EXPECT_EQ(r.uci, expected + kExitLines);
    EXPECT_EQ(r.exit_code, 0);
}

// The configuration's MOVE_OVERHEAD_MS is the option's default.
TEST(UciOptions, MoveOverheadStartsFromTheConfiguration) {
    const auto dir = testutil::TempDir();
    testutil::WriteFile(dir / CONFIG_FILE_NAME, "#MOVE_OVERHEAD_MS 150\n");
    const UciRun r = RunUci("quit\n", dir);
    std::string expected = Identity();
    const std::string reserve = "Move Overhead type spin default " + std::to_string(edition::kTimeReserveMs) + " ";
    expected.replace(expected.find(reserve), reserve.size(), "Move Overhead type spin default 150 ");
    EXPECT_EQ(r.uci, expected + kExitLines);
}

TEST(UciOptions, AcceptedHashSizeIsTheOneKept) {
    // The driver keeps the size it set: a refused value afterwards names it,
    // and so does the option's default offered to the next "uci".
    const UciRun r = RunUci("setoption name Hash value 2\nsetoption name Hash value 0\nuci\n");
    std::string again = Identity();
    again.replace(again.find("default 4"), 9, "default 2");
    EXPECT_EQ(r.uci, Identity() + "info string Hash must be 1 to 4096 MB: kept 2\n" + again + kExitLines);
}

TEST(UciOptions, OwnBookSwitchesTheBookOffAndOn) {
    // A one-game book compiled by the console in the program's directory.
    const auto dir = testutil::TempDir();
    std::filesystem::copy_file(testutil::Fixture("uci/one_game.pgn"), dir / "one_game.pgn");
    testutil::RunProgram("makebookpgn\none_game.pgn\niccf10k.skb\n10\nexit\n", dir);
    ASSERT_TRUE(std::filesystem::exists(dir / "iccf10k.skb"));

    const UciRun r = RunUci(
        "position startpos\ngo depth 2\n"
        "setoption name OwnBook value false\ngo depth 2\n"
        "setoption name OwnBook value true\nposition startpos moves e2e4\ngo depth 2\n",
        dir);
    const std::vector<std::string> best = Lines(BestMoves(r.uci));
    ASSERT_EQ(best.size(), 3u) << r.uci;
    EXPECT_EQ(best[0], "bestmove e2e4");
    EXPECT_EQ(best[2], "bestmove e7e5");
    // Only the middle search ran: two iterations, then its move; each book
    // move is shown in one line of depth 0.
    EXPECT_EQ(Count(r.uci, "info depth "), 4) << r.uci;
    EXPECT_EQ(Count(r.uci, "info depth 0 pv e2e4\nbestmove e2e4\n"), 1) << r.uci;
    EXPECT_EQ(Count(r.uci, "info depth 0 pv e7e5\nbestmove e7e5\n"), 1) << r.uci;
    // The book's choice line reaches the interface as an info string.
    EXPECT_EQ(Count(r.uci, "info string Choosing move 1 from 1 possible moves in book.\n"), 2) << r.uci;
}

// Analysis and mate searches always search, book or not: an interface's
// analysis shows lines at once. Any other "go" may answer from the book.
TEST(UciOptions, InfiniteAndMateSearchInBookPositions) {
    const auto dir = testutil::TempDir();
    std::filesystem::copy_file(testutil::Fixture("uci/one_game.pgn"), dir / "one_game.pgn");
    testutil::RunProgram("makebookpgn\none_game.pgn\niccf10k.skb\n10\nexit\n", dir);
    struct Case {
        const char* go;
        bool from_book;
        int searched;  // iterations shown at least (a "stop" read at once may end the analysis before its first)
    };
    const std::vector<Case> cases = {
        {"go infinite\nisready\nstop", false, 0},
        {"go mate 1", false, 1},
        {"go depth 1", true, 0},
        {"go movetime 100", true, 0},
        {"go wtime 30000 btime 30000", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.go);
        const UciRun r = RunUci(std::string("position startpos\n") + c.go + "\n", dir);
        EXPECT_EQ(Count(r.uci, "possible moves in book"), c.from_book ? 1 : 0) << r.uci;
        EXPECT_EQ(Count(r.uci, "info depth 0 pv e2e4\nbestmove e2e4\n"), c.from_book ? 1 : 0) << r.uci;
        EXPECT_GE(Count(r.uci, "info depth 1 "), c.searched) << r.uci;
        if (c.from_book) {
            EXPECT_EQ(Count(r.uci, "info depth 1 "), 0) << r.uci;
        }
    }
}

TEST(UciOptions, ChangedOptionsAreOfferedWithTheirNewValues) {
    const UciRun r = RunUci(
        "setoption name MultiPV value 7\nsetoption name ponder value true\n"
        "setoption name Move Overhead value 120\nsetoption name OwnBook value false\nuci\n");
    std::string again = Identity();
    const auto swap = [&again](const std::string& from, const std::string& to) {
        const size_t at = again.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        again.replace(at, from.size(), to);
    };
    swap("MultiPV type spin default 1", "MultiPV type spin default 7");
    swap("Ponder type check default false", "Ponder type check default true");
    swap("Overhead type spin default " + std::to_string(edition::kTimeReserveMs), "Overhead type spin default 120");
    swap("OwnBook type check default true", "OwnBook type check default false");
    EXPECT_EQ(r.uci, Identity() + again + kExitLines);
}

// The table's fill shows in "hashfull": a search fills it, "Clear Hash"
// empties it as "ucinewgame" would, and without either it stays filled.
TEST(UciOptions, ClearHashEmptiesTheTable) {
    const std::regex hashfull(" hashfull (\\d+) ");
    const auto last_fill = [&hashfull](const std::string& text) {
        int fill = -1;
        std::smatch m;
        for (const std::string& line : Lines(text))
            if (std::regex_search(line, m, hashfull)) fill = std::stoi(m[1]);
        return fill;
    };
    const std::string search = "setoption name OwnBook value false\nposition startpos moves e2e4\ngo depth 5\n";
    const int filled = last_fill(RunUci(search).uci);
    ASSERT_GT(filled, 10);
    const std::string one_ply = "position startpos moves e2e4 e7e5\ngo depth 1\n";
    EXPECT_GE(last_fill(RunUci(search + one_ply).uci), filled);
    EXPECT_LT(last_fill(RunUci(search + "setoption name Clear Hash\n" + one_ply).uci), filled);
}

// ---- Ponder, MultiPV, searchmoves -------------------------------------------

// An "info depth" line's fields.
struct InfoLine {
    int depth = 0;
    int multipv = 0;  // 0: no multipv field
    int score = 0;    // centipawns
    long long nodes = 0;
    std::vector<std::string> pv;
};

std::vector<InfoLine> InfoLines(const std::string& text) {
    const std::regex info(
        "info depth (\\d+)(?: multipv (\\d+))? score cp (-?\\d+) nodes (\\d+) nps \\d+ time \\d+ hashfull \\d+ pv((?: "
        "[a-h][1-8][a-h][1-8][nbrq]?)+)");
    std::vector<InfoLine> lines;
    for (const std::string& line : Lines(text)) {
        if (line.rfind("info depth", 0) != 0) continue;
        if (line.rfind("info depth 0 pv ", 0) == 0) continue;  // a book move's line, no search's
        std::smatch m;
        EXPECT_TRUE(std::regex_match(line, m, info)) << line;
        if (!m.empty()) {
            InfoLine l{std::stoi(m[1]), m[2].matched ? std::stoi(m[2]) : 0, std::stoi(m[3]), std::stoll(m[4]), {}};
            std::istringstream moves(m[5]);
            for (std::string move; moves >> move;) l.pv.push_back(move);
            lines.push_back(l);
        }
    }
    return lines;
}

TEST(UciPonder, BestMoveNamesTheExpectedReplyOnlyWhenPonderIsOn) {
    const std::string go = "setoption name OwnBook value false\nposition startpos moves e2e4\ngo depth 4\n";
    const UciRun off = RunUci(go);
    const UciRun on = RunUci("setoption name Ponder value true\n" + go);
    const std::vector<InfoLine> lines = InfoLines(on.uci);
    ASSERT_FALSE(lines.empty()) << on.uci;
    ASSERT_GE(lines.back().pv.size(), 2u);
    EXPECT_EQ(BestMoves(on.uci), "bestmove " + lines.back().pv[0] + " ponder " + lines.back().pv[1] + "\n");
    EXPECT_EQ(BestMoves(off.uci), "bestmove " + lines.back().pv[0] + "\n");
    // The same search either way.
    EXPECT_EQ(MaskTimes(Only(off.uci, {"info"})), MaskTimes(Only(on.uci, {"info"})));
    // A line of one move has no reply to name, nor has a position without moves.
    EXPECT_EQ(BestMoves(RunUci(std::string("setoption name Ponder value true\nposition fen ") + kOneMove +
                               "\ngo depth 1\n")
                            .uci),
              "bestmove h1g2\n");
    EXPECT_EQ(BestMoves(RunUci(std::string("setoption name Ponder value true\nposition fen ") + kMated +
                               "\ngo depth 3\n")
                            .uci),
              "bestmove 0000\n");
}

TEST(UciMultiPv, EachIterationReportsTheBestLinesBestFirst) {
    const std::string moves = "e2e4 e7e5 g1f3";
    const UciRun r = RunUci("setoption name OwnBook value false\nsetoption name MultiPV value 3\n"
                            "position startpos moves " + moves + "\ngo depth 4\n");
    const std::vector<InfoLine> lines = InfoLines(r.uci);
    ASSERT_EQ(lines.size(), 12u) << r.uci;
    testutil::ResetEngine();
    testutil::Play(moves);
    for (int d = 1; d <= 4; ++d) {
        SCOPED_TRACE("depth " + std::to_string(d));
        std::vector<std::string> firsts;
        for (int k = 1; k <= 3; ++k) {
            const InfoLine& l = lines[static_cast<size_t>(3 * (d - 1) + k - 1)];
            EXPECT_EQ(l.depth, d);
            EXPECT_EQ(l.multipv, k);
            EXPECT_EQ(l.nodes, lines[static_cast<size_t>(3 * (d - 1))].nodes);  // one iteration, one count
            if (k > 1) {
                EXPECT_LE(l.score, lines[static_cast<size_t>(3 * (d - 1) + k - 2)].score);
            }
            EXPECT_EQ(IsPlayableMove(MatchTypedMove(l.pv[0].c_str())), 1) << l.pv[0];
            EXPECT_EQ(std::find(firsts.begin(), firsts.end(), l.pv[0]), firsts.end()) << l.pv[0];
            firsts.push_back(l.pv[0]);
        }
    }
    ply = 0;
    EXPECT_EQ(TheBestMove(r.uci), lines[9].pv[0]);
}

TEST(UciMultiPv, MoreLinesThanLegalMovesShowsEveryMove) {
    const UciRun r = RunUci(std::string("setoption name MultiPV value 5\nposition fen ") + kOneMove + "\ngo depth 3\n");
    EXPECT_EQ(Count(r.uci, "info string MultiPV 5 is more than the 1 legal moves: showing all 1\n"), 1) << r.uci;
    const std::vector<InfoLine> lines = InfoLines(r.uci);
    ASSERT_EQ(lines.size(), 3u) << r.uci;
    for (const InfoLine& l : lines) {
        EXPECT_EQ(l.multipv, 1);
        EXPECT_EQ(l.pv[0], "h1g2");
    }
    EXPECT_EQ(TheBestMove(r.uci), "h1g2");
}

TEST(UciMultiPv, OneLineIsTheOrdinarySearch) {
    // Set to 1 after a multi-line search: the same lines and nodes as a run
    // that never heard of the option.
    const std::string go = "position startpos moves d2d4 d7d5\ngo depth 4\n";
    const UciRun plain = RunUci("setoption name OwnBook value false\n" + go);
    const UciRun back = RunUci("setoption name OwnBook value false\nsetoption name MultiPV value 4\n" + go +
                               "setoption name MultiPV value 1\nucinewgame\n" + go);
    const std::string plain_lines = MaskTimes(Only(plain.uci, {"info", "bestmove"}));
    const std::string back_lines = MaskTimes(Only(back.uci, {"info", "bestmove"}));
    ASSERT_GT(back_lines.size(), plain_lines.size());
    EXPECT_EQ(back_lines.substr(back_lines.size() - plain_lines.size()), plain_lines);
    EXPECT_EQ(Count(plain.uci, "multipv"), 0);
}

TEST(UciSearchMoves, TheRootPlaysOnlyTheListedMoves) {
    struct Case {
        std::string go;
        std::vector<std::string> allowed;
        std::string info;                  // the info strings expected
        int lines;                         // info depth lines
    };
    const std::vector<Case> cases = {
        {"go depth 3 searchmoves a2a3 h2h4", {"a2a3", "h2h4"}, "", 3},
        {"go depth 3 searchmoves a2a3 e2e5 h7h5 b1b3 h2h4 h2h4", {"a2a3", "h2h4"},
         "info string go searchmoves: not a legal move, ignored: e2e5\n"
         "info string go searchmoves: not a legal move, ignored: h7h5\n"
         "info string go searchmoves: not a legal move, ignored: b1b3\n",
         3},
        // The list ends at the first word that is no move.
        {"go searchmoves g2g3 depth 2", {"g2g3"}, "", 2},
        // Nothing left of the list: the ordinary search, book and all.
        {"go depth 2 searchmoves e2e5", {"e2e4"},
         "info string go searchmoves: not a legal move, ignored: e2e5\n"
         "info string go searchmoves: no legal move given, searching all moves\n"
         "info string Choosing move 1 from 1 possible moves in book.\n",
         0},
    };
    // A book that knows 1. e4 is not asked while the root is restricted.
    const auto dir = testutil::TempDir();
    std::filesystem::copy_file(testutil::Fixture("uci/one_game.pgn"), dir / "one_game.pgn");
    testutil::RunProgram("makebookpgn\none_game.pgn\niccf10k.skb\n10\nexit\n", dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.go);
        const UciRun r = RunUci("position startpos\n" + c.go + "\n", dir);
        EXPECT_EQ(Only(r.uci, {"info string"}), c.info);
        const std::vector<InfoLine> lines = InfoLines(r.uci);
        EXPECT_EQ(static_cast<int>(lines.size()), c.lines) << r.uci;
        const auto allowed = [&c](const std::string& m) {
            return std::find(c.allowed.begin(), c.allowed.end(), m) != c.allowed.end();
        };
        for (const InfoLine& l : lines) EXPECT_TRUE(allowed(l.pv[0])) << l.pv[0];
        EXPECT_TRUE(allowed(TheBestMove(r.uci))) << r.uci;
    }
    // The list belongs to its "go": the next one searches every move again,
    // and with the book.
    const UciRun r = RunUci("position startpos\ngo depth 2 searchmoves a2a3\nposition startpos\ngo depth 2\n", dir);
    EXPECT_EQ(BestMoves(r.uci), "bestmove a2a3\nbestmove e2e4\n");
}

TEST(UciSearchMoves, MultiPvShowsEachListedMoveOnce) {
    const UciRun r = RunUci(
        "setoption name OwnBook value false\nsetoption name MultiPV value 3\n"
        "position startpos\ngo depth 2 searchmoves b1c3 g1f3\n");
    EXPECT_EQ(Only(r.uci, {"info string"}), "info string MultiPV 3 is more than the 2 legal moves: showing all 2\n");
    const std::vector<InfoLine> lines = InfoLines(r.uci);
    ASSERT_EQ(lines.size(), 4u) << r.uci;
    for (size_t i = 0; i < lines.size(); i += 2) {
        std::vector<std::string> firsts = {lines[i].pv[0], lines[i + 1].pv[0]};
        std::sort(firsts.begin(), firsts.end());
        EXPECT_EQ(firsts, (std::vector<std::string>{"b1c3", "g1f3"}));
    }
}

// ---- position -------------------------------------------------------------

TEST(UciPosition, RefusedCommandsKeepTheLastGoodPosition) {
    struct Case {
        std::string command;
        std::string reply;
    };
    const std::string one = kOneMove;
    const std::vector<Case> cases = {
        {"position fen 8/8/8 w - - 0 1", "malformed FEN (placement must have 8 ranks of 8 squares)"},
        {"position fen 7k/8/8/8/8/8/6q1/7KK w - - 0 1", "malformed FEN (rank longer than 8 squares)"},
        {"position fen 7k/8/8/8/8/8/6q1/7X w - - 0 1", "malformed FEN (bad character in the placement)"},
        {"position fen 7k/8/8/8/8/8/6q1/7K w", "malformed FEN (expected 4 to 6 fields)"},
        {"position fen 7k/8/8/8/8/8/6q1/7K x - - 0 1", "malformed FEN (side to move must be w or b)"},
        {"position fen 7k/8/8/8/8/8/6q1/7K w KQx - 0 1", "malformed FEN (bad castling field)"},
        {"position fen 7k/8/8/8/8/8/6q1/7K w KK - 0 1", "malformed FEN (bad castling field)"},
        {"position fen 7k/8/8/8/8/8/6q1/7K w - e9 0 1", "malformed FEN (bad en-passant field)"},
        {"position fen 7k/8/8/8/8/8/6q1/7K w - - -1 1", "malformed FEN (bad half-move clock)"},
        {"position fen 7k/8/8/8/8/8/6q1/7K w - - 0 x", "malformed FEN (bad move number)"},
        {"position fen 8/8/8/8/8/8/6q1/7K w - - 0 1", "malformed FEN (each side needs exactly one king)"},
        {"position fen 7k/8/8/8/8/8/6q1/6PK w - - 0 1", "malformed FEN (pawn on the first or last rank)"},
        {"position fen QQQQQQQQ/QQ6/8/8/8/8/8/k6K w - - 0 1", "malformed FEN (too many pieces)"},
        {"position fen 7k/8/8/8/8/8/8/K6Q w - - 0 1",
         "illegal position (the side not to move is in check): position unchanged"},
        {"position startpos e2e4", "position: unexpected word, position unchanged: e2e4"},
        {"position startpos moves e2e5", "illegal move, position unchanged: e2e5"},
        {"position startpos moves e2e4q", "illegal move, position unchanged: e2e4q"},
        {"position startpos moves e2e4 e7e5 xyz", "illegal move, position unchanged: xyz"},
        {"position startpos moves e2e4 e7e5 e1e2 e8e7 a1a1", "illegal move, position unchanged: a1a1"},
        // Same base as the good position: the new moves are played on it and
        // taken back again when one fails.
        {"position fen " + one + " moves h1h2", "illegal move, position unchanged: h1h2"},
        {"position fen " + one + " moves h1g2 h8g7 g2g3 g7g7", "illegal move, position unchanged: g7g7"},
    };
    std::string input = "position fen " + one + "\n";
    std::string expected;
    for (const Case& c : cases) {
        input += c.command + "\ngo depth 1\n";
        const std::string reply = c.reply.rfind("malformed", 0) == 0 ? c.reply + ": position unchanged" : c.reply;
        expected += "info string " + reply + "\nbestmove h1g2\n";
    }
    const UciRun r = RunUci(input);
    EXPECT_EQ(Only(r.uci, {"info string", "bestmove"}), expected);
}

TEST(UciPosition, SetsUpFenAndStartposWithTheirMoves) {
    std::string shuffles;
    for (int i = 0; i < 200; ++i) shuffles += " g1f3 g8f6 f3g1 f6g8";
    struct Case {
        std::string command;
        std::string best;
    };
    const std::vector<Case> cases = {
        {std::string("position fen ") + kOneMoveBlack, "a8b7"},
        {std::string("position fen ") + kOneMove, "h1g2"},
        // Four fields are enough; extra blanks and upper-case moves are read.
        {"position   fen 7k/8/8/8/8/8/6q1/7K w -  -", "h1g2"},
        // From a position the move list leads to the one-move position.
        {"position fen 7k/8/8/8/8/8/q7/7K b - - 0 1 moves A2B2 h1g1 b2g2", "g1g2"},
        {std::string("position fen ") + kMateInOne, "a1a8"},
        {"ucinewgame", "white"},
        {"position startpos moves e2e4", "black"},
        // Longer than the game history holds: it starts again on the way.
        {"position startpos moves" + shuffles + " e2e4", "black"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const UciRun r = RunUci(c.command + "\ngo depth 2\n");
        EXPECT_EQ(Count(Only(r.uci, {"info string"}), "info string"), 0) << r.uci;
        const std::string best = TheBestMove(r.uci);
        if (c.best == "white")
            EXPECT_TRUE(IsStartMove(best)) << best;
        else if (c.best == "black")
            EXPECT_TRUE(best.size() == 4 && (best[1] == '7' || best[1] == '8')) << best;
        else
            EXPECT_EQ(best, c.best);
    }
}

// ---- go: limits and results -------------------------------------------------

TEST(UciGo, ReportsEachIterationThenTheMoveOfItsLine) {
    const UciRun r = RunUci("position startpos moves e2e4 e7e5\ngo depth 4\n");
    const std::regex info("info depth (\\d+) score cp -?\\d+ nodes (\\d+) nps \\d+ time \\d+ hashfull \\d+ pv( [a-h][1-8][a-h][1-8][nbrq]?)+");
    const std::vector<std::string> lines = Lines(r.uci.substr(Identity().size()));
    ASSERT_EQ(lines.size(), 7u) << r.uci;  // 4 iterations, the move, the exit lines
    long long last_nodes = 0;
    for (int d = 1; d <= 4; ++d) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[d - 1], m, info)) << lines[d - 1];
        EXPECT_EQ(std::stoi(m[1]), d);
        EXPECT_GT(std::stoll(m[2]), last_nodes);  // nodes count up over the iterations
        last_nodes = std::stoll(m[2]);
    }
    const std::string first_pv_move = lines[3].substr(lines[3].find(" pv ") + 4, 4);
    EXPECT_EQ(lines[4], "bestmove " + first_pv_move);
}

TEST(UciGo, MateScoresAreInMoves) {
    const UciRun win = RunUci(std::string("position fen ") + kMateInOne + "\ngo depth 3\n");
    const std::vector<std::string> w = Lines(Only(win.uci, {"info depth 3"}));
    ASSERT_EQ(w.size(), 1u) << win.uci;
    EXPECT_NE(w[0].find(" score mate 1 "), std::string::npos) << w[0];
    EXPECT_EQ(TheBestMove(win.uci), "a1a8");

    const UciRun loss = RunUci(std::string("position fen ") + kMatedInOne + "\ngo depth 3\n");
    const std::vector<std::string> l = Lines(Only(loss.uci, {"info depth 3"}));
    ASSERT_EQ(l.size(), 1u) << loss.uci;
    EXPECT_NE(l[0].find(" score mate -1 "), std::string::npos) << l[0];
    EXPECT_NE(l[0].find(" pv a8b8 h1h8"), std::string::npos) << l[0];
}

// Any depth, also without a legal move, answers with one best move and stays
// inside the engine's arrays (the sanitizer build runs this too).
TEST(UciGo, AnyDepthInAnyPosition) {
    struct Case {
        const char* fen;
        const char* go;
        std::string output;  // info and bestmove lines, times masked
    };
    const std::vector<Case> cases = {
        {kMated, "go depth 0", "info depth 0 score mate 0\nbestmove 0000\n"},
        {kMated, "go depth 1000", "info depth 0 score mate 0\nbestmove 0000\n"},
        {kMated, "go depth -7", "info depth 0 score mate 0\nbestmove 0000\n"},
        {kStalemate, "go depth 0", "info depth 0 score cp 0\nbestmove 0000\n"},
        {kStalemate, "go depth 1000", "info depth 0 score cp 0\nbestmove 0000\n"},
        {kStalemate, "go nodes 1", "info depth 0 score cp 0\nbestmove 0000\n"},
        {kMated, "go infinite", "info depth 0 score mate 0\nbestmove 0000\n"},  // ended by the input's end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " / " + c.go);
        const UciRun r = RunUci(std::string("position fen ") + c.fen + "\n" + c.go + "\n");
        EXPECT_EQ(MaskTimes(Only(r.uci, {"info", "bestmove"})), c.output);
        EXPECT_EQ(r.exit_code, 0);
    }
    // Below one ply it searches one; far beyond the 32 plies the node limit ends it.
    const UciRun zero = RunUci(std::string("position fen ") + kOneMove + "\ngo depth 0\ngo depth -3\n");
    EXPECT_EQ(Count(zero.uci, "info depth 1 "), 2) << zero.uci;
    EXPECT_EQ(Count(zero.uci, "info depth 2 "), 0) << zero.uci;
    EXPECT_EQ(BestMoves(zero.uci), "bestmove h1g2\nbestmove h1g2\n");
    const UciRun deep = RunUci("position startpos moves e2e4\ngo depth 1000 nodes 40000\n");
    EXPECT_GE(Count(deep.uci, "info depth "), 1) << deep.uci;
    EXPECT_EQ(Count(deep.uci, "bestmove "), 1) << deep.uci;
}

TEST(UciGo, SearchCutBeforeItsFirstMoveStillSendsALegalMove) {
    // "nodes 1" stops the search at its root, before any move was searched.
    const UciRun one = RunUci(std::string("position fen ") + kOneMove + "\ngo nodes 1\n");
    EXPECT_EQ(Only(one.uci, {"info", "bestmove"}), "bestmove h1g2\n");
    const UciRun start = RunUci("position startpos\ngo nodes 1\ngo wtime 0 btime 0\ngo wtime -50 btime 10 movestogo 1\n");
    const std::vector<std::string> best = Lines(BestMoves(start.uci));
    ASSERT_EQ(best.size(), 3u) << start.uci;
    for (const std::string& b : best) EXPECT_TRUE(IsStartMove(b.substr(9))) << b;
}

TEST(UciGo, TimedSearchesEndByThemselves) {
    const UciRun r = RunUci(
        "position startpos\ngo movetime 100\n"
        "position startpos moves e2e4\ngo wtime 2000 btime 2000 winc 100 binc 100\n"
        "position startpos moves e2e4 e7e5\ngo wtime 500 btime 500 movestogo 3\n"
        "go depth 3 movetime 100000\n");
    const std::vector<std::string> best = Lines(BestMoves(r.uci));
    ASSERT_EQ(best.size(), 4u) << r.uci;
    EXPECT_TRUE(IsStartMove(best[0].substr(9))) << best[0];
    EXPECT_EQ(Count(Only(r.uci, {"info string"}), "info string"), 0) << r.uci;
}

// ---- Input while searching ---------------------------------------------------

TEST(UciSearchInput, StopEndsAnInfiniteSearch) {
    // "stop" is already waiting when the search starts: the poll must find it.
    const UciRun r = RunUci("position startpos\ngo infinite\nstop\nisready\n");
    EXPECT_TRUE(IsStartMove(TheBestMove(r.uci))) << r.uci;
    const size_t best = r.uci.find("bestmove");
    EXPECT_EQ(r.uci.substr(r.uci.find('\n', best) + 1), "readyok\n" + kExitLines);
}

TEST(UciSearchInput, StopArrivingLaterThroughAPipeEndsTheSearch) {
    // As from an interface: the search is running when "isready" and "stop" come.
    const auto dir = testutil::TempDir();
    const std::string cmd = "cd '" + dir.string() +
                            "' && (printf 'uci\\nposition startpos\\ngo infinite\\n'; sleep 1; printf 'isready\\n';"
                            " sleep 0.2; printf 'stop\\n'; sleep 0.5; printf 'isready\\n') | timeout 60 '" SKERRY_PROGRAM
                            "' > stdout.txt 2> stderr.txt";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string out = testutil::ReadFile(dir / "stdout.txt");
    const std::string uci = out.substr(std::min(out.size(), out.find("id name")));
    const std::vector<std::string> tail = Lines(Only(uci, {"readyok", "bestmove"}));
    ASSERT_EQ(tail.size(), 3u) << uci;
    EXPECT_EQ(tail[0], "readyok");
    EXPECT_TRUE(IsStartMove(tail[1].substr(9))) << tail[1];
    EXPECT_EQ(tail[2], "readyok");
    // A second of searching completes iterations. The move need not be the
    // last reported line's: the iteration that "stop" cuts short may already
    // have found a better root move, which it plays without a line of its own.
    const std::vector<std::string> infos = Lines(Only(uci, {"info depth"}));
    ASSERT_FALSE(infos.empty()) << uci;
    EXPECT_TRUE(IsStartMove(infos.back().substr(infos.back().find(" pv ") + 4, 4))) << infos.back();
}

TEST(UciSearchInput, IsreadyIsAnsweredWhileSearching) {
    const UciRun r = RunUci("position startpos\ngo infinite\nisready\nstop\n");
    const size_t ready = r.uci.find("readyok\n");
    const size_t best = r.uci.find("bestmove ");
    ASSERT_NE(ready, std::string::npos) << r.uci;
    ASSERT_NE(best, std::string::npos) << r.uci;
    EXPECT_LT(ready, best);
    EXPECT_EQ(Count(r.uci, "bestmove "), 1);
}

TEST(UciSearchInput, QuitEndsTheRunAtOnce) {
    const UciRun r = RunUci("position startpos\ngo infinite\nquit\nisready\n");
    EXPECT_EQ(Count(r.uci, "bestmove"), 0) << r.uci;
    EXPECT_EQ(Count(r.uci, "readyok"), 0) << r.uci;
    EXPECT_EQ(r.uci.substr(r.uci.size() - kExitLines.size()), kExitLines);
    EXPECT_EQ(r.exit_code, 0);
}

TEST(UciSearchInput, EndOfInputEndsAnInfiniteSearchWithItsMove) {
    const UciRun r = RunUci("position startpos\ngo infinite\n");
    EXPECT_TRUE(IsStartMove(TheBestMove(r.uci))) << r.uci;
    EXPECT_EQ(r.exit_code, 0);
}

TEST(UciSearchInput, InfiniteWaitsForStopEvenWhenTheSearchIsOver) {
    const UciRun r = RunUci(std::string("position fen ") + kMated + "\ngo infinite\nisready\nstop\nisready\n");
    EXPECT_EQ(r.uci, Identity() + "info depth 0 score mate 0\nreadyok\nbestmove 0000\nreadyok\n" + kExitLines);
}

TEST(UciSearchInput, CommandsSentDuringASearchRunAfterIt) {
    // The second "stop" belongs to the second search: it must not end the first one early.
    const UciRun r = RunUci(std::string("position startpos\ngo infinite\nstop\nposition fen ") + kOneMove +
                            "\ngo infinite\nisready\nstop\n");
    const std::vector<std::string> best = Lines(BestMoves(r.uci));
    ASSERT_EQ(best.size(), 2u) << r.uci;
    EXPECT_TRUE(IsStartMove(best[0].substr(9))) << best[0];
    EXPECT_EQ(best[1], "bestmove h1g2");
    EXPECT_EQ(Count(r.uci, "readyok"), 1);
}

TEST(UciSearchInput, PonderWaitsForPonderhitOrStop) {
    const UciRun hit = RunUci("position startpos\ngo ponder wtime 1000 btime 1000\nponderhit\n");
    EXPECT_TRUE(IsStartMove(TheBestMove(hit.uci))) << hit.uci;
    const UciRun stop = RunUci("position startpos\ngo ponder\nstop\n");
    EXPECT_TRUE(IsStartMove(TheBestMove(stop.uci))) << stop.uci;
}

// ---- Urgent commands behind queued lines, from a pipe ---------------------------
// As an interface drives the engine: one line at a time, each a little after
// the one before, with the answers read as they come.

using Clock = std::chrono::steady_clock;

struct PipeSession {
    pid_t pid = -1;
    int to_engine = -1;
    int from_engine = -1;
    std::string output;
    size_t matched = 0;  // output up to here was matched by an earlier wait
    bool closed = false;
};

void StartSession(PipeSession& s, const std::filesystem::path& dir) {
    s.pid = testutil::SpawnOnPipes(dir, s.to_engine, s.from_engine);
    ASSERT_GE(s.pid, 0);
}

void Send(PipeSession& s, const std::string& line) {
    const std::string text = line + "\n";
    EXPECT_EQ(write(s.to_engine, text.data(), text.size()), static_cast<ssize_t>(text.size())) << line;
}

// Reads what the engine writes for up to `timeout_ms`; false once it has
// closed its output.
bool ReadFor(PipeSession& s, int timeout_ms) {
    if (s.closed) return false;
    pollfd p{s.from_engine, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return true;
    char chunk[4096];
    const ssize_t n = read(s.from_engine, chunk, sizeof chunk);
    if (n <= 0) {
        s.closed = true;
        return false;
    }
    s.output.append(chunk, static_cast<size_t>(n));
    return true;
}

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Waits for a whole line starting with `prefix` that comes after the last
// one matched. Returns the milliseconds it took, or -1 after `timeout_ms`.
double WaitForLine(PipeSession& s, const std::string& prefix, int timeout_ms = 5000) {
    const auto start = Clock::now();
    for (;;) {
        for (size_t at = s.matched; (at = s.output.find(prefix, at)) != std::string::npos; ++at) {
            const size_t end = s.output.find('\n', at);
            if ((at == 0 || s.output[at - 1] == '\n') && end != std::string::npos) {
                s.matched = end + 1;
                return MillisecondsSince(start);
            }
        }
        const double waited = MillisecondsSince(start);
        if (waited >= timeout_ms || !ReadFor(s, static_cast<int>(std::min(50.0, timeout_ms - waited)) + 1)) return -1;
    }
}

// Waits for the engine to end by itself (within `timeout_ms`, else it is
// killed). Returns its exit code, or -1; `ms` is the time it took.
int WaitForExit(PipeSession& s, int timeout_ms, double& ms) {
    const auto start = Clock::now();
    while (MillisecondsSince(start) < timeout_ms && ReadFor(s, 20)) {
    }
    ms = MillisecondsSince(start);
    int status = 0;
    while (waitpid(s.pid, &status, WNOHANG) == 0) {
        if (MillisecondsSince(start) >= timeout_ms) {
            kill(s.pid, SIGKILL);
            waitpid(s.pid, &status, 0);
            ms = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    close(s.to_engine);
    close(s.from_engine);
    return ms >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Ends a session that is still running: end of input, as an interface that
// goes away.
int EndSession(PipeSession& s) {
    close(s.to_engine);
    s.to_engine = open("/dev/null", O_WRONLY);
    double ms = 0;
    return WaitForExit(s, 10000, ms);
}

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The acceptance bound is far lower; this one only keeps a loaded machine
// from failing the test.
constexpr double kAnswerBoundMs = 1000;

TEST(UciSearchInput, StopIsreadyAndQuitActBehindQueuedLines) {
    struct Case {
        std::string position;  // the searched position
        std::string queued;    // a line that must wait for the best move
        std::string urgent;    // sent after it
    };
    const std::string hash_refused = "info string Hash must be 1 to 4096 MB: kept 4";
    const std::vector<Case> cases = {
        {"position startpos", "position startpos moves e2e4", "stop"},
        {"position startpos", "setoption name Hash value 0", "stop"},
        {"position startpos", "position startpos moves e2e4", "isready"},
        {"position startpos", "setoption name Hash value 0", "isready"},
        {"position startpos", "position startpos moves e2e4", "quit"},
        {"position startpos", "setoption name Hash value 0", "quit"},
        // The search itself is already over and the driver only waits for "stop".
        {std::string("position fen ") + kMated, "position startpos moves e2e4", "stop"},
        {std::string("position fen ") + kMated, "setoption name Hash value 0", "isready"},
    };
    for (const Case& c : cases) {
        const std::string name = c.urgent + " behind \"" + c.queued + "\" (" + c.position.substr(9, 8) + ")";
        SCOPED_TRACE(name);
        const auto dir = testutil::TempDir();
        PipeSession s;
        StartSession(s, dir);
        Send(s, "uci");
        ASSERT_GE(WaitForLine(s, "uciok"), 0) << s.output;
        Send(s, c.position);
        Send(s, "go infinite");
        Pause(300);
        Send(s, c.queued);
        Pause(100);
        Send(s, c.urgent);
        const bool moves_queued = c.queued.rfind("position", 0) == 0;

        double ms = 0;
        if (c.urgent == "quit") {
            const int code = WaitForExit(s, 5000, ms);
            std::printf("[ latency  ] %s: the run ended after %.2f ms\n", name.c_str(), ms);
            EXPECT_GE(ms, 0) << "no end after quit:\n" << s.output;
            EXPECT_LE(ms, kAnswerBoundMs);
            EXPECT_EQ(code, 0);
            // The search is abandoned without its move, and nothing queued runs.
            EXPECT_EQ(Count(s.output, "bestmove"), 0) << s.output;
            EXPECT_EQ(Count(s.output, hash_refused), 0) << s.output;
            EXPECT_EQ(s.output.substr(s.output.size() - std::min(s.output.size(), kExitLines.size())), kExitLines);
            continue;
        }
        if (c.urgent == "isready") {
            ms = WaitForLine(s, "readyok", 5000);
            std::printf("[ latency  ] %s: readyok after %.2f ms\n", name.c_str(), ms);
            EXPECT_GE(ms, 0) << "no readyok:\n" << s.output;
            EXPECT_LE(ms, kAnswerBoundMs);
            if (ms < 0) {
                EndSession(s);
                continue;
            }
            // The search goes on meanwhile, until "stop".
            EXPECT_EQ(Count(s.output, "bestmove"), 0) << s.output;
            Send(s, "stop");
        }
        ms = WaitForLine(s, "bestmove ", 5000);
        std::printf("[ latency  ] %s: bestmove after %.2f ms\n", name.c_str(), ms);
        EXPECT_GE(ms, 0) << "no bestmove:\n" << s.output;
        EXPECT_LE(ms, kAnswerBoundMs);
        if (ms < 0) {
            EndSession(s);
            continue;
        }
        // The queued line runs after the best move, and in order.
        const size_t best = s.output.find("bestmove ");
        Send(s, "isready");
        EXPECT_GE(WaitForLine(s, "readyok", 5000), 0) << s.output;
        if (moves_queued) {
            Send(s, "go depth 1");
            EXPECT_GE(WaitForLine(s, "bestmove ", 5000), 0) << s.output;
        }
        EXPECT_EQ(EndSession(s), 0);
        EXPECT_EQ(testutil::WithoutBookNotFound(testutil::ReadFile(dir / "stderr.txt")), "");
        const std::vector<std::string> best_moves = Lines(BestMoves(s.output));
        ASSERT_EQ(best_moves.size(), moves_queued ? 2u : 1u) << s.output;
        if (c.position == "position startpos") {
            EXPECT_TRUE(IsStartMove(best_moves[0].substr(9))) << best_moves[0];
        } else {
            EXPECT_EQ(best_moves[0], "bestmove 0000");
        }
        if (moves_queued) {
            // The second search was Black's, after 1. e4.
            const std::string reply = best_moves[1].substr(9);
            EXPECT_TRUE(reply[1] == '7' || reply[1] == '8') << reply;
        } else {
            const size_t refused = s.output.find(hash_refused);
            EXPECT_NE(refused, std::string::npos) << s.output;
            EXPECT_GT(refused, best) << s.output;
        }
    }
}

// ---- Same numbers as the xboard driver ----------------------------------------

struct Iteration {
    int depth = 0;
    std::string score;  // "cp N" or "mate N"
    long long nodes = 0;
    std::string pv;
};

std::string UciScore(long long raw) {
    if (raw > 9000) return "mate " + std::to_string((10000 - raw + 1) / 2);
    if (raw < -9000) return "mate " + std::to_string(-(10000 + raw) / 2);
    return "cp " + std::to_string(raw);
}

// Each search of an xboard run: its thinking lines (nodes per iteration) and move.
std::vector<std::pair<std::vector<Iteration>, std::string>> XboardSearches(const std::string& out) {
    std::vector<std::pair<std::vector<Iteration>, std::string>> searches(1);
    const std::regex thinking("(\\d+) (-?\\d+) \\d+ (\\d+)((?: \\S+)*)");
    for (const std::string& line : Lines(out)) {
        std::smatch m;
        if (std::regex_match(line, m, thinking)) {
            searches.back().first.push_back({std::stoi(m[1]), UciScore(std::stoll(m[2])), std::stoll(m[3]), m[4]});
        } else if (line.rfind("move ", 0) == 0) {
            searches.back().second = line.substr(5);
            searches.emplace_back();
        }
    }
    searches.pop_back();
    return searches;
}

// The same from a UCI run, with its cumulative node counts turned into
// counts per iteration.
std::vector<std::pair<std::vector<Iteration>, std::string>> UciSearches(const std::string& out) {
    std::vector<std::pair<std::vector<Iteration>, std::string>> searches(1);
    const std::regex info("info depth (\\d+) score ((?:cp|mate) -?\\d+) nodes (\\d+) nps \\d+ time \\d+ hashfull \\d+ pv((?: \\S+)*)");
    long long before = 0;
    for (const std::string& line : Lines(out)) {
        std::smatch m;
        if (std::regex_match(line, m, info)) {
            const long long total = std::stoll(m[3]);
            searches.back().first.push_back({std::stoi(m[1]), m[2], total - before, m[4]});
            before = total;
        } else if (line.rfind("bestmove ", 0) == 0) {
            searches.back().second = line.substr(9);
            searches.emplace_back();
            before = 0;
        }
    }
    searches.pop_back();
    return searches;
}

void ExpectSameSearches(const std::string& xboard_out, const std::string& uci_out, size_t count) {
    const auto xb = XboardSearches(xboard_out);
    const auto uci = UciSearches(uci_out);
    ASSERT_EQ(xb.size(), count) << xboard_out;
    ASSERT_EQ(uci.size(), count) << uci_out;
    for (size_t s = 0; s < count; ++s) {
        SCOPED_TRACE("search " + std::to_string(s + 1));
        ASSERT_EQ(xb[s].first.size(), uci[s].first.size());
        for (size_t i = 0; i < xb[s].first.size(); ++i) {
            EXPECT_EQ(xb[s].first[i].depth, uci[s].first[i].depth);
            EXPECT_EQ(xb[s].first[i].score, uci[s].first[i].score);
            EXPECT_EQ(xb[s].first[i].nodes, uci[s].first[i].nodes);
            EXPECT_EQ(xb[s].first[i].pv, uci[s].first[i].pv);
        }
        EXPECT_EQ(xb[s].second, uci[s].second);
    }
}

TEST(UciAgainstXboard, SameNumbersOverAGameOfSearches) {
    // Under xboard the engine plays three moves in a row ("go" for whichever
    // side is to move); under UCI the same positions come as move lists.
    const auto xb = testutil::RunProgram("xboard\nprotover 2\nnew\nforce\ne2e4\ne7e5\nsd 4\ngo\ngo\ngo\nquit\n");
    const auto xb_searches = XboardSearches(xb.output);
    ASSERT_EQ(xb_searches.size(), 3u) << xb.output;
    const std::string m1 = xb_searches[0].second;
    const std::string m2 = xb_searches[1].second;
    const UciRun uci = RunUci("ucinewgame\nposition startpos moves e2e4 e7e5\ngo depth 4\n"
                              "position startpos moves e2e4 e7e5 " + m1 + "\ngo depth 4\n"
                              "position startpos moves e2e4 e7e5 " + m1 + " " + m2 + "\ngo depth 4\n");
    ExpectSameSearches(xb.output, uci.uci, 3);
}

TEST(UciAgainstXboard, SameNumbersAfterCastlingEnPassantAndPromotion) {
    const std::vector<std::string> moves = {"e2e4", "d7d5", "e4e5", "f7f5", "e5f6", "e7e6", "f6g7", "f8e7",
                                            "g7h8n", "d8d6", "g1f3", "b8c6", "f1b5", "c8d7", "e1g1", "e8c8"};
    std::string xb_input = "xboard\nprotover 2\nnew\nforce\n";
    std::string uci_input = "position startpos moves";
    for (const std::string& m : moves) {
        xb_input += m + "\n";
        uci_input += " " + m;
    }
    const auto xb = testutil::RunProgram(xb_input + "sd 4\ngo\nquit\n");
    EXPECT_EQ(Count(xb.output, "Error"), 0) << xb.output;
    const UciRun uci = RunUci(uci_input + "\ngo depth 4\n");
    EXPECT_EQ(Count(Only(uci.uci, {"info string"}), "info string"), 0) << uci.uci;
    ExpectSameSearches(xb.output, uci.uci, 1);
}

// ---- Time allotment -------------------------------------------------------------
// Checked against what the clock means rather than against the formula.

TEST(UciTime, ClockAllotmentKeepsTheGameOnTheClock) {
    const std::vector<long long> clocks = {1, 2, 10, 50, 100, 300, 700, 1000, 5000, 60000, 3600000};
    const std::vector<long long> increments = {0, 100, 1000, 30000};
    long long previous = 0;
    for (long long remaining : clocks) {
        for (long long inc : increments) {
            for (long long mtg : {0LL, 1LL, 2LL, 10LL, 40LL, 1000LL}) {
                SCOPED_TRACE(std::to_string(remaining) + " " + std::to_string(inc) + " " + std::to_string(mtg));
                const long long b = UciClockBudget(remaining, inc, mtg);
                // The search always gets a millisecond, and the increment only
                // arrives after the move: the move itself never takes the clock.
                EXPECT_GE(b, 1);
                if (remaining >= 2) {
                    EXPECT_LT(b, remaining);
                }
                // From a second on the interface keeps its own few tens of milliseconds.
                if (remaining >= 1000) {
                    EXPECT_LE(b + 40, remaining);
                }
                // The moves to go all fit at this rate, increments included
                // (a game without a control: twenty moves at least).
                const long long moves = mtg == 0 ? 20 : mtg;
                if (remaining >= 50 && moves <= 40) {
                    EXPECT_LE(moves * b, remaining + (moves - 1) * inc);
                }
            }
        }
        // More time never means less of it for the move.
        const long long plain = UciClockBudget(remaining, 0, 0);
        EXPECT_GE(plain, previous);
        previous = plain;
        // An increment is used.
        if (remaining >= 1000) {
            EXPECT_GT(UciClockBudget(remaining, 1000, 0), plain) << remaining;
        }
    }
    // No time at all, or less than none: the least possible.
    EXPECT_EQ(UciClockBudget(0, 5000, 0), 1);
    EXPECT_EQ(UciClockBudget(-300, 0, 0), 1);
}

TEST(UciTime, MovetimeIsNeverExceededAndMostlyUsed) {
    long long previous = 0;
    for (long long t : {1LL, 5LL, 100LL, 500LL, 1000LL, 3000LL, 10000LL, 60000LL}) {
        SCOPED_TRACE(t);
        const long long b = UciMovetimeBudget(t);
        EXPECT_GE(b, 1);
        if (t >= 2) {
            EXPECT_LT(b, t);
        }
        // The interface's own budget: at most half of it is kept back.
        EXPECT_GE(2 * b, t);
        if (t >= 10000) {
            EXPECT_GE(10 * b, 9 * t);
        }
        EXPECT_GE(b, previous);
        previous = b;
    }
    EXPECT_EQ(UciMovetimeBudget(0), 1);
    EXPECT_EQ(UciMovetimeBudget(-20), 1);
}

// ---- Pondering, from a pipe -------------------------------------------------------

// The last "bestmove" line matched so far.
std::string LastBestMove(const PipeSession& s) {
    const std::string seen = s.output.substr(0, s.matched);
    const size_t at = seen.rfind("bestmove ");
    return at == std::string::npos ? "" : seen.substr(at, seen.find('\n', at) - at);
}

TEST(UciPonder, PonderhitStartsTheClockAndStopEndsAPonderSearch) {
    const auto dir = testutil::TempDir();
    PipeSession s;
    StartSession(s, dir);
    Send(s, "uci");
    ASSERT_GE(WaitForLine(s, "uciok"), 0) << s.output;
    Send(s, "setoption name OwnBook value false");
    Send(s, "setoption name Ponder value true");
    Send(s, "position startpos moves e2e4 e7e5");
    Send(s, "go ponder movetime 200");
    // While pondering the clock does not count: no move long after 200 ms.
    EXPECT_LT(WaitForLine(s, "bestmove", 1500), 0) << s.output;
    Send(s, "ponderhit");
    // From the ponderhit on the search is timed and ends by itself.
    EXPECT_GE(WaitForLine(s, "bestmove", 5000), 0) << s.output;
    EXPECT_TRUE(std::regex_match(LastBestMove(s), std::regex("bestmove [a-h][1-8][a-h][1-8] ponder [a-h][1-8][a-h][1-8]")))
        << s.output;

    // A ponder search whose iterations are all done still waits; "stop" gets its move.
    Send(s, "go ponder depth 3");
    EXPECT_LT(WaitForLine(s, "bestmove", 700), 0) << s.output;
    Send(s, "stop");
    EXPECT_GE(WaitForLine(s, "bestmove", 5000), 0) << s.output;
    EXPECT_NE(LastBestMove(s).find(" ponder "), std::string::npos) << s.output;

    // And one stopped in the middle of an iteration.
    Send(s, "go ponder");
    Pause(300);
    Send(s, "stop");
    EXPECT_GE(WaitForLine(s, "bestmove", 5000), 0) << s.output;
    EXPECT_TRUE(std::regex_match(LastBestMove(s), std::regex("bestmove [a-h][1-8][a-h][1-8]( ponder [a-h][1-8][a-h][1-8])?")))
        << s.output;
    Send(s, "quit");
    double ms = 0;
    EXPECT_EQ(WaitForExit(s, 10000, ms), 0);
}

// ---- Move Overhead ----------------------------------------------------------------

// The option is the margin's fixed part, for every allotment the time manager makes.
TEST(UciTime, MoveOverheadIsTheFixedPartOfTheMargin) {
    const int saved = move_overhead_ms;
    struct Case {
        int overhead;
        long long movetime;
        int budget;  // movetime less the larger of the overhead and a twentieth, at most half of it
    };
    const std::vector<Case> cases = {
        {0, 1000, 950},    {300, 1000, 700},  {900, 1000, 500}, {0, 10000, 9500},
        {2000, 10000, 8000}, {500, 100, 50}, {50, 100, 50},    {40, 100, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.overhead) + " ms overhead, movetime " + std::to_string(c.movetime));
        move_overhead_ms = c.overhead;
        EXPECT_EQ(UciMovetimeBudget(c.movetime), c.budget);
        EXPECT_EQ(TimeMarginMs(c.movetime), std::max<long long>(c.overhead, c.movetime / 20));
    }
    // The clock's allotment: one second for the last move before the control
    // is a quarter of it, unless the overhead leaves less.
    move_overhead_ms = 0;
    EXPECT_EQ(UciClockBudget(1000, 0, 1), 250);
    move_overhead_ms = 900;
    EXPECT_EQ(UciClockBudget(1000, 0, 1), 142);
    // xboard's allotment shares the margin (its driver never changes it).
    move_overhead_ms = 980;
    EXPECT_EQ(XboardTimeBudget(100, 0), 20);
    move_overhead_ms = saved;
}

}  // namespace
