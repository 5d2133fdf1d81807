// The configuration file: '#' entries of a key word and a value word.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "edition.h"
#include "frontend.h"
#include "game_watch.h"
#include "regular_file.h"
#include "search.h"
#include "words.h"

int table_memory_mb = DEFAULT_TABLE_MB;
std::array<char, BOOK_NAME_SIZE> book_file_name{};
int configured_move_overhead_ms = edition::kTimeReserveMs;

namespace {

constexpr int kKeySize = 40;     // a key word of at most 39 characters
constexpr int kValueSize = 256;  // a value word of at most 255 characters

constexpr std::array<const char*, 5> kKeys = {"TRANSPOSITION_TABLE_MEMORY_MB", "OPENING_BOOK_FILENAME",
                                              "MOVE_OVERHEAD_MS", "STRENGTH_ELO", "DEFAULT_MOVE_TIME_MS"};


using words::WordRead;

// Reads the next word of the file into `out` (room for `size` - 1
// characters). A longer word is still read to its end, so that a '#' inside
// its tail cannot open an entry, and is reported as cut.
WordRead ReadFileWord(std::FILE* file, char* out, int size) {
    return words::ReadStreamWord([file] { return std::fgetc(file); }, EOF, out, size);
}

void SetBookName(const char* name) {
    book_file_name.fill('\0');
    const std::size_t len = std::min(std::strlen(name), static_cast<std::size_t>(CONFIG_BOOK_NAME_MAX));
    std::memcpy(book_file_name.data(), name, len);
}

// The console's and xboard's budget while no time control has come; a
// value that is no whole number in range says so and keeps the default.
int DefaultMoveTimeOf(const char* value, int use_default) {
    int ms = DEFAULT_MOVE_TIME_MS;
    if (!use_default && (!words::WholeDecimal(value, ms) || ms < 1 || ms > MAX_DEFAULT_MOVE_TIME_MS)) {
        std::printf("DEFAULT_MOVE_TIME_MS %s is not a whole number from 1 to %d - using %d.\n", value,
                    MAX_DEFAULT_MOVE_TIME_MS, DEFAULT_MOVE_TIME_MS);
        ms = DEFAULT_MOVE_TIME_MS;
    }
    return ms;
}

}  // namespace

void SetConfigKey(const char* key, const char* value, int use_default) {
    if (key == nullptr) return;
    if (value == nullptr) value = "";
    if (std::strcmp(key, kKeys[0]) == 0) {
        table_memory_mb = use_default ? DEFAULT_TABLE_MB : words::LeadingIntOrZero(value);
    } else if (std::strcmp(key, kKeys[1]) == 0) {
        if (use_default) {
            SetBookName(DEFAULT_BOOK_FILE);
        } else if (std::strlen(value) > static_cast<std::size_t>(CONFIG_BOOK_NAME_MAX)) {
            // Cutting the name would open some other file; the default is the
            // one name known to be meant as a book.
            std::printf("Book file name %s is longer than %d characters - using %s instead.\n", value,
                        CONFIG_BOOK_NAME_MAX, DEFAULT_BOOK_FILE);
            SetBookName(DEFAULT_BOOK_FILE);
        } else {
            SetBookName(value);
        }
    } else if (std::strcmp(key, kKeys[2]) == 0) {
        int ms = edition::kTimeReserveMs;
        // Only a whole number in the UCI option's range is taken: a reserve
        // cut to some other number would lose games on time without a word.
        if (!use_default && (!words::WholeDecimal(value, ms) || ms < 0 || ms > MAX_MOVE_OVERHEAD_MS)) {
            std::printf("MOVE_OVERHEAD_MS %s is not a whole number from 0 to %d - using %d.\n", value,
                        MAX_MOVE_OVERHEAD_MS, edition::kTimeReserveMs);
            ms = edition::kTimeReserveMs;
        }
        configured_move_overhead_ms = ms;
        move_overhead_ms = ms;
    } else if (std::strcmp(key, kKeys[3]) == 0) {
        // The console's and xboard's playing level; absent, full strength.
        int elo = STRENGTH_MAX_ELO;
        if (!use_default && (!words::WholeDecimal(value, elo) || elo < STRENGTH_MIN_ELO || elo > STRENGTH_MAX_ELO)) {
            std::printf("STRENGTH_ELO %s is not a level from %d to %d - playing at full strength.\n", value,
                        STRENGTH_MIN_ELO, STRENGTH_MAX_ELO);
            elo = STRENGTH_MAX_ELO;
        }
        game_limits.strength_elo = elo;
    } else if (std::strcmp(key, kKeys[4]) == 0) {
        SetDefaultMoveTime(DefaultMoveTimeOf(value, use_default));
    }
}

void ReadConfig(const char* file_name) {
    std::array<char, PATH_SIZE> path{};
    ResolveDataFile(file_name, path.data());
    std::FILE* file = file_name != nullptr ? OpenRegularFile(path.data(), "r") : nullptr;
    if (file == nullptr) {
        std::printf("No %s file found - setting INI keys to default values.\n", file_name != nullptr ? file_name : "");
        for (const char* key : kKeys) SetConfigKey(key, "", 1);
        return;
    }
    std::printf("%s found. Loading engine attributes.\n", file_name);

    std::array<bool, kKeys.size()> seen{};
    std::array<char, kKeySize> key{};
    std::array<char, kValueSize> value{};
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
        if (c != '#') continue;
        const WordRead key_read = ReadFileWord(file, key.data(), kKeySize);
        if (key_read == WordRead::kEnd) break;
        value.fill('\0');
        const WordRead value_read = ReadFileWord(file, value.data(), kValueSize);
        if (value_read == WordRead::kEnd) break;  // an entry without its value is ignored
        if (key_read == WordRead::kCut) continue;  // too long to be any key
        for (std::size_t i = 0; i < kKeys.size(); ++i) {
            if (std::strcmp(key.data(), kKeys[i]) == 0) {
                SetConfigKey(kKeys[i], value.data(), 0);
                seen[i] = true;
                break;
            }
        }
    }
    for (std::size_t i = 0; i < kKeys.size(); ++i)
        if (!seen[i]) SetConfigKey(kKeys[i], "", 1);
    std::fclose(file);
}
