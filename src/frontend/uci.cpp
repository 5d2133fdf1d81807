// UCI protocol driver: entered from the console word "uci", it owns standard
// input and output for the rest of the run. The position is rebuilt from each
// "position" command, "go" runs the same Think as the other front ends, and
// standard input is watched from the search's clock readings so that "stop",
// "isready" and "quit" are answered while it thinks, without a second thread.
#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "board.h"
#include "book.h"
#include "edition.h"
#include "frontend.h"
#include "search.h"

// ---- Platform: non-blocking look at standard input -----------------------
// The one place that knows how the operating system delivers input. Input is
// read from the descriptor itself, never through stdio, so that "is there a
// line waiting?" has a true answer while the search runs.
#if defined(_WIN32)
#include <windows.h>
#else
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace {

#if defined(_WIN32)

HANDLE InputHandle() { return GetStdHandle(STD_INPUT_HANDLE); }

// Bytes the C library has already taken from the handle for stdin but not yet
// handed out (the console shell read the word "uci" through it).
int StdioBuffered() {
#if defined(_UCRT)
    return 0;  // opaque FILE: nothing can be recovered
#else
    return stdin->_cnt > 0 ? stdin->_cnt : 0;
#endif
}

// 1 when a read would not block: data, end of input or a broken pipe.
int InputWaiting() {
    const HANDLE h = InputHandle();
    switch (GetFileType(h)) {
        case FILE_TYPE_PIPE: {
            DWORD avail = 0;
            if (PeekNamedPipe(h, nullptr, 0, nullptr, &avail, nullptr)) return avail > 0 ? 1 : 0;
            // A broken pipe is the end of input, which a read reports at once.
            // A pipe that cannot be looked into (wine's, handed in from the
            // Unix side) gives no answer: better blind than blocked.
            return GetLastError() == ERROR_BROKEN_PIPE ? 1 : 0;
        }
        case FILE_TYPE_CHAR: {
            // A console delivers nothing before Enter: look for a pressed Return.
            DWORD count = 0;
            if (!GetNumberOfConsoleInputEvents(h, &count) || count == 0) return 0;
            std::array<INPUT_RECORD, 128> events{};
            DWORD got = 0;
            if (!PeekConsoleInputA(h, events.data(), static_cast<DWORD>(events.size()), &got)) return 0;
            for (DWORD i = 0; i < got; ++i) {
                const INPUT_RECORD& e = events[i];
                if (e.EventType == KEY_EVENT && e.Event.KeyEvent.bKeyDown && e.Event.KeyEvent.uChar.AsciiChar == '\r')
                    return 1;
            }
            return 0;
        }
        default:
            return 1;  // a file never blocks
    }
}

// Blocking read; 0 at end of input.
int ReadInput(char* buffer, int size) {
    DWORD got = 0;
    if (!ReadFile(InputHandle(), buffer, static_cast<DWORD>(size), &got, nullptr)) return 0;
    return static_cast<int>(got);
}

#else

int StdioBuffered() {
#if defined(__GLIBC__)
    const long n = stdin->_IO_read_end - stdin->_IO_read_ptr;
    return n > 0 ? static_cast<int>(n) : 0;
#else
    return 0;
#endif
}

int InputWaiting() {
    pollfd p{};
    p.fd = 0;
    p.events = POLLIN;
    return poll(&p, 1, 0) > 0 ? 1 : 0;
}

int ReadInput(char* buffer, int size) {
    for (;;) {
        const ssize_t n = read(0, buffer, static_cast<size_t>(size));
        if (n >= 0) return static_cast<int>(n);
        if (errno != EINTR) return 0;
    }
}

#endif

// ---- Limits ----------------------------------------------------------------

inline constexpr int kLineMax = 16384;         // longest line taken (a long game's move list)
inline constexpr int kInputSize = 1 << 17;     // input read ahead, lines queued during a search
inline constexpr int kMaxTokens = kLineMax / 2;
inline constexpr int kMaxGameMoves = kLineMax / 5;
inline constexpr int kHashMin = 1;
inline constexpr int kHashMax = 4096;
inline constexpr int kUnlimitedTime = INT_MAX;  // the clock compares elapsed times, so no wrap

// Time management. 5.05 reads the clock only when the node counter passes a
// mask; past about 100,000 alpha-beta nodes of an iteration that leaves gaps
// of up to about 424,000 nodes (half a second here, more on a slower machine)
// in which a passed deadline goes unnoticed. 5.04 reads it at every node. The
// reserve covers that gap plus the interface's own overhead. No gap is longer
// than about five times the nodes its iteration searched before it, so a
// budget of at most a seventh of the time left cannot overrun either.
inline constexpr int kClockGapMs = edition::kClockEveryNode ? 10 : 600;
inline constexpr int kOverheadMs = 40;
inline constexpr int kReserveMs = kClockGapMs + kOverheadMs;
inline constexpr int kSmallShare = 7;
inline constexpr int kDefaultMovesToGo = 30;
inline constexpr int kMaxMovesToGo = 50;

// ---- Input: own line buffer over the raw descriptor ------------------------

std::array<char, kInputSize> input{};
int input_len = 0;       // bytes held
int partial_start = 0;   // start of the unfinished last line (all before it are whole lines)
bool line_queued = false;  // a line that arrived during the search waits for its end
bool input_ended = false;
bool discarding = false;  // inside a line that was too long: dropped up to its newline

void Reply(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

// Adds raw bytes to the buffer; a line longer than kLineMax is dropped whole.
void AcceptBytes(const char* bytes, int count) {
    for (int i = 0; i < count; ++i) {
        const char c = bytes[i];
        if (discarding) {
            if (c == '\n') discarding = false;
            continue;
        }
        if (input_len - partial_start >= kLineMax || input_len >= kInputSize) {
            input_len = partial_start;
            discarding = c != '\n';
            Reply("info string line too long: ignored\n");
            continue;
        }
        input[input_len++] = c;
        if (c == '\n') partial_start = input_len;
    }
}

// One read from the descriptor (blocks when nothing is waiting).
void FillInput() {
    std::array<char, 4096> chunk{};
    const int room = std::min<int>(static_cast<int>(chunk.size()), kInputSize - input_len);
    if (room <= 0) return;
    const int n = ReadInput(chunk.data(), room);
    if (n <= 0) {
        input_ended = true;
        return;
    }
    AcceptBytes(chunk.data(), n);
}

// Whatever stdio read ahead for the console belongs to us now.
void DrainStdio() {
    while (StdioBuffered() > 0) {
        const int c = std::getc(stdin);
        if (c == EOF) break;
        const char ch = static_cast<char>(c);
        AcceptBytes(&ch, 1);
    }
}

// Copies [begin, end) of the buffer into out without its '\r's, ended by '\0'.
void CopyLine(int begin, int end, std::array<char, kLineMax + 1>& out) {
    int n = 0;
    for (int i = begin; i < end && n < kLineMax; ++i)
        if (input[i] != '\r') out[n++] = input[i];
    out[n] = '\0';
}

void RemoveBytes(int begin, int end) {
    std::memmove(input.data() + begin, input.data() + end, static_cast<size_t>(input_len - end));
    const int gone = end - begin;
    input_len -= gone;
    partial_start -= gone;
}

// Takes the first whole line out of the buffer (the last one may lack its
// newline once input has ended). Returns 0 when there is none.
int TakeLine(std::array<char, kLineMax + 1>& out) {
    if (partial_start > 0) {
        const char* nl = static_cast<const char*>(std::memchr(input.data(), '\n', static_cast<size_t>(partial_start)));
        const int end = static_cast<int>(nl - input.data());
        CopyLine(0, end, out);
        RemoveBytes(0, end + 1);
        return 1;
    }
    if (input_ended && input_len > 0) {
        CopyLine(0, input_len, out);
        input_len = 0;
        partial_start = 0;
        return 1;
    }
    return 0;
}

// Blocks for the next line; 0 once input has ended and nothing is left.
int NextLine(std::array<char, kLineMax + 1>& out) {
    for (;;) {
        if (TakeLine(out)) return 1;
        if (input_ended) return 0;
        FillInput();
    }
}

// ---- Tokens ---------------------------------------------------------------

std::array<std::string_view, kMaxTokens> tokens;
int token_count = 0;

void Tokenize(const char* line) {
    token_count = 0;
    const char* p = line;
    while (*p != '\0' && token_count < kMaxTokens) {
        while (*p == ' ' || *p == '\t') ++p;
        if (*p == '\0') break;
        const char* start = p;
        while (*p != '\0' && *p != ' ' && *p != '\t') ++p;
        tokens[token_count++] = std::string_view(start, static_cast<size_t>(p - start));
    }
}

// The first word of a raw line (blanks, tabs and a '\r' end a word).
std::string_view FirstWordOf(std::string_view line) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    size_t begin = 0;
    while (begin < line.size() && blank(line[begin])) ++begin;
    size_t end = begin;
    while (end < line.size() && !blank(line[end])) ++end;
    return line.substr(begin, end - begin);
}

bool SameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A signed decimal number that fits in 64 bits.
bool ParseNumber(std::string_view text, long long& value) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    if (i == text.size() || text.size() - i > 15) return false;
    long long v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        v = v * 10 + (text[i] - '0');
    }
    value = negative ? -v : v;
    return true;
}

