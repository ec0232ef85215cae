// Memory blocks on Windows; see memory_block.h. Committed pages come zeroed.
#include <windows.h>

#include "memory_block.h"

namespace sq2::os {

Block::Block(size_t bytes) {
    if (bytes == 0) return;
    void *m = VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!m) return;
    data_ = m;
    size_ = bytes;
}

void Block::Release() {
    if (data_) VirtualFree(data_, 0, MEM_RELEASE);
    data_ = nullptr;
    size_ = 0;
}

} // namespace sq2::os
