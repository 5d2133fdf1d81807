// Static evaluation: material, piece-square tables, pawn structure and, in
// the endgame, king safety.
//
// The board keeps what the evaluation reads up to date as men move, and
// shows it read-only (square_sets in board.h): the men of each colour as
// sets of squares and one packed sum of the piece-square values of both
// phases and both colours' material (psq_table.h). The pawn structure is
// counted on the pawn sets, and the endgame's king-safety attack map on the
// sets of every man. CountPawns and ScorePawnStructure
// keep the per-file tables for the "pawneval" command and give the same
// numbers.
#include <array>
#include <bit>
#include <cstdint>

#include "board.h"
#include "board_geometry.h"
#include "eval.h"
#include "psq_table.h"

std::array<int, 2> pawn_count{};
std::array<std::array<int, 10>, 2> pawns_on_file{};
std::array<std::array<int, 10>, 2> pawn_front{};

using namespace psq;

namespace {

// Material below this (for either colour) switches to the endgame terms.
constexpr int kEndgameMaterial = 1200;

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

// ---- Geometry of the attack map ----------------------------------------
// The board's own compile-time geometry: the same knight jumps, king steps
// and slider rays the attack test walks.
using board_geometry::Bit;
using board_geometry::FirstOnRay;
using board_geometry::kKingSteps;
using board_geometry::kKnightJumps;
using board_geometry::kRaySet;

constexpr uint64_t kFileA = 0x0101010101010101ULL;
constexpr uint64_t kFileH = kFileA << 7;

// Every square that the pieces of `colour` attack, by the rule of the attack
// test: a ray reaches up to and including its first occupied square, and a
// piece on a square does not shield that square itself.
uint64_t AttackMap(const SquareSets& sets, int colour) {
    const auto& mine = sets.men[colour];
    const uint64_t occupied = sets.Occupied();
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
                // The ray up to its first man: the ray less the part of it
                // that lies beyond that man (the same ray from there on).
                const int blocker = FirstOnRay(d, s, occupied);
                map |= blocker < 0 ? kRaySet[d][s] : kRaySet[d][s] & ~kRaySet[d][blocker];
            }
        }
    }
    return map;
}

// King safety of colour's lowest-numbered king; 0 without a king.
int KingSafetyOf(const SquareSets& sets, int colour) {
    const uint64_t kings = sets.men[colour][KING];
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

// Both colours' pawn-structure terms (White's less Black's): they depend on
// the two pawn sets alone.
int PawnTerms(uint64_t white_pawns, uint64_t black_pawns) {
    const int white_count = BitCount(white_pawns);
    const int black_count = BitCount(black_pawns);
    return PawnStructureOf(white_pawns, white_count, black_count) -
           PawnStructureOf(Mirror(black_pawns), black_count, white_count);
}

// The pawn terms of recent pawn sets: a search meets the same few pawn
// structures over and over. Direct-mapped, 2048 slots of 24 bytes (48 KB),
// each slot holding the two sets it was computed for, so a hit is exact. The
// zeroed slots hold the empty sets, whose terms are indeed 0.
struct PawnSlot {
    uint64_t white;
    uint64_t black;
    int terms;
};
constexpr int kPawnCacheBits = 11;
std::array<PawnSlot, std::size_t{1} << kPawnCacheBits> pawn_cache{};

int CachedPawnTerms(uint64_t white_pawns, uint64_t black_pawns) {
    // Multiplicative hashing: the top bits of the product mix every pawn square.
    const uint64_t mix = (white_pawns ^ (black_pawns * 0x9E3779B97F4A7C15ULL)) * 0xD6E8FEB86659FD93ULL;
    PawnSlot& slot = pawn_cache[mix >> (64 - kPawnCacheBits)];
    if (slot.white != white_pawns || slot.black != black_pawns)
        slot = PawnSlot{white_pawns, black_pawns, PawnTerms(white_pawns, black_pawns)};
    return slot.terms;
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
    return KingSafetyOf(square_sets, colour);
}

int Evaluate() {
    // The board keeps the men as sets and the packed piece-square and
    // material sum up to date: nothing here walks the squares.
    const SquareSets& sets = square_sets;
    const uint64_t sums = sets.psq;
    const uint64_t white_pawns = sets.men[WHITE][PAWN];
    const uint64_t black_pawns = sets.men[BLACK][PAWN];
    const int middle = static_cast<int>(sums & kSumMask) - 64 * kBias;
    const int end = static_cast<int>((sums >> kEndShift) & kSumMask) - 64 * kBias;
    const int white_material = static_cast<int>((sums >> kWhiteMaterialShift) & kMaterialMask);
    const int black_material = static_cast<int>((sums >> kBlackMaterialShift) & kMaterialMask);

    const bool endgame = white_material < kEndgameMaterial || black_material < kEndgameMaterial;
    int score = white_material - black_material + (endgame ? end : middle);
    score += CachedPawnTerms(white_pawns, black_pawns);
    if (endgame) score += KingSafetyOf(sets, WHITE) - KingSafetyOf(sets, BLACK);
    return side_to_move == BLACK ? -score : score;
}
