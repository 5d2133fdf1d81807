// UCI protocol driver: entered from the console word "uci", it owns standard
// input and output for the rest of the run. The position is rebuilt from each
// "position" command, "go" runs the same Think as the other front ends and
// answers from its SearchResult, and the input is looked at from the
// search's clock readings so that "stop", "isready" and "quit" are answered
// while it thinks, without a second thread. Every option is a row of one
// table (type, range, start value, action) that "uci", "setoption" and the
// driver's start read.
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
#include "line_reader.h"
#include "search.h"
#include "uci_go.h"
#include "words.h"

namespace {

// ---- Limits ----------------------------------------------------------------

inline constexpr int kLineMax = 16384;  // longest line taken (a long game's move list)
inline constexpr int kMaxTokens = kLineMax / 2;
inline constexpr int kMaxGameMoves = kLineMax / 5;
inline constexpr int kHashMin = 1;
inline constexpr int kHashMax = 4096;

using LineText = std::array<char, kLineMax + 1>;

// ---- Driver state ------------------------------------------------------------

// A position command: its base and move list.
struct GoodPosition {
    bool from_fen = false;
    std::array<char, 128> fen{};
    int move_count = 0;
    std::array<std::array<char, 6>, kMaxGameMoves> moves{};
};

// One "go", from its start to its best move: what the driver keeps while
// the search runs (the search keeps its limits itself).
struct GoSession {
    bool running = false;
    bool stop_requested = false;
    bool pondering = false;             // "go ponder" until "ponderhit" or "stop"
    bool stop_on_end_of_input = false;  // a search that only "stop" would end
    uint32_t last_input_look = 0;
    int lines_waiting = 0;              // lines that arrived meanwhile and wait for the best move
    bool stop_seen = false;             // a "stop" came: what follows belongs after the best move
};

struct UciState {
    // The last position command that succeeded; the board always holds
    // exactly that position between commands.
    GoodPosition good;
    GoodPosition pending;  // the command being read
    GoSession search;
    bool quit_requested = false;
    // The options the search takes from this driver (MultiPV, OwnBook),
    // set from the option table when the driver starts.
    int multi_pv = 0;
    bool own_book = false;
};

UciState state;

// ---- Output and words --------------------------------------------------------

void Reply(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

std::array<std::string_view, kMaxTokens> tokens;
int token_count = 0;

void Tokenize(const char* line) { token_count = words::SplitLine(line, tokens.data(), kMaxTokens); }

bool SameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

void PrintInfo(const char* what, std::string_view detail) {
    std::printf("info string %s%.*s\n", what, static_cast<int>(detail.size()), detail.data());
    std::fflush(stdout);
}

// A line of the reader without its '\r's, ended by '\0'.
void CopyLine(std::string_view line, LineText& out) {
    int n = 0;
    for (const char c : line)
        if (c != '\r' && n < kLineMax) out[static_cast<size_t>(n++)] = c;
    out[static_cast<size_t>(n)] = '\0';
}

// Blocks for the next line; 0 once input has ended and nothing is left.
int NextLine(LineText& out) {
    for (;;) {
        if (input::LineCount() > 0) {
            CopyLine(input::Line(0), out);
            input::DropLine(0);
            return 1;
        }
        if (input::InputEnded()) return 0;
        input::ReadMore();
    }
}

void LineTooLong() { Reply("info string line too long: ignored\n"); }

// ---- The words of the protocol -------------------------------------------------

struct Command {
    std::string_view word;
    // Acted on at once when it arrives during a search; any other line waits
    // for the search's best move.
    bool urgent;
    void (*run)(int first);  // `first`: the token after the word; null: nothing to do
};

void RunLine(const char* line);

// ---- Search supervision ---------------------------------------------------------

void ScanWaitingLines();

// The end of input during a search: the interface's last word, taken after
// every line before it, alike from a file, a pipe or a terminal. A search
// with a limit runs to it and sends its move; one that only "stop" would end
// ("go infinite", "go ponder", a "go" without limits) stops now and sends
// its move. The lines that wait behind it run after the move, and then the
// driver ends as on "quit".
void EndOfInputDuringSearch() {
    GoSession& s = state.search;
    if (s.stop_on_end_of_input) s.stop_requested = true;
}

// The search's poll: called at every clock reading of the search. Cheap on
// the hot path: the input is looked at no more than once per millisecond.
int PollDuringSearch() {
    GoSession& s = state.search;
    if (s.stop_requested) return 1;
    const uint32_t now = GetMillis();
    if (now == s.last_input_look) return 0;
    s.last_input_look = now;
    input::ReadWaiting();
    ScanWaitingLines();
    if (input::InputEnded()) EndOfInputDuringSearch();
    return s.stop_requested ? 1 : 0;
}

// After a search that "go infinite" or "go ponder" started has run out of
// iterations: UCI wants the best move only after "stop" (or "ponderhit").
void WaitForStop(bool infinite) {
    for (;;) {
        ScanWaitingLines();
        const GoSession& s = state.search;
        if (s.stop_requested || (!infinite && !s.pondering)) return;
        if (input::InputEnded()) {
            EndOfInputDuringSearch();
            return;
        }
        if (input::BufferFull()) return;  // queue full: nothing more can be read
        input::ReadMore();
    }
}

// ---- Position ---------------------------------------------------------------

void ResetGoodPosition() {
    state.good.from_fen = false;
    state.good.fen[0] = '\0';
    state.good.move_count = 0;
}


// Lower-case coordinate text of a move word, or false if it is not one.
bool NormalizeMoveWord(std::string_view word, std::array<char, 6>& out) {
    if (word.size() != 4 && word.size() != 5) return false;
    for (size_t i = 0; i < word.size(); ++i) out[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(word[i])));
    out[word.size()] = '\0';
    if (!IsFileLetter(out[0]) || !IsRankDigit(out[1]) || !IsFileLetter(out[2]) || !IsRankDigit(out[3])) return false;
    // A find rather than strchr, which would take a '\0' for a promotion letter.
    if (word.size() == 5 && std::string_view("qrbn").find(out[4]) == std::string_view::npos) return false;
    return true;
}

// Plays one coordinate move of the side to move. A fifth letter must name a
// promotion, and a promotion without one is taken as a queen. When the game
// history is full it is restarted here, so that the position stays right
// (repetitions across that point are no longer seen).
int PlayMoveText(const std::array<char, 6>& text, bool& history_restarted) {
    const int32_t id = MatchTypedMove(text.data());
    if (id == 0) return 0;
    const Move move = Move::FromId(id);
    if (text[4] != '\0' && (move.flags & FLAG_PROMOTE) == 0) return 0;
    if (!HistoryHasRoom()) history_restarted = true;
    return PlayGameMove(move.id(), WhenHistoryFull::kRestart) == GameMoveResult::kPlayed ? 1 : 0;
}

// Writes a checked record out again in a form the board reads exactly:
// castling rights that the pieces no longer allow and an en-passant square
// without the pawn that just moved are dropped, and move number 0 is 1.
void WriteFen(const FenRecord& r, std::array<char, 128>& out) {
    const auto at = [&r](int square) { return r.squares[static_cast<size_t>(square)]; };
    // Keep a right only while its king and rook stand at home.
    std::array<char, 5> kept{};
    int nk = 0;
    for (const char c : std::string_view("KQkq")) {
        if (r.castling.find(c) == std::string_view::npos) continue;
        const bool w = c == 'K' || c == 'Q';
        const int king = w ? E1 : E8;
        const int rook = (c == 'K') ? H1 : (c == 'Q') ? A1 : (c == 'k') ? H8 : A8;
        if (at(king) == (w ? 'K' : 'k') && at(rook) == (w ? 'R' : 'r')) kept[static_cast<size_t>(nk++)] = c;
    }
    if (nk == 0) kept[static_cast<size_t>(nk++)] = '-';

    std::array<char, 3> ep{'-', '\0', '\0'};
    if (r.ep_square != NO_SQUARE) {
        const int target = r.ep_square;
        const int rank = target / 8;
        // The pawn that just made the double step stands in front of the
        // target; the target and the square it came from are empty.
        const bool white = r.side == WHITE;
        const bool fits = white ? (rank == 5 && at(target - 8) == 'p' && at(target) == '.' && at(target + 8) == '.')
                                : (rank == 2 && at(target + 8) == 'P' && at(target) == '.' && at(target - 8) == '.');
        if (fits) {
            ep[0] = FileLetter(target);
            ep[1] = RankDigit(target);
        }
    }
    const long long move_number = r.move_number == 0 ? 1 : r.move_number;
    std::snprintf(out.data(), out.size(), "%.*s %c %s %s %lld %lld", static_cast<int>(r.placement.size()),
                  r.placement.data(), r.side == WHITE ? 'w' : 'b', kept.data(), ep.data(), r.half_moves, move_number);
}

// The text of tokens [begin, end) as the line holds it, blanks between them included.
std::string_view TokenSpan(int begin, int end) {
    if (begin >= end) return {};
    const char* first = tokens[static_cast<size_t>(begin)].data();
    const std::string_view last = tokens[static_cast<size_t>(end - 1)];
    return std::string_view(first, static_cast<size_t>(last.data() + last.size() - first));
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
    return InCheck(other_side) ? 0 : 1;
}

// Puts the last good position back after a failed command.
void RestoreGood() {
    SetUpBase(state.good);
    bool restarted = false;
    for (int i = 0; i < state.good.move_count; ++i) PlayMoveText(state.good.moves[static_cast<size_t>(i)], restarted);
}

void HandlePosition(int first) {
    int i = first;
    GoodPosition& p = state.pending;
    p.move_count = 0;
    if (i < token_count && tokens[i] == "startpos") {
        p.from_fen = false;
        p.fen[0] = '\0';
        ++i;
    } else if (i < token_count && tokens[i] == "fen") {
        ++i;
        const int begin = i;
        while (i < token_count && tokens[i] != "moves") ++i;
        FenRecord record{};
        const FenError error = CheckFen(TokenSpan(begin, i), record);
        if (error != FenError::kNone) {
            std::printf("info string malformed FEN (%s): position unchanged\n", FenErrorText(error));
            std::fflush(stdout);
            return;
        }
        WriteFen(record, p.fen);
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
    bool extends = p.from_fen == state.good.from_fen && std::strcmp(p.fen.data(), state.good.fen.data()) == 0 &&
                   p.move_count >= state.good.move_count;
    for (int k = 0; extends && k < state.good.move_count; ++k)
        extends = std::strcmp(p.moves[static_cast<size_t>(k)].data(), state.good.moves[static_cast<size_t>(k)].data()) == 0;

    int from = state.good.move_count;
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
                for (int j = from; j < k; ++j) TakeBackGameMove();
            } else {
                RestoreGood();
            }
            PrintInfo("illegal move, position unchanged: ", std::string_view(p.moves[static_cast<size_t>(k)].data()));
            return;
        }
    }
    state.good.from_fen = p.from_fen;
    state.good.fen = p.fen;
    state.good.move_count = p.move_count;
    std::copy(p.moves.begin(), p.moves.begin() + p.move_count, state.good.moves.begin());
}

