// Static evaluation: material, piece-square tables, pawn structure and, in
// the endgame, king safety. Every call rescans the board; nothing is cached.
//
// Evaluate makes one pass over the 64 squares that adds up, from one table
// read per square, the piece-square sums of both phases and both colours'
// material, and collects each colour's pawns as a 64-bit set; the pawn
// structure is then counted on those sets. Only in the endgame does a second
// pass gather every piece for the king-safety attack map. CountPawns and
// ScorePawnStructure keep the per-file tables for the "pawneval" command and
// give the same numbers.
#include <array>
#include <bit>
#include <cstdint>

#include "../board/board_geometry.h"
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
constexpr uint64_t Bit(int square) { return uint64_t{1} << square; }

// Table of the pass, indexed [colour * 8 + piece][square] (colour 2 for an
// empty square, pieces 0 and 7 unused, so an empty cell needs no test).
// Each entry packs four fields that the pass adds up at once:
//   bits  0-13  middle-game sum: piece-square values of pawns, knights and
//               bishops plus the king's middle-game table value, White
//               positive and Black negative, biased by +64 per square;
//   bits 14-27  the same with the king's endgame table value;
//   bits 28-43  White's material;  bits 44-59  Black's material.
// Over 64 squares a biased sum stays within 0..64 * 128 and the material
// within 64 queens of 1000, so no field carries into the next.
constexpr int kIndexes = 4 * 8;
using PassTable = std::array<std::array<uint64_t, 64>, kIndexes>;
constexpr int Index(int colour, int piece) { return colour * 8 + piece; }
constexpr int kBias = 64;
constexpr int kEndShift = 14;
constexpr int kWhiteMaterialShift = 28;
constexpr int kBlackMaterialShift = 44;
constexpr uint64_t kSumMask = (uint64_t{1} << 14) - 1;

constexpr PassTable BuildPassTable() {
    PassTable t{};
    for (int c = 0; c < 4; ++c) {
        for (int p = 0; p < 8; ++p) {
            for (int s = 0; s < 64; ++s) {
                int middle = 0;
                int end = 0;
                uint64_t material = 0;
                if ((c == WHITE || c == BLACK) && p >= PAWN && p <= KING) {
                    const int sign = c == WHITE ? 1 : -1;
                    const int e = c == WHITE ? Flip(s) : s;
                    const int common = p == PAWN     ? pawn_table[e]
                                       : p == KNIGHT ? knight_table[e]
                                       : p == BISHOP ? bishop_table[e]
                                                     : 0;
                    middle = sign * (common + (p == KING ? king_table[e] : 0));
                    end = sign * (common + (p == KING ? king_endgame_table[e] : 0));
                    material = static_cast<uint64_t>(piece_value[p])
                               << (c == WHITE ? kWhiteMaterialShift : kBlackMaterialShift);
                }
                t[Index(c, p)][s] = static_cast<uint64_t>(middle + kBias) |
                                    static_cast<uint64_t>(end + kBias) << kEndShift | material;
            }
        }
    }
    return t;
}
constexpr PassTable kPassValue = BuildPassTable();

// Bit counts without the processor's popcount instruction (not assumed).
constexpr std::array<uint8_t, 256> BuildByteCounts() {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>((i & 1) + t[i / 2]);
    return t;
}
constexpr std::array<uint8_t, 256> kByteCount = BuildByteCounts();
constexpr int ByteCount(unsigned x) { return kByteCount[x & 0xFF]; }

constexpr int BitCount(uint64_t x) {
    x = x - ((x >> 1) & 0x5555555555555555ULL);
    x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return static_cast<int>((x * 0x0101010101010101ULL) >> 56);
}

// The table index of a cell taken as one 16-bit word (piece in the low byte,
// colour in the high byte), from its bits 0-2 and 8-9.
constexpr int kCellBits = 0x0307;
constexpr std::array<uint8_t, kCellBits + 1> BuildCellIndex() {
    std::array<uint8_t, kCellBits + 1> t{};
    for (int v = 0; v <= kCellBits; ++v) t[v] = static_cast<uint8_t>(Index((v >> 8) & 3, v & 7));
    return t;
}
constexpr std::array<uint8_t, kCellBits + 1> kCellIndex = BuildCellIndex();

