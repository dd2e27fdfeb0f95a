// The byte view reads 0 outside its bytes and never outside them.
#include "platform/bytes.h"

#include <gtest/gtest.h>

TEST(ByteView, ReadsLittleEndianAndZeroPastTheEnd) {
    const uint8_t b[] = {0x01, 0x02, 0x03, 0x04, 0x05};
    ByteView v(b, sizeof b);
    EXPECT_EQ(v.u16(0), 0x0201);
    EXPECT_EQ(v.u32(1), 0x05040302u);
    EXPECT_EQ(v.u32(3), 0x00000504u);  // straddles the end: missing bytes are 0
    EXPECT_EQ(v.u64(UINT64_MAX - 2), 0u);
    EXPECT_TRUE(v.has(1, 4));
    EXPECT_FALSE(v.has(2, 4));
    EXPECT_FALSE(v.has(UINT64_MAX, 2));
    EXPECT_EQ(v.sub(3, 100).size, 2u);
    EXPECT_EQ(v.sub(9, 1).size, 0u);
    const uint8_t s[] = {'A', 'B', 0, 'C'};
    EXPECT_EQ(ByteView(s, 4).cString(0), "AB");
    EXPECT_EQ(ByteView(s, 2).cString(0), "AB");
    EXPECT_EQ(ByteView(s, 4).cString(3), "C");
}
