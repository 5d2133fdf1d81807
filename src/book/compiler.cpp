// The book compiler: replays every game of its PGN sources on the game board
// and writes one book record (key of the position before the move, the move)
// per move played, up to a ply limit.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "board.h"
#include "book.h"
#include "book_internal.h"
#include "clock.h"
#include "report.h"

namespace {

constexpr std::size_t kInputBufferSize = 1 << 16;
constexpr std::size_t kOutputBufferSize = 1 << 16;
// The longest move word the reader keeps; one more byte holds the terminator.
constexpr int kWordChars = 7;
// Bytes the end-of-moves test looks at after the blanks ("1/2-1/2").
constexpr std::size_t kResultLookAhead = 7;

// Repair (speed): the PGN file is read through one fixed buffer. Reading it
// character by character through stdio costs more than the rest of the
// compilation; the buffer also gives the end-of-moves test its look-ahead
// without seeking.
struct PgnInput {
    std::FILE* file = nullptr;
    std::array<unsigned char, kInputBufferSize> data{};
    std::size_t pos = 0;
    std::size_t len = 0;
    bool at_eof = false;

    // Tries to have `want` unread bytes in the buffer; returns how many there are.
    std::size_t Fill(std::size_t want) {
        if (len - pos >= want || at_eof) return len - pos;
        std::memmove(data.data(), data.data() + pos, len - pos);
        len -= pos;
        pos = 0;
        while (len < want && !at_eof) {
            const std::size_t got = std::fread(data.data() + len, 1, data.size() - len, file);
            if (got == 0) at_eof = true;
            len += got;
        }
        return len - pos;
    }

    int Get() {
        if (pos == len && Fill(1) == 0) return EOF;
        return data[pos++];
    }

    // Moves past the next '['; 0 at end of file.
    int SkipPastBracket() {
        for (;;) {
            const void* hit = std::memchr(data.data() + pos, '[', len - pos);
            if (hit != nullptr) {
                pos = static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - data.data()) + 1;
                return 1;
            }
            pos = len;
            if (Fill(1) == 0) return 0;
        }
    }

    // PgnGameEnds on the buffer. The blanks it passes over are consumed: after
    // a move word the word buffer is empty, and there a blank changes nothing
    // under the reading rules, so consuming them is the same as peeking.
    int GameEnds() {
        if (Fill(3) < 3) return 1;
        for (;;) {
            if (Fill(1) == 0) return 1;
            if (!book_io::IsMoveBlank(data[pos])) break;
            ++pos;
        }
        const std::size_t available = std::min(Fill(kResultLookAhead), kResultLookAhead);
        return book_io::MovesEndHere(data.data() + pos, static_cast<int>(available));
    }
};

// The book file written through one fixed buffer: nothing grows with the
// number of records.
struct BookOutput {
    std::FILE* file = nullptr;
    std::array<unsigned char, kOutputBufferSize> data{};
    std::size_t len = 0;
    bool failed = false;

    void Flush() {
        if (len > 0 && std::fwrite(data.data(), 1, len, file) != len) failed = true;
        len = 0;
    }
    void Put(const unsigned char* bytes, std::size_t n) {
        if (len + n > data.size()) Flush();
        std::memcpy(data.data() + len, bytes, n);
        len += n;
    }
    long long records = 0;
    void PutRecord(uint64_t key, int32_t move) {
        ++records;
        std::array<unsigned char, BOOK_RECORD_SIZE> record{};
        book_io::EncodeRecord(key, move, record.data());
        Put(record.data(), record.size());
    }
};

PgnInput input;
BookOutput output;
// A Polyglot compile counts its records here instead of writing them.
PolyglotCounter* polyglot_counter = nullptr;
int classic_cut_short = 0;  // games of the classic reader that ended with a warning

// The file's header, "[Book IO Version: 3.00]": the lead, the version the
// loader compares, the closing bracket.
constexpr std::string_view kHeaderLead = "[Book IO Version: ";
static_assert(kHeaderLead.size() + std::string_view(BOOK_IO_VERSION).size() + 1 == BOOK_HEADER_SIZE);

constexpr std::array<char, BOOK_HEADER_SIZE> BookHeader() {
    std::array<char, BOOK_HEADER_SIZE> header{};
    std::size_t n = 0;
    for (const char c : kHeaderLead) header[n++] = c;
    for (const char c : std::string_view(BOOK_IO_VERSION)) header[n++] = c;
    header[n] = ']';
    return header;
}

enum class WordResult { kGoOn, kGameOver };
enum class GameRead { kCounted, kCutShort };

