// The compile jobs of the book compiler. One job compiles every piece in
// this process. More jobs are forked worker processes, one board each, fed
// through pipes: piece k goes to worker k mod N, and the parent takes the
// results in the order of the pieces, so they arrive in input order.
//
// A stream (standard input, a FIFO) is read here and each piece's text goes
// down the pipe; a worker gets its next piece only once the parent took its
// last result, so neither side can wait on the other in a circle (a worker
// reads a whole piece before it writes). A regular file is read by the
// workers themselves: the parent seeks to about each piece's start, scans a
// little for a cut (NextCut) and sends the piece's offset and length, and
// each worker reads its piece with pread. Those messages are small enough
// never to block, so every worker has two pieces handed to it, and it starts
// the next while its last result waits in the pipe.
//
// A cut found by a seek is a game start unless it lies in a brace comment
// that began before the seek. The worker of the piece before it knows (it
// reads that piece from its start, itself a game start) and says so; then
// that piece and the ones after it are compiled again, the piece reaching
// for a cut twice as far off.
//
// The Windows build has no fork: there every compile runs in one job.
#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <deque>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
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

namespace {

// The last '[' after the first byte that begins its line right after a blank
// line (or blank lines from the start): the last cut of `t`, found without
// reading it from its start, when it lies outside a comment. 0 when none.
std::size_t LastCandidate(const unsigned char* t, std::size_t n) {
    for (std::size_t c = n; c-- > 1;) {
        if (t[c] != '[' || t[c - 1] != '\n') continue;
        std::size_t k = c - 1;
        while (k > 0 && t[k - 1] != '\n' && t[k - 1] <= ' ') --k;
        if (k == 0 || t[k - 1] == '\n') return c;
    }
    return 0;
}

}  // namespace

std::size_t LastCut(const unsigned char* t, std::size_t n) {
    // The last candidate usually lies outside any comment, which
    // EndsInComment tells at once for text without braces.
    const std::size_t c = LastCandidate(t, n);
    return c > 0 && !EndsInComment(t, c) ? c : LastGameStart(t, n);
}

#if defined(_WIN32)

CompileJobs::~CompileJobs() = default;
bool CompileJobs::Start(int, CompileRun& run) {
    run_ = &run;
    return true;
}
bool CompileJobs::Receive(Worker&, bool) { return false; }
bool CompileJobs::Fork() { return true; }
bool CompileJobs::TakesFiles() const { return false; }
bool CompileJobs::CompileFile(std::FILE*, long long, bool*, const char**) { return false; }
bool CompileJobs::CompileStream(std::FILE*, long long, bool*, const char**) { return false; }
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

