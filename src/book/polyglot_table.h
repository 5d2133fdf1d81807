// The Polyglot table's parts, which the book's one interface (book.cpp)
// calls when the book loaded is a Polyglot book; nothing outside src/book
// sees them.
#ifndef SKERRY_POLYGLOT_TABLE_H
#define SKERRY_POLYGLOT_TABLE_H

#include <cstdint>

// The number of entries allocated (0 when the file is beyond the bound or
// memory ran out), loading with its messages (1 when read), release, and the
// weighted choice among the legal moves (0: none).
long long AllocatePolyglotBook(const char* path);
int LoadPolyglotBook(const char* path, const char* name);
void FreePolyglotBook();
int32_t ProbePolyglotBook();
// A code names a move at all: two different squares and a promotion piece
// the format knows (none, knight, bishop, rook, queen); the top bit is unused.
bool IsMoveCode(uint16_t code);

#endif  // SKERRY_POLYGLOT_TABLE_H