// ---- go ---------------------------------------------------------------------

bool ponder_enabled = false;  // the "Ponder" option: name the expected reply (set at the driver's start)

// The expected reply to `best`: the search's ponder move when its line
// starts with `best` and the reply is legal after it; else 0.
int32_t PonderMove(int32_t best, const SearchResult& result) {
    if (!ponder_enabled || result.ponder == 0 || result.best != best || !HistoryHasRoom()) return 0;
    const int32_t reply = result.ponder;
    if (PlayGameMove(best, WhenHistoryFull::kRefuse) != GameMoveResult::kPlayed) return 0;
    const int playable = IsPlayableMove(reply);
    TakeBackGameMove();
    return playable == 1 ? reply : 0;
}

void SendBestMove(const SearchResult& result) {
    int32_t best = result.best;
    if (!IsPlayableMove(best)) best = FirstLegalMove();
    if (best == 0) {
        Reply("bestmove 0000\n");
        return;
    }
    const int32_t reply = PonderMove(best, result);
    std::printf("bestmove %s", MoveToText(Move::FromId(best)));
    if (reply != 0) std::printf(" ponder %s", MoveToText(Move::FromId(reply)));
    std::printf("\n");
    std::fflush(stdout);
}

// Adds a "go searchmoves" word to the root's list when it names a legal
// move (once); reports it otherwise.
void AddSearchMove(std::string_view word, SearchLimits& limits) {
    std::array<char, 6> text{};
    int32_t id = 0;
    if (NormalizeMoveWord(word, text)) {
        id = MatchTypedMove(text.data());
        if (id != 0 && text[4] != '\0' && (Move::FromId(id).flags & FLAG_PROMOTE) == 0) id = 0;
        if (id != 0 && IsPlayableMove(id) != 1) id = 0;
    }
    if (id == 0) {
        PrintInfo("go searchmoves: not a legal move, ignored: ", word);
        return;
    }
    const auto end = limits.root_moves.begin() + limits.root_move_count;
    if (std::find(limits.root_moves.begin(), end, id) == end && limits.root_move_count < MAX_SEARCH_MOVES)
        limits.root_moves[static_cast<size_t>(limits.root_move_count++)] = id;
}

