// The millisecond wall clock.
#include "clock.h"

#include <chrono>

uint32_t GetMillis() {
    // Seconds * 1000 + the millisecond part is the millisecond count itself;
    // only its low 32 bits are kept.
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    return static_cast<uint32_t>(static_cast<unsigned long long>(ms));
}
