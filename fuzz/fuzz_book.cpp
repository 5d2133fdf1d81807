// Book file contents: sized and allocated as start-up does, loaded, probed,
// and the book move played by Think from one of a few start positions.
// Input byte 0 picks the position (low 3 bits) and the reporter that shows
// Think (next 2 bits); the remaining bytes are the book file.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "book_format.h"
#include "../src/book/book_verdict.h"
#include "harness.h"

namespace {

// Positions the book may be asked about, by the moves that lead there
// (coordinate text) or a FEN record. hply must stay within the book's 20.
struct Start {
    const char* fen;    // nullptr: the initial position
    const char* moves;  // played from there, separated by blanks
};

constexpr std::array<Start, 8> kStarts = {{
    {nullptr, ""},
    {nullptr, "e2e4"},
    {nullptr, "e2e4 e7e5 g1f3 b8c6 f1c4 g8f6"},
    {nullptr, "d2d4 d7d5 c2c4 e7e6 b1c3 g8f6 c1g5 f8e7"},
    // Castling both ways, an en-passant capture and promotions all possible.
    {"r3k2r/1P4P1/8/3pP3/8/8/1p4p1/R3K2R w KQkq d6 0 5", ""},
    {"r3k2r/1P4P1/8/8/3Pp3/8/1p4p1/R3K2R b KQkq d3 0 5", ""},
    // No legal move at all (stalemate) and a mate in one.
    {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 10", ""},
    {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 12", ""},
}};

void SetUp(const Start& s) {
    if (s.fen != nullptr) {
        if (!SetFen(s.fen)) fuzz::Fail("book start position", s.fen);
    } else {
        NewGame(1);
    }
    char text[6];
    for (const char* p = s.moves; *p != '\0';) {
        while (*p == ' ') ++p;
        int n = 0;
        while (*p != '\0' && *p != ' ' && n < 5) text[n++] = *p++;
        text[n] = '\0';
        if (n == 0) break;
        const int32_t id = MatchTypedMove(text);
        if (id == 0 || !MakeMove(id)) fuzz::Fail("book start moves", text);
        ply = 0;
    }
}

const std::array<const Reporter*, 4> kReporters = {nullptr, &console_reporter, &xboard_reporter, &uci_reporter};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::InitOnce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    fuzz::ResetPerInput();
    const uint8_t control = data[0];
    const uint8_t* file = data + 1;
    const size_t length = size - 1;

    const std::string path = fuzz::ScratchPath("book.skb");
    fuzz::WriteScratch(path, file, length);
    std::snprintf(book_file_name.data(), book_file_name.size(), "%s", path.c_str());
    if (std::strcmp(book_file_name.data(), path.c_str()) != 0) fuzz::Fail("book set-up", "scratch path too long");

    if (AllocateBook(book_file_name.data()) == 0) fuzz::Fail("AllocateBook", "a small book file could not be allocated");
    const int loaded = LoadBook(book_file_name.data(), nullptr);

    // The table holds exactly the complete records of the file, in order,
    // and zeros behind them.
    const bool header_ok = length >= static_cast<size_t>(BOOK_HEADER_SIZE) &&
                           std::memcmp(file + 18, BOOK_IO_VERSION, 4) == 0;
    // A file taken for a Polyglot book leaves the native table empty; the
    // Polyglot target checks what it holds. One that is no plausible
    // Polyglot book goes the native way (a damaged header) or is refused.
    const bool polyglot = LoadFormatOf(book_file_name.data()) == LoadFormat::kPolyglot &&
                          PolyglotVerdictOf(book_file_name.data()) == BookVerdict::kPolyglot;
    if (polyglot && book_size != 0) fuzz::Fail("LoadBook", "a Polyglot book filled the native table");
    if (!polyglot && loaded != (header_ok ? 1 : 0)) fuzz::Fail("LoadBook", "result does not match the header");
    const int records = header_ok ? static_cast<int>((length - BOOK_HEADER_SIZE) / BOOK_RECORD_SIZE) : 0;
    for (int i = 0; i < book_size; ++i) {
        BookEntry expected{};
        if (i < records) expected = book_io::DecodeRecord(file + BOOK_HEADER_SIZE + i * BOOK_RECORD_SIZE);
        if (book_table[i].key != expected.key || book_table[i].move != expected.move)
            fuzz::Fail("LoadBook", "the table differs from the file's complete records");
    }

    SetUp(kStarts[control % kStarts.size()]);
    fuzz::CheckIdle("book start position");
    (void)ProbeBook();
    fuzz::CheckIdle("ProbeBook");

    SearchLimits limits;
    limits.depth = 1;
    std::srand(control);
    reporter = kReporters[(control >> 3) % kReporters.size()];
    Think(limits);  // the Think check looks at pv[0][0]
    // Play what was chosen, as a driver does, and ask again.
    if (pv[0][0] != 0 && MakeMove(pv[0][0])) {
        ply = 0;
        fuzz::CheckIdle("playing the book move");
        reporter = nullptr;
        Think(limits);
    }
    return 0;
}
