// The book of one compile in the making: the writer (or the Polyglot
// counter) with the sink the readers fill, and the taking of the pieces'
// results in input order, their events passed on with the game numbers
// counted from the start of their source.
#include <array>
#include <cstring>

#include "book_internal.h"
#include "report.h"

namespace book_io {

// The book writer is opened on the output even for a Polyglot compile, but the native header goes
// out only when the sink feeds that writer.
CompileRun::CompileRun(const BookCompileOptions& options, bool polyglot, std::FILE* out, long long bytes_total,
                       std::string spill_base)
    : options_(options), bytes_total_(bytes_total), spill_base_(std::move(spill_base)) {
    book_.Open(out);
    if (polyglot) {
        // Megabytes become bytes, with at least 1 MB. The cast comes before the shift so that 4096
        // MB gives 2^32 where size_t has 64 bits, instead of overflowing an int.
        counter_ = std::make_unique<PolyglotCounter>(static_cast<std::size_t>(std::max(options.memory_mb, 1)) << 20,
                                                     spill_base_);
        sink_ = std::make_unique<GameSink>(*counter_);
    } else {
        book_.WriteHeader();
        sink_ = std::make_unique<GameSink>(book_);
    }
}

// Must come before the source's first piece is taken, or its messages would carry the previous
// source's name and game numbers.
void CompileRun::StartSource(const char* shown) {
    shown_ = shown;
    source_games_ = 0;
}

void CompileRun::CompileHere(const unsigned char* text, std::size_t size) {
    CompilePiece(text, size, options_, sink_.get(), spill_base_, here_);
    Take(here_);
}

// A kParsed event is one byte. The others add a four-byte game number, low byte first, a length
// byte and the text. A record that runs past the log's end drops the rest.
void CompileRun::PassOnEvents(const std::vector<unsigned char>& log) {
    std::size_t i = 0;
    int parsed = counts_.read;
    while (i < log.size()) {
        const auto kind = static_cast<Event>(log[i++]);
        if (kind == Event::kParsed) {
            Report(&Reporter::game_parsed, ++parsed);
            continue;
        }
        if (i + 5 > log.size()) return;
        int number = 0;
        // Bytes 2C 01 00 00 give 44 + 256 = 300.
        for (int b = 0; b < 4; ++b) number |= static_cast<int>(log[i + static_cast<std::size_t>(b)]) << (8 * b);
        const std::size_t len = log[i + 4];
        i += 5;
        if (i + len > log.size()) return;
        // The length is at most 255, so the zeroed array keeps a terminator.
        std::array<char, 256> text{};
        std::memcpy(text.data(), log.data() + i, len);
        i += len;
        const int shown_number = source_games_ + number;
        if (kind == Event::kUnreadable) {
            Report(&Reporter::game_move_unreadable, shown_, shown_number, static_cast<const char*>(text.data()));
        } else {
            Report(&Reporter::game_bad_setup, shown_, shown_number, static_cast<const char*>(text.data()));
        }
    }
}

// Events go first: their numbering starts from the totals before this piece is added.
void CompileRun::Take(const PieceResult& piece) {
    PassOnEvents(piece.log);
    if (counter_ != nullptr) {
        counter_->AddCounts(reinterpret_cast<const PolyglotCount*>(piece.records.data()),
                            piece.records.size() / sizeof(PolyglotCount), piece.events);
        pieces_moves_ += piece.moves;
    } else if (!piece.direct) {
        book_.Append(piece.records.data(), piece.records.size(), piece.record_count);
    }
    counts_.read += piece.counts.read;
    counts_.kept += piece.counts.kept;
    counts_.cut_short += piece.counts.cut_short;
    // Unlike counts_.read, this restarts with each source: after 40 games, the next piece's game 3
    // is shown as 43.
    source_games_ += piece.counts.read;
    bytes_read_ += static_cast<long long>(piece.size);
    Report(&Reporter::book_progress, static_cast<long long>(counts_.read), bytes_read_, bytes_total_);
}

}  // namespace book_io
