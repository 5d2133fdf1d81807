// Search: transposition table, alpha-beta and quiescence searches, the
// iterative-deepening driver (Think: limits in, SearchResult out, progress
// to the reporter) with the playing levels it plans and picks by, and the
// search's stop rules (the clock's deadline, a level's node budget, the
// front end's poll).
#ifndef SKERRY_SEARCH_H
#define SKERRY_SEARCH_H

#include <array>
#include <climits>
#include <cstdint>

#include "board.h"
#include "clock.h"

// ---- Scores ---------------------------------------------------------------
// Mate at ply p scores p - MATE_SCORE for the mated side; any score beyond
// MATE_BOUND either way is a mate, whatever the depth it was found at.
inline constexpr int MATE_SCORE = 10000;
inline constexpr int MATE_BOUND = 9000;
// Beyond every score a search can return: the root searches the window
// (-INFINITE_SCORE, INFINITE_SCORE).
inline constexpr int INFINITE_SCORE = 200000;

// ---- Transposition table -----------------------------------------------
inline constexpr int TT_EXACT = 0;
inline constexpr int TT_ALPHA = 1;
inline constexpr int TT_BETA = 2;
// A value known to be exact: stored only by a search that keeps its bounds
// apart (a multi-line one), where TT_EXACT's window-bounded values would pass
// one line's cut-offs on to the next line as scores. ProbeTable takes it for
// a miss, as it takes every kind but its three, so that the ordinary search
// reads the table as it always has.
inline constexpr int TT_TRUE = 3;
inline constexpr int TT_MISS = -900000000;
inline constexpr int DEFAULT_TABLE_MB = 4;

struct TTEntry {
    uint64_t key;
    int32_t hply;
    int32_t kind;
    int32_t value;
    int32_t spare;
};
static_assert(sizeof(TTEntry) == 24, "a table slot is 24 bytes");

extern TTEntry* TTable;
extern int table_size;
extern int TTablePeeks;
extern int TTableHits;
extern int TTableMisses;

// Allocates the table for `mb` megabytes (the configured size), or for
// DEFAULT_TABLE_MB when that size cannot be had; reports its lines. Returns
// the megabytes of the table it made, or 0 after reporting the failure (the
// caller ends the process).
int AllocTable(int mb);
void FreeTable();
void ClearTable();
int ProbeTable(int alpha, int beta);
void StoreTable(int value);
// The same pair for a search whose horizon values must be exact: a value at
// or outside the window is stored as the bound it is (TT_ALPHA, TT_BETA),
// one inside as TT_TRUE, and a probe trusts those kinds only, never a
// TT_EXACT, which may be a bound.
int ProbeTableBounds(int alpha, int beta);
void StoreTableBounds(int value, int alpha, int beta);
// Starts loading the slot of `key` into the cache, for a probe soon after;
// nothing else changes.
void PrefetchTable(uint64_t key);
void ClearTableStats();
// Replaces the table by one of `mb` megabytes without reporting anything (the
// UCI "Hash" option). Returns 1 on success; on failure keeps the old table
// and returns 0. The new table is cleared. The caller keeps the setting.
int ResizeTable(int mb);
// Per mille of the table's slots in use, from the first 1,000 slots (or all
// of a smaller table): cheap enough to report with every iteration.
int TableFullPermille();

// ---- What a search is asked for -----------------------------------------
inline constexpr int DEFAULT_MAX_TIME = 10000000;
inline constexpr int DEFAULT_MAX_DEPTH = 32;
// A time budget no search reaches: the clock compares elapsed times with the
// budget, so even the largest budget never wraps.
inline constexpr int UNLIMITED_TIME = INT_MAX;
// The most lines one multi-line search reports (the UCI MultiPV option).
inline constexpr int MAX_MULTI_PV = 64;
inline constexpr int MAX_SEARCH_MOVES = 256;

// Playing levels are Elo figures on Stockfish 15.1's UCI_Elo scale at 10 s +
// 0.1 s; STRENGTH_MAX_ELO is the engine itself, and the default.
inline constexpr int STRENGTH_MIN_ELO = 600;
inline constexpr int STRENGTH_MAX_ELO = 1650;
inline constexpr int SKILL_LEVEL_MAX = 20;

// Everything a front end asks of one search. Think takes its own copy; no
// front end writes anything of the search's.
struct SearchLimits {
    int time_ms = DEFAULT_MAX_TIME;  // budget in milliseconds (0 or less: stop at the first clock reading)
    int depth = DEFAULT_MAX_DEPTH;   // the deepest iteration; none at all below 1
    // The most nodes (alpha-beta and quiescence, as SearchNodes counts
    // them) the search visits, 0 for no limit. Node nodes + 1 is never
    // entered: the search stops there as at a deadline, with SearchNodes()
    // equal to the limit, the same node on every run.
    long long nodes = 0;
    // Mate in this many moves, 0 for none: no iteration deeper than the
    // 2 * mate - 1 plies such a mate takes.
    int mate = 0;
    // Lines each iteration searches and reports, best first: 1 is the
    // ordinary search, and more than the legal root moves means all of them.
    int multipv = 1;
    // With root_move_count > 0 the root considers only these moves (UCI "go
    // searchmoves"), legal and distinct.
    int root_move_count = 0;
    std::array<int32_t, MAX_SEARCH_MOVES> root_moves{};
    // A ponder search has no deadline until PonderHit; time_ms then counts
    // from that moment.
    bool ponder = false;
    bool use_book = true;  // the first moves may come from the opening book
    // For a front end that must stay responsive while searching (the UCI
    // driver): called at each clock reading and every 4096 alpha-beta nodes
    // between them; returning 1 stops the search as the deadline does.
    int (*poll)() = nullptr;
    // The playing level (STRENGTH_MIN_ELO to STRENGTH_MAX_ELO, clamped);
    // below the top the search plays weaker on purpose (strength.cpp).
    int strength_elo = STRENGTH_MAX_ELO;
};

