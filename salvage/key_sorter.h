// Sorting byte strings in the b-tree's key order (memcmp over the shorter
// length, then the shorter first) within a memory budget. Keys are kept in
// memory until the budget is used up; then they are sorted and written as
// one run to a scratch file, and at the end the runs (and what is still in
// memory) are merged:
//
//   Add ... Add  -> [memory: keys | entries]  -- budget used -> run 1 on disk
//   Add ... Add  -> [memory]                  -- budget used -> run 2 on disk
//   Finish       -> sort what is left in memory
//   Next ...     -> the smallest of every run's next key, each time
//
// A run on disk is a row of | length (u32, little-endian) | key bytes |.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "scratch_file.h"

namespace salvage {

class KeySorter {
public:
    KeySorter(ScratchSpace &scratch, size_t budget);
    ~KeySorter();
    KeySorter(const KeySorter &) = delete;
    KeySorter &operator=(const KeySorter &) = delete;

    // False once writing a run failed.
    bool Add(std::string_view key);
    // After the last Add: makes the keys ready for Next.
    bool Finish();
    // The next key in order, valid until the next call; false at the end
    // and when a run cannot be read (then Failed()).
    bool Next(std::string_view &key);
    bool Failed() const { return failed_; }
    uint64_t Count() const { return count_; }
    // Runs written to disk so far.
    size_t Runs() const { return runs_.size(); }

private:
    struct Entry {
        const char *bytes;
        uint32_t size;
        uint64_t prefix; // the first 8 bytes, big-endian: most comparisons end here
    };
    struct Run;

    static bool Less(const Entry &a, const Entry &b);
    size_t MemoryUsed() const;
    char *Room(size_t n);
    bool Spill();
    void ClearMemory();
    bool NextFromMemory(std::string_view &key);

    ScratchSpace &scratch_;
    size_t budget_;
    std::vector<std::unique_ptr<char[]>> chunks_;
    size_t chunkUsed_ = 0;
    size_t bigBytes_ = 0; // keys larger than a chunk, each in a block of its own
    std::vector<std::unique_ptr<char[]>> bigKeys_;
    std::vector<Entry> entries_;
    std::unique_ptr<ScratchStream> disk_;
    std::vector<std::unique_ptr<Run>> runs_;
    // Merging: runs ordered by their current key (a heap), the memory run's
    // place, and the key last handed out.
    std::vector<size_t> heap_;
    size_t memoryAt_ = 0;
    bool merging_ = false;
    bool memoryInHeap_ = false;
    std::string current_;
    uint64_t count_ = 0;
    bool failed_ = false;
};

} // namespace salvage
