// The standard PGN reader and the compile around it: the same book as the
// classic reader on tidy PGN, whatever decorations and spellings the moves
// carry; set-up positions; games that end early; the Elo filter; and the
// book that is only replaced by a compile that succeeds.
#include <filesystem>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

namespace fs = std::filesystem;

// One move as SAN and as coordinate text.
struct Ply {
    const char* san;
    const char* coordinates;
};

struct Game {
    const char* tags;
    const char* result;
    std::vector<Ply> plies;
};

const std::vector<Game>& Games() {
    static const std::vector<Game> games = {
        {"[Event \"Ruy Lopez\"]\n[White \"A\"]\n[Black \"B\"]\n",
         "1-0",
         {{"e4", "e2e4"},   {"e5", "e7e5"},   {"Nf3", "g1f3"},  {"Nc6", "b8c6"},   {"Bb5", "f1b5"},
          {"a6", "a7a6"},   {"Ba4", "b5a4"},  {"Nf6", "g8f6"},  {"O-O", "e1g1"},   {"Be7", "f8e7"},
          {"Re1", "f1e1"},  {"b5", "b7b5"},   {"Bb3", "a4b3"},  {"d6", "d7d6"},    {"c3", "c2c3"},
          {"O-O", "e8g8"},  {"h3", "h2h3"},   {"Nb8", "c6b8"},  {"d4", "d2d4"},    {"Nbd7", "b8d7"},
          {"c4", "c3c4"},   {"c6", "c7c6"},   {"cxb5", "c4b5"}, {"axb5", "a6b5"}}},
        {"[Event \"Nimzo\"]\n[White \"C\"]\n[Black \"D\"]\n",
         "1/2-1/2",
         {{"d4", "d2d4"},    {"Nf6", "g8f6"},  {"c4", "c2c4"},    {"e6", "e7e6"},    {"Nc3", "b1c3"},
          {"Bb4", "f8b4"},   {"Qc2", "d1c2"},  {"O-O", "e8g8"},   {"a3", "a2a3"},    {"Bxc3+", "b4c3"},
          {"Qxc3", "c2c3"},  {"b6", "b7b6"},   {"Bg5", "c1g5"},   {"Bb7", "c8b7"},   {"f3", "f2f3"},
          {"h6", "h7h6"},    {"Bh4", "g5h4"},  {"d5", "d7d5"},    {"e3", "e2e3"},    {"Nbd7", "b8d7"},
          {"cxd5", "c4d5"},  {"Nxd5", "f6d5"}, {"Bxd8", "h4d8"},  {"Nxc3", "d5c3"},  {"bxc3", "b2c3"},
          {"Rfxd8", "f8d8"}}},
        {"[Event \"Short\"]\n", "0-1", {{"f3", "f2f3"}, {"e5", "e7e5"}, {"g4", "g2g4"}, {"Qh4#", "d8h4"}}},
    };
    return games;
}

// The games as tidy export PGN: what the classic reader reads to the end.
std::string Tidy() {
    std::string out;
    for (const Game& g : Games()) {
        out += std::string(g.tags) + "\n";
        for (std::size_t i = 0; i < g.plies.size(); ++i) {
            if (i % 2 == 0) out += std::to_string(i / 2 + 1) + ". ";
            out += std::string(g.plies[i].san) + " ";
        }
        out += std::string(g.result) + "\n\n";
    }
    return out;
}

