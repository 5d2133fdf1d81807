// Opening the files the engine reads by name (configuration, book): only a
// regular file, or a link to one, is opened. A FIFO would block the open
// until some writer came, and a folder or a device holds no settings or
// records; to the caller either is a file that is not there.
#ifndef SKERRY_REGULAR_FILE_H
#define SKERRY_REGULAR_FILE_H

#include <cstdio>

#if defined(_WIN32)
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

// The file at `path` opened for reading ("rb" or "r"), or null when there is
// none or it is no regular file.
inline std::FILE* OpenRegularFile(const char* path, const char* mode) {
    if (path == nullptr || path[0] == '\0') return nullptr;
#if defined(_WIN32)
    struct _stat info {};
    if (_stat(path, &info) != 0 || (info.st_mode & _S_IFREG) == 0) return nullptr;
    return std::fopen(path, mode);
#else
    // Opened without waiting and then looked at, so that nothing can put a
    // FIFO in the file's place between the look and the open.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return nullptr;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::FILE* f = fdopen(fd, mode);
    if (f == nullptr) close(fd);
    return f;
#endif
}

#endif  // SKERRY_REGULAR_FILE_H
