// Telling PGN text from what is given in its place by mistake: a book, a
// program, compressed or binary data. Read as PGN, such a file gives
// thousands of warnings full of raw bytes and an empty book.
#include <cstdint>
#include <cstring>
#include <string_view>

#include "bookmaker.h"
#include "polyglot_internal.h"

namespace {

bool StartsWith(const unsigned char* head, long long available, std::string_view lead) {
    return available >= static_cast<long long>(lead.size()) && std::memcmp(head, lead.data(), lead.size()) == 0;
}

// Entries of 16 bytes whose big-endian keys do not go down: what a Polyglot
// book is, checked over the first block.
bool LooksLikePolyglot(const unsigned char* head, long long available, long long size) {
    if (size >= 0 && size % 16 != 0) return false;
    // A first block shorter than a whole block is the whole input.
    if (available < PGN_SNIFF_BYTES && available % 16 != 0) return false;
    const long long entries = available / 16;
    if (entries == 0) return false;
    uint64_t last = 0;
    for (long long e = 0; e < entries; ++e) {
        const uint64_t key = polyglot_io::DecodeEntry(head + e * 16).key;
        if (key < last) return false;
        last = key;
    }
    return true;
}

}  // namespace

const char* NotPgnText(const unsigned char* head, long long available, long long size) {
    if (available > PGN_SNIFF_BYTES) available = PGN_SNIFF_BYTES;
    if (available <= 0) return nullptr;
    // Leads that name the kind of file; none can begin a PGN game.
    if (StartsWith(head, available, "[Book IO Version")) return "an opening book of this program";
    if (StartsWith(head, available, "\x7f" "ELF")) return "a program (ELF executable)";
    if (StartsWith(head, available, "\x1f\x8b")) return "compressed (gzip): decompress it, e.g. through zcat and -";
    if (StartsWith(head, available, "\x28\xb5\x2f\xfd")) return "compressed (zstd): decompress it, e.g. through zstdcat and -";
    if (StartsWith(head, available, "\xfd" "7zXZ")) return "compressed (xz): decompress it, e.g. through xzcat and -";
    if (StartsWith(head, available, "BZh")) return "compressed (bzip2): decompress it, e.g. through bzcat and -";
    if (StartsWith(head, available, "PK\x03\x04")) return "a zip archive: unpack it first";
    // Text has no NUL bytes; a Polyglot book is mostly made of them.
    if (std::memchr(head, '\0', static_cast<std::size_t>(available)) == nullptr) return nullptr;
    if (StartsWith(head, available, "MZ")) return "a program (Windows executable)";
    if (LooksLikePolyglot(head, available, size)) return "a Polyglot opening book";
    return "binary data (NUL bytes), not text";
}