// `size` bytes of the file at `offset`; false when they are not all there.
bool ReadAt(int fd, void* data, std::size_t size, long long offset) {
    auto* p = static_cast<unsigned char*>(data);
    while (size > 0) {
        const ssize_t n = pread(fd, p, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
    return true;
}

// Reads `fd` into `to` until `have` reaches `cap` or the input ends.
bool Fill(int fd, unsigned char* to, std::size_t& have, std::size_t cap, bool& at_eof) {
    while (have < cap && !at_eof) {
        const ssize_t got = read(fd, to + have, cap - have);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) at_eof = true;
        have += static_cast<std::size_t>(got);
    }
    return true;
}

// How much lower a stream's jobs run than the process that reads it.
constexpr int kStreamJobNice = 5;

// Unmaps the whole pages within [at, at + size) of memory shared with the
// parent, which keeps their bytes.
void DropPages(const unsigned char* at, std::size_t size) {
    static const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = (reinterpret_cast<uintptr_t>(at) + page - 1) / page * page;
    const auto end = (reinterpret_cast<uintptr_t>(at) + size) / page * page;
    if (end > begin) (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

// What goes down to a worker for each piece: where its text is (after the
// head, in the file, or in the memory shared with the parent), and whether
// its end is a cut to check.
enum class PieceIn : uint32_t { kPipe, kFile, kShared };
struct PieceHead {
    PieceIn in;
    uint32_t check_end;
    uint64_t offset;  // in the file, or in the shared memory
    uint64_t size;
};

// What comes back with each piece, before its records and its events.
struct ResultHead {
    uint64_t size;
    int64_t record_count;
    uint64_t events;
    int64_t moves;
    int32_t read;
    int32_t kept;
    int32_t cut_short;
    int32_t ends_in_comment;  // a piece of a file that was not compiled: its end is no cut
    uint64_t record_bytes;
    uint64_t log_bytes;
};

// The bytes a pipe to or from a worker holds before its writer waits: a
// piece or a result up to this size is written whole while the other side
// is busy.
constexpr int kPipeBytes = 1 << 20;

[[noreturn]] void WorkerMain(int in, int out, int file, const unsigned char* shared, const CompileRun& run) {
    // A worker dies of the signals that stop a compile; the parent removes
    // the temporary files.
    for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) std::signal(s, SIG_DFL);
    std::vector<unsigned char> text;
    PieceResult result;
    for (;;) {
        PieceHead piece{};
        if (!ReadAll(in, &piece, sizeof piece)) _exit(0);  // no more pieces
        const auto size = static_cast<std::size_t>(piece.size);
        const unsigned char* at = nullptr;
        const bool shared_piece = piece.in == PieceIn::kShared;
        if (shared_piece) {
            at = shared + piece.offset;
        } else {
            text.resize(size);
            if (!(piece.in == PieceIn::kFile ? ReadAt(file, text.data(), size, static_cast<long long>(piece.offset))
                                             : ReadAll(in, text.data(), size)))
                _exit(1);
            at = text.data();
        }
        // A piece may end before a cut the parent found without reading
        // the text before it; whether that is a game start is known here.
        const bool in_comment = piece.check_end != 0 && EndsInComment(at, size);
        if (in_comment) {
            result = PieceResult{};
            result.size = size;
        } else {
            CompilePiece(at, size, run.options(), nullptr, run.spill_base(), result);
            if (result.failed) _exit(1);
        }
        // The slot's pages leave this process's memory (their text stays
        // for the parent): a job's memory holds one piece, not every slot.
        if (shared_piece) DropPages(at, size);
        const ResultHead head{piece.size,
                              result.record_count,
                              result.events,
                              result.moves,
                              result.counts.read,
                              result.counts.kept,
                              result.counts.cut_short,
                              in_comment ? 1 : 0,
                              result.records.size(),
                              result.log.size()};
        if (!WriteAll(out, &head, sizeof head) || !WriteAll(out, result.records.data(), result.records.size()) ||
            !WriteAll(out, result.log.data(), result.log.size()))
            _exit(1);
    }
}

}  // namespace

long long NextCut(int fd, long long from, long long size) {
    // A window read at a time, from a little before `from`: the blank line
    // before a '[' lies there. A cut whose blank line begins before the
    // window is passed over (a cut further on is as good).
    constexpr long long kBack = 256;
    static std::array<unsigned char, std::size_t{1} << 16> window;
    long long pos = std::max(from, 1LL);
    while (pos < size) {
        const long long base = std::max(0LL, pos - kBack);
        const auto have = static_cast<std::size_t>(std::min<long long>(static_cast<long long>(window.size()), size - base));
        if (!ReadAt(fd, window.data(), have, base)) return -1;
        const unsigned char* w = window.data();
        std::size_t i = static_cast<std::size_t>(pos - base);
        while (i < have) {
            const void* hit = std::memchr(w + i, '[', have - i);
            if (hit == nullptr) break;
            const auto b = static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - w);
            if (w[b - 1] == '\n') {
                std::size_t k = b - 1;  // the line before ends at w[k]
                while (k > 0 && w[k - 1] != '\n' && w[k - 1] <= ' ') --k;
                // Blank: the line before ends there, or it is the file's first line.
                if (k > 0 ? w[k - 1] == '\n' : base == 0) return base + static_cast<long long>(b);
            }
            i = b + 1;
        }
        pos = base + static_cast<long long>(have);
    }
    return size;
}

