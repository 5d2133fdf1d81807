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

// The book --book names, which stands over the configured one (null: none).
// The command line holds the name; book_file_name takes it at start-up.
const char* command_line_book = nullptr;

// The name the book in use is chosen by, into the one place that holds it.
void NameBook(const char* name) {
    if (name == book_file_name.data()) return;
    std::snprintf(book_file_name.data(), book_file_name.size(), "%s", name != nullptr ? name : "");
}

}  // namespace

int SetCommandLineBook(const char* name) {
    if (name == nullptr || std::strlen(name) >= PATH_SIZE) return 0;
    command_line_book = name[0] != '\0' ? name : nullptr;  // an empty name names none
    return 1;
}

const char* BookInUse() { return book_file_name.data(); }

int ChooseBook(const char* name) {
    NameBook(name);
    // No name: an empty table, and nothing to report as not found.
    if (book_file_name[0] == '\0') {
        AllocateBook("");
        return 0;
    }
    std::array<char, PATH_SIZE> path{};
    ResolveDataFile(book_file_name.data(), path.data(), BOOK_HEADER_SIZE);
    // A failed allocation has been reported; the engine goes on without a book.
    if (AllocateBook(path.data()) == 0) return 0;
    return LoadBook(path.data(), book_file_name.data());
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
    if (command_line_book != nullptr) NameBook(command_line_book);
    std::array<char, PATH_SIZE> book_path{};
    ResolveDataFile(book_file_name.data(), book_path.data(), BOOK_HEADER_SIZE);
    if (AllocateBook(book_path.data()) == 0) std::exit(edition::kAllocFailExitCode);
    // Setting up a position computes its key, so geometry and keys go first.
    InitRays();
    InitKeys();
    NewGame(1);
    LoadBook(book_path.data(), book_file_name.data());
    // Book probing draws from rand(); the key tables have their own generator.
    // A Polyglot book's choice has its own too, seeded from the same reading.
    const uint32_t seed = GetMillis();
    std::srand(seed);
    SeedBookChoice(seed);
}
