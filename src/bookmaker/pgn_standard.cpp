// The standard PGN reader: the import format as real files write it (tags,
// comments, variations, annotations, set-up positions, the spellings of
// moves beside strict SAN). It streams its input through the input reader
// and keeps nothing of a game but a few tag values, so its memory does not
// grow with the input.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "board.h"
#include "book_internal.h"

namespace {

// Longer move words are unreadable; they are kept (and shown) cut to this.
constexpr std::size_t kWordMax = 24;
// Tag names longer than any tag the reader looks at are cut.
constexpr std::size_t kTagNameMax = 15;
// A FEN record is well under this; a longer value is a bad set-up.
constexpr std::size_t kTagValueMax = 127;

// The bytes that end a move word besides blanks and control characters.
constexpr bool EndsWord(int c) {
    return c <= ' ' || c == '{' || c == '}' || c == '(' || c == ')' || c == '[' || c == ']' || c == ';' ||
           c == '$' || c == '"';
}

constexpr bool IsDigit(int c) { return c >= '0' && c <= '9'; }
constexpr bool IsPieceLetter(int c) { return c == 'K' || c == 'Q' || c == 'R' || c == 'B' || c == 'N'; }
constexpr bool IsPromotionLetter(int c) {
    return c == 'Q' || c == 'R' || c == 'B' || c == 'N' || c == 'q' || c == 'r' || c == 'b' || c == 'n';
}
constexpr char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Marks after a move that say nothing about it: check and mate, suffix
// annotations (!, ?, !!, ?!, ...), evaluation glyphs written in ASCII (=, +-,
// -+) and any non-ASCII glyph (‼, ⩲, ∞, ...) glued to the move.
constexpr bool IsTrailingMark(unsigned char c) {
    return c == '+' || c == '#' || c == '!' || c == '?' || c == '=' || c == '-' || c >= 0x80;
}

using Word = std::array<char, kWordMax + 1>;

// The tags a game keeps while it is read.
struct Tags {
    std::array<char, kTagValueMax + 1> fen{};
    bool has_fen = false;
    bool fen_too_long = false;
    bool setup_off = false;  // [SetUp "0"]
    long long white_elo = -1;
    long long black_elo = -1;
    book_io::GameOutcome result = book_io::GameOutcome::kNone;
};

long long RatingOf(std::string_view value) {
    long long v = 0;
    return ParseDecimal(value, v) && v >= 0 ? v : -1;
}

class Reader {
public:
    Reader(book_io::PgnInput& in, int ply_limit, int min_elo, book_io::GameCounts& counts, book_io::GameSink& sink,
           book_io::EventLog& events)
        : in_(in), ply_limit_(ply_limit), min_elo_(min_elo), counts_(counts), sink_(sink), events_(events) {}

    void Run() {
        SkipByteOrderMark();
        bool line_start = true;
        bool line_blank = true;
        for (;;) {
            const int c = in_.Get();
            if (c == EOF) break;
            if (c == '\n') {
                if (line_blank && tags_seen_) blank_after_tags_ = true;
                line_start = line_blank = true;
                continue;
            }
            if (c <= ' ') continue;
            const bool at_line_start = line_start;
            line_start = line_blank = false;
            switch (c) {
                case '%':
                    // An escape line: for other programs, ignored to its end.
                    if (at_line_start) in_.SkipLine();
                    break;
                case '{':
                    // Comments do not nest: the first '}' ends one, as the
                    // standard has it.
                    in_.SkipPast('}');
                    break;
                case ';':
                    in_.SkipLine();
                    break;
                case '$':
                    while (IsDigit(in_.Peek())) in_.Get();
                    break;
                case '(':
                    Begin();
                    in_movetext_ = true;
                    ++variation_depth_;
                    break;
                case ')':
                    if (variation_depth_ > 0) --variation_depth_;
                    break;
                case '[':
                    // Tags after moves, or after a blank line that followed
                    // tags, belong to the next game (a game without a result).
                    if (started_ && (in_movetext_ || blank_after_tags_)) Finish();
                    Begin();
                    ReadTag();
                    tags_seen_ = true;
                    blank_after_tags_ = false;
                    break;
                case ']':
                case '}':
                case '"':
                    break;
                default:
                    ReadWord(c);
                    break;
            }
        }
        if (started_) Finish();
        NewGame(0);
    }

private:
    void SkipByteOrderMark() {
        if (in_.Peek() != 0xEF) return;
        in_.Get();
        if (in_.Peek() == 0xBB) in_.Get();
        if (in_.Peek() == 0xBF) in_.Get();
    }

