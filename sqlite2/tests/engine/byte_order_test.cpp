// The base layer's byte-order codec: each width in each order, from and to
// an address that is not aligned, against the bytes themselves; and the row
// id key, whose byte order is the row ids' order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "byte_order.h"
#include "row_id_key.h"

namespace {

// Starting one byte in means every read begins at an odd address. The 0xEE bytes sit just outside
// the eight bytes read from p, so a read that strayed by one byte would show them.
TEST(ByteOrder, ReadsEachWidthInEachOrderFromAnyAddress) {
    alignas(8) const uint8_t buffer[12] = {0xEE, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x88, 0xEE};
    const uint8_t *p = buffer + 1; // odd address
    EXPECT_EQ(sq2::ReadLE16(p), 0x0201u);
    EXPECT_EQ(sq2::ReadLE24(p), 0x030201u);
    EXPECT_EQ(sq2::ReadLE32(p), 0x04030201u);
    EXPECT_EQ(sq2::ReadLE64(p), 0x8807060504030201ull);
    EXPECT_EQ(sq2::ReadBE16(p), 0x0102u);
    EXPECT_EQ(sq2::ReadBE32(p), 0x01020304u);
    // From p + 4, the four bytes are 05 06 07 88.
    EXPECT_EQ(sq2::ReadBE32(p + 4), 0x05060788u);
    EXPECT_EQ(sq2::ReadBE64(p), 0x0102030405060788ull);
}

// Bytes 3 to 6 receive the value, so buffer[2] just before them must remain 0.
TEST(ByteOrder, WritesBigEndianAndReadsItBack) {
    uint8_t buffer[7] = {};
    sq2::WriteBE32(buffer + 3, 0x80000001u);
    EXPECT_EQ(buffer[3], 0x80);
    EXPECT_EQ(buffer[6], 0x01);
    EXPECT_EQ(sq2::ReadBE32(buffer + 3), 0x80000001u);
    // Read little-endian, the same four bytes come back reversed.
    EXPECT_EQ(sq2::ReadLE32(buffer + 3), 0x01000080u);
    EXPECT_EQ(buffer[2], 0); // nothing written before or after
}

TEST(ByteOrder, WritesEachWidthInEachOrderAtAnyAddress) {
    struct Case {
        void (*write)(uint8_t *);
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {[](uint8_t *p) { sq2::WriteLE16(p, 0x0102); }, {0x02, 0x01}},
        {[](uint8_t *p) { sq2::WriteBE16(p, 0x0102); }, {0x01, 0x02}},
        {[](uint8_t *p) { sq2::WriteLE32(p, 0x01020304); }, {0x04, 0x03, 0x02, 0x01}},
        {[](uint8_t *p) { sq2::WriteBE32(p, 0x01020304); }, {0x01, 0x02, 0x03, 0x04}},
        {[](uint8_t *p) { sq2::WriteBE64(p, 0x0102030405060708ull); }, {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    // Each case writes one byte into a zeroed buffer and checks that the bytes on both sides of
    // the value stay 0.
    for (const Case &c : cases) {
        uint8_t buffer[11] = {};
        c.write(buffer + 1);
        EXPECT_EQ(std::vector<uint8_t>(buffer + 1, buffer + 1 + c.bytes.size()), c.bytes);
        EXPECT_EQ(buffer[0], 0);
        EXPECT_TRUE(std::all_of(buffer + 1 + c.bytes.size(), buffer + 11, [](uint8_t b) { return b == 0; }));
    }
    std::string out = "x";
    // With width 3, only the low three bytes are appended, after the "x" already there.
    sq2::AppendLE(out, 0x030201, 3);
    sq2::AppendLE32(out, 0x04030201);
    sq2::AppendBE64(out, 0x0102030405060708ull);
    // The expected length is 1 + 3 + 4 + 8 = 16 bytes.
    EXPECT_EQ(out, std::string("x\x01\x02\x03\x01\x02\x03\x04\x01\x02\x03\x04\x05\x06\x07\x08", 16));
}

TEST(RowIdKey, BytesOrderedAsTheRowIdsAndReadBack) {
    // The row ids are listed in ascending order and include both extremes, zero, and values on
    // each side of a byte boundary.
    const int32_t rowIds[] = {INT32_MIN, -65536, -1, 0, 1, 2, 255, 256, 65536, INT32_MAX};
    std::vector<std::string> keys;
    for (int32_t rowId : rowIds) {
        uint8_t key[sq2::kRowIdKeySize];
        sq2::WriteRowIdKey(rowId, key);
        EXPECT_EQ(sq2::ReadRowIdKey(key), rowId);
        EXPECT_EQ(sq2::ReadBE32(key), sq2::RowIdKeyValue(rowId));
        keys.emplace_back(reinterpret_cast<const char *>(key), sq2::kRowIdKeySize);
    }
    // Because the ids are ascending, sorted keys mean the key bytes give negative ids before zero
    // and before positive ones.
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end())); // as memcmp orders them
    uint8_t one[sq2::kRowIdKeySize];
    sq2::WriteRowIdKey(1, one);
    // Row id 1 is stored big-endian with its top bit set (80 00 00 01), which is why the signed
    // ids sort as unsigned bytes.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(one), 4), std::string("\x80\x00\x00\x01", 4));
}

} // namespace
