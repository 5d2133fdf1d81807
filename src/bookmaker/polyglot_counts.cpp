// Counting Polyglot entries with bounded memory: exact counts per (position,
// move) in a hash table of bounded size; when it is full its entries are
// sorted and spilled as a run into one temporary file, and the runs are
// merged at the end. The same sorted records make the counts file, the
// intermediate that shards of one collection write and that is joined later:
// counts add up exactly, so any cut of the input into chunks, runs or shards
// gives the same counts as one pass.
#include <algorithm>
#include <bit>
#include <functional>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <filesystem>
#include <utility>
#include <vector>

#include "board.h"
#include "bookmaker.h"
#include "book_internal.h"
#include "polyglot_internal.h"

namespace {

namespace fs = std::filesystem;

// The counts file: a 32-byte header ("PGCOUNTS", version, the number of
// move events counted, the number of records), then the records sorted by
// key and move, 32 bytes each, little-endian (see EncodeCount).
constexpr std::string_view kMagic = "PGCOUNTS";
constexpr uint32_t kVersion = 1;
constexpr std::size_t kHeaderSize = 32;
constexpr std::size_t kRecordSize = 32;

void PutLe(unsigned char* out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out[i] = static_cast<unsigned char>(v >> (8 * i));
}
uint64_t GetLe(const unsigned char* in, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(in[i]) << (8 * i);
    return v;
}

// key 8, first 8, games 4, wins 4, draws 4, move 2, colour 1, zero 1.
void EncodeCount(const PolyglotCount& c, unsigned char* out) {
    PutLe(out, c.key, 8);
    PutLe(out + 8, c.first, 8);
    PutLe(out + 16, c.games, 4);
    PutLe(out + 20, c.wins, 4);
    PutLe(out + 24, c.draws, 4);
    PutLe(out + 28, c.move, 2);
    out[30] = c.colour;
    out[31] = 0;
}
PolyglotCount DecodeCount(const unsigned char* in) {
    PolyglotCount c;
    c.key = GetLe(in, 8);
    c.first = GetLe(in + 8, 8);
    c.games = static_cast<uint32_t>(GetLe(in + 16, 4));
    c.wins = static_cast<uint32_t>(GetLe(in + 20, 4));
    c.draws = static_cast<uint32_t>(GetLe(in + 24, 4));
    c.move = static_cast<uint16_t>(GetLe(in + 28, 2));
    c.colour = in[30];
    return c;
}

// Counts past 32 bits stay at the top rather than wrap.
uint32_t AddSaturated(uint32_t a, uint32_t b) { return a > UINT32_MAX - b ? UINT32_MAX : a + b; }

// Adds `from` into `into` (the same key and move): a sum of counts, the
// earlier first occurrence.
void Absorb(PolyglotCount& into, const PolyglotCount& from) {
    into.games = AddSaturated(into.games, from.games);
    into.wins = AddSaturated(into.wins, from.wins);
    into.draws = AddSaturated(into.draws, from.draws);
    into.first = std::min(into.first, from.first);
}

// Buffered reading of consecutive 32-byte records.
class RecordReader {
public:
    // Reads `count` records of `file` from `offset`, adding `first_offset`
    // to every first occurrence. The reader owns the file.
    RecordReader(std::FILE* file, long long offset, uint64_t count, uint64_t first_offset, std::size_t buffer_bytes)
        : file_(file), left_(count), first_offset_(first_offset),
          buffer_(std::max<std::size_t>(kRecordSize, buffer_bytes / kRecordSize * kRecordSize)) {
        if (file_ != nullptr && std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0) failed_ = true;
    }
    RecordReader(const RecordReader&) = delete;
    RecordReader& operator=(const RecordReader&) = delete;
    RecordReader(RecordReader&& o) noexcept { *this = std::move(o); }
    RecordReader& operator=(RecordReader&& o) noexcept {
        std::swap(file_, o.file_);
        left_ = o.left_;
        first_offset_ = o.first_offset_;
        buffer_ = std::move(o.buffer_);
        pos_ = o.pos_;
        len_ = o.len_;
        failed_ = o.failed_;
        return *this;
    }
    ~RecordReader() {
        if (file_ != nullptr) std::fclose(file_);
    }

