// Books as whole files, of either format: telling which format a file is,
// merging two books, describing a book (entries, positions, first moves,
// longest line) and dumping one side's lines as polyglot dump-book does.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "board.h"

#include "bookmaker.h"
#include "book_internal.h"
#include "polyglot_internal.h"

bool LooksLikePolyglotBook(const char* path) {
    std::FILE* f = polyglot_io::OpenInput(path);
    if (f == nullptr) return false;
    std::array<unsigned char, 1024 * POLYGLOT_ENTRY_SIZE> buffer{};
    uint64_t last = 0;
    long long entries = 0;
    bool ordered = true;
    std::size_t got = 0;
    std::size_t tail = 0;
    while (ordered && (got = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) {
        tail = got % POLYGLOT_ENTRY_SIZE;
        for (std::size_t at = 0; at + POLYGLOT_ENTRY_SIZE <= got; at += POLYGLOT_ENTRY_SIZE) {
            const uint64_t key = polyglot_io::DecodeEntry(buffer.data() + at).key;
            if (entries > 0 && key < last) ordered = false;
            last = key;
            ++entries;
        }
        if (tail != 0) break;
    }
    const bool whole = std::ferror(f) == 0 && tail == 0 && std::fgetc(f) == EOF;
    std::fclose(f);
    return ordered && whole && entries > 0;
}

// ---- Books as files: which format, merging, describing, dumping ------------

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kNativeHeader = "[Book IO Version: 3.00]";

bool HasNativeHeader(const char* path) {
    std::FILE* f = polyglot_io::OpenInput(path);
    if (f == nullptr) return false;
    std::array<char, BOOK_HEADER_SIZE> head{};
    const std::size_t got = std::fread(head.data(), 1, head.size(), f);
    std::fclose(f);
    return got == head.size() && std::string_view(head.data(), head.size()) == kNativeHeader;
}

long long FileSize(const char* path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    return ec ? -1 : static_cast<long long>(size);
}

// The record size of a native book: this edition's when its records fit
// whole, else the other edition's when they do. A file that both fit (a
// multiple of 48 bytes of records) is taken as 16-byte records when every
// record's last four bytes are zero, as that edition writes them.
int NativeRecordSize(const char* path, long long size) {
    const long long body = size - BOOK_HEADER_SIZE;
    const bool fits16 = body % 16 == 0;
    const bool fits12 = body % 12 == 0;
    if (fits16 != fits12) return fits16 ? 16 : 12;
    if (!fits16) return 0;
    std::FILE* f = polyglot_io::OpenInput(path);
    if (f == nullptr) return 0;
    std::fseek(f, BOOK_HEADER_SIZE, SEEK_SET);
    std::array<unsigned char, 16> r{};
    bool padded = true;
    for (int i = 0; i < 4096 && padded && std::fread(r.data(), 1, r.size(), f) == r.size(); ++i)
        padded = r[12] == 0 && r[13] == 0 && r[14] == 0 && r[15] == 0;
    std::fclose(f);
    return padded ? 16 : 12;
}

// Reads a whole file of fixed records after `skip` bytes; false on a read error.
bool ReadRecords(const char* path, long long skip, std::size_t record, const std::function<void(const unsigned char*)>& each) {
    std::FILE* f = polyglot_io::OpenInput(path);
    if (f == nullptr) return false;
    if (skip > 0 && std::fseek(f, static_cast<long>(skip), SEEK_SET) != 0) {
        std::fclose(f);
        return false;
    }
    std::vector<unsigned char> buffer(record * 4096);
    std::size_t got = 0;
    while ((got = std::fread(buffer.data(), record, 4096, f)) > 0)
        for (std::size_t i = 0; i < got; ++i) each(buffer.data() + i * record);
    const bool ok = std::ferror(f) == 0;
    std::fclose(f);
    return ok;
}

// Polyglot merge-book's merge, found by comparing its output: positions in
// key order; at each, the first book's entries in their order, each first
// entry of a move adding the weights of the second book's entries with that
// move (the sum kept to 16 bits as a 16-bit counter keeps it, and the first
// book's learn value); then the second book's entries whose move the first
// book lacks there, in their order.
void MergePosition(std::vector<PolyglotEntry>& a, std::vector<PolyglotEntry>& b, std::vector<PolyglotEntry>& out) {
    for (std::size_t i = 0; i < a.size(); ++i) {
        PolyglotEntry e = a[i];
        bool first = true;
        for (std::size_t j = 0; j < i && first; ++j) first = a[j].move != e.move;
        if (first)
            for (const PolyglotEntry& x : b)
                if (x.move == e.move) e.weight = static_cast<uint16_t>(e.weight + x.weight);
        out.push_back(e);
    }
    for (const PolyglotEntry& x : b) {
        bool known = false;
        for (const PolyglotEntry& y : a) known = known || y.move == x.move;
        if (!known) out.push_back(x);
    }
    a.clear();
    b.clear();
}

std::vector<PolyglotEntry> ReadPolyglotEntries(const char* path, bool& ok) {
    std::vector<PolyglotEntry> entries;
    ok = ReadRecords(path, 0, POLYGLOT_ENTRY_SIZE,
                     [&](const unsigned char* r) { entries.push_back(polyglot_io::DecodeEntry(r)); });
    return entries;
}

}  // namespace

