// Shared by the PGN targets: a compiled book read back, and its records
// replayed against the board.
#ifndef SKERRY_FUZZ_BOOK_CHECK_H
#define SKERRY_FUZZ_BOOK_CHECK_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "book_format.h"
#include "harness.h"

namespace fuzz {

// The whole file; a missing one fails the input, named as `where`.
inline std::vector<unsigned char> ReadAll(const std::string& path, const char* where) {
    std::vector<unsigned char> bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) Fail(where, "the book file is missing");
    for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f)) bytes.push_back(static_cast<unsigned char>(c));
    std::fclose(f);
    return bytes;
}

// Replays the records of a book whose games all start at the initial
// position: a record with the initial key while the replay stands elsewhere
// starts the next game; any other record continues the current one. Every
// record must carry the key of the replayed position and a legal move of it.
inline void ReplayBook(const std::vector<unsigned char>& bytes, uint64_t initial_key, const char* where) {
    NewGame(0);
    const size_t count = (bytes.size() - BOOK_HEADER_SIZE) / BOOK_RECORD_SIZE;
    for (size_t i = 0; i < count; ++i) {
        const BookEntry e = book_io::DecodeRecord(bytes.data() + BOOK_HEADER_SIZE + i * BOOK_RECORD_SIZE);
        if (e.key == initial_key && board_key != initial_key) NewGame(0);
        if (e.key != board_key) Fail(where, "a record's key is not the key of the replayed position");
        if (e.move == 0 || !IsLegalNow(e.move)) Fail(where, "a record's move is not legal there");
        if (!MakeMove(e.move)) Fail("book replay", "a legal move was refused");
        ply = 0;
    }
}

}  // namespace fuzz

#endif  // SKERRY_FUZZ_BOOK_CHECK_H
