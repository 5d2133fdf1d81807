// The ring and the thread of a file written behind its writer. The thread
// writes the queued bytes a contiguous stretch at a time, outside the lock;
// Put never touches queued bytes, so the stretch stays as it was queued.
#include "write_behind.h"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace book_io {

WriteBehind::WriteBehind(std::FILE* file, std::size_t ring_bytes)
    : file_(file), ring_(std::max<std::size_t>(ring_bytes, 1)) {}

WriteBehind::~WriteBehind() { Finish(); }

void WriteBehind::Put(const unsigned char* bytes, std::size_t n) {
    if (n == 0) return;
    std::unique_lock lock(mutex_);
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
            // No thread to be had (the system's limit): written here, at once.
            if (!failed_ && std::fwrite(bytes, 1, n, file_) != n) failed_ = true;
            return;
        }
    }
    const std::size_t cap = ring_.size();
    while (n > 0) {
        written_.wait(lock, [&] { return size_ < cap; });
        const std::size_t tail = (head_ + size_) % cap;
        const std::size_t k = std::min(n, std::min(cap - size_, cap - tail));
        std::memcpy(ring_.data() + tail, bytes, k);
        size_ += k;
        bytes += k;
        n -= k;
        queued_.notify_one();
    }
}

bool WriteBehind::Finish() {
    std::unique_lock lock(mutex_);
    if (thread_.joinable()) {
        ending_ = true;
        queued_.notify_one();
        lock.unlock();
        thread_.join();
        lock.lock();
        ending_ = false;
    }
    return !failed_;
}

void WriteBehind::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        queued_.wait(lock, [&] { return size_ > 0 || ending_; });
        if (size_ == 0) return;  // ending, and everything is written
        const std::size_t k = std::min(size_, ring_.size() - head_);
        const unsigned char* at = ring_.data() + head_;
        lock.unlock();
        // After a failed write the rest is dropped: the book is failed anyway.
        const bool ok = failed_ || std::fwrite(at, 1, k, file_) == k;
        lock.lock();
        if (!ok) failed_ = true;
        head_ = (head_ + k) % ring_.size();
        size_ -= k;
        written_.notify_all();
    }
}

}  // namespace book_io
