// The UCI protocol stream: the input is what the interface sends, cut into
// lines as the driver cuts them (at the newline, carriage returns dropped)
// and run through the driver's own line handler. Standard input is empty
// during searches, so "go infinite" and "go ponder" end as at the end of
// input. "quit" ends the session without ending the process. The harness
// caps the "Hash" option at 64 MB so that no input asks for gigabytes.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "harness.h"

namespace {

constexpr size_t kLineMax = 16384;  // longer lines the driver drops whole
constexpr long long kHashCap = 64;

bool MentionsHash(const std::string& line) {
    for (size_t i = 0; i + 4 <= line.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(line[i])) == 'h' &&
            std::tolower(static_cast<unsigned char>(line[i + 1])) == 'a' &&
            std::tolower(static_cast<unsigned char>(line[i + 2])) == 's' &&
            std::tolower(static_cast<unsigned char>(line[i + 3])) == 'h')
            return true;
    }
    return false;
}

std::string CapHash(const std::string& line) {
    if (!MentionsHash(line)) return line;
    std::string out;
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t') {
            out.push_back(line[i++]);
            continue;
        }
        size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
        std::string word = line.substr(i, j - i);
        char* end = nullptr;
        const long long v = std::strtoll(word.c_str(), &end, 10);
        if (end != word.c_str() && v > kHashCap) word = std::to_string(kHashCap);
        out += word;
        i = j;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::InitOnce();
    // Standard input is an empty file, whatever the fuzzer was started with:
    // its end is a script's end, after which searches run to their limits
    // (the end of a pipe or a terminal would mean the interface has gone,
    // and would cut every search at once).
    const std::string empty = fuzz::ScratchPath("uci_stdin");
    fuzz::WriteScratch(empty, nullptr, 0);
    if (std::freopen(empty.c_str(), "rb", stdin) == nullptr) fuzz::Fail("start-up", "cannot open an empty input");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ResetPerInput();
    UciStart();
    fuzz::CheckIdle("UciStart");
    std::string line;
    for (size_t i = 0; i <= size; ++i) {
        const bool end = (i == size);
        if (!end && data[i] != '\n') {
            if (data[i] != '\r') line.push_back(static_cast<char>(data[i]));
            continue;
        }
        if (end && line.empty()) break;
        if (line.size() <= kLineMax) {
            const int go_on = UciHandleLine(CapHash(line).c_str());
            fuzz::CheckIdle("a UCI line");
            if (go_on == 0) break;
        }
        line.clear();
    }
    if (table_size > 0 && table_memory_mb > kHashCap) fuzz::Fail("UCI", "the Hash cap was passed");
    // The next input starts with the small table again.
    if (table_memory_mb != 1) {
        if (ResizeTable(1) == 0) fuzz::Fail("UCI", "cannot go back to the 1 MB table");
        table_memory_mb = 1;
    }
    return 0;
}