BookFileKind KindOfBookFile(const char* path) {
    const long long size = FileSize(path);
    std::FILE* f = polyglot_io::OpenInput(path);
    if (f == nullptr || size < 0) {
        if (f != nullptr) std::fclose(f);
        return BookFileKind::kUnreadable;
    }
    std::fclose(f);
    if (size == 0) return BookFileKind::kPolyglot;  // a book without entries
    if (HasNativeHeader(path)) return NativeRecordSize(path, size) != 0 ? BookFileKind::kNative : BookFileKind::kUnknown;
    return LooksLikePolyglotBook(path) ? BookFileKind::kPolyglot : BookFileKind::kUnknown;
}

MergeResult MergeBooks(const char* in1, const char* in2, const char* out) {
    MergeResult r;
    const char* inputs[2] = {in1, in2};
    BookFileKind kinds[2]{};
    for (int i = 0; i < 2; ++i) {
        std::error_code ec;
        if (fs::equivalent(inputs[i], out, ec)) {
            r.status = MergeStatus::kOutputIsInput;
            r.failed_input = i;
            return r;
        }
        kinds[i] = KindOfBookFile(inputs[i]);
        if (kinds[i] == BookFileKind::kUnreadable || kinds[i] == BookFileKind::kUnknown) {
            r.status = kinds[i] == BookFileKind::kUnreadable ? MergeStatus::kInputUnreadable : MergeStatus::kInputNoBook;
            r.failed_input = i;
            return r;
        }
    }
    if (kinds[0] != kinds[1]) {
        r.status = MergeStatus::kMixedFormats;
        return r;
    }
    r.kind = kinds[0];
    // The existing output must be a book of the same format (or empty).
    if (FileSize(out) > 0 && KindOfBookFile(out) != r.kind) {
        r.status = MergeStatus::kOutputNoBook;
        return r;
    }
    const fs::path target = book_io::BookTarget(out);
    const fs::path temporary = book_io::TemporaryBeside(target);
    std::FILE* f = std::fopen(temporary.string().c_str(), "wb");
    if (f == nullptr) {
        r.status = MergeStatus::kOutputUnwritable;
        return r;
    }
    bool ok = true;
    if (r.kind == BookFileKind::kNative) {
        // The header, then each book's records as they stand: the book of
        // the two collections compiled one after the other.
        const int size1 = NativeRecordSize(in1, FileSize(in1));
        const int size2 = NativeRecordSize(in2, FileSize(in2));
        if (size1 != size2) {
            std::fclose(f);
            std::error_code ec;
            fs::remove(temporary, ec);
            r.status = MergeStatus::kMixedFormats;
            return r;
        }
        ok = std::fwrite(kNativeHeader.data(), 1, kNativeHeader.size(), f) == kNativeHeader.size();
        for (const char* in : inputs) {
            ok = ok && ReadRecords(in, BOOK_HEADER_SIZE, static_cast<std::size_t>(size1), [&](const unsigned char* rec) {
                     ok = ok && std::fwrite(rec, 1, static_cast<std::size_t>(size1), f) == static_cast<std::size_t>(size1);
                     ++r.entries;
                 });
        }
    } else {
        bool ok1 = true;
        bool ok2 = true;
        const std::vector<PolyglotEntry> a = ReadPolyglotEntries(in1, ok1);
        const std::vector<PolyglotEntry> b = ReadPolyglotEntries(in2, ok2);
        ok = ok1 && ok2;
        std::vector<PolyglotEntry> pa;
        std::vector<PolyglotEntry> pb;
        std::vector<PolyglotEntry> merged;
        std::size_t i = 0;
        std::size_t j = 0;
        std::array<unsigned char, POLYGLOT_ENTRY_SIZE> bytes{};
        while (ok && (i < a.size() || j < b.size())) {
            const uint64_t key = j == b.size() || (i < a.size() && a[i].key <= b[j].key) ? a[i].key : b[j].key;
            while (i < a.size() && a[i].key == key) pa.push_back(a[i++]);
            while (j < b.size() && b[j].key == key) pb.push_back(b[j++]);
            MergePosition(pa, pb, merged);
            for (const PolyglotEntry& e : merged) {
                polyglot_io::EncodeEntry(e, bytes.data());
                ok = ok && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
                ++r.entries;
            }
            merged.clear();
        }
    }
    ok = std::fclose(f) == 0 && ok;
    std::error_code ec;
    if (ok) fs::rename(temporary, target, ec);
    if (!ok || ec) {
        fs::remove(temporary, ec);
        r.status = MergeStatus::kOutputUnwritable;
    }
    return r;
}

