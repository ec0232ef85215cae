// Virtual rollback of a hot journal: reads `<database>-journal` the way the
// format's writers play it back, but instead of writing into the database it
// records, in memory, which page numbers the journal would restore and where
// their bytes lie in the journal file. The journal file is only read.
//
// Journal layout (integers big-endian, except format 1: little-endian):
//
//   offset 0   8 bytes  magic D9 D5 05 F9 20 A1 63 D4/D5/D6  (format 1/2/3)
//   format 3:  8  nRec (0xFFFFFFFF = from the size)  12 seed  16 M
//   format 1-2: 8  M                                  (M = original pages)
//   records from offset 20 (format 3) or 12 (formats 1-2):
//     4 page number | 1024 original bytes | format 3 only: 4 checksum
//                                                 (= seed + page number)
#pragma once
#include <cstdint>
#include <unordered_map>

#include "file.h"
#include "format.h"

namespace sq2 {

// The layout above, field by field.
inline constexpr int kJournalMagicSize = 8;
inline constexpr int kJournalFieldSize = 4; // every header and record integer
// Format 3 header.
inline constexpr int kJournalRecordCount = kJournalMagicSize;
inline constexpr int kJournalSeed = kJournalRecordCount + kJournalFieldSize;
inline constexpr int kJournalPages3 = kJournalSeed + kJournalFieldSize;
inline constexpr int kJournalHeader3 = kJournalPages3 + kJournalFieldSize;
// Format 1 and 2 header.
inline constexpr int kJournalPagesOld = kJournalMagicSize;
inline constexpr int kJournalHeaderOld = kJournalPagesOld + kJournalFieldSize;
// A record, from its start.
inline constexpr int kRecordPageNumber = 0;
inline constexpr int kRecordPage = kRecordPageNumber + kJournalFieldSize;
inline constexpr int kRecordChecksum = kRecordPage + kPageSize; // format 3 only
inline constexpr int kRecordSizeOld = kRecordChecksum;
inline constexpr int kRecordSize3 = kRecordChecksum + kJournalFieldSize;
// nRec that says "as many records as the journal's size holds".
inline constexpr uint32_t kRecordCountFromSize = 0xFFFFFFFFu;

static_assert(kJournalHeader3 == 20 && kJournalHeaderOld == 12 && kRecordSize3 == 1032 && kRecordSizeOld == 1028);

struct JournalImage {
    bool resizes = false; // the playback sets the file length to M pages
    uint32_t pages = 0;   // M, valid when `resizes`
    // Page number -> offset of its 1024 restored bytes in the journal file.
    std::unordered_map<uint32_t, uint64_t> restored;
};

// Plays `journal` back into `image`. Returns kOk, or kCorrupt when the
// writers' playback would fail (unknown magic, a record cut short).
Rc PlayJournal(const os::File &journal, JournalImage &image);

} // namespace sq2