// The same games with every move decorated and many respelt: clock and
// evaluation comments, NAGs and marks glued or apart, variations (nested,
// with comments and brackets inside), ';' comments, escape lines, numbers
// glued or left out, coordinate and hyphenated spellings; the last game has
// no tags; CRLF line ends and a byte-order mark.
std::string Decorated() {
    static const std::vector<const char*> after = {
        " { [%clk 0:03:00] } ",
        " {[%eval 0.25] [%clk 0:02:59]} ",
        "! $1 ",
        "?! {a comment\nover two lines with ] and [ and ( inside} ",
        " $14 ",
        "!! (2... Nf6 {try} (2... d6 3. d4) 3. Nxe5) ",
        " ; to the end of the line\n",
        "\n% an escape line, with moves e4 e5 in it\n",
        "?? ",
        " +- ",
        "$3 ",
    };
    std::string out = "\xEF\xBB\xBF";
    std::size_t n = 0;
    for (std::size_t k = 0; k < Games().size(); ++k) {
        const Game& g = Games()[k];
        if (k + 1 < Games().size()) out += std::string(g.tags) + "\n";
        for (std::size_t i = 0; i < g.plies.size(); ++i, ++n) {
            const std::string number = std::to_string(i / 2 + 1);
            if (i % 2 == 0) {
                out += n % 3 == 0 ? number + "." : (n % 3 == 1 ? number + ". " : "");
            } else if (n % 4 == 1) {
                out += number + "... ";
            }
            const Ply& p = g.plies[i];
            const std::string san = p.san;
            const bool piece = san[0] >= 'A' && san[0] <= 'Z' && san[0] != 'O';
            std::string word;
            switch (n % 5) {
                case 1: word = p.coordinates; break;
                case 2: word = std::string(piece ? san.substr(0, 1) : "") + std::string(p.coordinates, 2) + "-" +
                               std::string(p.coordinates + 2); break;
                case 3: word = san == "O-O" ? "0-0" : san; break;
                default: word = san; break;
            }
            out += word + after[n % after.size()];
            if (n % 6 == 5) out += "\n";
        }
        out += std::string(g.result) + "\n\n";
    }
    std::string crlf;
    for (const char c : out) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    return crlf;
}

// Events of the compile, as the command line's reporter would show them.
std::vector<std::string> events;
void OnUnreadable(const char* source, int game, const char* word) {
    events.push_back(fs::path(source).filename().string() + " game " + std::to_string(game) + " move " + word);
}
void OnBadSetup(const char* source, int game, const char* reason) {
    events.push_back(fs::path(source).filename().string() + " game " + std::to_string(game) + " fen " + reason);
}
void OnBookIsPgn(const char*, const char* pgn) { events.push_back(std::string("is pgn ") + pgn); }

struct Built {
    CompileResult result;
    std::string book;
};

Built Build(const fs::path& dir, const std::vector<std::string>& sources, const std::string& book_name,
            const BookCompileOptions& options) {
    testutil::ResetEngine();
    static Reporter r{};
    r.game_move_unreadable = OnUnreadable;
    r.game_bad_setup = OnBadSetup;
    r.book_is_pgn = OnBookIsPgn;
    reporter = &r;
    events.clear();
    std::vector<std::string> paths;
    for (const std::string& s : sources) paths.push_back(s.empty() || s[0] == '/' ? s : (dir / s).string());
    std::vector<const char*> names;
    for (const std::string& p : paths) names.push_back(p.c_str());
    const std::string book = (dir / book_name).string();
    Built b;
    b.result = CompileBook(names.data(), static_cast<int>(names.size()), book.c_str(), options);
    reporter = &console_reporter;
    b.book = testutil::ReadFile(book);
    return b;
}

BookCompileOptions With(PgnReader reader, int ply_limit = BOOK_PLIES, int min_elo = 0) {
    BookCompileOptions o;
    o.reader = reader;
    o.ply_limit = ply_limit;
    o.min_elo = min_elo;
    return o;
}

long long Records(const std::string& book) {
    return book.size() < static_cast<std::size_t>(BOOK_HEADER_SIZE)
               ? -1
               : static_cast<long long>((book.size() - BOOK_HEADER_SIZE) / BOOK_RECORD_SIZE);
}

uint64_t KeyOfRecord(const std::string& book, std::size_t index) {
    uint64_t key = 0;
    const std::size_t at = BOOK_HEADER_SIZE + index * BOOK_RECORD_SIZE;
    for (int i = 7; i >= 0; --i) key = (key << 8) | static_cast<unsigned char>(book[at + static_cast<std::size_t>(i)]);
    return key;
}

int32_t MoveOfRecord(const std::string& book, std::size_t index) {
    uint32_t move = 0;
    const std::size_t at = BOOK_HEADER_SIZE + index * BOOK_RECORD_SIZE + 8;
    for (int i = 3; i >= 0; --i) move = (move << 8) | static_cast<unsigned char>(book[at + static_cast<std::size_t>(i)]);
    return static_cast<int32_t>(move);
}

}  // namespace

