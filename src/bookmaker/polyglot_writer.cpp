// Finishing a Polyglot book from exact counts: the weights and filters of
// "polyglot make-book", found by comparing its books byte for byte.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "board.h"
#include "bookmaker.h"
#include "polyglot_internal.h"
#include "regular_file.h"

namespace {

constexpr std::size_t kBufferBytes = 1 << 16;

// polyglot make-book halves every count of a position (games and score,
// rounding up) as soon as one of its moves reaches this many games, so its
// weights stay within 15 bits. It halves while it reads, so the weights it
// leaves in such a position depend on the order of the games. Here the
// exact totals are halved until every move is below the mark, the same
// number of times polyglot halves them when the games come evenly mixed:
// every chunking, spill and shard of the input then gives the same bytes.
// Below the mark (every position of a collection under 16,384 games of one
// move) the weights are exactly polyglot's.
constexpr uint64_t kHalvingGames = 16384;

struct Weighed {
    uint64_t games;
    uint64_t score;  // 2 x wins + draws of the mover
    const PolyglotCount* count;
};

}  // namespace

namespace polyglot_io {

BookFinisher::BookFinisher(std::FILE* out, const PolyglotFilters& filters) : out_(out), filters_(filters) {
    buffer_.reserve(kBufferBytes);
}

void BookFinisher::Add(const PolyglotCount& c) {
    if (!position_.empty() && position_.front().key != c.key) FlushPosition();
    position_.push_back(c);
}

bool BookFinisher::Finish() {
    FlushPosition();
    if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), out_) != buffer_.size()) failed_ = true;
    buffer_.clear();
    return !failed_;
}

void BookFinisher::Put(const PolyglotEntry& e) {
    if (buffer_.size() + POLYGLOT_ENTRY_SIZE > kBufferBytes) {
        if (std::fwrite(buffer_.data(), 1, buffer_.size(), out_) != buffer_.size()) failed_ = true;
        buffer_.clear();
    }
    const std::size_t at = buffer_.size();
    buffer_.resize(at + POLYGLOT_ENTRY_SIZE);
    EncodeEntry(e, buffer_.data() + at);
    ++entries_;
}

void BookFinisher::FlushPosition() {
    if (position_.empty()) return;
    std::vector<Weighed> moves;
    moves.reserve(position_.size());
    uint64_t most = 0;
    for (const PolyglotCount& c : position_) {
        moves.push_back({c.games, 2ULL * c.wins + c.draws, &c});
        most = std::max<uint64_t>(most, c.games);
    }
    while (most >= kHalvingGames) {
        most = 0;
        for (Weighed& m : moves) {
            m.games = (m.games + 1) / 2;
            m.score = (m.score + 1) / 2;
            most = std::max(most, m.games);
        }
    }
    // Kept: enough games, a weight above 0, the colour asked for, and a
    // score of at least min_score per cent of the most the games could give.
    std::vector<PolyglotEntry> kept;
    std::vector<uint64_t> firsts;
    for (const Weighed& m : moves) {
        const int colour = m.count->colour;
        if (m.games < static_cast<uint64_t>(std::max(filters_.min_game, 0))) continue;
        if (m.score == 0) continue;
        if ((filters_.only == PolyglotColour::kWhite && colour != WHITE) ||
            (filters_.only == PolyglotColour::kBlack && colour != BLACK))
            continue;
        const double percent = 50.0 * static_cast<double>(m.score) / static_cast<double>(m.games);
        if (percent < filters_.min_score) continue;
        PolyglotEntry e;
        e.key = m.count->key;
        e.move = m.count->move;
        e.weight = filters_.uniform ? 1 : static_cast<uint16_t>(std::min<uint64_t>(m.score, UINT16_MAX));
        kept.push_back(e);
        firsts.push_back(m.count->first);
    }
    // A position's moves by weight, heaviest first; equal weights in the
    // order the input first played them (polyglot's sort keeps that order).
    std::vector<std::size_t> order(kept.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (kept[a].weight != kept[b].weight) return kept[a].weight > kept[b].weight;
        return firsts[a] < firsts[b];
    });
    for (const std::size_t i : order) Put(kept[i]);
    position_.clear();
}

}  // namespace polyglot_io
