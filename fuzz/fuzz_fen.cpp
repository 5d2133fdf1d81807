// FEN text, as SetFen takes it from memory and as LoadFen reads it from a
// file (its first 256 bytes), followed by play on whatever position it gave:
// every pseudo-legal move made and taken back, a short perft, the
// evaluation, the game-end test and a depth-bounded search. The same text
// goes through the strict CheckFen: whatever it accepts, the lenient SetFen
// must take and set up exactly as the record says.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "harness.h"

namespace {

void ExerciseMoves(const char* where) {
    const fuzz::Snapshot before = fuzz::Snapshot::Take();
    ply = 0;
    GenerateMoves();
    const int end = list_end[0];
    for (int i = list_start[0]; i < end; ++i) {
        const int32_t id = move_list[i].move.id();
        if (MakeMove(id)) {
            fuzz::CheckPosition(where);
            (void)Evaluate();
            TakeBack();
        }
        if (!(fuzz::Snapshot::Take() == before)) fuzz::Fail(where, "make and take back changed the position");
    }
    ply = 0;
    (void)Evaluate();
    (void)Perft(2);
    if (!(fuzz::Snapshot::Take() == before)) fuzz::Fail(where, "perft changed the position");
    fuzz::CheckIdle(where);
}

// The castling bits SetFen gives for the letters of a castling field.
int CastlingBits(std::string_view field) {
    int bits = 0;
    for (const char c : field) {
        const std::size_t k = std::string_view("KQkq").find(c);
        if (k != std::string_view::npos) bits |= 1 << k;
    }
    return bits;
}

void CheckAgainstLoader(const std::string& text) {
    FenRecord record{};
    const FenError verdict = CheckFen(text, record);
    const char* why = FenErrorText(verdict);
    if (why == nullptr || why[0] == '\0') fuzz::Fail("CheckFen", "an error without its text");
    if (verdict != FenError::kNone) return;
    // SetFen reads the placement from the very first character.
    const std::size_t first = text.find_first_not_of(" \t");
    if (SetFen(text.c_str() + first) != 1) fuzz::Fail("CheckFen", "SetFen refused a record the check accepted");
    fuzz::CheckIdle("SetFen of an accepted record");
    for (int sq = 0; sq < 64; ++sq) {
        const char letter = record.squares[static_cast<std::size_t>(sq)];
        const Cell cell = board[sq];
        if (letter == '.') {
            if (cell.piece != EMPTY) fuzz::Fail("CheckFen", "a square the record leaves empty holds a piece");
            continue;
        }
        const bool white = letter >= 'A' && letter <= 'Z';
        const char upper = white ? letter : static_cast<char>(letter - 'a' + 'A');
        const int piece = static_cast<int>(std::strchr(PIECE_LETTERS, upper) - PIECE_LETTERS);
        if (cell.piece != piece || cell.colour != (white ? WHITE : BLACK))
            fuzz::Fail("CheckFen", "a piece of the record is not on the board");
    }
    if (side_to_move != record.side) fuzz::Fail("CheckFen", "another side to move");
    if (castle_rights != CastlingBits(record.castling)) fuzz::Fail("CheckFen", "other castling rights");
    const int ep_rank = record.ep_square == NO_SQUARE ? -1 : record.ep_square / 8;
    const int expected_ep = (ep_rank == 2 || ep_rank == 5) ? record.ep_square : NO_SQUARE;
    if (ep_square != expected_ep) fuzz::Fail("CheckFen", "another en-passant square");
    if (fifty_count != record.half_moves) fuzz::Fail("CheckFen", "another half-move clock");
    if (hply != std::max<long long>(record.move_number - 1, 0)) fuzz::Fail("CheckFen", "another move number");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::InitOnce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ResetPerInput();

    // The whole input as one text, however long.
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)SetFen(text.c_str());
    fuzz::CheckIdle("SetFen");
    ExerciseMoves("moves after SetFen");
    CheckAgainstLoader(text);

    // The same bytes from a file.
    const std::string path = fuzz::ScratchPath("position.fen");
    fuzz::WriteScratch(path, data, size);
    (void)LoadFen(path.c_str());
    fuzz::CheckIdle("LoadFen");
    ExerciseMoves("moves after LoadFen");

    (void)CheckGameEnd();
    fuzz::CheckIdle("CheckGameEnd");
    if (HistoryHasRoom()) {
        reporter = nullptr;
        Think(game_limits);
    }
    return 0;
}
