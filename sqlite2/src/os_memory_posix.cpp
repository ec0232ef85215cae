// Memory blocks on POSIX systems; see os_memory.h.
#include <sys/mman.h>

#include <utility>

#include "os_memory.h"

namespace sq2::os {

Block::Block(size_t bytes) {
  if (bytes == 0) return;
  // Anonymous mappings come zeroed; the advice must come before the pages
  // are first touched.
  void *m = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) return;
#ifdef MADV_HUGEPAGE
  madvise(m, bytes, MADV_HUGEPAGE);
#endif
  data_ = m;
  size_ = bytes;
}

void Block::release() {
  if (data_) munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
}

Block::~Block() { release(); }

Block::Block(Block &&other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

Block &Block::operator=(Block &&other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

}  // namespace sq2::os
