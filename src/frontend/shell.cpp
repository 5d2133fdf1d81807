// The console shell: one word per pass, run as a command or played as a
// move, and the computer's turn whenever it plays the side to move.
#include <array>
#include <cstdio>
#include <cstring>

#include "board.h"
#include "bookmaker.h"
#include "console.h"
#include "frontend.h"
#include "game_watch.h"
#include "line_reader.h"
#include "search.h"
#include "words.h"

int computer_side = NO_COLOUR;

namespace {

using console::ReadResult;
using console::Word;

// Kept for the whole run: the FEN / PGN input name, the book output name
// and the extraction ply of "makebookpgn".
Word file_name{};
Word book_name{};
int extract_ply = 0;

enum class Outcome { kContinue, kExit };

// A game that has ended is replaced at once, with the computer off.
void StartOverIfEnded() {
    if (CheckGameEnd()) {
        NewGame(1);
        computer_side = NO_COLOUR;
    }
}

void PrintHistoryFull() { std::printf("Game history is full: no more moves can be made in this game.\n"); }

void ComputerTurn() {
    const ConsoleTurn turn;  // Ctrl-C now means "move now"
    // A game already over is replaced, and the computer still opens the new one.
    StartOverIfEnded();
    if (!HistoryHasRoom()) {
        PrintHistoryFull();
        computer_side = NO_COLOUR;  // otherwise the turn would come round forever
        return;
    }
    const int32_t id = Think(game_limits).best;
    if (id == 0) {
        std::printf("(no legal moves)\n");
        computer_side = NO_COLOUR;
        return;
    }
    std::printf("Computer's move: %s\n", MoveToText(Move::FromId(id)));
    if (PlayGameMove(id, WhenHistoryFull::kRefuse) != GameMoveResult::kPlayed) {
        computer_side = NO_COLOUR;  // cannot happen with a searched move; never loop on it
        return;
    }
    StartOverIfEnded();
}

// Reads the one extra word a command asks for. A word that is too long is
// refused (the command is dropped); end of input ends the program.
enum class Argument { kGot, kRefused, kEnd };

Argument ReadArgument(Word& word) {
    std::fflush(stdout);
    switch (console::ReadWord(word)) {
        case ReadResult::kWord: return Argument::kGot;
        case ReadResult::kTooLong: console::PrintWordTooLong(); return Argument::kRefused;
        case ReadResult::kEnd: break;
    }
    return Argument::kEnd;
}

Outcome CommandOn(Word&) {
    computer_side = side_to_move;
    return Outcome::kContinue;
}

Outcome CommandOff(Word&) {
    computer_side = NO_COLOUR;
    return Outcome::kContinue;
}

Outcome CommandZobrist(Word&) {
    console::PrintKey();
    return Outcome::kContinue;
}

Outcome CommandTtStats(Word&) {
    PrintTableStats();
    return Outcome::kContinue;
}

Outcome CommandClearStats(Word&) {
    ClearTableStats();
    return Outcome::kContinue;
}

Outcome CommandClearTable(Word&) {
    ClearTable();
    return Outcome::kContinue;
}

Outcome CommandCross(Word&) {
    PrintTableCross();
    return Outcome::kContinue;
}

Outcome CommandLoad(Word&) {
    std::printf("FEN position file: ");
    const Argument got = ReadArgument(file_name);
    if (got == Argument::kEnd) return Outcome::kExit;
    if (got == Argument::kRefused) return Outcome::kContinue;
    // A file that cannot be opened leaves the game on the board as it was.
    if (!FileOpens(file_name.data()) || LoadFen(file_name.data()) == 0) std::printf("\n\nFile Error!\n\n");
    return Outcome::kContinue;
}

Outcome CommandExit(Word&) { return Outcome::kExit; }

Outcome CommandBoard(Word&) {
    PrintBoard();
    return Outcome::kContinue;
}

Outcome CommandBench(Word&) {
    LoadBenchPosition();
    return Outcome::kContinue;
}

Outcome CommandNew(Word&) {
    NewGame(1);
    return Outcome::kContinue;
}

Outcome CommandEval(Word&) {
    console::PrintEvaluation();
    return Outcome::kContinue;
}

Outcome CommandPawnEval(Word&) {
    console::PrintPawnEvaluation();
    return Outcome::kContinue;
}

Outcome CommandSafe(Word&) {
    console::PrintKingSafety();
    return Outcome::kContinue;
}

Outcome CommandMoveGen(Word&) {
    PrintMoves(0);
    return Outcome::kContinue;
}

Outcome CommandLegalGen(Word&) {
    PrintMoves(1);
    return Outcome::kContinue;
}

Outcome CommandClear(Word&) {
    console::ClearPosition();
    return Outcome::kContinue;
}

Outcome CommandNoCastle(Word&) {
    console::RemoveCastling();
    return Outcome::kContinue;
}

Outcome CommandXboard(Word&) {
    ReleaseMissingNotes(NoteAudience::kXboard);
    std::fflush(stdout);
    XboardLoop();
}

Outcome CommandPlace(Word& word) {
    PlacePiece(word.data());
    return Outcome::kContinue;
}

Outcome CommandUndo(Word&) {
    TakeBackGameMove();
    return Outcome::kContinue;
}

// The computer's move and the one before it, as xboard's "remove": the same
// side is to move again. Nothing happens with fewer than two moves to take.
Outcome CommandRemove(Word&) {
    if (hply - history_base >= 2) {
        TakeBackGameMove();
        TakeBackGameMove();
    }
    return Outcome::kContinue;
}

// "%i" reading of a whole word: decimal, octal after a leading 0, hex after
// 0x. A word that starts with no number leaves the old value; a number out
// of the range of int saturates.
void ReadPlyLimit(const Word& word) { words::LeadingInt(word.data(), 0, extract_ply); }

Outcome CommandMakeBook(Word& word) {
    std::printf("\nInput: ");
    Argument got = ReadArgument(file_name);
    if (got != Argument::kGot) return got == Argument::kEnd ? Outcome::kExit : Outcome::kContinue;
    std::printf("\nOutput: ");
    got = ReadArgument(book_name);
    if (got != Argument::kGot) return got == Argument::kEnd ? Outcome::kExit : Outcome::kContinue;
    std::printf("\nExtract to ply: ");
    got = ReadArgument(word);
    if (got == Argument::kEnd) return Outcome::kExit;
    if (got == Argument::kGot) ReadPlyLimit(word);
    if (MakeBookFromPgn(file_name.data(), book_name.data(), extract_ply) != 0)
        std::printf("\nFinished!\n\n");
    else
        std::printf("\nError in compilation!\n\n");
    return Outcome::kContinue;
}

Outcome CommandHelp(Word&) {
    console::PrintHelp();
    return Outcome::kContinue;
}

// The depth has to be a whole decimal word within 0..PERFT_MAX_DEPTH.
// No prompt of its own: the depth is simply the next word, and the counts
// start on a fresh line so that every "move: count" line stands alone.
Outcome CommandPerft(Word& word) {
    const Argument got = ReadArgument(word);
    if (got == Argument::kEnd) return Outcome::kExit;
    if (got == Argument::kRefused) return Outcome::kContinue;
    int depth = 0;
    if (!words::WholeDecimal(word.data(), depth) || depth < 0 || depth > console::PERFT_MAX_DEPTH) {
        std::printf("Perft depth must be a whole number from 0 to %d.\n", console::PERFT_MAX_DEPTH);
        return Outcome::kContinue;
    }
    std::printf("\n");
    console::RunPerft(depth);
    return Outcome::kContinue;
}

// "sd N" and "st N": the limits the xboard driver's lines of the same words
// set, read by its own reader, so that the two can never mean different
// things. The number is the next word, as for perft. Only numbers from 1 up
// are taken here: a limit of 0 would leave the computer with no move. The
// limit taken is said in one line (`taken`, a format with the number).
Outcome SearchLimit(Word& word, const char* command, const char* refusal, const char* taken) {
    const Argument got = ReadArgument(word);
    if (got == Argument::kEnd) return Outcome::kExit;
    if (got == Argument::kRefused) return Outcome::kContinue;
    int value = 0;
    if (!words::WholeDecimal(word.data(), value) || value < 1) {
        std::printf("%s must be a whole number from 1 up.\n", refusal);
        return Outcome::kContinue;
    }
    std::array<char, console::WORD_SIZE + 8> line{};
    std::snprintf(line.data(), line.size(), "%s %d", command, value);
    XboardTimeCommand(line.data());
    std::printf(taken, value);
    return Outcome::kContinue;
}

Outcome CommandDepth(Word& word) { return SearchLimit(word, "sd", "Search depth", "Search depth %d.\n"); }

Outcome CommandSeconds(Word& word) {
    return SearchLimit(word, "st", "Seconds per move", "Search time %d seconds a move.\n");
}

// "strength N": the computer's playing level in Elo, as the configuration's
// STRENGTH_ELO sets it; the next word is the number.
Outcome CommandStrength(Word& word) {
    const Argument got = ReadArgument(word);
    if (got == Argument::kEnd) return Outcome::kExit;
    if (got == Argument::kRefused) return Outcome::kContinue;
    if (SetGameStrength(word.data()) == 0) {
        std::printf("Strength must be a whole number from %d to %d.\n", STRENGTH_MIN_ELO, STRENGTH_MAX_ELO);
        return Outcome::kContinue;
    }
    PrintGameStrength();
    return Outcome::kContinue;
}

Outcome CommandBookMoves(Word&) {
    console::PrintBookMoves();
    return Outcome::kContinue;
}

Outcome CommandUci(Word&) {
    std::fflush(stdout);
    UciLoop();
}

Outcome EnterMove(Word& word) {
    const int32_t id = IsCoordinateMove(word.data()) ? MatchTypedMove(word.data())
                                                     : ResolveSanMove(word.data(), SanMessages::kShown);
    if (id == 0) {
        std::printf("Illegal Move\n");
        return Outcome::kContinue;
    }
    switch (PlayGameMove(id, WhenHistoryFull::kRefuse)) {
        case GameMoveResult::kHistoryFull: PrintHistoryFull(); break;
        case GameMoveResult::kIllegal: std::printf("That move would leave your king in check!\n"); break;
        case GameMoveResult::kPlayed: StartOverIfEnded(); break;
    }
    return Outcome::kContinue;
}

enum class Match { kExact, kPrefix, kContains };

struct Command {
    const char* word;
    Match match;
    Outcome (*run)(Word&);
};

// Tested in this order; the first row that fits runs.
constexpr std::array kCommands = std::to_array<Command>({
    {"on", Match::kExact, CommandOn},
    {"off", Match::kExact, CommandOff},
    {"zobrist", Match::kExact, CommandZobrist},
    {"ttstats", Match::kExact, CommandTtStats},
    {"clearstats", Match::kExact, CommandClearStats},
    {"cleartable", Match::kExact, CommandClearTable},
    {"cross", Match::kExact, CommandCross},
    {"load", Match::kPrefix, CommandLoad},
    {"exit", Match::kExact, CommandExit},
    {"quit", Match::kExact, CommandExit},
    {"d", Match::kExact, CommandBoard},
    {"bench", Match::kExact, CommandBench},
    {"new", Match::kExact, CommandNew},
    {"eval", Match::kExact, CommandEval},
    {"pawneval", Match::kExact, CommandPawnEval},
    {"safe", Match::kExact, CommandSafe},
    {"movegen", Match::kExact, CommandMoveGen},
    {"legalgen", Match::kExact, CommandLegalGen},
    {"clear", Match::kExact, CommandClear},
    {"nocastle", Match::kExact, CommandNoCastle},
    {"xboard", Match::kExact, CommandXboard},
    {"@", Match::kContains, CommandPlace},
    {"undo", Match::kExact, CommandUndo},
    {"makebookpgn", Match::kExact, CommandMakeBook},
    {"help", Match::kExact, CommandHelp},
    {"perft", Match::kExact, CommandPerft},
    {"uci", Match::kExact, CommandUci},
    {"bookmoves", Match::kExact, CommandBookMoves},
    {"sd", Match::kExact, CommandDepth},
    {"st", Match::kExact, CommandSeconds},
    {"remove", Match::kExact, CommandRemove},
    {"strength", Match::kExact, CommandStrength},
});

bool Fits(const Command& row, const char* word) {
    switch (row.match) {
        case Match::kExact: return std::strcmp(word, row.word) == 0;
        case Match::kPrefix: return std::strncmp(word, row.word, std::strlen(row.word)) == 0;
        case Match::kContains: return std::strstr(word, row.word) != nullptr;
    }
    return false;
}

Outcome RunWord(Word& word) {
    for (const Command& row : kCommands)
        if (Fits(row, word.data())) return row.run(word);
    return EnterMove(word);
}


}  // namespace

