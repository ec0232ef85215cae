// Scratch files: room on disk for what the salvage cannot keep in memory
// (sorted runs of index keys, rows waiting for the lost-and-found table).
// Each is created exclusively in the folder of the new database and is
// gone once it is closed, also when the program ends some other way (on
// Linux it has no name from the start; on Windows it is deleted on close).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace salvage {

class ScratchFile {
public:
    virtual ~ScratchFile() = default;
    virtual bool Write(uint64_t offset, const void *data, size_t n) = 0;
    virtual bool Read(uint64_t offset, void *data, size_t n) = 0;
};

class ScratchSpace {
public:
    virtual ~ScratchSpace() = default;
    // A new, empty scratch file; null when none can be made.
    virtual std::unique_ptr<ScratchFile> Create() = 0;
};

// Scratch files in `folder`, named after `base` while they have a name.
std::unique_ptr<ScratchSpace> ScratchFolder(const std::string &folder, const std::string &base);
// Scratch files in memory (for tests and small runs).
std::unique_ptr<ScratchSpace> ScratchInMemory();

// Appends to a scratch file through a buffer, and reads it back in order.
class ScratchStream {
public:
    explicit ScratchStream(ScratchSpace &space) : space_(space) {}
    bool Append(const void *data, size_t n);
    // Writes what the buffer holds; the bytes appended so far can be read.
    bool Flush();
    // Reads n bytes at `offset` (of the bytes appended and flushed).
    bool Read(uint64_t offset, void *data, size_t n);
    uint64_t Size() const { return written_ + buffer_.size(); }

private:
    static constexpr size_t kBuffer = size_t(1) << 18;
    ScratchSpace &space_;
    std::unique_ptr<ScratchFile> file_;
    std::string buffer_;
    uint64_t written_ = 0;
    bool failed_ = false;
};

} // namespace salvage