// Playing strength: UCI_LimitStrength with UCI_Elo, else Skill Level, as
// interfaces expect (set from the option table at the driver's start).
bool limit_strength = false;
int uci_elo = 0;
int skill_level = 0;

int StrengthOfOptions() { return limit_strength ? uci_elo : SkillLevelElo(skill_level); }

// A book move is shown as an interface shows a search: one line, depth 0,
// the move as its line.
void ShowBookMove(const SearchResult& result) {
    std::printf("info depth 0 pv %s\n", MoveToText(Move::FromId(result.best)));
    std::fflush(stdout);
}

void HandleGo(int first) {
    static GoRequest request;  // large: one entry per word of the line
    const std::string_view* words = tokens.data() + first;
    ParseGo(words, token_count - first, request);
    GoPlan plan = PlanGo(request, side_to_move);
    SearchLimits& limits = plan.limits;
    limits.multipv = state.multi_pv;
    // Analysis and a mate search want a search, whatever the book knows.
    limits.use_book = state.own_book && !plan.infinite && !request.mate.given;
    limits.strength_elo = StrengthOfOptions();

    // The reports and the searchmoves list, in the order of the words.
    int searchmoves_given = 0;
    for (int k = 0; k < request.note_count; ++k) {
        const GoNote& note = request.notes[static_cast<size_t>(k)];
        const std::string_view word = words[note.word];
        switch (note.kind) {
            case GoNoteKind::kMissingNumber: PrintInfo("go: missing number after ", word); break;
            case GoNoteKind::kIgnored: PrintInfo("go: ignored ", word); break;
            case GoNoteKind::kSearchMove:
                ++searchmoves_given;
                AddSearchMove(word, limits);
                break;
        }
    }
    if (searchmoves_given > 0 && limits.root_move_count == 0)
        PrintInfo("go searchmoves: no legal move given, searching all moves", "");
    if (limits.multipv > 1) {
        const int legal = CountRootMoves(limits);
        if (legal > 0 && legal < limits.multipv) {
            std::printf("info string MultiPV %d is more than the %d legal moves: showing all %d\n", limits.multipv,
                        legal, legal);
            std::fflush(stdout);
        }
    }
    if (plan.mate_dropped) PrintInfo("go: mate needs a positive number of moves: ignored", "");

    state.search = GoSession{};
    state.search.running = true;
    state.search.pondering = plan.ponder;
    state.search.stop_on_end_of_input = plan.infinite || plan.ponder || !plan.limited;
    state.search.last_input_look = GetMillis() - 1;
    limits.poll = &PollDuringSearch;

    SearchResult result;  // mated or stalemated: no move, "0000"
    if (FirstLegalMove() == 0)
        Reply(InCheck(side_to_move) ? "info depth 0 score mate 0\n" : "info depth 0 score cp 0\n");
    else
        result = Think(limits);
    if (result.from_book) ShowBookMove(result);
    if (plan.infinite || state.search.pondering) WaitForStop(plan.infinite);
    state.search = GoSession{};
    // "quit" abandons the search without its move.
    if (!state.quit_requested) SendBestMove(result);
}