void PrintInfo(const char* what, std::string_view detail) {
    std::printf("info string %s%.*s\n", what, static_cast<int>(detail.size()), detail.data());
    std::fflush(stdout);
}

// ---- Search supervision -----------------------------------------------------

bool stop_requested = false;
bool pondering = false;       // "go ponder" until "ponderhit" or "stop"
bool stop_on_end_of_input = false;  // a search that only "stop" would end
long long node_limit = 0;     // 0: none
int ponder_budget = 0;        // time allotted once "ponderhit" comes
bool own_deadline = false;    // after "ponderhit": the poll enforces the budget
uint32_t own_deadline_start = 0;
uint32_t last_input_look = 0;

// Looks at the lines that arrived during the search, in order. "stop",
// "quit", "isready" and "ponderhit" act at once and leave the buffer. Any
// other line (an early "position" or "go") waits for the search to end, and
// so does everything behind it and behind "stop": a "stop" after a queued
// "go" belongs to that later search.
void ScanWaitingLines() {
    while (!line_queued && partial_start > 0) {
        const char* nl = static_cast<const char*>(std::memchr(input.data(), '\n', static_cast<size_t>(partial_start)));
        const int end = static_cast<int>(nl - input.data());
        const std::string_view word = FirstWordOf(std::string_view(input.data(), static_cast<size_t>(end)));
        if (word == "quit") {
            std::exit(0);
        } else if (word == "stop") {
            // What follows comes after this search's best move.
            stop_requested = true;
            RemoveBytes(0, end + 1);
            line_queued = true;
            return;
        } else if (word == "isready") {
            Reply("readyok\n");
        } else if (word == "ponderhit") {
            if (pondering) {
                pondering = false;
                own_deadline = true;
                own_deadline_start = GetMillis();
            }
        } else if (!word.empty()) {
            line_queued = true;
            return;
        }
        RemoveBytes(0, end + 1);
    }
}

