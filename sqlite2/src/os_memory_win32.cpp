// Memory blocks on Windows; see os_memory.h. Committed pages come zeroed.
#include <windows.h>

#include <utility>

#include "os_memory.h"

namespace sq2::os {

// Committed pages come zeroed; on failure the block stays empty.
Block::Block(size_t bytes) {
  if (bytes == 0) return;
  void *m = VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (!m) return;
  data_ = m;
  size_ = bytes;
}

// MEM_RELEASE frees the whole reservation and needs size 0.
void Block::release() {
  if (data_) VirtualFree(data_, 0, MEM_RELEASE);
  data_ = nullptr;
  size_ = 0;
}

Block::~Block() { release(); }

Block::Block(Block &&other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

// Frees its own pages before taking the other's; the self check keeps them from being freed.
Block &Block::operator=(Block &&other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

}  // namespace sq2::os
