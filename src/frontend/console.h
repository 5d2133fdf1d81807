// Private to the console: the input word, reading words from standard
// input, and the command bodies that the shell dispatches to.
#ifndef SKERRY_CONSOLE_H
#define SKERRY_CONSOLE_H

#include <array>

namespace console {

// One typed word: at most 255 characters and the terminator.
inline constexpr int WORD_SIZE = 256;
using Word = std::array<char, WORD_SIZE>;

enum class ReadResult {
    kWord,     // a word is in the buffer
    kTooLong,  // the word had more than 255 characters; it was consumed whole and refused
    kEnd,      // end of standard input
};

// Skips white space, then reads one word from standard input. A word that
// does not fit is read to its end and reported as too long, so its tail can
// never be taken for another command.
ReadResult ReadWord(Word& word);
// The line the shell prints for a refused over-long word.
void PrintWordTooLong();

// Perft depths accepted by the console: deeper counts would run for days.
inline constexpr int PERFT_MAX_DEPTH = 20;

// Command bodies (commands.cpp).
void PrintHelp();
void ClearPosition();
void RemoveCastling();
void PrintKey();
void PrintEvaluation();
void PrintPawnEvaluation();
void PrintKingSafety();
// Prints the per-move counts and the total for the current position; the
// position is the same afterwards. The depth must be 0..PERFT_MAX_DEPTH.
void RunPerft(int depth);
// Lists the book moves of the current position with their records and
// shares, as the book probe would choose among them.
void PrintBookMoves();

}  // namespace console

#endif  // SKERRY_CONSOLE_H
