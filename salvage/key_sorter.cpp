// External sorting of keys; see key_sorter.h.
#include "key_sorter.h"

#include <algorithm>
#include <cstring>

#include "byte_order.h"

namespace salvage {

namespace {

// Small keys are packed into blocks of this size; a key above a quarter of it gets a block of its
// own.
constexpr size_t kChunk = size_t(1) << 20;
// Bounds for each disk run's read buffer during the merge.
constexpr size_t kMinReadBuffer = size_t(1) << 16;
constexpr size_t kMaxReadBuffer = size_t(1) << 20;
// The memory run's place in the heap (disk runs are 0 .. runs-1).
constexpr size_t kMemoryRun = ~size_t(0);

// The key's first 8 bytes as a big-endian number (zeros after a shorter
// key): ordered as the keys' first 8 bytes are.
uint64_t PrefixOf(const char *bytes, size_t n) {
    // Shorter keys are zero-padded, so "ab" and "ab\0" share a prefix, and only the full
    // comparison in Less orders them.
    uint8_t first[8] = {};
    std::memcpy(first, bytes, std::min<size_t>(n, 8));
    return sq2::ReadBE64(first);
}

int CompareKeys(std::string_view a, std::string_view b) {
    const size_t common = std::min(a.size(), b.size());
    // memcmp is skipped when either key is empty, so an empty key's data pointer is never read.
    const int c = common ? std::memcmp(a.data(), b.data(), common) : 0;
    if (c != 0) return c;
    // When the common bytes are equal, the shorter key sorts first: "ab" before "abc".
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

} // namespace

// One sorted run on disk, read through a buffer of its own.
struct KeySorter::Run {
    // at and end bound this run's bytes in the scratch stream. The buffer holds bytes starting at
    // bufferStart, and those from bufferAt to bufferEnd are still unread.
    uint64_t at = 0, end = 0; // the run's bytes in the scratch stream
    std::string buffer;
    size_t bufferAt = 0, bufferEnd = 0;
    uint64_t bufferStart = 0;
    std::string key; // the current key

    // Makes `n` bytes from `at` readable in the buffer.
    bool Fill(ScratchStream &disk, size_t n, size_t room) {
        // Reads again only when fewer than n unread bytes remain. The refill starts at the first
        // unread byte and takes room bytes, or n if larger, but never passes the run's end.
        if (bufferEnd - bufferAt >= n) return true;
        const uint64_t from = bufferStart + bufferAt;
        const size_t want = size_t(std::min<uint64_t>(std::max(room, n), end - from));
        // Example: room 65536, n 4 and 10 bytes left give want 10. With only 2 bytes left, want is
        // 2 < 4, a truncated run, so the call returns false.
        if (want < n) return false;
        buffer.resize(want);
        if (!disk.Read(from, buffer.data(), want)) return false;
        bufferStart = from;
        bufferAt = 0;
        bufferEnd = want;
        return true;
    }

