// Turns an ECO line file (entries of a code, a quoted name and a move text
// ending in '*', as in Debian's scid-data) into PGN games for the book
// compiler: one game per line, in file order.
//
// Usage: skerry_eco2pgn INPUT.eco OUTPUT.pgn
//
// Every line runs from the initial position, so a position that several
// lines pass through gets one record per line in the compiled book: main
// lines weigh more than side lines without any weighting of our own.
//
// Each line is replayed on the engine's own board: every word must name
// exactly one legal move, and it is written as that move's SAN, which the
// engine's SAN reader reads back as the same move (it passes over a pinned
// rival piece). The tool refuses input it does not understand (a word that is no legal move,
// an entry without its closing '*') so that a changed source file is
// noticed, not half-read.
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "board.h"
#include "bookmaker.h"

namespace {

constexpr std::size_t kLineWidth = 79;  // PGN export lines stay below 80 characters

struct Entry {
    std::string code;
    std::string name;
    std::vector<std::string> moves;
    int line = 0;  // where the entry starts, for messages
};

bool ReadAll(const char* path, std::string& text) {
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return false;
    char buffer[1 << 16];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, got);
    const bool ok = std::ferror(f) == 0;
    std::fclose(f);
    return ok;
}

// The text without its comment lines (first non-blank character '#');
// line ends stay so that messages can give line numbers.
std::string WithoutComments(const std::string& text) {
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::size_t first = pos;
        while (first < end && (text[first] == ' ' || text[first] == '\t')) ++first;
        if (first >= end || text[first] != '#') out.append(text, pos, end - pos);
        out += '\n';
        pos = end + 1;
    }
    return out;
}

bool IsEcoCode(const std::string& w) {
    // A00 .. E99, then an optional extension letter and an optional digit 1-4.
    if (w.size() < 3 || w.size() > 5) return false;
    if (w[0] < 'A' || w[0] > 'E' || !std::isdigit(static_cast<unsigned char>(w[1])) ||
        !std::isdigit(static_cast<unsigned char>(w[2])))
        return false;
    if (w.size() >= 4 && (w[3] < 'a' || w[3] > 'z')) return false;
    if (w.size() == 5 && (w[4] < '1' || w[4] > '4')) return false;
    return true;
}

bool IsFile(char c) { return c >= 'a' && c <= 'h'; }
bool IsRank(char c) { return c >= '1' && c <= '8'; }

// Standard algebraic notation as the engine's SAN reader takes it.
bool IsSanMove(std::string w) {
    while (!w.empty() && (w.back() == '+' || w.back() == '#')) w.pop_back();
    if (w == "O-O" || w == "O-O-O") return true;
    std::size_t i = 0;
    const bool piece = !w.empty() && std::strchr("KQRBN", w[0]) != nullptr;
    if (piece) ++i;
    // What stands before the destination: up to a file, a rank and an 'x'.
    std::string rest = w.substr(i);
    std::string promotion;
    const std::size_t eq = rest.find('=');
    if (eq != std::string::npos) {
        promotion = rest.substr(eq + 1);
        rest = rest.substr(0, eq);
        if (piece || promotion.size() != 1 || std::strchr("QRBN", promotion[0]) == nullptr) return false;
    }
    if (rest.size() < 2 || !IsFile(rest[rest.size() - 2]) || !IsRank(rest.back())) return false;
    std::string prefix = rest.substr(0, rest.size() - 2);
    if (!prefix.empty() && prefix.back() == 'x') prefix.pop_back();
    if (prefix.size() > 2) return false;
    if (!piece) {
        // A pawn: nothing before the destination, or its file before an 'x'.
        const bool capture = rest.size() > 2 && rest[rest.size() - 3] == 'x';
        return prefix.empty() || (capture && prefix.size() == 1 && IsFile(prefix[0]));
    }
    for (std::size_t k = 0; k < prefix.size(); ++k) {
        if (k == 0 && !(IsFile(prefix[0]) || IsRank(prefix[0]))) return false;
        if (k == 1 && !IsRank(prefix[1])) return false;
    }
    return true;
}

// Words of the text with the line each starts on; a quoted string is one word.
struct Word {
    std::string text;
    int line;
    bool quoted;
    bool unterminated;  // a quoted string that reached the end of its line
};

std::vector<Word> SplitWords(const std::string& text) {
    std::vector<Word> words;
    int line = 1;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
            ++i;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        Word w{{}, line, c == '"', false};
        if (w.quoted) {
            ++i;
            while (i < text.size() && text[i] != '"' && text[i] != '\n') w.text += text[i++];
            if (i < text.size() && text[i] == '"')
                ++i;
            else
                w.unterminated = true;
        } else {
            while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) w.text += text[i++];
        }
        words.push_back(w);
    }
    return words;
}

