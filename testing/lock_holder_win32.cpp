// tarno-test-lock-holder DATABASE READY_FILE MILLISECONDS
//
// Another program writing DATABASE, for the tests of the programs that meet
// held databases: takes the format's write lock as its writers do on
// Windows (the byte at FIRST = 0xFFFFD800 for an instant, while the 10239
// bytes after it are locked exclusively), creates READY_FILE, holds the
// lock for MILLISECONDS and lets go.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

const DWORD kFirst = 0xFFFFD800;
const DWORD kRange = 10239;

} // namespace

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fputs("usage: tarno-test-lock-holder DATABASE READY_FILE MILLISECONDS\n", stderr);
        return 2;
    }
    HANDLE file = CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "%s: cannot open (error %lu)\n", argv[1], GetLastError());
        return 1;
    }
    if (!LockFile(file, kFirst, 0, 1, 0)) {
        std::fprintf(stderr, "%s: first byte refused (error %lu)\n", argv[1], GetLastError());
        return 1;
    }
    const bool held = LockFile(file, kFirst + 1, 0, kRange, 0) != 0;
    UnlockFile(file, kFirst, 0, 1, 0);
    if (!held) {
        std::fprintf(stderr, "%s: lock range refused (error %lu)\n", argv[1], GetLastError());
        return 1;
    }
    HANDLE ready = CreateFileA(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (ready == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "%s: cannot create (error %lu)\n", argv[2], GetLastError());
        return 1;
    }
    CloseHandle(ready);
    Sleep(DWORD(std::atol(argv[3])));
    UnlockFile(file, kFirst + 1, 0, kRange, 0);
    CloseHandle(file);
    return 0;
}
