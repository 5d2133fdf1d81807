// Standard input of the browser build: the bytes of the UCI lines that the
// worker in front of the engine (skerry-worker.js, or uci-node.js under
// node) writes into a SharedArrayBuffer queue, Module.skerryInput (pre.js).
//
// Why a shared queue: the engine polls for input while it searches, as the
// native driver does, and a search runs for seconds without returning to
// JavaScript, so a message posted to the engine's own worker would wait in
// its event queue until the search had ended, "stop" included. Another
// thread can always write into shared memory, and the engine reads it with
// Atomics, waiting with Atomics.wait only when it has nothing to do. The
// other routes cost more: Asyncify unwinds and rewinds the whole search
// stack at every poll, and searches cut into bounded slices would change the
// search itself. Measured under node and in Chromium: "isready" and "stop"
// during "go infinite" are answered within about a millisecond, as natively,
// and "go depth 9" runs at 0.93x the native driver's nodes per second.
// Browsers give SharedArrayBuffer only to pages that are cross-origin
// isolated (COOP/COEP headers, scripts/web-server.py).
#include <emscripten.h>

#include "web_clock.h"

namespace {

EM_JS(int, skerry_input_waiting, (), { return Module.skerryInput.waiting(); });
EM_JS(int, skerry_input_read, (char* buffer, int size), { return Module.skerryInput.read(buffer, size); });

}  // namespace

// 1 when a read would not block: bytes queued, or the end of input.
int WebInputWaiting() { return skerry_input_waiting(); }

// Blocking read of at most `size` bytes; 0 at the end of input.
int WebReadInput(char* buffer, int size) {
    const int n = skerry_input_read(buffer, size);
    RefreshClockReading();  // the wait may have been long
    return n;
}
