// The writer of the native book format: the 23-byte header, then one record
// per move in the order the games were read. Nothing is merged, sorted or
// counted; the file goes out through one fixed buffer (and, in a compile
// with jobs, through a thread that writes behind).
#include <array>
#include <cstring>
#include <string_view>

#include "bookmaker.h"
#include "book_internal.h"

namespace {

// The file's header, "[Book IO Version: 3.00]": the lead, the version the
// loader compares, the closing bracket.
constexpr std::string_view kHeaderLead = "[Book IO Version: ";
static_assert(kHeaderLead.size() + std::string_view(BOOK_IO_VERSION).size() + 1 == BOOK_HEADER_SIZE);

constexpr std::array<char, BOOK_HEADER_SIZE> BookHeader() {
    std::array<char, BOOK_HEADER_SIZE> header{};
    std::size_t n = 0;
    for (const char c : kHeaderLead) header[n++] = c;
    for (const char c : std::string_view(BOOK_IO_VERSION)) header[n++] = c;
    header[n] = ']';
    return header;
}

}  // namespace

namespace book_io {

void NativeWriter::Open(std::FILE* file) {
    behind_.reset();  // waits for the thread of the file before
    file_ = file;
    memory_ = nullptr;
    len_ = 0;
    records_ = 0;
    failed_ = false;
}

void NativeWriter::OpenMemory(std::vector<unsigned char>* out) {
    Open(nullptr);
    memory_ = out;
}

void NativeWriter::Append(const unsigned char* bytes, std::size_t size, long long records) {
    FlushBuffer();
    Emit(bytes, size);
    records_ += records;
}

void NativeWriter::WriteBehindFromNow() {
    if (behind_ == nullptr && file_ != nullptr) {
        FlushBuffer();
        behind_ = std::make_unique<WriteBehind>(file_);
    }
}

void NativeWriter::Settle() {
    if (behind_ != nullptr && !behind_->Finish()) failed_ = true;
}

void NativeWriter::WriteHeader() {
    constexpr std::array<char, BOOK_HEADER_SIZE> header = BookHeader();
    Put(reinterpret_cast<const unsigned char*>(header.data()), header.size());
}

void NativeWriter::AddGame(const KeptMove* moves, int count, const GameEnd&) {
    for (int i = 0; i < count; ++i) {
        std::array<unsigned char, BOOK_RECORD_SIZE> record{};
        EncodeRecord(moves[i].key, moves[i].move, record.data());
        Put(record.data(), record.size());
    }
    records_ += count;
}

void NativeWriter::Put(const unsigned char* bytes, std::size_t n) {
    if (len_ + n > data_.size()) FlushBuffer();
    std::memcpy(data_.data() + len_, bytes, n);
    len_ += n;
}

void NativeWriter::Emit(const unsigned char* bytes, std::size_t n) {
    if (n == 0) return;
    if (memory_ != nullptr) {
        memory_->insert(memory_->end(), bytes, bytes + n);
    } else if (behind_ != nullptr) {
        behind_->Put(bytes, n);
    } else if (std::fwrite(bytes, 1, n, file_) != n) {
        failed_ = true;
    }
}

void NativeWriter::FlushBuffer() {
    Emit(data_.data(), len_);
    len_ = 0;
}

bool NativeWriter::Flush() {
    FlushBuffer();
    Settle();
    return !failed_;
}

}  // namespace book_io
