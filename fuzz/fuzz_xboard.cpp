// The xboard protocol stream: the input is what the interface sends, read
// line by line (at most 255 characters a read, as the driver reads) and run
// through the driver's own line handler, with the engine's turn whenever it
// plays the side to move. "quit" and the end of input end the session
// without ending the process. Every move the engine makes is checked: the
// search's choice by the Think check, and the move actually made by
// taking it back and testing it in the position it was announced in.
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "harness.h"

namespace {

constexpr int kLineSize = 256;

void EngineTurnChecked() {
    const fuzz::Snapshot before = fuzz::Snapshot::Take();
    XboardEngineTurn();
    fuzz::CheckIdle("the engine's turn");
    // A turn that did not end the game leaves exactly one more record: the
    // announced move. It must be legal where it was played.
    if (hply == before.hply_ + 1 && history_base == before.base) {
        const int32_t move = undo_history[hply - 1 - history_base].move.id();
        const uint64_t after = board_key;
        TakeBack();
        ply = 0;
        if (!(fuzz::Snapshot::Take() == before)) fuzz::Fail("the engine's turn", "taking the move back did not restore the position");
        if (!fuzz::IsLegalNow(move)) fuzz::Fail("the engine's turn", "the announced move was not legal");
        if (!MakeMove(move)) fuzz::Fail("the engine's turn", "the announced move cannot be replayed");
        ply = 0;
        if (board_key != after) fuzz::Fail("the engine's turn", "replaying the announced move gave another position");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::InitOnce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ResetPerInput();
    const std::string path = fuzz::ScratchPath("xboard.in");
    fuzz::WriteScratch(path, data, size);
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) fuzz::Fail("xboard", "cannot open the session");

    XboardStart();
    fuzz::CheckIdle("XboardStart");
    std::array<char, kLineSize> line{};
    for (;;) {
        if (XboardEngineToMove()) {
            EngineTurnChecked();
            continue;
        }
        if (std::fgets(line.data(), kLineSize, in) == nullptr) break;
        const int go_on = XboardHandleLine(line.data());
        fuzz::CheckIdle("an xboard line");
        if (go_on == 0) break;
    }
    std::fclose(in);
    return 0;
}