    void Begin() {
        if (started_) return;
        started_ = true;
        in_movetext_ = false;
        set_up_ = false;
        recording_ = false;
        tags_seen_ = false;
        blank_after_tags_ = false;
        variation_depth_ = 0;
        plies_ = 0;
        tags_ = Tags{};
        ++game_;
        NewGame(0);
    }

    void Finish(book_io::GameOutcome termination = book_io::GameOutcome::kNone) {
        if (!set_up_) SetUp();
        sink_.EndGame(book_io::GameEnd{tags_.result, termination});
        started_ = false;
        ++counts_.read;
        events_.Parsed();
    }

    // A tag pair from just after its '[': the name, the string value with
    // its escapes (\" and \\), up to the closing ']'. A tag cut by a line end
    // ends there.
    void ReadTag() {
        std::array<char, kTagNameMax + 1> name{};
        std::size_t name_len = 0;
        int c = in_.Peek();
        while (c == ' ' || c == '\t') {
            in_.Get();
            c = in_.Peek();
        }
        while (c != EOF && c > ' ' && c != '"' && c != ']') {
            if (name_len < kTagNameMax) name[name_len++] = static_cast<char>(c);
            in_.Get();
            c = in_.Peek();
        }
        while (c == ' ' || c == '\t') {
            in_.Get();
            c = in_.Peek();
        }
        std::array<char, kTagValueMax + 1> value{};
        std::size_t value_len = 0;
        bool too_long = false;
        if (c == '"') {
            in_.Get();
            for (c = in_.Peek(); c != EOF && c != '\n'; c = in_.Peek()) {
                in_.Get();
                if (c == '"') break;
                if (c == '\\') {
                    const int next = in_.Peek();
                    if (next == '"' || next == '\\') c = in_.Get();
                }
                if (value_len < kTagValueMax) {
                    value[value_len++] = static_cast<char>(c);
                } else {
                    too_long = true;
                }
            }
        }
        for (c = in_.Peek(); c != EOF && c != '\n'; c = in_.Peek()) {
            in_.Get();
            if (c == ']') break;
        }
        const std::string_view tag(name.data(), name_len);
        const std::string_view text(value.data(), value_len);
        if (tag == "FEN") {
            tags_.has_fen = true;
            tags_.fen_too_long = too_long;
            tags_.fen = value;
        } else if (tag == "SetUp") {
            tags_.setup_off = text == "0";
        } else if (tag == "WhiteElo") {
            tags_.white_elo = RatingOf(text);
        } else if (tag == "BlackElo") {
            tags_.black_elo = RatingOf(text);
        } else if (tag == "Result") {
            tags_.result = book_io::OutcomeOfWord(text);
        }
    }

    // At the game's first move (or its end): the filter, then the position
    // the moves start from.
    void SetUp() {
        set_up_ = true;
        if (min_elo_ > 0 && (tags_.white_elo < min_elo_ || tags_.black_elo < min_elo_)) return;
        ++counts_.kept;
        recording_ = true;
        // A FEN tag sets the position up unless SetUp says "0": files often
        // leave SetUp out, and no reader takes such a FEN for a comment.
        if (!tags_.has_fen || tags_.setup_off) return;
        FenRecord record{};
        const FenError error = tags_.fen_too_long ? FenError::kFieldCount : CheckFen(tags_.fen.data(), record);
        if (error != FenError::kNone || SetFen(tags_.fen.data()) == 0) {
            events_.BadSetup(game_, FenErrorText(error));
            ++counts_.cut_short;
            recording_ = false;
        }
    }

