// Playing below full strength: the level table and the two draws a level
// makes. A level gets a budget (the deepest iteration, which may be
// fractional, a node count, how many root lines it compares) and a
// temperature; Think searches as ever within that budget on several root
// lines, and the move is drawn here among the lines of the last completed
// iteration, a line losing `loss` centipawns against the best being
// exp(-loss / temperature) times as likely as the best. So a low level
// misses what lies beyond its small depth (forks, mates, the reply to a
// capture two moves on) and now and then picks a clearly worse move, the
// more often the worse the level; a high level differs from the engine only
// among moves of nearly equal score.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "board.h"
#include "edition.h"
#include "search.h"

namespace {

uint64_t strength_seed = 0;
bool seed_set = false;

// The level table: between two rows every figure is interpolated, nodes
// geometrically. The rows are the same in both editions; where each row
// sits on Stockfish's scale is the edition's own, fitted by games against
// Stockfish's UCI_Elo levels (edition::kLevelRowElo, bench/calibrate.sh; the
// figures are in the README). The top row only shapes the approach to full
// strength; STRENGTH_MAX_ELO itself is the engine without any limit. Book
// use grows with the level, to the whole book at full strength: a
// beginner's opening is mostly its own, not a master's repertoire.
struct LevelRow {
    // In tenths of a ply: 25 searches two plies or three, each half the time
    // (drawn per move like the choice), so that strength grows smoothly
    // between whole depths, which lie hundreds of Elo apart at the bottom.
    int depth_tenths;
    long long nodes;
    int lines;
    int temperature;
    int book_plies;
};
constexpr std::array<LevelRow, 10> kLevels = {{
    {20, 15000, 6, 115, 3},
    {24, 20000, 6, 110, 4},
    {30, 40000, 6, 105, 5},
    {30, 40000, 6, 55, 8},
    {30, 40000, 5, 35, 11},
    {37, 100000, 4, 28, 13},
    {40, 100000, 4, 25, 14},
    {50, 400000, 4, 12, 17},
    {60, 1000000, 3, 8, 19},
    {70, 3000000, 2, 4, 20},
}};
constexpr auto& kRowElo = edition::kLevelRowElo;
static_assert(kRowElo.size() == kLevels.size() && kRowElo.front() == STRENGTH_MIN_ELO &&
              kRowElo.back() == STRENGTH_MAX_ELO);
static_assert(std::is_sorted(kRowElo.begin(), kRowElo.end()) &&
              std::adjacent_find(kRowElo.begin(), kRowElo.end()) == kRowElo.end());

// Lines losing more than this many temperatures are never played: even the
// weakest level does not give its queen away for nothing.
constexpr int kCapTemperatures = 5;
// Behind by more than this, a level defends: its temperature shrinks by
// kDefendNumerator / kDefendDenominator, so it does not throw pieces after
// the ones already lost.
constexpr int kBehindCp = 200;
constexpr int kDefendNumerator = 2;
constexpr int kDefendDenominator = 3;

// splitmix64: one well-mixed 64-bit value per call.
uint64_t NextRandom(uint64_t& state) {
    state += 0x9E3779B97F4A7C15ULL;
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// A uniform value strictly inside (0, 1).
double UnitInterval(uint64_t& state) {
    return (static_cast<double>(NextRandom(state) >> 11) + 0.5) / 9007199254740992.0;
}

// Whether this move's search stops one ply short of the level's deepest:
// with 100 - deeper_percent per cent, from a draw of its own (the choice
// among the lines draws as it would without it).
bool DrawsShallow(int deeper_percent) {
    if (deeper_percent >= 100) return false;
    uint64_t state = strength_seed ^ (board_key * 0xD1B54A32D192ED03ULL) ^ (static_cast<uint64_t>(hply) << 32);
    NextRandom(state);
    return static_cast<int>(NextRandom(state) % 100) >= deeper_percent;
}

}  // namespace

// The finishing rule: a level finishes what it has won. Once the opponent
// has nothing but its king, or its king and pawns while the side to move
// holds a queen or a rook and at least a rook's worth more material, the
// level plays as the engine itself (the front end's limits, no budget of its
// own, no random pick), so that a queen or a rook against a bare king is
// mated within the fifty moves at every level. A weak level's errors belong
// to the undecided game, not to the mate it has already earned.
bool LevelFinishesWin() {
    const auto& us = square_sets.men[static_cast<size_t>(side_to_move)];
    const auto& them = square_sets.men[static_cast<size_t>(other_side)];
    const uint64_t their_men = square_sets.colour[static_cast<size_t>(other_side)];
    if (their_men == them[KING]) return true;
    if (their_men != (them[KING] | them[PAWN]) || (us[QUEEN] | us[ROOK]) == 0) return false;
    const auto material = [](const std::array<uint64_t, 8>& sets) {
        int sum = 0;
        for (int piece = PAWN; piece < KING; ++piece)
            sum += std::popcount(sets[static_cast<size_t>(piece)]) * edition::kPieceValue[static_cast<size_t>(piece)];
        return sum;
    };
    return material(us) - material(them) >= edition::kPieceValue[ROOK];
}

int SkillLevelElo(int skill) {
    const int s = std::clamp(skill, 0, SKILL_LEVEL_MAX);
    return STRENGTH_MIN_ELO + s * (STRENGTH_MAX_ELO - STRENGTH_MIN_ELO) / SKILL_LEVEL_MAX;
}

void SetStrengthSeed(uint64_t seed) {
    strength_seed = seed;
    seed_set = true;
}

StrengthBudget StrengthBudgetFor(int elo) {
    elo = std::clamp(elo, STRENGTH_MIN_ELO, STRENGTH_MAX_ELO);
    size_t i = 0;
    while (i + 2 < kLevels.size() && elo >= kRowElo[i + 1]) ++i;
    const LevelRow& a = kLevels[i];
    const LevelRow& b = kLevels[i + 1];
    const double t = std::clamp(static_cast<double>(elo - kRowElo[i]) / (kRowElo[i + 1] - kRowElo[i]), 0.0, 1.0);
    const auto mix = [t](int x, int y) { return static_cast<int>(std::lround(x + t * (y - x))); };
    StrengthBudget budget{};
    const int tenths = mix(a.depth_tenths, b.depth_tenths);
    budget.depth = (tenths + 9) / 10;
    budget.deeper_percent = tenths % 10 == 0 ? 100 : tenths % 10 * 10;
    budget.nodes = std::llround(static_cast<double>(a.nodes) *
                                std::pow(static_cast<double>(b.nodes) / static_cast<double>(a.nodes), t));
    budget.lines = mix(a.lines, b.lines);
    budget.temperature = mix(a.temperature, b.temperature);
    budget.book_plies = mix(a.book_plies, b.book_plies);
    return budget;
}

LevelPlan PlanLevel(int elo) {
    if (!seed_set) SetStrengthSeed(GetMillis());
    LevelPlan plan{};
    plan.budget = StrengthBudgetFor(elo);
    plan.depth = std::max(1, plan.budget.depth - (DrawsShallow(plan.budget.deeper_percent) ? 1 : 0));
    return plan;
}

int ChooseLevelLine(const int* scores, int count, int temperature) {
    if (count < 1) return 0;
    const int best = scores[0];
    if (best < -kBehindCp) temperature = temperature * kDefendNumerator / kDefendDenominator;
    if (temperature <= 0 || count < 2) return 0;
    // The draw depends on the seed, the position and the move number only,
    // so a seed replays a game exactly, whatever was searched before.
    uint64_t state = strength_seed ^ (board_key * 0x9E3779B97F4A7C15ULL) ^ static_cast<uint64_t>(hply);
    NextRandom(state);
    // Sampling by the largest value of -loss / T plus Gumbel noise draws line
    // i with probability proportional to exp(-loss_i / T).
    int chosen = 0;
    double chosen_key = -1e300;
    for (int i = 0; i < count; ++i) {
        const double gumbel = -std::log(-std::log(UnitInterval(state)));
        const long long loss = static_cast<long long>(best) - scores[i];
        if (loss > static_cast<long long>(kCapTemperatures) * temperature) continue;
        const double key = -static_cast<double>(loss) / temperature + gumbel;
        if (key > chosen_key) {
            chosen_key = key;
            chosen = i;
        }
    }
    return chosen;
}
