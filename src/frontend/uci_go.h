// The UCI "go" command as data: its words read into a request, and the
// request turned into the limits of a search, so that a table of cases can
// test them. ParseGo is a function of its arguments alone; PlanGo also reads
// the time manager's margin (move_overhead_ms, the "Move Overhead" option).
#ifndef SKERRY_UCI_GO_H
#define SKERRY_UCI_GO_H

#include <array>
#include <cstdint>
#include <string_view>

#include "search.h"

// One numeric parameter of "go".
struct GoValue {
    long long value = 0;
    bool given = false;
};

// What the driver still has to do with a word, in the order of the words:
// report a parameter without its number or a word it ignores, or look up a
// word of the searchmoves list in the position.
enum class GoNoteKind : uint8_t { kMissingNumber, kIgnored, kSearchMove };
struct GoNote {
    GoNoteKind kind;
    int word;  // index into the words given to ParseGo
};

// A "go" line can hold no more words than a line of the driver.
inline constexpr int MAX_GO_WORDS = 8192;

struct GoRequest {
    GoValue wtime, btime, winc, binc, movestogo, depth, nodes, mate, movetime;
    bool infinite = false;
    bool ponder = false;
    int note_count = 0;
    std::array<GoNote, MAX_GO_WORDS> notes{};
};

// Reads the words after "go" (at most MAX_GO_WORDS). A parameter that
// comes twice takes its last number; a number that is not a whole decimal
// leaves the parameter out and is read as the next word. After
// "searchmoves", the words that look like moves (a square, then a letter
// and a digit at least) belong to the list; the first that does not is the
// next parameter.
void ParseGo(const std::string_view* words, int count, GoRequest& out);

// The search a request asks for, for the side to move (WHITE or BLACK),
// with its clock share from the time manager (UciClockBudget and
// UciMovetimeBudget, under the move_overhead_ms in force): time, depth,
// nodes, mate and ponder; root moves, lines and book use are the driver's to
// add.
struct GoPlan {
    SearchLimits limits;
    bool infinite = false;
    bool ponder = false;
    // "mate" with no positive number of moves: the limit was dropped (and
    // with nothing else left, the search is one ply deep).
    bool mate_dropped = false;
    // Whether the search ends by itself (a depth, nodes, mate or time).
    bool limited = false;
};
GoPlan PlanGo(const GoRequest& request, int side);

#endif  // SKERRY_UCI_GO_H