// ---- Reading a whole book for questions about its lines ----------------------

namespace {

struct Record {
    uint64_t key;
    uint32_t move;    // a native move id, or a Polyglot move
    uint32_t weight;  // a Polyglot weight; 1 per native record
};

struct LoadedBook {
    BookFileKind kind = BookFileKind::kUnknown;
    int record_size = 0;
    std::vector<Record> records;  // in key order; equal keys in file order
};

bool LoadWholeBook(const char* path, LoadedBook& book) {
    book.kind = KindOfBookFile(path);
    bool ok = false;
    if (book.kind == BookFileKind::kNative) {
        book.record_size = NativeRecordSize(path, FileSize(path));
        ok = ReadRecords(path, BOOK_HEADER_SIZE, static_cast<std::size_t>(book.record_size), [&](const unsigned char* r) {
            const BookEntry e = book_io::DecodeRecord(r);
            book.records.push_back(Record{e.key, static_cast<uint32_t>(e.move), 1});
        });
    } else if (book.kind == BookFileKind::kPolyglot) {
        book.record_size = POLYGLOT_ENTRY_SIZE;
        ok = ReadRecords(path, 0, POLYGLOT_ENTRY_SIZE, [&](const unsigned char* r) {
            const PolyglotEntry e = polyglot_io::DecodeEntry(r);
            book.records.push_back(Record{e.key, e.move, e.weight});
        });
    }
    std::stable_sort(book.records.begin(), book.records.end(),
                     [](const Record& a, const Record& b) { return a.key < b.key; });
    return ok;
}

uint64_t KeyOfBook(const LoadedBook& book) { return book.kind == BookFileKind::kPolyglot ? PolyglotKey() : board_key; }

// The legal moves the book holds for the game position, with their weights
// (a native move's records counted), in the book's order; moves that name no
// legal move are left out.
std::vector<BookLineMove> MovesHere(const LoadedBook& book) {
    std::vector<BookLineMove> moves;
    const uint64_t key = KeyOfBook(book);
    auto it = std::lower_bound(book.records.begin(), book.records.end(), key,
                               [](const Record& r, uint64_t k) { return r.key < k; });
    for (; it != book.records.end() && it->key == key; ++it) {
        const int32_t id = book.kind == BookFileKind::kPolyglot ? MoveOfPolyglot(static_cast<uint16_t>(it->move))
                                                                : (IsPlayableMove(static_cast<int32_t>(it->move))
                                                                       ? static_cast<int32_t>(it->move)
                                                                       : 0);
        if (id == 0) continue;
        auto same = std::find_if(moves.begin(), moves.end(), [&](const BookLineMove& m) { return m.move == id; });
        if (same == moves.end()) {
            moves.push_back(BookLineMove{id, it->weight});
        } else {
            same->weight += it->weight;
        }
    }
    return moves;
}

// Lines never run longer than the game history holds.
constexpr int kDeepest = GAME_HISTORY_LIMIT - 1;

// The longest line from the game position: memoised by key, a position on
// the current path counting as a dead end (so a repetition ends a line).
int LongestFrom(const LoadedBook& book, std::unordered_map<uint64_t, int>& memo, int depth,
                std::unordered_map<uint64_t, int32_t>& best) {
    const uint64_t key = board_key;
    if (auto m = memo.find(key); m != memo.end()) return m->second;
    memo[key] = 0;  // on the path
    int longest = 0;
    int32_t choice = 0;
    if (depth < kDeepest) {
        for (const BookLineMove& m : MovesHere(book)) {
            if (PlayGameMove(m.move, WhenHistoryFull::kRefuse) != GameMoveResult::kPlayed) continue;
            const int n = 1 + LongestFrom(book, memo, depth + 1, best);
            TakeBackGameMove();
            if (n > longest) {
                longest = n;
                choice = m.move;
            }
        }
    }
    memo[key] = longest;
    best[key] = choice;
    return longest;
}

}  // namespace

