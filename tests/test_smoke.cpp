/*
 * Checks two edition-dependent rules: how many table slots a size in megabytes gives, and which
 * numbers the key generator draws first from a fixed seed.
 */
#include "test_util.h"

TEST(Edition, TableSlotsFollowTheEditionRule) {
    if (edition::kIs504) {
        // These figures fit mb * 1000000 / 24 rounded down, less one where it divides evenly: 3 MB
        // gives 124999, not 125000.
        EXPECT_EQ(edition::TableSlots(3), 124999);
        EXPECT_EQ(edition::TableSlots(24), 999999);
        EXPECT_EQ(edition::TableSlots(4), 166666);
    } else {
        EXPECT_EQ(edition::TableSlots(3), 125000);
        EXPECT_EQ(edition::TableSlots(24), 1000000);
        EXPECT_EQ(edition::TableSlots(4), 166666);
        EXPECT_EQ(edition::TableSlots(1), 41666);
    }
}

TEST(Edition, KeyGeneratorFirstDraws) {
    edition::KeyRandom r(12345);
    if (edition::kIs504) {
        // The Linux C library's rand() after srand(12345).
        std::srand(12345);
        for (int i = 0; i < 4250; ++i) ASSERT_EQ(r.Next(), std::rand()) << "draw " << i;
    } else {
        for (int expected : {7584, 19164, 25795, 22125, 5828}) EXPECT_EQ(r.Next(), expected);
    }
}
