// Zeroed memory blocks for the engine's lookup tables. The table of the
// index pass is read at random, one slot per key; on Linux a block of 2 MiB
// or more is a mapping of its own that asks for huge pages, so that those
// reads do not also miss the address translation cache (4 KiB pages cover
// only a few MiB of it); smaller blocks come from the heap. Chosen by CMake
// like file.h: memory_block_posix.cpp or memory_block_win32.cpp.
#pragma once
#include <cstddef>
#include <utility>

namespace sq2::os {

class Block {
public:
    Block() = default;
    // `bytes` zero bytes, or an empty block (Data() null) when there is no
    // memory for them.
    explicit Block(size_t bytes);
    ~Block() { Release(); }
    Block(Block &&other) noexcept : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
    Block &operator=(Block &&other) noexcept {
        if (this != &other) {
            Release();
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
        }
        return *this;
    }
    Block(const Block &) = delete;
    Block &operator=(const Block &) = delete;

    void *Data() const { return data_; }
    size_t Size() const { return size_; }

private:
    void Release(); // the platform's part, with the constructor

    void *data_ = nullptr;
    size_t size_ = 0;
};

} // namespace sq2::os
