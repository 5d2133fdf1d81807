// Playing from Polyglot books: telling one from a native book by its bytes,
// holding its entries, and choosing a move for the current position in
// proportion to its weight. The native book keeps its own table and probe;
// nothing here runs for it.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "board.h"
#include "book.h"
#include "book_format.h"
#include "polyglot_table.h"
#include "regular_file.h"
#include "report.h"

namespace {

// An entry as the table holds it: the learn field is not kept.
struct HeldEntry {
    uint64_t key;
    uint16_t move;
    uint16_t weight;
};

HeldEntry* polyglot_table = nullptr;
long long polyglot_slots = 0;    // allocated
long long polyglot_entries = 0;  // loaded and usable, sorted by key
// A failed allocation is told when loading, which knows the book's name.
bool polyglot_alloc_failed = false;
long long polyglot_wanted = 0;  // the entries that could not be had

// The first 16 characters of the native header, which every native book
// ever written starts with whatever its version.
constexpr char kNativeLead[] = "[Book IO Version";
constexpr int kNativeLeadSize = sizeof kNativeLead - 1;

// Entries read per fread while loading.
constexpr int kLoadChunkEntries = 4096;

// The choice's own generator (splitmix64): the native probe's rand() keeps
// its sequence untouched, RAND_MAX is 32767 on some platforms (too few for
// weights that add up to millions), and a seeded run picks the same moves
// on every platform.
uint64_t choice_state = 0;

uint64_t NextChoice() {
    uint64_t z = (choice_state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

void Release() {
    std::free(polyglot_table);
    polyglot_table = nullptr;
    polyglot_slots = 0;
    polyglot_entries = 0;
    polyglot_alloc_failed = false;
    polyglot_wanted = 0;
}

// The file's length in bytes, -1 when it cannot be told. Taken from the file
// system: a 32-bit ftell cannot tell the length of a file of gigabytes.
long long FileLength(const char* path) {
    std::error_code ec;
    const std::uintmax_t n = std::filesystem::file_size(path, ec);
    if (ec) return -1;
    return static_cast<long long>(std::min<std::uintmax_t>(n, static_cast<std::uintmax_t>(INT64_MAX)));
}

// The entries a book file of `length` bytes holds in memory: a whole file up
// to the bound, none beyond it.
long long EntriesToHold(long long length) {
    if (length < 0 || length > POLYGLOT_MAX_BYTES) return 0;
    return length / POLYGLOT_ENTRY_SIZE;
}

}  // namespace

bool IsMoveCode(uint16_t code) {
    const int to = code & 63;
    const int from = (code >> 6) & 63;
    const int promotion = (code >> 12) & 7;
    return from != to && promotion <= 4 && (code & 0x8000) == 0;
}

// Told apart by content, never by name. A file is a native book when its
// bytes 18 to 21 hold the native version text (the only test the native
// loader ever made, so every native book that loaded before loads the same),
// or when it starts with the native header's lead "[Book IO Version" (a
// native book of another version, still refused with the version message),
// or when it is shorter than that lead and begins like it (an empty file
// too: a cut-off native header, still "not found"), or when it starts with
// 16 zero bytes (see below). Anything else is read as a Polyglot book of
// 16-byte big-endian entries, whose own checks then say what is wrong with
// it. A Polyglot book could only be taken for a native one if its first key
// started with those 16 characters (one in 2^128), its first entry were all
// zeros (no move, no weight), or its second key's bytes 2 to 5 were "3.00"
// (one in 2^32).
LoadFormat LoadFormatOf(const char* path) {
    std::FILE* f = OpenRegularFile(path, "rb");
    if (f == nullptr) return LoadFormat::kNative;  // not there: the native messages say so
    std::array<unsigned char, BOOK_HEADER_SIZE> head{};
    const std::size_t got = std::fread(head.data(), 1, head.size(), f);
    std::fclose(f);
    if (got == head.size() && std::memcmp(head.data() + 18, BOOK_IO_VERSION, 4) == 0) return LoadFormat::kNative;
    const std::size_t lead = std::min<std::size_t>(got, kNativeLeadSize);
    if (std::memcmp(head.data(), kNativeLead, lead) == 0) return LoadFormat::kNative;
    // A first entry of zeros names no move and has no weight: no Polyglot
    // book starts so, while a file merely sized and never written does.
    if (got >= static_cast<std::size_t>(POLYGLOT_ENTRY_SIZE) &&
        std::all_of(head.begin(), head.begin() + POLYGLOT_ENTRY_SIZE, [](unsigned char c) { return c == 0; }))
        return LoadFormat::kNative;
    return LoadFormat::kPolyglot;
}

int PolyglotBookLoaded() { return polyglot_entries > 0 ? 1 : 0; }

void SeedBookChoice(uint64_t seed) { choice_state = seed; }

long long AllocatePolyglotBook(const char* path) {
    Release();
    const long long wanted = EntriesToHold(FileLength(path));
    if (wanted > 0) {
        const auto bytes = static_cast<std::size_t>(wanted) * sizeof(HeldEntry);
        polyglot_table = static_cast<HeldEntry*>(std::malloc(bytes));
        if (polyglot_table == nullptr) {
            // Not the end of the program, as the native table's failure is:
            // the engine plays on without this book, and loading says so.
            polyglot_alloc_failed = true;
            polyglot_wanted = wanted;
            return 0;
        }
        polyglot_slots = wanted;
    }
    return polyglot_slots;
}

void FreePolyglotBook() { Release(); }

int LoadPolyglotBook(const char* path, const char* name) {
    polyglot_entries = 0;
    std::FILE* f = OpenRegularFile(path, "rb");
    if (f == nullptr) {
        Report(&Reporter::book_not_found, name);
        return 0;
    }
    if (polyglot_alloc_failed) {
        std::fclose(f);
        Report(&Reporter::polyglot_damaged, name, PolyglotDamage::kNoMemory, polyglot_wanted);
        return 0;
    }
    const long long length = FileLength(path);
    // Never read blindly: a book beyond the bound is not read at all.
    if (length > POLYGLOT_MAX_BYTES) {
        std::fclose(f);
        Report(&Reporter::polyglot_damaged, name, PolyglotDamage::kTooLarge, length);
        return 0;
    }
    if (length % POLYGLOT_ENTRY_SIZE != 0)
        Report(&Reporter::polyglot_damaged, name, PolyglotDamage::kPartialEntry, length % POLYGLOT_ENTRY_SIZE);

    long long zero_weights = 0;
    long long no_moves = 0;
    long long out_of_order = 0;
    uint64_t last_key = 0;
    static std::array<unsigned char, kLoadChunkEntries * POLYGLOT_ENTRY_SIZE> chunk;
    long long read = 0;  // entries read so far; the slots bound them, whatever the file has become
    while (read < polyglot_slots) {
        const long long want = std::min<long long>(kLoadChunkEntries, polyglot_slots - read);
        const std::size_t got = std::fread(chunk.data(), 1, static_cast<std::size_t>(want) * POLYGLOT_ENTRY_SIZE, f);
        const long long whole = static_cast<long long>(got / POLYGLOT_ENTRY_SIZE);
        for (long long i = 0; i < whole; ++i) {
            const unsigned char* p = chunk.data() + i * POLYGLOT_ENTRY_SIZE;
            // The learn field is not used.
            const PolyglotEntry read_entry = polyglot_io::DecodeEntry(p);
            const HeldEntry e{read_entry.key, read_entry.move, read_entry.weight};
            // The order is judged on every entry as the file has it.
            if (read + i > 0 && e.key < last_key) ++out_of_order;
            last_key = e.key;
            // A weight of 0 would never be drawn; such an entry is left out,
            // so that it neither shows in the listing nor counts as a choice.
            if (e.weight == 0) {
                ++zero_weights;
            } else if (!IsMoveCode(e.move)) {
                ++no_moves;
            } else {
                polyglot_table[polyglot_entries++] = e;
            }
        }
        read += whole;
        if (whole < want) break;
    }
    std::fclose(f);
    if (out_of_order > 0) {
        // The probe finds a position by binary search, which needs the keys
        // in order; sorting repairs the book without losing an entry, and
        // entries of one key keep the file's order.
        std::stable_sort(polyglot_table, polyglot_table + polyglot_entries,
                         [](const HeldEntry& a, const HeldEntry& b) { return a.key < b.key; });
        Report(&Reporter::polyglot_damaged, name, PolyglotDamage::kUnsorted, out_of_order);
    }
    if (zero_weights > 0) Report(&Reporter::polyglot_damaged, name, PolyglotDamage::kZeroWeight, zero_weights);
    if (no_moves > 0) Report(&Reporter::polyglot_damaged, name, PolyglotDamage::kNoMove, no_moves);
    Report(&Reporter::book_loaded, name);
    return 1;
}

int ListPolyglotMoves(std::array<PolyglotBookMove, BOOK_LIST_SIZE>& moves, int* distinct, uint64_t* legal_weight) {
    *distinct = 0;
    *legal_weight = 0;
    if (polyglot_table == nullptr || polyglot_entries <= 0) return 0;
    const uint64_t key = PolyglotKey();
    const HeldEntry* end = polyglot_table + polyglot_entries;
    const HeldEntry* first = std::lower_bound(static_cast<const HeldEntry*>(polyglot_table), end, key,
                                                  [](const HeldEntry& e, uint64_t k) { return e.key < k; });
    int entries = 0;
    for (const HeldEntry* e = first; e != end && e->key == key; ++e) {
        ++entries;
        int k = 0;
        while (k < *distinct && moves[static_cast<std::size_t>(k)].code != e->move) ++k;
        if (k == *distinct) {
            // A damaged book may hold more moves for a position than any
            // position has; those beyond the list are not offered.
            if (k == BOOK_LIST_SIZE) continue;
            // Only a move that is legal here is ever offered.
            moves[static_cast<std::size_t>((*distinct)++)] = {MoveOfPolyglot(e->move), e->move, 0};
        }
        PolyglotBookMove& m = moves[static_cast<std::size_t>(k)];
        m.weight += e->weight;
        if (m.move != 0) *legal_weight += e->weight;
    }
    return entries;
}

int32_t ProbePolyglotBook() {
    static std::array<PolyglotBookMove, BOOK_LIST_SIZE> moves{};
    int distinct = 0;
    uint64_t total = 0;
    if (ListPolyglotMoves(moves, &distinct, &total) == 0) return 0;
    int illegal = 0;
    int offered = 0;
    for (int i = 0; i < distinct; ++i) (moves[static_cast<std::size_t>(i)].move != 0 ? offered : illegal)++;
    if (illegal > 0) Report(&Reporter::polyglot_illegal, illegal);
    if (total == 0) return 0;
    // A draw below the total weight (at most 2^16 per entry, so far below
    // 2^64: the remainder's bias is negligible), walked through the moves.
    uint64_t r = NextChoice() % total;
    for (int i = 0; i < distinct; ++i) {
        const PolyglotBookMove& m = moves[static_cast<std::size_t>(i)];
        if (m.move == 0) continue;
        if (r < m.weight) {
            Report(&Reporter::polyglot_choice, m.move, m.weight, total, offered);
            return m.move;
        }
        r -= m.weight;
    }
    return 0;
}
