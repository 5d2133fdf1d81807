// Words and numbers of the front ends' input: the one reader of each shape,
// with what differs between the callers named as a variant rather than copied.
#ifndef SKERRY_WORDS_H
#define SKERRY_WORDS_H

#include <climits>
#include <string_view>

#include "board.h"

namespace words {

// ---- Words from a stream of bytes (the console's input, the configuration file)
enum class WordRead { kWord, kCut, kEnd };

// Reads the next word from a byte source: `next()` returns bytes until it
// returns `end`. White space before the word is skipped, and the one byte
// after it is consumed. At most size - 1 bytes are kept in `out`, with a
// terminator; a longer word is still read to its end, so that nothing of its
// tail is taken for the next word, and is reported as kCut with its first
// bytes kept. kEnd: the source ended before a word began.
template <typename Next>
WordRead ReadStreamWord(Next&& next, int end, char* out, int size) {
    int c = next();
    while (c != end && IsWhiteSpace(c)) c = next();
    if (c == end) return WordRead::kEnd;
    int len = 0;
    bool cut = false;
    for (; c != end && !IsWhiteSpace(c); c = next()) {
        if (len < size - 1)
            out[len++] = static_cast<char>(c);
        else
            cut = true;
    }
    out[len] = '\0';
    return cut ? WordRead::kCut : WordRead::kWord;
}

// ---- Words of a line in memory (the xboard driver) --------------------------
// The first byte at or after p that is no white space.
const char* SkipSpace(const char* p);
// Copies the word at p (after white space, up to the next) into `out`
// (`size` bytes with the terminator) and returns the byte after what was
// copied: the rest of a word too long for `out` is left for the next read.
const char* CopyWord(const char* p, char* out, int size);

// ---- Words of a line in memory, split at its blanks (spaces and tabs:
// IsLineBlank, as the UCI driver and the EPD reader read them) -------------
// The next word of `rest`, taken off its front with the blanks before it;
// empty at the end.
std::string_view NextWord(std::string_view& rest);
// Splits a line into at most `capacity` views of it; returns how many. Words
// past the capacity are not read.
int SplitLine(const char* line, std::string_view* out, int capacity);

// ---- Numbers ----------------------------------------------------------------
// A 64-bit value brought into the range [least, INT_MAX] (all of int by default).
int ClampToInt(long long v, long long least = INT_MIN);
// The number at the start of text as the C library reads it (white space, a
// sign, digits in `base`: 10, or 0 for "%i", octal after a leading 0 and hex
// after 0x), saturated to the range of int. Returns 1 with the value and,
// when `end` is given, the first byte after the number; 0 when no number
// starts there (value and end untouched).
int LeadingInt(const char* text, int base, int& value, const char** end = nullptr);
// Variant: atoi's reading, in which text that starts with no number is 0.
int LeadingIntOrZero(const char* text);
// Variant: a word that is one decimal number and nothing else; 1 and the
// value, or 0 (value untouched).
int WholeDecimal(const char* word, int& value);
// Variant: a count on the command line, decimal digits only (no sign, no
// blanks) from `least` up to INT_MAX; 1 and the value, or 0 (value untouched).
int WholeCount(const char* word, int least, int& value);

}  // namespace words

#endif  // SKERRY_WORDS_H
