// Standard input for the whole run, read from the descriptor (the handle on
// Windows) and never through stdio's buffer, so that "is a line waiting?"
// always has a true answer. Private to the front end.
#ifndef SKERRY_LINE_READER_H
#define SKERRY_LINE_READER_H

#include <string_view>

namespace input {

inline constexpr int kEnd = -1;

// The console's words: the next byte, or kEnd at the end of input. One byte
// is taken per read and nothing is read ahead, so whatever follows the word
// that hands over to a protocol driver still waits in the descriptor for that
// driver, whether it reads through this reader or through stdio.
int ReadByte();

// Lines, for a driver that must look at its input while it searches. From
// StartLines on, bytes are gathered into lines of at most max_line
// characters; a longer line is dropped whole, and `dropped` is called the
// moment that happens. StartLines also forgets an earlier end of input, so
// that a harness may start a driver more than once.
void StartLines(int max_line, void (*dropped)());

// Reads what has already arrived, without blocking.
void ReadWaiting();
// Reads at least once more, blocking until something arrives or input ends.
void ReadMore();
bool InputEnded();
// No room left for another byte: the held lines must be taken first.
bool BufferFull();
// Bytes that can still be read ahead before the held lines must be taken.
int FreeSpace();

// The lines held, oldest first (once input has ended, an unfinished last line
// counts as one): how many, the text of one (without its newline; carriage
// returns are kept), and taking one out.
int LineCount();
std::string_view Line(int index);
void DropLine(int index);

}  // namespace input

#endif  // SKERRY_LINE_READER_H
