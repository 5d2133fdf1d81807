// PGN file contents compiled into a book by the standard reader: the compile
// succeeds on any bytes, leaves the initial position and a well-formed book,
// and, where no game sets up a position of its own, every record carries the
// key of the position it was written in and a legal move of that position.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "book_check.h"

namespace {

// Large enough that long games and the full-history cut-off are reached.
constexpr int kPlyLimit = 1000;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::InitOnce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ResetPerInput();
    const uint64_t initial_key = board_key;
    const std::string pgn = fuzz::ScratchPath("standard.pgn");
    const std::string book = fuzz::ScratchPath("standard.skb");
    fuzz::WriteScratch(pgn, data, size);

    BookCompileOptions options;
    options.ply_limit = kPlyLimit;
    const char* name = pgn.c_str();
    const CompileResult r = CompileBook(&name, 1, book.c_str(), options);
    if (r.status != CompileStatus::kDone) fuzz::Fail("CompileBook", "failed on a readable file");
    fuzz::CheckIdle("CompileBook");
    if (board_key != initial_key || hply != 0) fuzz::Fail("CompileBook", "the board is not back at the initial position");
    if (r.games_kept > r.games_read || r.games_cut_short > r.games_kept) fuzz::Fail("CompileBook", "counts out of order");

    const std::vector<unsigned char> bytes = fuzz::ReadAll(book, "CompileBook");
    if (bytes.size() < static_cast<size_t>(BOOK_HEADER_SIZE)) fuzz::Fail("CompileBook", "no header");
    if ((bytes.size() - BOOK_HEADER_SIZE) % BOOK_RECORD_SIZE != 0) fuzz::Fail("CompileBook", "partial record");
    const size_t count = (bytes.size() - BOOK_HEADER_SIZE) / BOOK_RECORD_SIZE;
    if (static_cast<long long>(count) != r.records) fuzz::Fail("CompileBook", "records counted wrong");

    // Without set-up games every game starts at the initial position: a
    // record with its key while the replay stands elsewhere starts the next.
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (text.find("FEN") != std::string::npos) return 0;
    fuzz::ReplayBook(bytes, initial_key, "CompileBook");
    fuzz::CheckIdle("book replay");
    return 0;
}