bool Fail(const char* path, int line, const std::string& what) {
    std::fprintf(stderr, "skerry_eco2pgn: %s:%d: %s\n", path, line, what.c_str());
    return false;
}

// Move text words of one entry: "12." or "12..." numbers (also glued to the
// move, "12.Nf3") and SAN moves. The moves count by their order alone (the
// engine's reader skips numbers too); a number that does not fit the moves
// before it is a slip in the source, counted and written out correctly.
int renumbered = 0;

bool AddMoveWord(const char* path, const Word& w, Entry& e) {
    std::string text = w.text;
    std::size_t digits = 0;
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
    if (digits > 0 && digits < text.size() && text[digits] == '.') {
        const int number = std::stoi(text.substr(0, digits));
        std::size_t dots = digits;
        while (dots < text.size() && text[dots] == '.') ++dots;
        const bool black = dots - digits == 3;
        if (dots - digits != 1 && !black) return Fail(path, w.line, "bad move number '" + w.text + "'");
        const int expected = static_cast<int>(e.moves.size()) / 2 + 1;
        const bool white_next = e.moves.size() % 2 == 0;
        if (number != expected || black == white_next) ++renumbered;
        text = text.substr(dots);
        if (text.empty()) return true;
    }
    if (!IsSanMove(text)) return Fail(path, w.line, "'" + w.text + "' is not a move");
    e.moves.push_back(text);
    return true;
}

bool ParseEntries(const char* path, const std::string& text, std::vector<Entry>& entries) {
    const std::vector<Word> words = SplitWords(WithoutComments(text));
    std::size_t i = 0;
    while (i < words.size()) {
        const Word& code = words[i];
        if (code.quoted || !IsEcoCode(code.text)) return Fail(path, code.line, "expected an ECO code, found '" + code.text + "'");
        if (i + 1 >= words.size() || !words[i + 1].quoted || words[i + 1].unterminated)
            return Fail(path, code.line, "entry " + code.text + " has no quoted name");
        Entry e{code.text, words[i + 1].text, {}, code.line};
        i += 2;
        bool closed = false;
        while (i < words.size()) {
            const Word& w = words[i++];
            if (!w.quoted && w.text == "*") {
                closed = true;
                break;
            }
            if (w.quoted || !AddMoveWord(path, w, e)) {
                if (w.quoted) Fail(path, w.line, "entry " + e.code + " runs into another name");
                return false;
            }
        }
        if (!closed) return Fail(path, e.line, "entry " + e.code + " does not end with '*'");
        entries.push_back(std::move(e));
    }
    return true;
}

std::string WithoutMarks(std::string w) {
    while (!w.empty() && (w.back() == '+' || w.back() == '#')) w.pop_back();
    return w;
}

int PieceOfLetter(char c) {
    switch (c) {
        case 'K': return KING;
        case 'Q': return QUEEN;
        case 'R': return ROOK;
        case 'B': return BISHOP;
        case 'N': return KNIGHT;
        default: return EMPTY;
    }
}

// The move a SAN word names: the one legal move with the word's piece,
// destination and promotion whose origin fits what the word gives of it.
// The source is not always exact SAN, so more of the origin than SAN needs
// (Nbd2 for Nd2) and a missing or stray capture or check mark (Nbd7 for a
// recapture) are taken; the move is then written as proper SAN. 0 when no
// legal move fits or more than one does.
int32_t MoveOfWord(const std::string& word) {
    const std::string w = WithoutMarks(word);
    bool castle = false;
    bool long_castle = false;
    int piece = PAWN;
    int from_file = -1;
    int from_rank = -1;
    int to = -1;
    int promote = EMPTY;
    if (w == "O-O" || w == "O-O-O") {
        castle = true;
        long_castle = w.size() == 5;
    } else {
        std::string body = w;
        const std::size_t eq = body.find('=');
        if (eq != std::string::npos) {
            promote = PieceOfLetter(body[eq + 1]);
            body = body.substr(0, eq);
        }
        if (!body.empty() && PieceOfLetter(body[0]) != EMPTY) {
            piece = PieceOfLetter(body[0]);
            body = body.substr(1);
        }
        to = (body[body.size() - 2] - 'a') + 8 * (body[body.size() - 1] - '1');
        body = body.substr(0, body.size() - 2);
        if (!body.empty() && body.back() == 'x') body.pop_back();
        for (const char c : body) {
            if (IsFile(c)) from_file = c - 'a';
            if (IsRank(c)) from_rank = c - '1';
        }
    }
    ply = 0;
    GenerateMoves();
    int32_t found = 0;
    for (int i = list_start[0]; i < list_end[0]; ++i) {
        const Move m = move_list[static_cast<std::size_t>(i)].move;
        if (castle) {
            if (!(m.flags & FLAG_CASTLE) || (m.to < m.from) != long_castle) continue;
        } else {
            if (m.flags & FLAG_CASTLE) continue;
            if (board[m.from].piece != piece || m.to != to) continue;
            if (from_file >= 0 && m.from % 8 != from_file) continue;
            if (from_rank >= 0 && m.from / 8 != from_rank) continue;
            if (((m.flags & FLAG_PROMOTE) ? m.promote : EMPTY) != promote) continue;
        }
        if (!IsLegalMove(m.id())) continue;
        if (found != 0) return 0;  // the word fits two moves
        found = m.id();
    }
    return found;
}

