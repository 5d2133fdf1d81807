// Polyglot books as files: recognising one, and reading its entries in order.
#include <array>
#include <cstdint>
#include <cstdio>

#include "book.h"
#include "polyglot_internal.h"

// Accepts a file only if it opens, holds at least one entry, has no leftover bytes and its keys
// never decrease; equal keys pass, so one position may have several moves.
bool LooksLikePolyglotBook(const char* path) {
    std::FILE* f = polyglot_io::OpenInput(path);
    if (f == nullptr) return false;
    std::array<unsigned char, 1024 * POLYGLOT_ENTRY_SIZE> buffer{};
    uint64_t last = 0;
    long long entries = 0;
    bool ordered = true;
    std::size_t got = 0;
    std::size_t tail = 0;
    while (ordered && (got = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) {
        // With 16-byte entries, a 40-byte file gives two entries and a tail of 8, and is refused.
        tail = got % POLYGLOT_ENTRY_SIZE;
        for (std::size_t at = 0; at + POLYGLOT_ENTRY_SIZE <= got; at += POLYGLOT_ENTRY_SIZE) {
            const uint64_t key = polyglot_io::DecodeEntry(buffer.data() + at).key;
            if (entries > 0 && key < last) ordered = false;
            last = key;
            ++entries;
        }
        if (tail != 0) break;
    }
    // fread returns 0 both at the end and on an error, so ferror must tell them apart before the
    // file is closed.
    const bool whole = std::ferror(f) == 0 && tail == 0 && std::fgetc(f) == EOF;
    std::fclose(f);
    return ordered && whole && entries > 0;
}
