// Book compiles at scale and their failures: the input cut into pieces and
// compiled by several jobs gives the bytes and the messages of one read;
// inputs that are no PGN text, compiles without records and signals leave
// the old book as it was and nothing beside it.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "../src/bookmaker/book_internal.h"
#include "test_util.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> events;
void OnUnreadable(const char*, int game, const char* word) {
    events.push_back("game " + std::to_string(game) + " move " + word);
}
void OnBadSetup(const char*, int game, const char* reason) {
    events.push_back("game " + std::to_string(game) + " fen " + reason);
}
void OnParsed(int games) { events.push_back("parsed " + std::to_string(games)); }

struct Compiled {
    CompileResult result;
    std::string book;
    std::vector<std::string> events;
};

// Standard input reads `text` through a pipe while it is alive. The writer
// is a process of its own, so that no compile job forked meanwhile keeps
// the pipe's writing end open (the input would never end).
class StdinPipe {
public:
    explicit StdinPipe(const std::string& text) {
        int fds[2];
        if (pipe(fds) != 0) return;
        std::fflush(nullptr);
        writer_ = fork();
        if (writer_ == 0) {
            close(fds[0]);
            const char* p = text.data();
            std::size_t left = text.size();
            while (left > 0) {
                const ssize_t n = write(fds[1], p, left);
                if (n <= 0) break;
                p += n;
                left -= static_cast<std::size_t>(n);
            }
            _exit(0);
        }
        close(fds[1]);
        saved_ = dup(0);
        dup2(fds[0], 0);
        close(fds[0]);
    }
    ~StdinPipe() {
        if (saved_ < 0) return;
        // What the compile left unread goes, so that the writer ends.
        std::array<char, 4096> sink{};
        while (read(0, sink.data(), sink.size()) > 0) {
        }
        int status = 0;
        waitpid(writer_, &status, 0);
        dup2(saved_, 0);
        close(saved_);
        std::clearerr(stdin);
    }
    StdinPipe(const StdinPipe&) = delete;
    StdinPipe& operator=(const StdinPipe&) = delete;

private:
    pid_t writer_ = -1;
    int saved_ = -1;
};

// Compiles `pgn`, or its text through standard input with `from_stdin`.
Compiled Compile(const fs::path& pgn, const fs::path& book, int jobs, std::size_t piece_bytes,
                 BookFormat format = BookFormat::kNative, bool from_stdin = false) {
    testutil::ResetEngine();
    static Reporter r{};
    r.game_move_unreadable = OnUnreadable;
    r.game_bad_setup = OnBadSetup;
    r.game_parsed = OnParsed;
    reporter = &r;
    events.clear();
    BookCompileOptions options;
    options.jobs = jobs;
    options.piece_bytes = piece_bytes;
    options.format = format;
    options.polyglot.min_game = 1;  // every move, so that every count shows
    options.dash_is_stdin = true;
    const std::string name = from_stdin ? "-" : pgn.string();
    const char* names[] = {name.c_str()};
    Compiled c;
    {
        std::unique_ptr<StdinPipe> in;
        if (from_stdin) in = std::make_unique<StdinPipe>(testutil::ReadFile(pgn));
        c.result = CompileBook(names, 1, book.string().c_str(), options);
    }
    reporter = &console_reporter;
    c.book = testutil::ReadFile(book);
    c.events = events;
    return c;
}