    void ReadWord(int first) {
        Word word{};
        std::size_t len = 0;
        bool too_long = false;
        word[len++] = static_cast<char>(first);
        for (int c = in_.Peek(); c != EOF && !EndsWord(c); c = in_.Peek()) {
            in_.Get();
            if (len < kWordMax) {
                word[len++] = static_cast<char>(c);
            } else {
                too_long = true;
            }
        }
        Begin();
        in_movetext_ = true;
        if (variation_depth_ > 0) return;  // the book holds the main line
        const std::string_view w(word.data(), len);
        const book_io::GameOutcome termination = book_io::OutcomeOfWord(w);
        if (termination != book_io::GameOutcome::kNone) {
            Finish(termination);
            return;
        }
        if (!set_up_) SetUp();
        if (!recording_) return;

        // A move number (12. or 12...) alone or glued to its move; digits
        // without a dot are a number whose dot was left out.
        std::size_t start = 0;
        while (start < len && IsDigit(word[start])) ++start;
        if (start == len) return;
        if (word[start] == '.' || start == 0) {
            while (start < len && word[start] == '.') ++start;
        } else {
            start = 0;  // 0-0 and the like
        }
        if (start == len) return;
        std::size_t end = len;
        std::string_view move(word.data() + start, end - start);
        // Null moves end the game's records: the position after one is not
        // a position of the game as played.
        if (move == "--" || move == "Z0") {
            recording_ = false;
            return;
        }
        while (end > start && IsTrailingMark(static_cast<unsigned char>(word[end - 1]))) --end;
        move = std::string_view(word.data() + start, end - start);
        if (move.empty()) return;  // an annotation standing apart (!, +-, =)
        const int32_t id = too_long ? 0 : MoveOfWord(move);
        if (id == 0) {
            if (too_long) word[kWordMax - 1] = word[kWordMax - 2] = word[kWordMax - 3] = '.';
            events_.Unreadable(game_, word.data() + start);
            ++counts_.cut_short;
            recording_ = false;
            return;
        }
        if (sink_.PlayAndKeep(id) == 0) {
            events_.Unreadable(game_, word.data() + start);
            ++counts_.cut_short;
            recording_ = false;
            return;
        }
        ++plies_;
        // A game that fills the undo history ends as if at the ply limit.
        if (plies_ > ply_limit_ || !HistoryHasRoom()) recording_ = false;
    }

    // The move a word names in the current position, 0 when none: coordinate
    // text (e2e4, e7e8q, e2-e4, Ng1-f3, d7d8R), else SAN with the promotion's
    // '=' optional (b8Q).
    static int32_t MoveOfWord(std::string_view w) {
        std::array<char, 8> text{};
        if (CoordinateText(w, text)) return GeneratedMoveOfText(text.data());

        std::array<char, kWordMax + 2> san{};
        std::size_t n = w.size();
        std::memcpy(san.data(), w.data(), n);
        if (n >= 3 && IsPromotionLetter(san[n - 1]) && (san[n - 2] == '1' || san[n - 2] == '8')) {
            san[n] = san[n - 1];
            san[n - 1] = '=';
            ++n;
        }
        // The standard reader words its own warning for an unreadable move.
        const int32_t id = ResolveSanMove(san.data(), SanMessages::kQuiet, MoveList::kUntouched);
        if (id == 0) return 0;
        // The piece on the origin must be the one the word names: a pawn for
        // a word that starts with a file, the king for castling.
        const int from = Move::FromId(id).from;
        const char lead = w[0];
        const int named = IsPieceLetter(lead) ? PieceOfLetter(lead) : (lead == 'O' || lead == '0' ? KING : PAWN);
        return board[from].piece == named ? id : 0;
    }

    // [piece letter] square ['-' | 'x'] square ['='] [promotion letter].
    static bool CoordinateText(std::string_view w, std::array<char, 8>& text) {
        std::size_t i = 0;
        const char piece = IsPieceLetter(w[0]) ? w[0] : '\0';
        if (piece != '\0') ++i;
        if (i + 4 > w.size() || !IsFileLetter(w[i]) || !IsRankDigit(w[i + 1])) return false;
        const std::size_t from_at = i;
        i += 2;
        if (w[i] == '-' || w[i] == 'x') ++i;
        if (i + 2 > w.size() || !IsFileLetter(w[i]) || !IsRankDigit(w[i + 1])) return false;
        const std::size_t to_at = i;
        i += 2;
        if (i < w.size() && w[i] == '=') ++i;
        char promote = '\0';
        if (i < w.size() && IsPromotionLetter(w[i])) promote = Lower(w[i++]);
        if (i != w.size()) return false;
        const int from = ParseSquare(w[from_at], w[from_at + 1]);
        if (board[from].colour != side_to_move) return false;
        if (piece != '\0' && board[from].piece != PieceOfLetter(piece)) return false;
        text[0] = w[from_at];
        text[1] = w[from_at + 1];
        text[2] = w[to_at];
        text[3] = w[to_at + 1];
        text[4] = promote;
        return true;
    }

    book_io::PgnInput& in_;
    int ply_limit_;
    int min_elo_;
    book_io::GameCounts& counts_;
    book_io::GameSink& sink_;
    book_io::EventLog& events_;

