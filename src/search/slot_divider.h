// Remainder by a divisor fixed at run time, with multiplications instead of
// a 64-bit division: the table's slot of a key is key % slots, asked at
// every horizon node.
#ifndef SKERRY_SLOT_DIVIDER_H
#define SKERRY_SLOT_DIVIDER_H

#include <cstdint>

// n % d == the high 64 bits of ((m * n) mod 2^128) * d, for m = ceil(2^128 / d),
// for every 64-bit n and every d >= 1: the fraction m * n / 2^128 keeps 128
// bits, enough that its fractional part times d rounds down to the remainder
// (direct remainder computation, Lemire, Kaser and Kurz, 2019).
struct SlotDivider {
    using u128 = unsigned __int128;
    u128 m = 0;
    uint64_t d = 1;

    static constexpr SlotDivider For(uint64_t divisor) {
        SlotDivider s;
        s.d = divisor;
        s.m = ~u128{0} / divisor + 1;  // wraps to 0 for divisor 1, which still gives 0
        return s;
    }
    constexpr uint64_t Remainder(uint64_t n) const {
        const u128 fraction = m * n;  // mod 2^128
        // The top 64 bits of the 192-bit product fraction * d, by halves.
        const u128 low = static_cast<u128>(static_cast<uint64_t>(fraction)) * d;
        const u128 high = (fraction >> 64) * d;
        return static_cast<uint64_t>((high + (low >> 64)) >> 64);
    }
};

#endif  // SKERRY_SLOT_DIVIDER_H