int DescribeBook(const char* path, BookInfo& info) {
    LoadedBook book;
    info = BookInfo{};
    if (!LoadWholeBook(path, book)) {
        info.kind = book.kind;
        return 0;
    }
    info.kind = book.kind;
    info.record_size = book.record_size;
    info.entries = static_cast<long long>(book.records.size());
    for (std::size_t i = 0; i < book.records.size(); ++i)
        if (i == 0 || book.records[i].key != book.records[i - 1].key) ++info.positions;
    NewGame(0);
    info.start_moves = MovesHere(book);
    for (const BookLineMove& m : info.start_moves) info.start_weight += m.weight;
    std::unordered_map<uint64_t, int> memo;
    std::unordered_map<uint64_t, int32_t> best;
    LongestFrom(book, memo, 0, best);
    // Replays the choices from the start.
    for (;;) {
        auto b = best.find(board_key);
        if (b == best.end() || b->second == 0 || static_cast<int>(info.longest_line.size()) >= kDeepest) break;
        if (PlayGameMove(b->second, WhenHistoryFull::kRefuse) != GameMoveResult::kPlayed) break;
        info.longest_line.push_back(b->second);
        if (std::count(info.longest_line.begin(), info.longest_line.end(), 0) != 0) break;
    }
    NewGame(0);
    return 1;
}

// ---- Dumping a book's lines for one colour, as polyglot dump-book prints them

