// Linked into every fuzz target with -Wl,--wrap=_Z5Thinki: each call of
// Think, whichever front end makes it, passes through here. The front ends
// announce pv[0][0] right after Think returns, so this is the moment to
// check that the move is legal in the position it is announced in, and that
// the search gave the position back exactly as it found it.
#include <cstdint>

#include "harness.h"

extern "C" void __real__Z5Thinki(int mode);

extern "C" void __wrap__Z5Thinki(int mode) {
    fuzz::BoundSearch();  // whatever limits the input set, searches stay short
    fuzz::CheckPosition("entering Think");
    const fuzz::Snapshot before = fuzz::Snapshot::Take();
    __real__Z5Thinki(mode);
    ++fuzz::searches;
    if (!(fuzz::Snapshot::Take() == before)) fuzz::Fail("Think", "the search changed the game position");
    fuzz::CheckIdle("Think");
    const int32_t move = pv[0][0];
    if (move != 0 && !fuzz::IsLegalNow(move)) fuzz::Fail("Think", "pv[0][0] is not a legal move of the position");
}