namespace console {

// Through the input reader, which reads nothing past the word's end, so that
// a protocol driver taking over finds the rest of the input untouched.
ReadResult ReadWord(Word& word) {
    switch (words::ReadStreamWord(input::ReadByte, input::kEnd, word.data(), WORD_SIZE)) {
        case words::WordRead::kEnd: return ReadResult::kEnd;
        case words::WordRead::kWord: return ReadResult::kWord;
        case words::WordRead::kCut: break;
    }
    // The console drops a word that was cut rather than act on part of it.
    word[0] = '\0';
    return ReadResult::kTooLong;
}

void PrintWordTooLong() { std::printf("Word too long (more than %d characters) - ignored.\n", WORD_SIZE - 1); }

}  // namespace console

int IsCoordinateMove(const char* word) {
    if (word == nullptr || word[0] == '\0') return 0;
    int letters = 0;
    int digits = 0;
    for (const char* p = word; *p != '\0'; ++p) {
        const char c = *p;
        if ((c >= 'A' && c <= 'Z') || c == 'x' || c == '=') return 0;
        if (c >= 'a' && c <= 'z') ++letters;
        if (c >= '0' && c <= '9') ++digits;
    }
    return (letters >= 2 && digits == 2) ? 1 : 0;
}

int ShellStep() {
    static Word word{};
    if (side_to_move == computer_side) {
        ComputerTurn();
        return 1;
    }
    std::printf("Skerryhollow> ");
    std::fflush(stdout);
    const ReadResult got = console::ReadWord(word);
    // Lines held back from an interface's pipe go to whoever is there; the
    // protocol drivers take theirs when they start.
    if (got != ReadResult::kWord || (std::strcmp(word.data(), "xboard") != 0 && std::strcmp(word.data(), "uci") != 0))
        ReleaseMissingNotes(NoteAudience::kConsole);
    if (got == ReadResult::kEnd) return 0;  // end of input ends the run as "exit" does
    if (got == ReadResult::kTooLong) {
        console::PrintWordTooLong();
        return 1;
    }
    return RunWord(word) == Outcome::kExit ? 0 : 1;
}

int ShellLoop() {
    while (ShellStep() != 0) {
    }
    return 0;
}