CompileJobs::~CompileJobs() { Stop(); }

bool CompileJobs::Start(int jobs, CompileRun& run) {
    run_ = &run;
    wanted_ = jobs;
    return true;
}

bool CompileJobs::TakesFiles() const { return wanted_ > 1; }

bool CompileJobs::Fork() {
    fork_tried_ = true;
    if (wanted_ <= 1) return true;
    // A worker that dies must not take the parent with it when the parent
    // writes to it: the write fails instead, and the compile with it.
    if (!sigpipe_saved_) {
        old_sigpipe_ = std::signal(SIGPIPE, SIG_IGN);
        sigpipe_saved_ = true;
    }
    // The book's writing thread ends first: a fork copies only this thread.
    run_->book().Settle();
    std::fflush(nullptr);  // nothing buffered is written twice
    for (int j = 0; j < wanted_; ++j) {
        int down[2];
        int up[2];
        if (pipe(down) != 0) break;
        if (pipe(up) != 0) {
            close(down[0]);
            close(down[1]);
            break;
        }
#if defined(F_SETPIPE_SZ)
        // Larger pipes than the default save waits; smaller ones only cost them.
        (void)fcntl(up[1], F_SETPIPE_SZ, kPipeBytes);
        (void)fcntl(down[1], F_SETPIPE_SZ, kPipeBytes);
#endif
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
            // A stream's one reader, and what writes the stream (a
            // decompressor), must not wait for a core behind the jobs
            // they feed: the jobs give way when every core is busy.
            if (shared_ != nullptr) (void)setpriority(PRIO_PROCESS, 0, getpriority(PRIO_PROCESS, 0) + kStreamJobNice);
            WorkerMain(down[0], up[1], file_, shared_, *run_);
        }
        close(down[0]);
        close(up[1]);
        workers_.push_back(Worker{static_cast<int>(pid), down[1], up[0]});
    }
    // Fewer jobs than asked for when the system gives no more processes;
    // none at all, and the pieces are compiled here.
    // With jobs, a native book is written behind: this process reads the
    // input and takes the results, and a slow write must not stop that.
    if (!workers_.empty() && run_->options().format == BookFormat::kNative) run_->book().WriteBehindFromNow();
    return true;
}

bool CompileJobs::Receive(Worker& worker, bool take) {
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
    ends_in_comment_ = head.ends_in_comment != 0;
    if (take && !ends_in_comment_) run_->Take(result_);
    return true;
}

bool CompileJobs::Compile(const unsigned char* text, std::size_t size, bool more_follow) {
    if (failed_) return false;
    // The jobs start with the first piece that has others after it: an
    // input of one piece is compiled here, with no process started.
    if (more_follow && workers_.empty() && !fork_tried_) Fork();
    if (workers_.empty()) {
        run_->CompileHere(text, size);
        return true;
    }
    const auto n = static_cast<long long>(workers_.size());
    Worker& w = workers_[static_cast<std::size_t>(sent_ % n)];
    // A worker gets its next piece's text only once its last result is taken.
    while (!failed_ && sent_ - taken_ >= n) {
        if (!Receive(workers_[static_cast<std::size_t>(taken_ % n)], true)) failed_ = true;
        ++taken_;
    }
    const PieceHead head{PieceIn::kPipe, 0, 0, size};
    if (failed_ || !WriteAll(w.to, &head, sizeof head) || !WriteAll(w.to, text, size)) {
        failed_ = true;
        return false;
    }
    ++sent_;
    return true;
}

// The pieces of a file compiled here: each is read whole, and grown until
// its end is a game start before it is compiled.
bool CompileJobs::CompileFileHere(int fd, long long size, std::size_t piece_bytes, bool* unreadable) {
    std::vector<unsigned char> text;
    const auto span0 = static_cast<long long>(piece_bytes);
    long long start = 0;
    long long span = span0;
    while (start < size) {
        const long long end = NextCut(fd, start + span, size);
        if (end < 0) {
            *unreadable = true;
            return false;
        }
        text.resize(static_cast<std::size_t>(end - start));
        if (!ReadAt(fd, text.data(), text.size(), start)) {
            *unreadable = true;
            return false;
        }
        if (end < size && EndsInComment(text.data(), text.size())) {
            span = std::max(2 * span, end - start + 1);
            continue;
        }
        run_->CompileHere(text.data(), text.size());
        start = end;
        span = span0;
    }
    return true;
}

