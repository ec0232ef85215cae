// The base layer's byte-order reader: each width in each order, from an
// address that is not aligned, against the bytes it was given.
#include <gtest/gtest.h>

#include <cstdint>

#include "byte_order.h"

namespace {

TEST(ByteOrder, ReadsEachWidthInEachOrderFromAnyAddress) {
    alignas(8) const uint8_t buffer[12] = {0xEE, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x88, 0xEE};
    const uint8_t *p = buffer + 1; // odd address
    EXPECT_EQ(sq2::ReadLE16(p), 0x0201u);
    EXPECT_EQ(sq2::ReadLE24(p), 0x030201u);
    EXPECT_EQ(sq2::ReadLE32(p), 0x04030201u);
    EXPECT_EQ(sq2::ReadLE64(p), 0x8807060504030201ull);
    EXPECT_EQ(sq2::ReadBE16(p), 0x0102u);
    EXPECT_EQ(sq2::ReadBE32(p), 0x01020304u);
    EXPECT_EQ(sq2::ReadBE32(p + 4), 0x05060788u);
}

TEST(ByteOrder, WritesBigEndianAndReadsItBack) {
    uint8_t buffer[7] = {};
    sq2::WriteBE32(buffer + 3, 0x80000001u);
    EXPECT_EQ(buffer[3], 0x80);
    EXPECT_EQ(buffer[6], 0x01);
    EXPECT_EQ(sq2::ReadBE32(buffer + 3), 0x80000001u);
    EXPECT_EQ(sq2::ReadLE32(buffer + 3), 0x01000080u);
    EXPECT_EQ(buffer[2], 0); // nothing written before or after
}

} // namespace
