// Transposition table: one direct-mapped block of 24-byte slots, probed and
// stored only at the horizon of the alpha-beta search.
#include <climits>
#include <cstdlib>
#include <cstring>

#include "report.h"
#include "search.h"
#include "slot_divider.h"

TTEntry* TTable = nullptr;
int table_size = 0;
int TTablePeeks = 0;
int TTableHits = 0;
int TTableMisses = 0;

namespace {

// key % table_size, without a division.
SlotDivider slot_divider = SlotDivider::For(1);

// Slot count for `mb` megabytes, or 0 when that setting cannot be used (no
// slots at all, or more than a signed 32-bit count can hold).
int UsableSlots(int mb) {
    if (mb <= 0) return 0;
    const long long slots = edition::TableSlots(mb);
    if (slots <= 0 || slots > INT_MAX) return 0;
    return static_cast<int>(slots);
}

// calloc: the pages arrive zeroed, so no slot is ever read uninitialised even
// before the first clearing, and untouched pages cost nothing.
TTEntry* ObtainSlots(int slots) {
    return static_cast<TTEntry*>(std::calloc(static_cast<size_t>(slots), sizeof(TTEntry)));
}

void ReplaceTable(TTEntry* table, int slots) {
    std::free(TTable);
    TTable = table;
    table_size = slots;
    slot_divider = SlotDivider::For(static_cast<uint64_t>(slots));
    table_clearer = ClearTable;  // new games empty this table from now on
}

// The counters are cumulative for the whole run and may pass 2^31 in a long
// session: they wrap instead of overflowing.
inline void Bump(int& counter) { counter = static_cast<int>(static_cast<unsigned>(counter) + 1u); }

inline TTEntry* SlotOf(uint64_t key) { return &TTable[slot_divider.Remainder(key)]; }

}  // namespace

int AllocTable(int mb) {
    int slots = UsableSlots(mb);
    TTEntry* table = slots > 0 ? ObtainSlots(slots) : nullptr;
    if (table == nullptr && mb != DEFAULT_TABLE_MB) {
        // A size of 0 or less, too many slots, or more memory than the machine
        // gives: run with the default rather than not at all.
        Report(&Reporter::table_fallback, mb, DEFAULT_TABLE_MB);
        mb = DEFAULT_TABLE_MB;
        slots = UsableSlots(mb);
        table = ObtainSlots(slots);
    }
    if (table == nullptr) {
        Report(&Reporter::table_alloc_failed);
        return 0;
    }
    ReplaceTable(table, slots);
    Report(&Reporter::table_allocated, table_size, mb);
    return mb;
}

int ResizeTable(int mb) {
    const int slots = UsableSlots(mb);
    if (slots == 0) return 0;
    TTEntry* table = ObtainSlots(slots);
    if (table == nullptr) return 0;  // the old table stays in use
    ReplaceTable(table, slots);
    return 1;
}

void FreeTable() {
    std::free(TTable);
    TTable = nullptr;
    table_size = 0;
    table_clearer = nullptr;
    Report(&Reporter::table_freed);
}

void ClearTable() {
    if (TTable == nullptr) return;
    std::memset(static_cast<void*>(TTable), 0, static_cast<size_t>(table_size) * sizeof(TTEntry));
}

namespace {

// A probe that takes entries of kExactKind for exact values, and the two
// bounds for what they prove in the window.
template <int kExactKind>
inline int Probe(int alpha, int beta) {
    Bump(TTablePeeks);
    int result = TT_MISS;
    if (TTable != nullptr) {
        const TTEntry& e = *SlotOf(board_key);
        if (e.key == board_key && hply <= e.hply) {
            switch (e.kind) {
                case kExactKind:
                    result = e.value;
                    break;
                case TT_ALPHA:
                    if (e.value <= alpha) result = alpha;
                    break;
                case TT_BETA:
                    if (e.value >= beta) result = beta;
                    break;
                default:
                    break;
            }
        }
    }
    if (result == TT_MISS)
        Bump(TTableMisses);
    else
        Bump(TTableHits);
    return result;
}

inline void Store(int value, int kind) {
    if (TTable == nullptr) return;
    TTEntry& e = *SlotOf(board_key);
    e.key = board_key;
    e.hply = hply;
    e.kind = kind;
    e.value = value;
    e.spare = 0;
}

}  // namespace

int ProbeTable(int alpha, int beta) { return Probe<TT_EXACT>(alpha, beta); }

int ProbeTableBounds(int alpha, int beta) { return Probe<TT_TRUE>(alpha, beta); }

void PrefetchTable(uint64_t key) {
    if (TTable != nullptr) __builtin_prefetch(SlotOf(key));
}

void StoreTable(int value) { Store(value, TT_EXACT); }

void StoreTableBounds(int value, int alpha, int beta) {
    Store(value, value <= alpha ? TT_ALPHA : value >= beta ? TT_BETA : TT_TRUE);
}

int TableFullPermille() {
    constexpr int kSample = 1000;
    const int sample = table_size < kSample ? table_size : kSample;
    if (TTable == nullptr || sample == 0) return 0;
    int used = 0;
    for (int i = 0; i < sample; ++i) used += TTable[i].key != 0 ? 1 : 0;
    return used * 1000 / sample;
}

void ClearTableStats() {
    TTablePeeks = 0;
    TTableHits = 0;
    TTableMisses = 0;
}