bool CompileJobs::CompileFile(std::FILE* file, long long size, bool* unreadable, const char** not_text) {
    if (failed_) return false;
    const int fd = fileno(file);
    // Polyglot pieces are larger, the fewer the jobs: each piece's counts
    // cost a sort and a merge, and the pieces being compiled stay near
    // kPolyglotFileBytes together.
    const std::size_t polyglot_piece = std::clamp(kPolyglotFileBytes / static_cast<std::size_t>(std::max(wanted_, 1)),
                                                  kPolyglotFilePieceBytes, kPolyglotFilePieceMaxBytes);
    const std::size_t piece_bytes = run_->options().piece_bytes > 0                     ? run_->options().piece_bytes
                                    : run_->options().format == BookFormat::kNative ? kFilePieceBytes
                                                                                : polyglot_piece;
    if (size <= 0) return true;
    if (run_->options().refuse_non_text) {
        static std::array<unsigned char, PGN_SNIFF_BYTES> head;
        const auto got = static_cast<std::size_t>(std::min<long long>(size, PGN_SNIFF_BYTES));
        if (!ReadAt(fd, head.data(), got, 0)) {
            *unreadable = true;
            return false;
        }
        *not_text = NotPgnText(head.data(), static_cast<long long>(got), size);
        if (*not_text != nullptr) return true;
    }
    const auto span0 = static_cast<long long>(std::max<std::size_t>(piece_bytes, 1));
    // Workers forked for an earlier source have no descriptor of this file.
    if (!EndWorkers()) return false;
    file_ = fd;
    // One piece is compiled here, with no process started.
    if (size > span0) Fork();
    file_ = -1;
    if (workers_.empty()) return CompileFileHere(fd, size, static_cast<std::size_t>(span0), unreadable);

    const auto n = static_cast<long long>(workers_.size());
    std::deque<FilePiece> under_way;  // in the order sent, from the piece taken next
    long long start = 0;
    long long span = span0;
    while (!failed_ && (start < size || !under_way.empty())) {
        if (start < size && static_cast<long long>(under_way.size()) < 2 * n) {
            const long long end = NextCut(fd, start + span, size);
            if (end < 0) {
                *unreadable = true;
                break;
            }
            const PieceHead head{PieceIn::kFile, end < size ? 1u : 0u, static_cast<uint64_t>(start),
                                 static_cast<uint64_t>(end - start)};
            if (!WriteAll(workers_[static_cast<std::size_t>(sent_ % n)].to, &head, sizeof head)) {
                failed_ = true;
                break;
            }
            ++sent_;
            under_way.push_back(FilePiece{start, end, span});
            start = end;
            span = span0;
            continue;
        }
        if (!Receive(workers_[static_cast<std::size_t>(taken_ % n)], true)) {
            failed_ = true;
            break;
        }
        ++taken_;
        const FilePiece piece = under_way.front();
        under_way.pop_front();
        if (!ends_in_comment_) continue;
        // The cut at its end lies in a comment: the pieces after it began
        // in the middle of one. They are dropped, and the piece is compiled
        // again to a cut further off.
        while (!failed_ && taken_ < sent_) {
            if (!Receive(workers_[static_cast<std::size_t>(taken_ % n)], false)) failed_ = true;
            ++taken_;
        }
        under_way.clear();
        start = piece.start;
        span = std::max(2 * piece.span, piece.end - piece.start + 1);
    }
    if (*unreadable) {
        // The workers stop, and the pieces under way with them.
        EndWorkers();
        return false;
    }
    return !failed_;
}