// Games whose boundaries a careless cut gets wrong: comments over several
// lines that hold blank lines and tag-like lines, tags without a blank line
// before the next game, games without a result, ';' and '%' lines holding
// braces, tag values holding braces and escaped quotes, unreadable moves
// and set-ups (whose warnings carry game numbers).
const char* const kAwkward =
    "\xEF\xBB\xBF[Event \"bom\"]\n\n1. e4 e5 2. Nf3 {a comment\n\n[Event \"inside the comment\"]\n\n1. d4 d5}\n"
    "Nc6 3. Bb5 a6 1-0\n\n"
    "[Event \"no result\"]\n[White \"a{b\"]\n\n1. d4 Nf6 2. c4 e6\n\n"
    "[Event \"tags only\"]\n\n"
    "[Event \"escaped \\\" quote {\"]\n[Black \"x\\\\\"]\n\n1. c4 ; a line comment {\n1... e5 2. Nc3 *\n\n"
    "% an escape line {\n[Event \"after escape\"]\n\n1. e4 c5 2. Xf3 d6 1/2-1/2\n\n"
    "[Event \"variation\"]\n\n1. e4 (1. d4 d5\n\n[Event \"in a variation\"]\n\n2. c4) 1... e6 0-1\n\n"
    "[Event \"bad fen\"]\n[FEN \"8/8/8 w - - 0 1\"]\n\n1. e4 *\n\n"
    "[Event \"unclosed comment at the end\"]\n\n1. f4 { and so\n\n[Event \"x\"]\n\n1. e4 *\n";

TEST(BookJobs, PiecesAndJobsGiveTheBytesAndMessagesOfOneRead) {
    const fs::path dir = testutil::TempDir();
    std::vector<fs::path> inputs;
    std::string awkward;
    for (int i = 0; i < 12; ++i) awkward += kAwkward;
    testutil::WriteFile(dir / "awkward.pgn", awkward);
    inputs.push_back(dir / "awkward.pgn");
    if (fs::is_directory(testutil::DataDir() / "pgn")) {
        std::string all;
        for (const auto& e : fs::directory_iterator(testutil::DataDir() / "pgn"))
            if (e.path().extension() == ".pgn") all += testutil::ReadFile(e.path()) + "\n\n";
        testutil::WriteFile(dir / "shared.pgn", all);
        inputs.push_back(dir / "shared.pgn");
    }
    for (const fs::path& pgn : inputs) {
      for (const BookFormat format : {BookFormat::kNative, BookFormat::kPolyglot}) {
        const Compiled whole = Compile(pgn, dir / "whole.skb", 1, std::size_t{1} << 30, format);
        ASSERT_EQ(whole.result.status, CompileStatus::kDone) << pgn;
        ASSERT_GT(whole.result.records, 0);
        for (const std::size_t piece :
             {std::size_t{1}, std::size_t{37}, std::size_t{200}, std::size_t{700}, std::size_t{4096}}) {
          for (const bool from_stdin : {false, true}) {
            for (const int jobs : {1, 3}) {
                const Compiled cut = Compile(pgn, dir / "cut.skb", jobs, piece, format, from_stdin);
                const std::string shown = pgn.filename().string() + " pieces of " + std::to_string(piece) +
                                          " bytes, " + std::to_string(jobs) + " jobs" +
                                          (format == BookFormat::kPolyglot ? ", Polyglot" : ", native") +
                                          (from_stdin ? ", standard input" : ", file");
                ASSERT_EQ(cut.result.status, CompileStatus::kDone) << shown;
                EXPECT_EQ(cut.book, whole.book) << shown;
                EXPECT_EQ(cut.events, whole.events) << shown;
                EXPECT_EQ(cut.result.games_read, whole.result.games_read) << shown;
                EXPECT_EQ(cut.result.games_kept, whole.result.games_kept) << shown;
                EXPECT_EQ(cut.result.games_cut_short, whole.result.games_cut_short) << shown;
            }
          }
        }
      }
    }
}

// ---- Where pieces are cut ----------------------------------------------------
// A cut is a '[' that begins its line right after a blank line. Found with a
// seek (NextCut), it begins a game unless the text before it ends inside a
// brace comment (EndsInComment, asked of the piece that ends there); the
// exact scan (LastGameStart) must agree with that.
struct CutCase {
    const char* name;
    std::string text;
    std::size_t from;
    std::size_t cut;  // what NextCut gives
    bool in_comment;  // whether the text before the cut ends inside a comment
};

