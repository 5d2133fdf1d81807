// Start-up: brings every subsystem to its initial state, in an order fixed
// by what each step needs from the ones before it.
#include <array>
#include <cstdlib>

#include "board.h"
#include "book.h"
#include "edition.h"
#include "frontend.h"
#include "search.h"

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
    // name; its messages keep the name as configured. A file too short for
    // the header is no book, and the lookup goes on past it.
    std::array<char, PATH_SIZE> book_path{};
    ResolveDataFile(book_file_name.data(), book_path.data(), BOOK_HEADER_SIZE);
    if (AllocateBook(book_path.data()) == 0) std::exit(edition::kAllocFailExitCode);
    // Setting up a position computes its key, so geometry and keys go first.
    InitRays();
    InitKeys();
    NewGame(1);
    LoadBook(book_path.data(), book_file_name.data());
    // Book probing draws from rand(); the key tables have their own generator.
    std::srand(GetMillis());
}
