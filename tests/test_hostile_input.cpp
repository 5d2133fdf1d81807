// Input a new user's worst day brings: UCI floods, lines at the reader's
// limit, searches whose limit can never be met, an interface that goes away
// in the middle of a search; and book and configuration files that are no
// files (a FIFO, a folder) or too short to be a book. Whole-program runs go
// through a pipe, one piece at a time, as an interface sends them, and every
// run has a deadline, so that a hang fails the test instead of stopping it.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "test_util.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

const std::string kExitLines = "Book memory freed.\nTransposition table memory freed.\n";
// The same lines under UCI, where every line is one of the protocol's.
const std::string kUciExitLines =
    "info string Book memory freed.\ninfo string Transposition table memory freed.\n";

// The program on a pair of pipes. Writing never blocks the test: while a
// write waits for room, whatever the engine says is read meanwhile, so that
// neither side can stall the other.
class Engine {
public:
    explicit Engine(const fs::path& dir) {
        pid_ = testutil::SpawnOnPipes(dir, to_, from_);
        if (pid_ < 0) return;
        fcntl(to_, F_SETFL, O_NONBLOCK);
    }
    ~Engine() {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (to_ >= 0) close(to_);
        if (from_ >= 0) close(from_);
    }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    bool Started() const { return pid_ > 0; }
    const std::string& Output() const { return output_; }

    // Sends `text` whole; false when the engine does not take it within `timeout_ms`.
    bool Send(const std::string& text, int timeout_ms = 5000) {
        const auto start = Clock::now();
        size_t sent = 0;
        while (sent < text.size()) {
            if (MsSince(start) > timeout_ms || to_ < 0) return false;
            pollfd p[2] = {{to_, POLLOUT, 0}, {from_, POLLIN, 0}};
            if (poll(p, 2, 20) <= 0) continue;
            if ((p[1].revents & (POLLIN | POLLHUP)) != 0) ReadSome();
            if ((p[0].revents & POLLOUT) != 0) {
                const ssize_t n = write(to_, text.data() + sent, text.size() - sent);
                if (n > 0) sent += static_cast<size_t>(n);
            }
            if ((p[0].revents & (POLLERR | POLLHUP)) != 0) return false;
        }
        return true;
    }
    bool Line(const std::string& line) { return Send(line + "\n"); }

    // Waits for a whole line starting with `prefix` after the last one found;
    // the milliseconds it took, or -1.
    double WaitFor(const std::string& prefix, int timeout_ms = 5000) {
        const auto start = Clock::now();
        for (;;) {
            for (size_t at = matched_; (at = output_.find(prefix, at)) != std::string::npos; ++at) {
                const size_t end = output_.find('\n', at);
                if ((at == 0 || output_[at - 1] == '\n') && end != std::string::npos) {
                    matched_ = end + 1;
                    return MsSince(start);
                }
            }
            if (MsSince(start) >= timeout_ms) return -1;
            pollfd p{from_, POLLIN, 0};
            if (poll(&p, 1, 20) > 0 && !ReadSome() && closed_) return -1;
        }
    }

    // The end of input, as an interface that goes away.
    void CloseInput() {
        if (to_ >= 0) close(to_);
        to_ = -1;
    }

    // Waits for the engine to end by itself; its exit code, or -1 when it
    // had to be killed after `timeout_ms` (ms is then -1).
    int WaitForExit(int timeout_ms, double& ms) {
        const auto start = Clock::now();
        while (!closed_ && MsSince(start) < timeout_ms) {
            pollfd p{from_, POLLIN, 0};
            if (poll(&p, 1, 20) > 0) ReadSome();
        }
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (MsSince(start) >= timeout_ms) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                reaped_ = true;
                ms = -1;
                return -1;
            }
            Pause(5);
        }
        reaped_ = true;
        status_ = status;
        ms = MsSince(start);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Ctrl-C, as a terminal sends it.
    void Interrupt() { kill(pid_, SIGINT); }
    // The reader goes away, as an interface that closes its end.
    void CloseOutput() {
        if (from_ >= 0) close(from_);
        from_ = -1;
        closed_ = true;
    }
    // After WaitForExit: whether the engine ended on this signal.
    bool EndedBySignal(int signal) const { return reaped_ && WIFSIGNALED(status_) && WTERMSIG(status_) == signal; }

