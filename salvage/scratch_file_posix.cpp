// Scratch files on Linux: created with O_EXCL in the folder, then unlinked
// at once, so that they need no clean-up however the program ends.
#include "scratch_file.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace salvage {

namespace {

// The number of random names tried before Create gives up on collisions.
constexpr int kNameTries = 100;

// Owns the descriptor and closes it on destruction; since the file has no name, closing it
// releases its space.
class PosixScratchFile : public ScratchFile {
public:
    explicit PosixScratchFile(int fd) : fd_(fd) {}
    ~PosixScratchFile() override { ::close(fd_); }

    bool Write(uint64_t offset, const void *data, size_t n) override {
        const char *p = static_cast<const char *>(data);
        while (n > 0) {
            const ssize_t w = ::pwrite(fd_, p, n, off_t(offset));
            if (w < 0 && errno == EINTR) continue;
            // A zero-byte write is treated as failure, so the loop cannot spin forever.
            if (w <= 0) return false;
            p += w;
            n -= size_t(w);
            offset += uint64_t(w);
        }
        return true;
    }

    bool Read(uint64_t offset, void *data, size_t n) override {
        char *p = static_cast<char *>(data);
        while (n > 0) {
            const ssize_t r = ::pread(fd_, p, n, off_t(offset));
            if (r < 0 && errno == EINTR) continue;
            // A read of zero bytes means the end of the file came before n bytes, which is a
            // failure.
            if (r <= 0) return false;
            p += r;
            n -= size_t(r);
            offset += uint64_t(r);
        }
        return true;
    }

private:
    int fd_;
};

class PosixScratchSpace : public ScratchSpace {
public:
    PosixScratchSpace(std::string folder, std::string base) : folder_(std::move(folder)), base_(std::move(base)) {}

    std::unique_ptr<ScratchFile> Create() override {
        std::random_device random;
        for (int i = 0; i < kNameTries; ++i) {
            // Names look like "<folder>/.<base>.sort-<N>", with N a random number below one
            // billion.
            const std::string path = folder_ + "/." + base_ + ".sort-" + std::to_string(random() % 1000000000u);
            // O_EXCL guarantees the file is new, O_NOFOLLOW refuses a symbolic link as the last
            // part of the path, and mode 0600 limits access to the owner.
            const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
            // A name collision tries another name; any other open error gives null.
            if (fd < 0 && errno == EEXIST) continue;
            if (fd < 0) return nullptr;
            ::unlink(path.c_str());
            return std::make_unique<PosixScratchFile>(fd);
        }
        // All kNameTries names were already taken.
        return nullptr;
    }

private:
    std::string folder_, base_;
};

} // namespace

std::unique_ptr<ScratchSpace> ScratchFolder(const std::string &folder, const std::string &base) {
    return std::make_unique<PosixScratchSpace>(folder, base);
}

} // namespace salvage