// Plays one move word of game number `game` and writes its record.
WordResult PlayWord(std::array<char, kWordChars + 1>& word, bool too_long, int game, int ply_limit, int& plies) {
    if (too_long) {
        // Repair: an over-long word ends the game's records; shown cut to the buffer.
        Report(&Reporter::game_skipped_long_word, game, word.data(), kWordChars);
        ++classic_cut_short;
        return WordResult::kGameOver;
    }
    const std::array<char, kWordChars + 1> shown = word;  // the SAN reader cuts check marks off
    std::array<char, 8> text{};
    ParseSanMove(word.data(), text.data());

    // Repair (speed): one generation and one make serve for FindLegalMove's
    // search and check, IsLegalMove's check and the final make: same id, same key.
    int32_t id = 0;
    uint64_t key = 0;
    if (text[0] != '\0') {
        key = board_key;
        id = MatchTypedMove(text.data());
        if (id != 0 && !MakeMove(id)) id = 0;
    }
    if (id == 0) {
        // Repair: a move that is not resolved or not legal ends the game's
        // records, so the game is never replayed on a wrong position.
        Report(&Reporter::game_skipped_bad_move, game, shown.data());
        ++classic_cut_short;
        return WordResult::kGameOver;
    }
    output.PutRecord(key, id);
    ++plies;
    // A game that fills the undo history ends as if at the ply limit.
    if (input.GameEnds() || plies > ply_limit || !HistoryHasRoom()) return WordResult::kGameOver;
    return WordResult::kGoOn;
}

