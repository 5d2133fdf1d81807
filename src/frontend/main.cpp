// Program entry: banner, start-up, then the console shell; or, given an
// option, the command-line work it names.
#include <array>
#include <cstdio>

#include "board.h"
#include "edition.h"
#include "frontend.h"
#include "game_watch.h"

namespace {

// The deliverable finds its configuration and book beside itself and in its
// installed data folder when the current folder holds none. The edition
// programs built for the tests look in the current folder only, so that what
// lies beside them in the build never changes a transcript.
void SetUpLookup() {
#if defined(SKERRY_LOOK_BESIDE_PROGRAM)
    static std::array<char, PATH_SIZE> program{};
    std::array<const char*, 3> folders{};
    int n = 0;
    if (ProgramFolder(program.data()) != 0) {
        folders[n++] = program.data();
#if defined(SKERRY_DATA_FROM_PROGRAM)
        static std::array<char, PATH_SIZE> data{};
        // Where the data folder lies from the installed program, wherever the
        // whole installation was put.
        if (JoinPath(program.data(), SKERRY_DATA_FROM_PROGRAM, data.data()) != 0) folders[n++] = data.data();
#endif
    }
#if defined(SKERRY_DATA_FOLDER)
    folders[n++] = SKERRY_DATA_FOLDER;
#endif
    SetLookupFolders(folders.data(), n);
#endif
}

// The banner, start-up and the console shell.
int RunEngine() {
    std::printf("\n");
    std::printf("SKERRYHOLLOW\n");
    std::printf("------------\n");
    std::printf("Version %s\n", edition::kVersion);
    std::printf("%s Build\n", edition::kBuildDate);
    std::printf("Skerryhollow chess engine\n");
    std::printf("Plays at this prompt or under an xboard interface\n");
    std::printf("Written by the Skerryhollow developers\n");
    std::printf("Free to use, study and share\n");
    std::printf("\nType help for commands\n");
    std::printf("\n");
    InitEngine();
    WatchGames();
    computer_side = NO_COLOUR;
    return ShellLoop();
}

}  // namespace

int main(int argc, char** argv) {
    SetUpLookup();
    // Only an option is taken up; other arguments are ignored as they always were.
    if (argc > 1 && argv[1][0] == '-') {
        const int status = RunCommandLine(argc, argv);
        if (status != START_ENGINE) return status;
    }
    return RunEngine();
}
