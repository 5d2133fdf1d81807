// The book the engine plays from: one interface over both formats. The
// native table lives here (sized from the file, loaded once, released at
// exit, probed by counting the position's records); a Polyglot book lives in
// a table of its own (polyglot_reader.cpp), chosen by the file's content.
#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board.h"
#include "book.h"
#include "book_format.h"
#include "book_verdict.h"
#include "polyglot_table.h"
#include "regular_file.h"
#include "report.h"

BookEntry* book_table = nullptr;
int book_size = 0;
float book_footprint = 0.0f;

namespace {

// Slots actually allocated; book_size may be 0 while one slot exists, and
// nothing outside this file may make the probe walk past the allocation.
int book_slots = 0;

// Records read per fread while loading.
constexpr int kLoadChunkRecords = 4096;

// A Polyglot book lives in a table of its own; the native table keeps one
// cleared slot, so that the native probe and listing find nothing in it.
int AllocateForPolyglot(const char* path) {
    book_table = static_cast<BookEntry*>(std::calloc(1, sizeof(BookEntry)));
    if (book_table == nullptr) {
        Report(&Reporter::book_alloc_failed);
        return 0;
    }
    book_slots = 1;
    book_size = 0;
    const long long entries = AllocatePolyglotBook(path);
    book_footprint = static_cast<float>(entries) * static_cast<float>(POLYGLOT_ENTRY_SIZE) / 1000000.0f;
    Report(&Reporter::book_allocated, static_cast<int>(entries), book_footprint);
    return 1;
}

}  // namespace

int BookEntryCount(const char* file_name) {
    if (file_name == nullptr || file_name[0] == '\0') return 1;
    // Repair: only a regular file is a book. A directory's seek length once
    // sized a table of 2^31 slots, so that start-up ended on the allocation
    // failure, and opening a FIFO blocked the start-up; both count as not found.
    std::FILE* f = OpenRegularFile(file_name, "rb");
    if (f == nullptr) return 1;
    long end = -1;
    long start = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) end = std::ftell(f);
    if (std::fseek(f, 0, SEEK_SET) == 0) start = std::ftell(f);
    std::fclose(f);
    // An unreadable length counts as an empty file.
    const unsigned long long length =
        (end >= 0 && start >= 0 && end >= start) ? static_cast<unsigned long long>(end - start) : 0ULL;
    const unsigned long long records = length / static_cast<unsigned long long>(BOOK_RECORD_SIZE);
    if (records == 0) return -1;
    // A file too large for a signed 32-bit count is capped rather than wrapped.
    if (records - 1 > static_cast<unsigned long long>(INT_MAX)) return INT_MAX;
    return static_cast<int>(records - 1);
}