    // The next record into `out`; false at the end (or on a read error, see failed()).
    bool Next(PolyglotCount& out) {
        if (pos_ == len_) {
            if (left_ == 0 || failed_ || file_ == nullptr) return false;
            const uint64_t want = std::min<uint64_t>(left_, buffer_.size() / kRecordSize);
            const std::size_t got = std::fread(buffer_.data(), kRecordSize, static_cast<std::size_t>(want), file_);
            if (got != want) {
                failed_ = true;
                return false;
            }
            left_ -= want;
            pos_ = 0;
            len_ = static_cast<std::size_t>(want) * kRecordSize;
        }
        out = DecodeCount(buffer_.data() + pos_);
        out.first += first_offset_;
        pos_ += kRecordSize;
        return true;
    }
    bool failed() const { return failed_; }

private:
    std::FILE* file_ = nullptr;
    uint64_t left_ = 0;
    uint64_t first_offset_ = 0;
    std::vector<unsigned char> buffer_;
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
    bool failed_ = false;
};

bool Before(const PolyglotCount& a, const PolyglotCount& b) {
    return a.key != b.key ? a.key < b.key : a.move < b.move;
}
bool SameEntry(const PolyglotCount& a, const PolyglotCount& b) { return a.key == b.key && a.move == b.move; }

// Merges sorted streams (anything with bool Next(PolyglotCount&)) into one
// sorted stream of distinct entries, equal entries absorbed into one. Ways
// are few (at most kMaxRuns, or the files joined), so a linear scan for the
// least head costs less than a heap's bookkeeping.
template <class Stream>
class Merger {
public:
    explicit Merger(std::vector<Stream>& streams)
        : streams_(streams), heads_(streams.size()), live_(streams.size(), false) {
        for (std::size_t i = 0; i < streams_.size(); ++i) live_[i] = streams_[i].Next(heads_[i]);
    }
    bool Next(PolyglotCount& out) {
        std::size_t least = heads_.size();
        for (std::size_t i = 0; i < heads_.size(); ++i)
            if (live_[i] && (least == heads_.size() || Before(heads_[i], heads_[least]))) least = i;
        if (least == heads_.size()) return false;
        out = heads_[least];
        live_[least] = streams_[least].Next(heads_[least]);
        // Within one stream entries are distinct, so each other stream holds
        // the entry at most once, at its head.
        for (std::size_t i = 0; i < heads_.size(); ++i) {
            if (live_[i] && SameEntry(heads_[i], out)) {
                Absorb(out, heads_[i]);
                live_[i] = streams_[i].Next(heads_[i]);
            }
        }
        return true;
    }

private:
    std::vector<Stream>& streams_;
    std::vector<PolyglotCount> heads_;
    std::vector<bool> live_;
};

bool AnyFailed(const std::vector<RecordReader>& readers) {
    return std::any_of(readers.begin(), readers.end(), [](const RecordReader& r) { return r.failed(); });
}

// Writes records through one buffer.
class RecordWriter {
public:
    explicit RecordWriter(std::FILE* file) : file_(file) {}
    void Put(const PolyglotCount& c) {
        if (len_ + kRecordSize > buffer_.size()) Flush();
        EncodeCount(c, buffer_.data() + len_);
        len_ += kRecordSize;
        ++written_;
    }
    bool Flush() {
        if (len_ > 0 && std::fwrite(buffer_.data(), 1, len_, file_) != len_) failed_ = true;
        len_ = 0;
        return !failed_;
    }
    uint64_t written() const { return written_; }
    bool failed() const { return failed_; }

private:
    std::FILE* file_;
    std::array<unsigned char, 1 << 16> buffer_{};
    std::size_t len_ = 0;
    uint64_t written_ = 0;
    bool failed_ = false;
};

void EncodeHeader(uint64_t events, uint64_t records, unsigned char* out) {
    std::memset(out, 0, kHeaderSize);
    std::memcpy(out, kMagic.data(), kMagic.size());
    PutLe(out + 8, kVersion, 4);
    PutLe(out + 16, events, 8);
    PutLe(out + 24, records, 8);
}

// Spill file paths live in fixed storage so that a signal handler can
// remove them without allocating (RemovePolyglotSpills).
constexpr std::size_t kPathMax = 4096;
constexpr int kSpillSlots = 8;
std::array<std::array<char, kPathMax>, kSpillSlots> spill_paths{};

int ClaimSpillSlot(const std::string& path) {
    if (path.size() >= kPathMax) return -1;
    for (int i = 0; i < kSpillSlots; ++i) {
        auto& slot = spill_paths[static_cast<std::size_t>(i)];
        if (slot[0] == '\0') {
            std::memcpy(slot.data(), path.c_str(), path.size() + 1);
            return i;
        }
    }
    return -1;
}
void ReleaseSpillSlot(int slot) {
    if (slot < 0) return;
    auto& s = spill_paths[static_cast<std::size_t>(slot)];
    std::remove(s.data());
    s[0] = '\0';
}

// A fresh name: `base` + ".runs" + a number no file has yet.
std::string FreshName(const std::string& base) {
    std::error_code ec;
    for (int n = 0;; ++n) {
        std::string candidate = base + ".runs" + (n == 0 ? std::string() : std::to_string(n));
        if (!fs::exists(fs::symlink_status(candidate, ec)) || n == 999) return candidate;
    }
}

constexpr std::size_t kSlotBytes = sizeof(PolyglotCount);
// The table starts small and doubles; a compile of a few games never
// touches its bound.
constexpr std::size_t kFirstCapacity = 1 << 12;
// Merging more runs than this at once costs a file and a buffer each; past
// it the runs written so far are merged into one first.
constexpr std::size_t kMaxRuns = 64;
constexpr std::size_t kMergeBufferBytes = 1 << 16;

// One reader per run of the spill file.
// The runs are read back through buffers that together take a sixteenth of
// the bound at most (64 KB each for the default bound).
std::size_t RunBufferBytes(std::size_t memory_bytes) {
    return std::clamp<std::size_t>(memory_bytes / 16 / kMaxRuns, kRecordSize * 16, kMergeBufferBytes);
}

std::vector<RecordReader> OpenRuns(const std::string& path, const std::vector<PolyglotRun>& runs,
                                   std::size_t buffer_bytes) {
    std::vector<RecordReader> readers;
    readers.reserve(runs.size());
    for (const PolyglotRun& r : runs) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (f == nullptr) break;
        readers.emplace_back(f, r.offset, r.count, 0, buffer_bytes);
    }
    return readers;
}

