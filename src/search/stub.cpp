// Placeholder definitions so that the tree links while the subsystem is written.
#include "search.h"
// No function here writes a global, so the table pointer stays null and the counters zero unless a
// caller sets them.
TTEntry* TTable;
int table_size, TTablePeeks, TTableHits, TTableMisses;
int AllocTable() { return 1; }
void FreeTable() {}
void ClearTable() {}
// Always a miss, matching StoreTable, which drops its value: no caller can take a score from the
// null table.
int ProbeTable(int, int) { return TT_MISS; }
void StoreTable(int) {}
void PrintTableStats() {}
void ClearTableStats() {}
void PrintTableCross() {}
int ABnodes, qnodes, max_ply;
std::array<std::array<int32_t, MAX_PLY>, MAX_PLY> pv{};
std::array<int, MAX_PLY> pv_length{};
bool follow_pv;
int AlphaBeta(int, int, int) { return 0; }
int Quiesce(int, int, int) { return 0; }
int max_time = DEFAULT_MAX_TIME, max_depth = DEFAULT_MAX_DEPTH;
// Leaves pv untouched, so after a call pv[0][0] is still 0 and pv_length[0] still 0 unless a
// caller wrote them.
void Think(int) {}
int (*search_poll)() = nullptr;
long long SearchNodes() { return 0; }
uint32_t start_time, stop_time;
bool timed_out;
uint32_t GetMillis() { return 0; }
void StartClock(int) {}
// Constant like GetMillis, so no budget given to StartClock ever runs out.
int DeadlinePassed() { return 0; }
void AbortSearch() {}
int ResizeTable(int) { return 1; }
bool book_enabled = true;
