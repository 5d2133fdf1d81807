// The bench (fixed positions, fixed depth, fresh table: the search's node
// signature and speed) and the EPD test-suite runner, both started from the
// command line. Neither reads the configuration or the book: their figures
// depend on the search alone.
#include "suites.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "board.h"
#include "edition.h"
#include "frontend.h"
#include "words.h"
#include "report.h"
#include "search.h"

namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The engine without its console: board tables, keys and a table of the
// default size (the bench's signature is defined for that size). Silent.
bool StartSearchEngine() {
    reporter = nullptr;
    InitRays();
    InitKeys();
    if (AllocTable(DEFAULT_TABLE_MB) == 0) {
        std::fprintf(stderr, "skerryhollow: no memory for the transposition table\n");
        return false;
    }
    return true;
}

// The searches of both: no book, and no clock unless asked for.
SearchLimits SuiteLimits() {
    SearchLimits limits;
    limits.use_book = false;
    limits.time_ms = UNLIMITED_TIME;
    return limits;
}

// A whole decimal number from `least` up, or false.
bool ReadCount(const char* text, int least, int& out) { return words::WholeCount(text, least, out) == 1; }

// ---- --bench ---------------------------------------------------------------

double Rate(long long nodes, double seconds) { return static_cast<double>(nodes) / (seconds > 0 ? seconds : 1e-6); }

}  // namespace

int RunBenchCommand(int argc, char** argv) {
    // 0: each position's own depth, the one the signature is defined for.
    int depth = 0;
    if (argc > 3 || (argc == 3 && !ReadCount(argv[2], 1, depth))) {
        std::fprintf(stderr, "skerryhollow: --bench takes one optional depth, a whole number from 1 up\n");
        return kUsage;
    }
    if (!StartSearchEngine()) return kFailed;
    SearchLimits limits = SuiteLimits();  // depth decides, never the clock

    std::printf("Skerryhollow %s bench: %d positions, each from a cleared %d MB table\n", edition::kVersion,
                static_cast<int>(BENCH_POSITIONS.size()), DEFAULT_TABLE_MB);
    std::printf("%-10s %5s %12s %9s %12s  %s\n", "position", "depth", "nodes", "seconds", "nodes/s", "best");
    long long total_nodes = 0;
    double total_seconds = 0;
    for (const BenchPosition& p : BENCH_POSITIONS) {
        NewGame(1);
        SetFen(p.fen);  // the table's own positions: always readable
        SetUpMoveCount(p.hply);
        FinishSetUp();
        ClearTable();
        limits.depth = depth > 0 ? depth : p.depth;
        const Clock::time_point start = Clock::now();
        const SearchResult result = Think(limits);
        const double seconds = SecondsSince(start);
        const long long nodes = result.nodes;
        total_nodes += nodes;
        total_seconds += seconds;
        std::printf("%-10s %5d %12lld %9.3f %12.0f  %s\n", p.name, limits.depth, nodes, seconds, Rate(nodes, seconds),
                    result.best != 0 ? MoveToText(Move::FromId(result.best)) : "0000");
        std::fflush(stdout);
    }
    std::printf("%-10s %5s %12lld %9.3f %12.0f\n", "total", "", total_nodes, total_seconds,
                Rate(total_nodes, total_seconds));
    std::printf("Nodes searched: %lld\n", total_nodes);
    FreeTable();
    return 0;
}

// ---- --epd -------------------------------------------------------------------

