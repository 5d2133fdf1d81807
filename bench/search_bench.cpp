// Fixed-depth search benchmark: the positions of BENCH_POSITIONS (shared
// with the program's --bench), each searched from a cleared table. Prints nodes, time
// and speed per position and in total; the last line is the total node
// count alone, the signature that changes whenever the search does.
#include <chrono>
#include <cstdio>

#include "board.h"
#include "eval.h"
#include "frontend.h"
#include "search.h"

namespace {

long long Now() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int main() {
    reporter = &console_reporter;  // the table's lines, as at start-up
    if (AllocTable(DEFAULT_TABLE_MB) == 0) return 1;
    InitRays();
    InitKeys();
    book_enabled = false;
    max_time = UNLIMITED_TIME;  // depth decides, never the clock
    reporter = nullptr;     // the searches are timed without output

    long long total_nodes = 0;
    long long total_us = 0;
    std::printf("\n%-10s %5s %12s %9s %12s  %s\n", "position", "depth", "nodes", "seconds", "nodes/s", "best");
    for (const BenchPosition& p : BENCH_POSITIONS) {
        NewGame(1);
        if (!SetFen(p.fen)) {
            std::printf("%-10s bad position\n", p.name);
            return 1;
        }
        SetUpMoveCount(p.hply);
        FinishSetUp();
        ClearTable();
        max_depth = p.depth;

        const long long start = Now();
        Think();
        const long long us = Now() - start;
        const long long nodes = SearchNodes();
        total_nodes += nodes;
        total_us += us;
        const double seconds = static_cast<double>(us) / 1e6;
        const double nps = static_cast<double>(nodes) / (seconds > 0 ? seconds : 1e-6);
        std::printf("%-10s %5d %12lld %9.3f %12.0f  %s\n", p.name, p.depth, nodes, seconds, nps,
                    MoveToText(Move::FromId(pv[0][0])));
    }
    const double seconds = static_cast<double>(total_us) / 1e6;
    std::printf("%-10s %5s %12lld %9.3f %12.0f\n", "total", "", total_nodes, seconds,
                static_cast<double>(total_nodes) / (seconds > 0 ? seconds : 1e-6));
    std::printf("Signature: %lld\n", total_nodes);
    return 0;
}