TEST(StandardReader, GivesTheClassicBytesOnTidyPgnWhateverTheDecorations) {
    const fs::path dir = testutil::TempDir();
    testutil::WriteFile(dir / "tidy.pgn", Tidy());
    testutil::WriteFile(dir / "decorated.pgn", Decorated());
    for (const int limit : {0, 5, 20, 100}) {
        const Built classic = Build(dir, {"tidy.pgn"}, "classic.skb", With(PgnReader::kClassic, limit));
        ASSERT_EQ(classic.result.status, CompileStatus::kDone);
        EXPECT_EQ(classic.result.games_cut_short, 0) << "the classic reader reads every game to its end";
        const Built tidy = Build(dir, {"tidy.pgn"}, "tidy.skb", With(PgnReader::kStandard, limit));
        ASSERT_EQ(tidy.result.status, CompileStatus::kDone);
        EXPECT_EQ(tidy.book, classic.book) << "limit " << limit;
        const Built decorated = Build(dir, {"decorated.pgn"}, "decorated.skb", With(PgnReader::kStandard, limit));
        ASSERT_EQ(decorated.result.status, CompileStatus::kDone);
        EXPECT_EQ(decorated.book, tidy.book) << "limit " << limit;
        EXPECT_TRUE(events.empty()) << events.front();
        EXPECT_EQ(decorated.result.games_read, 3);
        EXPECT_EQ(decorated.result.games_cut_short, 0);
        // One record per half-move up to the limit and one more.
        long long expected = 0;
        for (const Game& g : Games()) expected += std::min<long long>(static_cast<long long>(g.plies.size()), limit + 1);
        EXPECT_EQ(Records(decorated.book), expected) << "limit " << limit;
        EXPECT_EQ(decorated.result.records, expected);
    }
}

// Several sources go into one book in order: the same bytes as one file
// holding them all.
TEST(StandardReader, SeveralSourcesMakeTheBookOfTheirConcatenation) {
    const fs::path dir = testutil::TempDir();
    testutil::WriteFile(dir / "a.pgn", Tidy());
    testutil::WriteFile(dir / "b.pgn", Decorated());
    testutil::WriteFile(dir / "ab.pgn", Tidy() + Tidy());
    for (const PgnReader reader : {PgnReader::kClassic, PgnReader::kStandard}) {
        const Built both = Build(dir, {"ab.pgn"}, "ab.skb", With(reader));
        const Built two = Build(dir, {"a.pgn", reader == PgnReader::kClassic ? "a.pgn" : "b.pgn"}, "two.skb",
                                With(reader));
        ASSERT_EQ(two.result.status, CompileStatus::kDone);
        EXPECT_EQ(two.book, both.book);
        EXPECT_EQ(two.result.games_read, 6);
    }
}

// A set-up game's records start at its FEN position; a bad record skips that
// game only. Promotions in every spelling give the same record.
TEST(StandardReader, SetUpGamesStartFromTheirPosition) {
    const fs::path dir = testutil::TempDir();
    const char* fen = "7k/1P6/8/8/8/8/8/K7 w - - 0 60";
    const char* black_fen = "7k/8/8/8/8/8/1p6/K7 b - - 3 70";
    const std::vector<std::string> spellings = {"b8=Q+", "b8Q", "b7b8q", "b7-b8Q", "b8=Q!", "b7b8"};
    std::string pgn;
    for (const std::string& s : spellings)
        pgn += std::string("[SetUp \"1\"]\n[FEN \"") + fen + "\"]\n\n60. " + s + " Kh7 1-0\n\n";
    // Black to move, and a FEN without SetUp: both set up.
    pgn += std::string("[FEN \"") + black_fen + "\"]\n\n70... b1=N 71. Kb2 *\n\n";
    // A broken record skips its game with a warning; the next game is whole.
    pgn += "[Event \"bad\"]\n[SetUp \"1\"]\n[FEN \"8/8/8/8/8/8/8/8 w - - 0 1\"]\n\n1. e4 e5 *\n\n";
    // SetUp "0" says the FEN is not the start.
    pgn += std::string("[SetUp \"0\"]\n[FEN \"") + fen + "\"]\n\n1. d4 d5 *\n";
    testutil::WriteFile(dir / "setup.pgn", pgn);
    const Built b = Build(dir, {"setup.pgn"}, "setup.skb", With(PgnReader::kStandard));
    ASSERT_EQ(b.result.status, CompileStatus::kDone);
    ASSERT_EQ(Records(b.book), 2 * static_cast<long long>(spellings.size()) + 2 + 2);
    EXPECT_EQ(b.result.games_read, static_cast<int>(spellings.size()) + 3);
    EXPECT_EQ(b.result.games_cut_short, 1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], "setup.pgn game " + std::to_string(spellings.size() + 2) + " fen " +
                             FenErrorText(FenError::kKingCount));

    testutil::ResetEngine();
    testutil::Fen(fen);
    const uint64_t start = board_key;
    const int32_t promotion = FindLegalMove("b7b8q");
    for (std::size_t g = 0; g < spellings.size(); ++g) {
        EXPECT_EQ(KeyOfRecord(b.book, 2 * g), start) << spellings[g];
        EXPECT_EQ(MoveOfRecord(b.book, 2 * g), promotion) << spellings[g];
    }
    const std::size_t next = 2 * spellings.size();
    testutil::Fen(black_fen);
    EXPECT_EQ(KeyOfRecord(b.book, next), board_key);
    EXPECT_EQ(MoveOfRecord(b.book, next), FindLegalMove("b2b1n"));
    NewGame(0);
    EXPECT_EQ(KeyOfRecord(b.book, next + 2), board_key) << "SetUp \"0\": from the initial position";
    EXPECT_EQ(MoveOfRecord(b.book, next + 2), FindLegalMove("d2d4"));
    testutil::ResetEngine();
}

