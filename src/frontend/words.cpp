// Words and numbers of the front ends' input.
#include "words.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace words {

const char* SkipSpace(const char* p) {
    while (*p != '\0' && IsWhiteSpace(*p)) ++p;
    return p;
}

const char* CopyWord(const char* p, char* out, int size) {
    p = SkipSpace(p);
    // One byte of `out` is kept for the terminator, which is written even when no word is found,
    // so `size` must be at least 1.
    int n = 0;
    while (*p != '\0' && !IsWhiteSpace(*p) && n + 1 < size) out[n++] = *p++;
    out[n] = '\0';
    return p;
}

std::string_view NextWord(std::string_view& rest) {
    std::size_t start = 0;
    while (start < rest.size() && IsLineBlank(rest[start])) ++start;
    std::size_t end = start;
    while (end < rest.size() && !IsLineBlank(rest[end])) ++end;
    // The word views the caller's buffer, which must outlive it; the blank after it stays in
    // `rest` for the next call.
    const std::string_view word = rest.substr(start, end - start);
    rest.remove_prefix(end);
    return word;
}

int SplitLine(const char* line, std::string_view* out, int capacity) {
    std::string_view rest(line);
    int n = 0;
    for (std::string_view w = NextWord(rest); !w.empty() && n < capacity; w = NextWord(rest)) out[n++] = w;
    return n;
}

int ClampToInt(long long v, long long least) { return static_cast<int>(std::clamp<long long>(v, least, INT_MAX)); }

int LeadingInt(const char* text, int base, int& value, const char** end) {
    char* stop = nullptr;
    const long long v = std::strtoll(text, &stop, base);  // saturates on overflow
    if (stop == text) return 0;
    // Text beyond 64 bits is already saturated, so 99999999999 and far longer numbers all give
    // INT_MAX.
    value = ClampToInt(v);
    if (end != nullptr) *end = stop;
    return 1;
}

int LeadingIntOrZero(const char* text) {
    int value = 0;
    LeadingInt(text, 10, value);
    return value;
}

int WholeDecimal(const char* word, int& value) {
    const char* end = nullptr;
    int v = 0;
    // Leading white space and a sign pass, but "12x" stops at the x and fails; `v` keeps `value`
    // untouched then.
    if (!LeadingInt(word, 10, v, &end) || *end != '\0') return 0;
    value = v;
    return 1;
}

int WholeCount(const char* word, int least, int& value) {
    // Without this test an empty word would skip the loop and count as 0.
    if (word[0] == '\0') return 0;
    long long v = 0;
    for (const char* p = word; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return 0;
        v = v * 10 + (*p - '0');
        // Tested after each digit, so `v` cannot overflow: 2147483648 fails on its last digit.
        if (v > INT_MAX) return 0;
    }
    if (v < least) return 0;
    value = static_cast<int>(v);
    return 1;
}

}  // namespace words
