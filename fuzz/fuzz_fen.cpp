// FEN text, as SetFen takes it from memory and as LoadFen reads it from a
// file (its first 256 bytes), followed by play on whatever position it gave:
// every pseudo-legal move made and taken back, a short perft, the
// evaluation, the game-end test and a depth-bounded search.
#include <cstdint>
#include <string>

#include "harness.h"

namespace {

void ExerciseMoves(const char* where) {
    const fuzz::Snapshot before = fuzz::Snapshot::Take();
    ply = 0;
    GenerateMoves();
    const int end = list_end[0];
    for (int i = list_start[0]; i < end; ++i) {
        const int32_t id = move_list[i].move.id();
        if (MakeMove(id)) {
            fuzz::CheckPosition(where);
            (void)Evaluate();
            TakeBack();
        }
        if (!(fuzz::Snapshot::Take() == before)) fuzz::Fail(where, "make and take back changed the position");
    }
    ply = 0;
    (void)Evaluate();
    (void)Perft(2);
    if (!(fuzz::Snapshot::Take() == before)) fuzz::Fail(where, "perft changed the position");
    fuzz::CheckIdle(where);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::InitOnce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ResetPerInput();

    // The whole input as one text, however long.
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)SetFen(text.c_str());
    fuzz::CheckIdle("SetFen");
    ExerciseMoves("moves after SetFen");

    // The same bytes from a file.
    const std::string path = fuzz::ScratchPath("position.fen");
    fuzz::WriteScratch(path, data, size);
    (void)LoadFen(path.c_str());
    fuzz::CheckIdle("LoadFen");
    ExerciseMoves("moves after LoadFen");

    (void)CheckGameEnd();
    fuzz::CheckIdle("CheckGameEnd");
    if (HistoryHasRoom()) {
        reporter = nullptr;
        Think();
    }
    return 0;
}
