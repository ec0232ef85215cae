// Page bytes for one session; see page_source.h for the page-number rules.
#include "page_source.h"

#include <cstring>

#include "contract.h"

namespace sq2 {

namespace {
// Page numbers from here up take Read's 32-bit end test instead of the zero answer.
constexpr uint32_t kNegativePage = 0x80000000u;
// Caps the page count so that every page in 1..N stays below kNegativePage.
constexpr uint32_t kMaxPages = 0x7FFFFFFFu;
} // namespace

bool PageSource::StartSession(std::unique_ptr<os::File> journal, JournalImage image) {
    // Dropping the chunks means no bytes read in an earlier session are served in this one.
    ResetChunks();
    journal_ = std::move(journal);
    journalFile_ = journal_.get();
    image_ = std::move(image);
    uint64_t bytes = 0;
    if (!db_.Size(bytes)) return false;
    // With a journal image the size is M pages whatever the file's length. For example, M = 10
    // gives 10240 bytes even for a shorter file, and ReadFromFile returns zeros for pages past the
    // file's end.
    size_ = image_.resizes ? uint64_t(image_.pages) * kPageSize : bytes;
    uint64_t n = size_ / kPageSize;
    pages_ = n > kMaxPages ? kMaxPages : uint32_t(n);
    return true;
}

// The copy reads the same database and journal file but does not own the journal, and it starts
// with empty chunks of its own.
std::unique_ptr<PageSource> PageSource::Reader() const {
    auto r = std::make_unique<PageSource>(db_);
    r->journalFile_ = journalFile_;
    r->image_ = image_;
    r->size_ = size_;
    r->pages_ = pages_;
    return r;
}

void PageSource::EndSession() {
    journal_.reset();
    journalFile_ = nullptr;
    image_ = JournalImage{};
    ResetChunks();
}

void PageSource::ResetChunks() const {
    for (Chunk &c : chunks_) c = Chunk{};
    loads_ = served_ = directLeft_ = 0;
    uses_ = 0;
}

bool PageSource::FromChunk(uint32_t pgno, uint8_t *out) const {
    uint64_t index = uint64_t(pgno - 1);
    // For example, pgno 70 gives index 69, chunk start 64, and the page at byte 5 * 1024 = 5120 of
    // the chunk.
    uint64_t first = index - index % kChunkPages;
    size_t at = size_t(index - first) * kPageSize;
    // The chunk when it is here, else the least recently used slot.
    size_t slot = 0;
    // Slots that were never used have lastUse 0, so they are taken before any loaded slot is
    // evicted.
    for (size_t i = 0; i < kChunks; ++i) {
        if (chunks_[i].first == first) {
            slot = i;
            break;
        }
        if (chunks_[i].lastUse < chunks_[slot].lastUse) slot = i;
    }
    SQ2_CONTRACT(slot < kChunks && at + kPageSize <= size_t(kChunkPages) * kPageSize);
    Chunk &c = chunks_[slot];
    c.lastUse = ++uses_;
    if (c.first != first) {
        // While in direct mode a miss loads nothing and the page is read on its own; hits on
        // chunks already loaded are still served.
        if (directLeft_ > 0) {
            --directLeft_;
            return false;
        }
        // Only the eviction of a loaded chunk counts toward a verdict. After 64 evictions, fewer
        // than 128 pages served in total switches on 1024 direct misses.
        if (c.first != UINT64_MAX) {
            served_ += c.served;
            if (++loads_ == kJudgeLoads) {
                if (served_ < 2 * kJudgeLoads) directLeft_ = kDirectReads;
                loads_ = served_ = 0;
            }
        }
        if (!chunkData_[slot]) chunkData_[slot].reset(new uint8_t[size_t(kChunkPages) * kPageSize]);
        size_t got = 0;
        // The slot is emptied before the read, so a failed read leaves it unloaded (first is
        // UINT64_MAX).
        c = Chunk{};
        c.lastUse = uses_;
        if (!db_.ReadAt(first * kPageSize, chunkData_[slot].get(), size_t(kChunkPages) * kPageSize, got)) return false;
        c.first = first;
        c.bytes = got;
    }
    // A chunk that ends short of the page, as near the file's end, does not serve it; ReadFromFile
    // then reads the page alone and applies its short-read rules.
    if (c.bytes < at + kPageSize) return false;
    std::memcpy(out, chunkData_[slot].get() + at, kPageSize);
    ++c.served;
    return true;
}

Rc PageSource::Read(uint32_t pgno, uint8_t *out) const {
    if (pgno >= kNegativePage) {
        // For example, 0x80000001 gives end 1024, so any file of 1024 bytes or more answers
        // kIoErr; 0x80000000 gives end 0 and always answers kIoErr.
        uint32_t end = pgno * uint32_t(kPageSize); // wraps, as the reader's test does
        std::memset(out, 0, kPageSize);
        return size_ >= end ? kIoErr : kOk;
    }
    if (pgno == 0 || pgno > pages_) {
        std::memset(out, 0, kPageSize);
        return kOk;
    }
    auto it = image_.restored.find(pgno);
    // A restored page comes from the journal at the recorded offset, and a short read there is an
    // I/O error.
    if (it != image_.restored.end() && journalFile_) {
        size_t got = 0;
        if (!journalFile_->ReadAt(it->second, out, kPageSize, got) || got != kPageSize) return kIoErr;
        return kOk;
    }
    return ReadFromFile(pgno, out);
}

Rc PageSource::ReadFromFile(uint32_t pgno, uint8_t *out) const {
    SQ2_CONTRACT(pgno >= 1 && pgno <= pages_);
    if (FromChunk(pgno, out)) return kOk;
    uint64_t off = uint64_t(pgno - 1) * kPageSize;
    size_t got = 0;
    if (!db_.ReadAt(off, out, kPageSize, got)) return kIoErr;
    if (got == kPageSize) return kOk;
    // Short read: a page past the current end (file shrank, or a journal
    // image extends it) reads as zeros; otherwise it is an I/O error.
    std::memset(out + got, 0, kPageSize - got);
    uint64_t now = 0;
    if (!db_.Size(now)) return kIoErr;
    // With a journal image a short read always gives zeros; without one, only when the file now
    // ends before this page does.
    if (image_.resizes || now < off + kPageSize) return kOk;
    return kIoErr;
}

} // namespace sq2
