// Virtual hot-journal playback; see journal.h for the journal layout.
#include "journal.h"

#include <cstring>

namespace sq2 {

namespace {

constexpr uint8_t kJournalMagicPrefix[7] = {0xD9, 0xD5, 0x05, 0xF9, 0x20, 0xA1, 0x63};
constexpr uint8_t kJournalMagicLast[3] = {0xD4, 0xD5, 0xD6}; // formats 1, 2, 3
constexpr uint64_t kMinJournal = 12;                         // shorter: nothing to play back
constexpr uint64_t kMinJournal3 = 20;                        // format 3 header size
constexpr uint64_t kRecord3 = 4 + kPageSize + 4;
constexpr uint64_t kRecordOld = 4 + kPageSize;
constexpr uint32_t kNRecFromSize = 0xFFFFFFFFu;

uint32_t ReadLE32(const uint8_t *p) { return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]; }

bool ReadExact(const os::File &f, uint64_t off, void *buf, size_t n) {
    size_t got = 0;
    return f.ReadAt(off, buf, n, got) && got == n;
}

// Returns 1, 2 or 3 for a known magic, 0 otherwise.
int JournalFormat(const uint8_t magic[8]) {
    if (std::memcmp(magic, kJournalMagicPrefix, sizeof kJournalMagicPrefix) != 0) return 0;
    for (int i = 0; i < 3; ++i)
        if (magic[7] == kJournalMagicLast[i]) return i + 1;
    return 0;
}

} // namespace

Rc PlayJournal(const os::File &journal, JournalImage &image) {
    image = JournalImage{};
    uint64_t size = 0;
    if (!journal.Size(size)) return kCorrupt;
    if (size < kMinJournal) return kOk;
    uint8_t head[kMinJournal3];
    if (!ReadExact(journal, 0, head, 8)) return kCorrupt;
    int format = JournalFormat(head);
    if (format == 0) return kCorrupt;

    uint64_t nRec = 0;
    uint32_t seed = 0;
    uint64_t off = 0;
    if (format == 3) {
        if (size < kMinJournal3) return kOk;
        if (!ReadExact(journal, 8, head + 8, 12)) return kCorrupt;
        uint32_t n = ReadBE32(head + 8);
        seed = ReadBE32(head + 12);
        nRec = n == kNRecFromSize ? (size - kMinJournal3) / kRecord3 : n;
        image.pages = ReadBE32(head + 16);
        off = kMinJournal3;
    } else {
        if (!ReadExact(journal, 8, head + 8, 4)) return kCorrupt;
        nRec = (size - kMinJournal) / kRecordOld;
        image.pages = format == 1 ? ReadLE32(head + 8) : ReadBE32(head + 8);
        off = kMinJournal;
    }
    image.resizes = true;

    for (uint64_t r = 0; r < nRec; ++r) {
        uint8_t pg[4];
        if (off + 4 + kPageSize > size || !ReadExact(journal, off, pg, 4)) return kCorrupt;
        uint32_t pgno = format == 1 ? ReadLE32(pg) : ReadBE32(pg);
        uint64_t dataAt = off + 4;
        off += kRecordOld;
        if (pgno == 0) break;
        // A record beyond the original size is skipped without its checksum
        // (so the rest of a format-3 journal is read 4 bytes out of step).
        if (pgno > image.pages) continue;
        if (format == 3) {
            uint8_t sum[4];
            if (!ReadExact(journal, off, sum, 4)) return kCorrupt;
            off += 4;
            if (ReadBE32(sum) != seed + pgno) break;
        }
        image.restored[pgno] = dataAt;
    }
    return kOk;
}

} // namespace sq2
