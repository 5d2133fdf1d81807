// Start-up: brings every subsystem to its initial state, in an order fixed
// by what each step needs from the ones before it.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board.h"
#include "book.h"
#include "edition.h"
#include "frontend.h"
#include "search.h"

namespace {

// The book named by --book, which stands over the configured one; empty: none.
std::array<char, PATH_SIZE> command_line_book{};
// The name the book in use was chosen by, as its messages show it.
std::array<char, PATH_SIZE> book_in_use{};

void CopyName(const char* name, std::array<char, PATH_SIZE>& out) {
    std::snprintf(out.data(), out.size(), "%s", name != nullptr ? name : "");
}

}  // namespace

int SetCommandLineBook(const char* name) {
    if (name == nullptr || std::strlen(name) >= PATH_SIZE) return 0;
    CopyName(name, command_line_book);
    return 1;
}

const char* BookInUse() { return book_in_use.data(); }

int ChooseBook(const char* name) {
    CopyName(name, book_in_use);
    // No name: an empty table, and nothing to report as not found.
    if (book_in_use[0] == '\0') {
        AllocateBook("");
        return 0;
    }
    std::array<char, PATH_SIZE> path{};
    ResolveDataFile(book_in_use.data(), path.data(), BOOK_HEADER_SIZE);
    // A failed allocation has been reported; the engine goes on without a book.
    if (AllocateBook(path.data()) == 0) return 0;
    return LoadBook(path.data(), book_in_use.data());
}

void InitEngine() {
    reporter = &console_reporter;
    // The configuration sizes both tables, so it comes first.
    ReadConfig(CONFIG_FILE_NAME);
    // Exit actions run in reverse: the book's line prints before the table's.
    std::atexit(FreeTable);
    std::atexit(FreeBook);
    const int table_mb = AllocTable(table_memory_mb);
    if (table_mb == 0) std::exit(edition::kAllocFailExitCode);
    table_memory_mb = table_mb;  // the default when the configured size could not be had
    // The book is sized and loaded from the file found for the configured
    // name, or for --book's; its messages keep the name as given. A file too
    // short for the native header is no book, and the lookup goes on past it.
    CopyName(command_line_book[0] != '\0' ? command_line_book.data() : book_file_name.data(), book_in_use);
    std::array<char, PATH_SIZE> book_path{};
    ResolveDataFile(book_in_use.data(), book_path.data(), BOOK_HEADER_SIZE);
    if (AllocateBook(book_path.data()) == 0) std::exit(edition::kAllocFailExitCode);
    // Setting up a position computes its key, so geometry and keys go first.
    InitRays();
    InitKeys();
    NewGame(1);
    LoadBook(book_path.data(), book_in_use.data());
    // Book probing draws from rand(); the key tables have their own generator.
    // A Polyglot book's choice has its own too, seeded from the same reading.
    const uint32_t seed = GetMillis();
    std::srand(seed);
    SeedBookChoice(seed);
}
