// Whole-program transcripts of the console shell: start-up, the command
// table, move entry and its messages, game ends, undo, loading, the
// computer's turn, and input that must never stop or corrupt the program.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <regex>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

using namespace shelltest;
using testutil::RunProgram;

std::string FixturePath(const char* name) { return testutil::Fixture(std::string("console/") + name).string(); }

const std::string kIllegal = "Illegal Move\n";
const std::string kInCheck = "That move would leave your king in check!\n";
const std::string kTooLong = "Word too long (more than 255 characters) - ignored.\n";
const std::string kFenPrompt = "FEN position file: ";

constexpr const Ranks& kAfterE4 = kAfterE4Ranks;

TEST(ShellStartup, BannerStartupLinesAndExitLines) {
    // "exit", end of input, and end of input after blank space all end the
    // run the same way, with the exit actions' lines.
    for (const char* input : {"exit\n", "", "  \n\t\n", "exit"}) {
        const auto r = RunProgram(input);
        EXPECT_EQ(r.output, Startup() + kPrompt + kExitLines) << "input: " << input;
        EXPECT_EQ(r.exit_code, 0) << "input: " << input;
    }
}

// The missing book is said on standard error, unchanged, so that an
// interface reading the output does not take the engine for one that failed
// to start. When one pipe takes both streams, as xboard's does, the line
// waits for the first word: the console gets it unchanged, the UCI driver
// as an info string, the xboard driver not at all (xboard takes such a line
// for a failed start whenever it comes).
TEST(ShellStartup, TheMissingBookIsSaidApartFromTheOutput) {
    const std::string line = testutil::BookNotFoundLine();
    const auto separate = RunProgram("exit\n");
    EXPECT_EQ(separate.output, Startup() + kPrompt + kExitLines);
    EXPECT_EQ(separate.error, line);
    struct Case {
        const char* input;
        std::string said;  // "": nowhere
    };
    for (const Case& c : {Case{"d\nexit\n", kPrompt + line}, Case{"", kPrompt + line},
                          Case{"uci\nquit\n", "uciok\ninfo string " + line}, Case{"xboard\nquit\n", ""}}) {
        SCOPED_TRACE(c.input);
        const auto dir = testutil::TempDir();
        testutil::WriteFile(dir / "stdin.txt", c.input);
        // Both streams into one pipe.
        const std::string cmd =
            "cd '" + dir.string() + "' && '" SKERRY_PROGRAM "' < stdin.txt 2>&1 | cat > both.txt";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        const std::string both = testutil::ReadFile(dir / "both.txt");
        EXPECT_EQ(both.substr(0, Startup().size() + kPrompt.size()), Startup() + kPrompt);
        const int times = c.said.empty() ? 0 : 1;
        int found = 0;
        for (size_t at = both.find("not found"); at != std::string::npos; at = both.find("not found", at + 1)) ++found;
        EXPECT_EQ(found, times) << both;
        if (times == 1) {
            EXPECT_NE(both.find(c.said), std::string::npos) << both;
        }
    }
}

TEST(ShellStartup, WordsAfterExitAreNeverRead) {
    const auto r = RunProgram("exit\nd\n");
    EXPECT_EQ(r.output, Startup() + kPrompt + kExitLines);
}

// The text of "help" as the Windows build's recorded console session shows
// it (the same in both editions): the output between the first and the
// second prompt of that transcript.
std::string RecordedHelp() {
    const std::string session = testutil::ReadFile(testutil::Fixture("wine/console.in"));
    EXPECT_EQ(session.rfind("help\n", 0), 0u) << "the recorded session no longer starts with help";
    const std::string out = testutil::ReadFile(testutil::Fixture("wine/console.out"));
    const std::size_t first = out.find(kPrompt);
    const std::size_t second = out.find(kPrompt, first + 1);
    if (first == std::string::npos || second == std::string::npos) return "(no help in the recording)";
    return out.substr(first + kPrompt.size(), second - first - kPrompt.size());
}

// The first word of each line of the help between the line starting with
// `heading` and the next empty line; "on\off" names two words.
std::vector<std::string> HelpColumn(const std::string& help, const std::string& heading) {
    std::vector<std::string> words;
    std::istringstream in(help);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        if (!inside) {
            inside = line.rfind(heading, 0) == 0;
            continue;
        }
        if (line.empty()) break;
        std::string word = line.substr(0, line.find_first_of(" \t"));
        const std::size_t slash = word.find('\\');
        if (slash != std::string::npos) {
            words.push_back(word.substr(0, slash));
            word = word.substr(slash + 1);
        }
        words.push_back(word);
    }
    return words;
}

TEST(ShellCommands, HelpTextIsTheRecordedOne) {
    const std::string help = RecordedHelp();
    const auto r = RunProgram("help\nexit\n");
    EXPECT_EQ(r.output, Startup() + kPrompt + help + kPrompt + kExitLines);
}

