// Console commands that set up positions by hand or look inside the engine:
// the board diagram, help, clearing, placement, the test position, move
// listings, the hash key, the evaluation terms, the table reports and perft.
#include <algorithm>
#include <array>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "board.h"
#include "book.h"
#include "console.h"
#include "eval.h"
#include "frontend.h"
#include "search.h"

namespace {

// The test position of "bench", rank 8 first, files a to h.
constexpr std::array<const char*, 8> kBenchRanks = {
    ".rb..rk.",  // 8
    "p....ppp",  // 7
    ".p.qp.n.",  // 6
    "...n..N.",  // 5
    "..pP....",  // 4
    "..P...P.",  // 3
    "PPQ..PBP",  // 2
    "R.B.R.K.",  // 1
};

// Even, as White is to move in the bench position: 20 half-moves are ten full moves by each side.
constexpr int kBenchHply = 20;

}  // namespace

// Draws the board from rank 8 down to rank 1, as White sees it. Square indexes run from a1 = 0
// along each rank to h8 = 63, so the outer loop counts down while the inner one counts up.
void PrintBoard() {
    std::printf("\n\n");
    for (int rank = 7; rank >= 0; --rank) {
        std::printf("\t%d  ", rank + 1);
        for (int file = 0; file < 8; ++file) {
            const Cell& cell = board[8 * rank + file];
            // A piece value outside EMPTY to KING is drawn as an empty square, so a damaged cell
            // cannot index past PIECE_LETTERS.
            const int piece = (cell.piece >= EMPTY && cell.piece <= KING) ? cell.piece : EMPTY;
            char letter = PIECE_LETTERS[piece];
            // In ASCII a small letter lies 32 above its capital: 'N' is 78 and 'n' is 110. Only
            // the colour is tested, so this relies on empty cells not being marked BLACK.
            if (cell.colour == BLACK) letter = static_cast<char>(letter + 32);
            std::printf("%c ", letter);
        }
        std::printf("\n");
    }
    std::printf("\n\t   a b c d e f g h\n");
    std::printf("\n\n");
}

// Takes a word such as "P@d4": the piece letter at index 0, the file at 2 and the rank at 3. The
// character at index 1 is not checked, and anything after the fourth is ignored. A letter that
// gives EMPTY is refused, so this command cannot clear a square.
void PlacePiece(const char* word) {
    if (word == nullptr || std::strlen(word) < 4) {
        std::printf("Invalid syntax\n");
        return;
    }
    const Cell placed = CellOfLetter(word[0]);
    const char file = word[2];
    const char rank = word[3];
    // The square has to be on the board: nothing is ever written outside it.
    if (placed.piece == EMPTY || file < 'a' || file > 'h' || rank < '1' || rank > '8') {
        std::printf("Invalid syntax\n");
        return;
    }
    // An edit outside the moves: take-back stops here, since the earlier
    // records no longer describe this board.
    PlaceMan(SquareOf(file, rank), placed.piece, placed.colour);
    FinishSetUp();
}

// Overwrites all 64 squares, so nothing of the previous position remains whatever was on the
// board. Row 0 of the table is rank 8, hence 7 - row: the 'K' in row 7, file 6 lands on 8 * 0 + 6
// = 6, which is g1.
void LoadBenchPosition() {
    for (int row = 0; row < 8; ++row) {
        const int rank = 7 - row;
        for (int file = 0; file < 8; ++file) {
            const Cell c = CellOfLetter(kBenchRanks[row][file]);
            if (c.piece == EMPTY) ClearSquare(8 * rank + file);
            else PlaceMan(8 * rank + file, c.piece, c.colour);
        }
    }
    SetUpSide(WHITE);
    SetUpCastling(CASTLE_NONE);
    SetUpEnPassant(NO_SQUARE);
    SetUpFiftyCount(0);
    SetUpMoveCount(kBenchHply);
    // The 20 half-moves have no records behind them; undo must not reach them.
    FinishSetUp();
}

