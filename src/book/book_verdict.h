// Whether a file that has no native header is plausibly a Polyglot book.
#ifndef SKERRY_BOOK_VERDICT_H
#define SKERRY_BOOK_VERDICT_H

enum class BookVerdict {
    kPolyglot,       // load it as a Polyglot book (damage and all)
    kNativeDamaged,  // native records behind a header that is not the native one
    kNotABook,       // anything else: refused, and play goes on without a book
};

// For a file LoadFormatOf takes for a Polyglot book; reads its first
// VERDICT_ENTRIES entries at most.
BookVerdict PolyglotVerdictOf(const char* path);

inline constexpr int VERDICT_ENTRIES = 4096;

#endif  // SKERRY_BOOK_VERDICT_H
