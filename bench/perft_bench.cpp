// Move generator benchmark: full perft (every leaf made and taken back, no
// counting of the last ply's moves in bulk) on the well-known perft
// positions. Each count is checked against its published figure; a shallow
// depth is run several times so that every position takes about a second.
// Prints leaves, time and leaves per second per position and in total, and
// exits with status 1 when any count is wrong.
#include <chrono>
#include <cstdint>
#include <cstdio>

#include "board.h"

namespace {

struct PerftPosition {
    const char* name;
    const char* fen;
    int depth;
    int runs;         // times the count is taken; the time is that of all runs
    uint64_t leaves;  // published leaf count at this depth, for one run
};

// The start position, "Kiwipete" and positions 3 to 6 of the published set
// (position 5 with its corrected count).
constexpr PerftPosition kPositions[] = {
    {"start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 5, 5, 4865609ULL},
    {"kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 4, 6, 4085603ULL},
    {"pos3", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 6, 2, 11030083ULL},
    {"pos4", "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 5, 2, 15833292ULL},
    {"pos5", "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 4, 12, 2103487ULL},
    {"pos6", "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 4, 6, 3894594ULL},
};

long long Now() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

double PerSecond(uint64_t count, long long us) {
    const double seconds = static_cast<double>(us) / 1e6;
    return static_cast<double>(count) / (seconds > 0 ? seconds : 1e-6);
}

}  // namespace

int main() {
    // Perft needs the board's rays and keys only: no table, no reporter.
    InitRays();
    InitKeys();

    int wrong = 0;
    uint64_t total_leaves = 0;
    long long total_us = 0;
    std::printf("\n%-9s %5s %4s %12s %12s %9s %12s  %s\n", "position", "depth", "runs", "leaves", "total", "seconds",
                "leaves/s", "check");
    for (const PerftPosition& p : kPositions) {
        if (!SetFen(p.fen)) {
            std::printf("%-9s bad position\n", p.name);
            return 1;
        }
        ply = 0;
        const uint64_t key = board_key;

        uint64_t leaves = 0;
        uint64_t sum = 0;
        bool same = true;  // every run counted the same and left the position as it was
        const long long start = Now();
        for (int r = 0; r < p.runs; ++r) {
            const uint64_t n = Perft(p.depth);
            if (r == 0) leaves = n;
            same = same && n == leaves && board_key == key && ply == 0;
            sum += n;
        }
        const long long us = Now() - start;
        const bool ok = same && leaves == p.leaves;
        if (!ok) ++wrong;
        total_leaves += sum;
        total_us += us;
        std::printf("%-9s %5d %4d %12llu %12llu %9.3f %12.0f  ", p.name, p.depth, p.runs,
                    static_cast<unsigned long long>(leaves), static_cast<unsigned long long>(sum),
                    static_cast<double>(us) / 1e6, PerSecond(sum, us));
        if (ok)
            std::printf("ok\n");
        else
            std::printf("WRONG (expected %llu)\n", static_cast<unsigned long long>(p.leaves));
    }
    std::printf("%-9s %5s %4s %12s %12llu %9.3f %12.0f  %s\n", "total", "", "", "",
                static_cast<unsigned long long>(total_leaves), static_cast<double>(total_us) / 1e6,
                PerSecond(total_leaves, total_us), wrong == 0 ? "ok" : "WRONG");
    if (wrong != 0) std::printf("%d position(s) with a wrong count\n", wrong);
    return wrong == 0 ? 0 : 1;
}
