// The SAN resolver of both PGN readers and the console: one move word in
// standard algebraic notation turned into coordinate move text, and into
// the move it names, for the current position.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "board.h"
#include "bookmaker.h"
#include "book_internal.h"
#include "report.h"

namespace {

// ParseSanMove never looks further into a word than this.
constexpr int kMaxSanWord = 255;
constexpr int kResultArea = 8;

constexpr bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool OnBoard(int square) { return square >= 0 && square < 64; }

void WriteResult(int from, int to, char promote, char* result) {
    result[0] = FileLetter(from);
    result[1] = RankDigit(from);
    result[2] = FileLetter(to);
    result[3] = RankDigit(to);
    result[4] = promote;
}

// 1 when the move from `from` to `to` is a legal move of the side to move.
// It is made and taken back, so the position is as it was; ply 0's slice of
// the move stack is overwritten, which every caller regenerates anyway.
int MoveIsLegal(int from, int to, char promote) {
    std::array<char, kResultArea> text{};
    WriteResult(from, to, promote, text.data());
    const int32_t id = MatchTypedMove(text.data());
    return id != 0 && IsLegalMove(id) == 1 ? 1 : 0;
}

// The origin of a pawn push to `to`: one rank behind if a pawn (of either
// colour) stands there, else two.
// Repair: -1 (no move) when that square is off the board, which is never read.
int PushOrigin(int to) {
    const int step = side_to_move == WHITE ? -8 : 8;
    const int one = to + step;
    if (OnBoard(one) && board[one].piece == PAWN) return one;
    const int two = to + 2 * step;
    return OnBoard(two) ? two : -1;
}

// The piece a move word's first letter names. "P" names none: pawn moves
// are known by their file letter alone.
int PieceCode(char letter) { return letter == 'P' ? EMPTY : PieceOfLetter(letter); }

}  // namespace

int PieceReaches(int from, int to) {
    if (!OnBoard(from) || !OnBoard(to)) return 0;  // repair: squares off the board reach nothing
    const Cell origin = board[from];
    if (origin.colour == NO_COLOUR || origin.piece <= EMPTY || origin.piece > KING) return 0;
    if (board[to].colour == origin.colour) return 0;
    const int file = from % 8;
    if (origin.piece == PAWN) {
        if (origin.colour == WHITE) return (file != 0 && from + 7 == to) || (file != 7 && from + 9 == to) ? 1 : 0;
        return (file != 0 && from - 9 == to) || (file != 7 && from - 7 == to) ? 1 : 0;
    }
    for (int dir = 0; dir < direction_count[origin.piece]; ++dir) {
        for (int step = 1; step <= 7; ++step) {
            const int square = rays[static_cast<std::size_t>(RayIndex(origin.piece, from, dir, step))];
            if (!OnBoard(square)) break;  // the off-board marker
            if (square == to) return 1;
            if (board[square].colour != NO_COLOUR) break;
        }
    }
    return 0;
}