private:
    bool ReadSome() {
        char chunk[8192];
        const ssize_t n = read(from_, chunk, sizeof chunk);
        if (n <= 0) {
            closed_ = true;
            return false;
        }
        output_.append(chunk, static_cast<size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int to_ = -1;
    int from_ = -1;
    bool closed_ = false;
    bool reaped_ = false;
    int status_ = 0;
    std::string output_;
    size_t matched_ = 0;
};

// Far above what an answer takes; only a loaded machine comes near it.
constexpr int kAnswerMs = 3000;

void StartUci(Engine& e) {
    ASSERT_TRUE(e.Started());
    ASSERT_TRUE(e.Line("uci"));
    ASSERT_GE(e.WaitFor("uciok"), 0) << e.Output();
}

// About 230 KB of lines that wait for the search's best move ("debug" is
// taken without effect, so the ones kept print nothing when they run).
std::string Flood() {
    std::string text;
    while (text.size() < 230 * 1024) text += "debug off\n";
    return text;
}

}  // namespace

// ---- UCI: every search ends, whatever its limits ---------------------------

// A mate limit below one move is no search to run: the driver says so and
// answers at once (no "stop" is sent here).
TEST(HostileUci, MateLimitBelowOneMoveIsRefusedAndAnsweredAtOnce) {
    for (const char* go : {"go mate 0", "go mate -3"}) {
        SCOPED_TRACE(go);
        Engine e(testutil::TempDir());
        StartUci(e);
        ASSERT_TRUE(e.Line("position startpos"));
        ASSERT_TRUE(e.Line(go));
        EXPECT_GE(e.WaitFor("info string go: mate needs a positive number of moves", kAnswerMs), 0) << e.Output();
        EXPECT_GE(e.WaitFor("bestmove ", kAnswerMs), 0) << e.Output();
        ASSERT_TRUE(e.Line("isready"));
        EXPECT_GE(e.WaitFor("readyok", kAnswerMs), 0) << e.Output();
        EXPECT_EQ(Count(e.Output(), "bestmove "), 1) << e.Output();
    }
}

// The reader takes lines of up to 16,384 characters; only a longer one is
// dropped, and what follows either is read as always.
TEST(HostileUci, LinesUpToTheLimitAreTakenLongerOnesDropped) {
    struct Case {
        size_t length;
        bool taken;
    };
    for (const Case c : {Case{16383, true}, Case{16384, true}, Case{16385, false}}) {
        SCOPED_TRACE(c.length);
        Engine e(testutil::TempDir());
        StartUci(e);
        ASSERT_TRUE(e.Send(std::string(c.length, 'a') + "\nisready\n"));
        ASSERT_GE(e.WaitFor("readyok", kAnswerMs), 0) << e.Output().substr(0, 400);
        const bool reported_unknown = e.Output().find("info string unknown command: aaa") != std::string::npos;
        EXPECT_EQ(reported_unknown, c.taken);
        EXPECT_EQ(Count(e.Output(), "info string line too long: ignored\n"), c.taken ? 0 : 1);
    }
}

// During a search, more lines than the queue holds: the ones beyond its room
// are dropped (and said so), and "stop", "isready", "ponderhit" and "quit"
// still act at once. The engine must also go on taking the flood, or the
// interface's writes would block.
TEST(HostileUci, UrgentCommandsGetThroughBehindAFlood) {
    for (const char* urgent : {"stop", "isready", "quit", "ponderhit"}) {
        SCOPED_TRACE(urgent);
        const std::string word = urgent;
        Engine e(testutil::TempDir());
        StartUci(e);
        ASSERT_TRUE(e.Line("position startpos"));
        ASSERT_TRUE(e.Line(word == "ponderhit" ? "go ponder wtime 2000 btime 2000" : "go infinite"));
        Pause(200);
        const auto flood_start = Clock::now();
        EXPECT_TRUE(e.Send(Flood(), 20000)) << "the flood was not taken";
        std::printf("[ latency  ] %s: the flood was taken in %.1f ms\n", urgent, MsSince(flood_start));
        ASSERT_TRUE(e.Line(word));
        if (word == "quit") {
            double ms = 0;
            EXPECT_EQ(e.WaitForExit(kAnswerMs, ms), 0);
            EXPECT_GE(ms, 0) << "no end after quit";
            EXPECT_EQ(Count(e.Output(), "bestmove"), 0);
            continue;
        }
        if (word == "isready") {
            EXPECT_GE(e.WaitFor("readyok", kAnswerMs), 0) << "no readyok";
            EXPECT_EQ(Count(e.Output(), "bestmove"), 0);
            ASSERT_TRUE(e.Line("stop"));
        }
        const double best_ms = e.WaitFor("bestmove ", kAnswerMs);
        std::printf("[ latency  ] %s: bestmove after %.1f ms\n", urgent, best_ms);
        EXPECT_GE(best_ms, 0) << "no bestmove";
        EXPECT_GT(Count(e.Output(), "info string input queue full: line dropped\n"), 0);
        // The lines kept run after the move, and the driver is in step again.
        ASSERT_TRUE(e.Line("isready"));
        EXPECT_GE(e.WaitFor("readyok", 10000), 0);
        EXPECT_EQ(Count(e.Output(), "bestmove "), 1);
        e.CloseInput();
        double ms = 0;
        EXPECT_EQ(e.WaitForExit(5000, ms), 0);
    }
}

