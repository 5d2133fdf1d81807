// The words of UCI "go" and the limits of the search they ask for.
#include "uci_go.h"

#include <algorithm>
#include <cctype>

#include "board.h"
#include "frontend.h"

namespace {

// A square, then a letter and digit at least: a word of a move list (which
// may still name no legal move), never another parameter of "go".
bool LooksLikeMove(std::string_view word) {
    return word.size() >= 4 && word.size() <= 5 && IsFileLetter(std::tolower(static_cast<unsigned char>(word[0]))) &&
           IsRankDigit(word[1]);
}

void Note(GoRequest& r, GoNoteKind kind, int word) {
    if (r.note_count < MAX_GO_WORDS) r.notes[static_cast<size_t>(r.note_count++)] = {kind, word};
}

GoValue* NumericParameter(GoRequest& r, std::string_view t) {
    if (t == "wtime") return &r.wtime;
    if (t == "btime") return &r.btime;
    if (t == "winc") return &r.winc;
    if (t == "binc") return &r.binc;
    if (t == "movestogo") return &r.movestogo;
    if (t == "depth") return &r.depth;
    if (t == "nodes") return &r.nodes;
    if (t == "mate") return &r.mate;
    if (t == "movetime") return &r.movetime;
    return nullptr;
}

}  // namespace

void ParseGo(const std::string_view* words, int count, GoRequest& out) {
    out = GoRequest{};
    count = std::min(count, MAX_GO_WORDS);
    for (int i = 0; i < count; ++i) {
        const std::string_view t = words[i];
        if (GoValue* target = NumericParameter(out, t)) {
            if (i + 1 < count && ParseDecimal(words[i + 1], target->value)) {
                target->given = true;
                ++i;
            } else {
                Note(out, GoNoteKind::kMissingNumber, i);
            }
        } else if (t == "infinite") {
            out.infinite = true;
        } else if (t == "ponder") {
            out.ponder = true;
        } else if (t == "searchmoves") {
            while (i + 1 < count && LooksLikeMove(words[i + 1])) Note(out, GoNoteKind::kSearchMove, ++i);
        } else {
            Note(out, GoNoteKind::kIgnored, i);
        }
    }
}

GoPlan PlanGo(const GoRequest& request, int side) {
    GoPlan plan;
    plan.infinite = request.infinite;
    plan.ponder = request.ponder;
    GoValue depth = request.depth;
    GoValue mate = request.mate;
    const GoValue& remaining = side == WHITE ? request.wtime : request.btime;
    const GoValue& increment = side == WHITE ? request.winc : request.binc;
    if (mate.given && mate.value <= 0) {
        // A mate in no moves names no search: the limit is dropped and the
        // line's other limits hold. With none left, the move comes from a
        // one-ply search at once; searching on without any limit would make
        // a search that only "stop" ends, and nothing asked for that.
        plan.mate_dropped = true;
        mate.given = false;
        if (!depth.given && !request.nodes.given && !request.movetime.given && !remaining.given &&
            !request.infinite && !request.ponder) {
            depth.given = true;
            depth.value = 1;
        }
    }
    int budget = UNLIMITED_TIME;
    if (remaining.given) budget = UciClockBudget(remaining.value, increment.value, request.movestogo.value);
    if (request.movetime.given) budget = std::min(budget, UciMovetimeBudget(request.movetime.value));

    SearchLimits& limits = plan.limits;
    // Any depth is taken: below 1 searches one ply, beyond the table's 32
    // plies it is the full 32. A depth given decides alone; without one a
    // mate in n moves searches up to 2n - 1 plies.
    limits.depth = DEFAULT_MAX_DEPTH;
    if (depth.given) limits.depth = static_cast<int>(std::clamp<long long>(depth.value, 1, DEFAULT_MAX_DEPTH));
    else if (mate.given) limits.mate = static_cast<int>(std::min<long long>(mate.value, DEFAULT_MAX_DEPTH));
    limits.nodes = request.nodes.given ? std::max<long long>(request.nodes.value, 1) : 0;
    // A ponder search keeps its budget for the ponder hit; an infinite one has none.
    limits.ponder = request.ponder;
    limits.time_ms = (request.infinite && !request.ponder) ? UNLIMITED_TIME : budget;
    plan.limited = budget != UNLIMITED_TIME || depth.given || request.nodes.given || mate.given;
    return plan;
}
