// The start-up's lines that say a file is missing ("Book file %s not
// found."). They go to standard error, so that an interface that reads only
// standard output still starts the engine. xboard, though, reads the
// engine's standard error through the same pipe as its output, and takes a
// line containing "not found" for a failed start whenever it comes (seen with
// xboard 4.9.1: even after the features and some moves). So while the two
// streams are one pipe, the lines are held until the first console word
// tells who is there: the console gets them on standard error as they are,
// the UCI driver as info strings, and the xboard driver not at all.
#include <array>
#include <cstdio>
#include <cstring>

#include "frontend.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

constexpr int kNoteSize = PATH_SIZE + 32;  // "Book file " + a path + " not found."
constexpr int kMaxNotes = 4;

std::array<std::array<char, kNoteSize>, kMaxNotes> notes{};
int held = 0;

// Whether standard output and standard error are one pipe or socket, as
// when an interface reads both. A file or a terminal shared by both is no
// interface, and keeps the lines where they come.
bool OnePipeForBoth() {
#if defined(_WIN32)
    return false;  // WinBoard's way with standard error is untested: the lines go there as they come
#else
    struct stat out {};
    struct stat err {};
    if (fstat(1, &out) != 0 || fstat(2, &err) != 0) return false;
    const bool pipe = S_ISFIFO(out.st_mode) || S_ISSOCK(out.st_mode);
    return pipe && out.st_dev == err.st_dev && out.st_ino == err.st_ino;
#endif
}

}  // namespace

void SayMissing(const char* line) {
    if (OnePipeForBoth() && held < kMaxNotes) {
        std::snprintf(notes[static_cast<size_t>(held++)].data(), kNoteSize, "%s", line);
        return;
    }
    std::fflush(stdout);  // what came before goes out first, so a terminal shows the lines in order
    std::fprintf(stderr, "%s\n", line);
}

void ReleaseMissingNotes(NoteAudience audience) {
    for (int i = 0; i < held; ++i) {
        const char* line = notes[static_cast<size_t>(i)].data();
        switch (audience) {
            case NoteAudience::kConsole:
                std::fflush(stdout);
                std::fprintf(stderr, "%s\n", line);
                break;
            case NoteAudience::kUci: std::printf("info string %s\n", line); break;
            case NoteAudience::kXboard: break;
        }
    }
    if (held > 0 && audience == NoteAudience::kUci) std::fflush(stdout);
    held = 0;
}