namespace {

// A move word cut at its check mark: its characters past the end read as
// the terminator, never beyond the word.
struct SanWord {
    const char* text;
    int len;
    char At(int i) const { return i >= 0 && i < len ? text[i] : '\0'; }
    bool Is(const char* spelling) const {
        return static_cast<std::size_t>(len) == std::strlen(spelling) && std::memcmp(text, spelling, std::strlen(spelling)) == 0;
    }
};

SanWord CutAtCheckMark(char* word) {
    int len = 0;
    while (len < kMaxSanWord && word[len] != '\0') ++len;
    for (int i = 0; i < len; ++i) {
        if (word[i] == '+' || word[i] == '#') {
            word[i] = '\0';
            len = i;
            break;
        }
    }
    return SanWord{word, len};
}

// The reader's two error lines, when they are shown.
void IllFormed(bool shown) {
    if (shown) Report(&Reporter::pgn_ill_formed);
}

// A push to `to` (with its promotion, if any) from the square PushOrigin finds.
void PawnPush(int to, char promote, char* result) {
    const int from = PushOrigin(to);
    if (from >= 0) WriteResult(from, to, promote, result);
}

// A pawn capture (exd5, e4xd5): the prefix is the origin's file, or the
// origin square itself.
void PawnCapture(const SanWord& w, int prefix_len, int to, char promote, char* result, bool shown) {
    if (prefix_len == 2) {
        // Repair: a prefix that names no square gives no move instead of aliasing another.
        const int from = ParseSquare(w.text[0], w.text[1]);
        if (from != NO_SQUARE) WriteResult(from, to, promote, result);
        return;
    }
    const int file = w.At(0) - 'a';
    for (int rank = 0; rank < 8 && file < 8; ++rank) {
        const int from = file + 8 * rank;
        if (board[from].piece == PAWN && board[from].colour == side_to_move && PieceReaches(from, to)) {
            WriteResult(from, to, promote, result);
            return;
        }
    }
    IllFormed(shown);
}

// Among several pieces that reach the destination the first whose move is
// legal is meant (Ne7 with the other knight pinned); when none is legal the
// first is taken, and the caller finds it illegal. A single candidate is
// never tried on the board. -1 when no piece of the kind reaches `to` from
// the file and rank the word gives.
struct OriginHint {
    bool has_file = false;
    int file = 0;  // a letter outside a-h matches no square
    bool has_rank = false;
    int rank = 0;  // a digit outside 1-8 matches no square
};

int PieceOrigin(int piece, int to, char promote, const OriginHint& hint) {
    int origin = -1;
    bool origin_tried = false;
    for (int from = 0; from < 64; ++from) {
        if (board[from].piece != piece || board[from].colour != side_to_move) continue;
        if (hint.has_file && from % 8 != hint.file) continue;
        if (hint.has_rank && from / 8 != hint.rank) continue;
        if (!PieceReaches(from, to)) continue;
        if (origin < 0) {
            origin = from;
            continue;
        }
        if (!origin_tried) {
            if (MoveIsLegal(origin, to, promote)) break;
            origin_tried = true;
        }
        if (MoveIsLegal(from, to, promote)) {
            origin = from;
            break;
        }
    }
    return origin;
}

// A piece move (Nf3, Nbd7, R1e2, Qh4xe1): the piece letter, then the file
// and rank that tell the origin apart.
void PieceMove(const SanWord& w, int prefix_len, int to, char promote, char* result, bool shown) {
    const int piece = PieceCode(prefix_len > 0 ? w.At(0) : '\0');
    if (piece == EMPTY) {
        if (shown) Report(&Reporter::pgn_piece_not_found);
        return;
    }
    if (to == NO_SQUARE) {
        IllFormed(shown);  // repair: a destination naming no square, with its message
        return;
    }
    const char* word = w.text;
    OriginHint hint;
    hint.has_file = prefix_len >= 2 && IsLetter(word[1]);
    if (hint.has_file) hint.file = word[1] - 'a';
    char rank_char = '\0';
    if (prefix_len >= 3 && IsDigit(word[2])) {
        rank_char = word[2];
    } else if (prefix_len >= 2 && IsDigit(word[1])) {
        rank_char = word[1];
    }
    hint.has_rank = rank_char != '\0';
    if (hint.has_rank) hint.rank = rank_char - '1';
    const int origin = PieceOrigin(piece, to, promote, hint);
    if (origin >= 0) {
        WriteResult(origin, to, promote, result);
        return;
    }
    IllFormed(shown);
}

// The SAN reader; `messages` says whether its two error lines are reported.
void ParseSan(char* word, char* result, SanMessages messages) {
    const bool shown = messages == SanMessages::kShown;
    std::fill(result, result + kResultArea, '\0');
    if (word == nullptr) return;
    const SanWord w = CutAtCheckMark(word);
    if (w.len == 2) {
        const int to = ParseSquare(word[0], word[1]);
        if (to == NO_SQUARE) return;  // two characters that name no square: silently no move
        PawnPush(to, '\0', result);
        return;
    }
    const bool white = side_to_move == WHITE;
    if (w.Is("O-O") || w.Is("0-0")) {
        std::memcpy(result, white ? "e1g1" : "e8g8", 4);
        return;
    }
    if (w.Is("O-O-O") || w.Is("0-0-0")) {
        std::memcpy(result, white ? "e1c1" : "e8c8", 4);
        return;
    }
    const auto len = static_cast<std::size_t>(w.len);
    const char* capture = static_cast<const char*>(std::memchr(word, 'x', len));
    const char* equals = static_cast<const char*>(std::memchr(word, '=', len));
    char promote = '\0';
    if (equals != nullptr) {
        promote = w.At(static_cast<int>(equals - word) + 1);
        if (promote >= 'A' && promote <= 'Z') promote = static_cast<char>(promote + ('a' - 'A'));
    }
    int dest_at = w.len - 2;
    int prefix_len = w.len - 2;
    if (capture != nullptr) {
        prefix_len = static_cast<int>(capture - word);
        dest_at = prefix_len + 1;
    } else if (equals != nullptr) {
        // A push with promotion (e8=Q): the destination stands before '='.
        const int e = static_cast<int>(equals - word);
        const int to = ParseSquare(w.At(e - 2), w.At(e - 1));
        if (to == NO_SQUARE) {
            IllFormed(shown);  // repair: a destination naming no square, with its message
            return;
        }
        PawnPush(to, promote, result);
        return;
    }
    const int to = ParseSquare(w.At(dest_at), w.At(dest_at + 1));
    const char first = w.At(0);
    const bool pawn_prefix = prefix_len > 0 && first >= 'a' && first <= 'z';
    // A destination naming no square gives the scanning paths' message; a
    // piece word tells first whether its letter names a piece at all (EXIT
    // is "Piece not found" before its destination is looked at).
    if (to == NO_SQUARE && (pawn_prefix || w.len < 3)) {
        IllFormed(shown);
        return;
    }
    if (pawn_prefix) {
        PawnCapture(w, prefix_len, to, promote, result, shown);
        return;
    }
    PieceMove(w, prefix_len, to, promote, result, shown);
}

}  // namespace

void ParseSanMove(char* word, char* result) { ParseSan(word, result, SanMessages::kShown); }

int32_t ResolveSanMove(char* word, SanMessages messages, MoveList list) {
    std::array<char, kResultArea> text{};
    ParseSan(word, text.data(), messages);
    return list == MoveList::kUntouched ? GeneratedMoveOfText(text.data()) : MatchTypedMove(text.data());
}
