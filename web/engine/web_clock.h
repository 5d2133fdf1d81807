// The browser build's clock (web_clock.cpp) as its input side sees it.
#ifndef SKERRY_WEB_CLOCK_H
#define SKERRY_WEB_CLOCK_H

// The next reading of the clock comes from the JavaScript clock itself:
// called after every wait for input.
void RefreshClockReading();

#endif  // SKERRY_WEB_CLOCK_H
