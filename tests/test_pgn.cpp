// The PGN look-ahead and the book compiler: exact book bytes and messages
// for small games, the repairs (unfinished-game result, unplayable and
// over-long words, short files), and one real collection checked against an
// independent replay.
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

namespace fs = std::filesystem;

// Three tag lines and the blank line that ends them, so move text can be appended directly to make
// a whole game.
constexpr const char* kTags = "[Event \"Test\"]\n[Site \"?\"]\n[Result \"1-0\"]\n\n";
constexpr const char* kRuyLopez = "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 1-0\n";

// Move ids of the example game, written out from their bytes.
constexpr int32_t kE2E4 = 12 | 28 << 8 | 24 << 24;
// The low byte holds the from square, the second the to square and the top byte the flags; the
// third is 0 throughout. The two-square pawn moves carry 24, the one-square ones 16 and the piece
// moves 0, so e7e5 is the bytes 52, 36, 0, 24.
constexpr int32_t kE7E5 = 52 | 36 << 8 | 24 << 24;
constexpr int32_t kG1F3 = 6 | 21 << 8;
constexpr int32_t kB8C6 = 57 | 42 << 8;
constexpr int32_t kF1B5 = 5 | 33 << 8;
constexpr int32_t kA7A6 = 48 | 40 << 8 | 16 << 24;
constexpr int32_t kD2D4 = 11 | 27 << 8 | 24 << 24;
constexpr int32_t kD7D5 = 51 | 35 << 8 | 24 << 24;
constexpr int32_t kF2F3 = 13 | 21 << 8 | 16 << 24;
constexpr int32_t kG2G4 = 14 | 30 << 8 | 24 << 24;
constexpr int32_t kD8H4 = 59 | 31 << 8;

using Record = testutil::BookRecord;

// The key scheme recomputed from its definition (generator, seed, draw order)
// so that a wrong key in a book cannot hide behind the engine's own tables.
struct ReferenceKeys {
    // Indexed by piece code, colour and square. Codes run from 1 to 6, so row 0 stays zero and is
    // not drawn for.
    std::array<std::array<std::array<uint64_t, 64>, 2>, 7> piece{};
    // One slot more than there are squares, because ep_square indexes this directly and may be 64.
    std::array<uint64_t, 65> ep{};
    std::array<uint64_t, 16> castle{};
    uint64_t side = 0;

    // The order of the draws is part of the definition: each key moves the generator on, so
    // swapping two of these loops would change every key drawn from there on.
    ReferenceKeys() {
        edition::KeyRandom r(12345);
        const auto next = [&r] {
            uint64_t k = 0;
            // One key takes five draws, shifted by 0, 15, 30, 45 and 60 bits and combined with
            // XOR. Of the fifth draw no more than the low four bits fit into the 64.
            for (int shift = 0; shift <= 60; shift += 15) k ^= static_cast<uint64_t>(r.Next()) << shift;
            return k;
        };
        for (int p = 1; p <= 6; ++p)
            for (int c = 0; c < 2; ++c)
                for (int s = 0; s < 64; ++s) piece[p][c][s] = next();
        for (auto& k : ep) k = next();
        for (auto& k : castle) k = next();
        side = next();
    }
    // Works out the key of the engine's current position from the board and state globals, from
    // scratch, so it can be compared with the board_key the engine keeps. The side key goes in
    // when Black is to move.
    uint64_t Of() const {
        uint64_t k = ep[static_cast<std::size_t>(ep_square)] ^ castle[static_cast<std::size_t>(castle_rights)];
        for (int s = 0; s < 64; ++s)
            if (board[s].piece != EMPTY) k ^= piece[board[s].piece][board[s].colour][s];
        return side_to_move == BLACK ? k ^ side : k;
    }
};

const ReferenceKeys& Keys() {
    // Built on the first call and shared afterwards, since the tables do not depend on the
    // position.
    static const ReferenceKeys keys;
    return keys;
}