// The end of input is the interface's last word, taken after every line
// before it, in order, through a pipe as from a file. A search with a limit
// runs to it and sends its move; "go infinite" and "go ponder" stop at once
// and send theirs; the lines queued behind the search run after its move;
// then the run ends with 0, its last lines the exit actions' info strings.
TEST(HostileUci, EndOfInputIsTheLastWordAfterEveryLineBeforeIt) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;    // sent one by one, then the input ends
        std::vector<std::string> answers;  // the lines after "uciok" that start with bestmove or readyok
    };
    const std::string best = "bestmove ";
    const std::vector<Case> cases = {
        {"depth", {"position startpos moves e2e4", "go depth 6"}, {best}},
        {"nodes", {"position startpos", "go nodes 300000"}, {best}},
        {"mate", {"position startpos", "go mate 2"}, {best}},
        {"movetime", {"position startpos", "go movetime 800"}, {best}},
        {"clock", {"position startpos", "go wtime 20000 btime 20000"}, {best}},
        {"infinite", {"position startpos", "go infinite"}, {best}},
        {"ponder", {"position startpos moves e2e4", "go ponder wtime 20000 btime 20000"}, {best}},
        // Lines queued behind a bounded search: each "isready" is answered
        // at once; the rest, a second search included, after the first move.
        {"queued after a bound",
         {"position startpos", "go movetime 1500", "isready", "position startpos moves g1f3", "go depth 3", "isready"},
         {"readyok", "readyok", best, best}},
        // "stop" ends the search; what follows it waits for the move.
        {"queued after stop", {"position startpos", "go infinite", "stop", "isready"}, {best, "readyok"}},
        // A queued "go infinite" meets the end of input as soon as it starts.
        {"queued infinite", {"position startpos", "go movetime 1500", "go infinite", "isready"},
         {"readyok", best, best}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto dir = testutil::TempDir();
        Engine e(dir);
        StartUci(e);
        const size_t handshake = e.Output().size();
        for (const std::string& line : c.lines) {
            ASSERT_TRUE(e.Line(line));
            Pause(30);
        }
        Pause(150);  // the search is running when the input ends
        e.CloseInput();
        double ms = 0;
        EXPECT_EQ(e.WaitForExit(30000, ms), 0);
        EXPECT_GE(ms, 0) << "no end after the end of input";
        const std::string out = e.Output().substr(handshake);
        std::vector<std::string> answers;
        for (size_t at = 0; at < out.size();) {
            const size_t end = out.find('\n', at);
            const std::string line = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
            if (line.rfind(best, 0) == 0) answers.push_back(best);
            if (line == "readyok") answers.push_back(line);
            if (end == std::string::npos) break;
            at = end + 1;
        }
        EXPECT_EQ(answers, c.answers) << out;
        EXPECT_EQ(out.substr(out.size() - std::min(out.size(), kUciExitLines.size())), kUciExitLines) << out;
        EXPECT_EQ(testutil::WithoutBookNotFound(testutil::ReadFile(dir / "stderr.txt")), "");
    }
}

// ---- Files that are no files ---------------------------------------------------

