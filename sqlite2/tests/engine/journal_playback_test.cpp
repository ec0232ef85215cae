// The pager's virtual journal playback, on hand-made journals: too short to
// play, an unknown magic, the header only, records restored or stopped (page
// number 0, a wrong checksum), a record cut short, the record count from the
// size, a record beyond the original size skipped without its checksum (the
// rest read 4 bytes out of step), and the older formats without checksums,
// format 1 with little-endian integers.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "file_bytes.h"
#include "journal.h"
#include "layer_fixture.h"
#include "scratch_folder.h"

using layertest::PutBE;
using layertest::PutLE;

namespace {

constexpr uint32_t kSeed = 0x5eed0000;

void Append(std::vector<uint8_t> &b, uint32_t v, bool little) {
    b.resize(b.size() + 4);
    little ? PutLE(b, b.size() - 4, v, 4) : PutBE(b, b.size() - 4, v, 4);
}

// The magic and header of a journal of `format` (3: record count, seed,
// original pages; 1 and 2: original pages).
std::vector<uint8_t> Header(int format, uint32_t pages, uint32_t records = 0) {
    std::vector<uint8_t> b = {0xD9, 0xD5, 0x05, 0xF9, 0x20, 0xA1, 0x63, uint8_t(0xD3 + format)};
    if (format == 3) {
        Append(b, records, false);
        Append(b, kSeed, false);
    }
    Append(b, pages, format == 1);
    return b;
}

// One record: page number, 1024 bytes, and in format 3 the checksum (by
// default seed + page number).
void Record(std::vector<uint8_t> &b, int format, uint32_t pgno, std::optional<uint32_t> checksum = {}) {
    Append(b, pgno, format == 1);
    b.insert(b.end(), size_t(sq2::kPageSize), uint8_t(pgno));
    if (format == 3) Append(b, checksum.value_or(kSeed + pgno), false);
}

struct PlayCase {
    std::string name;
    std::vector<uint8_t> journal;
    sq2::Rc rc;
    bool resizes;
    uint32_t pages;
    std::map<uint32_t, uint64_t> restored; // page -> offset of its bytes in the journal
};

std::vector<PlayCase> PlayCases() {
    std::vector<PlayCase> cases;
    auto add = [&](std::string name, std::vector<uint8_t> journal, sq2::Rc rc, bool resizes, uint32_t pages,
                   std::map<uint32_t, uint64_t> restored) {
        cases.push_back({std::move(name), std::move(journal), rc, resizes, pages, std::move(restored)});
    };
    auto cut = [](std::vector<uint8_t> b, size_t size) {
        b.resize(size);
        return b;
    };
    auto journal = [](int format, uint32_t pages, uint32_t count, std::vector<std::pair<uint32_t, uint32_t>> records) {
        std::vector<uint8_t> b = Header(format, pages, count);
        for (auto [pgno, checksum] : records) Record(b, format, pgno, checksum);
        return b;
    };

    add("ShorterThanAnyHeader", cut(Header(2, 5), 11), sq2::kOk, false, 0, {});
    add("UnknownMagic", {0xD9, 0xD5, 0x05, 0xF9, 0x20, 0xA1, 0x63, 0xD7, 0, 0, 0, 5}, sq2::kCorrupt, false, 0, {});
    add("Format3ShorterThanItsHeader", cut(Header(3, 5), 19), sq2::kOk, false, 0, {});
    add("Format3HeaderOnly", Header(3, 5), sq2::kOk, true, 5, {});
    add("Format3RecordRestoresItsPage", journal(3, 5, 1, {{3, kSeed + 3}}), sq2::kOk, true, 5, {{3, 24}});
    add("Format3WrongChecksumEndsThePlayback", journal(3, 5, 3, {{2, kSeed + 2}, {3, kSeed}, {4, kSeed + 4}}), sq2::kOk,
        true, 5, {{2, 24}});
    add("Format3PageNumberZeroEndsThePlayback", journal(3, 5, 3, {{2, kSeed + 2}, {0, kSeed}, {4, kSeed + 4}}),
        sq2::kOk, true, 5, {{2, 24}});
    add("Format3RecordCutShort", cut(journal(3, 5, 1, {{3, kSeed + 3}}), 20 + 4 + 500), sq2::kCorrupt, true, 5, {});
    add("Format3ChecksumCutOff", cut(journal(3, 5, 1, {{3, kSeed + 3}}), 20 + 4 + 1024), sq2::kCorrupt, true, 5, {});
    add("Format3RecordCountFromTheSize",
        cut(journal(3, 5, 0xFFFFFFFFu, {{2, kSeed + 2}, {4, kSeed + 4}, {5, kSeed + 5}}), 20 + 2 * 1032 + 100),
        sq2::kOk, true, 5, {{2, 24}, {4, 1056}});
    {
        // Page 9 lies beyond the original 5 pages: its checksum is not read,
        // so the next record starts at its checksum, which names page 2.
        std::vector<uint8_t> b = journal(3, 5, 2, {{9, 2}});
        b.insert(b.end(), size_t(sq2::kPageSize), 0x22);
        Append(b, kSeed + 2, false);
        add("Format3PageBeyondTheOriginalSizeSkippedWithoutItsChecksum", b, sq2::kOk, true, 5, {{2, 20 + 1028 + 4}});
    }
    add("Format2BigEndianWithoutChecksums", cut(journal(2, 0x105, 0, {{3, 0}, {0x104, 0}}), 12 + 2 * 1028 + 10),
        sq2::kOk, true, 0x105, {{3, 16}, {0x104, 1044}});
    add("Format1LittleEndian", journal(1, 0x105, 0, {{3, 0}, {0x104, 0}}), sq2::kOk, true, 0x105,
        {{3, 16}, {0x104, 1044}});
    add("Format1RecordBeyondTheOriginalSizeSkipped", journal(1, 5, 0, {{6, 0}, {4, 0}}), sq2::kOk, true, 5,
        {{4, 1044}});
    return cases;
}

const std::vector<PlayCase> &Cases() {
    static const std::vector<PlayCase> kAll = PlayCases();
    return kAll;
}

class JournalPlayback : public testing::TestWithParam<size_t> {};

TEST_P(JournalPlayback, RecordsWhatThePlaybackWouldRestore) {
    const PlayCase &c = Cases()[GetParam()];
    testkit::ScratchFolder folder("tarno-layer-test");
    const std::string path = folder.File("j.db-journal");
    testkit::WriteFileBytes(path, std::string(c.journal.begin(), c.journal.end()));
    auto file = sq2::os::File::OpenReadOnly(path);
    ASSERT_NE(file, nullptr);
    sq2::JournalImage image;
    image.restored[77] = 1; // what an earlier playback left
    EXPECT_EQ(sq2::PlayJournal(*file, image), c.rc);
    EXPECT_EQ(image.resizes, c.resizes);
    EXPECT_EQ(image.pages, c.pages);
    const std::map<uint32_t, uint64_t> restored(image.restored.begin(), image.restored.end());
    if (c.rc == sq2::kOk) {
        EXPECT_EQ(restored, c.restored);
    }
}

INSTANTIATE_TEST_SUITE_P(Journals, JournalPlayback, testing::Range<size_t>(0, Cases().size()),
                         [](const testing::TestParamInfo<size_t> &i) { return Cases()[i.param].name; });

} // namespace