// With legal_only zero the list holds the pseudo-legal moves as generated; otherwise each one is
// tried on the board first. The position is the same afterwards, since every move made is taken
// back.
void PrintMoves(int legal_only) {
    GenerateGameMoves();
    std::printf("\nPossible Moves:\n");
    int count = 0;
    for (int i = list_start[0]; i < list_end[0]; ++i) {
        const Move move = move_list[i].move;
        if (legal_only) {
            // A refused move is skipped without TakeBack, so MakeMove must leave the position as
            // it was when it returns zero. Calling TakeBack for it as well would undo a real move
            // of the game.
            if (!MakeMove(move.id())) continue;
            TakeBack();
        }
        std::printf("%s ", MoveToText(move));
        ++count;
    }
    std::printf("\nTotal Moves: %i\n\n", count);
}

void PrintTableStats() {
    std::printf("TTablePeeks: %d, TTableHits: %d, TTableMisses: %d\n", TTablePeeks, TTableHits, TTableMisses);
}

// Counts the table entries by the half-move number they carry, in a window of at most 40 rows
// around the current one. At hply 50 the rows run from 30 to 69; at hply 5 they start at 0 and end
// at 24, leaving the rest of counts unused.
void PrintTableCross() {
    constexpr int kBefore = 20;
    constexpr int kRows = 40;
    // Rows in 64 bits: hply + 19 must not overflow whatever a position file set.
    const long long first = hply - kBefore < 0 ? 0 : static_cast<long long>(hply) - kBefore;
    const long long last = static_cast<long long>(hply) + kRows - kBefore - 1;
    std::array<int, kRows> counts{};
    // Without a table the loop does not run and the rows are printed with zeros.
    for (int i = 0; i < table_size && TTable != nullptr; ++i) {
        const TTEntry& e = TTable[i];
        // Key 0 marks a slot as unused. The window test comes before the index is formed, and last
        // - first is at most 39, so the index stays inside counts. Entries outside the window are
        // left out of the total too.
        if (e.key != 0 && e.hply >= first && e.hply <= last) ++counts[static_cast<size_t>(e.hply - first)];
    }
    int total = 0;
    for (long long r = first; r <= last; ++r) {
        const int n = counts[static_cast<size_t>(r - first)];
        total += n;
        std::printf("hply %3lld: %10d     ", r, n);
        // Lines break after multiples of three, not after every third row, so the first line can
        // be short: a window from 30 prints 30 alone, then 31 to 33.
        if (r % 3 == 0) std::printf("\n");
    }
    std::printf("\nTotal entries: %d\tTable size: %d\tTable memory footprint: %d MB\n", total, table_size,
                table_memory_mb);
}

