// A file written behind its writer: the bytes go into a ring, and a thread
// of this process writes them out in order. A native book's compile with
// several jobs writes its book this way, so that a disk (or a page cache
// short of free pages) that is slow for a moment holds up only the thread,
// not the one reader of a pipe and the jobs waiting on it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace book_io {

class WriteBehind {
public:
    // The ring holds this many bytes before Put waits for the thread.
    static constexpr std::size_t kRingBytes = std::size_t{8} << 20;

    explicit WriteBehind(std::FILE* file, std::size_t ring_bytes = kRingBytes);
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;
    ~WriteBehind();

    // Queues `n` bytes after everything put before; starts the thread when
    // none runs (and writes them at once when the system gives no thread).
    // Waits while the ring is full.
    void Put(const unsigned char* bytes, std::size_t n);
    // Waits until everything put is written and the thread has ended (a
    // later Put starts another): before a fork, which copies only the
    // calling thread, and at the end. False once any write failed.
    bool Finish();

private:
    void Run();

    std::FILE* file_;
    std::vector<unsigned char> ring_;
    std::size_t head_ = 0;  // the first byte not yet written
    std::size_t size_ = 0;  // bytes queued from head_ on, wrapping
    bool ending_ = false;
    bool failed_ = false;
    std::mutex mutex_;
    std::condition_variable queued_;
    std::condition_variable written_;
    std::thread thread_;
};

}  // namespace book_io