// ---- Options and the handshake ----------------------------------------------

enum class OptionType { kSpin, kCheck, kString, kButton };

// One UCI option: how "uci" declares it, what "setoption" does with it and
// what the driver starts from.
struct UciOption {
    std::string_view name;
    OptionType type;
    int min;                 // spin: the range taken
    int max;
    const char* unit;        // spin: the unit its refusal names
    // spin and check (0 or 1): the value a driver starts with, or null when
    // it keeps the program's own setting (the table size).
    int (*start)();
    // The value in force, declared as the default and named by a refusal:
    // spin and check (0 or 1) ...
    int (*current)();
    // ... and string: its text, "<empty>" for none.
    const char* (*current_text)();
    // Takes a value of the right type within the range (0 for a button); a
    // setting that cannot be had is reported there and kept.
    void (*set)(int value);
    // string: takes the whole text after "value".
    void (*set_text)(std::string_view text);
};

void SetHash(int mb) {
    if (!ResizeTable(mb)) {  // the new table is empty; the old one stays on failure
        std::printf("info string no memory for a %d MB table: kept %d\n", mb, table_memory_mb);
        std::fflush(stdout);
        return;
    }
    table_memory_mb = mb;
}

const char* BookFileText() { return BookInUse()[0] != '\0' ? BookInUse() : "<empty>"; }