// search_poll: called at every clock reading of the search. Cheap on the
// hot path: the descriptor is looked at no more than once per millisecond.
int PollDuringSearch() {
    if (stop_requested) return 1;
    if (node_limit > 0 && SearchNodes() >= node_limit) return 1;
    const uint32_t now = GetMillis();
    if (own_deadline && now - own_deadline_start >= static_cast<uint32_t>(ponder_budget)) return 1;
    if (now == last_input_look) return 0;
    last_input_look = now;
    if (!input_ended && InputWaiting()) FillInput();
    ScanWaitingLines();
    // Nothing can ever stop an unlimited search once input is gone.
    if (input_ended && stop_on_end_of_input) stop_requested = true;
    return stop_requested ? 1 : 0;
}

// After a search that "go infinite" or "go ponder" started has run out of
// iterations: UCI wants the best move only after "stop" (or "ponderhit").
void WaitForStop(bool infinite) {
    for (;;) {
        ScanWaitingLines();
        if (stop_requested || (!infinite && !pondering) || input_ended) return;
        if (input_len >= kInputSize) return;  // queue full: nothing more can be read
        FillInput();
    }
}

// ---- Position ---------------------------------------------------------------

// The last position command that succeeded: its base and move list. The board
// always holds exactly that position between commands.
struct GoodPosition {
    bool from_fen = false;
    std::array<char, 128> fen{};
    int move_count = 0;
    std::array<std::array<char, 6>, kMaxGameMoves> moves{};
};
GoodPosition good;
GoodPosition pending;