uint64_t SlotHash(uint64_t key, uint16_t move) {
    uint64_t h = key ^ (static_cast<uint64_t>(move) * 0x9E3779B97F4A7C15ULL);
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ULL;
    h ^= h >> 32;
    return h;
}

}  // namespace

void RemovePolyglotSpills() {
    for (auto& slot : spill_paths) {
        if (slot[0] != '\0') std::remove(slot.data());
    }
}

PolyglotCounter::PolyglotCounter(std::size_t memory_bytes, std::string spill_base)
    : spill_base_(std::move(spill_base)), memory_bytes_(memory_bytes) {
    // Growing from capacity c to 2c holds both tables at once: 1.5 x the
    // largest table.
    std::size_t max_slots = std::max<std::size_t>(memory_bytes / kSlotBytes / 3 * 2, 64);
    max_capacity_ = std::bit_floor(max_slots);
    capacity_ = std::min(kFirstCapacity, max_capacity_);
    table_.assign(capacity_, PolyglotCount{});
}

PolyglotCounter::~PolyglotCounter() {
    if (spill_ != nullptr) std::fclose(spill_);
    ReleaseSpillSlot(spill_slot_);
}

void PolyglotCounter::AddMove(uint64_t key, uint16_t move, int mover) {
    game_.push_back(PendingMove{key, move, static_cast<uint8_t>(mover == BLACK ? BLACK : WHITE)});
}

void PolyglotCounter::DropGame() { game_.clear(); }

void PolyglotCounter::EndGame(PolyglotResult result) {
    for (const PendingMove& m : game_) {
        const uint8_t mover = m.mover;
        const bool white = mover == WHITE;
        const uint32_t win = (result == PolyglotResult::kWhiteWins && white) || (result == PolyglotResult::kBlackWins && !white);
        const uint32_t draw = result == PolyglotResult::kDraw;
        Insert(m.key, m.move, mover, win, draw);
    }
    game_.clear();
}

