// The core's reports in the three formats: the console's, the xboard
// protocol's and the UCI protocol's. They share every line but the search's
// progress and the book's choice; the drivers install theirs.
#include <algorithm>
#include <array>
#include <cstdio>

#include "board.h"
#include "book.h"
#include "book_notes.h"
#include "frontend.h"
#include "report.h"
#include "search.h"

namespace {

// ---- Lines every format shares ------------------------------------------

void TableFallback(int configured_mb, int default_mb) {
    std::printf("Transposition table size %d MB is not usable - using the default of %d MB.\n", configured_mb,
                default_mb);
}

void TableAllocFailed() { std::printf("Transposition table memory allocation failed!!!\n"); }

void TableAllocated(int slots, int mb) {
    std::printf("Transposition table memory allocated.\n");
    std::printf("Table size: %d\tTable memory footprint: %d MB\n", slots, mb);
}

void TableFreed() { std::printf("Transposition table memory freed.\n"); }

void BookAllocFailed() { std::printf("Opening book memory allocation failed!!!\n"); }

void BookAllocated(int records, float footprint_mb) {
    std::printf("Openning book memory allocated.\n");
    std::printf("Book size: %d\tBook memory footprint: %.2f MB\n", records, static_cast<double>(footprint_mb));
}

// A missing book is said apart from the output: an interface takes a line
// of the engine's that says "not found" for a program that failed to start.
void BookNotFound(const char* name) {
    std::array<char, PATH_SIZE + 32> line{};
    std::snprintf(line.data(), line.size(), "Book file %s not found.", name);
    SayMissing(line.data());
    std::snprintf(line.data(), line.size(), "Book file %s is not there: playing without a book.", name);
    NoteBookTrouble(line.data());
}

void BookBadVersion(const char* name, const char* wanted_version) {
    std::printf("Cannot read book file %s. The format is not supported by this version of Skerryhollow.\n", name);
    std::printf("Please provide a book with IO version: %s\n\n", wanted_version);
    std::array<char, PATH_SIZE + 64> line{};
    std::snprintf(line.data(), line.size(), "Cannot read book file %s: playing without a book.", name);
    NoteBookTrouble(line.data());
}

// A file that is no book, said in one line; play goes on without a book.
void BookRefused(const char* name, const char* path) {
    std::array<char, BOOK_NOTE_SIZE> line{};
    DescribeRefusedBook(name, path, line.data(), line.size());
    std::printf("%s\n", line.data());
    NoteBookTrouble(line.data());
}

void BookLoaded(const char* name) { std::printf("Opening book %s loaded!\n", name); }

void BookFreed() { std::printf("Book memory freed.\n"); }

void BookChoice(int choice, int count) {
    std::printf("Choosing move %i from %i possible moves in book.\n", choice, count);
}

// ---- Polyglot books ------------------------------------------------------

// The Polyglot lines, shown plain by the console and xboard and as info
// strings by UCI.
void PolyglotLine(bool info, const char* text) { std::printf("%s%s\n", info ? "info string " : "", text); }

void PolyglotDamaged(bool info, const char* name, PolyglotDamage damage, long long count) {
    std::array<char, 512> text{};
    const auto n = static_cast<std::size_t>(text.size());
    switch (damage) {
        case PolyglotDamage::kPartialEntry:
            std::snprintf(text.data(), n, "Book file %s: bytes after the last whole 16-byte entry, ignored: %lld.",
                          name, count);
            break;
        case PolyglotDamage::kUnsorted:
            std::snprintf(text.data(), n, "Book file %s: entries out of key order, sorted: %lld.", name,
                          count);
            break;
        case PolyglotDamage::kZeroWeight:
            std::snprintf(text.data(), n, "Book file %s: entries of weight 0, left out: %lld.", name, count);
            break;
        case PolyglotDamage::kNoMove:
            std::snprintf(text.data(), n, "Book file %s: entries that name no move, left out: %lld.", name, count);
            break;
        case PolyglotDamage::kTooLarge:
            std::snprintf(text.data(), n, "Book file %s is too large: %lld bytes, more than %lld. Playing without it.",
                          name, count, POLYGLOT_MAX_BYTES);
            break;
        case PolyglotDamage::kNoMemory:
            std::snprintf(text.data(), n, "Book file %s: no memory for its %lld entries. Playing without it.", name,
                          count);
            break;
    }
    PolyglotLine(info, text.data());
}

void PolyglotIllegal(bool info, int moves) {
    std::array<char, 128> text{};
    std::snprintf(text.data(), text.size(), "Book moves not legal in this position, skipped: %i.", moves);
    PolyglotLine(info, text.data());
}

void PolyglotChoice(bool info, int32_t move, uint64_t weight, uint64_t total, int moves) {
    std::array<char, 160> text{};
    std::snprintf(text.data(), text.size(), "Choosing move %s (weight %llu of %llu) from %i possible moves in book.",
                  MoveToText(Move::FromId(move)), static_cast<unsigned long long>(weight),
                  static_cast<unsigned long long>(total), moves);
    PolyglotLine(info, text.data());
}

void PlainPolyglotDamaged(const char* name, PolyglotDamage damage, long long count) {
    PolyglotDamaged(false, name, damage, count);
    if (damage == PolyglotDamage::kTooLarge || damage == PolyglotDamage::kNoMemory)
        NoteBookTrouble("The Polyglot book could not be loaded: playing without a book.");
}
void PlainPolyglotIllegal(int moves) { PolyglotIllegal(false, moves); }
void PlainPolyglotChoice(int32_t move, uint64_t weight, uint64_t total, int moves) {
    PolyglotChoice(false, move, weight, total, moves);
}

void PgnIllFormed() { std::printf("ERROR!!! PGN file is ill-formed!\n"); }

void PgnPieceNotFound() { std::printf("Piece not found, PGN Error!\n"); }

// The makebookpgn prompts would otherwise write the book over the games.
void BookIsPgn(const char* book, const char* pgn) {
    std::printf("The book %s is the PGN file %s itself: not overwriting it.\n", book, pgn);
}

void GameSkippedLongWord(int game, const char* word, int limit) {
    std::printf("Skipping the rest of game %i: move word %s... is longer than %i characters\n", game, word, limit);
}

void GameSkippedBadMove(int game, const char* word) {
    std::printf("Skipping the rest of game %i: cannot play move %s\n", game, word);
}

void GameParsed(int games) { std::printf("Games parsed: %i\n", games); }

void BookCompiled(int games, uint32_t elapsed_ms, const char* io_version) {
    std::printf("Successfully parsed %i games in %.4g seconds.\n", games, elapsed_ms / 1000.0);
    std::printf("Book IO Version: %s\n\n", io_version);
}

// The result line is what an interface waits for: it goes out at once.
void GameOver(GameResult result) {
    const char* line = nullptr;
    switch (result) {
        case GameResult::kWhiteMates: line = "1-0 {-White mates-}\n"; break;
        case GameResult::kBlackMates: line = "0-1 {-Black mates-}\n"; break;
        case GameResult::kStalemate: line = "1/2-1/2 {-Stalemate-}\n"; break;
        case GameResult::kRepetition: line = "1/2-1/2 {Draw by repetition}\n"; break;
        case GameResult::kFiftyMoves: line = "1/2-1/2 {Draw by fifty move rule}\n"; break;
        case GameResult::kNone: return;
    }
    std::printf("%s", line);
    std::fflush(stdout);
}

// The process stops right after: everything written so far goes out with it.
void AssertionFailed(const char* condition, const char* module) {
    std::printf("Assertion failed: %s, module %s\n", condition, module);
    std::fflush(stdout);
}

// ---- The search's progress ----------------------------------------------

double Seconds(uint32_t ms) { return static_cast<double>(ms) / 1000.0; }

// The node count of an iteration as the 32-bit total it stands for.
int IterationNodes(const IterationReport& r) {
    return static_cast<int>(static_cast<unsigned>(r.ab_nodes) + static_cast<unsigned>(r.q_nodes));
}

void PrintPrincipalVariation(const IterationReport& r) {
    for (int j = 0; j < r.pv_length; ++j) std::printf(" %s", MoveToText(Move::FromId(r.pv[j])));
}

// Console: the book probe's time, a table of iterations, then the summary.
void ConsoleBookProbed(uint32_t probe_ms) { std::printf("Book %4.2g\n", Seconds(probe_ms)); }

void ConsoleSearchStarted() { std::printf("ply  time    nodes   qnodes    total    score  pv\n"); }

void ConsoleIteration(const IterationReport& r) {
    std::printf("%2d  %5.2g%9d%9d  %9d %5d  ", r.depth, Seconds(r.since_mark_ms), r.ab_nodes, r.q_nodes,
                IterationNodes(r), r.score);
    PrintPrincipalVariation(r);
    std::printf("\n");
    std::fflush(stdout);
}

// The ratios of consecutive iterations' counts, with their single-precision
// average; the list stops at the first count that is 0 on either side, so no
// ratio ever divides by zero.
void PrintFactors(const char* label, const char* average_label, const int* counts, int iterations) {
    std::printf("%s", label);
    float sum = 0.0f;
    int ratios = 0;
    for (int k = 1; k + 1 <= iterations && counts[k + 1] != 0 && counts[k] != 0; ++k) {
        const float ratio = static_cast<float>(counts[k + 1]) / static_cast<float>(counts[k]);
        std::printf(" %.2f", ratio);
        sum += ratio;
        ++ratios;
    }
    if (ratios > 0) std::printf("  %s: %.2f", average_label, sum / static_cast<float>(ratios));
    std::printf("\n");
}

void ConsoleSummary(const SearchSummary& s) {
    PrintFactors("Bfact: ", "AveBfact", s.iteration_ab, s.iterations);
    PrintFactors("QBfact: ", "AveQBfact", s.iteration_q, s.iterations);
    const long long total = s.total_ab + s.total_q;
    std::printf("Total ABnodes: %d, Total qnodes: %d, Total nodes: %d\n", static_cast<int>(s.total_ab),
                static_cast<int>(s.total_q), static_cast<int>(total));
    // A search faster than the clock's resolution is timed as 1 ms.
    const double divisor = Seconds(std::max<uint32_t>(s.elapsed_ms, 1));
    const long long nps = static_cast<long long>(static_cast<double>(total) / divisor);
    std::printf("Execution time: %.4g seconds, %.4lld nodes per second\n", Seconds(s.elapsed_ms), nps);
    std::printf("Max quiescent depth: %d\n\n", s.max_quiescence_ply);
}

// xboard: "depth score centiseconds nodes pv", each line sent at once.
void XboardIteration(const IterationReport& r) {
    // The time spent so far, read as the line goes out; centiseconds as
    // elapsed ms / 1000 * 100, truncated: 1234 ms -> 123.
    const uint32_t elapsed = GetMillis() - start_time;
    const int centis = static_cast<int>(static_cast<double>(elapsed) / 1000.0 * 100.0);
    std::printf("%d %d %d %d", r.depth, r.score, centis, IterationNodes(r));
    std::fflush(stdout);
    PrintPrincipalVariation(r);
    std::printf("\n");
    std::fflush(stdout);
}

// ---- UCI -----------------------------------------------------------------

// UCI interfaces expect no lines but the protocol's: the choice is an info string.
void UciBookChoice(int choice, int count) {
    std::printf("info string Choosing move %i from %i possible moves in book.\n", choice, count);
}

// A book chosen with the BookFile option: its lines as info strings.
void UciPolyglotDamaged(const char* name, PolyglotDamage damage, long long count) {
    PolyglotDamaged(true, name, damage, count);
}
void UciPolyglotIllegal(int moves) { PolyglotIllegal(true, moves); }
void UciPolyglotChoice(int32_t move, uint64_t weight, uint64_t total, int moves) {
    PolyglotChoice(true, move, weight, total, moves);
}
void UciBookAllocFailed() { std::printf("info string Opening book memory allocation failed!!!\n"); }
void UciBookNotFound(const char* name) { std::printf("info string Book file %s not found.\n", name); }
void UciBookRefused(const char* name, const char* path) {
    std::array<char, BOOK_NOTE_SIZE> line{};
    DescribeRefusedBook(name, path, line.data(), line.size());
    std::printf("info string %s\n", line.data());
}
void UciBookBadVersion(const char* name, const char* wanted_version) {
    std::printf("info string Cannot read book file %s. The format is not supported by this version of "
                "Skerryhollow. Please provide a book with IO version: %s\n",
                name, wanted_version);
}

// The plain lines that can come while the UCI driver runs (the exit actions',
// a failed assertion), as info strings with their text unchanged: a strict
// client takes any other line for a fault.
void UciTableFreed() { std::printf("info string Transposition table memory freed.\n"); }

void UciBookFreed() { std::printf("info string Book memory freed.\n"); }

void UciAssertionFailed(const char* condition, const char* module) {
    std::printf("info string Assertion failed: %s, module %s\n", condition, module);
    std::fflush(stdout);
}

// "info depth ... [multipv k] score ... nodes ... nps ... time ... hashfull
// ... pv ...", the nodes of the whole search so far; mate scores in moves,
// negative when mated. A multi-line search numbers its lines, best first.
void UciIteration(const IterationReport& r) {
    const long long nps = r.search_nodes * 1000 / std::max<long long>(r.elapsed_ms, 1);
    std::printf("info depth %d ", r.depth);
    if (r.multipv > 0) std::printf("multipv %d ", r.multipv);
    if (r.score > MATE_BOUND)
        std::printf("score mate %d", (MATE_SCORE - r.score + 1) / 2);
    else if (r.score < -MATE_BOUND)
        std::printf("score mate %d", -(MATE_SCORE + r.score) / 2);
    else
        std::printf("score cp %d", r.score);
    std::printf(" nodes %lld nps %lld time %d hashfull %d", r.search_nodes, nps, static_cast<int>(r.elapsed_ms),
                r.hashfull);
    // An empty line (no legal move) has no pv field rather than a bare "pv".
    if (r.pv_length > 0) {
        std::printf(" pv");
        PrintPrincipalVariation(r);
    }
    std::printf("\n");
    std::fflush(stdout);
}

// The lines every format shares; the search's progress is each format's own.
constexpr Reporter kSharedLines = {
    .table_fallback = TableFallback,
    .table_alloc_failed = TableAllocFailed,
    .table_allocated = TableAllocated,
    .table_freed = TableFreed,
    .book_alloc_failed = BookAllocFailed,
    .book_allocated = BookAllocated,
    .book_not_found = BookNotFound,
    .book_bad_version = BookBadVersion,
    .book_refused = BookRefused,
    .book_loaded = BookLoaded,
    .book_freed = BookFreed,
    .book_choice = BookChoice,
    .polyglot_damaged = PlainPolyglotDamaged,
    .polyglot_illegal = PlainPolyglotIllegal,
    .polyglot_choice = PlainPolyglotChoice,
    .pgn_ill_formed = PgnIllFormed,
    .pgn_piece_not_found = PgnPieceNotFound,
    .game_skipped_long_word = GameSkippedLongWord,
    .game_skipped_bad_move = GameSkippedBadMove,
    .game_parsed = GameParsed,
    .book_compiled = BookCompiled,
    .game_move_unreadable = nullptr,  // the console compiles with the classic reader only
    .game_bad_setup = nullptr,
    .book_progress = nullptr,
    .book_is_pgn = BookIsPgn,
    .book_probed = nullptr,
    .search_started = nullptr,
    .iteration_done = nullptr,
    .search_finished = nullptr,
    .game_over = GameOver,
    .assertion_failed = AssertionFailed,
};

constexpr Reporter ConsoleReporter() {
    Reporter r = kSharedLines;
    r.book_probed = ConsoleBookProbed;
    r.search_started = ConsoleSearchStarted;
    r.iteration_done = ConsoleIteration;
    r.search_finished = ConsoleSummary;
    return r;
}

constexpr Reporter XboardReporter() {
    Reporter r = kSharedLines;
    r.iteration_done = XboardIteration;
    return r;
}

constexpr Reporter UciReporter() {
    Reporter r = kSharedLines;
    r.book_choice = UciBookChoice;
    // Loading a book happens under UCI only for BookFile; the table's size
    // is no news to an interface.
    r.book_alloc_failed = UciBookAllocFailed;
    r.book_allocated = nullptr;
    r.book_not_found = UciBookNotFound;
    r.book_bad_version = UciBookBadVersion;
    r.book_refused = UciBookRefused;
    r.book_loaded = nullptr;  // silent when it works, as every other option
    r.polyglot_damaged = UciPolyglotDamaged;
    r.polyglot_illegal = UciPolyglotIllegal;
    r.polyglot_choice = UciPolyglotChoice;
    r.table_freed = UciTableFreed;
    r.book_freed = UciBookFreed;
    r.assertion_failed = UciAssertionFailed;
    r.iteration_done = UciIteration;
    r.game_over = nullptr;  // the UCI driver never adjudicates a game, so it has no result line
    return r;
}

}  // namespace

constinit const Reporter console_reporter = ConsoleReporter();
constinit const Reporter xboard_reporter = XboardReporter();
constinit const Reporter uci_reporter = UciReporter();
