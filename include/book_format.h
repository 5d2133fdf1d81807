// The two book formats byte by byte, for the loaders (src/book) and the
// workshop's writers and readers (src/bookmaker); the search never needs them.
#ifndef SKERRY_BOOK_FORMAT_H
#define SKERRY_BOOK_FORMAT_H

#include <cstdint>
#include <cstdio>

#include "book.h"

namespace book_io {

// One native record in its on-disk form (BOOK_RECORD_SIZE bytes,
// little-endian, key low byte first, then the move id, then zero padding),
// the same on every platform whatever the in-memory layout.
void EncodeRecord(uint64_t key, int32_t move, unsigned char* out);
BookEntry DecodeRecord(const unsigned char* in);

}  // namespace book_io

// One entry of a Polyglot book file, as read or written.
struct PolyglotEntry {
    uint64_t key = 0;
    uint16_t move = 0;
    uint16_t weight = 0;
    uint32_t learn = 0;
};

namespace polyglot_io {

// A regular file opened for binary reading, or null.
std::FILE* OpenInput(const char* path);

// One Polyglot entry in its 16-byte big-endian form.
void EncodeEntry(const PolyglotEntry& e, unsigned char* out);
PolyglotEntry DecodeEntry(const unsigned char* in);

}  // namespace polyglot_io

#endif  // SKERRY_BOOK_FORMAT_H