// All ones at the index of a pawn of the colour, for collecting pawn squares
// without a branch.
constexpr std::array<uint64_t, kIndexes> PawnSelector(int colour) {
    std::array<uint64_t, kIndexes> t{};
    t[Index(colour, PAWN)] = ~uint64_t{0};
    return t;
}
constexpr std::array<uint64_t, kIndexes> kWhitePawn = PawnSelector(WHITE);
constexpr std::array<uint64_t, kIndexes> kBlackPawn = PawnSelector(BLACK);

// ---- Geometry of the attack map ----------------------------------------
// The board's own compile-time geometry: the same knight jumps, king steps
// and slider rays the attack test walks.
using board_detail::kGeo;

// Squares one step (king) or one jump (knight) away, as sets.
constexpr std::array<uint64_t, 64> TargetSets(const std::array<std::array<int8_t, 8>, 64>& targets,
                                              const std::array<int8_t, 64>& count) {
    std::array<uint64_t, 64> out{};
    for (int s = 0; s < 64; ++s)
        for (int i = 0; i < count[s]; ++i) out[s] |= Bit(targets[s][i]);
    return out;
}
constexpr std::array<uint64_t, 64> kKingSteps = TargetSets(kGeo.king, kGeo.king_count);
constexpr std::array<uint64_t, 64> kKnightJumps = TargetSets(kGeo.knight, kGeo.knight_count);

constexpr uint64_t kFileA = 0x0101010101010101ULL;
constexpr uint64_t kFileH = kFileA << 7;

// The squares of one position, by colour and piece (index 0 and 7 unused).
struct Sets {
    std::array<std::array<uint64_t, 8>, 4> piece{};
    std::array<uint64_t, 2> colour{};
    uint64_t occupied = 0;
};

// The squares of every piece, for the king-safety term.
Sets Gather() {
    Sets sets;
    for (int s = 0; s < 64; ++s) {
        // Masks keep a corrupt cell inside the tables instead of past them.
        sets.piece[board[s].colour & 3][board[s].piece & 7] |= Bit(s);
    }
    for (int c = WHITE; c <= BLACK; ++c) {
        for (int p = PAWN; p <= KING; ++p) sets.colour[c] |= sets.piece[c][p];
        sets.occupied |= sets.colour[c];
    }
    return sets;
}

// Every square that the pieces of `colour` attack, by the rule of the attack
// test: a ray reaches up to and including its first occupied square, and a
// piece on a square does not shield that square itself.
uint64_t AttackMap(const Sets& sets, int colour) {
    const auto& mine = sets.piece[colour];
    const uint64_t pawns = mine[PAWN];
    uint64_t map = colour == WHITE ? ((pawns & ~kFileA) << 7) | ((pawns & ~kFileH) << 9)
                                   : ((pawns & ~kFileA) >> 9) | ((pawns & ~kFileH) >> 7);
    for (uint64_t b = mine[KNIGHT]; b != 0; b &= b - 1) map |= kKnightJumps[std::countr_zero(b)];
    for (uint64_t b = mine[KING]; b != 0; b &= b - 1) map |= kKingSteps[std::countr_zero(b)];
    // Rooks walk the straight directions 0..3, bishops the diagonal 4..7,
    // queens all eight.
    const std::array<uint64_t, 3> sliders = {mine[ROOK], mine[BISHOP], mine[QUEEN]};
    constexpr std::array<int, 3> first = {0, 4, 0};
    constexpr std::array<int, 3> last = {4, 8, 8};
    for (int kind = 0; kind < 3; ++kind) {
        for (uint64_t b = sliders[kind]; b != 0; b &= b - 1) {
            const int s = std::countr_zero(b);
            for (int d = first[kind]; d < last[kind]; ++d) {
                const auto& ray = kGeo.slide[d][s];
                const int n = kGeo.slide_count[d][s];
                for (int k = 0; k < n; ++k) {
                    map |= Bit(ray[k]);
                    if (sets.occupied & Bit(ray[k])) break;
                }
            }
        }
    }
    return map;
}

// King safety of colour's lowest-numbered king; 0 without a king.
int KingSafetyOf(const Sets& sets, int colour) {
    const uint64_t kings = sets.piece[colour][KING];
    if (kings == 0) return 0;  // no king: nothing to guard, no square to read
    const uint64_t around = kKingSteps[std::countr_zero(kings)];
    const int off_board = 8 - BitCount(around);
    const int attacked = BitCount(around & AttackMap(sets, 1 - colour));
    const int own = BitCount(around & sets.colour[colour]);
    return -5 * off_board - 15 * attacked + 10 * own;
}

