// Shared by every fuzz target: one-time engine start-up, a clean engine
// state per input, scratch files, and the invariants that must hold after
// every input whatever its bytes were.
#ifndef SKERRY_FUZZ_HARNESS_H
#define SKERRY_FUZZ_HARNESS_H

#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board.h"
#include "book.h"
#include "bookmaker.h"
#include "edition.h"
#include "eval.h"
#include "frontend.h"
#include "search.h"

namespace fuzz {

// Search bounds: every search an input triggers stays in the milliseconds.
inline constexpr int kMaxDepth = 2;
inline constexpr int kMaxTimeMs = 200;

[[noreturn]] inline void Fail(const char* where, const char* what) {
    std::fflush(stdout);
    std::fprintf(stderr, "\nINVARIANT BROKEN after %s: %s\n", where, what);
    std::abort();
}

// A directory of this process for the files the engine is given.
inline const std::string& ScratchDir() {
    static const std::string dir = [] {
        std::string d = "/tmp/skerry_fuzz_" + std::to_string(static_cast<long>(getpid()));
        std::string cmd = "mkdir -p '" + d + "'";
        if (std::system(cmd.c_str()) != 0) Fail("start-up", "cannot create the scratch directory");
        return d;
    }();
    return dir;
}

inline std::string ScratchPath(const char* name) { return ScratchDir() + "/" + name; }

inline void WriteScratch(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) Fail("writing a scratch file", path.c_str());
    if (size > 0 && std::fwrite(data, 1, size, f) != size) Fail("writing a scratch file", path.c_str());
    std::fclose(f);
}

// The engine prints a great deal; it goes nowhere unless SKERRY_FUZZ_VERBOSE
// is set (useful when replaying a crash input).
inline void QuietStdout() {
    if (std::getenv("SKERRY_FUZZ_VERBOSE") == nullptr) {
        if (std::freopen("/dev/null", "w", stdout) == nullptr) Fail("start-up", "cannot silence stdout");
    }
}

// Checks the position and the announced move around every Think (think_check.cpp).
extern const ThinkObserver think_check;

// Start-up as the program does it, with a small table and no book file.
inline void InitOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    QuietStdout();
    think_observer = &think_check;
    reporter = &console_reporter;
    table_memory_mb = AllocTable(1);
    if (table_memory_mb == 0) Fail("start-up", "no transposition table");
    std::snprintf(book_file_name.data(), book_file_name.size(), "%s", "");
    if (AllocateBook(book_file_name.data()) == 0) Fail("start-up", "no book table");
    InitRays();
    InitKeys();
    NewGame(1);
}

// The engine state that one input must not inherit from the previous one.
inline void ResetPerInput() {
    ply = 0;
    game_limits = SearchLimits{};
    game_limits.time_ms = kMaxTimeMs;
    game_limits.depth = kMaxDepth;
    reporter = &console_reporter;  // a driver session installs its own
    computer_side = NO_COLOUR;
    XboardResetState();
    ClearTableStats();
    NewGame(1);
    std::srand(1);
}

// Keeps the limits a driver command may have raised within the harness bounds.
inline void BoundSearch(SearchLimits& limits) {
    if (limits.depth > kMaxDepth) limits.depth = kMaxDepth;
    if (limits.time_ms > kMaxTimeMs) limits.time_ms = kMaxTimeMs;
}

inline void CheckPosition(const char* where) {
    for (int sq = 0; sq < 64; ++sq) {
        const Cell c = board[sq];
        const bool empty = c.piece == EMPTY && c.colour == NO_COLOUR;
        const bool piece = c.piece >= PAWN && c.piece <= KING && (c.colour == WHITE || c.colour == BLACK);
        if (!empty && !piece) Fail(where, "a board cell holds an invalid piece/colour pair");
    }
    if (side_to_move != WHITE && side_to_move != BLACK) Fail(where, "side_to_move out of range");
    if (other_side != 1 - side_to_move) Fail(where, "other_side is not the opponent of side_to_move");
    if (castle_rights < 0 || castle_rights > 15) Fail(where, "castle_rights out of range");
    if (ep_square < 0 || ep_square > NO_SQUARE) Fail(where, "ep_square out of range");
    if (ply < 0 || ply >= MAX_PLY) Fail(where, "ply outside its arrays");
    if (hply < 0) Fail(where, "hply negative");
    if (history_base < 0 || hply - history_base < 0 || hply - history_base >= UNDO_SIZE)
        Fail(where, "hply - history_base outside the undo history");
    if (list_start[0] != 0) Fail(where, "list_start[0] changed");
    // ComputeKey computes the key and touches nothing else, so it cannot hide a stale cache.
    if (board_key != ComputeKey()) Fail(where, "board_key differs from the key computed from scratch");
}

// Outside a search the search ply is 0.
inline void CheckIdle(const char* where) {
    CheckPosition(where);
    if (ply != 0) Fail(where, "ply is not 0 outside a search");
}

// Whether id is one of the moves generated now and accepted by MakeMove.
// The move stack is saved and put back, so the caller sees no difference.
inline bool IsLegalNow(int32_t id) {
    static std::array<MoveEntry, MOVE_STACK_SIZE> saved_moves;
    saved_moves = move_list;
    const auto saved_start = list_start;
    const auto saved_end = list_end;
    const int saved_ply = ply;
    ply = 0;
    GenerateMoves();
    bool legal = false;
    for (int i = list_start[0]; i < list_end[0]; ++i) {
        if (move_list[i].move.id() != id) continue;
        if (MakeMove(id)) {
            TakeBack();
            legal = true;
        }
        break;
    }
    ply = saved_ply;
    move_list = saved_moves;
    list_start = saved_start;
    list_end = saved_end;
    return legal;
}

// The position fields a search must give back unchanged.
struct Snapshot {
    std::array<Cell, 64> cells;
    int side, castle, ep, fifty, hply_, base;
    uint64_t key;

    static Snapshot Take() {
        return Snapshot{board, side_to_move, castle_rights, ep_square, fifty_count, hply, history_base, board_key};
    }
    bool operator==(const Snapshot& o) const {
        return std::memcmp(cells.data(), o.cells.data(), sizeof(Cell) * 64) == 0 && side == o.side &&
               castle == o.castle && ep == o.ep && fifty == o.fifty && hply_ == o.hply_ && base == o.base &&
               key == o.key;
    }
};

// Counted by the Think check: the searches whose move was checked.
inline long long searches = 0;

}  // namespace fuzz

#endif  // SKERRY_FUZZ_HARNESS_H