// Reads one game from just after its first '[' under the PGN reading rules.
GameRead ReadGame(int game, int ply_limit) {
    long long depth = 1;  // wide enough for any file: never overflows
    bool expect_move = false;
    int half_moves = 0;
    std::array<char, kWordChars + 1> word{};
    int word_len = 0;
    bool too_long = false;
    int plies = 0;
    for (;;) {
        const int c = input.Get();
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
            if (PlayWord(word, too_long, game, ply_limit, plies) == WordResult::kGameOver) return GameRead::kCounted;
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

// The classic reader over one source; the game count goes on from `games`.
void ReadClassicPgn(std::FILE* in, int ply_limit, int& games) {
    input.file = in;
    input.pos = input.len = 0;
    input.at_eof = false;
    for (;;) {
        NewGame(0);
        if (!input.SkipPastBracket()) break;
        // A game cut short by end of file (in its tags, after a move number
        // or inside a word) is not counted.
        if (ReadGame(games + 1, ply_limit) == GameRead::kCounted) {
            ++games;
            Report(&Reporter::game_parsed, games);
        }
    }
    input.file = nullptr;
}

namespace fs = std::filesystem;

bool IsStdin(const char* name, const BookCompileOptions& options) {
    return options.dash_is_stdin && std::strcmp(name, "-") == 0;
}

// The file the book's bytes end up in: a symbolic link is followed, so the
// book it points to is replaced and the link kept.
fs::path BookTarget(const char* book_name) {
    const fs::path named(book_name);
    std::error_code ec;
    if (!fs::is_symlink(named, ec)) return named;
    const fs::path target = fs::weakly_canonical(named, ec);
    return ec ? named : target;
}

// Where a Polyglot compile spills its runs: TMPDIR when it is set, else
// beside the book's temporary file (the same disk as the book).
std::string SpillBase(const fs::path& temporary) {
    const char* tmpdir = std::getenv("TMPDIR");
    if (tmpdir != nullptr && tmpdir[0] != '\0') return (fs::path(tmpdir) / temporary.filename()).string();
    return temporary.string();
}

// A name beside the target that no file has yet. An interrupted compile
// leaves it behind, never a half-written book in the target's place.
fs::path TemporaryBeside(const fs::path& target) {
    std::error_code ec;
    for (int n = 0;; ++n) {
        fs::path candidate = target;
        candidate += n == 0 ? std::string(".tmp") : ".tmp" + std::to_string(n);
        if (!fs::exists(fs::symlink_status(candidate, ec)) || n == 99) return candidate;
    }
}

}  // namespace

namespace book_io {

uint64_t RecordKey() { return polyglot_counter != nullptr ? PolyglotKey() : board_key; }

void WriteRecord(uint64_t key, int32_t move) {
    if (polyglot_counter != nullptr) {
        polyglot_counter->AddMove(key, PolyglotMove(move), other_side);
        ++output.records;
    } else {
        output.PutRecord(key, move);
    }
}

void GameRecordsBegin() {
    if (polyglot_counter != nullptr) polyglot_counter->DropGame();
}

void GameRecordsEnd(PolyglotResult result) {
    if (polyglot_counter != nullptr) polyglot_counter->EndGame(result);
}

}  // namespace book_io

CompileResult CompileBook(const char* const* pgn_names, int pgn_count, const char* book_name,
                          const BookCompileOptions& options) {
    NewGame(1);
    CompileResult result;
    if (pgn_names == nullptr || book_name == nullptr || pgn_count < 0) {
        result.status = CompileStatus::kPgnUnreadable;
        return result;
    }
    // Every source is checked before anything is written.
    const fs::path target = BookTarget(book_name);
    for (int i = 0; i < pgn_count; ++i) {
        const char* name = pgn_names[i];
        if (IsStdin(name, options)) continue;
        std::error_code ec;
        result.failed_source = name;
        if (fs::is_directory(name, ec)) {
            result.status = CompileStatus::kPgnIsFolder;
            return result;
        }
        std::FILE* probe = std::fopen(name, "rb");
        if (probe == nullptr) {
            result.status = CompileStatus::kPgnUnreadable;
            return result;
        }
        std::fclose(probe);
        // The same file under another name (a hard or symbolic link) too:
        // equivalent follows links on both sides.
        if (fs::equivalent(name, book_name, ec)) {
            Report(&Reporter::book_is_pgn, book_name, name);
            result.status = CompileStatus::kBookIsPgn;
            return result;
        }
        result.failed_source = nullptr;
    }

    const fs::path temporary = TemporaryBeside(target);
    std::FILE* out = std::fopen(temporary.string().c_str(), "wb");
    if (out == nullptr) {
        result.status = CompileStatus::kBookUnwritable;
        return result;
    }
    const uint32_t start = GetMillis();
    output.file = out;
    output.len = 0;
    output.failed = false;
    output.records = 0;
    classic_cut_short = 0;

    // The Polyglot formats count every move first and write at the end; the
    // classic reader has no result tags to weigh them by, so it writes native.
    const bool polyglot = options.format != BookFormat::kNative && options.reader == PgnReader::kStandard;
    std::unique_ptr<PolyglotCounter> counter;
    if (polyglot) {
        counter = std::make_unique<PolyglotCounter>(static_cast<std::size_t>(std::max(options.memory_mb, 1)) << 20,
                                                    SpillBase(temporary));
        polyglot_counter = counter.get();
    } else {
        constexpr std::array<char, BOOK_HEADER_SIZE> header = BookHeader();
        output.Put(reinterpret_cast<const unsigned char*>(header.data()), header.size());
    }

    int classic_games = 0;
    book_io::GameCounts counts;
    bool read_failed = false;
    for (int i = 0; i < pgn_count && !read_failed; ++i) {
        const char* name = pgn_names[i];
        const bool from_stdin = IsStdin(name, options);
        std::FILE* in = from_stdin ? stdin : std::fopen(name, "rb");
        if (in == nullptr) {
            read_failed = true;
        } else {
            if (options.reader == PgnReader::kClassic) {
                ReadClassicPgn(in, options.ply_limit, classic_games);
            } else {
                book_io::ReadStandardPgn(in, from_stdin ? "standard input" : name, options.ply_limit,
                                         options.min_elo, counts);
            }
            read_failed = std::ferror(in) != 0;
            if (!from_stdin) std::fclose(in);
        }
        if (read_failed) result.failed_source = name;
    }
    NewGame(0);
    polyglot_counter = nullptr;

    output.Flush();
    bool write_failed = output.failed || std::ferror(out) != 0;
    bool close_failed = std::fclose(out) != 0;
    output.file = nullptr;
    if (polyglot && !read_failed && !write_failed && !close_failed) {
        long long entries = 0;
        const PolyglotStatus written = options.format == BookFormat::kPolyglotCounts
                                           ? counter->WriteCounts(temporary.string().c_str())
                                           : counter->WriteBook(temporary.string().c_str(), options.polyglot, &entries);
        write_failed = written != PolyglotStatus::kDone;
        result.polyglot_moves = output.records;
        output.records = options.format == BookFormat::kPolyglotCounts ? static_cast<long long>(counter->events()) : entries;
    }
    counter.reset();
    if (options.reader == PgnReader::kClassic) {
        counts.read = counts.kept = classic_games;
        counts.cut_short = classic_cut_short;
    }
    result.games_read = counts.read;
    result.games_kept = counts.kept;
    result.games_cut_short = counts.cut_short;
    result.records = output.records;

    std::error_code ec;
    if (read_failed) {
        fs::remove(temporary, ec);
        result.status = CompileStatus::kPgnUnreadable;
        return result;
    }
    const uint32_t elapsed = GetMillis() - start;
    Report(&Reporter::book_compiled, counts.kept, elapsed, BOOK_IO_VERSION);
    // A book that could not be written whole is a failed compilation.
    if (write_failed || close_failed) {
        fs::remove(temporary, ec);
        result.status = CompileStatus::kBookUnwritable;
        return result;
    }
    fs::rename(temporary, target, ec);
    if (ec) {
        fs::remove(temporary, ec);
        result.status = CompileStatus::kBookUnwritable;
        return result;
    }
    return result;
}

int MakeBookFromPgn(const char* pgn_name, const char* book_name, int ply_limit) {
    BookCompileOptions options;
    options.ply_limit = ply_limit;
    options.reader = PgnReader::kClassic;
    if (pgn_name == nullptr) {
        NewGame(1);
        return 0;
    }
    const CompileResult r = CompileBook(&pgn_name, 1, book_name, options);
    return r.status == CompileStatus::kDone ? 1 : 0;
}