// Records end at a null move or at a move that cannot be read (with a warning
// naming the game and the move); the next game is never touched.
TEST(StandardReader, GamesEndingEarlyLeaveTheNextGameWhole) {
    const fs::path dir = testutil::TempDir();
    struct Case {
        const char* tags;
        const char* moves;
        int records;
        const char* warning;  // "" for none
    };
    const std::vector<Case> cases = {
        {"", "1. e4 e5 2. Nf3 -- 3. Bc4 Nf6 *", 3, ""},
        {"", "1. d4 Z0 2. c4 *", 1, ""},
        {"", "1. e4 e5 2. Xf3 Nc6 *", 2, "Xf3"},
        {"", "1. e4 e5 2. Ke3 Nc6 *", 2, "Ke3"},
        {"", "1. e4 e5 2. e4e5 *", 2, "e4e5"},
        {"", "1. e4 e5 2. Nf3Nf3Nf3Nf3Nf3Nf3Nf3Nf3Nf3 *", 2, "Nf3Nf3Nf3Nf3Nf3Nf3Nf3..."},
        // A pawn's word whose origin holds a rook is no rook move.
        {"[FEN \"4k3/8/8/8/8/8/4R3/4K3 w - - 0 1\"]\n", "1. Kd2 Kd8 2. e4 *", 2, "e4"},
    };
    const std::string whole = "1. c4 e5 2. Nc3 Nf6 1-0";
    std::string pgn;
    for (const Case& c : cases)
        pgn += std::string("[Event \"x\"]\n") + c.tags + "\n" + c.moves + "\n\n" + "[Event \"y\"]\n\n" + whole + "\n\n";
    testutil::WriteFile(dir / "early.pgn", pgn);
    const Built b = Build(dir, {"early.pgn"}, "early.skb", With(PgnReader::kStandard));
    ASSERT_EQ(b.result.status, CompileStatus::kDone);
    std::vector<std::string> warnings;
    long long records = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        records += cases[i].records + 4;
        if (cases[i].warning[0] != '\0')
            warnings.push_back("early.pgn game " + std::to_string(2 * i + 1) + " move " + cases[i].warning);
    }
    EXPECT_EQ(events, warnings);
    EXPECT_EQ(Records(b.book), records);
    EXPECT_EQ(b.result.games_read, 2 * static_cast<int>(cases.size()));
    EXPECT_EQ(b.result.games_cut_short, static_cast<int>(warnings.size()));
}

TEST(StandardReader, MinEloKeepsGamesWhosePlayersAreBothRated) {
    const fs::path dir = testutil::TempDir();
    const std::vector<std::pair<std::string, bool>> games = {
        {"[WhiteElo \"2500\"]\n[BlackElo \"2400\"]\n", true},
        {"[WhiteElo \"2399\"]\n[BlackElo \"2600\"]\n", false},
        {"[WhiteElo \"2700\"]\n", false},
        {"[WhiteElo \"2700\"]\n[BlackElo \"\"]\n", false},
        {"[WhiteElo \"?\"]\n[BlackElo \"2800\"]\n", false},
        {"[BlackElo \"2400\"]\n[WhiteElo \"2400\"]\n", true},
    };
    std::string pgn;
    for (const auto& g : games) pgn += g.first + "\n1. e4 e5 *\n\n";
    testutil::WriteFile(dir / "rated.pgn", pgn);
    const Built all = Build(dir, {"rated.pgn"}, "all.skb", With(PgnReader::kStandard));
    EXPECT_EQ(Records(all.book), 12);
    EXPECT_EQ(all.result.games_kept, 6);
    const Built rated = Build(dir, {"rated.pgn"}, "rated.skb", With(PgnReader::kStandard, BOOK_PLIES, 2400));
    EXPECT_EQ(Records(rated.book), 4);
    EXPECT_EQ(rated.result.games_read, 6);
    EXPECT_EQ(rated.result.games_kept, 2);
}