// Legal root moves of the position that a search with `limits` may play
// (within its root moves when they are given). Uses ply 0's move list, as
// the game position's questions do.
int CountRootMoves(const SearchLimits& limits);

// ---- Per-search state ---------------------------------------------------
// Everything one search works with, reset as a whole when Think starts. What
// the search leaves behind (the principal variation, the counts, whether it
// was stopped) stays readable until the next search.
struct SearchState {
    // Triangular principal variation: row p holds the line found at ply p.
    std::array<std::array<int32_t, MAX_PLY>, MAX_PLY> pv;
    std::array<int, MAX_PLY> pv_length;
    bool follow_pv;  // still on the previous iteration's line
    int ab_nodes;    // the running iteration's alpha-beta nodes
    int q_nodes;     // the running iteration's quiescence nodes
    int max_ply;     // the deepest ply a capture line reached
    // Counts of the completed iterations, slot d for iteration d.
    std::array<int, MAX_PLY + 1> iteration_ab;
    std::array<int, MAX_PLY + 1> iteration_q;
    int iterations_done;
    int completed_pv_length;  // the principal variation's length after the last completed iteration
    int completed_score;      // the score of that line
    // Totals in 64 bits so SearchNodes stays exact; shown as the 32-bit
    // counts they stand for.
    long long total_ab;
    long long total_q;
    // What the search was asked for (its copy of Think's argument).
    SearchLimits limits;
    // Nodes the search may still enter under limits.nodes; no limit outside
    // Think.
    long long nodes_left = LLONG_MAX;
    // A playing level's node budget, 0 for none: from the first look after
    // the first completed iteration the search stops once it is spent (see
    // PollStop). Only a level's search sets it.
    long long level_nodes = 0;
    // Clock: the start, the deadline with the moment its budget counts
    // from (the start, or the ponder hit), the budget, and the stop flag.
    uint32_t start_time;
    uint32_t stop_time;
    uint32_t deadline_start;
    int budget_ms;
    bool pondering;  // a ponder search before its PonderHit
    bool timed_out;
    // Root moves the running line may not play: the searchmoves restriction
    // and the better lines of a multi-line iteration. Off, nothing is looked at.
    bool root_filter;
    // Horizon values go through the table as true bounds (a multi-line
    // search): every line's score is then its own move's, never a bound
    // that a better line's cut-offs left behind.
    bool exact_horizon;
    int root_excluded_count;
    std::array<int32_t, MAX_MULTI_PV> root_excluded;
};
extern SearchState search_state;

// The names the search (and the tests that look inside it) read its state
// by; a front end takes Think's SearchResult instead.
inline auto& pv = search_state.pv;
inline auto& pv_length = search_state.pv_length;
inline bool& follow_pv = search_state.follow_pv;
inline int& ABnodes = search_state.ab_nodes;
inline int& qnodes = search_state.q_nodes;
inline int& max_ply = search_state.max_ply;
inline uint32_t& start_time = search_state.start_time;
inline uint32_t& stop_time = search_state.stop_time;
inline bool& timed_out = search_state.timed_out;

// ---- Alpha-beta and quiescence -----------------------------------------
// The capture plies a quiescence search may go below the horizon; at 0 it
// returns the bare evaluation.
inline constexpr int QUIESCENCE_BUDGET = 50;

int AlphaBeta(int depth, int alpha, int beta);
int Quiesce(int alpha, int beta, int depth);

// ---- Driver -------------------------------------------------------------
// What a search answers: the move to play and how it was found.
struct SearchResult {
    int32_t best = 0;    // the move to play, 0 when there is none
    int32_t ponder = 0;  // the reply the principal variation expects to it, 0 for none
    int score = 0;       // the played line's score after its last completed iteration (0 from the book)
    int depth = 0;       // iterations completed (0 from the book)
    long long nodes = 0; // alpha-beta and quiescence nodes, as SearchNodes counts them
    // The principal variation, starting with `best`: the book's move alone, or
    // the line of the last iteration that wrote one (a stopped iteration's
    // new best line, else the last completed one).
    std::array<int32_t, MAX_PLY> pv{};
    int pv_length = 0;
    bool from_book = false;
};