TEST(ShellCommands, EveryCommandTheHelpListsIsACommand) {
    // A word that is no command goes to move entry and is refused there;
    // each word the help lists must be taken as a command instead.
    const std::string help = RunProgram("help\n").output;
    // Every word of the shell's table is listed, "@" as the example P@d4.
    std::vector<std::string> commands = HelpColumn(help, "Command\t");
    const std::vector<std::string> diagnostics = HelpColumn(help, "Diagnostics\t");
    commands.insert(commands.end(), diagnostics.begin(), diagnostics.end());
    const std::vector<std::string> expected = {
        "new",  "d",    "on",       "off",     "sd",      "st",       "strength", "clear",  "nocastle", "undo", "remove",
        "bench", "load", "makebookpgn", "bookmoves", "xboard", "uci", "help", "exit", "quit",
        "eval", "pawneval", "safe", "movegen", "legalgen", "perft", "zobrist", "ttstats", "clearstats",
        "cleartable", "cross"};
    EXPECT_EQ(commands, expected);
    // "on" lets the computer move at once: a book answers for it.
    testutil::ResetEngine();
    const Move e2e4{12, 28, 0, FLAG_PAWN | FLAG_DOUBLE};
    const std::string book = testutil::BookBytes({{KeyOf(kInitialRanks, WHITE, 15, NO_SQUARE), e2e4.id()}});
    for (const std::string& word : commands) {
        // "load" asks for a file: give it one.
        const std::string input = word == "load" ? "load " + FixturePath("after_e4.fen") + "\n" : word + "\n";
        const auto dir = testutil::TempDir();
        testutil::WriteFile(dir / "iccf10k.skb", book);
        const auto r = RunProgram(input, dir);
        EXPECT_EQ(r.output.find(kIllegal), std::string::npos) << word << "\n" << r.output;
        EXPECT_EQ(r.output.find("Error"), std::string::npos) << word << "\n" << r.output;
        EXPECT_EQ(r.exit_code, 0) << word;
    }
}

TEST(ShellCommands, TheHelpsExampleMovesDoWhatItSays) {
    const std::string help = RunProgram("help\n").output;
    struct Example {
        std::string setup;  // words before the example
        Ranks after;        // the board it leaves
    };
    // The effects the help names: d2 to d4, White castles kingside, a pawn
    // promotes to a rook, a White pawn is put on d4.
    const std::map<std::string, Example> examples = {
        {"d2d4",
         {"", {"rnbqkbnr", "pppppppp", "........", "........", "...P....", "........", "PPP.PPPP", "RNBQKBNR"}}},
        {"e1g1", {"load " + FixturePath("castling.fen"),
                  {"r...k..r", "........", "........", "........", "........", "........", "........", "R....RK."}}},
        {"e7e8r", {"load " + FixturePath("promotion.fen"),
                   {"....R...", "........", "........", ".......k", "........", "........", "........", "....K..."}}},
        {"P@d4", {"clear", {"........", "........", "........", "........", "...P....", "........", "........",
                            "........"}}},
        // The same in SAN: a piece move, a capture, castling and a promotion.
        {"Nf3",
         {"", {"rnbqkbnr", "pppppppp", "........", "........", "........", ".....N..", "PPPPPPPP", "RNBQKB.R"}}},
        {"exd5",
         {"e2e4 d7d5", {"rnbqkbnr", "ppp.pppp", "........", "...P....", "........", "........", "PPPP.PPP",
                        "RNBQKBNR"}}},
        {"O-O", {"load " + FixturePath("castling.fen"),
                 {"r...k..r", "........", "........", "........", "........", "........", "........", "R....RK."}}},
        {"e8=Q", {"load " + FixturePath("promotion.fen"),
                  {"....Q...", "........", "........", ".......k", "........", "........", "........", "....K..."}}},
    };
    const std::vector<std::string> listed = HelpColumn(help, "Example Move\t");
    ASSERT_EQ(listed.size(), examples.size());
    for (const std::string& word : listed) {
        const auto it = examples.find(word);
        ASSERT_NE(it, examples.end()) << "the help lists an example nobody checked: " << word;
        const auto r = RunProgram(it->second.setup + " " + word + " d\n");
        const std::string tail = kPrompt + Diagram(it->second.after) + kPrompt + kExitLines;
        ASSERT_GE(r.output.size(), tail.size()) << word;
        EXPECT_EQ(r.output.substr(r.output.size() - tail.size()), tail) << word << "\n" << r.output;
    }
}

TEST(ShellCommands, BoardDiagramAndSeveralWordsOnOneLine) {
    const auto r = RunProgram("d e2e4 d\n");
    EXPECT_EQ(r.output, Startup() + kPrompt + Diagram(kInitialRanks) + Prompts(2) + Diagram(kAfterE4) + kPrompt +
                            kExitLines);
}