// Records of playing `moves` from the initial position: the key before each.
std::vector<Record> Replay(const std::vector<int32_t>& moves) {
    // Starts and ends with a reset, so whatever position the caller had is gone. The key is taken
    // before the move is made, which gives one record per move and none for the final position.
    testutil::ResetEngine();
    std::vector<Record> out;
    for (int32_t m : moves) {
        out.push_back({Keys().Of(), m});
        // EXPECT rather than ASSERT, because an ASSERT can be used only in a function that returns
        // void.
        EXPECT_EQ(MakeMove(m), 1);
    }
    testutil::ResetEngine();
    return out;
}

// Turns book bytes back into records, reading the first twelve bytes of each: eight of key, then
// four of move. An incomplete record at the end is dropped silently, so a caller that cares must
// check the length itself.
std::vector<Record> Decode(const std::string& bytes) {
    std::vector<Record> out;
    for (std::size_t at = BOOK_HEADER_SIZE; at + BOOK_RECORD_SIZE <= bytes.size(); at += BOOK_RECORD_SIZE) {
        Record r{0, 0};
        // Least significant byte first in the file, so the loop runs from the last byte down. The
        // cast stops bytes above 127 from being sign-extended into the higher bits.
        for (int i = 7; i >= 0; --i) r.key = r.key << 8 | static_cast<unsigned char>(bytes[at + i]);
        uint32_t m = 0;
        // For example the bytes 12, 28, 0, 24 build up to kE2E4.
        for (int i = 3; i >= 0; --i) m = m << 8 | static_cast<unsigned char>(bytes[at + 8 + i]);
        r.move = static_cast<int32_t>(m);
        out.push_back(r);
    }
    return out;
}

// The closing lines of a run that completed; T stands where MaskTimes has replaced the seconds,
// which differ from run to run.
std::string Finish(int games) {
    return "Successfully parsed " + std::to_string(games) + " games in T seconds.\nBook IO Version: 3.00\n\n";
}

struct Compiled {
    // Neither of the compiler's two results, 0 and 1, so a value that was not filled in shows up
    // in a comparison.
    int result = -1;
    std::string output;  // seconds masked
    std::string book;    // the whole file
};

// Runs the compiler once on the given text and collects all it leaves behind: result, printed text
// and file. The engine is reset before but not after, so a test can still look at the position the
// compiler ended on.
Compiled Compile(const std::string& pgn, int ply_limit) {
    testutil::ResetEngine();
    const fs::path dir = testutil::TempDir();
    testutil::WriteFile(dir / "in.pgn", pgn);
    Compiled c;
    testing::internal::CaptureStdout();
    c.result = MakeBookFromPgn((dir / "in.pgn").string().c_str(), (dir / "out.skb").string().c_str(), ply_limit);
    c.output = shelltest::MaskTimes(testing::internal::GetCapturedStdout());
    c.book = testutil::ReadFile(dir / "out.skb");
    return c;
}

// One progress line for each counted game, from and to included; a game that ran into the end of
// the file gets none.
std::string Parsed(int from, int to) {
    std::string s;
    for (int i = from; i <= to; ++i) s += "Games parsed: " + std::to_string(i) + "\n";
    return s;
}

}  // namespace

