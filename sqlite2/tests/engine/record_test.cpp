// The b-tree layer's record decoding, on hand-made records: the width of the
// offsets chosen from the data size (1, 2, 3 bytes, little-endian), NULL,
// an offset table cut short or past the cell, offsets out of order or past
// the data, a value over the limit; the row id of a table key; and values
// that continue on overflow pages, up to a chain that ends too early.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "layer_fixture.h"
#include "record.h"

using layertest::Page;
using layertest::PutLE;

namespace {

constexpr uint32_t kKeySize = 4; // the row id key in front of the data

// A table payload: a 4-byte key, then the data part.
std::vector<uint8_t> Payload(const std::vector<uint8_t> &data) {
    std::vector<uint8_t> p(kKeySize + data.size(), 0x80);
    std::copy(data.begin(), data.end(), p.begin() + kKeySize);
    return p;
}

// A data part of `size` bytes: offsets of `width` bytes from the front, the
// rest filled with 'v'.
std::vector<uint8_t> Data(size_t size, int width, const std::vector<uint32_t> &offsets) {
    std::vector<uint8_t> d(size, 'v');
    for (size_t i = 0; i < offsets.size(); ++i) PutLE(d, i * size_t(width), offsets[i], width);
    return d;
}

std::vector<uint8_t> Bytes(const std::string &s) { return {s.begin(), s.end()}; }

struct RecordCase {
    std::string name;
    std::vector<uint8_t> data;
    int column;
    uint32_t maxLen;
    sq2::Rc rc;
    std::optional<std::string> value; // nothing: NULL (or no value for an error)
    uint32_t avail = 0;               // readable payload bytes; 0: all of it
};

const std::vector<RecordCase> &RecordCases() {
    static const std::vector<RecordCase> kAll = {
        {"OneByteOffsets",
         Bytes(std::string("\x03\x05\x08"
                           "a\0"
                           "bc\0",
                           8)),
         1, 100, sq2::kOk, std::string("bc\0", 3)},
        {"EqualOffsetsAreNull",
         Bytes(std::string("\x03\x03\x05"
                           "a\0",
                           5)),
         0, 100, sq2::kOk, std::nullopt},
        {"TwoByteOffsetsFrom256Bytes", Data(256, 2, {4, 250, 256}), 1, 1000, sq2::kOk, std::string(6, 'v')},
        {"ThreeByteOffsetsFrom65536Bytes", Data(65536, 3, {9, 65530, 65536, 65536}), 1, 1000, sq2::kOk,
         std::string(6, 'v')},
        {"ThreeByteOffsetsReadLittleEndian", Data(70000, 3, {9, 0x010203, 0x010210}), 0, 0x020000, sq2::kOk,
         std::string(0x010203 - 9, 'v')},
        {"OffsetTableCutShort", Bytes(std::string("\x02\x02", 2)), 2, 100, sq2::kCorrupt, std::nullopt},
        {"OffsetsPastTheCell",
         Bytes(std::string("\x03\x05\x08"
                           "a\0"
                           "bc\0",
                           8)),
         1, 100, sq2::kCorrupt, std::nullopt, kKeySize + 2},
        {"EndBeforeStart",
         Bytes(std::string("\x05\x03\x08"
                           "a\0"
                           "bc\0",
                           8)),
         0, 100, sq2::kCorrupt, std::nullopt},
        {"EndPastTheData",
         Bytes(std::string("\x03\x09"
                           "a\0"
                           "bc\0",
                           7)),
         0, 100, sq2::kCorrupt, std::nullopt},
        {"ValueOverTheLimit",
         Bytes(std::string("\x03\x05\x08"
                           "a\0"
                           "bc\0",
                           8)),
         1, 2, sq2::kTooBig, std::nullopt},
        {"NullWithNoRoom",
         Bytes(std::string("\x03\x03\x05"
                           "a\0",
                           5)),
         0, 0, sq2::kOk, std::nullopt},
        {"EmptyDataIsAllNull", {}, 3, 100, sq2::kOk, std::nullopt},
    };
    return kAll;
}

class LocalRecord : public testing::TestWithParam<size_t> {};

TEST_P(LocalRecord, DecodesTheColumnOrRefuses) {
    const RecordCase &c = RecordCases()[GetParam()];
    const std::vector<uint8_t> payload = Payload(c.data);
    const sq2::LocalRecord record(payload.data(), c.avail ? c.avail : uint32_t(payload.size()), kKeySize,
                                  uint32_t(c.data.size()));
    const uint8_t *value = nullptr;
    uint32_t len = 0;
    ASSERT_EQ(record.Column(c.column, c.maxLen, value, len), c.rc);
    if (!c.value) {
        EXPECT_EQ(value, nullptr);
        EXPECT_EQ(len, 0u);
        return;
    }
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(value), len), *c.value);
}