// Chooses a move for the side to move within `limits`, reporting its
// progress to the installed reporter. At a level below full strength
// (limits.strength_elo) the level's budget narrows the search before it runs
// and its random pick among the completed lines chooses the move after.
// pv, pv_length and the counts of search_state stay readable until the next
// search, for diagnostics; the answer is the result.
SearchResult Think(const SearchLimits& limits);
// The opponent played the move a ponder search expected: from now on the
// running search keeps its time budget. Nothing happens outside a ponder
// search.
void PonderHit();

// Optional observer of every search, for harnesses that check the engine
// around each Think whichever front end calls it: `before` runs on entry
// with the search's copy of the limits, which it may change, and `after` on
// return, however the search ended. Null by default, and null hooks are
// skipped.
struct ThinkObserver {
    void (*before)(SearchLimits& limits);
    void (*after)();
};
extern const ThinkObserver* think_observer;
// Nodes (alpha-beta + quiescence) searched so far by the running Think,
// completed iterations and the current one together.
inline long long SearchNodes() {
    const SearchState& s = search_state;
    return s.total_ab + s.total_q + s.ab_nodes + s.q_nodes;
}

// ---- Playing strength ----------------------------------------------------
// A level below full strength (SearchLimits::strength_elo) plays weaker
// moves on purpose: a smaller budget of depth and nodes, several root lines,
// and a random choice among them that errs more the lower the level
// (strength.cpp). Think asks for the level's plan before its search and for
// the pick after it; strength.cpp itself knows nothing of the search.
// Skill level 0..SKILL_LEVEL_MAX on the same scale: 0 the weakest, the top
// full strength.
int SkillLevelElo(int skill);
// The random choice is a function of this seed and the position, so a given
// seed replays a game move for move. The first level search draws it from
// the clock when none was set.
void SetStrengthSeed(uint64_t seed);
// What a level may spend and how it chooses.
struct StrengthBudget {
    int depth;           // deepest iteration
    int deeper_percent;  // the share of moves searched that deep; the others stop a ply short
    long long nodes;     // nodes after which the search stops (its first iteration always completes)
    int lines;           // root lines searched to choose among
    int temperature;     // centipawns: a move this much worse is e times less likely
    int book_plies;      // the book is asked while at most this many half-moves are played
};
StrengthBudget StrengthBudgetFor(int elo);
// The finishing rule (strength.cpp): true when the game position is a won
// ending that every level plays as the engine itself, without its budget or
// random pick (the opponent has only its king, or king and pawns against a
// queen or rook and a rook's worth more material).
bool LevelFinishesWin();
// The level's budget for the move in the current position, with the depth
// this move searches (drawn from the seed and the position: the budget's
// depth, or a ply less).
struct LevelPlan {
    StrengthBudget budget;
    int depth;
};
LevelPlan PlanLevel(int elo);
// The index of the line a level plays among `count` completed lines whose
// scores, best first, are `scores` (drawn from the seed and the position).
int ChooseLevelLine(const int* scores, int count, int temperature);

// ---- Deadline (by the wall clock of clock.h) ----------------------------
void StartClock(int budget_ms);
int DeadlinePassed();
// The search's other stop rules, asked at each clock reading and every 4096
// alpha-beta nodes between them while PollWanted: a level's spent node
// budget, then the front end's poll. 1 when the search must stop.
inline bool PollWanted() { return search_state.limits.poll != nullptr || search_state.level_nodes != 0; }
int PollStop();
// Marks the search as abandoned; every open AlphaBeta call returns at once
// without further steps and without taking its move back, so the driver
// finds exactly the abandoned line's moves on the board.
void AbortSearch();

// ---- Benchmark positions ------------------------------------------------
// The fixed positions of the speed benchmark and of the program's --bench:
// each is searched to its depth from a cleared table with the game history
// at `hply`; their total node count is the search's signature.
struct BenchPosition {
    const char* name;
    const char* fen;
    int hply;
    int depth;
};
// The console's "bench" position (game-history count 20), then middle-game
// and endgame positions from the Win at Chess and Bratko-Kopec suites.
inline constexpr std::array<BenchPosition, 6> BENCH_POSITIONS = {{
    {"bench", "1rb2rk1/p4ppp/1p1qp1n1/3n2N1/2pP4/2P3P1/PPQ2PBP/R1B1R1K1 w - - 0 1", 20, 6},
    {"WAC.001", "2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - 0 1", 0, 7},
    {"WAC.002", "8/7p/5k2/5p2/p1p2P2/Pr1pPK2/1P1R3P/8 b - - 0 1", 0, 8},
    {"BK.05", "r1b2rk1/2q1b1pp/p2ppn2/1p6/3QP3/1BN1B3/PPP3PP/R4RK1 w - - 0 1", 0, 6},
    {"BK.03", "2q1rr1k/3bbnnp/p2p1pp1/2pPp3/PpP1P1P1/1P2BNNP/2BQ1PRK/7R b - - 0 1", 0, 7},
    {"WAC.021", "5rk1/1b3p1p/pp3p2/3n1N2/1P6/P1qB1PP1/3Q3P/4R1K1 w - - 0 1", 0, 7},
}};

#endif  // SKERRY_SEARCH_H
