// Fixed-depth search benchmark: the "bench" position and a few positions
// from real games, each searched from a cleared table. Prints nodes, time
// and speed per position and in total; the last line is the total node
// count alone, the signature that changes whenever the search does.
#include <chrono>
#include <cstdio>

#include "board.h"
#include "eval.h"
#include "frontend.h"
#include "search.h"

namespace {

struct BenchPosition {
    const char* name;
    const char* fen;
    int hply;  // the game-history count the position is searched at
    int depth;
};

// The console's "bench" position (game-history count 20), then middle-game
// and endgame positions from the Win at Chess and Bratko-Kopec suites.
constexpr BenchPosition kPositions[] = {
    {"bench", "1rb2rk1/p4ppp/1p1qp1n1/3n2N1/2pP4/2P3P1/PPQ2PBP/R1B1R1K1 w - - 0 1", 20, 6},
    {"WAC.001", "2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - 0 1", 0, 7},
    {"WAC.002", "8/7p/5k2/5p2/p1p2P2/Pr1pPK2/1P1R3P/8 b - - 0 1", 0, 8},
    {"BK.05", "r1b2rk1/2q1b1pp/p2ppn2/1p6/3QP3/1BN1B3/PPP3PP/R4RK1 w - - 0 1", 0, 6},
    {"BK.03", "2q1rr1k/3bbnnp/p2p1pp1/2pPp3/PpP1P1P1/1P2BNNP/2BQ1PRK/7R b - - 0 1", 0, 7},
    {"WAC.021", "5rk1/1b3p1p/pp3p2/3n1N2/1P6/P1qB1PP1/3Q3P/4R1K1 w - - 0 1", 0, 7},
};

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
    for (const BenchPosition& p : kPositions) {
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
