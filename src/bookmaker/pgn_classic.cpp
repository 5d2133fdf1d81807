// The classic PGN reader: the console's reading rules for tidy PGN, which
// pass over tags by counting brackets and read the move words that follow
// each move number, and the look-ahead that tells where a game's moves end.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "board.h"
#include "book_internal.h"
#include "report.h"

namespace {

// The longest move word the reader keeps; one more byte holds the terminator.
constexpr int kWordChars = 7;
// Bytes the end-of-moves test looks at after the blanks ("1/2-1/2").
constexpr std::size_t kResultLookAhead = 7;

// PgnGameEnds on the input. The blanks it passes over are consumed: after a
// move word the word buffer is empty, and there a blank changes nothing
// under the reading rules, so consuming them is the same as peeking.
int GameEnds(book_io::PgnInput& in) {
    if (in.Fill(3) < 3) return 1;
    for (;;) {
        if (in.Fill(1) == 0) return 1;
        if (!book_io::IsMoveBlank(*in.Unread())) break;
        in.Skip(1);
    }
    const std::size_t available = std::min(in.Fill(kResultLookAhead), kResultLookAhead);
    return book_io::MovesEndHere(in.Unread(), static_cast<int>(available));
}

enum class WordResult { kGoOn, kGameOver };
enum class GameRead { kCounted, kCutShort };

class ClassicReader {
public:
    ClassicReader(book_io::PgnInput& in, int ply_limit, book_io::GameCounts& counts, book_io::GameSink& sink)
        : in_(in), ply_limit_(ply_limit), counts_(counts), sink_(sink) {}

    void Run() {
        for (;;) {
            NewGame(0);
            if (!in_.SkipPast('[')) break;
            // A game cut short by end of file (in its tags, after a move
            // number or inside a word) is not counted; its records stay.
            const GameRead read = ReadGame(counts_.read + 1);
            sink_.EndGame(book_io::GameEnd{});
            if (read == GameRead::kCounted) {
                ++counts_.read;
                ++counts_.kept;
                Report(&Reporter::game_parsed, counts_.read);
            }
        }
    }

private:
    // Plays one move word of game number `game` and keeps its record.
    WordResult PlayWord(std::array<char, kWordChars + 1>& word, bool too_long, int game, int& plies) {
        if (too_long) {
            // Repair: an over-long word ends the game's records; shown cut to the buffer.
            Report(&Reporter::game_skipped_long_word, game, word.data(), kWordChars);
            ++counts_.cut_short;
            return WordResult::kGameOver;
        }
        const std::array<char, kWordChars + 1> shown = word;  // the SAN reader cuts check marks off
        // Repair (speed): one lookup without generation and one make serve for
        // FindLegalMove's search and check, IsLegalMove's check and the final
        // make: same id, same key.
        const int32_t id = ResolveSanMove(word.data(), SanMessages::kShown, MoveList::kUntouched);
        if (id == 0 || sink_.PlayAndKeep(id) == 0) {
            // Repair: a move that is not resolved or not legal ends the game's
            // records, so the game is never replayed on a wrong position.
            Report(&Reporter::game_skipped_bad_move, game, shown.data());
            ++counts_.cut_short;
            return WordResult::kGameOver;
        }
        ++plies;
        // A game that fills the undo history ends as if at the ply limit.
        if (GameEnds(in_) || plies > ply_limit_ || !HistoryHasRoom()) return WordResult::kGameOver;
        return WordResult::kGoOn;
    }

    // Reads one game from just after its first '[' under the PGN reading rules.
    GameRead ReadGame(int game) {
        long long depth = 1;  // wide enough for any file: never overflows
        bool expect_move = false;
        int half_moves = 0;
        std::array<char, kWordChars + 1> word{};
        int word_len = 0;
        bool too_long = false;
        int plies = 0;
        for (;;) {
            const int c = in_.Get();
            if (c == EOF) return GameRead::kCutShort;
            if (c == '[') {
                ++depth;
                continue;
            }
            if (c == ']') {
                --depth;
                continue;
            }
            if (depth != 0) continue;
            if (c == '.') {
                word.fill('\0');
                word_len = 0;
                too_long = false;
                expect_move = true;
                continue;
            }
            if (!expect_move) continue;
            if (book_io::IsMoveBlank(c)) {
                if (word_len == 0) continue;
                if (PlayWord(word, too_long, game, plies) == WordResult::kGameOver) return GameRead::kCounted;
                word.fill('\0');
                word_len = 0;
                too_long = false;
                if (++half_moves == 2) {
                    expect_move = false;
                    half_moves = 0;
                }
                continue;
            }
            if (word_len < kWordChars) {
                word[static_cast<std::size_t>(word_len++)] = static_cast<char>(c);
            } else {
                too_long = true;
            }
        }
    }

    book_io::PgnInput& in_;
    int ply_limit_;
    book_io::GameCounts& counts_;
    book_io::GameSink& sink_;
};

}  // namespace

namespace book_io {

int MovesEndHere(const unsigned char* text, int available) {
    if (available <= 0) return 1;
    if (text[0] == '{') return 1;
    // Repair: the unfinished-game result "*" ends the moves like the others.
    for (const ResultToken& t : kResultTokens) {
        if (static_cast<std::size_t>(available) >= t.text.size() &&
            std::memcmp(text, t.text.data(), t.text.size()) == 0)
            return 1;
    }
    return 0;
}

void ReadClassicPgn(PgnInput& in, int ply_limit, GameCounts& counts, GameSink& sink) {
    ClassicReader reader(in, ply_limit, counts, sink);
    reader.Run();
}

}  // namespace book_io

int PgnGameEnds(std::FILE* file) {
    if (file == nullptr) return 1;
    const long pos = std::ftell(file);
    if (pos < 0) return 1;  // a stream we cannot rewind has no look-ahead
    long end = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) end = std::ftell(file);
    int ends = 1;
    if (std::fseek(file, pos, SEEK_SET) == 0 && end - pos >= 3) {
        int c = std::fgetc(file);
        while (book_io::IsMoveBlank(c)) c = std::fgetc(file);
        if (c != EOF) {
            std::array<unsigned char, 7> text{};
            text[0] = static_cast<unsigned char>(c);
            const std::size_t more = std::fread(text.data() + 1, 1, text.size() - 1, file);
            ends = book_io::MovesEndHere(text.data(), 1 + static_cast<int>(more));
        }
    }
    std::clearerr(file);
    std::fseek(file, pos, SEEK_SET);
    return ends;
}