// The move the engine's reader takes a word for (0 for none).
int32_t ReaderMove(const std::string& word) {
    if (word.size() > 7) return 0;  // the reader's word buffer holds 7 characters
    std::array<char, 256> text{};
    std::memcpy(text.data(), word.c_str(), word.size() + 1);
    std::array<char, 8> coordinates{};
    ParseSanMove(text.data(), coordinates.data());
    if (coordinates[0] == '\0') return 0;
    return FindLegalMove(coordinates.data());
}

// The move's SAN, when the engine's reader takes it for that move.
bool ReaderForm(int32_t id, std::string& out) {
    std::array<char, SAN_SIZE> san_text{};
    MoveToSan(id, san_text.data());
    out = san_text.data();
    return ReaderMove(out) == id;
}

// Replays the entry's line from the initial position and rewrites each word
// as its move's SAN.
int corrected = 0;  // words that were not the move's SAN

bool ResolveLine(const char* path, Entry& e) {
    NewGame(0);
    bool ok = true;
    for (std::size_t k = 0; k < e.moves.size() && ok; ++k) {
        const int32_t id = MoveOfWord(e.moves[k]);
        std::string form;
        if (id == 0) {
            ok = Fail(path, e.line, "entry " + e.code + ": '" + e.moves[k] + "' is no legal move (half-move " +
                                        std::to_string(k + 1) + ")");
        } else if (!ReaderForm(id, form)) {
            ok = Fail(path, e.line, "entry " + e.code + ": no form of '" + e.moves[k] + "' reads back as that move");
        } else {
            if (WithoutMarks(form) != WithoutMarks(e.moves[k])) ++corrected;
            e.moves[k] = form;
            MakeMove(id);
        }
    }
    NewGame(0);
    return ok;
}

// A tag value with PGN's escapes for '\' and '"'.
std::string TagValue(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out;
}

// One game: tags, then the moves with their numbers, wrapped below 80
// columns. The comment right after the last move ends the move text for the
// engine's reader (which does not take '*' as an end); other PGN readers see
// an ordinary comment and the result '*'.
void WriteGame(std::FILE* out, const Entry& e) {
    std::fprintf(out, "[Event \"ECO %s\"]\n", e.code.c_str());
    std::fprintf(out, "[ECO \"%s\"]\n", e.code.c_str());
    std::fprintf(out, "[Opening \"%s\"]\n", TagValue(e.name).c_str());
    std::fprintf(out, "[Result \"*\"]\n\n");
    std::string line;
    auto put = [&](const std::string& word) {
        if (!line.empty() && line.size() + 1 + word.size() > kLineWidth) {
            std::fprintf(out, "%s\n", line.c_str());
            line.clear();
        }
        if (!line.empty()) line += ' ';
        line += word;
    };
    for (std::size_t k = 0; k < e.moves.size(); ++k) {
        if (k % 2 == 0) put(std::to_string(k / 2 + 1) + ".");
        put(e.moves[k]);
    }
    put("{" + e.code + "}");
    put("*");
    std::fprintf(out, "%s\n\n", line.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: skerry_eco2pgn INPUT.eco OUTPUT.pgn\n");
        return 2;
    }
    std::string text;
    if (!ReadAll(argv[1], text)) {
        std::fprintf(stderr, "skerry_eco2pgn: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<Entry> entries;
    if (!ParseEntries(argv[1], text, entries)) return 1;
    InitRays();
    InitKeys();
    for (Entry& e : entries)
        if (!ResolveLine(argv[1], e)) return 1;

    std::FILE* out = std::fopen(argv[2], "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "skerry_eco2pgn: cannot write %s\n", argv[2]);
        return 1;
    }
    int games = 0;
    long long moves = 0;
    for (const Entry& e : entries) {
        // The start position itself has no move to record.
        if (e.moves.empty()) continue;
        WriteGame(out, e);
        ++games;
        moves += static_cast<long long>(e.moves.size());
    }
    const bool ok = std::ferror(out) == 0;
    if (std::fclose(out) != 0 || !ok) {
        std::fprintf(stderr, "skerry_eco2pgn: cannot write %s\n", argv[2]);
        std::remove(argv[2]);
        return 1;
    }
    std::printf("%s: %d lines, %lld half-moves (%d move numbers and %d moves corrected)\n", argv[2], games, moves,
                renumbered, corrected);
    return 0;
}
