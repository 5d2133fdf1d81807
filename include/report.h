// Reports from the core to the front end. The board, evaluation, search and
// book compute and report events here; they never print. Each front end
// installs the reporter of its own format (console, xboard, UCI), so one
// search can be shown three ways without the search knowing any of them.
// Every hook may be null: a null hook, or no reporter at all, is silent.
#ifndef SKERRY_REPORT_H
#define SKERRY_REPORT_H

#include <cstdint>

// How a finished game ended, as CheckGameEnd found it.
enum class GameResult {
    kNone = 0,
    kWhiteMates,
    kBlackMates,
    kStalemate,
    kRepetition,
    kFiftyMoves,
};

// What is wrong with a Polyglot book file; each comes with a count.
enum class PolyglotDamage {
    kPartialEntry,  // the bytes after the last whole entry
    kUnsorted,      // entries whose key is below the one before
    kZeroWeight,    // entries of weight 0, left out
    kNoMove,        // entries whose code names no move, left out
    kTooLarge,      // the file's length in bytes, beyond the bound: not read
    kNoMemory,      // the entries that could not be allocated: not read
};

// One completed iteration of the search.
struct IterationReport {
    int depth;
    int score;
    uint32_t since_mark_ms;  // since the previous report (or the book probe, or the start)
    uint32_t elapsed_ms;     // since the search started, read with since_mark_ms
    int ab_nodes;            // this iteration's alpha-beta nodes
    int q_nodes;             // this iteration's quiescence nodes
    long long search_nodes;  // every node of this search so far, this iteration included
    const int32_t* pv;       // the principal variation, pv_length move ids
    int pv_length;           // 0 to MAX_PLY
    int multipv;             // 0 in a single-line search; else this line's rank, 1 the best
    int hashfull;            // per mille of the transposition table in use
};

// The figures of a search that ran to its depth limit.
struct SearchSummary {
    const int* iteration_ab;  // per-iteration counts, slots 1..iterations
    const int* iteration_q;
    int iterations;
    long long total_ab;
    long long total_q;
    uint32_t elapsed_ms;
    int max_quiescence_ply;
};

struct Reporter {
    // Transposition table (start-up and exit).
    void (*table_fallback)(int configured_mb, int default_mb);
    void (*table_alloc_failed)();
    void (*table_allocated)(int slots, int mb);
    void (*table_freed)();

    // Opening book table and file.
    void (*book_alloc_failed)();
    void (*book_allocated)(int records, float footprint_mb);
    void (*book_not_found)(const char* name);
    void (*book_bad_version)(const char* name, const char* wanted_version);
    // A file refused as a book (no native header, and no plausible Polyglot
    // book): the front end says what it is, from the file at `path`.
    void (*book_refused)(const char* name, const char* path);
    void (*book_loaded)(const char* name);
    void (*book_freed)();
    // The probe picked match `choice` (1-based) of `count` records.
    void (*book_choice)(int choice, int count);
    // A Polyglot book: damage found while loading it; moves of the current
    // position that are not legal here (skipped); the move drawn, of
    // `weight` out of `total` among `moves` legal ones.
    void (*polyglot_damaged)(const char* name, PolyglotDamage damage, long long count);
    void (*polyglot_illegal)(int moves);
    void (*polyglot_choice)(int32_t move, uint64_t weight, uint64_t total, int moves);

    // PGN reader and book compiler.
    void (*pgn_ill_formed)();
    void (*pgn_piece_not_found)();
    void (*game_skipped_long_word)(int game, const char* word, int limit);
    void (*game_skipped_bad_move)(int game, const char* word);
    void (*game_parsed)(int games);
    void (*book_compiled)(int games, uint32_t elapsed_ms, const char* io_version);
    // The standard reader: a game of `source` whose records end at a move it
    // cannot read or play, or that is left out for its set-up record.
    void (*game_move_unreadable)(const char* source, int game, const char* word);
    void (*game_bad_setup)(const char* source, int game, const char* reason);
    // How far a compile has read: games, bytes of input, and the input's
    // whole size (-1 when it is not known, as for standard input).
    void (*book_progress)(long long games, long long bytes_read, long long bytes_total);
    // A compile refused because the book named is the PGN file itself.
    void (*book_is_pgn)(const char* book, const char* pgn);

    // Search driver.
    void (*book_probed)(uint32_t probe_ms);  // the probe took this long; shown whether or not it found a move
    void (*search_started)();                // no book move: the iterations begin
    void (*iteration_done)(const IterationReport& report);
    void (*search_finished)(const SearchSummary& summary);

    // Board.
    void (*game_over)(GameResult result);
    // The core stops the process right after this returns.
    void (*assertion_failed)(const char* condition, const char* module);
};

// The installed reporter; null is silent. Set by the front ends only.
extern const Reporter* reporter;

// Sends one event to the installed reporter, if it takes that event:
// Report(&Reporter::table_freed) or Report(&Reporter::book_choice, k, n).
template <typename Hook, typename... Args>
inline void Report(Hook Reporter::*hook, const Args&... args) {
    if (reporter != nullptr && reporter->*hook != nullptr) (reporter->*hook)(args...);
}

#endif  // SKERRY_REPORT_H