void SetBookFile(std::string_view text) {
    std::array<char, PATH_SIZE> name{};
    if (text.size() >= name.size()) {
        PrintInfo("BookFile name too long: kept ", BookInUse());
        return;
    }
    if (!SameNoCase(text, "<empty>")) std::memcpy(name.data(), text.data(), text.size());
    ChooseBook(name.data());  // its lines (a bad file's among them) are info strings
    std::fflush(stdout);
}

// The driver's one table of options: "uci" lists them in this order,
// "setoption" finds them here (names in any case), and the driver's start
// sets each from its start value. What each one means to the user is told
// by the man page and the README.
constexpr auto kOptions = std::to_array<UciOption>({
    // Table size in MB: a new, empty table; the driver starts with the configured one.
    {"Hash", OptionType::kSpin, kHashMin, kHashMax, " MB", nullptr, [] { return table_memory_mb; }, nullptr,
     SetHash, nullptr},
    // Whether a search first asks the opening book.
    {"OwnBook", OptionType::kCheck, 0, 1, "", [] { return 1; }, [] { return state.own_book ? 1 : 0; }, nullptr,
     [](int on) { state.own_book = on != 0; }, nullptr},
    // Empties the table, as the console's "cleartable" does.
    {"Clear Hash", OptionType::kButton, 0, 0, "", nullptr, nullptr, nullptr, [](int) { ClearTable(); }, nullptr},
    // Whether "bestmove" names the expected reply ("ponder"); pondering
    // itself is the interface's "go ponder".
    {"Ponder", OptionType::kCheck, 0, 1, "", [] { return 0; }, [] { return ponder_enabled ? 1 : 0; }, nullptr,
     [](int on) { ponder_enabled = on != 0; }, nullptr},
    // Lines each iteration searches and reports (at most the legal moves).
    {"MultiPV", OptionType::kSpin, 1, MAX_MULTI_PV, "", [] { return 1; }, [] { return state.multi_pv; }, nullptr,
     [](int lines) { state.multi_pv = lines; }, nullptr},
    // Milliseconds the time manager keeps back from every move for lag; the
    // driver starts from the configured margin.
    {"Move Overhead", OptionType::kSpin, 0, MAX_MOVE_OVERHEAD_MS, " ms", [] { return configured_move_overhead_ms; },
     [] { return move_overhead_ms; }, nullptr, [](int ms) { move_overhead_ms = ms; }, nullptr},
    // Play at the level UCI_Elo names, on Stockfish 15.1's scale; the top is
    // full strength. The interface owns the level: a level from the
    // configuration file is the console's and xboard's, and UCI starts at
    // full strength.
    {"UCI_LimitStrength", OptionType::kCheck, 0, 1, "", [] { return 0; }, [] { return limit_strength ? 1 : 0; },
     nullptr, [](int on) { limit_strength = on != 0; }, nullptr},
    {"UCI_Elo", OptionType::kSpin, STRENGTH_MIN_ELO, STRENGTH_MAX_ELO, "", [] { return STRENGTH_MAX_ELO; },
     [] { return uci_elo; }, nullptr, [](int elo) { uci_elo = elo; }, nullptr},
    // The same scale in 21 steps, for interfaces without UCI_Elo (when UCI_LimitStrength is off).
    {"Skill Level", OptionType::kSpin, 0, SKILL_LEVEL_MAX, "", [] { return SKILL_LEVEL_MAX; },
     [] { return skill_level; }, nullptr, [](int skill) { skill_level = skill; }, nullptr},
    // The opening book's file, a native or a Polyglot book, loaded as soon as
    // it is set; "<empty>" plays without a book. The driver starts with the
    // book in use.
    {"BookFile", OptionType::kString, 0, 0, "", nullptr, nullptr, BookFileText, nullptr, SetBookFile},
});

