// Opening book and PGN (module fileio): the book file, its loading and
// probing, the PGN reader with the SAN reader, and the book compiler.
#ifndef SKERRY_BOOK_H
#define SKERRY_BOOK_H

#include <cstdint>
#include <cstdio>

#include "edition.h"

inline constexpr const char* BOOK_IO_VERSION = "3.00";
inline constexpr int BOOK_HEADER_SIZE = 23;
inline constexpr int BOOK_RECORD_SIZE = edition::kBookRecordSize;

struct BookEntry {
    uint64_t key;
    int32_t move;
    int32_t reserved;
};

extern BookEntry* book_table;
extern int book_size;
extern float book_footprint;

int BookEntryCount(const char* file_name);
// Sizes and allocates book_table for the book file at `path`; reports its
// lines. Returns 1 on success, 0 after reporting the failure (the caller
// ends the process).
int AllocateBook(const char* path);
// Loads the book file at `path` into book_table; its reports name the file
// `shown_name` (null: the path itself). Returns 1 when the file was read.
int LoadBook(const char* path, const char* shown_name = nullptr);
void FreeBook();
int32_t ProbeBook();

// PGN reading.
int PgnGameEnds(std::FILE* file);
// result must have room for 8 bytes; word is at most 255 characters.
void ParseSanMove(char* word, char* result);
int PieceReaches(int from, int to);
int MakeBookFromPgn(const char* pgn_name, const char* book_name, int ply_limit);

#endif  // SKERRY_BOOK_H
