/*
 * Checks reading, creating and writing of BMP files by comparing whole files, pixel bytes and
 * header values. Files are assembled by hand, byte by byte, so that a test can also claim sizes
 * the data does not have. The fixture gives each test a temporary folder, through which images
 * travel to disk and back. A top-down image in memory is marked by a negative height, whereas the
 * hand-made files store the bottom row first.
 */
#include "Tessaro3/Core/files/BMPHandler.h"

#include "Tessaro3/Core/files/FilingSystem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// Stores the low byte first whatever the byte order of the machine, as the BMP format requires.
// The string must already reach past at + 1, because nothing is appended.
void Put16(std::string& s, size_t at, uint32_t v)
{
    s[at] = char(v);
    s[at + 1] = char(v >> 8);
}
void Put32(std::string& s, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s[at + i] = char(v >> (8 * i));
}

// A file as a paint program writes it: headers, palette, rows bottom-up.
std::string BitmapFile(int32_t width, int32_t height, int depth, const std::string& pixels, int entries)
{
    // The 54 bytes are a 14-byte file header and a 40-byte information header; each palette entry
    // adds four. Pixels start right after that, which is the offset stored at 10. Width, height
    // and depth are written as given and never compared with the pixel data, so callers can build
    // contradictory files.
    std::string file(54 + 4 * size_t(entries), '\0');
    file[0] = 'B';
    file[1] = 'M';
    Put32(file, 2, uint32_t(file.size() + pixels.size()));
    Put32(file, 10, uint32_t(file.size()));
    Put32(file, 14, 40);
    Put32(file, 18, uint32_t(width));
    Put32(file, 22, uint32_t(height));
    Put16(file, 26, 1);
    Put16(file, 28, uint32_t(depth));
    Put32(file, 34, uint32_t(pixels.size()));
    for (int i = 0; i < entries; ++i)
        file[54 + 4 * size_t(i)] = char(i); // blue ramp, reserved byte 0
    return file + pixels;
}

class Bitmaps : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitialiseFileCachesMode(0);
        // The process id keeps test programs running side by side from sharing a folder, which
        // TearDown deletes with its contents.
        folder = (fs::temp_directory_path() / ("q2-bmp-" + std::to_string(getpid()))).string();
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    std::string Save(const std::string& name, const std::string& bytes)
    {
        std::string path = folder + "/" + name;
        // The unnamed stream is closed at the end of this statement, so the bytes are on disk
        // before the path is returned. Binary mode keeps newline bytes unchanged.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string Load(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string folder;
};

TEST_F(Bitmaps, TopDownReadSwapsRowsAndWritingGivesBackTheSameBytes)
{
    // 4 x 2 at 24 bits: 12 bytes a row, bottom row first in the file.
    std::string bottom(12, 'b'), top(12, 't');
    const std::string source = BitmapFile(4, 2, 24, bottom + top, 0);
    const std::string path = Save("rows.bmp", source);
    BMPHandler bitmap;
    // The second argument asks for a top-down image, which swaps the two rows and turns the height
    // into -2.
    ASSERT_EQ(bitmap.ReadBMP(path.c_str(), 1, 0, 15), 1);
    EXPECT_EQ(bitmap.GetHeight(), -2);
    EXPECT_EQ(bitmap.GetRowSize(), 12);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bitmap.GetPixels()), 24), top + bottom);
    const std::string written = folder + "/back.bmp";
    ASSERT_EQ(bitmap.WriteBMP(written.c_str()), 1);
    // For the files to be equal, the writer has to restore the bottom-up order and the positive
    // height.
    EXPECT_EQ(Load(written), source);
    // The handler keeps its top-down image after the write.
    EXPECT_EQ(bitmap.GetHeight(), -2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bitmap.GetPixels()), 12), top);
}

TEST_F(Bitmaps, EveryDepthRoundTripsThroughCreateWriteAndRead)
{
    for (int depth : {4, 8, 16, 24})
    {
        SCOPED_TRACE(depth);
        const int32_t width = 8, height = 3;
        // At 4 bits two pixels share a byte. Width 8 gives rows of 4, 8, 16 and 24 bytes, already
        // multiples of four, so no padding gets in the way of comparing the pixels as one block.
        const int32_t row = depth == 4 ? width / 2 : width * depth / 8;
        std::vector<uint8_t> pixels(size_t(row * height));
        // The pattern makes neighbouring bytes and rows differ, so a shifted or swapped row shows
        // up; at depth 8 it starts 8, 15, 22.
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t(i * 7 + depth);
        BMPHandler made;
        ASSERT_EQ(made.Create(width, height, 0, pixels.data(), nullptr, depth, 1), 1);
        ASSERT_NE(made.GetDIBBits(), nullptr);
        EXPECT_EQ(made.GetDIBSection().widthBytes, row);
        const std::string path = folder + "/depth" + std::to_string(depth) + ".bmp";
        ASSERT_EQ(made.WriteBMP(path.c_str()), 1);

        BMPHandler read;
        ASSERT_EQ(read.ReadBMP(path.c_str(), 0, 1, 15), 1);
        EXPECT_EQ(read.GetBitDepth(), depth);
        EXPECT_EQ(read.GetWidth(), width);
        EXPECT_EQ(read.GetHeight(), height);
        EXPECT_EQ(read.GetPaletteCount(), depth == 4 ? 16 : depth == 8 ? 256 : 0);
        EXPECT_EQ(0, memcmp(read.GetPixels(), pixels.data(), pixels.size()));
        EXPECT_EQ(0, memcmp(read.GetDIBBits(), pixels.data(), pixels.size()));
        if (read.GetPaletteCount())
        {
            EXPECT_EQ(read.GetPalette()[3], 255); // reserved bytes set on reading
        }
    }
    BMPHandler grey;
    // Without a palette argument an 8-bit image gets a grey ramp, so entry 200 holds 200. The
    // pixel offset 1078 is 54 header bytes plus 256 entries of four bytes.
    ASSERT_EQ(grey.Create(4, 4, 1, nullptr, nullptr, 8, 0), 1);
    const uint8_t* file = grey.GetFileData();
    EXPECT_EQ(file[10] | (file[11] << 8), 1078);
    EXPECT_EQ(grey.GetPalette()[4 * 200], 200);
    EXPECT_EQ(grey.GetPalette()[4 * 200 + 3], 0);
    EXPECT_EQ(grey.GetHeight(), -4);
    EXPECT_EQ(grey.Create(4, 4, 0, nullptr, nullptr, 32, 0), 0);
}

