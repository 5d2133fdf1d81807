// Expected texts for console transcripts: banner, start-up and exit lines,
// board diagrams, hash keys from the key tables, and masking of the figures
// that depend on the clock.
#ifndef SKERRY_TEST_SHELL_UTIL_H
#define SKERRY_TEST_SHELL_UTIL_H

#include <array>
#include <cstdint>
#include <regex>
#include <sstream>
#include <string>

#include "test_util.h"

namespace shelltest {

inline const std::string kPrompt = "Skerryhollow> ";
inline const std::string kExitLines = "Book memory freed.\nTransposition table memory freed.\n";
inline const std::string kNoIni = "No skerryhollow_5_00.ini file found - setting INI keys to default values.\n";
inline const std::string kIniFound = "skerryhollow_5_00.ini found. Loading engine attributes.\n";

// Ranks 8 down to 1, files a to h: upper case White, lower case Black, '.' empty.
using Ranks = std::array<const char*, 8>;

inline constexpr Ranks kInitialRanks = {"rnbqkbnr", "pppppppp", "........", "........",
                                        "........", "........", "PPPPPPPP", "RNBQKBNR"};
inline constexpr Ranks kEmptyRanks = {"........", "........", "........", "........",
                                      "........", "........", "........", "........"};
inline constexpr Ranks kBenchRanks = {".rb..rk.", "p....ppp", ".p.qp.n.", "...n..N.",
                                      "..pP....", "..P...P.", "PPQ..PBP", "R.B.R.K."};

inline std::string Banner() {
    return std::string("\nSKERRYHOLLOW\n------------\n") + "Version " + edition::kVersion + "\n" +
           edition::kBuildDate + " Build\n" +
           "Skerryhollow chess engine\n"
           "Plays at this prompt or under an xboard interface\n"
           "Written by the Skerryhollow developers\n"
           "Free to use, study and share\n"
           "\nType help for commands\n\n";
}

inline std::string TableLines(int mb) {
    return "Transposition table memory allocated.\nTable size: " + std::to_string(edition::TableSlots(mb)) +
           "\tTable memory footprint: " + std::to_string(mb) + " MB\n";
}

// The book lines when the configured book file does not exist.
inline std::string MissingBookLines(const std::string& name = "iccf10k.skb") {
    return "Openning book memory allocated.\nBook size: 1\tBook memory footprint: 0.00 MB\nBook file " + name +
           " not found.\n";
}

// Everything printed before the first prompt when no ini file and no book exist.
inline std::string Startup() { return Banner() + kNoIni + TableLines(4) + MissingBookLines(); }

// `n` prompts in a row: the output of n words that print nothing.
inline std::string Prompts(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += kPrompt;
    return s;
}

inline std::string Diagram(const Ranks& ranks) {
    std::string s = "\n\n";
    for (int r = 0; r < 8; ++r) {
        s += '\t';
        s += static_cast<char>('0' + 8 - r);
        s += "  ";
        for (int f = 0; f < 8; ++f) {
            s += ranks[r][f];
            s += ' ';
        }
        s += "\n";
    }
    return s + "\n\t   a b c d e f g h\n\n\n";
}

// The key of a position from the key tables (XOR of the occupied squares,
// en-passant and castling entries, and the side key for Black to move).
// Needs the key tables built (testutil::ResetEngine).
inline uint64_t KeyOf(const Ranks& ranks, int side, int castle, int ep) {
    uint64_t key = 0;
    for (int r = 0; r < 8; ++r) {
        for (int f = 0; f < 8; ++f) {
            const char c = ranks[r][f];
            if (c == '.') continue;
            const bool black = c >= 'a';
            const char upper = black ? static_cast<char>(c - 32) : c;
            const int piece = static_cast<int>(std::string(PIECE_LETTERS).find(upper));
            key ^= piece_keys[piece][black ? 1 : 0][8 * (7 - r) + f];
        }
    }
    key ^= ep_keys[ep] ^ castle_keys[castle];
    if (side == BLACK) key ^= side_key;
    return key;
}

inline std::string ZobristLine(uint64_t key) { return "\nZobrist key: " + std::to_string(key) + "\n"; }

// Replaces the clock-dependent figures of search and compiler output by "T":
// the book probe time, each iteration's time column, the execution time
// with its rate, and the compiler's elapsed seconds.
inline std::string MaskTimes(const std::string& text) {
    static const std::regex book(R"((.*Book) +\d[\d.e+-]*)");
    static const std::regex iteration(R"((^[ \d]\d  )(.{5})(.*))");
    static const std::regex execution(R"(Execution time: \S+ seconds, \S+ nodes per second)");
    static const std::regex parsed(R"((Successfully parsed \d+ games in )\S+( seconds\.))");
    static const std::regex perft(R"((Nodes searched: \d+ )\(.*\))");
    std::istringstream in(text);
    std::string out;
    std::string line;
    while (std::getline(in, line)) {
        if (std::regex_match(line, book)) {
            line = std::regex_replace(line, book, "$1 T");
        } else if (std::regex_match(line, iteration)) {
            line = std::regex_replace(line, iteration, "$1T$3");
        } else if (std::regex_match(line, execution)) {
            line = "Execution time: T";
        } else {
            line = std::regex_replace(line, parsed, "$1T$2");
            line = std::regex_replace(line, perft, "$1(T)");
        }
        out += line;
        if (!in.eof()) out += "\n";
    }
    return out;
}

}  // namespace shelltest

#endif  // SKERRY_TEST_SHELL_UTIL_H
