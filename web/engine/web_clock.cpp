// The millisecond wall clock of the browser build, in place of
// src/clock/clock.cpp.
//
// The 5.04 search reads the clock at every alpha-beta node, and a reading of
// JavaScript's clock (Date.now through the wasm import boundary) costs more
// than a node does: with it the search ran at 0.64x the native nodes per
// second under node, without any clock at 0.95x. So one reading serves the
// next kCallsPerReading calls. Inside a search those calls are a few
// microseconds apart, far below the millisecond the clock counts in. The
// engine is idle only while it waits for input, and the input side calls
// RefreshClockReading after every wait, so the first reading after idle
// time is always fresh. Node counts do not depend on it: a depth-limited
// search never looks at the time.
#include <emscripten.h>

#include "clock.h"
#include "web_clock.h"

namespace {

// Measured under node 20 on --bench: 8 calls per reading gave 0.86x native,
// 32 no more than that.
constexpr int kCallsPerReading = 8;

int calls_left = 0;
uint32_t last_reading = 0;

EM_JS(double, skerry_date_now, (), { return Date.now(); });

}  // namespace

uint32_t GetMillis() {
    if (--calls_left > 0) return last_reading;
    calls_left = kCallsPerReading;
    // Only the low 32 bits are kept, as the native clock keeps them.
    last_reading = static_cast<uint32_t>(static_cast<unsigned long long>(skerry_date_now()));
    return last_reading;
}

void RefreshClockReading() { calls_left = 0; }