// The pawn-structure term from the colour's pawn squares seen from its own
// side (Black's mirrored, so that rank index = relative rank) and the two
// pawn counts; equal to ScorePawnStructure after CountPawns.
int PawnStructureOf(uint64_t mine, int count, int enemy_count) {
    if (count == 0) return 0;
    // front[r + 1]: the files whose most advanced pawn stands on relative
    // rank r (entries 0 and 9 stay empty).
    std::array<unsigned, 10> front{};
    unsigned files = 0;  // bit f: file f holds a pawn
    for (int r = 7; r >= 0; --r) {
        const unsigned on_rank = static_cast<unsigned>(mine >> (8 * r)) & 0xFF;
        front[r + 1] = on_rank & ~files;
        files |= on_rank;
    }
    // Pairs (f - 1, f) for f = a..h, the left guard counting as a file
    // without pawns: two empty files match, and so do two fronts at most one
    // rank apart.
    const unsigned empty = ~files & 0xFF;
    int pairs = ByteCount(empty & ((empty << 1) | 1));
    for (int r = 1; r <= 8; ++r)
        pairs += ByteCount(front[r] & ((front[r - 1] | front[r] | front[r + 1]) << 1));
    const int isolated = ByteCount(files & ~((files << 1) | (files >> 1)));
    // 50 - 50n per occupied file sums to 50 per file less 50 per pawn.
    int score = 50 * ByteCount(files) - 50 * count - 30 * isolated + 10 * pairs;
    if (enemy_count == 0) score += 8 * 50;
    return score;
}

// Black's pawns as seen from Black's side: the board mirrored by ranks.
constexpr uint64_t Mirror(uint64_t b) {
    uint64_t out = 0;
    for (int r = 0; r < 8; ++r) out |= ((b >> (8 * r)) & 0xFF) << (8 * (7 - r));
    return out;
}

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
    int score = 0;
    for (int i = 1; i <= 8; ++i) {
        const int n = on_file[i];
        if (n > 0) {
            score += 50 - 50 * n;
            if (on_file[i - 1] == 0 && on_file[i + 1] == 0) score -= 30;
        }
        if (pawn_count[other] == 0) score += 50;
        // NO_PAWN against NO_PAWN matches; NO_PAWN against a rank never does.
        const int diff = front[i - 1] - front[i];
        if (diff >= -1 && diff <= 1) score += 10;
    }
    return score;
}

int ScoreKingSafety(int colour) {
    if (colour != WHITE && colour != BLACK) return 0;
    return KingSafetyOf(Gather(), colour);
}

int Evaluate() {
    // The one pass: everything accumulates in registers (the packed sums of
    // the pass table, the pawn squares of each colour).
    uint64_t sums = 0;
    uint64_t white_pawns = 0;
    uint64_t black_pawns = 0;
    uint64_t bit = 1;
    const uint64_t* pass = &kPassValue[0][0];
    for (unsigned s = 0; s < 64; ++s, bit <<= 1) {
        // Piece and colour as one word (the compiler reads both bytes at
        // once); the mask keeps a corrupt cell inside the table.
        const unsigned cell = static_cast<unsigned>(static_cast<uint8_t>(board[s].piece)) |
                              static_cast<unsigned>(static_cast<uint8_t>(board[s].colour)) << 8;
        const unsigned i = kCellIndex[cell & kCellBits];
        sums += pass[i * 64 + s];
        white_pawns |= bit & kWhitePawn[i];
        black_pawns |= bit & kBlackPawn[i];
    }
    const int middle = static_cast<int>(sums & kSumMask) - 64 * kBias;
    const int end = static_cast<int>((sums >> kEndShift) & kSumMask) - 64 * kBias;
    const int white_material = static_cast<int>((sums >> kWhiteMaterialShift) & 0xFFFF);
    const int black_material = static_cast<int>((sums >> kBlackMaterialShift) & 0xFFFF);
    const int white_pawn_count = BitCount(white_pawns);
    const int black_pawn_count = BitCount(black_pawns);

    const bool endgame = white_material < kEndgameMaterial || black_material < kEndgameMaterial;
    int score = white_material - black_material + (endgame ? end : middle);
    score += PawnStructureOf(white_pawns, white_pawn_count, black_pawn_count);
    score -= PawnStructureOf(Mirror(black_pawns), black_pawn_count, white_pawn_count);
    if (endgame) {
        const Sets sets = Gather();
        score += KingSafetyOf(sets, WHITE) - KingSafetyOf(sets, BLACK);
    }
    return side_to_move == BLACK ? -score : score;
}
