// The search driver: book consultation, iterative deepening under the depth
// limit and the deadline, progress lines and the closing statistics.
#include <algorithm>
#include <cstdio>

#include "book.h"
#include "search.h"

int max_time = DEFAULT_MAX_TIME;
int max_depth = DEFAULT_MAX_DEPTH;
bool book_enabled = true;
int (*search_poll)() = nullptr;

namespace {

constexpr int kRootWindow = 200000;
constexpr int kBookPlies = 20;  // the book is asked while hply is at most this
constexpr int kMateBound = 9000;

// Counts of the completed iterations, slot d for iteration d.
std::array<int, MAX_PLY + 1> iteration_ab{};
std::array<int, MAX_PLY + 1> iteration_q{};
int iterations_done = 0;
// Totals in 64 bits so SearchNodes stays exact; printed as the 32-bit
// counts they stand for.
long long total_ab = 0;
long long total_q = 0;

double Seconds(uint32_t from, uint32_t to) { return static_cast<double>(to - from) / 1000.0; }

void PrintPrincipalVariation() {
    const int length = std::min(pv_length[0], MAX_PLY);
    for (int j = 0; j < length; ++j) std::printf(" %s", MoveToText(Move::FromId(pv[0][j])));
}

// The ratios of consecutive iterations' counts, with their single-precision
// average; the list stops at the first count that is 0 on either side, so no
// ratio ever divides by zero.
void PrintFactors(const char* label, const char* average_label, const std::array<int, MAX_PLY + 1>& counts) {
    std::printf("%s", label);
    float sum = 0.0f;
    int ratios = 0;
    for (int k = 1; k + 1 <= iterations_done && counts[k + 1] != 0 && counts[k] != 0; ++k) {
        const float ratio = static_cast<float>(counts[k + 1]) / static_cast<float>(counts[k]);
        std::printf(" %.2f", ratio);
        sum += ratio;
        ++ratios;
    }
    if (ratios > 0) std::printf("  %s: %.2f", average_label, sum / static_cast<float>(ratios));
    std::printf("\n");
}

void PrintSummary(uint32_t elapsed_ms) {
    PrintFactors("Bfact: ", "AveBfact", iteration_ab);
    PrintFactors("QBfact: ", "AveQBfact", iteration_q);
    const long long total = total_ab + total_q;
    std::printf("Total ABnodes: %d, Total qnodes: %d, Total nodes: %d\n", static_cast<int>(total_ab),
                static_cast<int>(total_q), static_cast<int>(total));
    const double seconds = static_cast<double>(elapsed_ms) / 1000.0;
    // A search faster than the clock's resolution is timed as 1 ms.
    const double divisor = static_cast<double>(std::max<uint32_t>(elapsed_ms, 1)) / 1000.0;
    const long long nps = static_cast<long long>(static_cast<double>(total) / divisor);
    std::printf("Execution time: %.4g seconds, %.4lld nodes per second\n", seconds, nps);
    std::printf("Max quiescent depth: %d\n\n", max_ply);
}

void PrintUciLine(int depth, int score, uint32_t now) {
    const long long nodes = total_ab + total_q + ABnodes + qnodes;
    const uint32_t ms = now - start_time;
    const long long nps = nodes * 1000 / std::max<long long>(ms, 1);
    std::printf("info depth %d ", depth);
    if (score > kMateBound)
        std::printf("score mate %d", (10000 - score + 1) / 2);
    else if (score < -kMateBound)
        std::printf("score mate %d", -(10000 + score) / 2);
    else
        std::printf("score cp %d", score);
    std::printf(" nodes %lld nps %lld time %d", nodes, nps, static_cast<int>(ms));
    // An empty line (no legal move) has no pv field rather than a bare "pv".
    if (pv_length[0] > 0) {
        std::printf(" pv");
        PrintPrincipalVariation();
    }
    std::printf("\n");
    std::fflush(stdout);
}

// Takes back the moves an abandoned iteration left on the board.
void TakeBackAbandonedLine() {
    while (ply > 0) {
        const int before = ply;
        TakeBack();
        if (ply == before) break;  // nothing left to take back
    }
}

}  // namespace

long long SearchNodes() { return total_ab + total_q + ABnodes + qnodes; }

void Think(int mode) {
    iteration_ab.fill(0);
    iteration_q.fill(0);
    iterations_done = 0;
    total_ab = 0;
    total_q = 0;
    for (auto& row : pv) row.fill(0);
    // Also emptied so that a search stopped before its root move leaves no
    // stale line behind its 0 move.
    pv_length.fill(0);
    for (auto& row : history) row.fill(0);
    ply = 0;
    ABnodes = 0;
    qnodes = 0;
    max_ply = 0;
    timed_out = false;

    StartClock(max_time);
    uint32_t time_mark = start_time;

    if (book_enabled && hply <= kBookPlies) {
        const int32_t move = ProbeBook();
        const uint32_t now = GetMillis();
        if (mode == THINK_CONSOLE) std::printf("Book %4.2g\n", Seconds(start_time, now));
        time_mark = now;
        // A move read from the book file is untrusted: it must be exactly one
        // of the moves generated for this position before it is tried.
        if (IsPlayableMove(move) == 1) {
            pv_length[0] = 0;
            pv[0][0] = move;
            return;
        }
    }

    if (mode == THINK_CONSOLE) std::printf("ply  time    nodes   qnodes    total    score  pv\n");

    // The statistics hold 32 iterations, and the ply arrays 32 plies.
    const int last_depth = std::min(max_depth, MAX_PLY);
    for (int depth = 1; depth <= last_depth; ++depth) {
        follow_pv = true;
        const int score = AlphaBeta(depth, -kRootWindow, kRootWindow);
        if (timed_out) {
            TakeBackAbandonedLine();
            return;
        }
        const uint32_t now = GetMillis();
        if (mode == THINK_CONSOLE) {
            std::printf("%2d  %5.2g%9d%9d  %9d %5d  ", depth, Seconds(time_mark, now), ABnodes, qnodes,
                        static_cast<int>(static_cast<unsigned>(ABnodes) + static_cast<unsigned>(qnodes)), score);
        } else if (mode == THINK_XBOARD) {
            // Centiseconds as elapsed ms / 1000 * 100, truncated: 1234 ms -> 123.
            const uint32_t elapsed = GetMillis() - start_time;
            const int centis = static_cast<int>(static_cast<double>(elapsed) / 1000.0 * 100.0);
            std::printf("%d %d %d %d", depth, score, centis,
                        static_cast<int>(static_cast<unsigned>(ABnodes) + static_cast<unsigned>(qnodes)));
            std::fflush(stdout);
        } else if (mode == THINK_UCI) {
            PrintUciLine(depth, score, now);
        }
        time_mark = now;
        if (mode == THINK_CONSOLE || mode == THINK_XBOARD) {
            PrintPrincipalVariation();
            std::printf("\n");
            std::fflush(stdout);
        }
        total_ab += ABnodes;
        total_q += qnodes;
        iteration_ab[depth] = ABnodes;
        iteration_q[depth] = qnodes;
        iterations_done = depth;
        ABnodes = 0;
        qnodes = 0;
    }

    const uint32_t elapsed_ms = GetMillis() - start_time;
    if (mode == THINK_CONSOLE) PrintSummary(elapsed_ms);
}