namespace {

// The order in which polyglot tries the other side's moves, found from its
// dumps: its men in a list, the king first and then every other man by
// square (a1 to h8) as the game began, each keeping its place when it moves
// and a captured man's place taken by the last of the list; each man's moves
// by direction, the nearest square first; castling after every other move.
struct ManLists {
    std::array<std::array<int, 16>, 2> squares{};
    std::array<int, 2> count{};
};

ManLists InitialLists() {
    ManLists l;
    for (int colour = WHITE; colour <= BLACK; ++colour) {
        for (int sq = 0; sq < 64; ++sq)
            if (board[static_cast<std::size_t>(sq)].piece == KING && board[static_cast<std::size_t>(sq)].colour == colour)
                l.squares[static_cast<std::size_t>(colour)][static_cast<std::size_t>(l.count[static_cast<std::size_t>(colour)]++)] = sq;
        for (int sq = 0; sq < 64; ++sq) {
            const Cell c = board[static_cast<std::size_t>(sq)];
            if (c.colour == colour && c.piece != KING && c.piece != EMPTY && l.count[static_cast<std::size_t>(colour)] < 16)
                l.squares[static_cast<std::size_t>(colour)][static_cast<std::size_t>(l.count[static_cast<std::size_t>(colour)]++)] = sq;
        }
    }
    return l;
}

// The lists after `id` is played (called before it is played).
ManLists ListsAfter(ManLists l, int32_t id) {
    const Move m = Move::FromId(id);
    const int mover = side_to_move;
    const int enemy = 1 - mover;
    auto& own = l.squares[static_cast<std::size_t>(mover)];
    for (int i = 0; i < l.count[static_cast<std::size_t>(mover)]; ++i)
        if (own[static_cast<std::size_t>(i)] == m.from) own[static_cast<std::size_t>(i)] = m.to;
    if (m.flags & FLAG_CASTLE) {
        const int rook_from = m.to > m.from ? m.from + 3 : m.from - 4;
        const int rook_to = m.to > m.from ? m.from + 1 : m.from - 1;
        for (int i = 0; i < l.count[static_cast<std::size_t>(mover)]; ++i)
            if (own[static_cast<std::size_t>(i)] == rook_from) own[static_cast<std::size_t>(i)] = rook_to;
    }
    int taken = NO_SQUARE;
    if (m.flags & FLAG_EP) taken = mover == WHITE ? m.to - 8 : m.to + 8;
    else if (m.flags & FLAG_CAPTURE) taken = m.to;
    if (taken != NO_SQUARE) {
        auto& theirs = l.squares[static_cast<std::size_t>(enemy)];
        int& n = l.count[static_cast<std::size_t>(enemy)];
        for (int i = 0; i < n; ++i) {
            if (theirs[static_cast<std::size_t>(i)] != taken) continue;
            theirs[static_cast<std::size_t>(i)] = theirs[static_cast<std::size_t>(n - 1)];
            --n;
            break;
        }
    }
    return l;
}

int Sign(int v) { return (v > 0) - (v < 0); }

// A move's place among its man's moves: direction first, then distance.
int DirectionRank(const Move& m) {
    const int piece = board[static_cast<std::size_t>(m.from)].piece;
    const int dr = m.to / 8 - m.from / 8;
    const int df = m.to % 8 - m.from % 8;
    const int forward = side_to_move == WHITE ? 1 : -1;
    if (piece == PAWN) {
        const int promotion = (m.flags & FLAG_PROMOTE) ? QUEEN - m.promote : 0;  // queen first
        int kind = 3;  // double step
        if (df < 0) kind = 0;
        else if (df > 0) kind = 1;
        else if (dr * forward == 1) kind = 2;
        return kind * 8 + promotion;
    }
    if (m.flags & FLAG_CASTLE) return 100 + (m.to > m.from ? 0 : 1);
    int dir = 0;
    if (piece == KNIGHT) {
        static constexpr std::array<std::array<int, 2>, 8> kJumps = {
            {{-2, -1}, {-2, 1}, {-1, -2}, {-1, 2}, {1, -2}, {1, 2}, {2, -1}, {2, 1}}};
        for (int i = 0; i < 8; ++i)
            if (kJumps[static_cast<std::size_t>(i)][0] == dr && kJumps[static_cast<std::size_t>(i)][1] == df) dir = i;
        return dir;
    }
    const int sr = Sign(dr);
    const int sf = Sign(df);
    const int distance = std::max(std::abs(dr), std::abs(df));
    // Rays from below-left to above-right, as a 3 x 3 grid read row by row.
    dir = (sr + 1) * 3 + (sf + 1);
    return dir * 8 + distance;
}

struct Dumper {
    const LoadedBook& book;
    int colour;
    const std::function<void(const std::string&)>& emit;
    std::unordered_map<uint64_t, std::pair<int, int>> seen;  // key: line, ply
    std::unordered_map<uint64_t, int> on_line;               // the line's own positions: key, ply
    std::vector<std::string> path;                           // the move texts so far
    int line = 1;

    void Print(const std::string& tail) {
        std::string text = std::to_string(line) + ": ";
        for (const std::string& m : path) text += m;
        text += tail;
        emit(text);
        ++line;
    }

    std::string Text(int32_t id, int ply, const char* share) {
        std::array<char, SAN_SIZE> san{};
        MoveToSan(id, san.data());
        std::string t = ply % 2 == 0 ? std::to_string(ply / 2 + 1) + ". " : std::string();
        t += san.data();
        t += share;
        t += ' ';
        return t;
    }

