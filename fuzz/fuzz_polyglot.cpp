// Polyglot book files: sized and loaded as start-up does, then asked about a
// few positions. The entries the listing offers must be exactly the file's
// entries for the position that have a weight and a move legal there, the
// probe must play one of them (or nothing when there is none), and Think
// must play a legal move either way. Input byte 0 picks the position (low 3
// bits) and the reporter (next 2 bits); the remaining bytes are the file.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "../src/book/book_verdict.h"
#include "harness.h"

namespace {

// Positions whose keys the corpus and the dictionary hold, and a few
// where castling, en passant and promotion codes mean something.
constexpr std::array<const char*, 8> kStarts = {{
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
    "rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2",
    "rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 2",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
    "r3k2r/1P4P1/8/3pP3/8/8/1p4p1/R3K2R w KQkq d6 0 5",
    "r3k2r/1P4P1/8/8/3Pp3/8/1p4p1/R3K2R b KQkq d3 0 5",
    "7k/5Q2/6K1/8/8/8/8/8 b - - 0 10",  // stalemate: no move is legal
}};

const std::array<const Reporter*, 4> kReporters = {nullptr, &console_reporter, &xboard_reporter, &uci_reporter};

uint64_t BigEndian(const uint8_t* p, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
    return v;
}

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

    const std::string path = fuzz::ScratchPath("book.bin");
    fuzz::WriteScratch(path, file, length);
    reporter = kReporters[(control >> 3) % kReporters.size()];
    if (AllocateBook(path.c_str()) == 0) fuzz::Fail("AllocateBook", "a small book file could not be allocated");
    // Only a plausible Polyglot book is loaded as one; anything else is
    // refused or read as a native book behind a damaged header.
    const bool polyglot = LoadFormatOf(path.c_str()) == LoadFormat::kPolyglot &&
                          PolyglotVerdictOf(path.c_str()) == BookVerdict::kPolyglot;
    const int loaded = LoadBook(path.c_str(), nullptr);
    if (polyglot && loaded != 1) fuzz::Fail("LoadBook", "a small Polyglot file was not loaded");

    if (!SetFen(kStarts[control % kStarts.size()])) fuzz::Fail("set-up", "a start position was refused");
    fuzz::CheckIdle("book start position");

    // What the file holds for this position, read here byte by byte.
    const uint64_t key = PolyglotKey();
    uint64_t expected_weight = 0;
    if (polyglot) {
        for (size_t at = 0; at + POLYGLOT_ENTRY_SIZE <= length; at += POLYGLOT_ENTRY_SIZE) {
            if (BigEndian(file + at, 8) != key) continue;
            const auto code = static_cast<uint16_t>(BigEndian(file + at + 8, 2));
            const uint64_t weight = BigEndian(file + at + 10, 2);
            if (weight > 0 && MoveOfPolyglot(code) != 0) expected_weight += weight;
        }
    }
    static std::array<PolyglotBookMove, BOOK_LIST_SIZE> moves{};
    int distinct = 0;
    uint64_t legal_weight = 0;
    ListPolyglotMoves(moves, &distinct, &legal_weight);
    fuzz::CheckIdle("ListPolyglotMoves");
    // A file of more than BOOK_LIST_SIZE moves for one position offers fewer.
    if (distinct < BOOK_LIST_SIZE && legal_weight != expected_weight)
        fuzz::Fail("ListPolyglotMoves", "the legal weight differs from the file's entries");
    for (int i = 0; i < distinct; ++i) {
        const int32_t move = moves[static_cast<size_t>(i)].move;
        if (move != 0 && !fuzz::IsLegalNow(move)) fuzz::Fail("ListPolyglotMoves", "an offered move is not legal");
    }

    const int32_t probed = ProbeBook();
    fuzz::CheckIdle("ProbeBook");
    if (polyglot) {
        if ((probed != 0) != (legal_weight > 0)) fuzz::Fail("ProbeBook", "a move when none, or none when one");
        if (probed != 0 && !fuzz::IsLegalNow(probed)) fuzz::Fail("ProbeBook", "the move drawn is not legal");
    }

    SearchLimits limits;
    limits.depth = 1;
    Think(limits);  // the Think check looks at pv[0][0]
    if (pv[0][0] != 0 && MakeMove(pv[0][0])) {
        ply = 0;
        fuzz::CheckIdle("playing the book move");
        reporter = nullptr;
        Think(limits);
    }
    return 0;
}
