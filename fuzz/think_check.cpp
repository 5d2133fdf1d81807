// The check every fuzz target installs around Think (harness.h): each call
// of Think, whichever front end makes it, passes through here. The front
// ends announce pv[0][0] right after Think returns, so this is the moment to
// check that the move is legal in the position it is announced in, and that
// the search gave the position back exactly as it found it.
#include <cstdint>

#include "harness.h"

namespace {

fuzz::Snapshot position_before{};

void BeforeThink(SearchLimits& limits) {
    fuzz::BoundSearch(limits);  // whatever limits the input set, searches stay short
    fuzz::CheckPosition("entering Think");
    position_before = fuzz::Snapshot::Take();
}

void AfterThink() {
    ++fuzz::searches;
    if (!(fuzz::Snapshot::Take() == position_before)) fuzz::Fail("Think", "the search changed the game position");
    fuzz::CheckIdle("Think");
    const int32_t move = pv[0][0];
    if (move != 0 && !fuzz::IsLegalNow(move)) fuzz::Fail("Think", "pv[0][0] is not a legal move of the position");
}

}  // namespace

const ThinkObserver fuzz::think_check = {BeforeThink, AfterThink};
