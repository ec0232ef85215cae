// Scratch files on Windows: created with CREATE_NEW in the folder and
// deleted by the system when their handle closes, also when the program is
// ended from outside.
#include "scratch_file.h"

#include <windows.h>

#include <random>

namespace salvage {

namespace {

// Number of random names tried before Create gives up; only a name that already exists leads to
// another try, and any other failure ends Create at once.
constexpr int kNameTries = 100;
// Largest byte count given to one ReadFile or WriteFile call, so that a size_t count always fits
// the DWORD those calls take; a 3 GiB write goes as three 1 GiB calls.
constexpr DWORD kMaxChunk = 1u << 30;

class Win32ScratchFile : public ScratchFile {
public:
    explicit Win32ScratchFile(HANDLE h) : h_(h) {}
    // The handle was opened with FILE_FLAG_DELETE_ON_CLOSE, so closing it here is also what
    // removes the file.
    ~Win32ScratchFile() override { CloseHandle(h_); }

    bool Write(uint64_t offset, const void *data, size_t n) override {
        const char *p = static_cast<const char *>(data);
        while (n > 0) {
            OVERLAPPED at = Position(offset);
            DWORD done = 0;
            const DWORD chunk = DWORD(n < kMaxChunk ? n : kMaxChunk);
            // Each pass builds a fresh OVERLAPPED because the position travels in it, not in the
            // handle's file pointer. A call that moves zero bytes counts as failure, so the loop
            // cannot spin without progress.
            if (!WriteFile(h_, p, chunk, &done, &at) || done == 0) return false;
            p += done;
            n -= done;
            offset += done;
        }
        return true;
    }

    bool Read(uint64_t offset, void *data, size_t n) override {
        char *p = static_cast<char *>(data);
        while (n > 0) {
            OVERLAPPED at = Position(offset);
            DWORD done = 0;
            const DWORD chunk = DWORD(n < kMaxChunk ? n : kMaxChunk);
            // Zero bytes read means the range runs past the file's end; the read then fails rather
            // than leave the rest of `data` unfilled.
            if (!ReadFile(h_, p, chunk, &done, &at) || done == 0) return false;
            p += done;
            n -= done;
            offset += done;
        }
        return true;
    }

private:
    // Splits the 64-bit offset into the two 32-bit halves OVERLAPPED carries: offset 0x100000010
    // gives Offset 0x10 and OffsetHigh 1.
    static OVERLAPPED Position(uint64_t offset) {
        OVERLAPPED at{};
        at.Offset = DWORD(offset);
        at.OffsetHigh = DWORD(offset >> 32);
        return at;
    }

    HANDLE h_;
};

class Win32ScratchSpace : public ScratchSpace {
public:
    Win32ScratchSpace(std::string folder, std::string base) : folder_(std::move(folder)), base_(std::move(base)) {}

    std::unique_ptr<ScratchFile> Create() override {
        std::random_device random;
        for (int i = 0; i < kNameTries; ++i) {
            const std::string path = folder_ + "\\." + base_ + ".sort-" + std::to_string(random() % 1000000000u);
            // Share mode 0 keeps the file from being opened elsewhere while it is held. CREATE_NEW
            // fails with ERROR_FILE_EXISTS rather than reuse a file that is already there.
            const HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                         FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
            if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) continue;
            if (h == INVALID_HANDLE_VALUE) return nullptr;
            return std::make_unique<Win32ScratchFile>(h);
        }
        return nullptr;
    }

private:
    std::string folder_, base_;
};

} // namespace

std::unique_ptr<ScratchSpace> ScratchFolder(const std::string &folder, const std::string &base) {
    return std::make_unique<Win32ScratchSpace>(folder, base);
}

} // namespace salvage
