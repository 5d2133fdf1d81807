// Everything that differs between the two deliverables lives here and only
// here: the 5.05 release (Windows console build) and the 5.04 Linux build.
// The edition is chosen at compile time by SKERRY_EDITION (505 or 504); CMake
// sets it from the SKERRY_EDITION option, which defaults to the platform's
// own edition.
#ifndef SKERRY_EDITION_H
#define SKERRY_EDITION_H

#include <array>
#include <cstdint>

#ifndef SKERRY_EDITION
#if defined(_WIN32)
#define SKERRY_EDITION 505
#else
#define SKERRY_EDITION 504
#endif
#endif

static_assert(SKERRY_EDITION == 505 || SKERRY_EDITION == 504, "SKERRY_EDITION must be 505 or 504");

namespace edition {

inline constexpr int kNumber = SKERRY_EDITION;
inline constexpr bool kIs504 = (SKERRY_EDITION == 504);

// Banner, build date and the xboard name feature.
inline constexpr const char* kVersion = kIs504 ? "5.04 RZ" : "5.05 RZ";
inline constexpr const char* kBuildDate = kIs504 ? "July 07, 2011" : "Sept 03, 2011";

// Material values by piece code (empty, P, N, B, R, Q, K).
inline constexpr std::array<int, 7> kPieceValue =
    kIs504 ? std::array<int, 7>{0, 90, 310, 315, 500, 1000, 0}
           : std::array<int, 7>{0, 100, 300, 300, 500, 900, 0};

// Size of one book record on disk and in memory: 5.04 has no reserved word.
inline constexpr int kBookRecordSize = kIs504 ? 12 : 16;

// Exit status after a failed allocation of the table or the book at start-up.
inline constexpr int kAllocFailExitCode = kIs504 ? 0 : 1;

// 5.04 reads the clock at every alpha-beta node and compares it signed;
// 5.05 reads it only on node counts with none of kClockMask's bits set
// (nodes 1..127 of every iteration, then runs of 128 nodes). The capture
// search reads it on the mask in both editions.
inline constexpr bool kClockEveryNode = kIs504;
inline constexpr int kClockMask = 0x61A80;

// Kept back from the clock by both protocol drivers: a deadline seen late (5.05 up to 0.4 s, 5.04 at once) and the move's trip.
inline constexpr int kTimeReserveMs = kIs504 ? 50 : 500;

// Where each row of the playing levels' table (strength.cpp) sits on
// Stockfish 15.1's UCI_Elo scale in this edition: measured by games against
// Stockfish's levels at 10 s + 0.1 s, each edition with its own book and its
// own Move Overhead default (bench/calibrate.sh). The ends are the weakest
// level and full strength in both.
inline constexpr std::array<int, 10> kLevelRowElo =
    kIs504 ? std::array<int, 10>{600, 800, 847, 1060, 1203, 1229, 1256, 1416, 1567, 1650}
           : std::array<int, 10>{600, 750, 875, 1050, 1185, 1231, 1277, 1437, 1532, 1650};

// Transposition-table slots for a configured number of megabytes.
// 5.05: mb * 1000000 / 24 in double precision, truncated.
// 5.04: mb * 41666.666666666664, where the product is formed exactly (the
// double constant is slightly below 125000/3, so multiples of 3 MB come out
// one slot short: 3 MB -> 124999, 24 MB -> 999999). Plain double arithmetic
// would round 3 * 41666.666666666664 up to 125000.
constexpr long long TableSlots(int mb) {
    if constexpr (kIs504) {
        // 41666.666666666664 == kMant * 2^-37 exactly (a 53-bit mantissa).
        constexpr unsigned long long kMant = 5726623061333333ULL;
        const bool neg = mb < 0;
        const unsigned long long m = neg ? 0ULL - static_cast<unsigned long long>(mb)
                                         : static_cast<unsigned long long>(mb);
        const unsigned __int128 prod = static_cast<unsigned __int128>(m) * kMant;
        const long long whole = static_cast<long long>(prod >> 37);
        return neg ? -whole : whole;  // truncation toward zero
    } else {
        return static_cast<long long>(static_cast<double>(mb) * 1000000.0 / 24.0);
    }
}

// The generator behind the hash keys. 5.05 draws 15-bit values from the
// runtime's linear congruential rand(); 5.04 draws the 31-bit values of the
// Linux C library's rand() (its additive feedback generator, reproduced here
// so the keys never depend on the library the program happens to link).
class KeyRandom {
public:
    explicit KeyRandom(uint32_t seed) { Seed(seed); }
    void Seed(uint32_t seed);
    int Next();

private:
    uint32_t lcg_state_ = 0;
    std::array<int32_t, 34> r_{};
    int pos_ = 0;
};

inline void KeyRandom::Seed(uint32_t seed) {
    lcg_state_ = seed;
    if constexpr (kIs504) {
        // glibc srand(): r[0] = seed, r[i] = 16807 * r[i-1] mod (2^31 - 1),
        // then 310 values are discarded.
        std::array<int32_t, 344> r{};
        r[0] = static_cast<int32_t>(seed == 0 ? 1 : seed);
        for (int i = 1; i < 31; ++i) {
            const int64_t v = (16807LL * r[i - 1]) % 2147483647LL;
            r[i] = static_cast<int32_t>(v < 0 ? v + 2147483647LL : v);
        }
        for (int i = 31; i < 34; ++i) r[i] = r[i - 31];
        for (int i = 34; i < 344; ++i)
            r[i] = static_cast<int32_t>(static_cast<uint32_t>(r[i - 31]) + static_cast<uint32_t>(r[i - 3]));
        // Keep the last 34 values as a ring for Next().
        for (int i = 0; i < 34; ++i) r_[i] = r[310 + i];
        pos_ = 0;
    }
}

inline int KeyRandom::Next() {
    if constexpr (kIs504) {
        // r[i] = r[i-31] + r[i-3]; ring of 34 holds r[i-34] .. r[i-1].
        const int i31 = (pos_ + 3) % 34;   // r[i-31]
        const int i3 = (pos_ + 31) % 34;   // r[i-3]
        const int32_t v = static_cast<int32_t>(static_cast<uint32_t>(r_[i31]) + static_cast<uint32_t>(r_[i3]));
        r_[pos_] = v;
        pos_ = (pos_ + 1) % 34;
        return static_cast<int>(static_cast<uint32_t>(v) >> 1);
    } else {
        lcg_state_ = lcg_state_ * 214013u + 2531011u;
        return static_cast<int>((lcg_state_ >> 16) & 32767u);
    }
}

}  // namespace edition

#endif  // SKERRY_EDITION_H
