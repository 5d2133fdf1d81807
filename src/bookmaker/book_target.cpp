// Where a book is written: the file its bytes end up in and the temporary
// file beside it that is written first and renamed into place.
#include <system_error>

#include "book_internal.h"

namespace book_io {

namespace fs = std::filesystem;

// The file the book's bytes end up in: a symbolic link is followed, so the
// book it points to is replaced and the link kept.
fs::path BookTarget(const char* book_name) {
    const fs::path named(book_name);
    std::error_code ec;
    if (!fs::is_symlink(named, ec)) return named;
    const fs::path target = fs::weakly_canonical(named, ec);
    return ec ? named : target;
}

// The book is written as BOOK.tmp beside it and renamed into place. The name
// is fixed: a compile killed outright (where nothing can clean up) leaves
// one such file, which the next compile of that book reuses and removes, so
// leftovers never pile up. Two compiles of the same book at once are not
// supported.
fs::path TemporaryBeside(const fs::path& target) {
    fs::path temporary = target;
    temporary += ".tmp";
    return temporary;
}

}  // namespace book_io
