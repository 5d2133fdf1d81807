// The two book formats byte by byte: the native record (little-endian, as
// the edition sizes it) and the Polyglot entry (big-endian, 16 bytes).
#include "book_format.h"

#include "regular_file.h"

namespace book_io {

void EncodeRecord(uint64_t key, int32_t move, unsigned char* out) {
    for (int i = 0; i < 8; ++i) out[i] = static_cast<unsigned char>((key >> (8 * i)) & 0xFF);
    const auto m = static_cast<uint32_t>(move);
    for (int i = 0; i < 4; ++i) out[8 + i] = static_cast<unsigned char>((m >> (8 * i)) & 0xFF);
    for (int i = 12; i < BOOK_RECORD_SIZE; ++i) out[i] = 0;
}

BookEntry DecodeRecord(const unsigned char* in) {
    BookEntry e{};
    for (int i = 7; i >= 0; --i) e.key = (e.key << 8) | in[i];
    uint32_t m = 0;
    for (int i = 3; i >= 0; --i) m = (m << 8) | in[8 + i];
    e.move = static_cast<int32_t>(m);
    e.reserved = 0;  // never read back: written as zero, ignored here
    return e;
}

}  // namespace book_io

namespace polyglot_io {

std::FILE* OpenInput(const char* path) { return OpenRegularFile(path, "rb"); }

void EncodeEntry(const PolyglotEntry& e, unsigned char* out) {
    for (int i = 0; i < 8; ++i) out[i] = static_cast<unsigned char>(e.key >> (56 - 8 * i));
    out[8] = static_cast<unsigned char>(e.move >> 8);
    out[9] = static_cast<unsigned char>(e.move);
    out[10] = static_cast<unsigned char>(e.weight >> 8);
    out[11] = static_cast<unsigned char>(e.weight);
    for (int i = 0; i < 4; ++i) out[12 + i] = static_cast<unsigned char>(e.learn >> (24 - 8 * i));
}

PolyglotEntry DecodeEntry(const unsigned char* in) {
    PolyglotEntry e;
    for (int i = 0; i < 8; ++i) e.key = e.key << 8 | in[i];
    e.move = static_cast<uint16_t>(in[8] << 8 | in[9]);
    e.weight = static_cast<uint16_t>(in[10] << 8 | in[11]);
    for (int i = 0; i < 4; ++i) e.learn = e.learn << 8 | in[12 + i];
    return e;
}

}  // namespace polyglot_io