// A compile that fails leaves the book it would have replaced as it was, and
// nothing beside it.
TEST(BookCompile, AFailedCompileLeavesTheOldBook) {
    const fs::path dir = testutil::TempDir();
    testutil::WriteFile(dir / "games.pgn", Tidy());
    fs::create_directory(dir / "folder");
    const Built old = Build(dir, {"games.pgn"}, "book.skb", With(PgnReader::kStandard, 3));
    ASSERT_EQ(old.result.status, CompileStatus::kDone);
    struct Case {
        std::vector<std::string> sources;
        CompileStatus status;
    };
    std::vector<Case> cases = {
        {{"games.pgn", "missing.pgn"}, CompileStatus::kPgnUnreadable},
        {{"games.pgn", "folder"}, CompileStatus::kPgnIsFolder},
    };
    // A source that fails while it is read, after records were written.
    if (fs::exists("/proc/self/mem")) cases.push_back({{"games.pgn", "/proc/self/mem"}, CompileStatus::kPgnUnreadable});
    for (const Case& c : cases) {
        for (const PgnReader reader : {PgnReader::kClassic, PgnReader::kStandard}) {
            const Built b = Build(dir, c.sources, "book.skb", With(reader, 20));
            EXPECT_EQ(b.result.status, c.status) << c.sources.back();
            EXPECT_EQ(b.book, old.book) << c.sources.back();
        }
    }
    // The book in a folder that cannot hold it: nothing written anywhere.
    const Built b = Build(dir, {"games.pgn"}, "no/such/book.skb", With(PgnReader::kStandard));
    EXPECT_EQ(b.result.status, CompileStatus::kBookUnwritable);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"book.skb", "folder", "games.pgn"}));
    testutil::ResetEngine();
}

// The book named is the PGN itself, by the same path or a link: refused, the
// games kept; also at the console's prompts.
TEST(BookCompile, ABookThatIsItsPgnIsRefused) {
    const fs::path dir = testutil::TempDir();
    const std::string games = Tidy();
    testutil::WriteFile(dir / "games.pgn", games);
    fs::create_hard_link(dir / "games.pgn", dir / "hard.skb");
    fs::create_symlink(dir / "games.pgn", dir / "soft.skb");
    for (const char* book : {"games.pgn", "hard.skb", "soft.skb"}) {
        for (const PgnReader reader : {PgnReader::kClassic, PgnReader::kStandard}) {
            const Built b = Build(dir, {"games.pgn"}, book, With(reader));
            EXPECT_EQ(b.result.status, CompileStatus::kBookIsPgn) << book;
            EXPECT_EQ(events.size(), 1u) << book;
            EXPECT_EQ(testutil::ReadFile(dir / "games.pgn"), games) << book;
        }
    }
    EXPECT_TRUE(fs::is_symlink(dir / "soft.skb"));
    const auto r = testutil::RunProgram("makebookpgn\ngames.pgn\ngames.pgn\n20\nexit\n", dir);
    EXPECT_NE(r.output.find("The book games.pgn is the PGN file games.pgn itself: not overwriting it.\n"
                            "\nError in compilation!\n"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(testutil::ReadFile(dir / "games.pgn"), games);
    testutil::ResetEngine();
}

// A symbolic link to an existing book is followed: the book it names is
// replaced and the link stays.
TEST(BookCompile, ALinkToABookReplacesTheBookItNames) {
    const fs::path dir = testutil::TempDir();
    testutil::WriteFile(dir / "games.pgn", Tidy());
    testutil::WriteFile(dir / "real.skb", "old");
    fs::create_symlink(dir / "real.skb", dir / "link.skb");
    const Built b = Build(dir, {"games.pgn"}, "link.skb", With(PgnReader::kStandard));
    ASSERT_EQ(b.result.status, CompileStatus::kDone);
    EXPECT_TRUE(fs::is_symlink(dir / "link.skb"));
    EXPECT_EQ(testutil::ReadFile(dir / "real.skb"), b.book);
    EXPECT_GT(Records(b.book), 0);
    testutil::ResetEngine();
}