INSTANTIATE_TEST_SUITE_P(Offsets, LocalRecord, testing::Range<size_t>(0, RecordCases().size()),
                         [](const testing::TestParamInfo<size_t> &i) { return RecordCases()[i.param].name; });

TEST(RowId, FirstFourKeyBytesBigEndianWithTheSignBitTurned) {
    const struct {
        std::vector<uint8_t> key;
        int32_t rowId;
    } cases[] = {{{0x80, 0, 0, 1}, 1},
                 {{0x80, 0, 1, 0}, 256},
                 {{0x7F, 0xFF, 0xFF, 0xFF}, -1},
                 {{0, 0, 0, 0}, INT32_MIN},
                 {{0xFF, 0xFF, 0xFF, 0xFF, 0x12}, INT32_MAX}}; // bytes after the fourth do not count
    for (const auto &c : cases) EXPECT_EQ(sq2::RowIdAt(c.key.data()), c.rowId);
}

// A table cell on page 2 whose payload spills onto overflow pages 3 and 4:
// 236 bytes in the cell, then 1020 per page. Column 1 runs from payload byte
// 200 (in the cell) to 1500 (on page 4).
class SpilledRecord : public testing::TestWithParam<bool> {
protected:
    static constexpr uint32_t kDataSize = 2000;

    std::vector<uint8_t> PayloadBytes() const {
        std::vector<uint8_t> data = Data(kDataSize, 2, {8, 196, 1496, 2000});
        for (size_t i = 8; i < data.size(); ++i) data[i] = uint8_t('a' + i % 26);
        return Payload(data);
    }

    // Pages 1-4; `chainEnd` is the page after which the chain ends.
    std::vector<Page> Pages(uint32_t chainEnd) const {
        const bool big = GetParam();
        std::vector<Page> pages(4, Page(big));
        const std::vector<uint8_t> payload = PayloadBytes();
        pages[1].Header(0, 8, 260);
        pages[1].Cell(8, kKeySize, kDataSize, 0);
        std::copy(payload.begin(), payload.begin() + 236, pages[1].bytes.begin() + 20);
        pages[1].U32(8 + 248, 3);
        pages[1].FreeBlock(260, 764, 0);
        for (uint32_t p = 3; p <= 4; ++p) {
            const size_t from = 236 + (p - 3) * 1020;
            const size_t to = std::min(payload.size(), from + 1020);
            std::copy(payload.begin() + long(from), payload.begin() + long(to), pages[p - 1].bytes.begin() + 4);
            pages[p - 1].U32(0, p < chainEnd ? p + 1 : 0);
        }
        return pages;
    }

    sq2::ColumnValue Decode(uint32_t chainEnd, int column, sq2::Rc &rc) {
        layertest::PagesFile file(Pages(chainEnd), GetParam());
        sq2::Frame *f = nullptr;
        EXPECT_EQ(file.Cache().Get(2, f), sq2::kOk);
        const sq2::PayloadLoc loc = sq2::PayloadOf(*f, 8, file.Cache().GetByteOrder());
        file.Cache().Release(f);
        sq2::PayloadReader reader(file.Cache(), loc);
        sq2::ColumnValue value;
        rc = sq2::DecodeColumn(reader, loc, column, 1 << 20, value);
        return value;
    }
};

TEST_P(SpilledRecord, ValueReadAcrossTheOverflowChain) {
    sq2::Rc rc = sq2::kError;
    const sq2::ColumnValue v = Decode(4, 1, rc);
    ASSERT_EQ(rc, sq2::kOk);
    const std::vector<uint8_t> payload = PayloadBytes();
    EXPECT_FALSE(v.isNull);
    EXPECT_TRUE(v.readable);
    EXPECT_EQ(v.bytes, std::vector<uint8_t>(payload.begin() + kKeySize + 196, payload.begin() + kKeySize + 1496));
}

TEST_P(SpilledRecord, ChainThatEndsEarlyLeavesTheValueUnreadable) {
    sq2::Rc rc = sq2::kError;
    const sq2::ColumnValue v = Decode(3, 1, rc);
    ASSERT_EQ(rc, sq2::kOk);
    EXPECT_FALSE(v.readable);
    const std::vector<uint8_t> payload = PayloadBytes();
    ASSERT_EQ(v.bytes.size(), 1300u);
    // Bytes up to the end of page 3 (payload byte 1256) arrive, the rest are zeros.
    const size_t arrived = 1256 - kKeySize - 196;
    EXPECT_TRUE(std::equal(v.bytes.begin(), v.bytes.begin() + long(arrived), payload.begin() + kKeySize + 196));
    EXPECT_TRUE(std::all_of(v.bytes.begin() + long(arrived), v.bytes.end(), [](uint8_t b) { return b == 0; }));
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, SpilledRecord, testing::Bool(), [](const testing::TestParamInfo<bool> &i) {
    return std::string(i.param ? "BigEndian" : "LittleEndian");
});

} // namespace