    // Every position of the dump is marked when first reached; reaching it
    // again ends the line with a note of where it was first reached.
    bool Transposed(int ply) {
        const uint64_t key = KeyOfBook(book);
        // A position of the line itself (a repetition) is a cycle.
        if (auto c = on_line.find(key); c != on_line.end()) {
            Print("{cycle: ply=" + std::to_string(c->second) + "}");
            return true;
        }
        if (auto s = seen.find(key); s != seen.end()) {
            Print("{trans: line=" + std::to_string(s->second.first) + ", ply=" + std::to_string(s->second.second) + "}");
            return true;
        }
        seen[key] = {line, ply};
        return false;
    }

    // The colour to move: each book move in the book's order.
    void OwnMoves(int ply, const ManLists& lists) {
        if (Transposed(ply)) return;
        const uint64_t here = KeyOfBook(book);
        on_line[here] = ply;
        const std::vector<BookLineMove> moves = MovesHere(book);
        uint64_t total = 0;
        for (const BookLineMove& m : moves) total += m.weight;
        for (const BookLineMove& m : moves) {
            std::array<char, 16> share{};
            const double percent = total == 0 ? 0.0 : 100.0 * static_cast<double>(m.weight) / static_cast<double>(total);
            std::snprintf(share.data(), share.size(), "{%.0f%%}", percent);
            path.push_back(Text(m.move, ply, share.data()));
            const ManLists after = ListsAfter(lists, m.move);
            if (ply < kDeepest && PlayGameMove(m.move, WhenHistoryFull::kRefuse) == GameMoveResult::kPlayed) {
                OtherMoves(ply + 1, after);
                TakeBackGameMove();
            }
            path.pop_back();
        }
        on_line.erase(here);
    }

    // The other colour: every legal move after which the book has a move.
    void OtherMoves(int ply, const ManLists& lists) {
        if (Transposed(ply)) return;
        const uint64_t here = KeyOfBook(book);
        on_line[here] = ply;
        GenerateGameMoves();
        struct Tried {
            int32_t id;
            int list_place;
            int rank;
        };
        std::vector<Tried> tried;
        const auto& own = lists.squares[static_cast<std::size_t>(side_to_move)];
        for (int i = list_start[0]; i < list_end[0]; ++i) {
            const Move m = move_list[static_cast<std::size_t>(i)].move;
            int place = 16;
            for (int k = 0; k < lists.count[static_cast<std::size_t>(side_to_move)]; ++k)
                if (own[static_cast<std::size_t>(k)] == m.from) place = k;
            // Castling comes after every other move.
            if (m.flags & FLAG_CASTLE) place = 17;
            tried.push_back(Tried{m.id(), place, DirectionRank(m)});
        }
        std::stable_sort(tried.begin(), tried.end(), [](const Tried& a, const Tried& b) {
            return a.list_place != b.list_place ? a.list_place < b.list_place : a.rank < b.rank;
        });
        bool went_on = false;
        for (const Tried& t : tried) {
            const std::string text = Text(t.id, ply, "");
            const ManLists after = ListsAfter(lists, t.id);
            if (ply >= kDeepest || PlayGameMove(t.id, WhenHistoryFull::kRefuse) != GameMoveResult::kPlayed) continue;
            if (seen.count(KeyOfBook(book)) != 0 || !MovesHere(book).empty()) {
                went_on = true;
                path.push_back(text);
                OwnMoves(ply + 1, after);
                path.pop_back();
            }
            TakeBackGameMove();
        }
        if (!went_on && !path.empty()) Print("");
        on_line.erase(here);
    }
};

}  // namespace

int DumpBookLines(const char* path, int colour, const std::function<void(const std::string&)>& emit) {
    LoadedBook book;
    if (!LoadWholeBook(path, book)) return 0;
    NewGame(0);
    Dumper d{book, colour, emit, {}, {}, {}, 1};
    const ManLists lists = InitialLists();
    if (colour == WHITE) {
        if (!MovesHere(book).empty()) d.OwnMoves(0, lists);
    } else {
        d.OtherMoves(0, lists);
    }
    NewGame(0);
    return 1;
}