void ResetGoodPosition() {
    good.from_fen = false;
    good.fen[0] = '\0';
    good.move_count = 0;
}

bool IsFile(char c) { return c >= 'a' && c <= 'h'; }
bool IsRank(char c) { return c >= '1' && c <= '8'; }

// Lower-case coordinate text of a move word, or false if it is not one.
bool NormalizeMoveWord(std::string_view word, std::array<char, 6>& out) {
    if (word.size() != 4 && word.size() != 5) return false;
    for (size_t i = 0; i < word.size(); ++i) out[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(word[i])));
    out[word.size()] = '\0';
    if (!IsFile(out[0]) || !IsRank(out[1]) || !IsFile(out[2]) || !IsRank(out[3])) return false;
    if (word.size() == 5 && std::strchr("qrbn", out[4]) == nullptr) return false;
    return true;
}

// Plays one coordinate move of the side to move. A fifth letter must name a
// promotion, and a promotion without one is taken as a queen. When the game
// history is full it is restarted here, so that the position stays right
// (repetitions across that point are no longer seen).
int PlayMoveText(const std::array<char, 6>& text, bool& history_restarted) {
    ply = 0;
    GenerateMoves();
    const int index = MatchMoveText(text.data());
    if (index < 0) return 0;
    const Move move = move_list[static_cast<size_t>(index)].move;
    if (text[4] != '\0' && (move.flags & FLAG_PROMOTE) == 0) return 0;
    if (!HistoryHasRoom()) {
        StartHistoryHere();
        history_restarted = true;
    }
    const int ok = MakeMove(move.id());
    ply = 0;
    return ok;
}

int SquareOf(char file, char rank) { return (file - 'a') + 8 * (rank - '1'); }

