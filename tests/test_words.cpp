// The front ends' word and number readers: each caller's reading is a
// variant of one reader, so the variants are pinned here side by side.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <string_view>

#include "words.h"

namespace {

TEST(Words, NumbersAsEachCallerReadsThem) {
    struct Case {
        const char* text;
        int base;
        int read;          // LeadingInt's result
        int value;         // its value when read
        int rest;          // bytes it consumed
        int or_zero;       // LeadingIntOrZero (base 10)
        int whole;         // WholeDecimal's result
        int count;         // WholeCount's result from 0 up (digits only)
    };
    const Case cases[] = {
        {"42", 10, 1, 42, 2, 42, 1, 1},
        {"  -7 8", 10, 1, -7, 4, -7, 0, 0},
        {"+3x", 10, 1, 3, 2, 3, 0, 0},
        {"x3", 10, 0, 0, 0, 0, 0, 0},
        {"-", 10, 0, 0, 0, 0, 0, 0},
        {"", 10, 0, 0, 0, 0, 0, 0},
        {"99999999999999999999", 10, 1, INT_MAX, 20, INT_MAX, 1, 0},
        {"-99999999999", 10, 1, INT_MIN, 12, INT_MIN, 1, 0},
        {"010", 0, 1, 8, 3, 10, 1, 1},    // "%i": octal after a leading 0
        {"0x1F", 0, 1, 31, 4, 0, 0, 0},   // and hex after 0x
        {"0x1F", 10, 1, 0, 1, 0, 0, 0},
        {"2147483647", 10, 1, INT_MAX, 10, INT_MAX, 1, 1},
        {"2147483648", 10, 1, INT_MAX, 10, INT_MAX, 1, 0},  // a count past int is refused, not saturated
        {"+5", 10, 1, 5, 2, 5, 1, 0},
    };
    for (const Case& c : cases) {
        int value = -12345;
        const char* end = nullptr;
        EXPECT_EQ(words::LeadingInt(c.text, c.base, value, &end), c.read) << c.text;
        if (c.read) {
            EXPECT_EQ(value, c.value) << c.text;
            EXPECT_EQ(end - c.text, c.rest) << c.text;
        } else {
            EXPECT_EQ(value, -12345) << c.text << ": no number leaves the value alone";
            EXPECT_EQ(end, nullptr) << c.text;
        }
        EXPECT_EQ(words::LeadingIntOrZero(c.text), c.or_zero) << c.text;
        int whole = -1;
        EXPECT_EQ(words::WholeDecimal(c.text, whole), c.whole) << c.text;
        if (c.whole) {
            EXPECT_EQ(whole, c.or_zero) << c.text;  // decimal, like LeadingIntOrZero
        } else {
            EXPECT_EQ(whole, -1) << c.text;
        }
        int count = -1;
        EXPECT_EQ(words::WholeCount(c.text, 0, count), c.count) << c.text;
        EXPECT_EQ(count, c.count ? c.or_zero : -1) << c.text;
    }
    int count = -1;
    EXPECT_EQ(words::WholeCount("3", 4, count), 0) << "below the least allowed";
    EXPECT_EQ(words::WholeCount("4", 4, count), 1);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(words::ClampToInt(1LL << 40), INT_MAX);
    EXPECT_EQ(words::ClampToInt(-(1LL << 40)), INT_MIN);
    EXPECT_EQ(words::ClampToInt(-5), -5);
    EXPECT_EQ(words::ClampToInt(-5, 1), 1);  // the time manager's floor
}

TEST(Words, StreamWordsAreReadToTheirEndAndCutOnlyInWhatIsKept) {
    const std::string text = " \t\nabc  defghij\vk";
    std::size_t at = 0;
    constexpr int kEnd = -1;
    auto next = [&] { return at < text.size() ? static_cast<unsigned char>(text[at++]) : kEnd; };
    char out[5];
    EXPECT_EQ(words::ReadStreamWord(next, kEnd, out, 5), words::WordRead::kWord);
    EXPECT_STREQ(out, "abc");
    EXPECT_EQ(at, 7u);  // the blank after the word is consumed, the next one is not
    EXPECT_EQ(words::ReadStreamWord(next, kEnd, out, 5), words::WordRead::kCut);
    EXPECT_STREQ(out, "defg");  // the tail is read but not kept
    EXPECT_EQ(words::ReadStreamWord(next, kEnd, out, 5), words::WordRead::kWord);
    EXPECT_STREQ(out, "k");
    EXPECT_EQ(words::ReadStreamWord(next, kEnd, out, 5), words::WordRead::kEnd);
}

TEST(Words, LineWordsLeaveTheRestOfALongWordForTheNextRead) {
    char out[4];
    const char* line = "  ab cdefg\n";
    const char* p = words::CopyWord(line, out, 4);
    EXPECT_STREQ(out, "ab");
    p = words::CopyWord(p, out, 4);
    EXPECT_STREQ(out, "cde");
    p = words::CopyWord(p, out, 4);
    EXPECT_STREQ(out, "fg");
    p = words::CopyWord(p, out, 4);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(*p, '\0');
    EXPECT_EQ(*words::SkipSpace(" \t\r\nx"), 'x');
}

TEST(Words, ProtocolLinesSplitAtSpacesAndTabsOnly) {
    std::string_view out[3];
    // A carriage return is no blank here: the UCI driver takes them out of its lines first.
    EXPECT_EQ(words::SplitLine(" go\tdepth  5\r", out, 3), 3);
    EXPECT_EQ(out[0], "go");
    EXPECT_EQ(out[1], "depth");
    EXPECT_EQ(out[2], "5\r");
    EXPECT_EQ(words::SplitLine("a b c d", out, 3), 3) << "words past the capacity are not read";
    EXPECT_EQ(out[2], "c");
    EXPECT_EQ(words::SplitLine(" \t ", out, 3), 0);
    std::string_view rest = "  bm Qg6\t; id";
    EXPECT_EQ(words::NextWord(rest), "bm");
    EXPECT_EQ(words::NextWord(rest), "Qg6");
    EXPECT_EQ(rest, "\t; id") << "the rest starts where the word ended";
    EXPECT_EQ(words::NextWord(rest), ";");
    EXPECT_EQ(words::NextWord(rest), "id");
    EXPECT_EQ(words::NextWord(rest), "");
    EXPECT_TRUE(rest.empty());
}

}  // namespace
