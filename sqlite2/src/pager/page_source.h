// Where page bytes come from during one lock session: the database file, or
// the image a virtual journal rollback would leave (file cut or extended to M
// pages, journal records laid over it). It knows the page count N and gives
// the reader's answer for every page number:
//
//   1 .. N             bytes of the page (journal copy when restored)
//   0, N+1 .. 2^31-1   1024 zero bytes
//   2^31 .. 2^32-1     I/O error when the file is at least (p*1024 mod 2^32)
//                      bytes long, otherwise zero bytes (a 32-bit end test)
#pragma once
#include <cstdint>
#include <memory>

#include "format.h"
#include "journal.h"
#include "file.h"

namespace sq2 {

class PageSource {
public:
    explicit PageSource(os::File &db) : db_(db) {}

    // Starts a session: measures the file, applies an optional journal image
    // (the journal file stays open for reading restored pages). False when the
    // size cannot be measured.
    bool StartSession(std::unique_ptr<os::File> journal, JournalImage image);
    // Ends the session and lets go of the journal.
    void EndSession();
    // Another reader of this session's pages, with read-ahead buffers of its
    // own, for a second thread; valid until the session ends.
    std::unique_ptr<PageSource> Reader() const;

    uint64_t SizeBytes() const { return size_; }
    uint32_t PageCount() const { return pages_; }
    // Fills `out` (kPageSize bytes) with page `pgno`; kOk or kIoErr.
    Rc Read(uint32_t pgno, uint8_t *out) const;

private:
    Rc ReadFromFile(uint32_t pgno, uint8_t *out) const;
    // Copies a page from the read-ahead buffers; false when it is not there
    // in full (then the page is read on its own).
    bool FromChunk(uint32_t pgno, uint8_t *out) const;

    // Read-ahead: the file is read in aligned chunks of kChunkPages pages,
    // kept in kChunks slots for the session (256 KiB: a walk that goes
    // through the file in order needs few, and every buffer is fresh memory
    // the first time, which is slow to touch). A new chunk takes the least
    // recently used slot, so the chunk of a tree's upper pages stays while
    // its leaves go by. A page is taken from a chunk only when the chunk
    // holds all of its bytes, so the answers are those of reading each page
    // on its own while the lock keeps writers out. When the chunks read
    // lately gave fewer than two pages each (trees scattered over the file),
    // the next kDirectReads misses read single pages.
    static constexpr uint32_t kChunkPages = 32;
    static constexpr uint32_t kChunks = 8;
    static constexpr uint32_t kJudgeLoads = 64;
    static constexpr uint32_t kDirectReads = 1024;
    struct Chunk {
        uint64_t first = UINT64_MAX; // first page number - 1 (file page index)
        size_t bytes = 0;            // bytes the read returned
        uint32_t served = 0;         // pages taken from it so far
        uint64_t lastUse = 0;        // uses_ at its latest lookup
    };
    void ResetChunks() const;
    // Each slot's buffer is made on its first use (a small file needs one)
    // and kept for the next sessions of the same database.
    mutable std::unique_ptr<uint8_t[]> chunkData_[kChunks];
    mutable Chunk chunks_[kChunks];
    mutable uint32_t loads_ = 0;  // chunks dropped since the last verdict
    mutable uint32_t served_ = 0; // pages those chunks gave
    mutable uint32_t directLeft_ = 0;
    mutable uint64_t uses_ = 0; // page requests so far (for lastUse)

    os::File &db_;
    std::unique_ptr<os::File> journal_;
    const os::File *journalFile_ = nullptr; // journal_, or the session's
    JournalImage image_;
    uint64_t size_ = 0;
    uint32_t pages_ = 0;
};

} // namespace sq2
