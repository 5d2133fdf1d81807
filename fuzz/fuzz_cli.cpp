// The command line: argument vectors built from the input out of a table of
// words (options, numbers, and names of files that are missing, empty, odd,
// linked or the same), run through RunCommandLine as main runs it, in a
// private folder set up afresh for every input. The rest of the input is the
// contents of one PGN file there. Invariants: the call returns (no crash, no
// exit) with a documented status, 0, 1 or 2; nothing in the folder changes
// but the file the command was asked to write; and status 0 from --makebook
// means that book exists and starts with a book header.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "harness.h"

namespace {

namespace fs = std::filesystem;

// ---- The words -----------------------------------------------------------------
// Extend this table as the command line grows: every entry is a word the
// fuzzer may put anywhere in the vector (the first argument is always drawn
// from the options, as main takes only a leading option to the command line).
// The command line runs in the private folder, so every word that the
// program takes as a name (a number too) names a file there; none leads out.

enum class Role { kOption, kNumber, kName };

struct Word {
    const char* text;
    Role role;  // only an option may stand first
};

const std::string kLongName = std::string(300, 'n') + ".skb";

const std::vector<Word> kWords = {
    // Options, today's and those on their way.
    {"--makebook", Role::kOption},
    {"--help", Role::kOption},
    {"-h", Role::kOption},
    {"--version", Role::kOption},
    {"--bench", Role::kOption},
    {"--epd", Role::kOption},
    {"--min-elo", Role::kOption},
    {"--classic", Role::kOption},
    {"--ply", Role::kOption},
    {"-", Role::kOption},
    {"--", Role::kOption},
    {"-x", Role::kOption},
    {"--makebook=game.pgn", Role::kOption},
    {"--MAKEBOOK", Role::kOption},
    {"--jobs", Role::kOption},
    {"--memory", Role::kOption},
    {"--format", Role::kOption},
    {"--min-game", Role::kOption},
    {"--min-score", Role::kOption},
    {"--only-white", Role::kOption},
    {"--only-black", Role::kOption},
    {"--uniform", Role::kOption},
    {"--merge-book", Role::kOption},
    {"--book-info", Role::kOption},
    {"--book-dump", Role::kOption},
    {"--join-counts", Role::kOption},
    {"--color", Role::kOption},
    {"polyglot", Role::kNumber},
    {"native", Role::kNumber},
    {"counts", Role::kNumber},
    {"white", Role::kNumber},
    {"black", Role::kNumber},
    // Numbers, good and bad.
    {"0", Role::kNumber},
    {"1", Role::kNumber},
    {"3", Role::kNumber},
    {"20", Role::kNumber},
    {"-1", Role::kNumber},
    {"2147483647", Role::kNumber},
    {"2147483648", Role::kNumber},
    {"99999999999", Role::kNumber},
    {"0x10", Role::kNumber},
    {"007", Role::kNumber},
    {"3.5", Role::kNumber},
    {"1e3", Role::kNumber},
    {" 5", Role::kNumber},
    {"", Role::kNumber},
    // Files: a good PGN, the fuzzed one, an empty one, a link, a folder,
    // missing names, a book, a short book, and names no file can have here.
    {"game.pgn", Role::kName},
    {"fuzz.pgn", Role::kName},
    {"empty.pgn", Role::kName},
    {"link.pgn", Role::kName},
    {"dir", Role::kName},
    {"dir/", Role::kName},
    {".", Role::kName},
    {"./game.pgn", Role::kName},
    {"game.pgn/", Role::kName},
    {"missing.pgn", Role::kName},
    {"book.skb", Role::kName},
    {"short.skb", Role::kName},
    {"out.skb", Role::kName},
    {"poly.bin", Role::kName},
    {"out.bin", Role::kName},
    {"out.counts", Role::kName},
    {"program", Role::kName},
    {"nodir/out.skb", Role::kName},
    {"a b.skb", Role::kName},
    {kLongName.c_str(), Role::kName},
};

// The file a command line asks to have written, read by the rules of the
// --makebook syntax ("--makebook [OPTION]... PGN... BOOK [PLY]", options
// anywhere after --makebook, those of kValued taking the next word) and of
// "--merge-book IN1 IN2 OUT" and "--join-counts COUNTS... OUT"; empty when
// it asks for none (--book-info and --book-dump write nothing). Written
// apart from cli.cpp on purpose, and the one place to change when that
// syntax changes.
bool AllDigits(const char* text) {
    if (text[0] == '\0') return false;
    for (const char* p = text; *p != '\0'; ++p)
        if (*p < '0' || *p > '9') return false;
    return true;
}

constexpr std::array<const char*, 8> kValued = {"--ply",      "--min-elo",   "--jobs", "--memory",
                                                "--format",   "--min-game",  "--min-score", "--color"};

bool TakesValue(const char* option) {
    for (const char* v : kValued)
        if (std::strcmp(option, v) == 0) return true;
    return false;
}

std::string FileAskedToWrite(const std::vector<const char*>& args) {
    if (args.size() < 2) return {};
    if (std::strcmp(args[1], "--merge-book") == 0) return args.size() == 5 ? args[4] : std::string();
    if (std::strcmp(args[1], "--join-counts") == 0) {
        // Names, options (those of kValued with their word) anywhere; the last name is written.
        std::string last;
        for (size_t i = 2; i < args.size(); ++i) {
            if (TakesValue(args[i])) {
                ++i;
            } else if (args[i][0] != '-' || args[i][1] == '\0') {
                last = args[i];
            }
        }
        return last;
    }
    if (std::strcmp(args[1], "--makebook") != 0) return {};
    std::vector<const char*> names;
    for (size_t i = 2; i < args.size(); ++i) {
        const char* a = args[i];
        if (TakesValue(a)) {
            ++i;  // its value
        } else if (a[0] != '-' || a[1] == '\0') {
            names.push_back(a);  // "-" is standard input, a name like the others
        }
    }
    if (names.size() >= 3 && AllDigits(names.back())) names.pop_back();
    return names.size() >= 2 ? names.back() : std::string();
}

bool IsMakebook(const std::vector<const char*>& args) {
    return args.size() >= 2 && std::strcmp(args[1], "--makebook") == 0;
}

// ---- The private folder ------------------------------------------------------------

const std::string& Folder() {
    static const std::string folder = fuzz::ScratchPath("cli");
    return folder;
}

void WriteFile(const std::string& name, const std::string& bytes) {
    fuzz::WriteScratch(Folder() + "/" + name, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

const char* const kGame =
    "[Event \"a\"]\n[White \"w\"]\n[Black \"b\"]\n[Result \"1-0\"]\n\n"
    "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 1-0\n\n"
    "[Event \"b\"]\n[Result \"*\"]\n\n1. d4 d5 2. c4 e6 *\n";

void SetUpFolder(const uint8_t* pgn, size_t pgn_size) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(Folder(), ec)) fs::remove_all(entry.path(), ec);
    WriteFile("game.pgn", kGame);
    fuzz::WriteScratch(Folder() + "/fuzz.pgn", pgn, pgn_size);
    WriteFile("empty.pgn", "");
    WriteFile("book.skb", std::string("[Book IO Version: 3.00]") + std::string(2 * BOOK_RECORD_SIZE, '\x01'));
    WriteFile("short.skb", "[Book IO");
    // A Polyglot book of three entries in key order, and a program.
    std::string poly;
    for (int e = 1; e <= 3; ++e) {
        std::string entry(16, '\0');
        entry[0] = static_cast<char>(0x20 * e);
        entry[9] = '\x1c';
        entry[11] = '\x01';
        poly += entry;
    }
    WriteFile("poly.bin", poly);
    WriteFile("program", std::string("\x7f" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0", 16));
    fs::create_directory(Folder() + "/dir", ec);
    fs::create_symlink("game.pgn", Folder() + "/link.pgn", ec);
}

// What the folder holds: each entry's kind and contents (a link's target).
using Contents = std::map<std::string, std::string>;

Contents Snapshot() {
    Contents c;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(Folder(), ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const fs::path& p = it->path();
        const fs::file_status s = fs::symlink_status(p, ec);
        std::string what;
        if (fs::is_symlink(s)) {
            what = "link:" + fs::read_symlink(p, ec).string();
        } else if (fs::is_directory(s)) {
            what = "folder";
        } else {
            std::FILE* f = std::fopen(p.c_str(), "rb");
            what = "file:";
            if (f != nullptr) {
                std::array<char, 4096> chunk{};
                for (size_t n; (n = std::fread(chunk.data(), 1, chunk.size(), f)) > 0;) what.append(chunk.data(), n);
                std::fclose(f);
            }
        }
        c[p.string()] = what;
    }
    return c;
}

// The path a name ends up at, links followed, for comparing with the entries.
std::string Resolved(const std::string& name) {
    if (name.empty()) return {};
    std::error_code ec;
    const fs::path p = fs::weakly_canonical(fs::path(Folder()) / name, ec);
    return ec ? std::string() : p.string();
}

std::string Canonical(const std::string& path) {
    std::error_code ec;
    const fs::path p = fs::weakly_canonical(path, ec);
    return ec ? path : p.string();
}

// Standard error carries the command line's messages; silenced around the
// call (libFuzzer's own report goes to the same descriptor) unless
// SKERRY_FUZZ_VERBOSE is set.
int saved_stderr = -1;
int null_fd = -1;
std::string start_folder;

void Silence(bool on) {
    if (std::getenv("SKERRY_FUZZ_VERBOSE") != nullptr || null_fd < 0) return;
    std::fflush(stderr);
    dup2(on ? null_fd : saved_stderr, 2);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::InitOnce();
    std::error_code ec;
    fs::create_directories(Folder(), ec);
    if (ec) fuzz::Fail("start-up", "cannot create the private folder");
    start_folder = fs::current_path(ec).string();
    if (ec) fuzz::Fail("start-up", "cannot tell the start folder");
    // A "-" for standard input must find its end at once, not a terminal.
    null_fd = open("/dev/null", O_RDWR);
    if (null_fd < 0 || dup2(null_fd, 0) < 0) fuzz::Fail("start-up", "cannot give the command line an empty input");
    saved_stderr = dup(2);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    fuzz::ResetPerInput();
    static const std::vector<size_t> options = [] {
        std::vector<size_t> v;
        for (size_t i = 0; i < kWords.size(); ++i)
            if (kWords[i].role == Role::kOption) v.push_back(i);
        return v;
    }();

    // Byte 0: how many words (1 to 8); then one byte per word; the rest is fuzz.pgn.
    const size_t count = 1 + data[0] % 8;
    std::vector<std::string> words = {"skerryhollow"};
    size_t at = 1;
    for (size_t k = 0; k < count && at < size; ++k, ++at) {
        const Word& w = kWords[k == 0 ? options[data[at] % options.size()] : data[at] % kWords.size()];
        words.push_back(w.text);
    }
    if (words.size() < 2) return 0;
    std::vector<const char*> args;
    for (const std::string& w : words) args.push_back(w.c_str());
    SetUpFolder(data + at, size - at);
    const Contents before = Snapshot();
    const std::string asked = FileAskedToWrite(args);
    const std::string asked_at = Resolved(asked);

    std::vector<char*> argv;
    for (const char* a : args) argv.push_back(const_cast<char*>(a));
    argv.push_back(nullptr);
    // In the folder only for the call: libFuzzer's own paths are relative
    // to where it was started.
    if (chdir(Folder().c_str()) != 0) fuzz::Fail("the command line", "cannot enter the private folder");
    Silence(true);
    const int status = RunCommandLine(static_cast<int>(args.size()), argv.data());
    Silence(false);
    if (chdir(start_folder.c_str()) != 0) fuzz::Fail("the command line", "cannot go back to the start folder");
    std::fflush(stdout);

    if (status != 0 && status != 1 && status != 2) fuzz::Fail("the command line", "an undocumented exit status");
    const Contents after = Snapshot();
    for (const auto& [path, what] : before) {
        const auto it = after.find(path);
        const bool same = it != after.end() && it->second == what;
        if (!same && Canonical(path) != asked_at) fuzz::Fail("the command line", ("changed " + path).c_str());
    }
    for (const auto& [path, what] : after)
        if (before.count(path) == 0 && Canonical(path) != asked_at)
            fuzz::Fail("the command line", ("created " + path).c_str());
    if (status == 0 && IsMakebook(args)) {
        // A native book starts with its header, a counts file with its
        // name; a Polyglot book is whole entries.
        std::string bytes;
        for (const auto& [path, what] : after)
            if (Canonical(path) == asked_at) bytes = what;
        const std::string_view body = bytes.rfind("file:", 0) == 0 ? std::string_view(bytes).substr(5) : "";
        const bool ok = body.rfind("[Book IO Version: ", 0) == 0 || body.rfind("PGCOUNTS", 0) == 0 ||
                        (!body.empty() && body.size() % POLYGLOT_ENTRY_SIZE == 0);
        if (!ok) fuzz::Fail("--makebook", "status 0 without a book written");
    }
    fuzz::CheckIdle("the command line");
    return 0;
}
