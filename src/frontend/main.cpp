// Program entry: banner, start-up, then the console shell.
#include <cstdio>

#include "edition.h"
#include "frontend.h"

int main() {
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
    computer_side = 2;
    return ShellLoop();
}