// Checks the FEN fields and writes them out again in a form the board reads
// exactly: castling rights that the pieces no longer allow and an en-passant
// square without the pawn that just moved are dropped. On a malformed record
// returns false with the reason in `why`.
bool NormalizeFen(const std::string_view* field, int count, std::array<char, 128>& out, const char*& why) {
    if (count < 4 || count > 6) {
        why = "expected 4 to 6 fields";
        return false;
    }
    std::array<char, 64> sq{};  // piece letters, '.' for empty
    sq.fill('.');
    int rank = 7;
    int file = 0;
    for (char c : field[0]) {
        if (c == '/') {
            if (file != 8 || rank == 0) {
                why = "bad rank layout";
                return false;
            }
            --rank;
            file = 0;
        } else if (c >= '1' && c <= '8') {
            file += c - '0';
            if (file > 8) {
                why = "rank longer than 8 squares";
                return false;
            }
        } else if (std::strchr("PNBRQKpnbrqk", c) != nullptr) {
            if (file >= 8) {
                why = "rank longer than 8 squares";
                return false;
            }
            sq[static_cast<size_t>(rank * 8 + file)] = c;
            ++file;
        } else {
            why = "bad character in the placement";
            return false;
        }
    }
    if (rank != 0 || file != 8) {
        why = "placement must have 8 ranks of 8 squares";
        return false;
    }
    // Material a game can reach: one king each, promotions paid by pawns.
    for (int colour = 0; colour < 2; ++colour) {
        const char* letters = colour == 0 ? "PNBRQK" : "pnbrqk";
        std::array<int, 6> n{};
        for (char c : sq)
            for (int k = 0; k < 6; ++k)
                if (c == letters[k]) ++n[static_cast<size_t>(k)];
        const int extra = std::max(0, n[1] - 2) + std::max(0, n[2] - 2) + std::max(0, n[3] - 2) + std::max(0, n[4] - 1);
        if (n[5] != 1) {
            why = "each side needs exactly one king";
            return false;
        }
        if (n[0] + extra > 8) {
            why = "too many pieces";
            return false;
        }
    }
    for (int f = 0; f < 8; ++f) {
        if (std::tolower(static_cast<unsigned char>(sq[static_cast<size_t>(f)])) == 'p' ||
            std::tolower(static_cast<unsigned char>(sq[static_cast<size_t>(56 + f)])) == 'p') {
            why = "pawn on the first or last rank";
            return false;
        }
    }
    if (field[1] != "w" && field[1] != "b") {
        why = "side to move must be w or b";
        return false;
    }
    const bool white = field[1] == "w";

    std::array<char, 5> castling{};
    int nc = 0;
    if (field[2] != "-") {
        if (field[2].empty() || field[2].size() > 4) {
            why = "bad castling field";
            return false;
        }
        for (char c : field[2]) {
            if (std::strchr("KQkq", c) == nullptr || std::find(castling.begin(), castling.begin() + nc, c) != castling.begin() + nc) {
                why = "bad castling field";
                return false;
            }
            castling[static_cast<size_t>(nc++)] = c;
        }
    }
    // Keep a right only while its king and rook stand at home.
    std::array<char, 5> kept{};
    int nk = 0;
    for (const char c : std::string_view("KQkq")) {
        if (std::find(castling.begin(), castling.begin() + nc, c) == castling.begin() + nc) continue;
        const bool w = c == 'K' || c == 'Q';
        const int king = w ? 4 : 60;
        const int rook = (c == 'K') ? 7 : (c == 'Q') ? 0 : (c == 'k') ? 63 : 56;
        if (sq[static_cast<size_t>(king)] == (w ? 'K' : 'k') && sq[static_cast<size_t>(rook)] == (w ? 'R' : 'r'))
            kept[static_cast<size_t>(nk++)] = c;
    }
    if (nk == 0) kept[static_cast<size_t>(nk++)] = '-';

    std::array<char, 3> ep{'-', '\0', '\0'};
    if (field[3] != "-") {
        if (field[3].size() != 2 || !IsFile(field[3][0]) || !IsRank(field[3][1])) {
            why = "bad en-passant field";
            return false;
        }
        const int target = SquareOf(field[3][0], field[3][1]);
        // The pawn that just made the double step stands in front of the
        // target; the target and the square it came from are empty.
        const bool fits = white ? (field[3][1] == '6' && sq[static_cast<size_t>(target - 8)] == 'p' &&
                                   sq[static_cast<size_t>(target)] == '.' && sq[static_cast<size_t>(target + 8)] == '.')
                                : (field[3][1] == '3' && sq[static_cast<size_t>(target + 8)] == 'P' &&
                                   sq[static_cast<size_t>(target)] == '.' && sq[static_cast<size_t>(target - 8)] == '.');
        if (fits) {
            ep[0] = field[3][0];
            ep[1] = field[3][1];
        }
    }

    long long halfmove = 0;
    long long fullmove = 1;
    if (count >= 5 && (!ParseNumber(field[4], halfmove) || halfmove < 0 || halfmove > 999999)) {
        why = "bad half-move clock";
        return false;
    }
    if (count >= 6 && (!ParseNumber(field[5], fullmove) || fullmove < 0 || fullmove > 999999)) {
        why = "bad move number";
        return false;
    }
    if (fullmove == 0) fullmove = 1;

    std::snprintf(out.data(), out.size(), "%.*s %c %s %s %lld %lld", static_cast<int>(field[0].size()), field[0].data(),
                  white ? 'w' : 'b', kept.data(), ep.data(), halfmove, fullmove);
    return true;
}

// Sets up the base of `p` (initial position or FEN) without its moves.
// A FEN that the board refuses, or that leaves the side not to move in
// check, returns 0; the board may then have changed.
int SetUpBase(const GoodPosition& p) {
    if (!p.from_fen) {
        NewGame(0);  // the table is kept, as between the moves of one game
        return 1;
    }
    if (!SetFen(p.fen.data())) return 0;
    ply = 0;
    return InCheck(other_side) ? 0 : 1;
}