TEST(ShellCommands, CommandWordsAreCaseSensitive) {
    // EXIT, New and D are no commands: the SAN reader resolves nothing from
    // them (it may say why in a line of its own) and move entry refuses them.
    const auto r = RunProgram("EXIT New D d\n");
    const std::string start = Startup() + kPrompt;
    ASSERT_EQ(r.output.substr(0, start.size()), start);
    const std::string rest = r.output.substr(start.size());
    const std::regex refused("(((ERROR!!! PGN file is ill-formed!|Piece not found, PGN Error!)\n)?Illegal Move\n" +
                             kPrompt + "){3}");
    const std::string tail = Diagram(kInitialRanks) + kPrompt + kExitLines;
    ASSERT_GE(rest.size(), tail.size());
    EXPECT_TRUE(std::regex_match(rest.substr(0, rest.size() - tail.size()), refused)) << rest;
    EXPECT_EQ(rest.substr(rest.size() - tail.size()), tail);
    EXPECT_EQ(r.exit_code, 0);
}

struct MoveCase {
    const char* name;
    std::string setup;    // words before the tested move
    const char* word;     // the tested move
    std::string message;  // what the move prints
};

TEST(ShellMoves, RefusedMovesPrintTheirMessageAndChangeNothing) {
    const std::vector<MoveCase> cases = {
        {"no such move", "", "e2e5", kIllegal},
        {"move of the side not to move", "", "e7e5", kIllegal},
        {"squares off the board", "", "i2i4", kIllegal},
        {"rank digit off the board", "", "e2e9", kIllegal},
        {"castling through own pieces", "", "e1g1", kInCheck},
        {"pinned pawn", "e2e4 e7e5 d1h5", "f7f6", kInCheck},
        {"castling over an attacked square", "load " + FixturePath("castling_f1_attacked.fen"), "e1g1", kInCheck},
    };
    for (const auto& c : cases) {
        // The position is printed before and after: the refusal changes nothing.
        const std::string input = c.setup + " d " + c.word + " d\n";
        const auto r = RunProgram(input);
        const std::string prefix = Startup();
        ASSERT_EQ(r.output.substr(0, prefix.size()), prefix) << c.name;
        const std::size_t first = r.output.find("\n\n\t8");
        const std::size_t second = r.output.rfind("\n\n\t8");
        ASSERT_NE(first, second) << c.name;
        const std::string before = r.output.substr(first, Diagram(kEmptyRanks).size());
        EXPECT_EQ(r.output.substr(second), before + kPrompt + kExitLines) << c.name;
        EXPECT_EQ(r.output.substr(first + before.size(), second - first - before.size()),
                  kPrompt + c.message + kPrompt)
            << c.name;
    }
}

TEST(ShellMoves, CastlingIsAnOrdinaryMoveWhenPossible) {
    const auto r = RunProgram("load " + FixturePath("castling.fen") + " e1g1 e8c8 d\n");
    const Ranks castled = {"..kr...r", "........", "........", "........",
                           "........", "........", "........", "R....RK."};
    EXPECT_EQ(r.output, Startup() + kPrompt + kFenPrompt + Prompts(3) + Diagram(castled) + kPrompt + kExitLines);
}

TEST(ShellMoves, AlgebraicNotationIsAccepted) {
    const auto r = RunProgram("e4 e5 Nf3 Nc6 Bc4 Bc5+ O-O d\n");
    const Ranks ranks = {"r.bqk.nr", "pppp.ppp", "..n.....", "..b.p...",
                         "..B.P...", ".....N..", "PPPP.PPP", "RNBQ.RK."};
    EXPECT_EQ(r.output, Startup() + Prompts(8) + Diagram(ranks) + kPrompt + kExitLines);
}

TEST(ShellMoves, PromotionLetters) {
    struct Case {
        const char* word;
        char on_e8;  // 0: refused with Illegal Move
    };
    // Only the lower-case letters n, b and r under-promote; any other fifth
    // character (or none) makes a queen. Upper case and 'x' go to the SAN reader.
    const std::vector<Case> cases = {{"e7e8", 'Q'},  {"e7e8q", 'Q'}, {"e7e8k", 'Q'}, {"e7e8n", 'N'},
                                     {"e7e8b", 'B'}, {"e7e8r", 'R'}, {"e7e8Q", 0},   {"e7e8x", 0}};
    Ranks ranks = {"........", "....P...", "........", ".......k",
                   "........", "........", "........", "....K..."};
    const std::string start = Startup() + kPrompt + kFenPrompt + kPrompt;
    for (const auto& c : cases) {
        const auto r = RunProgram("load " + FixturePath("promotion.fen") + " " + c.word + " d\n");
        ASSERT_EQ(r.output.substr(0, start.size()), start) << c.word;
        const std::string rest = r.output.substr(start.size());
        if (c.on_e8 != 0) {
            std::string e8 = "....?...";
            e8[4] = c.on_e8;
            const Ranks promoted = {e8.c_str(), "........", "........", ".......k",
                                    "........", "........", "........", "....K..."};
            EXPECT_EQ(rest, kPrompt + Diagram(promoted) + kPrompt + kExitLines) << c.word;
        } else {
            const std::string tail = kIllegal + kPrompt + Diagram(ranks) + kPrompt + kExitLines;
            ASSERT_GE(rest.size(), tail.size()) << c.word;
            EXPECT_EQ(rest.substr(rest.size() - tail.size()), tail) << c.word;
        }
    }
}

