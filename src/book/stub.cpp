// Placeholder definitions so that the tree links while the subsystem is written.
#include "book.h"
BookEntry* book_table;
int book_size;
float book_footprint;
int BookEntryCount(const char*) { return 1; }
int AllocateBook() { return 1; }
int LoadBook(const char*) { return 0; }
void FreeBook() {}
int32_t ProbeBook() { return 0; }
int PgnGameEnds(std::FILE*) { return 1; }
void ParseSanMove(char*, char* result) { result[0] = 0; }
int PieceReaches(int, int) { return 0; }
int MakeBookFromPgn(const char*, const char*, int) { return 0; }