void DeclareOption(const UciOption& o) {
    const int name_size = static_cast<int>(o.name.size());
    switch (o.type) {
        case OptionType::kSpin:
            std::printf("option name %.*s type spin default %d min %d max %d\n", name_size, o.name.data(),
                        std::clamp(o.current(), o.min, o.max), o.min, o.max);
            break;
        case OptionType::kCheck:
            std::printf("option name %.*s type check default %s\n", name_size, o.name.data(),
                        o.current() != 0 ? "true" : "false");
            break;
        case OptionType::kString:
            std::printf("option name %.*s type string default %s\n", name_size, o.name.data(), o.current_text());
            break;
        case OptionType::kButton:
            std::printf("option name %.*s type button\n", name_size, o.name.data());
            break;
    }
}

void SendIdentity() {
    std::printf("id name Skerryhollow %s\n", edition::kVersion);
    std::printf("id author the Skerryhollow developers\n");
    for (const UciOption& o : kOptions) DeclareOption(o);
    std::printf("uciok\n");
    std::fflush(stdout);
}

// Every option with a start value takes it (silently: these are plain settings).
void StartOptions() {
    for (const UciOption& o : kOptions)
        if (o.start != nullptr) o.set(o.start());
}

// Sets option `o` from the first word after "value", or for a string option
// from the whole text after it; a refusal keeps the setting.
void SetOption(const UciOption& o, std::string_view value, std::string_view text) {
    const int name_size = static_cast<int>(o.name.size());
    switch (o.type) {
        case OptionType::kButton:
            o.set(0);
            return;
        case OptionType::kString:
            o.set_text(text);
            return;
        case OptionType::kCheck:
            if (SameNoCase(value, "true") || SameNoCase(value, "false")) {
                o.set(SameNoCase(value, "true") ? 1 : 0);
            } else {
                std::printf("info string %.*s must be true or false: kept\n", name_size, o.name.data());
                std::fflush(stdout);
            }
            return;
        case OptionType::kSpin: {
            long long v = 0;
            if (ParseDecimal(value, v) && v >= o.min && v <= o.max) {
                o.set(static_cast<int>(v));
            } else {
                std::printf("info string %.*s must be %d to %d%s: kept %d\n", name_size, o.name.data(), o.min, o.max,
                            o.unit, o.current());
                std::fflush(stdout);
            }
            return;
        }
    }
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
    std::string_view text;  // all words after "value", as a string option takes them
    if (i < token_count) {
        ++i;
        if (i < token_count) {
            value = tokens[i];
            const std::string_view last = tokens[token_count - 1];
            text = std::string_view(value.data(), static_cast<size_t>(last.data() + last.size() - value.data()));
        }
    }
    for (const UciOption& o : kOptions) {
        if (SameNoCase(id, o.name)) {
            SetOption(o, value, text);
            return;
        }
    }
    PrintInfo("unknown option: ", id);
}

void CommandUci(int) { SendIdentity(); }

void CommandIsReady(int) { Reply("readyok\n"); }

void CommandNewGame(int) {
    NewGame(1);
    ResetGoodPosition();
}