    // Reads the next key; false at the run's end (`ok` false on a failed read).
    bool Advance(ScratchStream &disk, size_t room, bool &ok) {
        ok = true;
        // Reaching the run's end is a normal stop, with ok still true.
        if (bufferStart + bufferAt >= end) return false;
        uint8_t size[4];
        if (!Fill(disk, 4, room)) return ok = false;
        std::memcpy(size, buffer.data() + bufferAt, 4);
        bufferAt += 4;
        // Each entry is a 4-byte little-endian length, then that many key bytes, as Spill writes
        // them. The key is copied out so that it outlives the next refill.
        const size_t n = sq2::ReadLE32(size);
        if (!Fill(disk, n, room)) return ok = false;
        key.assign(buffer.data() + bufferAt, n);
        bufferAt += n;
        return true;
    }
};

KeySorter::KeySorter(ScratchSpace &scratch, size_t budget) : scratch_(scratch), budget_(budget) {}

KeySorter::~KeySorter() = default;

bool KeySorter::Less(const Entry &a, const Entry &b) {
    // Most pairs differ in their first 8 bytes and are settled by one integer compare.
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    return CompareKeys({a.bytes, a.size}, {b.bytes, b.size}) < 0;
}

size_t KeySorter::MemoryUsed() const {
    // Whole chunks are counted however full they are, and entries by capacity. The chunk
    // ClearMemory keeps is still counted after a spill.
    return chunks_.size() * kChunk + bigBytes_ + entries_.capacity() * sizeof(Entry);
}

char *KeySorter::Room(size_t n) {
    if (n > kChunk / 4) { // a large key gets a block of its own
        bigKeys_.push_back(std::make_unique<char[]>(n));
        bigBytes_ += n;
        return bigKeys_.back().get();
    }
    // A key that does not fit in the rest of the current chunk opens a new chunk, leaving that
    // tail unused.
    if (chunks_.empty() || chunkUsed_ + n > kChunk) {
        chunks_.push_back(std::make_unique<char[]>(kChunk));
        chunkUsed_ = 0;
    }
    char *at = chunks_.back().get() + chunkUsed_;
    chunkUsed_ += n;
    return at;
}

bool KeySorter::Add(std::string_view key) {
    if (failed_) return false;
    // Spills only when memory already holds a key, so a single key larger than the budget is still
    // taken rather than spilling an empty run.
    if (!entries_.empty() && MemoryUsed() + key.size() > budget_ && !Spill()) return false;
    char *at = Room(key.size());
    if (!key.empty()) std::memcpy(at, key.data(), key.size());
    // The Entry points into chunk or block memory, which stays in place until ClearMemory.
    entries_.push_back({at, uint32_t(key.size()), PrefixOf(at, key.size())});
    ++count_;
    return true;
}

void KeySorter::ClearMemory() {
    entries_.clear();
    // One chunk is kept for reuse by the next run.
    if (chunks_.size() > 1) chunks_.resize(1);
    chunkUsed_ = 0;
    bigKeys_.clear();
    bigBytes_ = 0;
}

bool KeySorter::Spill() {
    // Sorting before writing makes each run on disk ordered for the merge.
    std::sort(entries_.begin(), entries_.end(), Less);
    if (!disk_) disk_ = std::make_unique<ScratchStream>(scratch_);
    auto run = std::make_unique<Run>();
    run->at = disk_->Size();
    for (const Entry &e : entries_) {
        uint8_t size[4];
        sq2::WriteLE32(size, uint32_t(e.size));
        // A failed write sets failed_ for good, and from then on Add, Finish and Next all return
        // false.
        if (!disk_->Append(size, 4) || !disk_->Append(e.bytes, e.size)) return !(failed_ = true);
    }
    run->end = disk_->Size();
    runs_.push_back(std::move(run));
    ClearMemory();
    return true;
}

bool KeySorter::Finish() {
    if (failed_) return false;
    // The keys still in memory are sorted and act as one more run, read in place through
    // memoryAt_.
    std::sort(entries_.begin(), entries_.end(), Less);
    memoryAt_ = 0;
    // With no runs on disk, merging_ stays false and Next reads the sorted memory directly.
    if (runs_.empty()) return true;
    // Buffered appends are flushed before the runs are read back.
    if (!disk_->Flush()) return !(failed_ = true);
    merging_ = true;
    // The budget is shared among the disk runs and memory. Example: 64 MiB over 3 runs gives 16
    // MiB, clamped to 1 MiB; 100 KiB over 3 runs gives 25 KiB, raised to 64 KiB.
    const size_t room = std::clamp(budget_ / (runs_.size() + 1), kMinReadBuffer, kMaxReadBuffer);
    // The std heap functions keep the greatest element on top, so a greater-than comparison turns
    // the heap into a min-heap.
    auto later = [&](size_t a, size_t b) { // the heap keeps the smallest key on top
        const std::string_view ka = a == kMemoryRun
                                        ? std::string_view(entries_[memoryAt_].bytes, entries_[memoryAt_].size)
                                        : std::string_view(runs_[a]->key);
        const std::string_view kb = b == kMemoryRun
                                        ? std::string_view(entries_[memoryAt_].bytes, entries_[memoryAt_].size)
                                        : std::string_view(runs_[b]->key);
        return CompareKeys(ka, kb) > 0;
    };
    for (size_t i = 0; i < runs_.size(); ++i) {
        runs_[i]->bufferStart = runs_[i]->at;
        bool ok = true;
        // Each run reads its first key; an empty run never enters the heap.
        if (runs_[i]->Advance(*disk_, room, ok)) heap_.push_back(i);
        if (!ok) return !(failed_ = true);
    }
    // The memory run stands in the heap as kMemoryRun, and its current key is entries_[memoryAt_].
    if (!entries_.empty()) heap_.push_back(kMemoryRun);
    std::make_heap(heap_.begin(), heap_.end(), later);
    return true;
}

bool KeySorter::NextFromMemory(std::string_view &key) {
    if (memoryAt_ >= entries_.size()) return false;
    key = std::string_view(entries_[memoryAt_].bytes, entries_[memoryAt_].size);
    ++memoryAt_;
    return true;
}

bool KeySorter::Next(std::string_view &key) {
    if (failed_) return false;
    if (!merging_) return NextFromMemory(key);
    if (heap_.empty()) return false;
    // Computed the same way as in Finish, since runs_ no longer changes.
    const size_t room = std::clamp(budget_ / (runs_.size() + 1), kMinReadBuffer, kMaxReadBuffer);
    auto keyOf = [&](size_t r) {
        return r == kMemoryRun ? std::string_view(entries_[memoryAt_].bytes, entries_[memoryAt_].size)
                               : std::string_view(runs_[r]->key);
    };
    auto later = [&](size_t a, size_t b) { return CompareKeys(keyOf(a), keyOf(b)) > 0; };
    std::pop_heap(heap_.begin(), heap_.end(), later);
    const size_t top = heap_.back();
    heap_.pop_back();
    // The key is copied because Advance overwrites the run's key and buffer. This is why the
    // returned view lasts only until the next call.
    current_.assign(keyOf(top));
    key = current_;
    bool more = false;
    if (top == kMemoryRun) {
        // The memory run leaves the heap once its last entry is handed out.
        more = ++memoryAt_ < entries_.size();
    } else {
        bool ok = true;
        more = runs_[top]->Advance(*disk_, room, ok);
        if (!ok) return !(failed_ = true);
    }
    // A run with another key goes back in, placed by that key. Exhausted runs drop out, and Next
    // returns false once the heap is empty.
    if (more) {
        heap_.push_back(top);
        std::push_heap(heap_.begin(), heap_.end(), later);
    }
    return true;
}

} // namespace salvage