TEST(PgnLookAhead, TellsWhereTheMovesEnd) {
    struct Case {
        const char* text;  // what follows the move word
        // The expected return value: 1 when the game is over at this point, 0 when more of it
        // follows.
        int ends;
    };
    // Results are matched as prefixes, so "1-0-" still ends the game, while "1/2" and "1/2-1/ "
    // are incomplete and do not. "0-0" is castling written with zeros, not a result. With two
    // bytes left even a real move such as "e5" counts as the end.
    const std::vector<Case> cases = {
        {"", 1},          {"e5", 1},  // fewer than three bytes left
        {"   ", 1},       {" \r\n \n", 1},  // only blanks
        {"1-0", 1},       {" 0-1\n", 1},     {"\r\n1/2-1/2\r\n", 1},
        {"{comment} e5", 1},  {"  *\n\n[Event", 1},  // the unfinished-game result ends the moves too
        {"*   ", 1},      {"e5 2. Nf3", 0},  {"1/2", 0},
        {"1/2-1/ ", 0},   {"10. e4", 0},     {"(1. d4) e5", 0},
        {"; note\n", 0},  {"$1 e5", 0},      {"\t1-0", 0},  // a tab is no blank
        {"1-0-", 1},      {"0-0 e5", 0},
    };
    const fs::path path = testutil::TempDir() / "look.pgn";
    for (const Case& c : cases) {
        // The test starts three bytes into the file: the position must come back.
        testutil::WriteFile(path, std::string("e4 ") + c.text);
        // Binary mode keeps the CR LF cases byte for byte and makes the offsets below plain byte
        // counts.
        std::FILE* f = std::fopen(path.string().c_str(), "rb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fseek(f, 3, SEEK_SET), 0);
        EXPECT_EQ(PgnGameEnds(f), c.ends) << "'" << c.text << "'";
        // The look-ahead must give back what it read; otherwise the caller would lose the start of
        // the next word. The read after this confirms that the next byte is the first of the text,
        // or end of file when the text is empty.
        EXPECT_EQ(std::ftell(f), 3) << "'" << c.text << "'";
        EXPECT_EQ(std::fgetc(f), c.text[0] == '\0' ? EOF : static_cast<unsigned char>(c.text[0]));
        std::fclose(f);
    }
}

TEST(BookCompiler, OneGameWithPlyLimitThree) {
    // The game has six half-moves; with a limit of 3 the first four are recorded, Bb5 and a6 are
    // left out, and the game is still counted.
    const Compiled c = Compile(std::string(kTags) + kRuyLopez, 3);
    EXPECT_EQ(c.result, 1);
    EXPECT_EQ(c.output, Parsed(1, 1) + Finish(1));
    const std::vector<Record> expected = Replay({kE2E4, kE7E5, kG1F3, kB8C6});
    // Sizes written out as numbers, so that a mistake in BookBytes, which the next check relies
    // on, would show here.
    EXPECT_EQ(c.book.size(), edition::kIs504 ? 71u : 87u);
    EXPECT_EQ(c.book, testutil::BookBytes(expected));
    // The expected records come from ReferenceKeys, so these literals in turn check ReferenceKeys
    // against figures from outside the program.
    if (!edition::kIs504) {
        // The published keys of the positions before each move.
        EXPECT_EQ(expected[0].key, 6568578684832526430ULL);
        EXPECT_EQ(expected[1].key, 6584812993833740978ULL);
        EXPECT_EQ(expected[2].key, 2803384960757918780ULL);
        EXPECT_EQ(expected[3].key, 9438257680324368279ULL);
    }
    // A completed run leaves the initial position on the board.
    EXPECT_EQ(hply, 0);
    EXPECT_EQ(side_to_move, WHITE);
    EXPECT_EQ(board_key, Keys().Of());
    // The engine's key matches both a fresh computation and the first record of the book, so the
    // board is at the start in every part that the key covers.
    EXPECT_EQ(board_key, expected[0].key);
}

TEST(BookCompiler, PlyLimitCountsHalfMovesPlusOne) {
    const std::vector<int32_t> game = {kE2E4, kE7E5, kG1F3, kB8C6, kF1B5, kA7A6};
    // The number of records is the limit plus one, with negative limits treated as 0 and the
    // length of the game as the ceiling: -7 gives 1, 4 gives 5, and both 6 and 100 give all 6.
    for (const auto& [limit, records] : std::vector<std::pair<int, int>>{
             {-7, 1}, {0, 1}, {1, 2}, {4, 5}, {5, 6}, {6, 6}, {100, 6}}) {
        const Compiled c = Compile(std::string(kTags) + kRuyLopez, limit);
        EXPECT_EQ(c.output, Parsed(1, 1) + Finish(1)) << "L = " << limit;
        const std::vector<int32_t> prefix(game.begin(), game.begin() + records);
        EXPECT_EQ(c.book, testutil::BookBytes(Replay(prefix))) << "L = " << limit;
    }
}

TEST(BookCompiler, RepeatedGamesRepeatTheirRecords) {
    const std::string game = std::string(kTags) + kRuyLopez + "\n";
    // Duplicates are not merged: the book holds the same four records twice, in the order of the
    // games.
    const Compiled c = Compile(game + game, 3);
    EXPECT_EQ(c.output, Parsed(1, 2) + Finish(2));
    std::vector<Record> expected = Replay({kE2E4, kE7E5, kG1F3, kB8C6});
    // A separate copy, because inserting a vector's own range into itself is not allowed: growing
    // it can invalidate the iterators being read.
    const std::vector<Record> once = expected;
    expected.insert(expected.end(), once.begin(), once.end());
    EXPECT_EQ(c.book, testutil::BookBytes(expected));
}

TEST(BookCompiler, FilesWithoutGames) {
    // Moves without a tag section before them do not make a game. Such input is still a success,
    // and the book consists of its header alone.
    for (const char* text : {"", "no games here, 1. e4 e5 1-0\n", "\n\n  \r\n"}) {
        const Compiled c = Compile(text, 20);
        EXPECT_EQ(c.result, 1);
        EXPECT_EQ(c.output, Finish(0)) << "'" << text << "'";
        EXPECT_EQ(c.book, testutil::kBookHeader);
    }
}

TEST(BookCompiler, ReadingRules) {
    // Worked out before the table, as several rows and the lambdas below share them. Compile
    // resets the engine for each case, so the replays leave no trace in it.
    const std::vector<Record> four = Replay({kE2E4, kE7E5, kG1F3, kB8C6});
    const std::vector<Record> six = Replay({kE2E4, kE7E5, kG1F3, kB8C6, kF1B5, kA7A6});
    struct Case {
        const char* what;
        std::string pgn;
        int limit;
        std::vector<Record> records;
        std::string output;
    };
    // A word the SAN reader cannot turn into a move prints the ERROR line as well as the skip
    // line. Kf2 in the mate position can be read but walks into the queen's check, so it gets the
    // skip line alone. A skipped game still counts as parsed and its earlier records stay; a game
    // that runs into the end of the file keeps its records but is not counted.
    const std::vector<Case> cases = {
        {"brackets inside a tag value, text before the first tag",
         std::string("Some notes (no brackets) 1. d4\n[Event \"USSR-World [board 2]\"]\n[Site \"x\"]\n\n") + kRuyLopez,
         100, six, Parsed(1, 1) + Finish(1)},
        {"CRLF lines, glued move numbers, two blanks before the result",
         "[Event \"a\"]\r\n[Site \"b\"]\r\n\r\n1.e4 e5 2.Nf3 Nc6\r\n3.Bb5 a6  1-0\r\n", 100, six,
         Parsed(1, 1) + Finish(1)},
        {"check marks and black move numbers", "[Event \"a\"]\n\n1. e4 1... e5 2. Nf3+ 2... Nc6# 3. Bb5 a6 0-1\n",
         100, six, Parsed(1, 1) + Finish(1)},
        {"a comment right after a move ends the game",
         std::string(kTags) + "1. e4 e5 2. Nf3 {main line} Nc6 3. Bb5 a6 1-0\n", 100,
         Replay({kE2E4, kE7E5, kG1F3}), Parsed(1, 1) + Finish(1)},
        {"draw result", std::string(kTags) + "1. e4 e5 2. Nf3 Nc6 1/2-1/2\n", 100, four, Parsed(1, 1) + Finish(1)},
        {"the unfinished-game result ends a game like the others",
         std::string(kTags) + "1. e4 e5 *\n\n" + kTags + "1. d4 d5 1-0\n", 100,
         [] {
             // The second game starts again from the initial position, so its first record has the
             // same key as the first game's, with a different move.
             std::vector<Record> r = Replay({kE2E4, kE7E5});
             const std::vector<Record> second = Replay({kD2D4, kD7D5});
             r.insert(r.end(), second.begin(), second.end());
             return r;
         }(),
         Parsed(1, 2) + Finish(2)},
        {"a move the SAN reader cannot resolve skips the rest of its game only",
         std::string(kTags) + "1. e4 e5 2. Nf3 Nc6 3. Nd5+ a6 1-0\n\n" + kTags + kRuyLopez, 100,
         [&] {
             // Nd5+ has no knight that could reach the square, so game 1 contributes its first
             // four half-moves. The six that follow show that reading resumes at the next game's
             // tags.
             std::vector<Record> r = four;
             r.insert(r.end(), six.begin(), six.end());
             return r;
         }(),
         "ERROR!!! PGN file is ill-formed!\nSkipping the rest of game 1: cannot play move Nd5+\n" + Parsed(1, 2) +
             Finish(2)},
        {"an illegal move skips the rest of its game",
         std::string(kTags) + "1. f3 e5 2. g4 Qh4# 3. Kf2 Ke7 1-0\n", 100, Replay({kF2F3, kE7E5, kG2G4, kD8H4}),
         "Skipping the rest of game 1: cannot play move Kf2\n" + Parsed(1, 1) + Finish(1)},
        {"an annotated move is unresolvable", std::string(kTags) + "1. e4 e5! 2. Nf3 1-0\n", 100, Replay({kE2E4}),
         "ERROR!!! PGN file is ill-formed!\nSkipping the rest of game 1: cannot play move e5!\n" + Parsed(1, 1) +
             Finish(1)},
        {"a word longer than the word buffer",
         std::string(kTags) + "1. e4 e5 2. Nf3 Nc6xxxxx 3. Bb5 a6 1-0\n", 100, Replay({kE2E4, kE7E5, kG1F3}),
         "Skipping the rest of game 1: move word Nc6xxxx... is longer than 7 characters\n" + Parsed(1, 1) +
             Finish(1)},
        {"a very long word",
         std::string(kTags) + "1. e4 " + std::string(5000, 'Q') + " 2. d4 1-0\n\n" + kTags + kRuyLopez,
         100,
         [&] {
             // The whole 5000-character word has to be passed over without disturbing what
             // follows: one record from game 1, then all six from game 2. The message quotes no
             // more than the first seven characters.
             std::vector<Record> r = Replay({kE2E4});
             r.insert(r.end(), six.begin(), six.end());
             return r;
         }(),
         "Skipping the rest of game 1: move word QQQQQQQ... is longer than 7 characters\n" + Parsed(1, 2) +
             Finish(2)},
        {"end of file inside the tags: not counted", std::string(kTags) + kRuyLopez + "\n[Event \"cut", 100, six,
         Parsed(1, 1) + Finish(1)},
        {"end of file after a move number: records stay, not counted", std::string(kTags) + "1. e4 e5 12. ", 100,
         Replay({kE2E4, kE7E5}), Finish(0)},
        {"end of file in a word: not counted", std::string(kTags) + "1. e4 e5 2. Nf3", 100, Replay({kE2E4, kE7E5}),
         Finish(0)},
        {"fewer than three bytes after a move end the game", std::string(kTags) + "1. e4 e5", 100, Replay({kE2E4}),
         Parsed(1, 1) + Finish(1)},
    };
    for (const Case& c : cases) {
        const Compiled got = Compile(c.pgn, c.limit);
        // Skipped and cut-off games are no failure of the run, so each case expects 1.
        EXPECT_EQ(got.result, 1) << c.what;
        EXPECT_EQ(got.output, c.output) << c.what;
        EXPECT_EQ(got.book, testutil::BookBytes(c.records)) << c.what;
    }
}

// Both failures return 0 and print nothing. The first call lacks its input; the second has it, but
// its output lies in a folder that does not exist.
TEST(BookCompiler, FilesThatCannotBeOpened) {
    const fs::path dir = testutil::TempDir();
    testing::internal::CaptureStdout();
    EXPECT_EQ(MakeBookFromPgn((dir / "missing.pgn").string().c_str(), (dir / "out.skb").string().c_str(), 5), 0);
    testutil::WriteFile(dir / "in.pgn", std::string(kTags) + kRuyLopez);
    EXPECT_EQ(MakeBookFromPgn((dir / "in.pgn").string().c_str(), (dir / "no" / "such" / "out.skb").string().c_str(), 5),
              0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // Concerns the first call, as the second was given another output path. Opening the output
    // first would have left an empty book behind.
    EXPECT_FALSE(fs::exists(dir / "out.skb"));  // the input is opened first
}

TEST(BookCompiler, CompiledBookLoadsAndProbes) {
    testutil::ResetEngine();
    // The current folder and the configured book name are shared by the whole process, so both are
    // saved here and put back before the results are compared.
    const fs::path saved_dir = fs::current_path();
    const auto saved_name = book_file_name;
    fs::current_path(testutil::TempDir());
    testutil::WriteFile("in.pgn", std::string(kTags) + kRuyLopez);
    testing::internal::CaptureStdout();
    // A limit of 3 gives the four records that the entry count expects below.
    ASSERT_EQ(MakeBookFromPgn("in.pgn", "ruy.skb", 3), 1);
    std::snprintf(book_file_name.data(), book_file_name.size(), "ruy.skb");
    EXPECT_EQ(BookEntryCount("ruy.skb"), 4);
    EXPECT_EQ(AllocateBook(book_file_name.data()), 1);
    EXPECT_EQ(LoadBook("ruy.skb", nullptr), 1);
    // Probing looks up the current position, so the board must be at the start. The reset leaves
    // the loaded book in place.
    testutil::ResetEngine();
    const int32_t first = ProbeBook();
    EXPECT_EQ(MakeMove(kE2E4), 1);
    const int32_t second = ProbeBook();
    // After these three moves the board stands before Bb5, the first half-move beyond the limit.
    // No record has that key, so the probe is expected to return 0.
    for (int32_t id : {kE7E5, kG1F3, kB8C6}) EXPECT_EQ(MakeMove(id), 1);
    const int32_t after_book = ProbeBook();
    FreeBook();
    // Ends the capture and throws the text away; this test is not about the messages.
    testing::internal::GetCapturedStdout();
    fs::current_path(saved_dir);
    book_file_name = saved_name;
    testutil::ResetEngine();
    EXPECT_EQ(first, kE2E4);
    EXPECT_EQ(second, kE7E5);
    EXPECT_EQ(after_book, 0);
}

namespace {

// An independent SAN resolver for clean export-format game scores: it picks
// among the legal moves (standard SAN semantics), where the compiler scans
// the board square by square.
int32_t ResolveSan(std::string token) {
    while (!token.empty() && std::strchr("+#!?", token.back()) != nullptr) token.pop_back();
    // The moves for ply 0 lie between list_start[0] and list_end[0]. Some may leave the king in
    // check, which is why each candidate has to go through keep.
    GenerateGameMoves();
    std::vector<int32_t> legal;
    const auto keep = [&](const Move& m) {
        if (IsLegalMove(m.id())) legal.push_back(m.id());
    };
    if (token == "O-O" || token == "O-O-O") {
        // Castling is recognised by where the king lands: g1 is 6 and c1 is 2, and Black's squares
        // are 56 higher, 62 and 58.
        const int to = (side_to_move == WHITE ? 0 : 56) + (token == "O-O" ? 6 : 2);
        for (int i = list_start[0]; i < list_end[0]; ++i)
            if ((move_list[i].move.flags & FLAG_CASTLE) && move_list[i].move.to == to) keep(move_list[i].move);
        // No match and several matches both give 0, which cannot be a real move as it would go
        // from square 0 to square 0.
        return legal.size() == 1 ? legal[0] : 0;
    }
    int promote = EMPTY;
    if (const auto eq = token.find('='); eq != std::string::npos) {
        // The place in the string is the piece code, with the dot filling 0, so "=Q" gives 5. The
        // suffix is then cut off, which leaves the target square at the end of the token.
        promote = static_cast<int>(std::string(".PNBRQK").find(token[eq + 1]));
        token.erase(eq);
    }
    if (token.size() < 2) return 0;
    // The last two characters are the target square: in "Nbd7", d7 is 3 + 8 * 6 = 51.
    const int to = (token[token.size() - 2] - 'a') + 8 * (token.back() - '1');
    const int piece = std::isupper(static_cast<unsigned char>(token[0]))
                          ? static_cast<int>(std::string(".PNBRQK").find(token[0]))
                          : PAWN;
    // What stands between the piece letter and the target tells the origin: "Nbxd7" leaves "bx",
    // then "b" once the capture sign is gone, and "exd5" leaves "e". For a pawn there is no letter
    // to step over.
    std::string hint = token.substr(piece == PAWN ? 0 : 1, token.size() - 2 - (piece == PAWN ? 0 : 1));
    if (!hint.empty() && hint.back() == 'x') hint.pop_back();
    for (int i = list_start[0]; i < list_end[0]; ++i) {
        const Move& m = move_list[i].move;
        if (m.to != to || board[m.from].piece != piece) continue;
        // A promotion must name the same piece as the token, and a token that names one matches
        // nothing else. A bare "e8" therefore does not resolve to any promotion.
        if ((m.flags & FLAG_PROMOTE) ? m.promote != promote : promote != EMPTY) continue;
        bool fits = true;
        // A hint may hold a file, a rank or both, and each part must agree with the from square.
        for (char h : hint) {
            if (h >= 'a' && h <= 'h') fits = fits && m.from % 8 == h - 'a';
            if (h >= '1' && h <= '8') fits = fits && m.from / 8 == h - '1';
        }
        // Legality is tested after the cheaper comparisons, and it settles some ties: if one of
        // two knights that reach the square is pinned, the other remains as the single match.
        if (fits) keep(m);
    }
    return legal.size() == 1 ? legal[0] : 0;
}

// Game scores of a file in export format: tag lines, then move tokens up to
// the result; move numbers may stand alone ("12.") or be glued ("12.e4").
std::vector<std::vector<std::string>> ReadScores(const std::string& text) {
    std::vector<std::vector<std::string>> games;
    // Points into games, whose elements may move when it grows; that does no harm here because the
    // pointer is set anew by each emplace_back. Null means outside a game, and text is then
    // ignored up to the next tag.
    std::vector<std::string>* game = nullptr;
    bool in_tags = false;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line[0] == '[') {
            // Just the first line of a tag block opens a game. The block must have no gaps, since
            // a blank line among the tags would make the rest count as another game.
            if (!in_tags) game = &games.emplace_back();
            in_tags = true;
            continue;
        }
        in_tags = false;
        std::size_t p = 0;
        while (game != nullptr && p < line.size()) {
            while (p < line.size() && std::isspace(static_cast<unsigned char>(line[p]))) ++p;
            std::size_t q = p;
            while (q < line.size() && !std::isspace(static_cast<unsigned char>(line[q]))) ++q;
            std::string token = line.substr(p, q - p);
            p = q;
            // Digits and dots are stripped when the token contains a dot: "12." becomes empty and
            // "12.e4" becomes "e4". Results such as "1-0" have no dot and stay whole. Comments in
            // braces are not recognised, so their words would be taken for moves.
            const std::size_t move_start = token.find_first_not_of("0123456789.");
            if (token.find('.') != std::string::npos)
                token = move_start == std::string::npos ? "" : token.substr(move_start);
            if (token.empty()) continue;
            if (token == "1-0" || token == "0-1" || token == "1/2-1/2" || token == "*") {
                game = nullptr;
                break;
            }
            game->push_back(token);
        }
    }
    return games;
}

}  // namespace

