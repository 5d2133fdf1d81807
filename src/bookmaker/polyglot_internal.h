// Helpers shared by the Polyglot files of the book subsystem only.
#ifndef SKERRY_POLYGLOT_INTERNAL_H
#define SKERRY_POLYGLOT_INTERNAL_H

#include <cstdint>
#include <cstdio>
#include <vector>

#include "book.h"

namespace polyglot_io {

// A regular file opened for binary reading, or null.
std::FILE* OpenInput(const char* path);

// One book entry in its 16-byte big-endian form.
void EncodeEntry(const PolyglotEntry& e, unsigned char* out);
PolyglotEntry DecodeEntry(const unsigned char* in);

// Turns counts, given in key and move order, into the book's entries:
// weights, filters and the order among a position's moves, written to `out`.
class BookFinisher {
public:
    BookFinisher(std::FILE* out, const PolyglotFilters& filters);
    void Add(const PolyglotCount& c);
    // Writes what is left; false when a write failed.
    bool Finish();
    long long entries() const { return entries_; }

private:
    void FlushPosition();
    void Put(const PolyglotEntry& e);

    std::FILE* out_;
    PolyglotFilters filters_;
    std::vector<PolyglotCount> position_;
    std::vector<unsigned char> buffer_;
    long long entries_ = 0;
    bool failed_ = false;
};

}  // namespace polyglot_io

#endif  // SKERRY_POLYGLOT_INTERNAL_H