namespace {

// Start-up with `setup` done in a fresh folder; the output up to the first
// prompt, with a deadline that turns a blocked start-up into a failure.
struct Startup {
    std::string output;
    std::string error;
    int exit_code = -1;
};

Startup StartIn(const fs::path& dir) {
    testutil::WriteFile(dir / "stdin.txt", "exit\n");
    const std::string cmd =
        "cd '" + dir.string() + "' && timeout 20 '" SKERRY_PROGRAM "' < stdin.txt > stdout.txt 2> stderr.txt";
    const int status = std::system(cmd.c_str());
    Startup s;
    s.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    s.output = testutil::ReadFile(dir / "stdout.txt");
    s.error = testutil::ReadFile(dir / "stderr.txt");
    return s;
}

// On standard output; the line that says the book is not found goes to standard error.
std::string BookLines(int size) {
    return "Openning book memory allocated.\nBook size: " + std::to_string(size) + "\tBook memory footprint: 0.00 MB\n";
}

enum class Kind { kFifo, kFolder, kEmpty, kShort };

void Make(const fs::path& path, Kind kind) {
    switch (kind) {
        case Kind::kFifo:
            ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << path;
            break;
        case Kind::kFolder:
            fs::create_directories(path);
            break;
        case Kind::kEmpty:
            testutil::WriteFile(path, "");
            break;
        case Kind::kShort:
            testutil::WriteFile(path, std::string(testutil::kBookHeader).substr(0, BOOK_HEADER_SIZE - 1));
            break;
    }
}

// After a while, keeps opening and closing the write end of a FIFO, so that
// a reader blocked on it (the fault under test) gets free again and the test
// can report it instead of hanging.
class FifoRelease {
public:
    explicit FifoRelease(fs::path fifo)
        : thread_([fifo = std::move(fifo), this] {
              for (int i = 0; i < 200 && !done_; ++i) Pause(10);
              while (!done_) {
                  const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
                  if (fd >= 0) close(fd);
                  Pause(10);
              }
          }) {}
    ~FifoRelease() {
        done_ = true;
        thread_.join();
    }
    FifoRelease(const FifoRelease&) = delete;
    FifoRelease& operator=(const FifoRelease&) = delete;

private:
    std::atomic<bool> done_{false};
    std::thread thread_;
};

}  // namespace

