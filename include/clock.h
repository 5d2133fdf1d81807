// The millisecond wall clock: below the search, which keeps its deadline by
// it, and the book compiler, which times itself by it.
#ifndef SKERRY_CLOCK_H
#define SKERRY_CLOCK_H

#include <cstdint>

// Milliseconds of the wall clock, low 32 bits: only differences mean anything.
uint32_t GetMillis();

#endif  // SKERRY_CLOCK_H