bool CompileJobs::CompileStream(std::FILE* in, long long size, bool* unreadable, const char** not_text) {
    if (failed_) return false;
    const std::size_t piece_bytes = run_->options().piece_bytes > 0 ? run_->options().piece_bytes : kStreamPieceBytes;
    const int fd = fileno(in);
#if defined(F_SETPIPE_SZ)
    (void)fcntl(fd, F_SETPIPE_SZ, kPipeBytes);  // fewer, larger reads; refused by what is no pipe
#endif
    // The text is read into slots of memory shared with the workers, a piece
    // in each, and a worker reads its piece where it lies. A piece ends at
    // its last candidate cut, which its worker checks; the rest goes to the
    // next slot. A slot is filled again once its piece's result is taken.
    const std::size_t slot_bytes = std::max<std::size_t>(piece_bytes, 1);
    if (!EndWorkers()) return false;
    // A slot for each job's piece, and one that is being filled.
    const auto slots = static_cast<std::size_t>(std::max(wanted_, 1)) + 1;
    const std::size_t shared_bytes = slots * slot_bytes;
    void* map = mmap(nullptr, shared_bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    std::vector<unsigned char> own;  // without shared memory the pieces go down the pipes
    if (map == MAP_FAILED) {
        own.resize(shared_bytes);
        shared_ = nullptr;
    } else {
        shared_ = static_cast<unsigned char*>(map);
    }
    unsigned char* const base = shared_ != nullptr ? shared_ : own.data();
    fork_tried_ = false;

    struct Sent {
        std::size_t slot;  // `slots` for a piece sent down a pipe
        std::size_t size;
    };
    std::deque<Sent> under_way;
    std::vector<char> busy(slots, 0);
    // The pieces from the first whose end was no cut on: compiled again.
    std::vector<Sent> redo;
    bool bad = false;
    const auto slot = [&](std::size_t i) { return base + i * slot_bytes; };
    const auto take_oldest = [&]() {
        const Sent piece = under_way.front();
        under_way.pop_front();
        if (!Receive(workers_[static_cast<std::size_t>(taken_ % static_cast<long long>(workers_.size()))], !bad))
            failed_ = true;
        ++taken_;
        if (!bad && ends_in_comment_) bad = true;
        if (bad) redo.push_back(piece);
        if (piece.slot < slots) busy[piece.slot] = 0;
    };
    // Sends a piece, or compiles it here when there are no workers; false
    // when it was not sent.
    const auto send = [&](const unsigned char* text, std::size_t n, bool check, std::size_t in_slot) {
        if (workers_.empty()) {
            run_->CompileHere(text, n);
            return true;
        }
        const auto jobs = static_cast<long long>(workers_.size());
        const bool shared = shared_ != nullptr && in_slot < slots;
        // A job gets its next piece once its last result is taken (a piece
        // down a pipe must not wait on a job that waits to send).
        while (!failed_ && !bad && sent_ - taken_ >= jobs) take_oldest();
        if (failed_ || bad) return false;
        const PieceHead head{shared ? PieceIn::kShared : PieceIn::kPipe, check ? 1u : 0u,
                             shared ? static_cast<uint64_t>(text - shared_) : 0, n};
        Worker& w = workers_[static_cast<std::size_t>(sent_ % jobs)];
        if (!WriteAll(w.to, &head, sizeof head) || (!shared && !WriteAll(w.to, text, n))) {
            failed_ = true;
            return false;
        }
        ++sent_;
        under_way.push_back(Sent{in_slot, n});
        if (in_slot < slots) busy[in_slot] = 1;
        return true;
    };

    std::vector<unsigned char> exact;  // text from a game start, cut by LastGameStart
    std::size_t cur = 0;
    std::size_t have = 0;      // bytes in the current slot
    std::size_t sent_off = 0;  // of which sent
    bool at_eof = false;
    // Takes every piece under way; the text from the first whose end was no
    // cut on (only pieces in slots: a piece goes down a pipe only after this
    // took all), with what is not sent yet, is then cut exactly into pieces
    // that go down the pipes, until the rest fits a slot.
    const auto settle = [&]() -> bool {
        while (!failed_ && !under_way.empty()) take_oldest();
        if (failed_) return false;
        exact.clear();
        for (const Sent& piece : redo) exact.insert(exact.end(), slot(piece.slot), slot(piece.slot) + piece.size);
        redo.clear();
        bad = false;
        exact.insert(exact.end(), slot(cur) + sent_off, slot(cur) + have);
        have = sent_off = 0;
        for (;;) {
            const std::size_t cut = at_eof ? exact.size() : LastGameStart(exact.data(), exact.size());
            if (cut == 0 && !at_eof) {
                // No cut yet: one game or comment longer than what is read.
                std::size_t got = exact.size();
                exact.resize(std::max(2 * got, slot_bytes));
                if (!Fill(fd, exact.data(), got, exact.size(), at_eof)) {
                    *unreadable = true;
                    return false;
                }
                exact.resize(got);
                continue;
            }
            if (cut > 0 && !send(exact.data(), cut, false, slots)) return false;
            exact.erase(exact.begin(), exact.begin() + static_cast<std::ptrdiff_t>(cut));
            if (exact.size() < slot_bytes || at_eof) break;
        }
        std::memcpy(slot(cur), exact.data(), exact.size());
        have = exact.size();
        return true;
    };

    bool first = true;
    while (!failed_) {
        unsigned char* t = slot(cur);
        if (!Fill(fd, t, have, slot_bytes, at_eof)) {
            *unreadable = true;
            break;
        }
        if (first) {
            first = false;
            if (run_->options().refuse_non_text) *not_text = NotPgnText(t, static_cast<long long>(have), size);
            if (*not_text != nullptr) break;
        }
        if (have == 0) break;
        const std::size_t cut = at_eof ? have : LastCandidate(t, have);
        // The jobs start with the first piece that has others after it.
        if (workers_.empty() && !fork_tried_ && cut > 0 && cut < have) Fork();
        // A piece compiled here goes into the book at once: it is checked first.
        if (cut == 0 || (workers_.empty() && !at_eof && EndsInComment(t, cut))) {
            if (!settle() || (at_eof && have == 0)) break;
            continue;
        }
        if (send(t, cut, !at_eof, cur)) {
            sent_off = cut;
            if (cut == have) break;  // the end of the input
        }
        if (failed_) break;
        const std::size_t next = (cur + 1) % slots;
        while (!failed_ && !bad && busy[next] != 0) take_oldest();
        if (bad) {
            if (!settle() || (at_eof && have == 0)) break;
            continue;
        }
        std::memcpy(slot(next), t + cut, have - cut);
        have -= cut;
        sent_off = 0;
        cur = next;
    }
    // The last pieces; from one whose end was no cut on, they are compiled again.
    while (!failed_ && !*unreadable && *not_text == nullptr && !under_way.empty()) {
        take_oldest();
        if (bad && !settle()) break;
    }
    if (failed_ || *unreadable) EndWorkers();
    if (map != MAP_FAILED) munmap(map, shared_bytes);  // the workers keep theirs until they end
    shared_ = nullptr;
    return !failed_ && !*unreadable;
}

bool CompileJobs::Wait() {
    const auto n = static_cast<long long>(workers_.size());
    while (!failed_ && taken_ < sent_) {
        if (!Receive(workers_[static_cast<std::size_t>(taken_ % n)], true)) failed_ = true;
        ++taken_;
    }
    return !failed_;
}

bool CompileJobs::EndWorkers() {
    for (Worker& w : workers_) close(w.to);
    for (Worker& w : workers_) {
        close(w.from);
        int status = 0;
        while (waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) failed_ = true;
    }
    workers_.clear();
    sent_ = taken_ = 0;
    return !failed_;
}

bool CompileJobs::Stop() {
    EndWorkers();
    if (sigpipe_saved_) {
        std::signal(SIGPIPE, old_sigpipe_);
        sigpipe_saved_ = false;
    }
    return !failed_;
}

#endif

}  // namespace book_io
