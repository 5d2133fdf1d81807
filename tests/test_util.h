// Shared helpers for the test suite: running the program on a transcript,
// resetting the in-process engine, locating fixtures and shared data.
#ifndef SKERRY_TEST_UTIL_H
#define SKERRY_TEST_UTIL_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "board.h"
#include "book.h"
#include "edition.h"
#include "eval.h"
#include "frontend.h"
#include "search.h"

namespace testutil {

inline std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteFile(const std::filesystem::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// A fresh, empty working directory for one test (the program reads its
// configuration file from the current directory).
inline std::filesystem::path TempDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = "skerry";
    if (info != nullptr) name += std::string("_") + info->test_suite_name() + "_" + info->name();
    for (char& c : name)
        if (c == '/') c = '_';
    auto dir = std::filesystem::temp_directory_path() / (name + "_" + std::to_string(edition::kNumber));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

struct RunResult {
    std::string output;
    int exit_code = -1;
};

// Runs the program with the given standard input in a directory of its own
// (or in `dir`) and returns everything it wrote to standard output.
inline RunResult RunProgram(const std::string& input, std::filesystem::path dir = {}) {
    if (dir.empty()) dir = TempDir();
    WriteFile(dir / "stdin.txt", input);
    const std::string cmd = "cd '" + dir.string() + "' && '" SKERRY_PROGRAM "' < stdin.txt > stdout.txt 2> stderr.txt";
    const int status = std::system(cmd.c_str());
    RunResult r;
    r.output = ReadFile(dir / "stdout.txt");
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Brings the in-process engine to its start-up state with a small table.
inline void ResetEngine() {
    static bool initialised = false;
    if (!initialised) {
        table_memory_mb = AllocTable(1);
        InitRays();
        InitKeys();
        initialised = true;
    }
    max_time = DEFAULT_MAX_TIME;
    max_depth = DEFAULT_MAX_DEPTH;
    reporter = &console_reporter;  // an in-process driver session leaves its own behind
    NewGame(1);
}

// Think with nothing shown, whatever reporter is installed.
inline void ThinkSilently() {
    const Reporter* const shown = reporter;
    reporter = nullptr;
    Think();
    reporter = shown;
}

// The whole position with its counters: what a refused, undone or
// abandoned operation must leave exactly as it was.
struct Snapshot {
    std::array<Cell, 64> cells;
    int side, other, rights, ep, fifty, ply_, hply_, base;
    uint64_t key;

    static Snapshot Take() {
        return {board, side_to_move, other_side, castle_rights, ep_square, fifty_count, ply, hply,
                history_base, board_key};
    }
    bool operator==(const Snapshot& o) const {
        return std::memcmp(cells.data(), o.cells.data(), sizeof(cells)) == 0 && side == o.side &&
               other == o.other && rights == o.rights && ep == o.ep && fifty == o.fifty && ply_ == o.ply_ &&
               hply_ == o.hply_ && base == o.base && key == o.key;
    }
};

inline std::filesystem::path Fixture(const std::string& name) { return std::filesystem::path(SKERRY_FIXTURES) / name; }

inline std::filesystem::path DataDir() { return std::filesystem::path(SKERRY_DATA_DIR); }

}  // namespace testutil

// Skips the current test when the shared data folder is not beside the repository.
#define SKIP_WITHOUT_DATA()                                                               \
    do {                                                                                  \
        if (!std::filesystem::exists(testutil::DataDir()))                                \
            GTEST_SKIP() << "shared data folder not found: " << testutil::DataDir();      \
    } while (0)

#endif  // SKERRY_TEST_UTIL_H
