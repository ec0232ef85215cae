// Memory blocks on POSIX systems; see memory_block.h.
#include <sys/mman.h>

#include <cstdlib>

#include "memory_block.h"

namespace sq2::os {

namespace {
// Smaller blocks come from the heap: a mapping of their own would cost
// more than it saves.
constexpr size_t kMappedFrom = size_t(2) << 20;
} // namespace

Block::Block(size_t bytes) {
    if (bytes == 0) return;
    if (bytes < kMappedFrom) {
        data_ = std::calloc(1, bytes);
        if (data_) size_ = bytes;
        return;
    }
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

void Block::Release() {
    if (data_ && size_ < kMappedFrom) std::free(data_);
    else if (data_) munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
}

} // namespace sq2::os
