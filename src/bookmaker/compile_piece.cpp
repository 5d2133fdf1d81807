// One piece of a compile: a block of standard PGN text cut at game
// boundaries, read on the game board with state of its own (its writer
// buffer or counter, its counts, the events it logs), so that pieces
// compiled here or by the compile jobs give the same book in input order.
#include <memory>

#include "book_internal.h"

namespace {

// The bound of a piece's own Polyglot counter: a piece of kPieceBytes holds
// a few tens of thousands of moves, far below it, so it never spills (a
// piece grown around one huge game might).
constexpr std::size_t kPieceCounterBytes = std::size_t{64} << 20;

}  // namespace

namespace book_io {

void CompilePiece(const unsigned char* text, std::size_t size, const BookCompileOptions& options, GameSink* book,
                  const std::string& spill_base, PieceResult& result) {
    static PgnInput piece_input;
    result.records.clear();
    result.log.clear();
    result.counts = GameCounts{};
    result.size = size;
    result.direct = book != nullptr;
    result.events = 0;
    result.moves = 0;
    result.failed = false;
    EventLog events(result.log);
    piece_input.OpenText(text, size);
    if (book != nullptr) {
        ReadStandardPgn(piece_input, options.ply_limit, options.min_elo, result.counts, *book, events);
        return;
    }
    // A piece compiled apart collects its records (or counts) of its own.
    if (options.format == BookFormat::kNative) {
        NativeWriter piece_writer;
        piece_writer.OpenMemory(&result.records);
        GameSink piece_sink(piece_writer);
        ReadStandardPgn(piece_input, options.ply_limit, options.min_elo, result.counts, piece_sink, events);
        piece_writer.Flush();
        result.record_count = piece_writer.records();
        return;
    }
    const auto piece_counter = std::make_unique<PolyglotCounter>(kPieceCounterBytes, spill_base);
    GameSink piece_sink(*piece_counter);
    ReadStandardPgn(piece_input, options.ply_limit, options.min_elo, result.counts, piece_sink, events);
    result.events = piece_counter->events();
    result.moves = piece_sink.polyglot_moves();
    // The counts travel as they lie in memory: parent and worker are the
    // same program.
    result.failed = !piece_counter->ForEachCount([&result](const PolyglotCount& c) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(&c);
        result.records.insert(result.records.end(), bytes, bytes + sizeof c);
        ++result.record_count;
    });
}

}  // namespace book_io
