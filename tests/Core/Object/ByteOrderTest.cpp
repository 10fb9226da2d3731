/*
 * Checks the 16, 32 and 64-bit stores and loads against each other, mostly by writing in one byte
 * order and reading back in the other.
 */
#include "Core/Object/ByteOrder.h"

#include <gtest/gtest.h>

namespace iw {
namespace {

TEST(ByteOrder, StoresAndLoadsBothOrders) {
    uint8_t b[8] = {};
    StoreBE32(b, 0x12345678u);
    EXPECT_EQ(b[0], 0x12);
    EXPECT_EQ(b[3], 0x78);
    EXPECT_EQ(LoadBE32(b), 0x12345678u);
    EXPECT_EQ(LoadLE32(b), 0x78563412u);
    // Replaces just the first two bytes, with CD AB, so the big-endian load gives 0xCDAB.
    StoreLE16(b, 0xABCD);
    EXPECT_EQ(b[0], 0xCD);
    EXPECT_EQ(LoadBE16(b), 0xCDAB);
    StoreBE64(b, 0x0102030405060708ull);
    EXPECT_EQ(b[7], 0x08);
    EXPECT_EQ(LoadLE64(b), 0x0807060504030201ull);
    EXPECT_EQ(SwapBytes16(0x1234), 0x3412);
    EXPECT_EQ(SwapBytes64(0x0102030405060708ull), 0x0807060504030201ull);
}

TEST(ByteOrder, FloatsTravelAsBitPatterns) {
    uint8_t b[8] = {};
    StoreBEFloat(b, 1.0f);
    EXPECT_EQ(LoadBE32(b), 0x3F800000u);
    EXPECT_EQ(LoadBEFloat(b), 1.0f);
    StoreLEDouble(b, -2.5);
    // The sign and upper exponent bits of -2.5 make the byte 0xC0, which little-endian order puts
    // last.
    EXPECT_EQ(b[7], 0xC0);
    EXPECT_EQ(LoadLEDouble(b), -2.5);
}

}  // namespace
}  // namespace iw