namespace {

inline constexpr int kEpdLineMax = 4096;
inline constexpr int kMaxListed = 16;  // moves one bm or am operation may name

struct EpdRecord {
    std::array<char, 128> fen{};
    std::array<char, 64> id{};
    bool avoid = false;  // am: the moves to avoid; else bm: the moves to find
    std::array<int32_t, kMaxListed> moves{};
    int move_count = 0;
    std::array<char, 128> listed{};  // the operation as written, for the report
};

std::string_view Trim(std::string_view t) {
    while (!t.empty() && (IsLineBlank(t.front()) || t.front() == '\r' || t.front() == '\n')) t.remove_prefix(1);
    while (!t.empty() && (IsLineBlank(t.back()) || t.back() == '\r' || t.back() == '\n')) t.remove_suffix(1);
    return t;
}

void CopyText(std::string_view from, char* to, size_t size) {
    const size_t n = std::min(from.size(), size - 1);
    std::memcpy(to, from.data(), n);
    to[n] = '\0';
}

// SAN without the check, mate and annotation marks that suites write variously.
std::string_view BareSan(std::string_view san) {
    while (!san.empty() && std::string_view("+#!?").find(san.back()) != std::string_view::npos) san.remove_suffix(1);
    return san;
}

// The legal move the SAN word names in the position on the board, or 0.
int32_t ResolveSan(std::string_view word) {
    std::array<int32_t, 256> generated{};
    int n = 0;
    GenerateGameMoves();
    for (int i = list_start[0]; i < list_end[0] && n < static_cast<int>(generated.size()); ++i)
        generated[static_cast<size_t>(n++)] = move_list[static_cast<size_t>(i)].move.id();
    std::array<char, SAN_SIZE> san{};
    for (int i = 0; i < n; ++i)
        if (MoveToSan(generated[static_cast<size_t>(i)], san.data()) == 1 && BareSan(san.data()) == BareSan(word))
            return generated[static_cast<size_t>(i)];
    return 0;
}

// Reads one EPD line and sets its position up on the board. Returns null, or
// why the record cannot be used.
const char* ReadRecord(std::string_view line, EpdRecord& r) {
    r = EpdRecord{};
    // The line without its end, so that its last word is a word alone.
    std::string_view rest = Trim(line);
    std::array<std::string_view, 4> fields{};
    for (std::string_view& f : fields) {
        f = words::NextWord(rest);
        if (f.empty()) return "fewer than four position fields";
    }
    const std::string_view position(fields[0].data(), static_cast<size_t>(fields[3].data() + fields[3].size() - fields[0].data()));
    FenRecord checked{};
    const FenError error = CheckFen(position, checked);
    if (error != FenError::kNone) return FenErrorText(error);
    CopyText(position, r.fen.data(), r.fen.size());
    if (SetFen(r.fen.data()) == 0) return "position not readable";
    SetUpMoveCount(0);
    FinishSetUp();
    if (InCheck(other_side)) return "the side not to move is in check";

    std::string_view operands_of_moves;
    int move_operations = 0;
    // Operations: an opcode, its operands, a semicolon.
    while (!Trim(rest).empty()) {
        const size_t end = rest.find(';');
        if (end == std::string_view::npos) return "an operation without its semicolon";
        std::string_view op = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        const std::string_view code = words::NextWord(op);
        op = Trim(op);
        if (code == "id") {
            if (op.size() >= 2 && op.front() == '"' && op.back() == '"') op = op.substr(1, op.size() - 2);
            CopyText(op, r.id.data(), r.id.size());
        } else if (code == "bm" || code == "am") {
            ++move_operations;
            r.avoid = code == "am";
            operands_of_moves = op;
            std::snprintf(r.listed.data(), r.listed.size(), "%.*s %.*s", static_cast<int>(code.size()), code.data(),
                          static_cast<int>(op.size()), op.data());
        }
    }
    if (move_operations == 0) return "no bm or am operation";
    if (move_operations > 1) return "more than one bm or am operation";
    for (std::string_view w = words::NextWord(operands_of_moves); !w.empty(); w = words::NextWord(operands_of_moves)) {
        if (r.move_count == kMaxListed) return "too many moves listed";
        const int32_t id = ResolveSan(w);
        if (id == 0) return "a listed move is not legal here";
        r.moves[static_cast<size_t>(r.move_count++)] = id;
    }
    if (r.move_count == 0) return "bm or am without a move";
    return nullptr;
}

void PrintEpdUsage() {
    std::fprintf(stderr,
                 "skerryhollow: --epd needs a file and a limit: --epd FILE [--movetime MS] [--depth N]\n"
                 "Try 'skerryhollow --help'.\n");
}

// What --epd was given: the file and the limit of each search.
struct EpdOptions {
    const char* path = nullptr;
    int movetime = 0;
    int depth = 0;
};

// Reads the arguments; false (after saying what is wrong) when they do not make a run.
bool ReadEpdArguments(int argc, char** argv, EpdOptions& o) {
    for (int i = 1; i < argc; ++i) {
        const bool has_value = i + 1 < argc;
        if (std::strcmp(argv[i], "--epd") == 0 && has_value) {
            o.path = argv[++i];
        } else if (std::strcmp(argv[i], "--movetime") == 0 && has_value && ReadCount(argv[i + 1], 1, o.movetime)) {
            ++i;
        } else if (std::strcmp(argv[i], "--depth") == 0 && has_value && ReadCount(argv[i + 1], 1, o.depth)) {
            ++i;
        } else {
            std::fprintf(stderr, "skerryhollow: --epd: bad or incomplete argument '%s'\n", argv[i]);
            PrintEpdUsage();
            return false;
        }
    }
    if (o.path == nullptr || (o.movetime == 0 && o.depth == 0)) {
        PrintEpdUsage();
        return false;
    }
    return true;
}

struct EpdTally {
    int solved = 0;
    int total = 0;
    int skipped = 0;
};

// Searches one record's position and prints its line.
void SolveRecord(const EpdRecord& record, int line_number, const SearchLimits& limits, EpdTally& tally) {
    ClearTable();
    const Clock::time_point searched = Clock::now();
    const SearchResult result = Think(limits);
    const double seconds = SecondsSince(searched);
    int32_t found = result.best;
    if (IsPlayableMove(found) != 1) found = FirstLegalMove();
    const auto listed_end = record.moves.begin() + record.move_count;
    const bool listed = std::find(record.moves.begin(), listed_end, found) != listed_end;
    const bool ok = found != 0 && listed != record.avoid;
    std::array<char, SAN_SIZE> san{};
    if (found == 0 || MoveToSan(found, san.data()) == 0) CopyText("-", san.data(), san.size());
    ++tally.total;
    if (ok) ++tally.solved;
    std::array<char, 64> name{};
    if (record.id[0] != '\0')
        CopyText(record.id.data(), name.data(), name.size());
    else
        std::snprintf(name.data(), name.size(), "line %d", line_number);  // a record without an id
    std::printf("%-12s %-8s %-10s (%s)  depth %d  nodes %lld  %.2f s\n", name.data(), san.data(),
                ok ? "solved" : "not solved", record.listed.data(), result.depth, result.nodes, seconds);
    std::fflush(stdout);
}

// Runs every record of the file, skipping (and saying so) what cannot be read.
void SolveFile(std::FILE* in, const SearchLimits& limits, EpdTally& tally) {
    static std::array<char, kEpdLineMax + 2> line{};
    EpdRecord record{};
    int line_number = 0;
    while (std::fgets(line.data(), static_cast<int>(line.size()), in) != nullptr) {
        ++line_number;
        std::string_view text(line.data());
        if (!text.empty() && text.back() != '\n' && !std::feof(in)) {
            // Longer than any record: skip the rest of it.
            int c = 0;
            while ((c = std::fgetc(in)) != EOF && c != '\n') {
            }
            std::printf("line %d: longer than %d characters, skipped\n", line_number, kEpdLineMax);
            ++tally.skipped;
            continue;
        }
        if (Trim(text).empty()) continue;
        const char* problem = ReadRecord(text, record);
        if (problem != nullptr) {
            std::printf("line %d: %s, skipped\n", line_number, problem);
            ++tally.skipped;
            continue;
        }
        SolveRecord(record, line_number, limits, tally);
    }
}

}  // namespace