// Puts the last good position back after a failed command.
void RestoreGood() {
    SetUpBase(good);
    bool restarted = false;
    for (int i = 0; i < good.move_count; ++i) PlayMoveText(good.moves[static_cast<size_t>(i)], restarted);
}

void HandlePosition(int first) {
    int i = first;
    GoodPosition& p = pending;
    p.move_count = 0;
    if (i < token_count && tokens[i] == "startpos") {
        p.from_fen = false;
        p.fen[0] = '\0';
        ++i;
    } else if (i < token_count && tokens[i] == "fen") {
        ++i;
        const int begin = i;
        while (i < token_count && tokens[i] != "moves") ++i;
        const char* why = "";
        if (!NormalizeFen(&tokens[static_cast<size_t>(begin)], i - begin, p.fen, why)) {
            std::printf("info string malformed FEN (%s): position unchanged\n", why);
            std::fflush(stdout);
            return;
        }
        p.from_fen = true;
    } else {
        PrintInfo("position needs startpos or fen: position unchanged", "");
        return;
    }
    if (i < token_count) {
        if (tokens[i] != "moves") {
            PrintInfo("position: unexpected word, position unchanged: ", tokens[i]);
            return;
        }
        ++i;
    }
    for (; i < token_count; ++i) {
        if (p.move_count >= kMaxGameMoves) {
            PrintInfo("position: too many moves, position unchanged", "");
            return;
        }
        if (!NormalizeMoveWord(tokens[i], p.moves[static_cast<size_t>(p.move_count)])) {
            PrintInfo("illegal move, position unchanged: ", tokens[i]);
            return;
        }
        ++p.move_count;
    }

    // A command that only adds moves to the last one (the usual case in a
    // game) plays just the new moves, as the xboard driver would.
    bool extends = p.from_fen == good.from_fen && std::strcmp(p.fen.data(), good.fen.data()) == 0 &&
                   p.move_count >= good.move_count;
    for (int k = 0; extends && k < good.move_count; ++k)
        extends = std::strcmp(p.moves[static_cast<size_t>(k)].data(), good.moves[static_cast<size_t>(k)].data()) == 0;

    int from = good.move_count;
    if (!extends) {
        from = 0;
        if (!SetUpBase(p)) {
            RestoreGood();
            PrintInfo("illegal position (the side not to move is in check): position unchanged", "");
            return;
        }
    }
    bool restarted = false;
    for (int k = from; k < p.move_count; ++k) {
        if (!PlayMoveText(p.moves[static_cast<size_t>(k)], restarted)) {
            if (extends && !restarted) {
                for (int j = from; j < k; ++j) TakeBack();
                ply = 0;
            } else {
                RestoreGood();
            }
            PrintInfo("illegal move, position unchanged: ", std::string_view(p.moves[static_cast<size_t>(k)].data()));
            return;
        }
    }
    good.from_fen = p.from_fen;
    good.fen = p.fen;
    good.move_count = p.move_count;
    std::copy(p.moves.begin(), p.moves.begin() + p.move_count, good.moves.begin());
}

// ---- go ---------------------------------------------------------------------

void SendBestMove() {
    int32_t best = pv[0][0];
    if (!IsPlayableMove(best)) best = FirstLegalMove();
    if (best == 0) {
        Reply("bestmove 0000\n");
    } else {
        std::printf("bestmove %s\n", MoveToText(Move::FromId(best)));
        std::fflush(stdout);
    }
}

// One numeric parameter of "go".
struct GoValue {
    long long value = 0;
    bool given = false;
};