    int game_ = 0;  // number of the current game in this source
    bool started_ = false;
    bool in_movetext_ = false;
    bool tags_seen_ = false;
    bool blank_after_tags_ = false;
    bool set_up_ = false;
    bool recording_ = false;
    int variation_depth_ = 0;
    int plies_ = 0;
    Tags tags_;
};

// Past a tag pair from just after its '[', exactly as ReadTag passes it:
// up to its closing ']' (consumed) or the line end (left).
std::size_t PastTag(const unsigned char* t, std::size_t i, std::size_t n) {
    while (i < n && (t[i] == ' ' || t[i] == '\t')) ++i;
    while (i < n && t[i] > ' ' && t[i] != '"' && t[i] != ']') ++i;
    while (i < n && (t[i] == ' ' || t[i] == '\t')) ++i;
    if (i < n && t[i] == '"') {
        ++i;
        while (i < n && t[i] != '\n') {
            const unsigned char c = t[i++];
            if (c == '"') break;
            if (c == '\\' && i < n && (t[i] == '"' || t[i] == '\\')) ++i;
        }
    }
    while (i < n && t[i] != '\n') {
        if (t[i++] == ']') break;
    }
    return i;
}

std::size_t PastLine(const unsigned char* t, std::size_t i, std::size_t n) {
    const void* nl = std::memchr(t + i, '\n', n - i);
    return nl == nullptr ? n : static_cast<std::size_t>(static_cast<const unsigned char*>(nl) - t);
}

}  // namespace

namespace book_io {

// The reader carries only one thing from line to line: whether it is inside
// a brace comment (tags, ';' comments, escape lines and words end at the
// line end). So this follows Run over the text for that alone. A '[' right
// after a blank line outside a comment always begins a game, whatever came
// before (a game with moves or with tags and a blank line is finished
// there), and a reader started at that '[' reads the rest as the whole
// stream's reader does.
//
// Repair (speed): the bytes between the few that matter are passed over a
// table at a time, and a line is asked whether it was blank only when a
// '[' follows it, so that cutting the input costs little beside reading it.
namespace {

// Where the cuts of `t` are: the last game start after its first byte (0 when
// none), and whether its end lies inside a brace comment.
struct CutScan {
    std::size_t last_start = 0;
    bool ends_in_comment = false;
};

CutScan ScanCuts(const unsigned char* t, std::size_t n) {
    static constexpr std::array<bool, 256> kMatters = [] {
        std::array<bool, 256> m{};
        for (const unsigned char c : {'\n', '{', ';', '['}) m[c] = true;
        return m;
    }();
    std::size_t best = 0;
    std::size_t line_begin = 0;
    bool at_line_start = true;
    std::size_t i = 0;
    while (i < n) {
        if (at_line_start) {
            // An escape line: '%' first on its line (blanks before it).
            at_line_start = false;
            std::size_t j = i;
            while (j < n && t[j] <= ' ' && t[j] != '\n') ++j;
            if (j < n && t[j] == '%') {
                i = PastLine(t, j + 1, n);
                continue;
            }
        }
        while (i < n && !kMatters[t[i]]) ++i;
        if (i == n) break;
        switch (t[i++]) {
            case '\n': {
                if (i < n && t[i] == '[') {
                    std::size_t k = line_begin;
                    while (k < i - 1 && t[k] <= ' ') ++k;
                    if (k == i - 1) best = i;  // the line before was blank
                }
                line_begin = i;
                at_line_start = true;
                break;
            }
            case ';': i = PastLine(t, i, n); break;
            case '{': {
                const void* end = std::memchr(t + i, '}', n - i);
                if (end == nullptr) return CutScan{best, true};  // the rest is one comment
                i = static_cast<std::size_t>(static_cast<const unsigned char*>(end) - t) + 1;
                break;
            }
            default: i = PastTag(t, i, n); break;  // '['
        }
    }
    return CutScan{best, false};
}

}  // namespace

std::size_t LastGameStart(const unsigned char* t, std::size_t n) { return ScanCuts(t, n).last_start; }

// Text without a '{' opens no comment. Nor does text whose last brace is a
// '}': a comment opened before it ends at the first '}' after its '{'.
// Else the scan starts at the line of the first '{', where the state is the
// start's: outside a comment, at a line start.
bool EndsInComment(const unsigned char* t, std::size_t n) {
    const void* brace = std::memchr(t, '{', n);
    if (brace == nullptr) return false;
    std::size_t last = n;
    while (last > 0 && t[last - 1] != '{' && t[last - 1] != '}') --last;
    if (t[last - 1] == '}') return false;
    std::size_t line = static_cast<std::size_t>(static_cast<const unsigned char*>(brace) - t);
    while (line > 0 && t[line - 1] != '\n') --line;
    return ScanCuts(t + line, n - line).ends_in_comment;
}

void ReadStandardPgn(PgnInput& in, int ply_limit, int min_elo, GameCounts& counts, GameSink& sink, EventLog& events) {
    Reader reader(in, ply_limit, min_elo, counts, sink, events);
    reader.Run();
}

}  // namespace book_io