void PolyglotCounter::Insert(uint64_t key, uint16_t move, uint8_t mover, uint32_t win, uint32_t draw) {
    PolyglotCount c;
    c.key = key;
    c.move = move;
    c.colour = mover;
    c.first = events_++;
    c.games = 1;
    c.wins = win;
    c.draws = draw;
    InsertCount(c);
}

void PolyglotCounter::AddCounts(const PolyglotCount* counts, std::size_t n, uint64_t events) {
    for (std::size_t i = 0; i < n; ++i) {
        PolyglotCount c = counts[i];
        c.first += events_;
        InsertCount(c);
    }
    events_ += events;
}

void PolyglotCounter::InsertCount(const PolyglotCount& c) {
    const std::size_t mask = capacity_ - 1;
    for (std::size_t i = static_cast<std::size_t>(SlotHash(c.key, c.move)) & mask;; i = (i + 1) & mask) {
        PolyglotCount& s = table_[i];
        if (s.games == 0) {
            s = c;
            ++used_;
            break;
        }
        if (s.key == c.key && s.move == c.move) {
            Absorb(s, c);
            return;
        }
    }
    // Three quarters full: grow while the bound allows, else spill.
    if (used_ * 4 < capacity_ * 3) return;
    if (capacity_ < max_capacity_) {
        Grow();
    } else {
        Spill();
    }
}

void PolyglotCounter::Grow() {
    std::vector<PolyglotCount> old(capacity_ * 2, PolyglotCount{});
    old.swap(table_);
    capacity_ *= 2;
    const std::size_t mask = capacity_ - 1;
    for (const PolyglotCount& s : old) {
        if (s.games == 0) continue;
        std::size_t i = static_cast<std::size_t>(SlotHash(s.key, s.move)) & mask;
        while (table_[i].games != 0) i = (i + 1) & mask;
        table_[i] = s;
    }
}

// The table's entries, sorted by key and move, at the front of the table;
// returns how many.
std::size_t PolyglotCounter::SortTable() {
    std::size_t n = 0;
    for (std::size_t i = 0; i < capacity_; ++i)
        if (table_[i].games != 0) table_[n++] = table_[i];
    std::sort(table_.begin(), table_.begin() + static_cast<std::ptrdiff_t>(n), Before);
    return n;
}

void PolyglotCounter::ClearTable() {
    std::fill(table_.begin(), table_.end(), PolyglotCount{});
    used_ = 0;
}

void PolyglotCounter::Spill() {
    if (failed_) {
        ClearTable();
        return;
    }
    if (spill_slot_ < 0) {
        spill_path_ = FreshName(spill_base_);
        spill_slot_ = ClaimSpillSlot(spill_path_);
        spill_ = spill_slot_ < 0 ? nullptr : std::fopen(spill_path_.c_str(), "w+b");
        if (spill_ == nullptr) {
            failed_ = true;
            ClearTable();
            return;
        }
    }
    const std::size_t n = SortTable();
    if (std::fseek(spill_, 0, SEEK_END) != 0) failed_ = true;
    const long offset = std::ftell(spill_);
    RecordWriter writer(spill_);
    for (std::size_t i = 0; i < n; ++i) writer.Put(table_[i]);
    if (!writer.Flush() || offset < 0) failed_ = true;
    runs_.push_back(PolyglotRun{offset, n});
    ClearTable();
    if (runs_.size() >= kMaxRuns && !failed_) CompactRuns();
}

// Merges every run so far into one, written to a fresh spill file that
// replaces the old one.
void PolyglotCounter::CompactRuns() {
    std::fflush(spill_);
    const std::string merged_path = FreshName(spill_base_);
    const int merged_slot = ClaimSpillSlot(merged_path);
    std::FILE* merged = merged_slot < 0 ? nullptr : std::fopen(merged_path.c_str(), "w+b");
    if (merged == nullptr) {
        ReleaseSpillSlot(merged_slot);
        failed_ = true;
        return;
    }
    uint64_t written = 0;
    {
        std::vector<RecordReader> readers = OpenRuns(spill_path_, runs_, RunBufferBytes(memory_bytes_));
        Merger<RecordReader> merger(readers);
        RecordWriter writer(merged);
        PolyglotCount c;
        while (merger.Next(c)) writer.Put(c);
        if (!writer.Flush() || AnyFailed(readers) || readers.size() != runs_.size()) failed_ = true;
        written = writer.written();
    }
    std::fclose(spill_);
    ReleaseSpillSlot(spill_slot_);
    spill_ = merged;
    spill_slot_ = merged_slot;
    spill_path_ = merged_path;
    runs_.assign(1, PolyglotRun{0, written});
}

