// Buffered scratch streams and scratch files in memory; see scratch_file.h.
#include "scratch_file.h"

#include <cstring>
#include <string>

namespace salvage {

namespace {

// Grows a string to cover the highest byte written; resize zero-fills any gap, so writing 4 bytes
// at offset 10 into an empty file gives 14 bytes, with bytes 0–9 zero.
class MemoryFile : public ScratchFile {
public:
    bool Write(uint64_t offset, const void *data, size_t n) override {
        if (bytes_.size() < offset + n) bytes_.resize(offset + n);
        std::memcpy(bytes_.data() + offset, data, n);
        return true;
    }
    bool Read(uint64_t offset, void *data, size_t n) override {
        // A read that would pass the end fails entirely rather than returning fewer bytes.
        if (offset + n > bytes_.size()) return false;
        std::memcpy(data, bytes_.data() + offset, n);
        return true;
    }

private:
    std::string bytes_;
};

class MemorySpace : public ScratchSpace {
public:
    std::unique_ptr<ScratchFile> Create() override { return std::make_unique<MemoryFile>(); }
};

} // namespace

std::unique_ptr<ScratchSpace> ScratchInMemory() { return std::make_unique<MemorySpace>(); }

// Once the stream has failed, every call fails. The buffer is written out when it reaches kBuffer
// (262,144 bytes).
bool ScratchStream::Append(const void *data, size_t n) {
    if (failed_) return false;
    buffer_.append(static_cast<const char *>(data), n);
    return buffer_.size() < kBuffer || Flush();
}

bool ScratchStream::Flush() {
    if (failed_) return false;
    if (buffer_.empty()) return true;
    // The file is created lazily at the first non-empty flush, so a stream that never receives
    // data never makes a file.
    if (!file_) file_ = space_.Create();
    if (!file_ || !file_->Write(written_, buffer_.data(), buffer_.size())) {
        // The failure is sticky: later Append, Flush and Read calls all return false.
        failed_ = true;
        return false;
    }
    written_ += buffer_.size();
    buffer_.clear();
    return true;
}

bool ScratchStream::Read(uint64_t offset, void *data, size_t n) {
    if (n == 0) return true;
    // Only flushed bytes can be read (offset + n <= written_); bytes still in the buffer cannot. A
    // zero-length read always succeeds.
    return !failed_ && file_ && offset + n <= written_ && file_->Read(offset, data, n);
}

} // namespace salvage