const std::string kTwo = "[Event \"a\"]\n[Site \"x\"]\n\n1. e4 e5 1-0\n\n[Event \"b\"]\n\n1. d4 *\n";
const std::size_t kSecond = kTwo.find("[Event \"b");
const std::string kInComment = "[Event \"a\"]\n\n1. e4 {note\n\n[Event \"fake\"]\n\n} e5 1-0\n\n[Event \"b\"]\n";

const std::string kLongBlank = "1. e4 *\n" + std::string(300, ' ') + "\n[Event \"b\"]\n\n[Event \"c\"]\n";

// A case whose cut, from its second byte on, is its last '['.
CutCase Last(const char* name, const std::string& text, bool in_comment) {
    return CutCase{name, text, 1, text.rfind('['), in_comment};
}

const std::vector<CutCase>& CutCases() {
    static const std::vector<CutCase> cases = {
        {"a start inside a game's moves", kTwo, kTwo.find("e5"), kSecond, false},
        {"a start inside a tag", kTwo, 3, kSecond, false},
        {"a tag line without a blank line before it is no cut", kTwo, 1, kSecond, false},
        {"a start on a cut", kTwo, kSecond, kSecond, false},
        {"a start inside a comment, before a game-like line in it", kInComment, kInComment.find("note"),
         kInComment.find("[Event \"fake"), true},
        {"past that line, the real game", kInComment, kInComment.find("fake"), kInComment.find("[Event \"b"), false},
        Last("a brace in a tag value", "[White \"a{b\"]\n\n1. e4 *\n\n[Event \"b\"]\n", false),
        Last("a brace in a ';' comment", "1. e4 ; {x\n\n[Event \"b\"]\n", false),
        Last("a brace in an escape line", "% {x\n\n[Event \"b\"]\n", false),
        Last("a comment left open", "1. e4 { and so\n\n[Event \"x\"]\n", true),
        Last("CRLF line ends", "[Event \"a\"]\r\n\r\n1. e4 *\r\n\r\n[Event \"b\"]\r\n", false),
        Last("a blank line of blanks and tabs", "1. e4 *\n \t \n[Event \"b\"]\n", false),
        {"blank lines from the file's start", "\n\n[Event \"a\"]\n", 1, 2, false},
        {"a start at the end", kTwo, kTwo.size(), kTwo.size(), false},
        {"a file smaller than the piece", kTwo, kTwo.size() + 1000, kTwo.size(), false},
        {"a file of one byte", "[", 1, 1, false},
        {"an empty file", "", 1, 0, false},
        {"no cut after the start", kTwo, kSecond + 1, kTwo.size(), false},
        // A cut whose blank line began far before the window is passed over:
        // a cut further on is as good.
        {"a blank line longer than the look back", kLongBlank, kLongBlank.find('['), kLongBlank.rfind('['), false},
    };
    return cases;
}

