// Standard input read from the descriptor itself. The one place that knows
// how the operating system delivers input: a blocking read, and whether a
// read would block.
#include "line_reader.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#endif

#if defined(__EMSCRIPTEN__)
// The browser build's input (web/engine/web_input.cpp).
int WebInputWaiting();
int WebReadInput(char* buffer, int size);
#endif

namespace {

#if defined(_WIN32)

HANDLE InputHandle() { return GetStdHandle(STD_INPUT_HANDLE); }

// 1 when a read would not block: data, end of input or a broken pipe.
int InputWaiting() {
    const HANDLE h = InputHandle();
    switch (GetFileType(h)) {
        case FILE_TYPE_PIPE: {
            DWORD avail = 0;
            if (PeekNamedPipe(h, nullptr, 0, nullptr, &avail, nullptr)) return avail > 0 ? 1 : 0;
            // A broken pipe is the end of input, which a read reports at once.
            // A pipe that cannot be looked into (wine's, handed in from the
            // Unix side) gives no answer: better blind than blocked.
            return GetLastError() == ERROR_BROKEN_PIPE ? 1 : 0;
        }
        case FILE_TYPE_CHAR: {
            // A console delivers nothing before Enter: look for a pressed Return.
            DWORD count = 0;
            if (!GetNumberOfConsoleInputEvents(h, &count) || count == 0) return 0;
            std::array<INPUT_RECORD, 128> events{};
            DWORD got = 0;
            if (!PeekConsoleInputA(h, events.data(), static_cast<DWORD>(events.size()), &got)) return 0;
            for (DWORD i = 0; i < got; ++i) {
                const INPUT_RECORD& e = events[i];
                if (e.EventType == KEY_EVENT && e.Event.KeyEvent.bKeyDown && e.Event.KeyEvent.uChar.AsciiChar == '\r')
                    return 1;
            }
            return 0;
        }
        default:
            return 1;  // a file never blocks
    }
}

// Blocking read; 0 at end of input.
int ReadInput(char* buffer, int size) {
    DWORD got = 0;
    if (!ReadFile(InputHandle(), buffer, static_cast<DWORD>(size), &got, nullptr)) return 0;
    return static_cast<int>(got);
}

// The runtime's text mode ends input at a Ctrl-Z; the console's words keep that.
constexpr int kTextEnd = 0x1A;

#elif defined(__EMSCRIPTEN__)

int InputWaiting() { return WebInputWaiting(); }
int ReadInput(char* buffer, int size) { return WebReadInput(buffer, size); }
constexpr int kTextEnd = input::kEnd;

#else

int InputWaiting() {
    pollfd p{};
    p.fd = 0;
    p.events = POLLIN;
    return poll(&p, 1, 0) > 0 ? 1 : 0;
}

int ReadInput(char* buffer, int size) {
    for (;;) {
        const ssize_t n = read(0, buffer, static_cast<size_t>(size));
        if (n >= 0) return static_cast<int>(n);
        if (errno != EINTR) return 0;
    }
}

constexpr int kTextEnd = input::kEnd;  // no byte ends input here

#endif

constexpr int kBufferSize = 1 << 17;  // input read ahead: the lines queued during a search
constexpr int kChunk = 4096;          // bytes asked for per read

// Bytes [0, held) are input not yet taken; [0, partial) are whole lines.
std::array<char, kBufferSize> buffer{};
int held = 0;
int partial = 0;
int complete = 0;  // newlines in [0, partial)
int line_length = 0;  // characters of the unfinished line, its carriage returns not counted
bool ended = false;
bool discarding = false;  // inside a line that was too long: dropped up to its newline
int line_limit = kBufferSize;
void (*on_dropped)() = nullptr;

// Adds raw bytes; a line longer than line_limit, or one that finds the
// buffer full, is dropped whole. Neither its newline nor a carriage return
// counts as one of a line's characters: a line of exactly line_limit
// characters is taken, whatever line end it has.
void Accept(const char* bytes, int count) {
    for (int i = 0; i < count; ++i) {
        const char c = bytes[i];
        if (discarding) {
            if (c == '\n') discarding = false;
            continue;
        }
        const bool counted = c != '\n' && c != '\r';
        if ((counted && line_length >= line_limit) || held >= kBufferSize) {
            held = partial;
            line_length = 0;
            discarding = c != '\n';
            if (on_dropped != nullptr) on_dropped();
            continue;
        }
        buffer[static_cast<size_t>(held++)] = c;
        if (counted) ++line_length;
        if (c == '\n') {
            partial = held;
            line_length = 0;
            ++complete;
        }
    }
}

void Fill() {
    std::array<char, kChunk> chunk{};
    const int room = std::min(kChunk, kBufferSize - held);
    if (room <= 0) return;
    const int n = ReadInput(chunk.data(), room);
    if (n <= 0) {
        ended = true;
        return;
    }
    Accept(chunk.data(), n);
}

// The line looked up last and where it begins: a driver walks the held
// lines in order, and a flood of them must not cost a walk from the first
// line for each one. Line 0 at offset 0 is always true.
int cached_index = 0;
int cached_begin = 0;

// Where line `index` begins and ends (its newline, or the end of the held
// bytes for an unfinished last line). The caller keeps index < LineCount().
void LineBounds(int index, int& begin, int& end) {
    int i = 0;
    begin = 0;
    if (index >= cached_index) {
        i = cached_index;
        begin = cached_begin;
    } else if (cached_index - index < index) {
        // Nearer the cached line: step back over whole lines.
        i = cached_index;
        begin = cached_begin;
        while (i > index) {
            --begin;  // the newline that ends line i - 1
            while (begin > 0 && buffer[static_cast<size_t>(begin - 1)] != '\n') --begin;
            --i;
        }
    }
    for (;;) {
        const void* nl = begin < partial ? std::memchr(buffer.data() + begin, '\n', static_cast<size_t>(partial - begin))
                                         : nullptr;
        end = nl == nullptr ? held : static_cast<int>(static_cast<const char*>(nl) - buffer.data());
        if (i == index) break;
        begin = end + 1;
        ++i;
    }
    cached_index = index;
    cached_begin = begin;
}

// The counted characters of the unfinished line, [partial, held).
int UnfinishedLength() {
    return static_cast<int>(std::count_if(buffer.data() + partial, buffer.data() + held,
                                          [](char c) { return c != '\r'; }));
}

// Takes bytes [begin, stop) out of the buffer.
void Remove(int begin, int stop) {
    const int whole_end = std::min(stop, partial);
    const int whole_gone = std::max(0, whole_end - begin);
    complete -= static_cast<int>(std::count(buffer.data() + begin, buffer.data() + begin + whole_gone, '\n'));
    const bool unfinished_cut = stop > partial;
    // Bytes taken from before the cached line move it; from its start on
    // (whole lines), the line then at that index still begins there.
    if (begin < cached_begin) {
        cached_index = 0;
        cached_begin = 0;
    }
    std::memmove(buffer.data() + begin, buffer.data() + stop, static_cast<size_t>(held - stop));
    held -= stop - begin;
    partial -= whole_gone;
    if (unfinished_cut) line_length = UnfinishedLength();
}

}  // namespace