// "stop" and "ponderhit" without a search: nothing to do.
void CommandStop(int) {
    if (state.search.running) state.search.stop_requested = true;
}

// The search now keeps the time "go" gave it, counted from here.
void CommandPonderHit(int) {
    GoSession& s = state.search;
    if (s.running && s.pondering) {
        s.pondering = false;
        PonderHit();
    }
}

// Ends the driver (and a running search, without its move).
void CommandQuit(int) {
    state.quit_requested = true;
    if (state.search.running) state.search.stop_requested = true;
}

// The driver's one table of words. "debug" and "register" are taken without effect.
constexpr auto kCommands = std::to_array<Command>({
    {"uci", false, CommandUci},
    {"debug", false, nullptr},
    {"isready", true, CommandIsReady},
    {"setoption", false, HandleSetOption},
    {"register", false, nullptr},
    {"ucinewgame", false, CommandNewGame},
    {"position", false, HandlePosition},
    {"go", false, HandleGo},
    {"stop", true, CommandStop},
    {"ponderhit", true, CommandPonderHit},
    {"quit", true, CommandQuit},
});

const Command* FindCommand(std::string_view word) {
    for (const Command& c : kCommands)
        if (c.word == word) return &c;
    return nullptr;
}

// The command a line gives: its first known word (unknown words before it
// are skipped), or null. Sets `at` to that word's token.
const Command* CommandOfTokens(int& at) {
    for (at = 0; at < token_count; ++at)
        if (const Command* c = FindCommand(tokens[static_cast<size_t>(at)])) return c;
    return nullptr;
}

// Runs one line. Unknown words are reported (the first one) and skipped, and
// the rest of the line is still read.
void RunLine(const char* line) {
    Tokenize(line);
    if (token_count == 0) return;
    if (FindCommand(tokens[0]) == nullptr) PrintInfo("unknown command: ", tokens[0]);
    int at = 0;
    const Command* command = CommandOfTokens(at);
    if (command != nullptr && command->run != nullptr) command->run(at + 1);
}

// Whether a line that arrives during a search runs at once.
bool IsUrgent(const char* line) {
    Tokenize(line);
    int at = 0;
    const Command* command = CommandOfTokens(at);
    return command != nullptr && command->urgent;
}

// Looks at the lines that arrived during the search, in order. "stop",
// "quit", "isready" and "ponderhit" act at once, whatever waits before them;
// every other line waits, in order, for the search's best move. Nothing after
// a "stop" is looked at: it comes after this search's best move.
void ScanWaitingLines() {
    static LineText line{};
    GoSession& s = state.search;
    while (!s.stop_seen && s.lines_waiting < input::LineCount()) {
        CopyLine(input::Line(s.lines_waiting), line);
        if (!IsUrgent(line.data())) {
            ++s.lines_waiting;
            continue;
        }
        input::DropLine(s.lines_waiting);
        RunLine(line.data());
        if (s.stop_requested) s.stop_seen = true;
    }
    // A queue without room stops the reading, and with it the "stop" that
    // waits behind: the newest waiting lines make room for one more line.
    // The lines left are all ones that wait (urgent ones ran above).
    while (!s.stop_seen && s.lines_waiting > 0 && input::FreeSpace() <= kLineMax) {
        input::DropLine(--s.lines_waiting);
        Reply("info string input queue full: line dropped\n");
    }
}

}  // namespace

void UciStart() {
    // A fresh driver state, so that a harness may start the driver more than once.
    state = UciState{};
    StartOptions();
    input::StartLines(kLineMax, &LineTooLong);
    NewGame(1);
    reporter = &uci_reporter;
    // The console's prompt has no newline: start "id name" on a line of its own.
    std::printf("\n");
    SendIdentity();  // the word "uci" that brought us here
    ReleaseMissingNotes(NoteAudience::kUci);
}

int UciHandleLine(const char* line) {
    if (line != nullptr) RunLine(line);
    return state.quit_requested ? 0 : 1;
}

void UciLoop() {
    UciStart();
    static LineText line{};
    while (!state.quit_requested && NextLine(line)) RunLine(line.data());
    std::exit(0);
}