TEST(BookJobs, PiecesAreCutAtGameStartsFoundWithASeek) {
    const fs::path dir = testutil::TempDir();
    for (const CutCase& c : CutCases()) {
        testutil::WriteFile(dir / "cut.pgn", c.text);
        const int fd = open((dir / "cut.pgn").string().c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        const auto size = static_cast<long long>(c.text.size());
        EXPECT_EQ(book_io::NextCut(fd, static_cast<long long>(c.from), size), static_cast<long long>(c.cut)) << c.name;
        close(fd);
        const auto* t = reinterpret_cast<const unsigned char*>(c.text.data());
        if (c.cut == 0 || c.cut >= c.text.size()) continue;
        EXPECT_EQ(book_io::EndsInComment(t, c.cut), c.in_comment) << c.name;
        // The exact scan takes the cut for a game start exactly when it lies outside a comment.
        EXPECT_EQ(book_io::LastGameStart(t, c.cut + 1) == c.cut, !c.in_comment) << c.name;
    }
}

// Over every start in text full of awkward boundaries: NextCut gives the
// first cut from there, the cuts it checks are what the exact scan says,
// and LastCut (a stream's cut) is the exact scan's.
TEST(BookJobs, EveryStartGivesTheNextCutAndTheExactScanAgrees) {
    const fs::path dir = testutil::TempDir();
    std::string text;
    for (int i = 0; i < 3; ++i) text += kAwkward;
    text += "\r\n\r\n[Event \"crlf\"]\r\n\r\n1. e4 *\r\n";
    testutil::WriteFile(dir / "awkward.pgn", text);
    const int fd = open((dir / "awkward.pgn").string().c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    const auto* t = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    // The rule of a cut, as seen from the cut alone.
    const auto is_cut = [&](std::size_t b) {
        if (b == 0 || t[b] != '[' || t[b - 1] != '\n') return false;
        std::size_t k = b - 1;
        while (k > 0 && t[k - 1] != '\n' && t[k - 1] <= ' ') --k;
        return k == 0 || t[k - 1] == '\n';
    };
    int in_comment = 0;
    for (std::size_t from = 1; from <= n; ++from) {
        const long long cut = book_io::NextCut(fd, static_cast<long long>(from), static_cast<long long>(n));
        ASSERT_GE(cut, static_cast<long long>(from));
        const auto c = static_cast<std::size_t>(cut);
        for (std::size_t b = from; b < c; ++b) ASSERT_FALSE(is_cut(b)) << "from " << from << ": passed over " << b;
        if (c == n) continue;
        ASSERT_TRUE(is_cut(c)) << "from " << from;
        const bool comment = book_io::EndsInComment(t, c);
        in_comment += comment ? 1 : 0;
        ASSERT_EQ(book_io::LastGameStart(t, c + 1) == c, !comment) << "from " << from;
    }
    close(fd);
    EXPECT_GT(in_comment, 0);  // the text has cuts inside comments
    for (std::size_t size = 1; size <= n; ++size) ASSERT_EQ(book_io::LastCut(t, size), book_io::LastGameStart(t, size)) << size;
}

// What is beside the book: every entry's name but the test's own output files.
std::vector<std::string> Entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name != "out.txt" && name != "err.txt" && name.rfind("cli_", 0) != 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string Shell(const fs::path& dir, const std::string& command) {
    return "cd '" + dir.string() + "' && " + command + " > out.txt 2> err.txt";
}

int StatusOf(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1; }

constexpr const char* kGames =
    "[Event \"one\"]\n[WhiteElo \"2100\"]\n[BlackElo \"2000\"]\n\n1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 1-0\n\n"
    "[Event \"two\"]\n\n1. d4 d5 2. c4 e6 3. Nc3 Nf6 0-1\n";

// --jobs 1 and --jobs 8, from a file and through a pipe: one book, one output.
TEST(BookJobs, JobsGiveTheSameBytesFromAFileAndAPipe) {
    const fs::path dir = testutil::TempDir();
    std::string text;
    if (fs::exists(testutil::DataDir() / "pgn" / "karpov-pgnmentor.pgn")) {
        const std::string karpov = testutil::ReadFile(testutil::DataDir() / "pgn" / "karpov-pgnmentor.pgn");
        for (int i = 0; i < 2; ++i) text += karpov + "\n\n";
    }
    for (int i = 0; i < 2000; ++i) text += std::string(kAwkward) + kGames;
    testutil::WriteFile(dir / "all.pgn", text);
  for (const char* book_name : {"book.skb", "book.bin"}) {
    std::string first_book;
    std::string first_out;
    std::string first_err;
    for (const char* jobs : {"1", "8"}) {
        for (const bool pipe : {false, true}) {
            const std::string source = pipe ? "cat all.pgn | '" SKERRY_PROGRAM "' --makebook -"
                                            : "'" SKERRY_PROGRAM "' --makebook all.pgn";
            const std::string how = std::string(jobs) + (pipe ? " jobs, pipe" : " jobs, file");
            ASSERT_EQ(StatusOf(std::system(Shell(dir, source + " " + book_name + " --jobs " + jobs).c_str())), 0)
                << how << " " << book_name;
            const std::string book = testutil::ReadFile(dir / book_name);
            std::string err = testutil::ReadFile(dir / "err.txt");
            // The warnings name their source.
            if (pipe) err = std::regex_replace(err, std::regex("standard input"), "all.pgn");
            if (first_book.empty()) {
                first_book = book;
                first_out = testutil::ReadFile(dir / "out.txt");
                first_err = err;
                EXPECT_NE(first_err.find("... and "), std::string::npos) << first_err;
                continue;
            }
            EXPECT_EQ(book, first_book) << how << " " << book_name;
            EXPECT_EQ(testutil::ReadFile(dir / "out.txt"), first_out) << how << " " << book_name;
            EXPECT_EQ(err, first_err) << how << " " << book_name;
        }
    }
  }
}

// Shards compiled apart and joined give the book of one run: native books
// by concatenating their records, Polyglot books through the counts files
// that keep exact counts per position and move.
TEST(BookJobs, JoinedShardsGiveTheBytesOfOneRun) {
    const fs::path dir = testutil::TempDir();
    std::string first;
    std::string second;
    for (int i = 0; i < 300; ++i) first += std::string(kGames) + "\n";
    for (int i = 0; i < 200; ++i) second += std::string(kAwkward) + "\n";
    if (fs::exists(testutil::DataDir() / "pgn" / "karpov-pgnmentor.pgn"))
        second += testutil::ReadFile(testutil::DataDir() / "pgn" / "karpov-pgnmentor.pgn");
    testutil::WriteFile(dir / "a.pgn", first);
    testutil::WriteFile(dir / "b.pgn", second);
    testutil::WriteFile(dir / "all.pgn", first + second);
    for (const std::string name : {"one.skb", "a.skb", "b.skb", "one.bin", "a.counts", "b.counts"}) {
        const std::string pgn = name.rfind("one", 0) == 0 ? "all.pgn" : name.substr(0, 1) + ".pgn";
        const testutil::CliRun r = testutil::RunArgs(dir, {"--makebook", "--jobs", "3", pgn, name});
        ASSERT_EQ(r.status, 0) << name << ": " << r.err;
    }
    const std::string a = testutil::ReadFile(dir / "a.skb");
    const std::string b = testutil::ReadFile(dir / "b.skb");
    EXPECT_EQ(a + b.substr(BOOK_HEADER_SIZE), testutil::ReadFile(dir / "one.skb"));

    const std::string a_counts = (dir / "a.counts").string();
    const std::string b_counts = (dir / "b.counts").string();
    const char* shards[] = {a_counts.c_str(), b_counts.c_str()};
    const PolyglotFilters filters;  // as --makebook's defaults
    ASSERT_EQ(JoinPolyglotCounts(shards, 2, (dir / "joined.bin").string().c_str(), &filters), PolyglotStatus::kDone);
    const std::string joined = testutil::ReadFile(dir / "joined.bin");
    EXPECT_FALSE(joined.empty());
    EXPECT_EQ(joined, testutil::ReadFile(dir / "one.bin"));
}

// Warnings: the first 20 in full, then one line with the count of the rest.
TEST(BookJobs, WarningsPastTheTwentiethAreCounted) {
    const fs::path dir = testutil::TempDir();
    std::string text;
    for (int i = 0; i < 25; ++i) text += "[Event \"x\"]\n\n1. e4 Xe5 *\n\n";
    testutil::WriteFile(dir / "bad.pgn", text);
    const testutil::CliRun r = testutil::RunArgs(dir, {"--makebook", "bad.pgn", "book.skb"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string expected;
    for (int g = 1; g <= 20; ++g) expected += "Skipping the rest of game " + std::to_string(g) + " of bad.pgn: cannot read move Xe5\n";
    EXPECT_EQ(r.err, expected + "... and 5 more warnings\n");
}

struct Refused {
    const char* name;
    std::string bytes;
    const char* said;  // what the message says the file is
};

// Inputs that are no PGN text are refused before anything is written: the
// old book stays, nothing is left beside it, and the message names the file
// and what it is. From a file and from standard input alike.
TEST(BookJobs, InputsThatAreNoPgnTextAreRefused) {
    const fs::path dir = testutil::TempDir();
    testutil::WriteFile(dir / "games.pgn", kGames);
    ASSERT_EQ(testutil::RunArgs(dir, {"--makebook", "games.pgn", "native.skb"}).status, 0);
    std::string polyglot;
    for (int e = 0; e < 4; ++e) {
        std::string entry(16, '\0');
        entry[0] = static_cast<char>(0x10 * (e + 1));
        entry[9] = '\x1c';
        entry[11] = '\x05';
        polyglot += entry;
    }
    const std::vector<Refused> cases = {
        {"program", testutil::ReadFile(SKERRY_PROGRAM), "it is a program (ELF executable)"},
        {"native.skb", "", "it is an opening book of this program"},
        {"book.bin", polyglot, "it is a Polyglot opening book"},
        {"nul.pgn", std::string("[Event \"x\"]\n\n1. e4 e5\0\0\0 1-0\n", 29), "it is binary data (NUL bytes)"},
        {"games.pgn.zst", std::string("\x28\xb5\x2f\xfd\x04\x58\x6d\x00", 8), "it is compressed (zstd)"},
    };
    testutil::WriteFile(dir / "old.skb", testutil::ReadFile(dir / "native.skb"));
    const std::string old_book = testutil::ReadFile(dir / "old.skb");
    for (const Refused& c : cases) {
        if (!c.bytes.empty()) testutil::WriteFile(dir / c.name, c.bytes);
        const std::vector<std::string> before = Entries(dir);
        for (const bool from_stdin : {false, true}) {
            const std::string cmd =
                from_stdin ? "'" SKERRY_PROGRAM "' --makebook games.pgn - old.skb < '" + std::string(c.name) + "'"
                           : "'" SKERRY_PROGRAM "' --makebook games.pgn '" + std::string(c.name) + "' old.skb";
            EXPECT_EQ(StatusOf(std::system(Shell(dir, cmd).c_str())), 1) << c.name;
            const std::string err = testutil::ReadFile(dir / "err.txt");
            const std::string named = from_stdin ? "standard input" : c.name;
            EXPECT_EQ(err.rfind("skerryhollow: " + named + " is no PGN text: " + c.said, 0), 0u) << err;
            EXPECT_EQ(testutil::ReadFile(dir / "old.skb"), old_book) << c.name;
            EXPECT_EQ(Entries(dir), before) << c.name;
        }
    }
}

// A compile that would write no record fails, says why and keeps the old book.
TEST(BookJobs, ACompileWithoutRecordsKeepsTheOldBook) {
    const fs::path dir = testutil::TempDir();
    testutil::WriteFile(dir / "games.pgn", kGames);
    testutil::WriteFile(dir / "empty.pgn", "");
    testutil::WriteFile(dir / "moveless.pgn", "[Event \"a\"]\n\n*\n\n[Event \"b\"]\n\n1. Xe4 *\n");
    ASSERT_EQ(testutil::RunArgs(dir, {"--makebook", "games.pgn", "old.skb"}).status, 0);
    const std::string old_book = testutil::ReadFile(dir / "old.skb");
    const std::vector<std::string> before = Entries(dir);
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--makebook", "empty.pgn", "old.skb"}, "no game read"},
        {{"--makebook", "--min-elo", "2500", "games.pgn", "old.skb"}, "no game kept by the filters"},
        {{"--makebook", "moveless.pgn", "old.skb"}, "no move readable"},
        {{"--makebook", "--classic", "moveless.pgn", "old.skb"}, "no move readable"},
        {{"--makebook", "games.pgn", "new.bin"}, "no move kept by --min-game, --min-score or --only-*"},
    };
    for (const auto& [args, why] : cases) {
        const testutil::CliRun r = testutil::RunArgs(dir, args);
        EXPECT_EQ(r.status, 1) << why;
        EXPECT_NE(r.err.find("skerryhollow: no book written to " + args.back() + ": " + why + "\n"), std::string::npos)
            << r.err;
        EXPECT_EQ(r.out, "") << why;
        EXPECT_EQ(testutil::ReadFile(dir / "old.skb"), old_book) << why;
        EXPECT_EQ(Entries(dir), before) << why;
    }
}

// A signal in the middle of a compile: the temporary book goes, the old
// book stays, and the status is 128 + the signal's number. A leftover of a
// compile killed outright is replaced, never piled up.
TEST(BookJobs, ASignalInTheMiddleKeepsTheOldBookAndLeavesNothing) {
    const fs::path dir = testutil::TempDir();
    testutil::WriteFile(dir / "games.pgn", kGames);
    ASSERT_EQ(testutil::RunArgs(dir, {"--makebook", "games.pgn", "old.skb"}).status, 0);
    const std::string old_book = testutil::ReadFile(dir / "old.skb");
    std::signal(SIGPIPE, SIG_IGN);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        for (const char* jobs : {"1", "4"}) {
            // A leftover of a killed compile, as SIGKILL leaves it.
            testutil::WriteFile(dir / "old.skb.tmp", "half a book");
            int in[2];
            ASSERT_EQ(pipe(in), 0);
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                const int err = open((dir / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (chdir(dir.c_str()) != 0 || err < 0) _exit(126);
                dup2(in[0], 0);
                dup2(err, 2);
                close(in[0]);
                close(in[1]);
                execl(SKERRY_PROGRAM, SKERRY_PROGRAM, "--makebook", "-", "old.skb", "--jobs", jobs,
                      static_cast<char*>(nullptr));
                _exit(127);
            }
            close(in[0]);
            // Games until the compile has its temporary book (and has read
            // a few pieces), then the signal while the input is still open.
            std::string games;
            for (int i = 0; i < 3000; ++i) games += kGames;
            bool started = false;
            for (int round = 0; round < 400 && !started; ++round) {
                if (write(in[1], games.data(), games.size()) != static_cast<ssize_t>(games.size())) break;
                std::error_code ec;
                started = round >= 4 && fs::file_size(dir / "old.skb.tmp", ec) > 4096 && !ec;
            }
            EXPECT_TRUE(started) << "signal " << sig;
            kill(pid, sig);
            int status = 0;
            waitpid(pid, &status, 0);
            close(in[1]);
            EXPECT_TRUE(WIFEXITED(status)) << "signal " << sig;
            EXPECT_EQ(WEXITSTATUS(status), 128 + sig) << "signal " << sig << " jobs " << jobs;
            EXPECT_NE(testutil::ReadFile(dir / "err.txt").find("compile stopped by a signal; the old book is kept"),
                      std::string::npos);
            EXPECT_EQ(testutil::ReadFile(dir / "old.skb"), old_book);
            EXPECT_FALSE(fs::exists(dir / "old.skb.tmp")) << "signal " << sig << " jobs " << jobs;
        }
    }
    // The next compile replaces a leftover and leaves nothing beside the book.
    testutil::WriteFile(dir / "old.skb.tmp", "half a book");
    ASSERT_EQ(testutil::RunArgs(dir, {"--makebook", "games.pgn", "new.skb"}).status, 0);
    ASSERT_EQ(testutil::RunArgs(dir, {"--makebook", "games.pgn", "old.skb"}).status, 0);
    EXPECT_FALSE(fs::exists(dir / "old.skb.tmp"));
}

}  // namespace
