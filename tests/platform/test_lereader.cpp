/*
 * Checks the byte reader and writer. Reads take absolute offsets in either byte order, and a
 * failure flag stays set once any read runs past the buffer. Bounds checks hold even when offset
 * plus length would wrap. The writer can overwrite bytes it wrote earlier.
 */
#include "platform/LeReader.h"

#include <gtest/gtest.h>

using lumidrop::LeReader;

TEST(LeReader, ReadsLittleEndianAndFailsStickyOutsideTheBuffer) {
    const QByteArray data("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
    LeReader r(data);
    EXPECT_EQ(r.u16(0), 0x0201);
    EXPECT_EQ(r.u32(4), 0x08070605u);
    EXPECT_EQ(r.u64(0), 0x0807060504030201ull);
    EXPECT_TRUE(r.ok());
    // An 8-byte buffer has bytes 0 to 7, and this read needs bytes 6 to 9, so it yields zero and
    // sets the failure flag.
    EXPECT_EQ(r.u32(6), 0u);  // straddles the end
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.u8(0), 1);  // later reads still stay in bounds
    EXPECT_FALSE(r.ok());
}

TEST(LeReader, HasNeverOverflows) {
    const QByteArray data(16, '\0');
    LeReader r(data);
    EXPECT_TRUE(r.has(16, 0));
    EXPECT_FALSE(r.has(17, 0));
    // Adding 8 to UINT64_MAX would wrap to 7, which looks in range if added naively, so has must
    // compare without that addition.
    EXPECT_FALSE(r.has(8, UINT64_MAX));
    EXPECT_FALSE(r.has(UINT64_MAX, 2));
    // Offset plus 4 wraps here as well, so bytes gives an empty array and the failure flag stays
    // set.
    EXPECT_TRUE(r.bytes(UINT64_MAX - 1, 4).isEmpty());
    EXPECT_FALSE(r.ok());
}

TEST(LeReader, ReadsBigEndianAndSwitchesOrderForTiffHeaders) {
    const QByteArray data("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
    lumidrop::LeReader r(data, lumidrop::ByteOrder::Big);
    EXPECT_EQ(r.u16(0), 0x0102);
    EXPECT_EQ(r.u32(4), 0x05060708u);
    EXPECT_EQ(r.u64(0), 0x0102030405060708ull);
    r.setByteOrder(lumidrop::ByteOrder::Little);
    EXPECT_EQ(r.u16(0), 0x0201);
    r.setByteOrder(lumidrop::ByteOrder::Big);
    EXPECT_EQ(r.u16(7), 0);  // straddles the end in either order
    EXPECT_FALSE(r.ok());

    QByteArray out;
    lumidrop::LeWriter w(out, lumidrop::ByteOrder::Big);
    w.u16(0x0102);
    w.u32(0);
    // Overwrites the four zero bytes at offset 2 in the writer's byte order, so the buffer ends up
    // as 01 02 03 04 05 06.
    w.patchU32(2, 0x03040506);
    EXPECT_EQ(out, QByteArray("\x01\x02\x03\x04\x05\x06", 6));
}
