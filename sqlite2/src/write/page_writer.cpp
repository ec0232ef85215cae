// Page numbers and page writes of a new file; see page_writer.h.
#include "page_writer.h"

namespace sq2 {

namespace {
// Page numbers are signed 32-bit values to the format's readers.
constexpr uint32_t kLargestPage = 0x7FFFFFFFu;
} // namespace

bool MemoryPages::WritePage(uint32_t pgno, const uint8_t *page) {
    const size_t at = size_t(pgno - 1) * kPageSize;
    if (bytes.size() < at + kPageSize) bytes.resize(at + kPageSize);
    bytes.replace(at, kPageSize, reinterpret_cast<const char *>(page), kPageSize);
    return true;
}

uint32_t PageWriter::Allocate() {
    if (next_ > kLargestPage) {
        failed_ = true;
        return 0;
    }
    return next_++;
}

bool PageWriter::Write(uint32_t pgno, const uint8_t *page) {
    if (failed_ || pgno == 0) {
        failed_ = true;
        return false;
    }
    if (!sink_.WritePage(pgno, page)) failed_ = true;
    return !failed_;
}

} // namespace sq2
