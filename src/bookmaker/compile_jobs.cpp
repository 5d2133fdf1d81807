// The compile jobs of the book compiler. One job compiles every piece in
// this process. More jobs are forked worker processes, one board each, fed
// through pipes: piece k goes to worker k mod N, and before a worker gets
// its next piece the parent takes its last result. So results arrive in
// input order, at most N pieces are under way, and neither side can wait
// on the other in a circle (a worker reads a whole piece before it writes).
//
// The Windows build has no fork: there every compile runs in one job.
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>

#if !defined(_WIN32)
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "bookmaker.h"
#include "book_internal.h"

bool CompileJobsAvailable() {
#if defined(_WIN32)
    return false;
#else
    return true;
#endif
}

namespace book_io {

#if defined(_WIN32)

CompileJobs::~CompileJobs() = default;
bool CompileJobs::Start(int, CompileRun& run) {
    run_ = &run;
    return true;
}
bool CompileJobs::Receive(Worker&) { return false; }
bool CompileJobs::Fork() { return true; }
bool CompileJobs::Compile(const unsigned char* text, std::size_t size, bool) {
    run_->CompileHere(text, size);
    return true;
}
bool CompileJobs::Wait() { return true; }
bool CompileJobs::Stop() { return true; }

#else

namespace {

bool WriteAll(int fd, const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool ReadAll(int fd, void* data, std::size_t size) {
    auto* p = static_cast<unsigned char*>(data);
    while (size > 0) {
        const ssize_t n = read(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// What comes back with each piece, before its records and its events.
struct ResultHead {
    uint64_t size;
    int64_t record_count;
    uint64_t events;
    int64_t moves;
    int32_t read;
    int32_t kept;
    int32_t cut_short;
    int32_t pad;
    uint64_t record_bytes;
    uint64_t log_bytes;
};

[[noreturn]] void WorkerMain(int in, int out, const CompileRun& run) {
    // A worker dies of the signals that stop a compile; the parent removes
    // the temporary files.
    for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) std::signal(s, SIG_DFL);
    std::vector<unsigned char> text;
    PieceResult result;
    for (;;) {
        uint64_t size = 0;
        if (!ReadAll(in, &size, sizeof size)) _exit(0);  // no more pieces
        text.resize(static_cast<std::size_t>(size));
        if (!ReadAll(in, text.data(), text.size())) _exit(1);
        CompilePiece(text.data(), text.size(), run.options(), nullptr, run.spill_base(), result);
        if (result.failed) _exit(1);
        const ResultHead head{size,
                              result.record_count,
                              result.events,
                              result.moves,
                              result.counts.read,
                              result.counts.kept,
                              result.counts.cut_short,
                              0,
                              result.records.size(),
                              result.log.size()};
        if (!WriteAll(out, &head, sizeof head) || !WriteAll(out, result.records.data(), result.records.size()) ||
            !WriteAll(out, result.log.data(), result.log.size()))
            _exit(1);
    }
}

}  // namespace

CompileJobs::~CompileJobs() { Stop(); }

bool CompileJobs::Start(int jobs, CompileRun& run) {
    run_ = &run;
    wanted_ = jobs;
    return true;
}

bool CompileJobs::Fork() {
    const int jobs = wanted_;
    wanted_ = 0;
    if (jobs <= 1) return true;
    // A worker that dies must not take the parent with it when the parent
    // writes to it: the write fails instead, and the compile with it.
    old_sigpipe_ = std::signal(SIGPIPE, SIG_IGN);
    std::fflush(nullptr);  // nothing buffered is written twice
    for (int j = 0; j < jobs; ++j) {
        int down[2];
        int up[2];
        if (pipe(down) != 0) break;
        if (pipe(up) != 0) {
            close(down[0]);
            close(down[1]);
            break;
        }
        const pid_t pid = fork();
        if (pid < 0) {
            for (const int fd : {down[0], down[1], up[0], up[1]}) close(fd);
            break;
        }
        if (pid == 0) {
            // The other workers' pipes stay with the parent, so that each
            // worker sees the end of its input when the parent closes it.
            for (const Worker& w : workers_) {
                close(w.to);
                close(w.from);
            }
            close(down[1]);
            close(up[0]);
            WorkerMain(down[0], up[1], *run_);
        }
        close(down[0]);
        close(up[1]);
        workers_.push_back(Worker{static_cast<int>(pid), down[1], up[0]});
    }
    // Fewer jobs than asked for when the system gives no more processes;
    // none at all, and the pieces are compiled here.
    return true;
}

bool CompileJobs::Receive(Worker& worker) {
    ResultHead head{};
    if (!ReadAll(worker.from, &head, sizeof head)) return false;
    result_.size = static_cast<std::size_t>(head.size);
    result_.record_count = head.record_count;
    result_.events = head.events;
    result_.moves = head.moves;
    result_.direct = false;
    result_.counts = GameCounts{head.read, head.kept, head.cut_short};
    result_.records.resize(static_cast<std::size_t>(head.record_bytes));
    result_.log.resize(static_cast<std::size_t>(head.log_bytes));
    if (!ReadAll(worker.from, result_.records.data(), result_.records.size()) ||
        !ReadAll(worker.from, result_.log.data(), result_.log.size()))
        return false;
    run_->Take(result_);
    return true;
}

bool CompileJobs::Compile(const unsigned char* text, std::size_t size, bool more_follow) {
    if (failed_) return false;
    // The jobs start with the first piece that has others after it: an
    // input of one piece is compiled here, with no process started.
    if (more_follow && wanted_ > 1) Fork();
    if (workers_.empty()) {
        run_->CompileHere(text, size);
        return true;
    }
    const auto n = static_cast<long long>(workers_.size());
    Worker& w = workers_[static_cast<std::size_t>(sent_ % n)];
    if (sent_ - taken_ == n) {
        if (!Receive(w)) failed_ = true;
        ++taken_;
    }
    const uint64_t length = size;
    if (failed_ || !WriteAll(w.to, &length, sizeof length) || !WriteAll(w.to, text, size)) {
        failed_ = true;
        return false;
    }
    ++sent_;
    return true;
}

bool CompileJobs::Wait() {
    const auto n = static_cast<long long>(workers_.size());
    while (!failed_ && taken_ < sent_) {
        if (!Receive(workers_[static_cast<std::size_t>(taken_ % n)])) failed_ = true;
        ++taken_;
    }
    return !failed_;
}

bool CompileJobs::Stop() {
    if (workers_.empty()) return !failed_;
    for (Worker& w : workers_) close(w.to);
    for (Worker& w : workers_) {
        close(w.from);
        int status = 0;
        while (waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) failed_ = true;
    }
    workers_.clear();
    std::signal(SIGPIPE, old_sigpipe_);
    return !failed_;
}

#endif

}  // namespace book_io