TEST(BookCompiler, RealCollectionMatchesAnIndependentReplay) {
    SKIP_WITHOUT_DATA();
    const fs::path pgn = testutil::DataDir() / "pgn" / "karpov-pgnmentor.pgn";
    const int limit = 20;
    const fs::path dir = testutil::TempDir();
    testutil::ResetEngine();
    testing::internal::CaptureStdout();
    ASSERT_EQ(MakeBookFromPgn(pgn.string().c_str(), (dir / "karpov.skb").string().c_str(), limit), 1);
    const std::string output = testing::internal::GetCapturedStdout();
    const std::string book = testutil::ReadFile(dir / "karpov.skb");
    // Must hold before the subtraction below, which is unsigned and would wrap round for a shorter
    // file.
    ASSERT_GE(book.size(), static_cast<std::size_t>(BOOK_HEADER_SIZE));
    EXPECT_EQ(book.substr(0, BOOK_HEADER_SIZE), testutil::kBookHeader);
    // Decode would drop an incomplete last record without a word, so the length is checked here.
    EXPECT_EQ((book.size() - BOOK_HEADER_SIZE) % BOOK_RECORD_SIZE, 0u);
    const std::vector<Record> got = Decode(book);

    const auto scores = ReadScores(testutil::ReadFile(pgn));
    // Tied to the contents of this data file; the messages below must report the same number.
    ASSERT_EQ(scores.size(), 3529u);
    EXPECT_NE(output.find("Successfully parsed 3529 games in "), std::string::npos);
    EXPECT_NE(output.find("Games parsed: 3529\n"), std::string::npos);
    // No game is cut short: moves that rely on a pin to be unambiguous are
    // read too (the reader passes over the pinned piece).
    std::map<std::size_t, std::string> skipped;
    const std::string skip = "Skipping the rest of game ";
    // Collects the compiler's skip messages by game number. In "Skipping the rest of game 12:
    // cannot play move Nd5+" the number takes two characters, the text after it must start with
    // the lead, and the word up to the line end is stored under 12. A message about an over-long
    // word has another lead and fails the test.
    for (std::size_t at = output.find(skip); at != std::string::npos; at = output.find(skip, at + 1)) {
        std::size_t number_end = 0;
        const std::size_t game = std::stoul(output.substr(at + skip.size()), &number_end);
        const std::string rest = output.substr(at + skip.size() + number_end);
        const std::string lead = ": cannot play move ";
        ASSERT_EQ(rest.compare(0, lead.size(), lead), 0) << rest.substr(0, 60);
        skipped[game] = rest.substr(lead.size(), rest.find('\n') - lead.size());
    }
    // Does not stop the test, so that the replay below can still tell whether each reported game
    // was cut where the message says.
    EXPECT_TRUE(skipped.empty()) << skipped.size() << " games cut short";
    std::size_t stops = 0;

    // The position in the book, carried on from game to game because the records of all games
    // follow each other without a separator.
    std::size_t at = 0;
    std::size_t expected_total = 0;
    for (std::size_t g = 0; g < scores.size(); ++g) {
        testutil::ResetEngine();
        NewGame(0);
        // The same rule as the compiler's: a limit of 20 allows 21 records per game.
        const std::size_t plies = std::min<std::size_t>(scores[g].size(), limit + 1);
        // The messages count games from 1, g from 0.
        const auto skip_word = skipped.find(g + 1);
        for (std::size_t i = 0; i < plies; ++i) {
            const Record want{Keys().Of(), ResolveSan(scores[g][i])};
            ASSERT_NE(want.move, 0) << "game " << g + 1 << " move " << scores[g][i];
            // The same word can occur twice in a game, so a matching word alone is not enough: the
            // book must also lack this record here. Being at the end of the book is tested first,
            // which keeps got[at] in range.
            if (skip_word != skipped.end() && skip_word->second == scores[g][i] &&
                (at == got.size() || !(got[at] == want))) {
                // The compiler stopped here: its reading names a pinned piece.
                std::array<char, 256> word{};
                std::snprintf(word.data(), word.size(), "%s", scores[g][i].c_str());
                std::array<char, 8> text{};
                ParseSanMove(word.data(), text.data());
                // The reader did find coordinates for the word, yet no legal move has them;
                // together the two checks confirm that the compiler had reason to stop.
                EXPECT_NE(text[0], '\0') << "game " << g + 1;
                EXPECT_EQ(FindLegalMove(text.data()), 0) << "game " << g + 1;
                ++stops;
                break;
            }
            ASSERT_LT(at, got.size()) << "book ends in game " << g + 1;
            ASSERT_EQ(got[at], want) << "game " << g + 1 << " ply " << i + 1 << " " << scores[g][i];
            ++at;
            ++expected_total;
            // Brings the board to the position whose key the next round computes.
            ASSERT_EQ(MakeMove(want.move), 1);
        }
    }
    // Each reported skip was met in the replay, and the total after it shows that the book has no
    // further records at its end.
    EXPECT_EQ(stops, skipped.size());
    EXPECT_EQ(got.size(), expected_total);
    testutil::ResetEngine();
}
