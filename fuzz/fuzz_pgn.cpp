// PGN file contents compiled into a book by MakeBookFromPgn, then the book
// checked record by record against an independent replay: every record must
// carry the key of the position it was written in and a legal move of that
// position. Also the look-ahead PgnGameEnds at the first offsets of the file.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "book_check.h"

namespace {

// Large enough that long games and the full-history cut-off are reached.
constexpr int kPlyLimit = 1000;

void CheckBook(const std::string& book_path, uint64_t initial_key) {
    const std::vector<unsigned char> bytes = fuzz::ReadAll(book_path, "MakeBookFromPgn");
    if (bytes.size() < static_cast<size_t>(BOOK_HEADER_SIZE)) fuzz::Fail("MakeBookFromPgn", "no header");
    char header[BOOK_HEADER_SIZE + 1];
    std::snprintf(header, sizeof header, "[Book IO Version: %s]", BOOK_IO_VERSION);
    if (std::memcmp(bytes.data(), header, BOOK_HEADER_SIZE) != 0) fuzz::Fail("MakeBookFromPgn", "wrong header");
    if ((bytes.size() - BOOK_HEADER_SIZE) % BOOK_RECORD_SIZE != 0) fuzz::Fail("MakeBookFromPgn", "partial record");

    fuzz::ReplayBook(bytes, initial_key, "MakeBookFromPgn");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::InitOnce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ResetPerInput();
    const uint64_t initial_key = board_key;
    const std::string pgn = fuzz::ScratchPath("games.pgn");
    const std::string book = fuzz::ScratchPath("games.skb");
    fuzz::WriteScratch(pgn, data, size);

    if (MakeBookFromPgn(pgn.c_str(), book.c_str(), kPlyLimit) != 1) fuzz::Fail("MakeBookFromPgn", "failed on readable files");
    fuzz::CheckIdle("MakeBookFromPgn");
    if (board_key != initial_key || hply != 0) fuzz::Fail("MakeBookFromPgn", "the board is not back at the initial position");
    CheckBook(book, initial_key);
    fuzz::CheckIdle("book replay");

    // The look-ahead must give the file position back, wherever it starts.
    NewGame(0);
    std::FILE* f = std::fopen(pgn.c_str(), "rb");
    if (f == nullptr) fuzz::Fail("PgnGameEnds", "cannot reopen the PGN file");
    const long limit = static_cast<long>(size < 64 ? size : 64);
    for (long offset = 0; offset <= limit; ++offset) {
        std::fseek(f, offset, SEEK_SET);
        (void)PgnGameEnds(f);
        if (std::ftell(f) != offset) fuzz::Fail("PgnGameEnds", "the file position moved");
    }
    std::fclose(f);
    return 0;
}