TEST_F(Bitmaps, FilesThatLieAboutTheirSizeAreRefused)
{
    struct Case
    {
        const char* what;
        std::string bytes;
    };
    // The header asks for 1000 * 1000 * 3 = 3000000 pixel bytes, but only 300 follow.
    std::string claimsMore = BitmapFile(1000, 1000, 24, std::string(300, 'x'), 0);
    // An 8-bit image needs 1024 palette bytes, but just 100 bytes come after the headers.
    std::string paletteCut = BitmapFile(16, 16, 8, "", 0) + std::string(100, 'p');
    std::string negativeWidth = BitmapFile(-4, 2, 24, std::string(24, 'x'), 0);
    std::string zeroHeight = BitmapFile(4, 0, 24, std::string(24, 'x'), 0);
    std::string oddDepth = BitmapFile(4, 2, 32, std::string(32, 'x'), 0);
    // This is the smallest 32-bit integer. Its positive counterpart does not fit in 32 bits, so
    // the sign cannot simply be flipped to get a row count.
    std::string hugeHeight = BitmapFile(4, int32_t(0x80000000u), 24, std::string(24, 'x'), 0);
    // The product of these two sizes wraps to 1 in 32 bits, so a size check done in that width
    // would take the image for a tiny one.
    std::string hugeWidth = BitmapFile(0x7fffffff, 0x7fffffff, 24, std::string(24, 'x'), 0);
    const Case cases[] = {
        {"not BM", "XM" + std::string(100, '\0')},
        {"headers cut", std::string("BM") + std::string(30, '\0')},
        {"two bytes", "BM"},
        {"pixels claimed past the end", claimsMore},
        {"palette past the end", paletteCut},
        {"negative width", negativeWidth},
        {"zero height", zeroHeight},
        {"unknown depth", oddDepth},
        {"most negative height", hugeHeight},
        {"width times height past 32 bits", hugeWidth},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string path = Save("bad.bmp", c.bytes);
        testing::internal::CaptureStderr();
        BMPHandler bitmap;
        EXPECT_EQ(bitmap.ReadBMP(path.c_str(), 1, 1, 15), 0);
        EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
        // A refused file must leave no data behind in the handler, besides returning 0 and
        // reporting an error.
        EXPECT_EQ(bitmap.GetFileData(), nullptr);
    }
    testing::internal::CaptureStderr();
    BMPHandler bitmap;
    EXPECT_EQ(bitmap.ReadBMP(Save("x.bmp", "XM__").c_str(), 0, 0, 15), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("File is not a valid BMP"), std::string::npos);
}

TEST_F(Bitmaps, WritingWhereNoFileCanBeMadeFails)
{
    BMPHandler bitmap;
    ASSERT_EQ(bitmap.Create(4, 1, 0, nullptr, nullptr, 24, 0), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(bitmap.WriteBMP((folder + "/missing/folder/x.bmp").c_str()), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Unable to create file"), std::string::npos);
}
} // namespace

TEST_F(Bitmaps, RowsThatAreNotWholeWordsArePaddedOnDiskAndKeepTheirPixels)
{
    // A 24-bit picture 5 pixels wide: 15 bytes of pixels, 16 stored per row.
    const int32_t width = 5, height = 2, packed = width * 3;
    // The source rows are packed at 15 bytes with no padding; the handler has to widen each to 16,
    // the next multiple of four.
    std::vector<uint8_t> pixels(size_t(packed * height));
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i + 1);
    BMPHandler made;
    ASSERT_EQ(made.Create(width, height, 0, pixels.data(), nullptr, 24, 0), 1);
    EXPECT_EQ(made.GetRowSize(), 16);
    const std::string path = folder + "/odd.bmp";
    ASSERT_EQ(made.WriteBMP(path.c_str()), 1);

    BMPHandler read;
    ASSERT_EQ(read.ReadBMP(path.c_str(), 0, 0, 15), 1);
    EXPECT_EQ(read.GetRowSize(), 16);
    // Rows are compared one at a time because the two layouts drift apart: row 1 starts at byte 16
    // in the handler and at byte 15 in the source. The padding byte is left out of the comparison.
    for (int32_t row = 0; row < height; ++row)
        EXPECT_EQ(0, memcmp(read.GetPixels() + row * 16, pixels.data() + row * packed, size_t(packed)))
            << row;
}
