// Virtual hot-journal playback; see journal.h for the journal layout.
#include "journal.h"

#include <cstring>

#include "byte_order.h"

namespace sq2 {

namespace {

constexpr uint8_t kJournalMagicPrefix[7] = {0xD9, 0xD5, 0x05, 0xF9, 0x20, 0xA1, 0x63};
constexpr uint8_t kJournalMagicLast[3] = {0xD4, 0xD5, 0xD6}; // formats 1, 2, 3

// What the header says.
struct JournalHeader {
    int format = 0;           // 1, 2 or 3; 0: too short to play back
    uint64_t records = 0;     // records to play back
    uint32_t seed = 0;        // format 3: the checksums' seed
    uint32_t pages = 0;       // M
    uint64_t firstRecord = 0; // offset of the first record
};

bool ReadExact(const os::File &f, uint64_t off, void *buf, size_t n) {
    size_t got = 0;
    return f.ReadAt(off, buf, n, got) && got == n;
}

// Returns 1, 2 or 3 for a known magic, 0 otherwise.
int JournalFormat(const uint8_t magic[kJournalMagicSize]) {
    if (std::memcmp(magic, kJournalMagicPrefix, sizeof kJournalMagicPrefix) != 0) return 0;
    for (int i = 0; i < 3; ++i)
        if (magic[kJournalMagicSize - 1] == kJournalMagicLast[i]) return i + 1;
    return 0;
}

// A header or record integer: little-endian in format 1, else big-endian.
uint32_t FieldAt(const uint8_t *p, int format) { return format == 1 ? ReadLE32(p) : ReadBE32(p); }

// Reads the header of a journal of `size` bytes (at least kJournalHeaderOld)
// whose magic gave `format`. kOk, with format 0 when a format-3 journal is
// too short for its header; kCorrupt when the header cannot be read.
Rc ReadFields(const os::File &journal, uint64_t size, JournalHeader &h) {
    uint8_t head[kJournalHeader3];
    if (h.format == 3) {
        if (size < kJournalHeader3) {
            h.format = 0;
            return kOk;
        }
        if (!ReadExact(journal, kJournalMagicSize, head + kJournalMagicSize, kJournalHeader3 - kJournalMagicSize))
            return kCorrupt;
        const uint32_t n = ReadBE32(head + kJournalRecordCount);
        h.records = n == kRecordCountFromSize ? (size - kJournalHeader3) / kRecordSize3 : n;
        h.seed = ReadBE32(head + kJournalSeed);
        h.pages = ReadBE32(head + kJournalPages3);
        h.firstRecord = kJournalHeader3;
        return kOk;
    }
    if (!ReadExact(journal, kJournalMagicSize, head + kJournalMagicSize, kJournalHeaderOld - kJournalMagicSize))
        return kCorrupt;
    h.records = (size - kJournalHeaderOld) / kRecordSizeOld;
    h.pages = FieldAt(head + kJournalPagesOld, h.format);
    h.firstRecord = kJournalHeaderOld;
    return kOk;
}

// Reads the header of a journal of `size` bytes. kOk, with format 0 when the
// journal is too short to play back; kCorrupt when it cannot be read or its
// magic is unknown.
Rc ReadHeader(const os::File &journal, uint64_t size, JournalHeader &h) {
    h = JournalHeader{};
    if (size < kJournalHeaderOld) return kOk;
    uint8_t magic[kJournalMagicSize];
    if (!ReadExact(journal, 0, magic, sizeof magic)) return kCorrupt;
    h.format = JournalFormat(magic);
    if (h.format == 0) return kCorrupt;
    return ReadFields(journal, size, h);
}

// Notes where the records put their pages, as the writers' playback goes:
// it stops at page number 0 or a wrong checksum, and fails on a record that
// the journal does not hold.
Rc PlayRecords(const os::File &journal, uint64_t size, const JournalHeader &h, JournalImage &image) {
    uint64_t at = h.firstRecord;
    for (uint64_t r = 0; r < h.records; ++r) {
        uint8_t number[kJournalFieldSize];
        if (at + kRecordSizeOld > size || !ReadExact(journal, at + kRecordPageNumber, number, sizeof number))
            return kCorrupt;
        const uint32_t pgno = FieldAt(number, h.format);
        const uint64_t record = at;
        at += kRecordSizeOld;
        if (pgno == 0) break;
        // A record beyond the original size is skipped without its checksum
        // (so the rest of a format-3 journal is read 4 bytes out of step).
        if (pgno > h.pages) continue;
        if (h.format == 3) {
            uint8_t sum[kJournalFieldSize];
            if (!ReadExact(journal, record + kRecordChecksum, sum, sizeof sum)) return kCorrupt;
            at = record + kRecordSize3;
            if (ReadBE32(sum) != h.seed + pgno) break;
        }
        image.restored[pgno] = record + kRecordPage;
    }
    return kOk;
}

} // namespace

Rc PlayJournal(const os::File &journal, JournalImage &image) {
    image = JournalImage{};
    uint64_t size = 0;
    if (!journal.Size(size)) return kCorrupt;
    JournalHeader h;
    const Rc rc = ReadHeader(journal, size, h);
    if (rc != kOk || h.format == 0) return rc;
    image.resizes = true;
    image.pages = h.pages;
    return PlayRecords(journal, size, h, image);
}

} // namespace sq2