namespace {

int AllocateNative(const char* path) {
    book_size = BookEntryCount(path);
    // Repair: a file shorter than one record counts -1; that is an empty book
    // (no usable slot), not an allocation failure that ends the program.
    if (book_size < 0) book_size = 0;
    book_footprint = static_cast<float>(book_size) * static_cast<float>(BOOK_RECORD_SIZE) / 1000000.0f;

    // At least one slot, so that loading can always clear the first record.
    const int slots = std::max(book_size, 1);
    // Zeroed so that slots the file did not fill read as the end of the table;
    // calloc leaves untouched pages to the system instead of writing them.
    book_table = static_cast<BookEntry*>(std::calloc(static_cast<std::size_t>(slots), sizeof(BookEntry)));
    if (book_table == nullptr) {
        book_size = 0;
        Report(&Reporter::book_alloc_failed);
        return 0;
    }
    book_slots = slots;
    Report(&Reporter::book_allocated, book_size, book_footprint);
    return 1;
}

int LoadNative(const char* path, const char* name) {
    std::FILE* f = OpenRegularFile(path, "rb");
    if (f == nullptr) {
        Report(&Reporter::book_not_found, name);
        return 0;
    }
    std::array<unsigned char, BOOK_HEADER_SIZE> header{};
    if (std::fread(header.data(), 1, header.size(), f) != header.size()) {
        // Repair: a file too short for the header (an empty one too) loaded
        // nothing without a word; it is as good as no book, and says so.
        std::fclose(f);
        Report(&Reporter::book_not_found, name);
        return 0;
    }
    // Only the version text is compared; the rest of the header is free.
    if (std::memcmp(header.data() + 18, BOOK_IO_VERSION, 4) != 0) {
        std::fclose(f);
        Report(&Reporter::book_bad_version, name, BOOK_IO_VERSION);
        return 0;
    }
    // Repair: never more records than slots allocated, whatever the file holds.
    const int limit = std::min(book_size, book_slots);
    static std::array<unsigned char, kLoadChunkRecords * BOOK_RECORD_SIZE> chunk;
    int stored = 0;
    while (stored < limit) {
        const int want = std::min(kLoadChunkRecords, limit - stored);
        const std::size_t got = std::fread(chunk.data(), 1, static_cast<std::size_t>(want) * BOOK_RECORD_SIZE, f);
        // A trailing piece shorter than one record is dropped.
        const int whole = static_cast<int>(got / BOOK_RECORD_SIZE);
        for (int i = 0; i < whole; ++i)
            book_table[stored + i] = book_io::DecodeRecord(chunk.data() + i * BOOK_RECORD_SIZE);
        stored += whole;
        if (whole < want) break;
    }
    std::fclose(f);
    Report(&Reporter::book_loaded, name);
    return 1;
}

int32_t ProbeNative() {
    const int slots = std::min(book_size, book_slots);
    if (slots <= 0 || book_table == nullptr) return 0;
    int count = 0;
    for (int i = 0; i < slots; ++i) {
        if (book_table[i].key == board_key) ++count;
        if (book_table[i].key == 0) break;  // a zero key ends the usable table
    }
    if (count == 0) return 0;
    const int k = std::rand() % count;
    Report(&Reporter::book_choice, k + 1, count);
    // The choice walks the whole table; the k-th match always lies before
    // the zero key that ended the count.
    int seen = 0;
    for (int i = 0; i < slots; ++i) {
        if (book_table[i].key != board_key) continue;
        if (seen == k) return book_table[i].move;
        ++seen;
    }
    return 0;
}

}  // namespace

// The format is told by content when the table is sized and again when it
// is loaded, each time from the file as it then is.
int AllocateBook(const char* path) {
    std::free(book_table);  // only ever set here; a second call must not leak
    book_table = nullptr;
    book_slots = 0;
    FreePolyglotBook();
    if (LoadFormatOf(path) == LoadFormat::kPolyglot) {
        switch (PolyglotVerdictOf(path)) {
            case BookVerdict::kPolyglot: return AllocateForPolyglot(path);
            case BookVerdict::kNotABook: path = ""; break;  // refused when loading: sized as no book
            case BookVerdict::kNativeDamaged: break;
        }
    }
    return AllocateNative(path);
}

int LoadBook(const char* path, const char* shown_name) {
    if (book_table != nullptr && book_slots >= 1) book_table[0] = BookEntry{};
    if (path == nullptr) path = "";
    const char* name = shown_name != nullptr ? shown_name : path;
    if (LoadFormatOf(path) == LoadFormat::kPolyglot) {
        switch (PolyglotVerdictOf(path)) {
            case BookVerdict::kPolyglot: return LoadPolyglotBook(path, name);
            case BookVerdict::kNotABook:
                FreePolyglotBook();
                Report(&Reporter::book_refused, name, path);
                return 0;
            case BookVerdict::kNativeDamaged: break;  // the native loader's messages say so
        }
    }
    FreePolyglotBook();  // a native book now: no Polyglot entries may stay behind
    return LoadNative(path, name);
}

void FreeBook() {
    std::free(book_table);
    book_table = nullptr;
    book_slots = 0;
    book_size = 0;  // a probe after release must find nothing to walk
    FreePolyglotBook();
    Report(&Reporter::book_freed);
}

int32_t ProbeBook() { return PolyglotBookLoaded() != 0 ? ProbePolyglotBook() : ProbeNative(); }