namespace input {

int ReadByte() {
    if (held > 0) {
        // Bytes already gathered as lines come first, in order.
        const int c = static_cast<unsigned char>(buffer[0]);
        Remove(0, 1);
        return c;
    }
    char c = 0;
    if (ReadInput(&c, 1) != 1) return kEnd;
    const int byte = static_cast<unsigned char>(c);
    return byte == kTextEnd ? kEnd : byte;
}

int FreeSpace() { return kBufferSize - held; }

void StartLines(int max_line, void (*dropped)()) {
    line_limit = max_line;
    on_dropped = dropped;
    ended = false;
    discarding = false;
    line_length = UnfinishedLength();
}

void ReadWaiting() {
    if (!ended && InputWaiting()) Fill();
}

void ReadMore() {
    if (!ended) Fill();
}

bool InputEnded() { return ended; }

bool BufferFull() { return held >= kBufferSize; }

int LineCount() { return complete + (ended && held > partial ? 1 : 0); }

std::string_view Line(int index) {
    int begin = 0;
    int end = 0;
    LineBounds(index, begin, end);
    return std::string_view(buffer.data() + begin, static_cast<size_t>(end - begin));
}

void DropLine(int index) {
    int begin = 0;
    int end = 0;
    LineBounds(index, begin, end);
    Remove(begin, std::min(end + 1, held));  // the newline goes too
}

}  // namespace input
