// What is wrong with the book the engine was given: a file refused as no
// book, said in the words of the compiler's input check, and the lines the
// xboard driver tells its user (a book missing, refused or unreadable).
#ifndef SKERRY_BOOK_NOTES_H
#define SKERRY_BOOK_NOTES_H

#include <cstddef>

#include "frontend.h"

// Room for one such line: a path and the words around it.
inline constexpr int BOOK_NOTE_SIZE = PATH_SIZE + 160;

// The one line for a file refused as a book: "NAME is no opening book: it is
// ..." (without a newline), from the file at `path`.
void DescribeRefusedBook(const char* name, const char* path, char* out, std::size_t size);

// Keeps a line for the xboard driver, which tells it with "telluser" (a
// message box in xboard) once its features are sent. Up to four are kept.
void NoteBookTrouble(const char* line);
// Sends the kept lines as "telluser" lines, flushed, and forgets them.
void TellBookTrouble();

#endif  // SKERRY_BOOK_NOTES_H