namespace console {

// Every word the shell takes, in the order of its table (the diagnostics
// after the game's commands), and both ways of writing a move.
void PrintHelp() {
    std::printf("\nSKERRYHOLLOW HELP\n");
    std::printf("-----------------\n");
    // With tab stops every 8 columns the right-hand texts start at column 32: a word of up to 7
    // characters takes four tabs, one of 8 to 15 takes three.
    std::printf("Command\t\t\t\tFunction\n");
    std::printf("new\t\t\t\tStart new game\n");
    std::printf("d\t\t\t\tDisplay board\n");
    std::printf("on\\off\t\t\t\tToggle computer player\n");
    std::printf("sd N\t\t\t\tComputer searches N plies a move\n");
    std::printf("st N\t\t\t\tComputer thinks N seconds a move\n");
    std::printf("strength N\t\t\tComputer plays at N Elo (600 to 1650)\n");
    std::printf("clear\t\t\t\tClears board\n");
    std::printf("nocastle\t\t\tVoids castle permissions\n");
    std::printf("undo\t\t\t\tTakes back last move\n");
    std::printf("remove\t\t\t\tTakes back your move and the computer's\n");
    std::printf("bench\t\t\t\tLoads benchmark position\n");
    std::printf("load             \t\tLoads a FEN position\n");
    std::printf("makebookpgn\t\t\tCompiles a book from a PGN file\n");
    std::printf("bookmoves\t\t\tLists the book moves here\n");
    std::printf("xboard\t\t\t\tSpeaks the xboard protocol\n");
    std::printf("uci\t\t\t\tSpeaks the UCI protocol\n");
    std::printf("help\t\t\t\tShows this list\n");
    std::printf("exit\\quit\t\t\tQuits program\n");
    std::printf("\n");
    std::printf("Diagnostics\t\t\tFunction\n");
    std::printf("eval\t\t\t\tStatic evaluation\n");
    std::printf("pawneval\t\t\tPawn structure assessment\n");
    std::printf("safe\t\t\t\tKing safety assessment\n");
    std::printf("movegen\t\t\t\tLists the pseudo-legal moves\n");
    std::printf("legalgen\t\t\tLists the legal moves\n");
    std::printf("perft N\t\t\t\tCounts the moves N plies deep\n");
    std::printf("zobrist\t\t\t\tShows the hash key\n");
    std::printf("ttstats\t\t\t\tShows the table counters\n");
    std::printf("clearstats\t\t\tClears the table counters\n");
    std::printf("cleartable\t\t\tEmpties the table\n");
    std::printf("cross\t\t\t\tTable entries by move number\n");
    std::printf("\n");
    std::printf("Moves are entered in co-ordinant notation or in SAN\n\n");
    std::printf("Example Move\t\t\tEffect\n");
    std::printf("d2d4\t\t\t\tMove piece at d2 to d4\n");
    std::printf("e1g1\t\t\t\tKingside castle for white\n");
    std::printf("e7e8r\t\t\t\tPawn promote to rook\n");
    std::printf("Nf3\t\t\t\tKnight to f3\n");
    std::printf("exd5\t\t\t\tPawn on e takes on d5\n");
    std::printf("O-O\t\t\t\tKingside castle\n");
    std::printf("e8=Q\t\t\t\tPawn promote to queen\n");
    std::printf("P@d4\t\t\t\tPuts a white pawn at d4\n\n");
}

// FinishSetUp comes after the clearing, so that the empty board is the point where take-back
// stops.
void ClearPosition() {
    NewGame(1);
    ClearBoard();
    FinishSetUp();
}

// Counts as an edit outside the moves, so undo cannot step back past it to a position with the old
// rights.
void RemoveCastling() {
    SetUpCastling(CASTLE_NONE);
    FinishSetUp();
}

void PrintKey() { std::printf("\nZobrist key: %" PRIu64 "\n", ComputeKey()); }

void PrintEvaluation() { std::printf("Assessment: %i\n", Evaluate()); }

void PrintPawnEvaluation() {
    // The counts reach ScorePawnStructure through shared state, not through an argument, so this
    // call must stay ahead of it.
    CountPawns();
    std::printf("Pawn structure assessment: %i\n", ScorePawnStructure(side_to_move));
}

void PrintKingSafety() { std::printf("King safety assessment: %i\n", ScoreKingSafety(side_to_move)); }

// Splits the count by root move, printing each subtotal before the sum. From the starting position
// at depth 2, each of the 20 moves shows 20 and the total is 400. A depth out of range returns
// without printing.
void RunPerft(int depth) {
    if (depth < 0 || depth > PERFT_MAX_DEPTH) return;
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    // Depth 0 counts the position itself as one node and lists no moves.
    uint64_t total = 1;
    if (depth > 0) {
        total = 0;
        GenerateGameMoves();
        // Deeper plies generate behind ply 0's slice, so the root list stays intact.
        for (int i = list_start[0]; i < list_end[0]; ++i) {
            const Move move = move_list[i].move;
            if (!MakeMove(move.id())) continue;
            const uint64_t nodes = Perft(depth - 1);
            // Taken back before printing, so that MoveToText and the next root move both meet the
            // root position.
            TakeBack();
            std::printf("%s: %" PRIu64 "\n", MoveToText(move), nodes);
            total += nodes;
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Millions of nodes a second: 4,000,000 nodes in 0.5 s give 8.0. A run too short for the clock
    // to measure shows 0.0 instead of dividing by zero.
    const double rate = seconds > 0.0 ? static_cast<double>(total) / seconds / 1e6 : 0.0;
    std::printf("Nodes searched: %" PRIu64 " (%.3f s, %.1f M/s)\n", total, seconds, rate);
}

namespace {

// A Polyglot book's moves in the native listing's layout, weights in place
// of record counts; the shares are those of the choice, which is drawn among
// the legal moves only.
void PrintPolyglotMoves() {
    // Being static, the array keeps entries from the previous call; only the first `distinct` of
    // them belong to this position.
    static std::array<PolyglotBookMove, BOOK_LIST_SIZE> moves{};
    int distinct = 0;
    uint64_t legal_weight = 0;
    const int entries = ListPolyglotMoves(moves, &distinct, &legal_weight);
    if (entries == 0) {
        std::printf("No book moves for this position.\n");
        return;
    }
    std::stable_sort(moves.begin(), moves.begin() + distinct,
                     [](const PolyglotBookMove& a, const PolyglotBookMove& b) { return a.weight > b.weight; });
    std::printf("Book moves: %i entries, weight %llu, %i moves\n", entries,
                static_cast<unsigned long long>(legal_weight), distinct);
    for (int i = 0; i < distinct; ++i) {
        const PolyglotBookMove& entry = moves[static_cast<std::size_t>(i)];
        std::array<char, SAN_SIZE> san{};
        std::array<char, 8> text{};
        if (entry.move != 0) {
            MoveToSan(entry.move, san.data());
            std::snprintf(text.data(), text.size(), "%s", MoveToText(Move::FromId(entry.move)));
        } else {
            // Not a move here: its squares as the book writes them.
            const PolyglotSquares s = SquaresOfPolyglotMove(entry.code);
            // Relies on KNIGHT, BISHOP, ROOK and QUEEN being consecutive values. Without a
            // promotion the '\0' ends the text after four characters: from 12 and to 28 give
            // "e2e4".
            const char promotion = s.promote != EMPTY ? "nbrq"[s.promote - KNIGHT] : '\0';
            std::snprintf(text.data(), text.size(), "%c%c%c%c%c", 'a' + s.from % 8, '1' + s.from / 8, 'a' + s.to % 8,
                          '1' + s.to / 8, promotion);
        }
        // Legal weights of 30 and 10 beside an illegal 20 give 75%, 25% and 0%. The test on
        // legal_weight avoids a division by zero when no legal move has any weight.
        const double share =
            entry.move != 0 && legal_weight > 0 ? 100.0 * static_cast<double>(entry.weight) / legal_weight : 0.0;
        std::printf("%-6s %-8s %6llu %6.1f%%%s\n", text.data(), entry.move != 0 ? san.data() : "-",
                    static_cast<unsigned long long>(entry.weight), share, entry.move != 0 ? "" : "  (not legal here)");
    }
}

}  // namespace

void PrintBookMoves() {
    if (PolyglotBookLoaded() != 0) {
        PrintPolyglotMoves();
        return;
    }
    static std::array<BookMoveCount, BOOK_LIST_SIZE> moves{};
    int distinct = 0;
    // The total covers every record for the position, while `distinct` counts only the moves that
    // found room in the array.
    const int records = ListBookMoves(moves, &distinct);
    if (records == 0) {
        std::printf("No book moves for this position.\n");
        return;
    }
    // Heaviest first; equal weights keep the order of the book.
    std::stable_sort(moves.begin(), moves.begin() + distinct,
                     [](const BookMoveCount& a, const BookMoveCount& b) { return a.records > b.records; });
    std::printf("Book moves: %i records, %i moves\n", records, distinct);
    int listed = 0;
    for (int i = 0; i < distinct; ++i) {
        const BookMoveCount& entry = moves[static_cast<std::size_t>(i)];
        std::array<char, SAN_SIZE> san{};
        // The engine plays a book move only if it is legal here; otherwise it searches.
        const bool legal = MoveToSan(entry.move, san.data()) != 0;
        // Unlike the Polyglot shares, these are parts of all records, illegal and unlisted moves
        // included: 6 of 8 records show 75.0% whatever the other two are. The early return above
        // keeps the divisor from being zero.
        std::printf("%-6s %-8s %6i %6.1f%%%s\n", MoveToText(Move::FromId(entry.move)), legal ? san.data() : "-",
                    entry.records, 100.0 * entry.records / records, legal ? "" : "  (not legal here)");
        listed += entry.records;
    }
    // Happens when the position has more different moves than BOOK_LIST_SIZE: with 300 records and
    // 290 listed, the line reports 10.
    if (listed < records) std::printf("%i records of further moves are not listed.\n", records - listed);
}

}  // namespace console