void HandleGo(int first) {
    GoValue wtime, btime, winc, binc, movestogo, depth, nodes, mate, movetime;
    bool infinite = false;
    bool ponder = false;
    for (int i = first; i < token_count; ++i) {
        const std::string_view t = tokens[i];
        GoValue* target = nullptr;
        if (t == "wtime") target = &wtime;
        else if (t == "btime") target = &btime;
        else if (t == "winc") target = &winc;
        else if (t == "binc") target = &binc;
        else if (t == "movestogo") target = &movestogo;
        else if (t == "depth") target = &depth;
        else if (t == "nodes") target = &nodes;
        else if (t == "mate") target = &mate;
        else if (t == "movetime") target = &movetime;
        if (target != nullptr) {
            if (i + 1 < token_count && ParseNumber(tokens[i + 1], target->value)) {
                target->given = true;
                ++i;
            } else {
                PrintInfo("go: missing number after ", t);
            }
        } else if (t == "infinite") {
            infinite = true;
        } else if (t == "ponder") {
            ponder = true;
        } else if (t == "searchmoves") {
            PrintInfo("go: searchmoves is not supported, searching all moves", "");
            while (i + 1 < token_count && tokens[i + 1].size() >= 4 && tokens[i + 1].size() <= 5 && IsFile(tokens[i + 1][0]))
                ++i;
        } else {
            PrintInfo("go: ignored ", t);
        }
    }

    const GoValue& remaining = side_to_move == WHITE ? wtime : btime;
    const GoValue& increment = side_to_move == WHITE ? winc : binc;
    int budget = kUnlimitedTime;
    if (remaining.given) budget = UciClockBudget(remaining.value, increment.value, movestogo.value);
    if (movetime.given) budget = std::min(budget, UciMovetimeBudget(movetime.value));

    // Any depth is taken: below 1 searches one ply, beyond the table's 32
    // plies it is the full 32.
    int depth_limit = DEFAULT_MAX_DEPTH;
    if (depth.given) depth_limit = static_cast<int>(std::clamp<long long>(depth.value, 1, DEFAULT_MAX_DEPTH));
    else if (mate.given && mate.value > 0)
        depth_limit = static_cast<int>(std::clamp<long long>(2 * mate.value - 1, 1, DEFAULT_MAX_DEPTH));
    const bool limited = budget != kUnlimitedTime || depth.given || nodes.given || mate.given;

    stop_requested = false;
    pondering = ponder;
    own_deadline = false;
    ponder_budget = budget;
    stop_on_end_of_input = infinite || ponder || !limited;
    node_limit = nodes.given ? std::max<long long>(nodes.value, 1) : 0;
    max_depth = depth_limit;
    max_time = (infinite || ponder) ? kUnlimitedTime : budget;
    last_input_look = GetMillis() - 1;

    if (FirstLegalMove() == 0) {
        // Mated or stalemated: nothing to search.
        Reply(InCheck(side_to_move) ? "info depth 0 score mate 0\n" : "info depth 0 score cp 0\n");
        pv[0][0] = 0;
    } else {
        search_poll = &PollDuringSearch;
        Think();
        search_poll = nullptr;
        ply = 0;
    }
    if (infinite || pondering) WaitForStop(infinite);
    pondering = false;
    own_deadline = false;
    SendBestMove();
    line_queued = false;
}

// ---- Options and the handshake ----------------------------------------------

void SendIdentity() {
    const int hash_default = std::clamp(table_memory_mb, kHashMin, kHashMax);
    std::printf("id name Skerryhollow %s\n", edition::kVersion);
    std::printf("id author the Skerryhollow developers\n");
    std::printf("option name Hash type spin default %d min %d max %d\n", hash_default, kHashMin, kHashMax);
    std::printf("option name OwnBook type check default %s\n", book_enabled ? "true" : "false");
    std::printf("uciok\n");
    std::fflush(stdout);
}

void HandleSetOption(int first) {
    int i = first;
    if (i >= token_count || tokens[i] != "name") {
        PrintInfo("setoption needs: name <id> [value <x>]", "");
        return;
    }
    ++i;
    // Option names may hold blanks: the name runs up to "value".
    std::array<char, 256> name{};
    int n = 0;
    for (; i < token_count && tokens[i] != "value"; ++i) {
        for (char c : tokens[i])
            if (n < 250) name[static_cast<size_t>(n++)] = c;
        if (n < 250) name[static_cast<size_t>(n++)] = ' ';
    }
    if (n > 0) --n;
    name[static_cast<size_t>(n)] = '\0';
    const std::string_view id(name.data(), static_cast<size_t>(n));
    std::string_view value;
    if (i < token_count) {
        ++i;
        if (i < token_count) value = tokens[i];
    }
    if (SameNoCase(id, "Hash")) {
        long long mb = 0;
        if (!ParseNumber(value, mb) || mb < kHashMin || mb > kHashMax) {
            std::printf("info string Hash must be %d to %d MB: kept %d\n", kHashMin, kHashMax, table_memory_mb);
            std::fflush(stdout);
        } else if (!ResizeTable(static_cast<int>(mb))) {
            std::printf("info string no memory for a %lld MB table: kept %d\n", mb, table_memory_mb);
            std::fflush(stdout);
        } else {
            table_memory_mb = static_cast<int>(mb);
        }
    } else if (SameNoCase(id, "OwnBook")) {
        if (SameNoCase(value, "true")) book_enabled = true;
        else if (SameNoCase(value, "false")) book_enabled = false;
        else PrintInfo("OwnBook must be true or false: kept", "");
    } else {
        PrintInfo("unknown option: ", id);
    }
}

