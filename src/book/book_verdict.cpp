// Telling a Polyglot book from a file that only lacks the native header.
// Every file without that header used to be read as a Polyglot book, so a
// PGN file, a compressed one, a program or random bytes "loaded" after a
// page of damage reports. The rule, over the first 4096 whole 16-byte
// entries (n of them):
//   - there is at least one whole entry, and a NUL byte among them (text
//     has none; a book's weights and learn fields are full of them);
//   - the keys are mostly in order: at most 1 + (n - 1) / 16 steps go down
//     (a book is sorted; random bytes go down at every other step);
//   - the moves mostly decode: at most 3 + n / 4 entries name no move;
//   - under 16 entries, at least half of them have a zero learn field.
// The allowances keep a damaged book of a few entries loading with its
// reports, as before. A file that fails is a native book whose header was
// damaged when at least nine in ten of the 16-byte records behind the
// header's 23 bytes hold a move id (two different squares, a promotion
// piece and flags in range, the reserved bytes zero); anything else is no
// book. (The Linux edition's 12-byte records have no reserved bytes.)
#include "book_verdict.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "book.h"
#include "book_format.h"
#include "polyglot_table.h"
#include "regular_file.h"

namespace {

constexpr int kHeadBytes = VERDICT_ENTRIES * POLYGLOT_ENTRY_SIZE;

bool PlausiblyPolyglot(const unsigned char* head, long long got) {
    const long long n = got / POLYGLOT_ENTRY_SIZE;
    if (n == 0 || std::memchr(head, 0, static_cast<std::size_t>(n * POLYGLOT_ENTRY_SIZE)) == nullptr) return false;
    long long down = 0;
    long long no_move = 0;
    long long zero_learn = 0;
    uint64_t last = 0;
    for (long long i = 0; i < n; ++i) {
        const PolyglotEntry e = polyglot_io::DecodeEntry(head + i * POLYGLOT_ENTRY_SIZE);
        if (i > 0 && e.key < last) ++down;
        last = e.key;
        if (!IsMoveCode(e.move)) ++no_move;
        if (e.learn == 0) ++zero_learn;
    }
    // A few entries pass the order and move tests by chance now and then;
    // their learn fields, zero in the books that tools write, do not.
    if (n < 16 && zero_learn * 2 < n) return false;
    return down <= 1 + (n - 1) / 16 && no_move <= 3 + n / 4;
}

bool NativeRecordsBehindHeader(const unsigned char* head, long long got) {
    const long long records = (got - BOOK_HEADER_SIZE) / BOOK_RECORD_SIZE;
    if (got < BOOK_HEADER_SIZE || records <= 0) return false;
    long long moves = 0;
    for (long long i = 0; i < records; ++i) {
        const unsigned char* r = head + BOOK_HEADER_SIZE + i * BOOK_RECORD_SIZE;
        bool ok = r[8] < 64 && r[9] < 64 && r[8] != r[9] && r[10] <= 6 && r[11] < 64;
        for (int b = 12; b < BOOK_RECORD_SIZE; ++b) ok = ok && r[b] == 0;
        if (ok) ++moves;
    }
    return moves * 10 >= records * 9;
}

}  // namespace

BookVerdict PolyglotVerdictOf(const char* path) {
    static std::array<unsigned char, kHeadBytes> head;
    // A file beyond the bound is refused unread by the loader, with its size.
    std::error_code ec;
    const std::uintmax_t length = std::filesystem::file_size(path, ec);
    if (!ec && length > static_cast<std::uintmax_t>(POLYGLOT_MAX_BYTES)) return BookVerdict::kPolyglot;
    std::FILE* f = OpenRegularFile(path, "rb");
    if (f == nullptr) return BookVerdict::kPolyglot;  // gone meanwhile: the loader says so
    const auto got = static_cast<long long>(std::fread(head.data(), 1, head.size(), f));
    std::fclose(f);
    if (PlausiblyPolyglot(head.data(), got)) return BookVerdict::kPolyglot;
    if (NativeRecordsBehindHeader(head.data(), got)) return BookVerdict::kNativeDamaged;
    return BookVerdict::kNotABook;
}