bool PolyglotCounter::ForEachCount(const std::function<void(const PolyglotCount&)>& sink) {
    if (runs_.empty()) {
        // Everything is still in the table: sorted in place, read in order.
        const std::size_t n = SortTable();
        for (std::size_t i = 0; i < n; ++i) sink(table_[i]);
        ClearTable();
        return !failed_;
    }
    if (used_ > 0) Spill();
    if (failed_) return false;
    std::fflush(spill_);
    std::vector<RecordReader> readers = OpenRuns(spill_path_, runs_, RunBufferBytes(memory_bytes_));
    if (readers.size() != runs_.size()) return false;
    bool ok = true;
    {
        Merger<RecordReader> merger(readers);
        PolyglotCount c;
        while (merger.Next(c)) sink(c);
        ok = !AnyFailed(readers);
    }
    readers.clear();
    // Everything is read: the runs go now, not when the counter does.
    std::fclose(spill_);
    spill_ = nullptr;
    ReleaseSpillSlot(spill_slot_);
    spill_slot_ = -1;
    runs_.clear();
    return ok;
}

PolyglotStatus PolyglotCounter::WriteCounts(const char* path) {
    std::FILE* out = std::fopen(path, "wb");
    if (out == nullptr) return PolyglotStatus::kOutputUnwritable;
    std::array<unsigned char, kHeaderSize> header{};
    EncodeHeader(0, 0, header.data());
    bool ok = std::fwrite(header.data(), 1, header.size(), out) == header.size();
    RecordWriter writer(out);
    const bool read_ok = ForEachCount([&](const PolyglotCount& c) { writer.Put(c); });
    ok = writer.Flush() && ok;
    EncodeHeader(events_, writer.written(), header.data());
    ok = ok && std::fseek(out, 0, SEEK_SET) == 0 && std::fwrite(header.data(), 1, header.size(), out) == header.size();
    ok = std::fclose(out) == 0 && ok;
    if (!read_ok) return PolyglotStatus::kSpillFailed;
    return ok ? PolyglotStatus::kDone : PolyglotStatus::kOutputUnwritable;
}

PolyglotStatus PolyglotCounter::WriteBook(const char* path, const PolyglotFilters& filters, long long* entries) {
    std::FILE* out = std::fopen(path, "wb");
    if (out == nullptr) return PolyglotStatus::kOutputUnwritable;
    polyglot_io::BookFinisher finisher(out, filters);
    const bool read_ok = ForEachCount([&](const PolyglotCount& c) { finisher.Add(c); });
    bool ok = finisher.Finish();
    if (entries != nullptr) *entries = finisher.entries();
    ok = std::fclose(out) == 0 && ok;
    if (!read_ok) return PolyglotStatus::kSpillFailed;
    return ok ? PolyglotStatus::kDone : PolyglotStatus::kOutputUnwritable;
}

// ---- Joining counts files ----------------------------------------------------

namespace {

// Opens a counts file and checks its header against its size: the events and
// the record count, and the readers' starting point.
struct CountsFile {
    std::FILE* file = nullptr;
    uint64_t events = 0;
    uint64_t records = 0;
};

bool OpenCounts(const char* path, CountsFile& cf) {
    std::FILE* f = polyglot_io::OpenInput(path);
    if (f == nullptr) return false;
    std::array<unsigned char, kHeaderSize> h{};
    const bool whole = std::fread(h.data(), 1, h.size(), f) == h.size();
    if (!whole || std::memcmp(h.data(), kMagic.data(), kMagic.size()) != 0 || GetLe(h.data() + 8, 4) != kVersion) {
        std::fclose(f);
        return false;
    }
    cf.events = GetLe(h.data() + 16, 8);
    cf.records = GetLe(h.data() + 24, 8);
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec || cf.records > (UINT64_MAX - kHeaderSize) / kRecordSize || size != kHeaderSize + cf.records * kRecordSize) {
        std::fclose(f);
        return false;
    }
    cf.file = f;
    return true;
}