TEST(ShellGameEnd, MateByTypedMoveStartsANewGameWithTheComputerOff) {
    // After the result line the board is the initial position again, and
    // the next typed move is answered by nobody.
    const auto r = RunProgram("f2f3 e7e5 g2g4 d8h4 d e2e4 d\n");
    EXPECT_EQ(r.output, Startup() + Prompts(4) + "0-1 {-Black mates-}\n" + kPrompt + Diagram(kInitialRanks) +
                            Prompts(2) + Diagram(kAfterE4) + kPrompt + kExitLines);
}

TEST(ShellUndo, TakesBackOnlyMovesOfThisGame) {
    const Ranks kings = {"....k...", "........", "........", "........",
                         "........", "........", "........", "....K..."};
    constexpr Ranks bench_after_move = {".rb..rk.", "p....ppp", ".p.qN.n.", "...n....",
                                        "..pP....", "..P...P.", "PPQ..PBP", "R.B.R.K."};
    struct Case {
        const char* name;
        std::string input;
        int silent_words;  // words before "d" that print nothing (prompts only)
        std::string between;
        Ranks shown;
    };
    const std::string load = "load " + FixturePath("after_e4.fen");
    const std::vector<Case> cases = {
        {"nothing to take back", "undo undo d", 2, "", kInitialRanks},
        {"one move of two", "e2e4 e7e5 undo d", 3, "", kAfterE4},
        {"everything, then nothing more", "e2e4 e7e5 undo undo undo d", 5, "", kInitialRanks},
        {"after bench", "bench undo d", 2, "", kBenchRanks},
        {"a move after bench, then past it", "bench g5e6 undo undo d", 4, "", kBenchRanks},
        {"two moves after bench, one undone", "bench g5e6 c8e6 undo d", 4, "", bench_after_move},
        {"after clear and placement", "e2e4 clear K@e1 k@e8 undo d", 5, "", kings},
        {"after load", "e2e4 " + load + " undo d", 2, kFenPrompt + kPrompt, kAfterE4},
    };
    for (const auto& c : cases) {
        const auto r = RunProgram(c.input + "\n");
        EXPECT_EQ(r.output, Startup() + Prompts(c.silent_words) + c.between + kPrompt + Diagram(c.shown) + kPrompt +
                                kExitLines)
            << c.name;
    }
}

TEST(ShellLoad, GoodFileMissingFileAndPrefixWords) {
    testutil::ResetEngine();
    const std::string after_e4_key =
        ZobristLine(edition::kIs504 ? KeyOf(kAfterE4, BLACK, 15, 20) : 6584812993833740978ULL);
    struct Case {
        const char* name;
        std::string input;
        std::string expected;  // after the start-up lines
    };
    const std::vector<Case> cases = {
        {"file named on the same line", "load " + FixturePath("after_e4.fen") + " d zobrist",
         kPrompt + kFenPrompt + kPrompt + Diagram(kAfterE4) + kPrompt + after_e4_key},
        {"file named after the prompt", "loadfen\n" + FixturePath("after_e4.fen") + "\nzobrist",
         kPrompt + kFenPrompt + kPrompt + after_e4_key},
        {"any word starting with load", "loader " + FixturePath("after_e4.fen") + " zobrist",
         kPrompt + kFenPrompt + kPrompt + after_e4_key},
        // A file that cannot be opened keeps the game that was on the board.
        {"missing file", "e2e4 load no_such_file.fen d",
         kPrompt + kPrompt + kFenPrompt + "\n\nFile Error!\n\n" + kPrompt + Diagram(kAfterE4)},
        {"lod is not load", "lod d", kPrompt + "ERROR!!! PGN file is ill-formed!\n" + kIllegal + kPrompt +
                                         Diagram(kInitialRanks)},
    };
    for (const auto& c : cases) {
        const auto r = RunProgram(c.input + "\n");
        EXPECT_EQ(r.output, Startup() + c.expected + kPrompt + kExitLines) << c.name;
    }
}

