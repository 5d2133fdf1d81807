// The refusal of a file given as a book, in the words the compiler's input
// check has for it, and the book's troubles kept for the xboard driver's
// user. xboard reads every line of the engine's, and one holding "not
// found" is a failed start to it: the lines told here never say so.
#include "book_notes.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "book.h"
#include "bookmaker.h"
#include "frontend.h"
#include "regular_file.h"

namespace {

constexpr int kMaxNotes = 4;
std::array<std::array<char, BOOK_NOTE_SIZE>, kMaxNotes> notes{};
int kept = 0;

// Bytes no text holds: control characters other than blank space. Random
// bytes have about one in eight of them, text none.
bool HoldsControlBytes(std::string_view head) {
    long long control = 0;
    for (const char ch : head) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') || c == 0x7F) ++control;
    }
    return control * 100 > static_cast<long long>(head.size());
}

// Text that reads as PGN: a tag pair or a first move number near its start.
bool LooksLikePgn(std::string_view head) {
    for (std::string_view mark : {"[Event ", "[White ", "[Site ", "1. ", "1.e4", "1.d4"})
        if (head.find(mark) != std::string_view::npos) return true;
    return false;
}

}  // namespace

void DescribeRefusedBook(const char* name, const char* path, char* out, std::size_t size) {
    static std::array<unsigned char, PGN_SNIFF_BYTES> head;
    long long got = 0;
    long long length = -1;
    if (std::FILE* f = OpenRegularFile(path, "rb"); f != nullptr) {
        got = static_cast<long long>(std::fread(head.data(), 1, head.size(), f));
        if (std::fseek(f, 0, SEEK_END) == 0) length = std::ftell(f);
        std::fclose(f);
    }
    if (got < POLYGLOT_ENTRY_SIZE) {
        std::snprintf(out, size, "%s is no opening book: it is too short for one (%lld bytes)", name, got);
        return;
    }
    const char* kind = NotPgnText(head.data(), got, length);
    if (kind == nullptr) {
        const std::string_view text(reinterpret_cast<const char*>(head.data()), static_cast<std::size_t>(got));
        if (HoldsControlBytes(text))
            std::snprintf(out, size, "%s is no opening book: it is binary data, not text", name);
        else if (LooksLikePgn(text))
            std::snprintf(out, size, "%s is no opening book: it is PGN text; compile it with --makebook", name);
        else
            std::snprintf(out, size, "%s is no opening book: it is text", name);
        return;
    }
    // The sniffer's verdict for sorted entries, which the book's own test
    // found no moves in.
    if (std::strcmp(kind, "a Polyglot opening book") == 0) kind = "no Polyglot book either: its entries name no moves";
    const bool compressed = std::strncmp(kind, "compressed", 10) == 0;
    std::snprintf(out, size, "%s is no opening book: it is %s%s", name, kind,
                  compressed ? ", and compile it with --makebook" : "");
}

void NoteBookTrouble(const char* line) {
    if (kept >= kMaxNotes || line == nullptr) return;
    std::snprintf(notes[static_cast<std::size_t>(kept++)].data(), BOOK_NOTE_SIZE, "%s", line);
}

void TellBookTrouble() {
    for (int i = 0; i < kept; ++i) std::printf("telluser %s\n", notes[static_cast<std::size_t>(i)].data());
    if (kept > 0) std::fflush(stdout);
    kept = 0;
}
