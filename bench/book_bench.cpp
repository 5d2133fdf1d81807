// Book compiler benchmark: compiles the largest game collection of the
// shared data (or the PGN file named on the command line) with ply limit 20
// into a temporary book, several times with each reader (the console's
// classic one and the standard one of --makebook), and prints games,
// records, seconds and games per second for each run and for the best one.
//
// The compiler prints one line per game; that output goes to a scratch file
// for the duration of each run (so the terminal does not set the pace) and
// its closing line supplies the game count.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "board.h"
#include "bookmaker.h"
#include "frontend.h"
#include "search.h"

namespace {

constexpr int kRuns = 5;
constexpr int kDefaultPlyLimit = 20;

struct Run {
    int ok = 0;
    int games = 0;
    long long records = 0;
    double seconds = 0.0;
};

// Runs the compiler with standard output sent to `log`.
Run CompileQuietly(const std::string& pgn, const std::string& book, const std::string& log, int ply_limit,
                  PgnReader reader) {
    Run r;
    std::fflush(stdout);
    const int saved = dup(fileno(stdout));
    if (saved < 0 || std::freopen(log.c_str(), "w", stdout) == nullptr) return r;
    const auto start = std::chrono::steady_clock::now();
    CompileResult result;
    if (reader == PgnReader::kClassic) {
        r.ok = MakeBookFromPgn(pgn.c_str(), book.c_str(), ply_limit);
    } else {
        BookCompileOptions options;
        options.ply_limit = ply_limit;
        const char* name = pgn.c_str();
        result = CompileBook(&name, 1, book.c_str(), options);
        r.ok = result.status == CompileStatus::kDone ? 1 : 0;
    }
    std::fflush(stdout);
    const auto stop = std::chrono::steady_clock::now();
    dup2(saved, fileno(stdout));
    close(saved);
    std::clearerr(stdout);
    r.seconds = std::chrono::duration<double>(stop - start).count();

    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line)) std::sscanf(line.c_str(), "Successfully parsed %d games", &r.games);
    if (reader == PgnReader::kStandard) r.games = result.games_read;
    std::error_code ec;
    const auto size = std::filesystem::file_size(book, ec);
    if (!ec && size >= static_cast<std::uintmax_t>(BOOK_HEADER_SIZE))
        r.records = static_cast<long long>((size - BOOK_HEADER_SIZE) / BOOK_RECORD_SIZE);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string pgn = argc > 1 ? argv[1] : std::string(SKERRY_DATA_DIR) + "/pgn/karpov-pgnmentor.pgn";
    const int ply_limit = argc > 2 ? std::atoi(argv[2]) : kDefaultPlyLimit;
    if (!std::filesystem::exists(pgn)) {
        std::printf("PGN file %s not found.\n", pgn.c_str());
        return 1;
    }
    const auto dir = std::filesystem::temp_directory_path();
    const std::string tag = std::to_string(static_cast<long long>(getpid()));
    const std::string book = (dir / ("book_bench_" + tag + ".skb")).string();
    const std::string log = (dir / ("book_bench_" + tag + ".log")).string();

    reporter = &console_reporter;  // the compiler's lines go to the log
    if (AllocTable(1) == 0) return 1;
    InitRays();
    InitKeys();

    for (const PgnReader reader : {PgnReader::kClassic, PgnReader::kStandard}) {
        std::printf("\nCompiling %s, ply limit %d, edition %s, %s reader\n", pgn.c_str(), ply_limit, edition::kVersion,
                    reader == PgnReader::kClassic ? "classic" : "standard");
        std::printf("%4s %8s %10s %10s %12s\n", "run", "games", "records", "seconds", "games/s");
        std::vector<Run> runs;
        for (int i = 1; i <= kRuns; ++i) {
            const Run r = CompileQuietly(pgn, book, log, ply_limit, reader);
            if (!r.ok) {
                std::printf("compilation failed\n");
                return 1;
            }
            std::printf("%4d %8d %10lld %10.4f %12.0f\n", i, r.games, r.records, r.seconds,
                        r.seconds > 0 ? r.games / r.seconds : 0.0);
            runs.push_back(r);
        }
        const Run best = *std::min_element(runs.begin(), runs.end(),
                                           [](const Run& a, const Run& b) { return a.seconds < b.seconds; });
        std::printf("best %8d %10lld %10.4f %12.0f\n", best.games, best.records, best.seconds,
                    best.seconds > 0 ? best.games / best.seconds : 0.0);
    }
    std::filesystem::remove(book);
    std::filesystem::remove(log);
    FreeTable();
    return 0;
}
