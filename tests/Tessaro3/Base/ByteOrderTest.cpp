/*
 * Checks the byte order helpers on a little-endian host with native data, where nothing needs
 * swapping. Swaps are checked against literal bytes or by swapping twice.
 */
#include "Tessaro3/Base/ByteOrder.h"

#include <gtest/gtest.h>

namespace
{
TEST(ByteOrder, DataIsNativeLittleEndian)
{
    EXPECT_EQ(GetDataPlatform(), DATA_PLATFORM_NATIVE);
    EXPECT_FALSE(IsDataBigEndian());
    EXPECT_FALSE(IsHostBigEndian());
    EXPECT_FALSE(DataNeedsSwap());
}

TEST(ByteOrder, Swaps)
{
    EXPECT_EQ(SwapBytes16(0x1234), 0x3412);
    EXPECT_EQ(SwapBytes32(0x12345678u), 0x78563412u);
    EXPECT_EQ(SwapBytes32(SwapBytes32(0xDEADBEEFu)), 0xDEADBEEFu);
    EXPECT_EQ(SwapFloat(SwapFloat(-1.5f)), -1.5f);
    const uint8_t bigOne[4] = {0x3F, 0x80, 0x00, 0x00};
    float big;
    std::memcpy(&big, bigOne, 4);
    EXPECT_EQ(SwapFloat(big), 1.0f);

    uint8_t data[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    SwapElements(data, 2, 2);
    const uint8_t swapped16[9] = {2, 1, 4, 3, 5, 6, 7, 8, 9};
    EXPECT_EQ(std::memcmp(data, swapped16, 9), 0);
    // This works on what the 16-bit swap left: 2 1 4 3 becomes 3 4 1 2, and the ninth byte lies
    // past two elements of four, so it stays.
    SwapElements(data, 4, 2);
    const uint8_t swapped32[9] = {3, 4, 1, 2, 8, 7, 6, 5, 9};
    EXPECT_EQ(std::memcmp(data, swapped32, 9), 0);
    SwapElements(data, 1, 9); // bytes have no order
    // An element size of 3 must leave the bytes alone too.
    SwapElements(data, 3, 3);
    EXPECT_EQ(std::memcmp(data, swapped32, 9), 0);
}

TEST(ByteOrder, LittleEndianLoadsAndStoresAtAnyAlignment)
{
    uint8_t bytes[11] = {0xAA};
    // Offsets 1, 5 and 7 are odd, so the values can't all be aligned, and the leading 0xAA must
    // survive.
    StoreLE32(bytes + 1, 0x11223344u);
    StoreLE16(bytes + 5, 0xBEEF);
    StoreLEFloat(bytes + 7, -2.0f);
    const uint8_t expected[11] = {0xAA, 0x44, 0x33, 0x22, 0x11, 0xEF, 0xBE, 0x00, 0x00, 0x00, 0xC0};
    EXPECT_EQ(std::memcmp(bytes, expected, 11), 0);
    EXPECT_EQ(LoadLE32(bytes + 1), 0x11223344u);
    EXPECT_EQ(LoadLE16(bytes + 5), 0xBEEF);
    EXPECT_EQ(LoadLEFloat(bytes + 7), -2.0f);
    const uint8_t minusTwo[4] = {0xFE, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(LoadLES32(minusTwo), -2);
}
} // namespace