int RunEpdCommand(int argc, char** argv) {
    EpdOptions options;
    if (!ReadEpdArguments(argc, argv, options)) return kUsage;
    std::FILE* in = std::fopen(options.path, "r");
    if (in == nullptr) {
        std::fprintf(stderr, "skerryhollow: cannot read EPD file %s\n", options.path);
        return kFailed;
    }
    if (!StartSearchEngine()) {
        std::fclose(in);
        return kFailed;
    }
    // Exactly the time given: a test suite has no clock to keep a margin on.
    SearchLimits limits = SuiteLimits();
    if (options.movetime > 0) limits.time_ms = options.movetime;
    limits.depth = options.depth > 0 ? std::min(options.depth, DEFAULT_MAX_DEPTH) : DEFAULT_MAX_DEPTH;

    std::printf("Skerryhollow %s: %s,", edition::kVersion, options.path);
    if (options.movetime > 0) std::printf(" %d ms", options.movetime);
    if (options.depth > 0) std::printf(" depth %d", limits.depth);
    std::printf(" per position\n");

    EpdTally tally;
    const Clock::time_point start = Clock::now();
    SolveFile(in, limits, tally);
    std::fclose(in);
    std::printf("Solved %d/%d in %.1f s", tally.solved, tally.total, SecondsSince(start));
    if (tally.skipped > 0) std::printf(" (%d record%s skipped)", tally.skipped, tally.skipped == 1 ? "" : "s");
    std::printf("\n");
    FreeTable();
    return 0;
}