TEST(ShellInput, EndOfInputInsideAPromptEndsLikeExit) {
    struct Case {
        const char* input;
        std::string prompts;
    };
    const std::vector<Case> cases = {
        {"load", kFenPrompt},
        {"load\n  \n", kFenPrompt},
        {"makebookpgn", "\nInput: "},
        {"makebookpgn in.pgn", "\nInput: \nOutput: "},
        {"makebookpgn in.pgn out.skb", "\nInput: \nOutput: \nExtract to ply: "},
        {"perft", ""},
    };
    for (const auto& c : cases) {
        const auto r = RunProgram(c.input);
        EXPECT_EQ(r.output, Startup() + kPrompt + c.prompts + kExitLines) << c.input;
        EXPECT_EQ(r.exit_code, 0) << c.input;
    }
}

TEST(ShellInput, OverlongWordsAreRefusedWhole) {
    const std::string w255(255, 'a');
    const std::string w256(256, 'a');
    const std::string w300 = std::string(298, 'e') + "e4";  // its tail alone would be a move
    // A word of 255 characters still fits and goes through move entry.
    auto r = RunProgram(w256 + "\n" + w300 + "\nd\n");
    EXPECT_EQ(r.output, Startup() + kPrompt + kTooLong + kPrompt + kTooLong + kPrompt + Diagram(kInitialRanks) +
                            kPrompt + kExitLines);
    r = RunProgram(w255 + "\nd\n");
    const std::string tail = kIllegal + kPrompt + Diagram(kInitialRanks) + kPrompt + kExitLines;
    ASSERT_GE(r.output.size(), tail.size());
    EXPECT_EQ(r.output.substr(r.output.size() - tail.size()), tail);
    // A refused file name drops the load: the position stays as it was.
    r = RunProgram("e2e4 load " + w300 + " d\n");
    EXPECT_EQ(r.output, Startup() + Prompts(2) + kFenPrompt + kTooLong + kPrompt + Diagram(kAfterE4) + kPrompt +
                            kExitLines);
}

TEST(ShellInput, ShortAndStrangeWordsAreRefusedSafely) {
    // Nothing here may read past the end of the word or outside the board.
    for (const char* word : {"e", "e2", "a1a", "h8", "a9a1", "-", "#", "+", "=", "x", "O-O-O-O", "\x80\xff"}) {
        const auto r = RunProgram(std::string(word) + "\nd\n");
        const std::string tail = kIllegal + kPrompt + Diagram(kInitialRanks) + kPrompt + kExitLines;
        ASSERT_GE(r.output.size(), tail.size()) << word;
        EXPECT_EQ(r.output.substr(r.output.size() - tail.size()), tail) << word;
        EXPECT_EQ(r.exit_code, 0) << word;
    }
}