bool IsCommand(std::string_view word) {
    constexpr std::array<std::string_view, 11> kCommands = {"uci",      "debug", "isready", "setoption", "register", "ucinewgame",
                                                            "position", "go",    "stop",    "ponderhit", "quit"};
    return std::find(kCommands.begin(), kCommands.end(), word) != kCommands.end();
}

// Returns 0 for "quit", which the caller carries out.
int HandleLine(const char* line) {
    Tokenize(line);
    if (token_count == 0) return 1;
    // Unknown words are skipped and the rest of the line is still read.
    int i = 0;
    if (!IsCommand(tokens[0])) {
        PrintInfo("unknown command: ", tokens[0]);
        while (i < token_count && !IsCommand(tokens[i])) ++i;
        if (i == token_count) return 1;
    }
    const std::string_view cmd = tokens[i++];
    if (cmd == "uci") {
        SendIdentity();
    } else if (cmd == "isready") {
        Reply("readyok\n");
    } else if (cmd == "ucinewgame") {
        NewGame(1);
        ResetGoodPosition();
    } else if (cmd == "position") {
        HandlePosition(i);
    } else if (cmd == "go") {
        HandleGo(i);
    } else if (cmd == "setoption") {
        HandleSetOption(i);
    } else if (cmd == "quit") {
        return 0;
    }
    // "debug", "register", and "stop"/"ponderhit" without a search: nothing to do.
    return 1;
}

}  // namespace

// Milliseconds for one move from the clock: an even share of the remaining
// time plus most of the increment, never more than a quarter of what is left,
// and never eating into the reserve (or, when little is left, a seventh).
int UciClockBudget(long long remaining, long long increment, long long moves_to_go) {
    if (remaining <= 0) return 1;
    const long long mtg = moves_to_go > 0 ? std::min<long long>(moves_to_go, kMaxMovesToGo) : kDefaultMovesToGo;
    long long budget = remaining / mtg + std::max<long long>(increment, 0) * 3 / 4;
    budget = std::min(budget, remaining / 4);
    budget = std::min(budget, std::max(remaining - kReserveMs, remaining / kSmallShare));
    return static_cast<int>(std::clamp<long long>(budget, 1, INT_MAX));
}

// "movetime": the given time less the reserve, or a seventh of it when short.
int UciMovetimeBudget(long long movetime) {
    const long long budget = std::max(movetime - kReserveMs, movetime / kSmallShare);
    return static_cast<int>(std::clamp<long long>(budget, 1, INT_MAX));
}

void UciStart() {
    // The input state starts empty (as at program start), so that a harness
    // may start the driver more than once.
    input_len = 0;
    partial_start = 0;
    line_queued = false;
    input_ended = false;
    discarding = false;
    DrainStdio();
    NewGame(1);
    ResetGoodPosition();
    search_poll = nullptr;
    reporter = &uci_reporter;
    // The console's prompt has no newline: start "id name" on a line of its own.
    std::printf("\n");
    SendIdentity();  // the word "uci" that brought us here
}

int UciHandleLine(const char* line) { return line == nullptr ? 1 : HandleLine(line); }

void UciLoop() {
    UciStart();
    static std::array<char, kLineMax + 1> line{};
    while (NextLine(line))
        if (HandleLine(line.data()) == 0) break;
    std::exit(0);
}
