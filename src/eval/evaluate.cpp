// Static evaluation: material, piece-square tables, pawn structure and, in
// the endgame, king safety. Every call rescans the board; nothing is cached.
#include <array>
#include <cstdint>

#include "board.h"
#include "eval.h"

std::array<int, 2> pawn_count{};
std::array<std::array<int, 10>, 2> pawns_on_file{};
std::array<std::array<int, 10>, 2> pawn_front{};

namespace {

// Material below this (for either colour) switches to the endgame terms.
constexpr int kEndgameMaterial = 1200;

// Tables are written in reading order from White's side (entry 0 = a8), so a
// White piece on s reads entry s ^ 56 and a Black piece reads entry s.
constexpr std::array<int, 64> pawn_table = {
    0,  0,  0,  0,  0,  0,  0,  0,   //
    50, 50, 50, 50, 50, 50, 50, 50,  //
    10, 10, 13, 15, 15, 13, 10, 10,  //
    7,  7,  11, 10, 10, 11, 7,  7,   //
    5,  3,  12, 15, 15, 12, 3,  5,   //
    8,  2,  8,  -5, -5, 8,  2,  8,   //
    0,  0,  0,  -5, -5, 0,  0,  0,   //
    0,  0,  0,  0,  0,  0,  0,  0,
};

constexpr std::array<int, 64> knight_table = {
    -10, -10, -10, -10, -10, -10, -10, -10,  //
    -10, 0,   0,   0,   0,   0,   0,   -10,  //
    -10, 5,   10,  12,  12,  10,  5,   -10,  //
    -10, 5,   12,  15,  15,  12,  5,   -10,  //
    -10, 5,   12,  15,  15,  12,  5,   -10,  //
    -10, 5,   10,  12,  12,  10,  5,   -10,  //
    -10, 0,   0,   0,   0,   0,   0,   -10,  //
    -10, -10, -10, -10, -10, -10, -10, -10,
};

constexpr std::array<int, 64> bishop_table = {
    -10, -5, -5,  -5, -5, -5,  -5, -10,  //
    -5,  0,  0,   0,  0,  0,   0,  -5,   //
    -5,  4,  4,   5,  5,  4,   4,  -5,   //
    -5,  8,  7,   10, 10, 7,   8,  -5,   //
    -5,  5,  7,   10, 10, 7,   5,  -5,   //
    -5,  10, 4,   5,  5,  4,   10, -5,   //
    -5,  20, 0,   0,  0,  0,   20, -5,   //
    -10, -5, -10, -5, -5, -10, -5, -10,
};

constexpr std::array<int, 64> king_table = {
    -50, -50, -50, -50, -50, -50, -50, -50,  //
    -50, -50, -50, -50, -50, -50, -50, -50,  //
    -50, -50, -50, -50, -50, -50, -50, -50,  //
    -50, -50, -50, -50, -50, -50, -50, -50,  //
    -30, -30, -30, -30, -30, -30, -30, -30,  //
    -25, -25, -25, -25, -25, -25, -25, -25,  //
    -15, -15, -15, -15, -15, -15, -15, -15,  //
    0,   0,   10,  -15, -15, 0,   20,  0,
};

constexpr std::array<int, 64> king_endgame_table = {
    -10, 0,  0,  0,  0,  0,  0,  -10,  //
    0,   5,  7,  10, 10, 7,  5,  0,    //
    0,   7,  15, 17, 17, 15, 7,  0,    //
    0,   10, 17, 20, 20, 17, 10, 0,    //
    0,   10, 17, 20, 20, 17, 10, 0,    //
    0,   7,  15, 17, 17, 15, 7,  0,    //
    0,   5,  7,  10, 10, 7,  5,  0,    //
    -10, 0,  0,  0,  0,  0,  0,  -10,
};

constexpr int Flip(int square) { return square ^ 56; }

// Piece-square entry for a piece of `colour` on `square`.
constexpr int TableEntry(const std::array<int, 64>& table, int colour, int square) {
    return table[colour == WHITE ? Flip(square) : square];
}

// Geometry of the evaluation's own attack map: the same eight king/queen
// directions and knight jumps as the board's ray tables, kept here as
// constants so the evaluation needs no start-up work.
struct Step {
    int df;
    int dr;
};
constexpr std::array<Step, 8> kQueenSteps = {{{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {-1, 1}, {-1, -1}, {1, -1}}};
constexpr std::array<Step, 8> kKnightSteps = {{{2, 1}, {2, -1}, {-2, 1}, {-2, -1}, {1, 2}, {-1, 2}, {-1, -2}, {1, -2}}};

// One ray: up to seven squares, ended by -1.
using Ray = std::array<int8_t, 8>;
using SquareRays = std::array<Ray, 8>;

constexpr std::array<SquareRays, 64> BuildRays(const std::array<Step, 8>& steps, bool single) {
    std::array<SquareRays, 64> out{};
    for (int s = 0; s < 64; ++s) {
        for (int d = 0; d < 8; ++d) {
            Ray ray{};
            for (auto& r : ray) r = -1;
            int n = 0;
            for (int k = 1; k <= (single ? 1 : 7); ++k) {
                const int f = s % 8 + k * steps[d].df;
                const int r = s / 8 + k * steps[d].dr;
                if (f < 0 || f > 7 || r < 0 || r > 7) break;
                ray[n++] = static_cast<int8_t>(8 * r + f);
            }
            out[s][d] = ray;
        }
    }
    return out;
}

constexpr std::array<SquareRays, 64> kSlideRays = BuildRays(kQueenSteps, false);
constexpr std::array<SquareRays, 64> kKnightJumps = BuildRays(kKnightSteps, true);

constexpr uint64_t Bit(int square) { return uint64_t{1} << square; }

// Every square that the pieces of `colour` attack, by the rule of the attack
// test: a ray reaches up to and including its first occupied square, and a
// piece on a square does not shield that square itself.
uint64_t AttackMap(int colour, const std::array<int8_t, 64>& squares, int count) {
    uint64_t map = 0;
    for (int i = 0; i < count; ++i) {
        const int s = squares[i];
        const int piece = board[s].piece;
        const int file = s % 8;
        if (piece == PAWN) {
            if (colour == WHITE) {
                if (file != 0 && s + 7 < 64) map |= Bit(s + 7);
                if (file != 7 && s + 9 < 64) map |= Bit(s + 9);
            } else {
                if (file != 0 && s - 9 >= 0) map |= Bit(s - 9);
                if (file != 7 && s - 7 >= 0) map |= Bit(s - 7);
            }
            continue;
        }
        if (piece == KNIGHT) {
            for (const Ray& ray : kKnightJumps[s])
                if (ray[0] >= 0) map |= Bit(ray[0]);
            continue;
        }
        if (piece == KING) {
            for (const Ray& ray : kSlideRays[s])
                if (ray[0] >= 0) map |= Bit(ray[0]);
            continue;
        }
        // Bishops use the diagonal directions 4..7, rooks the straight 0..3.
        const int first = piece == BISHOP ? 4 : 0;
        const int last = piece == ROOK ? 4 : 8;
        for (int d = first; d < last; ++d) {
            for (const int8_t t : kSlideRays[s][d]) {
                if (t < 0) break;
                map |= Bit(t);
                if (board[t].colour != NO_COLOUR) break;
            }
        }
    }
    return map;
}

// King safety of the king on `king` (colour `colour`) against an attack map
// of the other colour.
int KingSafetyTerm(int colour, int king, uint64_t enemy_attacks) {
    int score = 0;
    for (const Ray& ray : kSlideRays[king]) {
        const int n = ray[0];
        if (n < 0) {
            score -= 5;
            continue;
        }
        if (enemy_attacks & Bit(n)) score -= 15;
        if (board[n].colour == colour) score += 10;
    }
    return score;
}

// The pieces of one colour, by square, gathered while scanning the board.
struct PieceList {
    std::array<int8_t, 64> squares;
    int count;
};

}  // namespace

void CountPawns() {
    pawn_count = {0, 0};
    for (auto& files : pawns_on_file) files.fill(0);
    for (auto& files : pawn_front) files.fill(NO_PAWN);
    for (int s = 0; s < 64; ++s) {
        if (board[s].piece != PAWN) continue;
        const int c = board[s].colour;
        if (c != WHITE && c != BLACK) continue;
        const int f = s % 8 + 1;
        ++pawns_on_file[c][f];
        ++pawn_count[c];
        const int r = c == WHITE ? s / 8 : 7 - s / 8;
        if (r > pawn_front[c][f]) pawn_front[c][f] = r;
    }
}

int ScorePawnStructure(int colour) {
    if (colour != WHITE && colour != BLACK) return 0;
    const int other = 1 - colour;
    if (pawn_count[colour] == 0) return 0;
    const auto& on_file = pawns_on_file[colour];
    const auto& front = pawn_front[colour];
    const bool no_enemy_pawns = pawn_count[other] == 0;
    int score = 0;
    for (int i = 1; i <= 8; ++i) {
        const int n = on_file[i];
        if (n > 0) {
            score += 50 - 50 * n;
            if (on_file[i - 1] == 0 && on_file[i + 1] == 0) score -= 30;
        }
        if (no_enemy_pawns) score += 50;
        // NO_PAWN against NO_PAWN matches; NO_PAWN against a rank never does.
        const int diff = front[i - 1] - front[i];
        if (diff >= -1 && diff <= 1) score += 10;
    }
    return score;
}

int ScoreKingSafety(int colour) {
    if (colour != WHITE && colour != BLACK) return 0;
    int king = -1;
    PieceList enemy{};
    for (int s = 0; s < 64; ++s) {
        const int c = board[s].colour;
        if (c == colour) {
            if (king < 0 && board[s].piece == KING) king = s;
        } else if (c == 1 - colour) {
            enemy.squares[enemy.count++] = static_cast<int8_t>(s);
        }
    }
    if (king < 0) return 0;  // no king: nothing to guard, and no square to read
    return KingSafetyTerm(colour, king, AttackMap(1 - colour, enemy.squares, enemy.count));
}

int Evaluate() {
    // One pass gathers material, the piece-square terms that do not depend on
    // the phase, the pawn tables and the piece lists the king term needs.
    std::array<int, 2> material{0, 0};
    std::array<int, 2> positional{0, 0};
    std::array<int, 2> king_square{-1, -1};
    // Both king tables are summed during the pass; the phase picks one after.
    std::array<int, 2> king_middle{0, 0};
    std::array<int, 2> king_end{0, 0};
    std::array<PieceList, 2> pieces;
    pieces[0].count = 0;
    pieces[1].count = 0;

    pawn_count = {0, 0};
    for (auto& files : pawns_on_file) files.fill(0);
    for (auto& files : pawn_front) files.fill(NO_PAWN);

    for (int s = 0; s < 64; ++s) {
        const int c = board[s].colour;
        if (c != WHITE && c != BLACK) continue;
        const int piece = board[s].piece;
        if (piece < 0 || piece > KING) continue;
        pieces[c].squares[pieces[c].count++] = static_cast<int8_t>(s);
        material[c] += piece_value[piece];
        switch (piece) {
            case PAWN: {
                positional[c] += TableEntry(pawn_table, c, s);
                const int f = s % 8 + 1;
                ++pawns_on_file[c][f];
                ++pawn_count[c];
                const int r = c == WHITE ? s / 8 : 7 - s / 8;
                if (r > pawn_front[c][f]) pawn_front[c][f] = r;
                break;
            }
            case KNIGHT:
                positional[c] += TableEntry(knight_table, c, s);
                break;
            case BISHOP:
                positional[c] += TableEntry(bishop_table, c, s);
                break;
            case KING:
                if (king_square[c] < 0) king_square[c] = s;
                king_middle[c] += TableEntry(king_table, c, s);
                king_end[c] += TableEntry(king_endgame_table, c, s);
                break;
            default:
                break;
        }
    }

    const bool endgame = material[WHITE] < kEndgameMaterial || material[BLACK] < kEndgameMaterial;

    std::array<int, 2> total{};
    for (int c = WHITE; c <= BLACK; ++c) {
        positional[c] += endgame ? king_end[c] : king_middle[c];
        positional[c] += ScorePawnStructure(c);
        total[c] = material[c] + positional[c];
    }

    if (endgame) {
        for (int c = WHITE; c <= BLACK; ++c) {
            if (king_square[c] < 0) continue;  // no king: the term is left out
            total[c] += KingSafetyTerm(c, king_square[c], AttackMap(1 - c, pieces[1 - c].squares, pieces[1 - c].count));
        }
    }

    return side_to_move == BLACK ? total[BLACK] - total[WHITE] : total[WHITE] - total[BLACK];
}
