// FEN position loading.
#include <algorithm>
#include <array>
#include <cstdio>

#include "board.h"
#include "board_internal.h"

namespace {

constexpr int kFenBytes = 256;
// Numbers saturate here so later arithmetic on the clocks can never overflow.
constexpr long kNumberLimit = 1000000000L;

// Reads the next white-space separated word, keeping at most `keep`
// characters of it (longer words are cut); false when the text has ended.
template <std::size_t N>
bool ReadWord(const char*& p, std::array<char, N>& out, int keep) {
    while (IsWhiteSpace(*p)) ++p;
    if (*p == '\0') return false;
    int len = 0;
    for (; *p != '\0' && !IsWhiteSpace(*p); ++p)
        if (len < keep && len + 1 < static_cast<int>(N)) out[len++] = *p;
    out[len] = '\0';
    return true;
}

// A decimal integer as "%d" reads it: optional sign, at least one digit.
bool ReadInt(const char*& p, int& value) {
    while (IsWhiteSpace(*p)) ++p;
    const char* q = p;
    bool negative = false;
    if (*q == '+' || *q == '-') negative = (*q++ == '-');
    if (*q < '0' || *q > '9') return false;
    long v = 0;
    for (; *q >= '0' && *q <= '9'; ++q) v = std::min(v * 10 + (*q - '0'), kNumberLimit);
    p = q;
    value = static_cast<int>(negative ? -v : v);
    return true;
}

}  // namespace

int SetFen(const char* text) {
    if (text == nullptr) return 0;

    // Placement goes to a scratch board first: a refused record changes nothing.
    std::array<Cell, 64> placed;
    placed.fill(board_detail::kEmptyCell);
    int rank = 7;
    int file = 0;
    const char* p = text;
    for (; *p != '\0' && *p != ' '; ++p) {
        const char c = *p;
        if (c == '/') {
            if (rank == 0) return 0;  // more than eight ranks
            --rank;
            file = 0;
        } else if (c >= '0' && c <= '9') {
            file += c - '0';
            if (file > 8) return 0;  // a run of empty squares past file h
        } else {
            if (file >= 8) {
                // A line end right after the last square ends a placement
                // written without its fields; anything else past file h is refused.
                if (rank == 0 && IsWhiteSpace(c)) break;
                return 0;  // a piece past file h
            }
            // An unknown character takes up its square and leaves it empty.
            placed[8 * rank + file] = CellOfLetter(c);
            ++file;
        }
    }

    NewGame(1);
    board_detail::board = placed;  // FinishSetUp below brings the sets to it

    // Fields that are missing keep what the new game set.
    std::array<char, 8> side{};
    std::array<char, 8> castling{};
    std::array<char, 8> ep{};
    if (ReadWord(p, side, 1)) {
        SetUpSide(side[0] == 'w' ? WHITE : BLACK);
        if (ReadWord(p, castling, 4)) {
            int rights = CASTLE_NONE;
            for (int i = 0; castling[i] != '\0'; ++i) rights |= CastleRightOfLetter(castling[i]);
            SetUpCastling(rights);
            if (ReadWord(p, ep, 2)) {
                // Only a real square on rank 3 or 6 is taken; anything else means none.
                if (ep[0] >= 'a' && ep[0] <= 'h' && (ep[1] == '3' || ep[1] == '6')) SetUpEnPassant(SquareOf(ep[0], ep[1]));
                int clock = 0;
                if (ReadInt(p, clock)) {
                    SetUpFiftyCount(clock);
                    int full_move = 0;
                    if (ReadInt(p, full_move)) SetUpMoveCount(std::max(full_move - 1, 0));
                }
            }
        }
    }
    FinishSetUp();
    return 1;
}

int LoadFen(const char* path) {
    std::FILE* f = (path != nullptr) ? std::fopen(path, "r") : nullptr;
    if (f == nullptr) {
        NewGame(1);
        ClearBoard();
        FinishSetUp();
        return 0;
    }
    std::array<char, kFenBytes + 1> text{};
    const std::size_t n = std::fread(text.data(), 1, kFenBytes, f);
    text[n] = '\0';
    std::fclose(f);
    return SetFen(text.data());
}