// A reader that refuses what a counts file cannot hold: records out of
// order, impossible counts, a first occurrence past the file's events.
class CheckedStream {
public:
    CheckedStream(RecordReader reader, uint64_t first_offset, uint64_t events)
        : reader_(std::move(reader)), low_(first_offset), high_(first_offset + events) {}
    bool Next(PolyglotCount& c) {
        if (!reader_.Next(c)) return false;
        if ((have_last_ && !Before(last_, c)) || c.games == 0 || c.colour > BLACK ||
            static_cast<uint64_t>(c.wins) + c.draws > c.games || c.first < low_ || c.first >= high_) {
            bad_ = true;
            return false;
        }
        last_ = c;
        have_last_ = true;
        return true;
    }
    bool bad() const { return bad_ || reader_.failed(); }

private:
    RecordReader reader_;
    uint64_t low_;
    uint64_t high_;
    PolyglotCount last_{};
    bool have_last_ = false;
    bool bad_ = false;
};

}  // namespace

PolyglotStatus JoinPolyglotCounts(const char* const* inputs, int input_count, const char* path,
                                  const PolyglotFilters* finish, int* failed_input, long long* entries) {
    if (failed_input != nullptr) *failed_input = -1;
    std::vector<CheckedStream> streams;
    uint64_t events = 0;
    for (int i = 0; i < input_count; ++i) {
        CountsFile cf;
        if (!OpenCounts(inputs[i], cf)) {
            if (failed_input != nullptr) *failed_input = i;
            return PolyglotStatus::kInputNotCounts;
        }
        if (cf.events > UINT64_MAX / 2 - events) {
            std::fclose(cf.file);
            if (failed_input != nullptr) *failed_input = i;
            return PolyglotStatus::kInputNotCounts;
        }
        // A later file's moves come after every move of the files before it,
        // as in one pass over the inputs in this order.
        streams.emplace_back(RecordReader(cf.file, static_cast<long long>(kHeaderSize), cf.records, events,
                                          kMergeBufferBytes),
                             events, cf.events);
        events += cf.events;
    }
    // Written beside the output and renamed into place when whole.
    const fs::path target = book_io::BookTarget(path);
    const fs::path temporary = book_io::TemporaryBeside(target);
    std::FILE* out = std::fopen(temporary.string().c_str(), "wb");
    if (out == nullptr) return PolyglotStatus::kOutputUnwritable;

    Merger<CheckedStream> merger(streams);
    auto next = [&](PolyglotCount& merged) { return merger.Next(merged); };

    bool ok = true;
    PolyglotCount c;
    if (finish != nullptr) {
        polyglot_io::BookFinisher finisher(out, *finish);
        while (next(c)) finisher.Add(c);
        ok = finisher.Finish();
        if (entries != nullptr) *entries = finisher.entries();
    } else {
        std::array<unsigned char, kHeaderSize> header{};
        EncodeHeader(0, 0, header.data());
        ok = std::fwrite(header.data(), 1, header.size(), out) == header.size();
        RecordWriter writer(out);
        while (next(c)) writer.Put(c);
        ok = writer.Flush() && ok;
        EncodeHeader(events, writer.written(), header.data());
        ok = ok && std::fseek(out, 0, SEEK_SET) == 0 && std::fwrite(header.data(), 1, header.size(), out) == header.size();
        if (entries != nullptr) *entries = static_cast<long long>(writer.written());
    }
    ok = std::fclose(out) == 0 && ok;
    std::error_code ec;
    for (std::size_t i = 0; i < streams.size(); ++i) {
        if (streams[i].bad()) {
            fs::remove(temporary, ec);
            if (failed_input != nullptr) *failed_input = static_cast<int>(i);
            return PolyglotStatus::kInputNotCounts;
        }
    }
    if (ok) fs::rename(temporary, target, ec);
    if (!ok || ec) {
        fs::remove(temporary, ec);
        return PolyglotStatus::kOutputUnwritable;
    }
    return PolyglotStatus::kDone;
}

bool IsPolyglotCountsFile(const char* path) {
    CountsFile cf;
    if (!OpenCounts(path, cf)) return false;
    std::fclose(cf.file);
    return true;
}
