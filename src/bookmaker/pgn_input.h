// The one input reader of both PGN readers: a file read as a stream through
// a fixed buffer, or a block of text already in memory (a piece of a larger
// input cut at a game boundary). Nothing grows with the input.
#ifndef SKERRY_PGN_INPUT_H
#define SKERRY_PGN_INPUT_H

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace book_io {

class PgnInput {
public:
    static constexpr std::size_t kBufferSize = 1 << 16;

    PgnInput() = default;
    PgnInput(const PgnInput&) = delete;  // base_ may point into own_
    PgnInput& operator=(const PgnInput&) = delete;

    // Reads `file` from where it stands.
    void Open(std::FILE* file) {
        file_ = file;
        base_ = own_.data();
        pos_ = len_ = 0;
        at_eof_ = false;
    }
    // Reads the `size` bytes at `text`, which stay in place while they are read.
    void OpenText(const unsigned char* text, std::size_t size) {
        file_ = nullptr;
        base_ = text;
        pos_ = 0;
        len_ = size;
        at_eof_ = true;
    }

    int Get() {
        if (pos_ == len_ && Fill(1) == 0) return EOF;
        return base_[pos_++];
    }
    int Peek() {
        if (pos_ == len_ && Fill(1) == 0) return EOF;
        return base_[pos_];
    }
    // Moves past the next `c`; false at end of input.
    bool SkipPast(int c) {
        for (;;) {
            const void* hit = std::memchr(base_ + pos_, c, len_ - pos_);
            if (hit != nullptr) {
                pos_ = static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - base_) + 1;
                return true;
            }
            pos_ = len_;
            if (Fill(1) == 0) return false;
        }
    }
    // Moves up to the next line end, which is left unread.
    void SkipLine() {
        for (;;) {
            const void* hit = std::memchr(base_ + pos_, '\n', len_ - pos_);
            if (hit != nullptr) {
                pos_ = static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - base_);
                return;
            }
            pos_ = len_;
            if (Fill(1) == 0) return;
        }
    }
    // Tries to have `want` (at most kBufferSize) unread bytes at Unread();
    // returns how many there are, fewer only at end of input.
    std::size_t Fill(std::size_t want) {
        if (len_ - pos_ >= want || at_eof_) return len_ - pos_;
        std::memmove(own_.data(), own_.data() + pos_, len_ - pos_);
        len_ -= pos_;
        pos_ = 0;
        while (len_ < want && !at_eof_) {
            const std::size_t got = std::fread(own_.data() + len_, 1, own_.size() - len_, file_);
            if (got == 0) at_eof_ = true;
            len_ += got;
        }
        return len_ - pos_;
    }
    const unsigned char* Unread() const { return base_ + pos_; }
    void Skip(std::size_t n) { pos_ += n; }

private:
    std::array<unsigned char, kBufferSize> own_{};
    std::FILE* file_ = nullptr;
    const unsigned char* base_ = own_.data();
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
    bool at_eof_ = false;
};

}  // namespace book_io

#endif  // SKERRY_PGN_INPUT_H
