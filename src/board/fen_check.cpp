// The strict FEN check: what a record must look like before a front end that
// refuses malformed input hands it to the lenient SetFen.
#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "board.h"

namespace {

// Splits a FEN record into blank-separated fields and tests them from left to right, so the error
// returned names the first field at fault. CheckFen drives the work: the placement is expanded
// into 64 characters, where men and pawns can be counted, and the later fields are tested for
// their form only, not against the men on the board. Results go to the caller's record and the
// game's own position is left alone. FenErrorText turns the outcome into words for a front end.
constexpr int kMaxFields = 6;
constexpr long long kMaxCount = 999999;  // largest half-move clock or move number taken
constexpr std::size_t kMaxDigits = 15;   // a longer number is refused before it could overflow
constexpr int kPawnsPerSide = 8;
constexpr std::string_view kCastlingLetters = "KQkq";
constexpr std::string_view kPieceLetters = "PNBRQKpnbrqk";


// A number that parses but is out of range has already been written to value when this returns
// false.
bool ReadCount(std::string_view text, long long& value) { return ParseDecimal(text, value) && value >= 0 && value <= kMaxCount; }

// Fills squares with a1 at index 0 and h8 at 63, '.' meaning empty. The text starts at rank 8, so
// rank counts down from 7. The array is overwritten even when the placement is refused.
FenError CheckPlacement(std::string_view placement, std::array<char, 64>& squares) {
    squares.fill('.');
    int rank = 7;
    int file = 0;
    for (const char c : placement) {
        if (c == '/') {
            // A rank must be full before its slash, and a slash after rank 1 would take rank below
            // 0.
            if (file != 8 || rank == 0) return FenError::kRankLayout;
            --rank;
            file = 0;
        } else if (IsRankDigit(c)) {
            file += c - '0';
            // Digits add up, so "44" fills a rank while "45" reaches 9 and is refused.
            if (file > 8) return FenError::kRankTooLong;
        } else if (kPieceLetters.find(c) != std::string_view::npos) {  // unlike strchr, never matches a '\0'
            // Tested before the write: on rank 8 a ninth man would land at index 64, past the
            // array.
            if (file >= 8) return FenError::kRankTooLong;
            squares[static_cast<std::size_t>(rank * 8 + file)] = c;
            ++file;
        } else {
            return FenError::kBadCharacter;
        }
    }
    // No slash follows the last rank, so its length is tested here, as is a text that ends early,
    // such as "8/8".
    if (rank != 0 || file != 8) return FenError::kPlacementShape;

    // Material a game can reach: one king each, and every piece beyond the
    // starting set paid for by a pawn that promoted.
    for (const std::string_view letters : {std::string_view("PNBRQK"), std::string_view("pnbrqk")}) {
        std::array<int, 6> count{};  // pawns, knights, bishops, rooks, queens, kings
        for (const char c : squares) {
            const std::size_t k = letters.find(c);
            if (k != std::string_view::npos) ++count[k];
        }
        // Men beyond two knights, two bishops, two rooks and one queen count as promoted. Three
        // queens and three knights give 2 + 1 = 3, which leaves room for at most five pawns.
        const int promoted =
            std::max(0, count[1] - 2) + std::max(0, count[2] - 2) + std::max(0, count[3] - 2) + std::max(0, count[4] - 1);
        if (count[5] != 1) return FenError::kKingCount;
        if (count[0] + promoted > kPawnsPerSide) return FenError::kTooManyPieces;
    }
    for (int file_index = 0; file_index < 8; ++file_index) {
        const char first = squares[static_cast<std::size_t>(file_index)];
        const char last = squares[static_cast<std::size_t>(56 + file_index)];
        if (first == 'P' || first == 'p' || last == 'P' || last == 'p') return FenError::kPawnOnEdgeRank;
    }
    return FenError::kNone;
}

bool IsCastlingField(std::string_view field) {
    if (field == "-") return true;
    if (field.empty() || field.size() > kCastlingLetters.size()) return false;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (kCastlingLetters.find(field[i]) == std::string_view::npos) return false;
        // Only the letters before this one are searched, so "qK" passes in either order and "KK"
        // fails.
        if (field.substr(0, i).find(field[i]) != std::string_view::npos) return false;  // a letter twice
    }
    return true;
}

}  // namespace

// Takes an optional sign and then digits to the very end of the text. On failure value keeps what
// it held.
int ParseDecimal(std::string_view text, long long& value) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    // Refuses an empty text or a lone sign. The sign is not counted among the digits.
    if (i == text.size() || text.size() - i > kMaxDigits) return 0;
    long long v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return 0;
        v = v * 10 + (text[i] - '0');
    }
    value = negative ? -v : v;
    return 1;
}

// Returns string literals, which the caller must not free.
const char* FenErrorText(FenError error) {
    switch (error) {
        case FenError::kNone: return "no error";
        case FenError::kFieldCount: return "expected 4 to 6 fields";
        case FenError::kRankLayout: return "bad rank layout";
        case FenError::kRankTooLong: return "rank longer than 8 squares";
        case FenError::kBadCharacter: return "bad character in the placement";
        case FenError::kPlacementShape: return "placement must have 8 ranks of 8 squares";
        case FenError::kKingCount: return "each side needs exactly one king";
        case FenError::kTooManyPieces: return "too many pieces";
        case FenError::kPawnOnEdgeRank: return "pawn on the first or last rank";
        case FenError::kSideToMove: return "side to move must be w or b";
        case FenError::kCastling: return "bad castling field";
        case FenError::kEnPassant: return "bad en-passant field";
        case FenError::kHalfMoveClock: return "bad half-move clock";
        case FenError::kMoveNumber: return "bad move number";
    }
    return "unknown error";
}

// The record is filled as fields pass, so after an error it may be partly written. Rely on it only
// when kNone is returned.
FenError CheckFen(std::string_view text, FenRecord& record) {
    std::array<std::string_view, kMaxFields> field{};
    int count = 0;
    std::size_t i = 0;
    for (;;) {
        while (i < text.size() && IsLineBlank(text[i])) ++i;
        if (i == text.size()) break;
        const std::size_t start = i;
        while (i < text.size() && !IsLineBlank(text[i])) ++i;
        // Tested before storing, so a seventh word is refused instead of written past the array,
        // while trailing blanks do no harm.
        if (count == kMaxFields) return FenError::kFieldCount;
        field[static_cast<std::size_t>(count++)] = text.substr(start, i - start);
    }
    if (count < 4) return FenError::kFieldCount;

    const FenError placement = CheckPlacement(field[0], record.squares);
    if (placement != FenError::kNone) return placement;
    record.placement = field[0];

    if (field[1] != "w" && field[1] != "b") return FenError::kSideToMove;
    record.side = field[1] == "w" ? WHITE : BLACK;

    if (!IsCastlingField(field[2])) return FenError::kCastling;
    record.castling = field[2];

    record.ep_square = NO_SQUARE;
    if (field[3] != "-") {
        if (field[3].size() != 2 || !IsFileLetter(field[3][0]) || !IsRankDigit(field[3][1])) return FenError::kEnPassant;
        record.ep_square = SquareOf(field[3][0], field[3][1]);
    }

    // A record of four fields keeps these defaults, and one of five replaces only the half-move
    // clock.
    record.half_moves = 0;
    record.move_number = 1;
    if (count >= 5 && !ReadCount(field[4], record.half_moves)) return FenError::kHalfMoveClock;
    if (count >= 6 && !ReadCount(field[5], record.move_number)) return FenError::kMoveNumber;
    return FenError::kNone;
}
