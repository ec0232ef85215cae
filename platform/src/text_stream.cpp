/*
 * Text-mode streams for writing, as the Windows C runtime has them.
 *
 * The program's own calls to fopen are routed here by the linker
 * (--wrap=fopen). A mode with `t` that writes ("at", "wt", ...) gives a
 * stream whose every line feed reaches the file as CR LF; in append mode
 * every write goes to the file's current end (O_APPEND), so other programs
 * appending to the same file lose nothing. The file is created, when missing,
 * as an ordinary writable file, and no lock keeps others from reading or
 * writing it. Every other mode is the C library's own fopen.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

extern "C" FILE *__real_fopen(const char *path, const char *mode);
extern "C" FILE *__wrap_fopen(const char *path, const char *mode);

namespace {

bool WriteAll(int fd, const char *data, std::size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

ssize_t WriteTranslated(void *cookie, const char *data, size_t size) {
    int fd = int(reinterpret_cast<std::intptr_t>(cookie));
    std::string out;
    out.reserve(size + size / 16 + 2);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') out.push_back('\r');
        out.push_back(data[i]);
    }
    // One write call per buffer: with O_APPEND the whole chunk lands at the end.
    if (!WriteAll(fd, out.data(), out.size())) return -1;
    return ssize_t(size);
}

int CloseTranslated(void *cookie) { return close(int(reinterpret_cast<std::intptr_t>(cookie))); }

FILE *OpenTextForWriting(const char *path, const char *mode) {
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
    if (mode[0] == 'a') flags |= O_APPEND;
    else flags |= O_TRUNC;
    if (std::strchr(mode, '+')) flags = (flags & ~O_WRONLY) | O_RDWR;
    int fd = open(path, flags, 0666);
    if (fd < 0) return nullptr;
    cookie_io_functions_t io{};
    io.write = WriteTranslated;
    io.close = CloseTranslated;
    FILE *stream = fopencookie(reinterpret_cast<void *>(std::intptr_t(fd)), "w", io);
    if (stream == nullptr) close(fd);
    return stream;
}

} // namespace

extern "C" FILE *__wrap_fopen(const char *path, const char *mode) {
    if (path != nullptr && mode != nullptr && std::strchr(mode, 't') && (mode[0] == 'a' || mode[0] == 'w'))
        return OpenTextForWriting(path, mode);
    return __real_fopen(path, mode);
}
