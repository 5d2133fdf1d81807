// Finding the configuration and book files: the current folder first (so a
// folder set up by hand always wins), then the program's own folder, then the
// installed data folder. A name with a folder part is taken as it is.
#include <array>
#include <cstdio>
#include <cstring>

#include "frontend.h"
#include "regular_file.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

#if defined(_WIN32)
constexpr char kSeparator = '\\';
bool IsSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }
#else
constexpr char kSeparator = '/';
bool IsSeparator(char c) { return c == '/'; }
#endif

std::array<std::array<char, PATH_SIZE>, LOOKUP_FOLDERS> lookup_folders{};
int lookup_count = 0;

bool HasFolderPart(const char* name) {
    for (const char* p = name; *p != '\0'; ++p)
        if (IsSeparator(*p)) return true;
    return false;
}

// A regular file that opens, of at least min_size bytes. A folder, a FIFO
// (whose open would wait for a writer) or a device of that name is no file
// to use, and neither is a book too short for its header.
bool IsReadableFile(const char* path, long min_size) {
    std::FILE* f = OpenRegularFile(path, "rb");
    if (f == nullptr) return false;
    long size = 0;
    if (min_size > 0 && std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    std::fclose(f);
    return size >= min_size;
}

void CopyPath(const char* from, char* out) {
    std::size_t n = std::strlen(from);
    if (n > PATH_SIZE - 1) n = PATH_SIZE - 1;
    std::memcpy(out, from, n);
    out[n] = '\0';
}

}  // namespace

int SetLookupFolders(const char* const* folders, int count) {
    lookup_count = 0;
    for (int i = 0; i < count && folders != nullptr; ++i) {
        const char* folder = folders[i];
        if (folder == nullptr || folder[0] == '\0' || std::strlen(folder) >= PATH_SIZE) continue;
        if (lookup_count == LOOKUP_FOLDERS) break;
        CopyPath(folder, lookup_folders[static_cast<std::size_t>(lookup_count++)].data());
    }
    return lookup_count;
}

int JoinPath(const char* folder, const char* name, char* out) {
    const std::size_t a = std::strlen(folder);
    const std::size_t b = std::strlen(name);
    const bool add = a > 0 && !IsSeparator(folder[a - 1]);
    if (a + (add ? 1 : 0) + b + 1 > PATH_SIZE) return 0;
    std::memcpy(out, folder, a);
    std::size_t n = a;
    if (add) out[n++] = kSeparator;
    std::memcpy(out + n, name, b + 1);
    return 1;
}

int ResolveDataFile(const char* name, char* out, long min_size) {
    if (name == nullptr) name = "";
    CopyPath(name, out);
    if (name[0] == '\0' || HasFolderPart(name)) return IsReadableFile(out, min_size) ? 1 : 0;
    if (IsReadableFile(name, min_size)) return 1;
    std::array<char, PATH_SIZE> candidate{};
    for (int i = 0; i < lookup_count; ++i) {
        if (!JoinPath(lookup_folders[static_cast<std::size_t>(i)].data(), name, candidate.data())) continue;
        if (IsReadableFile(candidate.data(), min_size)) {
            CopyPath(candidate.data(), out);
            return 1;
        }
    }
    return 0;
}

int ProgramFolder(char* out) {
    out[0] = '\0';
    std::array<char, PATH_SIZE> path{};
#if defined(_WIN32)
    const DWORD n = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0 || n >= path.size()) return 0;
    const std::size_t len = n;
#else
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (n <= 0) return 0;
    const auto len = static_cast<std::size_t>(n);
#endif
    path[len] = '\0';
    std::size_t cut = len;
    while (cut > 0 && !IsSeparator(path[cut - 1])) --cut;
    if (cut == 0) return 0;
    // Keep the root's own separator ("/prog" lives in "/").
    std::size_t keep = cut - 1;
    if (keep == 0 || path[keep - 1] == ':') keep = cut;
    path[keep] = '\0';
    CopyPath(path.data(), out);
    return 1;
}
