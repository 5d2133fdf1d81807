// The sink the PGN readers hand their games to: it keeps each move with the
// key of the position before it and gives every finished game to the book's
// writer. And the event log of a piece, which the run passes on in order.
#include <algorithm>
#include <cstring>

#include "board.h"
#include "book_internal.h"

namespace {

// The format weighs "1-0" and "0-1" in the Result tag as wins and every other
// tag (or none) as a draw, whatever the moves end with: polyglot make-book's
// counting, found by experiment.
PolyglotResult PolyglotResultOf(const book_io::GameEnd& end) {
    switch (end.result_tag) {
        case book_io::GameOutcome::kWhiteWins: return PolyglotResult::kWhiteWins;
        case book_io::GameOutcome::kBlackWins: return PolyglotResult::kBlackWins;
        default: return PolyglotResult::kDraw;
    }
}

}  // namespace

namespace book_io {

// A writer for another format plugs in here: the key in that format's
// scheme, computed on the board before the move, and the game's moves handed
// over at its end as they are handed to the native writer.
int GameSink::PlayAndKeep(int32_t id) {
    const uint64_t key = polyglot_ != nullptr ? PolyglotKey() : board_key;
    const int colour = side_to_move;
    if (!MakeMove(id)) return 0;
    // The readers end a game before it fills the undo history, so this
    // never happens; if it did, the game would go on as a game of its own.
    if (kept_ == static_cast<int>(moves_.size())) EndGame(GameEnd{});
    moves_[static_cast<std::size_t>(kept_++)] = KeptMove{key, id, static_cast<int8_t>(colour)};
    return 1;
}

void GameSink::EndGame(const GameEnd& end) {
    if (polyglot_ != nullptr) {
        for (int i = 0; i < kept_; ++i) {
            const KeptMove& m = moves_[static_cast<std::size_t>(i)];
            polyglot_->AddMove(m.key, PolyglotMove(m.move), m.colour);
        }
        polyglot_->EndGame(PolyglotResultOf(end));
        polyglot_moves_ += kept_;
    } else {
        native_->AddGame(moves_.data(), kept_, end);
    }
    kept_ = 0;
}

void EventLog::Add(Event kind, int game_number, const char* text) {
    bytes_.push_back(static_cast<unsigned char>(kind));
    if (kind == Event::kParsed) return;
    for (int b = 0; b < 4; ++b) bytes_.push_back(static_cast<unsigned char>((game_number >> (8 * b)) & 0xFF));
    const std::size_t len = std::min<std::size_t>(std::strlen(text), 255);
    bytes_.push_back(static_cast<unsigned char>(len));
    bytes_.insert(bytes_.end(), text, text + len);
}

}  // namespace book_io
