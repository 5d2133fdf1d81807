// Fixed-depth search benchmark: the program's own --bench (suites.cpp), the
// positions of BENCH_POSITIONS each searched from a cleared table. Prints
// nodes, time and speed per position and in total; the last line is the
// total node count, the signature that changes whenever the search does.
// An optional argument is the depth of every position, as for --bench.
#include <array>

#include "suites.h"

int main(int argc, char** argv) {
    std::array<char, 8> bench_word = {"--bench"};
    std::array<char*, 4> args = {argv[0], bench_word.data(), argc > 1 ? argv[1] : nullptr, nullptr};
    return RunBenchCommand(argc > 1 ? 3 : 2, args.data());
}