// The start-up never blocks on a FIFO, and a book that is none says so as a
// missing one does, with its name, and the program goes on without it.
TEST(HostileFiles, StartUpPassesOverFilesThatAreNoBookOrConfiguration) {
    struct Case {
        const char* what;
        const char* name;  // in the current folder
        Kind kind;
        std::string book_lines;  // the book's lines of the start-up
    };
    const std::string kBook = DEFAULT_BOOK_FILE;
    const std::vector<Case> cases = {
        {"a FIFO as the configuration", CONFIG_FILE_NAME, Kind::kFifo, BookLines(1)},
        {"a FIFO as the book", DEFAULT_BOOK_FILE, Kind::kFifo, BookLines(1)},
        {"a folder as the book", DEFAULT_BOOK_FILE, Kind::kFolder, BookLines(1)},
        {"an empty book", DEFAULT_BOOK_FILE, Kind::kEmpty, BookLines(0)},
        {"a book shorter than its header", DEFAULT_BOOK_FILE, Kind::kShort, BookLines(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto dir = testutil::TempDir();
        Make(dir / c.name, c.kind);
        const Startup s = StartIn(dir);
        EXPECT_EQ(s.exit_code, 0) << "124: the start-up blocked";
        EXPECT_EQ(s.output, shelltest::Banner() + shelltest::kNoIni + shelltest::TableLines(4) + c.book_lines +
                                shelltest::kPrompt + kExitLines);
        EXPECT_EQ(s.error, testutil::BookNotFoundLine(kBook));
    }
}

// In the lookup such a name is no file: the search goes on to the next folder.
TEST(HostileFiles, LookupGoesOnPastFilesThatAreNoBook) {
    const fs::path saved = fs::current_path();
    const fs::path root = testutil::TempDir();
    // base/cwd is the current folder and base/data the one folder looked in next.
    const auto enter = [](const fs::path& base) {
        fs::create_directories(base / "cwd");
        fs::create_directories(base / "data");
        fs::current_path(base / "cwd");
        const std::string data = (base / "data").string();
        const char* folders[] = {data.c_str()};
        SetLookupFolders(folders, 1);
    };
    for (const Kind kind : {Kind::kFifo, Kind::kFolder, Kind::kEmpty, Kind::kShort}) {
        SCOPED_TRACE(static_cast<int>(kind));
        const fs::path base = root / std::to_string(static_cast<int>(kind));
        enter(base);
        Make(base / "cwd" / "book.skb", kind);
        testutil::WriteFile(base / "data" / "book.skb", testutil::BookBytes({{1, 2}}));
        std::array<char, PATH_SIZE> path{};
        FifoRelease release(base / "cwd" / "book.skb");
        const auto start = Clock::now();
        EXPECT_EQ(ResolveDataFile("book.skb", path.data(), BOOK_HEADER_SIZE), 1);
        EXPECT_LT(MsSince(start), 1000) << "the lookup blocked";
        EXPECT_EQ(fs::path(path.data()), base / "data" / "book.skb");
    }
    // A configuration may be empty, but a FIFO is never one.
    const fs::path base = root / "config";
    enter(base);
    Make(base / "cwd" / CONFIG_FILE_NAME, Kind::kFifo);
    testutil::WriteFile(base / "data" / CONFIG_FILE_NAME, "#TRANSPOSITION_TABLE_MEMORY_MB 8\n");
    {
        FifoRelease release(base / "cwd" / CONFIG_FILE_NAME);
        const auto start = Clock::now();
        const std::string out = testutil::Captured([] { ReadConfig(CONFIG_FILE_NAME); });
        EXPECT_LT(MsSince(start), 1000) << "reading the configuration blocked";
        EXPECT_EQ(out, shelltest::kIniFound);
        EXPECT_EQ(table_memory_mb, 8);
    }
    fs::remove(base / "data" / CONFIG_FILE_NAME);
    testutil::WriteFile(base / "cwd" / "empty.ini", "");
    EXPECT_EQ(testutil::Captured([] { ReadConfig("empty.ini"); }), "empty.ini found. Loading engine attributes.\n");
    SetLookupFolders(nullptr, 0);
    fs::current_path(saved);
    testutil::Captured([] { ReadConfig("no-such-file.ini"); });  // the defaults again for the tests after this one
}

// ---- The games at the console and under xboard ------------------------------
// Without a time control a search gets the default budget; Ctrl-C at the
// console moves now (and ends the program at the prompt), under xboard it
// is ignored; a search whose output nobody reads ends the program.

TEST(GamesUnderWatch, WithoutATimeControlTheDefaultBudgetHolds) {
    const auto dir = testutil::TempDir();
    testutil::WriteFile(dir / CONFIG_FILE_NAME, "#DEFAULT_MOVE_TIME_MS 600\n");
    struct Case {
        const char* what;
        std::string input;
        const char* answer;
        bool within_budget;  // else the start-up limits hold: no answer for a long time
    };
    const std::vector<Case> cases = {
        {"console", "bench\non\n", "Computer's move: ", true},
        {"xboard, as GNOME Chess starts it", "xboard\nrandom\ngo\n", "move ", true},
        {"xboard after a level", "xboard\nnew\nlevel 40 5 0\ngo\n", "move ", false},
        {"console after an sd", "sd 30\nbench\non\n", "Computer's move: ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine e(dir);
        ASSERT_TRUE(e.Started());
        ASSERT_TRUE(e.Send(c.input));
        const double ms = e.WaitFor(c.answer, c.within_budget ? 600 + kAnswerMs : 2500);
        if (c.within_budget) {
            EXPECT_GE(ms, 400) << e.Output();
        } else {
            EXPECT_LT(ms, 0) << e.Output();
        }
    }
}

TEST(GamesUnderWatch, CtrlCMovesNowAtTheConsoleAndEndsItAtThePrompt) {
    Engine e(testutil::TempDir());
    ASSERT_TRUE(e.Started());
    ASSERT_TRUE(e.Send("bench\non\n"));  // 5 s by default
    Pause(300);
    e.Interrupt();
    const double ms = e.WaitFor("Computer's move: ", kAnswerMs);
    EXPECT_GE(ms, 0) << e.Output();
    EXPECT_LT(ms, 2000) << e.Output();
    // The game goes on, at the prompt; there Ctrl-C ends the program.
    ASSERT_TRUE(e.Send("d\n"));
    ASSERT_GE(e.WaitFor("\t   a b c d e f g h", kAnswerMs), 0) << e.Output();
    Pause(100);
    e.Interrupt();
    double end_ms = 0;
    e.WaitForExit(kAnswerMs, end_ms);
    EXPECT_TRUE(e.EndedBySignal(SIGINT)) << e.Output();
}

TEST(GamesUnderWatch, XboardIgnoresCtrlC) {
    Engine e(testutil::TempDir());
    ASSERT_TRUE(e.Started());
    ASSERT_TRUE(e.Send("xboard\nnew\nst 1\ngo\n"));
    Pause(200);
    e.Interrupt();
    const double ms = e.WaitFor("move ", kAnswerMs);
    EXPECT_GE(ms, 600) << e.Output();  // searched its second, not stopped
    ASSERT_TRUE(e.Send("quit\n"));
    double end_ms = 0;
    EXPECT_EQ(e.WaitForExit(kAnswerMs, end_ms), 0) << e.Output();
}

TEST(GamesUnderWatch, ASearchNobodyReadsEndsTheProgram) {
    for (const char* input : {"xboard\nnew\nst 1000\ngo\n", "st 1000\nbench\non\n"}) {
        SCOPED_TRACE(input);
        Engine e(testutil::TempDir());
        ASSERT_TRUE(e.Started());
        ASSERT_TRUE(e.Send(input));
        Pause(300);
        e.CloseOutput();
        double ms = 0;
        EXPECT_EQ(e.WaitForExit(kAnswerMs, ms), 0);
        EXPECT_GE(ms, 0);
    }
}
