// A whole console session: the input is the stream of typed words, read by
// the shell itself from standard input. Searches stay within the harness
// bounds. The harness edits the stream in these ways only: the words that
// hand over to a protocol driver are altered (the drivers have targets of
// their own), and so is "st" (a second a move at least); perft and "sd"
// depths above 2 become 2; and '/' in words becomes '_' so that file names
// stay inside the scratch directory, where a few small files are provided.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "harness.h"

namespace {

bool IsBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string Sanitise(const uint8_t* data, size_t size) {
    std::string out;
    out.reserve(size + 16);
    std::string previous;
    size_t i = 0;
    while (i < size) {
        if (IsBlank(data[i])) {
            out.push_back(static_cast<char>(data[i++]));
            continue;
        }
        std::string word;
        while (i < size && !IsBlank(data[i])) word.push_back(static_cast<char>(data[i++]));
        // The shell compares C strings: a word is what stands before a NUL.
        const std::string as_read = word.substr(0, word.find('\0'));
        if (as_read == "xboard") word[5] = 'D';
        if (as_read == "uci") word[2] = 'I';
        if (as_read == "st") word[1] = 'T';
        for (char& c : word)
            if (c == '/') c = '_';
        if (previous == "perft" || previous == "sd") {
            char* end = nullptr;
            const long depth = std::strtol(word.c_str(), &end, 10);
            if (end != word.c_str() && depth > 2) word = "2";
        }
        out += word;
        previous = as_read;
    }
    return out;
}

const std::set<std::string>& Provided() {
    static const std::set<std::string> names = {"a.fen", "b.fen", "c.fen", "g.pgn", "console.in"};
    return names;
}

void ProvideFiles() {
    const auto put = [](const char* name, const char* text) {
        const std::string path = fuzz::ScratchPath(name);
        fuzz::WriteScratch(path, reinterpret_cast<const uint8_t*>(text), std::char_traits<char>::length(text));
    };
    put("a.fen", "r3k2r/1P4P1/8/3pP3/8/8/1p4p1/R3K2R w KQkq d6 0 5\n");
    put("b.fen", "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 99 12\n");
    put("c.fen", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 60\n");
    put("g.pgn",
        "[Event \"a\"]\n1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 1-0\n"
        "[Event \"b\"]\n1. d4 d5 2. c4 dxc4 3. e4 b5 4. a4 c6 5. axb5 cxb5 6. Qf3 {x} 0-1\n");
}

// Files the session wrote (books compiled under any name) are removed.
void RemoveWrittenFiles() {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(fuzz::ScratchDir(), ec)) {
        const std::string name = entry.path().filename().string();
        if (Provided().count(name) == 0) std::filesystem::remove_all(entry.path(), ec);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::InitOnce();
    ProvideFiles();
    if (chdir(fuzz::ScratchDir().c_str()) != 0) fuzz::Fail("start-up", "cannot enter the scratch directory");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ResetPerInput();
    const std::string session = Sanitise(data, size);
    const std::string path = fuzz::ScratchPath("console.in");
    fuzz::WriteScratch(path, reinterpret_cast<const uint8_t*>(session.data()), session.size());
    if (std::freopen(path.c_str(), "rb", stdin) == nullptr) fuzz::Fail("console", "cannot open the session");

    // The shell's own passes, as ShellLoop runs them, with the invariants
    // checked after each; it ends at "exit" or at the end of the words.
    while (ShellStep() != 0) fuzz::CheckIdle("a console pass");
    fuzz::CheckIdle("the end of the console session");
    RemoveWrittenFiles();
    ProvideFiles();
    return 0;
}
