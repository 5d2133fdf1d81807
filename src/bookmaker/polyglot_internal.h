// The Polyglot finisher, shared by the counter and the joining of counts
// files (the workshop's Polyglot files only).
#ifndef SKERRY_POLYGLOT_INTERNAL_H
#define SKERRY_POLYGLOT_INTERNAL_H

#include <cstdint>
#include <cstdio>
#include <vector>

#include "bookmaker.h"

namespace polyglot_io {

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
