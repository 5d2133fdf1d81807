// The core's reports in the three formats: the console's, the xboard
// protocol's and the UCI protocol's. They share every line but the search's
// progress and the book's choice; the drivers install theirs.
#include <algorithm>
#include <array>
#include <cstdio>

#include "board.h"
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

void BookNotFound(const char* name) { std::printf("Book file %s not found.\n", name); }

void BookBadVersion(const char* name, const char* wanted_version) {
    std::printf("Cannot read book file %s. The format is not supported by this version of Skerryhollow.\n", name);
    std::printf("Please provide a book with IO version: %s\n\n", wanted_version);
}

void BookLoaded(const char* name) { std::printf("Opening book %s loaded!\n", name); }

void BookFreed() { std::printf("Book memory freed.\n"); }

void BookChoice(int choice, int count) {
    std::printf("Choosing move %i from %i possible moves in book.\n", choice, count);
}

void PgnIllFormed() { std::printf("ERROR!!! PGN file is ill-formed!\n"); }

void PgnPieceNotFound() { std::printf("Piece not found, PGN Error!\n"); }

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

// ---- UCI -----------------------------------------------------------------

// UCI interfaces expect no lines but the protocol's: the choice is an info string.
void UciBookChoice(int choice, int count) {
    std::printf("info string Choosing move %i from %i possible moves in book.\n", choice, count);
}

}  // namespace

const Reporter console_reporter = {
    .table_fallback = TableFallback,
    .table_alloc_failed = TableAllocFailed,
    .table_allocated = TableAllocated,
    .table_freed = TableFreed,
    .book_alloc_failed = BookAllocFailed,
    .book_allocated = BookAllocated,
    .book_not_found = BookNotFound,
    .book_bad_version = BookBadVersion,
    .book_loaded = BookLoaded,
    .book_freed = BookFreed,
    .book_choice = BookChoice,
    .pgn_ill_formed = PgnIllFormed,
    .pgn_piece_not_found = PgnPieceNotFound,
    .game_skipped_long_word = GameSkippedLongWord,
    .game_skipped_bad_move = GameSkippedBadMove,
    .game_parsed = GameParsed,
    .book_compiled = BookCompiled,
    .book_probed = nullptr,
    .search_started = nullptr,
    .iteration_done = nullptr,
    .search_finished = nullptr,
    .game_over = GameOver,
    .assertion_failed = AssertionFailed,
};

const Reporter xboard_reporter = {
    .table_fallback = TableFallback,
    .table_alloc_failed = TableAllocFailed,
    .table_allocated = TableAllocated,
    .table_freed = TableFreed,
    .book_alloc_failed = BookAllocFailed,
    .book_allocated = BookAllocated,
    .book_not_found = BookNotFound,
    .book_bad_version = BookBadVersion,
    .book_loaded = BookLoaded,
    .book_freed = BookFreed,
    .book_choice = BookChoice,
    .pgn_ill_formed = PgnIllFormed,
    .pgn_piece_not_found = PgnPieceNotFound,
    .game_skipped_long_word = GameSkippedLongWord,
    .game_skipped_bad_move = GameSkippedBadMove,
    .game_parsed = GameParsed,
    .book_compiled = BookCompiled,
    .book_probed = nullptr,
    .search_started = nullptr,
    .iteration_done = nullptr,
    .search_finished = nullptr,
    .game_over = GameOver,
    .assertion_failed = AssertionFailed,
};

// The UCI driver never adjudicates a game, so it has no result line.
const Reporter uci_reporter = {
    .table_fallback = TableFallback,
    .table_alloc_failed = TableAllocFailed,
    .table_allocated = TableAllocated,
    .table_freed = TableFreed,
    .book_alloc_failed = BookAllocFailed,
    .book_allocated = BookAllocated,
    .book_not_found = BookNotFound,
    .book_bad_version = BookBadVersion,
    .book_loaded = BookLoaded,
    .book_freed = BookFreed,
    .book_choice = UciBookChoice,
    .pgn_ill_formed = PgnIllFormed,
    .pgn_piece_not_found = PgnPieceNotFound,
    .game_skipped_long_word = GameSkippedLongWord,
    .game_skipped_bad_move = GameSkippedBadMove,
    .game_parsed = GameParsed,
    .book_compiled = BookCompiled,
    .book_probed = nullptr,
    .search_started = nullptr,
    .iteration_done = nullptr,
    .search_finished = nullptr,
    .game_over = nullptr,
    .assertion_failed = AssertionFailed,
};
