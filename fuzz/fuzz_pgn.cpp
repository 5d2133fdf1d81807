// PGN file contents compiled into a book by MakeBookFromPgn, then the book
// checked record by record against an independent replay: every record must
// carry the key of the position it was written in and a legal move of that
// position. Also the look-ahead PgnGameEnds at the first offsets of the file.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "../src/book/book_internal.h"
#include "harness.h"

namespace {

// Large enough that long games and the full-history cut-off are reached.
constexpr int kPlyLimit = 1000;

std::vector<unsigned char> ReadAll(const std::string& path) {
    std::vector<unsigned char> bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) fuzz::Fail("MakeBookFromPgn", "the book file is missing");
    for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f)) bytes.push_back(static_cast<unsigned char>(c));
    std::fclose(f);
    return bytes;
}

void CheckBook(const std::string& book_path, uint64_t initial_key) {
    const std::vector<unsigned char> bytes = ReadAll(book_path);
    if (bytes.size() < static_cast<size_t>(BOOK_HEADER_SIZE)) fuzz::Fail("MakeBookFromPgn", "no header");
    char header[BOOK_HEADER_SIZE + 1];
    std::snprintf(header, sizeof header, "[Book IO Version: %s]", BOOK_IO_VERSION);
    if (std::memcmp(bytes.data(), header, BOOK_HEADER_SIZE) != 0) fuzz::Fail("MakeBookFromPgn", "wrong header");
    if ((bytes.size() - BOOK_HEADER_SIZE) % BOOK_RECORD_SIZE != 0) fuzz::Fail("MakeBookFromPgn", "partial record");

    // Replay: a record with the initial key while the replay stands elsewhere
    // starts the next game; any other record continues the current one.
    NewGame(0);
    const size_t count = (bytes.size() - BOOK_HEADER_SIZE) / BOOK_RECORD_SIZE;
    for (size_t i = 0; i < count; ++i) {
        const BookEntry e = book_io::DecodeRecord(bytes.data() + BOOK_HEADER_SIZE + i * BOOK_RECORD_SIZE);
        if (e.key == initial_key && board_key != initial_key) NewGame(0);
        if (e.key != board_key) fuzz::Fail("MakeBookFromPgn", "a record's key is not the key of the replayed position");
        if (e.move == 0 || !fuzz::IsLegalNow(e.move)) fuzz::Fail("MakeBookFromPgn", "a record's move is not legal there");
        if (!MakeMove(e.move)) fuzz::Fail("book replay", "a legal move was refused");
        ply = 0;
    }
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