TEST(ShellMoveText, CoordinateTextTest) {
    struct Case {
        const char* word;
        int expected;
    };
    const std::vector<Case> cases = {
        {"e2e4", 1}, {"e7e8q", 1},  {"a1h8", 1},  {"ab12", 1},   {"a1b2c", 1}, {"e2e4+", 1}, {"Nf3", 0},
        {"exd5", 0}, {"e8=Q", 0},   {"O-O", 0},   {"0-0", 0},    {"e4", 0},    {"", 0},      {"e7e8Q", 0},
        {"e7e8x", 0}, {"e7e8=q", 0}, {"a1b2c3", 0}, {"e2e4E", 0}, {"12", 0},    {"a12", 0},   {"x1a2", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(IsCoordinateMove(c.word), c.expected) << c.word;
}

TEST(ShellBookCompiler, MakeBookPgnPromptsAndPlyConvention) {
    // The ply word follows "%i": decimal, octal after 0, hex after 0x; a word
    // without a number keeps the previous limit. The compiler leaves the
    // initial position on the board.
    const auto dir = testutil::TempDir();
    const std::string pgn = FixturePath("ruy_lopez.pgn");
    const std::string prompts = "\nInput: \nOutput: \nExtract to ply: ";
    const std::string done =
        "Games parsed: 1\nSuccessfully parsed 1 games in T seconds.\nBook IO Version: 3.00\n\n\nFinished!\n\n";
    const std::string failed = "\nError in compilation!\n\n";
    const auto r = RunProgram("e2e4 makebookpgn " + pgn + " a.skb 3 makebookpgn " + pgn + " b.skb none\n" +
                                  "makebookpgn\n" + pgn + "\nc.skb\n0x1\nmakebookpgn " + pgn +
                                  " d.skb 010 makebookpgn missing.pgn e.skb 3 d\n",
                              dir);
    EXPECT_EQ(MaskTimes(r.output), Startup() + Prompts(2) + prompts + done + kPrompt + prompts + done + kPrompt +
                                       prompts + done + kPrompt + prompts + done + kPrompt + prompts + failed +
                                       kPrompt + Diagram(kInitialRanks) + kPrompt + kExitLines);
    // Plies 3 and "none" (still 3): four records; 0x1: two; 010 = 8: the
    // whole game of six moves.
    const struct {
        const char* file;
        int records;
    } books[] = {{"a.skb", 4}, {"b.skb", 4}, {"c.skb", 2}, {"d.skb", 6}};
    for (const auto& b : books) {
        ASSERT_TRUE(std::filesystem::exists(dir / b.file)) << b.file;
        EXPECT_EQ(std::filesystem::file_size(dir / b.file),
                  static_cast<std::uintmax_t>(BOOK_HEADER_SIZE + b.records * BOOK_RECORD_SIZE))
            << b.file;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "e.skb"));
}

// The computer's turn, through a one-record book for the initial position so
// that it answers at once: "on" in a finished game, "undo" after its move,
// and "new" while it plays White.
class ShellComputer : public ::testing::Test {
protected:
    void SetUp() override {
        testutil::ResetEngine();
        dir_ = testutil::TempDir();
        const Move e2e4{12, 28, 0, FLAG_PAWN | FLAG_DOUBLE};
        const uint64_t key = KeyOf(kInitialRanks, WHITE, 15, NO_SQUARE);
        testutil::WriteFile(dir_ / "iccf10k.skb", testutil::BookBytes({{key, e2e4.id()}}));
    }
    std::string StartupWithBook() const {
        return Banner() + kNoIni + TableLines(4) +
               "Openning book memory allocated.\nBook size: 1\tBook memory footprint: 0.00 MB\n"
               "Opening book iccf10k.skb loaded!\n";
    }
    static std::string BookMove() {
        return "Choosing move 1 from 1 possible moves in book.\nBook T\nComputer's move: e2e4\n";
    }
    std::filesystem::path dir_;
};

TEST_F(ShellComputer, OnInAFinishedGamePlaysWhiteInTheNewGame) {
    const auto r = RunProgram("load " + FixturePath("black_has_mated.fen") + " on d\n", dir_);
    EXPECT_EQ(MaskTimes(r.output), StartupWithBook() + kPrompt + kFenPrompt + kPrompt + "0-1 {-Black mates-}\n" +
                                       BookMove() + kPrompt + Diagram(kAfterE4) + kPrompt + kExitLines);
}

TEST_F(ShellComputer, UndoAfterTheComputersMoveMakesItMoveAgain) {
    const auto r = RunProgram("on undo off undo d\n", dir_);
    EXPECT_EQ(MaskTimes(r.output), StartupWithBook() + kPrompt + BookMove() + kPrompt + BookMove() + Prompts(3) +
                                       Diagram(kInitialRanks) + kPrompt + kExitLines);
}

TEST_F(ShellComputer, NewKeepsTheComputersSide) {
    const auto r = RunProgram("on new off d\n", dir_);
    EXPECT_EQ(MaskTimes(r.output), StartupWithBook() + kPrompt + BookMove() + kPrompt + BookMove() + kPrompt +
                                       kPrompt + Diagram(kAfterE4) + kPrompt + kExitLines);
}

TEST(ShellComputerSearch, OnInAMateInOnePosition) {
    // White's one legal move mates. Depth 1 stops at the horizon: one
    // quiescence node standing pat on the evaluation after Qxb2, worked out
    // by hand. White: queen, bishop and pawn (1300 with the 5.05 values, 1405
    // with the 5.04 ones), c4 12 + g4 5 + king a1 -10 (endgame table), lone
    // isolated pawn without enemy pawns 430, king a1 -45 (five edges, b1
    // attacked, b2 own queen attacked); Black: king c1 -90 (three edges, five
    // neighbours attacked). Every deeper iteration finds Black mated at ply
    // 1: two nodes, and the score of a mate one ply away.
    const int horizon_score = edition::kIs504 ? 1405 + 7 + 430 - 45 + 90 : 1300 + 7 + 430 - 45 + 90;
    const int mate_in_one = 9999;

    char line[128];
    std::snprintf(line, sizeof line, " 1  T%9d%9d  %9d %5d   b5b2\n", 2, 1, 3, horizon_score);
    std::string search = "Book T\nply  time    nodes   qnodes    total    score  pv\n" + std::string(line);
    std::string bfact = "Bfact: ";
    for (int depth = 2; depth <= 32; ++depth) {
        std::snprintf(line, sizeof line, "%2d  T%9d%9d  %9d %5d   b5b2\n", depth, 2, 0, 2, mate_in_one);
        search += line;
        bfact += " 1.00";
    }
    search += bfact + "  AveBfact: 1.00\nQBfact: \n";
    search += "Total ABnodes: 64, Total qnodes: 1, Total nodes: 65\nExecution time: T\nMax quiescent depth: 1\n\n";

    const auto r = RunProgram("load " + FixturePath("mate_in_one.fen") + " on d\n");
    EXPECT_EQ(MaskTimes(r.output), Startup() + kPrompt + kFenPrompt + kPrompt + search +
                                       "Computer's move: b5b2\n1-0 {-White mates-}\n" + kPrompt +
                                       Diagram(kInitialRanks) + kPrompt + kExitLines);
}

// "sd N" is the xboard driver's depth limit for the computer's moves at the
// console: in the mate-in-one position of the test above the iterations stop
// at N, worked out by hand the same way (every iteration after the first:
// two nodes and the mate). A later "sd" replaces an earlier "st", as under
// xboard.
TEST(ShellComputerSearch, SdLimitsTheComputersDepth) {
    const int horizon_score = edition::kIs504 ? 1405 + 7 + 430 - 45 + 90 : 1300 + 7 + 430 - 45 + 90;
    for (const int depth : {1, 3}) {
        SCOPED_TRACE(depth);
        char line[128];
        std::snprintf(line, sizeof line, " 1  T%9d%9d  %9d %5d   b5b2\n", 2, 1, 3, horizon_score);
        std::string search = "Book T\nply  time    nodes   qnodes    total    score  pv\n" + std::string(line);
        std::string bfact = "Bfact: ";
        for (int d = 2; d <= depth; ++d) {
            std::snprintf(line, sizeof line, "%2d  T%9d%9d  %9d %5d   b5b2\n", d, 2, 0, 2, 9999);
            search += line;
            bfact += " 1.00";
        }
        search += bfact + (depth > 1 ? "  AveBfact: 1.00" : "") + "\nQBfact: \n";
        search += "Total ABnodes: " + std::to_string(2 * depth) + ", Total qnodes: 1, Total nodes: " +
                  std::to_string(2 * depth + 1) + "\nExecution time: T\nMax quiescent depth: 1\n\n";
        const auto r = RunProgram("st 1 sd " + std::to_string(depth) + " load " + FixturePath("mate_in_one.fen") +
                                  " on quit\n");
        EXPECT_EQ(MaskTimes(r.output), Startup() + kPrompt + "Search time 1 seconds a move.\n" + kPrompt +
                                           "Search depth " + std::to_string(depth) + ".\n" + kPrompt + kFenPrompt +
                                           kPrompt + search +
                                           "Computer's move: b5b2\n1-0 {-White mates-}\n" + kPrompt + kExitLines);
        EXPECT_EQ(r.exit_code, 0);
    }
}

// "st N": N seconds a move. From the initial position without a book the
// computer would otherwise search to 32 plies, which takes hours; with
// "st 1" its move comes within the second (the deadline is seen late by up
// to 0.4 s in 5.05), and the run goes on to "exit". The limit here only
// turns a search that never ends into a failure.
TEST(ShellComputerSearch, StLimitsTheComputersTime) {
    const auto dir = testutil::TempDir();
    testutil::WriteFile(dir / "stdin.txt", "st 1\non\nd\nexit\n");
    const std::string cmd =
        "cd '" + dir.string() + "' && timeout 60 '" SKERRY_PROGRAM "' < stdin.txt > stdout.txt 2> stderr.txt";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "124: the search did not stop";
    const std::string out = testutil::ReadFile(dir / "stdout.txt");
    EXPECT_TRUE(std::regex_search(out, std::regex("\nComputer's move: [a-h][1-8][a-h][1-8]\n" + kPrompt + "\n\n\t8")))
        << out;
    EXPECT_EQ(out.substr(out.size() - (kPrompt + kExitLines).size()), kPrompt + kExitLines);
}

// The limits take a whole number from 1 up (0 would leave the computer no
// move); anything else is refused with a line and changes nothing.
// "quit" is "exit": nothing after it is read.
// "remove" takes back two half-moves (the computer's and the player's), so
// the same side is to move again; with fewer than two it does nothing.
TEST(ShellCommands, RemoveTakesBackTwoHalfMoves) {
    struct Case {
        const char* input;
        const Ranks& shown;
    };
    const std::vector<Case> cases = {
        {"e2e4 e7e5 remove d", kInitialRanks},
        {"e2e4 e7e5 e1e2 remove d", kAfterE4},
        {"e2e4 remove d", kAfterE4},
        {"remove d", kInitialRanks},
    };
    for (const Case& c : cases) {
        const auto r = RunProgram(std::string(c.input) + "\n");
        const int words = static_cast<int>(std::count(c.input, c.input + std::strlen(c.input), ' '));
        EXPECT_EQ(r.output, Startup() + Prompts(words + 1) + Diagram(c.shown) + kPrompt + kExitLines) << c.input;
    }
}

// "strength N" sets the computer's level and says it; a level out of range
// is refused and changes nothing.
TEST(ShellCommands, StrengthSaysTheLevelTaken) {
    const std::string refused = "Strength must be a whole number from 600 to 1650.\n";
    const auto r = RunProgram("strength 900 strength 599 strength 1651 strength x strength 1650\n");
    EXPECT_EQ(r.output, Startup() + kPrompt + "Playing strength 900 Elo.\n" + kPrompt + refused + kPrompt + refused +
                            kPrompt + refused + kPrompt + "Playing strength 1650 Elo (full strength).\n" + kPrompt +
                            kExitLines);
}

TEST(ShellCommands, SdStRefusalsAndQuit) {
    const std::string depth = "Search depth must be a whole number from 1 up.\n";
    const std::string seconds = "Seconds per move must be a whole number from 1 up.\n";
    const auto r = RunProgram("sd x sd 0 sd 2.5 st -1 st 0 st ten sd 4 st 3 quit d\n");
    // A limit taken says so in one line.
    EXPECT_EQ(r.output, Startup() + kPrompt + depth + kPrompt + depth + kPrompt + depth + kPrompt + seconds +
                            kPrompt + seconds + kPrompt + seconds + kPrompt + "Search depth 4.\n" + kPrompt +
                            "Search time 3 seconds a move.\n" + kPrompt + kExitLines);
    EXPECT_EQ(r.exit_code, 0);
    // The word a limit waits for may be the last: the input ends as after "exit".
    for (const char* input : {"sd", "st\n", "quit"}) {
        const auto end = RunProgram(input);
        EXPECT_EQ(end.output, Startup() + kPrompt + kExitLines) << input;
        EXPECT_EQ(end.exit_code, 0) << input;
    }
}

TEST(ShellHistory, AFullGameHistoryRefusesFurtherMoves) {
    // A game of GAME_HISTORY_LIMIT half-moves that never ends: no
    // repetition, the fifty-move counter kept low by pawn moves and captures.
    testutil::ResetEngine();
    std::vector<std::string> moves;
    auto has_legal_reply = [] {
        GenerateMoves();
        for (int i = list_start[ply]; i < list_end[ply]; ++i) {
            if (MakeMove(move_list[i].move.id())) {
                TakeBack();
                return true;
            }
        }
        return false;
    };
    while (HistoryHasRoom()) {
        GenerateGameMoves();
        const std::vector<MoveEntry> candidates(move_list.begin() + list_start[0], move_list.begin() + list_end[0]);
        const bool want_reset = fifty_count >= 90;
        bool made = false;
        for (int pass = 0; pass < 2 && !made; ++pass) {
            for (std::size_t k = 0; k < candidates.size() && !made; ++k) {
                const Move m = candidates[(k + moves.size() * 7) % candidates.size()].move;
                const bool resets = (m.flags & (FLAG_PAWN | FLAG_CAPTURE)) != 0;
                if (pass == 0 && (resets != want_reset || (m.flags & FLAG_CAPTURE))) continue;
                if (!MakeMove(m.id())) continue;
                if (RepetitionCount() == 0 && fifty_count < 99 && has_legal_reply()) {
                    moves.emplace_back(MoveToText(m));
                    made = true;
                } else {
                    TakeBack();
                }
            }
        }
        ASSERT_TRUE(made) << "no move found after " << moves.size();
        ply = 0;
    }
    ASSERT_EQ(static_cast<int>(moves.size()), GAME_HISTORY_LIMIT);
    GenerateGameMoves();
    std::string next;
    for (int i = list_start[0]; i < list_end[0] && next.empty(); ++i) {
        if (MakeMove(move_list[i].move.id())) {
            TakeBack();
            next = MoveToText(move_list[i].move);
        }
    }
    ASSERT_FALSE(next.empty());
    std::array<std::string, 8> rank_text;
    Ranks shown{};
    for (int r = 0; r < 8; ++r) {
        for (int f = 0; f < 8; ++f) rank_text[r] += testutil::LetterOfCell(board[8 * (7 - r) + f]);
        shown[r] = rank_text[r].c_str();
    }

    std::string input;
    for (const auto& m : moves) input += m + "\n";
    input += next + "\non\nd\n";
    const std::string full = "Game history is full: no more moves can be made in this game.\n";
    const auto r = RunProgram(input);
    // The computer's turn meets the same wall and hands the turn back.
    EXPECT_EQ(r.output, Startup() + Prompts(GAME_HISTORY_LIMIT) + kPrompt + full + kPrompt + full + kPrompt +
                            Diagram(shown) + kPrompt + kExitLines);
}

TEST(ShellDrivers, XboardAndUciTakeOverTheInput) {
    auto r = RunProgram("xboard\nquit\n");
    EXPECT_EQ(r.exit_code, 0);
    ASSERT_GE(r.output.size(), kExitLines.size());
    EXPECT_EQ(r.output.substr(0, Startup().size() + kPrompt.size()), Startup() + kPrompt);
    EXPECT_EQ(r.output.substr(r.output.size() - kExitLines.size()), kExitLines);

    r = RunProgram("uci\nisready\nquit\n");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.output.find("uciok\n"), std::string::npos);
    EXPECT_NE(r.output.find("readyok\n"), std::string::npos);
    // Under UCI every line is one of the protocol's, the exit actions' too.
    const std::string uci_exit = "info string Book memory freed.\ninfo string Transposition table memory freed.\n";
    EXPECT_EQ(r.output.substr(r.output.size() - uci_exit.size()), uci_exit);
}

}  // namespace
