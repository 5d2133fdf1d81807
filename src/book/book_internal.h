// Helpers shared by the files of the book subsystem only.
#ifndef SKERRY_BOOK_INTERNAL_H
#define SKERRY_BOOK_INTERNAL_H

#include <cstdint>
#include <cstdio>

#include "book.h"

namespace book_io {

// Between the words of a game's moves: the PGN reader has always taken only
// blanks and line ends here (a tab or form feed is part of a word).
constexpr bool IsMoveBlank(int c) { return c == ' ' || c == '\n' || c == '\r'; }

// One record in its on-disk form (BOOK_RECORD_SIZE bytes, little-endian,
// key low byte first, then the move id, then zero padding), the same on
// every platform whatever the in-memory layout.
void EncodeRecord(uint64_t key, int32_t move, unsigned char* out);
BookEntry DecodeRecord(const unsigned char* in);

// The end-of-moves test on the bytes that follow the blanks after a move
// word: `available` of them (at most 7 are looked at; 0 means end of file).
int MovesEndHere(const unsigned char* text, int available);

// ParseSanMove without its two messages: the standard reader words its own.
void ParseSanQuietly(char* word, char* result);

// The key a record of the book being compiled takes: board_key for a native
// book, the Polyglot key for the Polyglot formats. Asked before the move.
uint64_t RecordKey();
// Appends one record to the book being compiled, just after its move was
// made on the board (so the mover is other_side).
void WriteRecord(uint64_t key, int32_t move);
// A game's records begin, and end with its result (the Result tag's value),
// which weighs them in a Polyglot book; a native book needs neither.
void GameRecordsBegin();
void GameRecordsEnd(PolyglotResult result);

struct GameCounts {
    int read = 0;
    int kept = 0;
    int cut_short = 0;
};

// The standard reader: every game of `file` (shown as `source` in warnings)
// onto the book, each up to ply_limit + 1 half-moves. Reads the file as a
// stream through a fixed buffer.
void ReadStandardPgn(std::FILE* file, const char* source, int ply_limit, int min_elo, GameCounts& counts);

}  // namespace book_io

#endif  // SKERRY_BOOK_INTERNAL_H
