/*
 * Holds a bitmap as one complete file image in memory, with the palette and pixel pointers aimed
 * into that single allocation. Width, height and depth are decoded from the header bytes on each
 * call, so the header is the one place where they live. Reading and creating both start by
 * releasing the previous image, then validate sizes in 64 bits before they fill the fields. Either
 * can end by copying the pixels into a separate DIB block, and writing copies that block back over
 * the image first.
 */
#include "Tessaro3/Core/files/BMPHandler.h"

#include "Tessaro3/Base/ByteOrder.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/SystemFunctions.h"
#include "Tessaro3/Core/files/Files.h"
#include "platform/fs/PlatformFs.h"

#include <cstring>

namespace
{
// Offsets of the fields we read and write in the file image.
constexpr int OFFSET_FILE_SIZE = 2;
constexpr int OFFSET_PIXEL_OFFSET = 10;
// The information header starts where the file header ends; Create has a static_assert that keeps
// this equal to FILE_HEADER_BYTES.
constexpr int OFFSET_INFO_SIZE = 14;
constexpr int OFFSET_WIDTH = 18;
constexpr int OFFSET_HEIGHT = 22;
constexpr int OFFSET_PLANES = 26;
constexpr int OFFSET_DEPTH = 28;
constexpr int OFFSET_IMAGE_SIZE = 34;

// Palette entries and stored row bytes for a depth; false for depths we do
// not serve. Stored rows are padded to a whole number of 32-bit words, as every
// other BMP reader and writer expects: unpadded rows made a screenshot whose
// width is not a multiple of four unreadable. Where the row is already a whole
// number of words (every picture of the game) nothing changes.
bool DepthLayout(int32_t depth, int64_t width, int32_t* entries, int64_t* rowBytes)
{
    // The row size rounds the bits of a row up to whole 32-bit words. A 24-bit row of 3 pixels has
    // 72 bits: (72 + 31) / 32 * 4 = 12 bytes, where the packed row has 9.
    switch (depth)
    {
    case 4:
        *entries = 16;
        break;
    case 8:
        *entries = 256;
        break;
    case 16:
    case 24:
        *entries = 0;
        break;
    default:
        // The outputs stay untouched here, so callers set both to 0 beforehand and test the result
        // first.
        return false;
    }
    *rowBytes = (width * depth + 31) / 32 * 4;
    return true;
}

// Bytes of pixel data in one row as a caller hands it over: no padding.
int64_t PackedRowBytes(int32_t depth, int64_t width)
{
    // Rounds up to whole bytes: 5 pixels at 4 bits are 20 bits, (20 + 7) / 8 = 3 bytes, while the
    // stored row takes 4.
    return (width * depth + 7) / 8;
}

// Images larger than this are not textures or pictures of this game.
constexpr int64_t MAX_IMAGE_BYTES = 256 * 1024 * 1024;
} // namespace

BMPHandler::BMPHandler()
    : m_fileData(nullptr), m_fileLength(0), m_paletteCount(0), m_palette(nullptr), m_imageSize(0),
      m_pixels(nullptr), m_rowSize(0), m_dibHeader(nullptr), m_dibInfo{}, m_dibBits(nullptr)
{
}

BMPHandler::~BMPHandler()
{
    Free();
}

// Can be called repeatedly, since the pointers are nulled after release. m_palette and m_pixels
// point into m_fileData, so they are cleared but not deleted on their own.
void BMPHandler::Free()
{
    if (m_fileData)
    {
        TrackedDeleteArray("BMPHandler::~BMPHandler", m_fileData);
    }
    if (m_dibHeader)
    {
        TrackedDeleteArray("BMPHandler::~BMPHandler", m_dibHeader);
    }
    if (m_dibBits)
    {
        TrackedDeleteArray("BMPHandler::~BMPHandler", m_dibBits);
    }
    m_fileData = nullptr;
    m_fileLength = 0;
    m_paletteCount = 0;
    m_palette = nullptr;
    m_imageSize = 0;
    m_pixels = nullptr;
    m_rowSize = 0;
    m_dibHeader = nullptr;
    m_dibInfo = DIBSectionInfo{};
    m_dibBits = nullptr;
}

int32_t BMPHandler::GetWidth() const
{
    // An empty handler answers 0 rather than reading through a null pointer.
    return m_fileData ? LoadLES32(m_fileData + OFFSET_WIDTH) : 0;
}

int32_t BMPHandler::GetHeight() const
{
    return m_fileData ? LoadLES32(m_fileData + OFFSET_HEIGHT) : 0;
}

int32_t BMPHandler::GetBitDepth() const
{
    return m_fileData ? LoadLE16(m_fileData + OFFSET_DEPTH) : 0;
}

// Changes the header field alone and moves no rows, so a caller that flips the sign must also call
// SwapRows to keep the picture upright. Needs an image in memory.
void BMPHandler::SetHeight(int32_t height)
{
    StoreLE32(m_fileData + OFFSET_HEIGHT, uint32_t(height));
}

// Mirrors the rows in place. The row count comes from the image size, so the sign of the height
// does not matter here. With an odd count the middle row stays: for 3 rows, 0 and 2 are exchanged,
// then both pointers meet at row 1 and the loop ends.
void BMPHandler::SwapRows()
{
    int32_t rows = m_rowSize > 0 ? m_imageSize / m_rowSize : 0;
    uint8_t* top = m_pixels;
    uint8_t* bottom = m_pixels + int64_t(rows - 1) * m_rowSize;
    uint8_t scratch[1024];
    while (top < bottom)
    {
        // Rows may be longer than the scratch buffer, so they are exchanged in pieces: a row of
        // 2500 bytes goes as 1024, 1024 and 452.
        for (int32_t done = 0; done < m_rowSize;)
        {
            int32_t n =
                m_rowSize - done < int32_t(sizeof(scratch)) ? m_rowSize - done : int32_t(sizeof(scratch));
            memcpy(scratch, top + done, size_t(n));
            memcpy(top + done, bottom + done, size_t(n));
            memcpy(bottom + done, scratch, size_t(n));
            done += n;
        }
        top += m_rowSize;
        bottom -= m_rowSize;
    }
}

// Needs the sizes, palette count and pixel pointer already set. On failure the file image stays
// loaded, and whichever block was allocated is released by the next Free.
int BMPHandler::MakeDIBSection(int category, const char* failureText, const char* path)
{
    size_t headerBytes = INFO_HEADER_BYTES + 4 * size_t(m_paletteCount);
    m_dibHeader = TrackedNewArray<uint8_t>("BMPHandler::ReadBMP", category, headerBytes).release();
    m_dibBits = m_imageSize > 0
                    ? TrackedNewArray<uint8_t>("BMPHandler::ReadBMP", category, size_t(m_imageSize)).release()
                    : nullptr;
    if (!m_dibHeader || !m_dibBits)
    {
        // With a path, failureText is a format string that takes it; without one it is plain text
        // and must not be used as a format.
        if (path)
            ReportError(failureText, path);
        else
            ReportError("%s", failureText);
        return 0;
    }
    // The palette directly follows the information header, so one copy takes both: 40 + 4 * 256 =
    // 1064 bytes at 8 bits.
    memcpy(m_dibHeader, m_fileData + FILE_HEADER_BYTES, headerBytes);
    m_dibInfo.width = GetWidth();
    m_dibInfo.height = GetHeight();
    m_dibInfo.widthBytes = m_rowSize;
    m_dibInfo.planes = 1;
    m_dibInfo.bitsPerPixel = uint16_t(GetBitDepth());
    m_dibInfo.bits = m_dibBits;
    memcpy(m_dibBits, m_pixels, size_t(m_imageSize));
    return 1;
}

// Ownership of the block from loadFile passes to m_fileData at once, so each later failure only
// needs Free. The position of the pixels is computed from the depth, not taken from the offset
// stored in the header.
int BMPHandler::ReadBMP(const char* path, int makeTopDown, int makeDIBSection, int category)
{
    Free();
    char* data = nullptr;
    int32_t length = 0;
    if (!loadFile(path, &data, &length, nullptr, category))
        return 0;
    m_fileData = reinterpret_cast<uint8_t*>(data);
    m_fileLength = length;

    // The length is tested first so that the two signature bytes exist before they are read.
    if (length < 2 || data[0] != 'B' || data[1] != 'M')
    {
        Free();
        ReportError("File is not a valid BMP : %s", path);
        return 0;
    }
    // Every size below comes from the file, so each is checked against the
    // bytes the file really holds before a pixel is touched.
    if (length < PIXEL_OFFSET_NO_PALETTE)
    {
        Free();
        ReportError("BMP %s is cut short: %d bytes, not even its headers", path, length);
        return 0;
    }
    int32_t width = GetWidth();
    int32_t height = GetHeight();
    int32_t depth = GetBitDepth();
    // Negated in 64 bits because the lowest 32-bit height has no positive counterpart in 32 bits.
    int64_t rows = height < 0 ? -int64_t(height) : int64_t(height);
    int32_t entries = 0;
    int64_t rowBytes = 0;
    if (width <= 0 || rows == 0 || !DepthLayout(depth, width, &entries, &rowBytes) || rowBytes == 0)
    {
        Free();
        ReportError("BMP %s has a size (%d x %d) or bit depth (%d) this game cannot use", path, width, height,
                    depth);
        return 0;
    }
    // Each factor is limited before the multiplication below. Both are then at most 2^28, so the
    // product cannot overflow 64 bits.
    if (rowBytes > MAX_IMAGE_BYTES || rows > MAX_IMAGE_BYTES)
    {
        Free();
        ReportError("BMP %s claims %d x %d pixels, more than any picture of this game", path, width, height);
        return 0;
    }
    int64_t imageSize = rowBytes * rows;
    int64_t pixelOffset = PIXEL_OFFSET_NO_PALETTE + 4 * int64_t(entries);
    // The pixels must fit behind the headers and a full palette. An 8-bit picture of 64 x 64 needs
    // 54 + 1024 + 4096 = 5174 bytes; a longer file is accepted.
    if (imageSize > MAX_IMAGE_BYTES || pixelOffset + imageSize > length)
    {
        Free();
        ReportError("BMP %s needs %lld bytes for its %d x %d pixels at %d bits, the file holds %d", path,
                    (long long)(pixelOffset + imageSize), width, height, depth, length);
        return 0;
    }

    m_imageSize = int32_t(imageSize);
    m_paletteCount = entries;
    m_rowSize = int32_t(rowBytes);
    // The fourth byte of each entry is forced to 255 inside the file image itself, so a later
    // WriteBMP stores that value too. Without a palette m_palette keeps the null from Free.
    if (entries)
    {
        m_palette = m_fileData + PIXEL_OFFSET_NO_PALETTE;
        for (int32_t i = 0; i < entries; ++i)
            m_palette[4 * i + 3] = 255;
    }
    m_pixels = m_fileData + pixelOffset;

    // A positive height means the rows are stored bottom-up. A file that is already top-down has a
    // negative height and is left alone.
    if (makeTopDown && height > 0)
    {
        SwapRows();
        SetHeight(-height);
    }
    if (makeDIBSection && !MakeDIBSection(category, "Failed to create DIB for %s.", path))
        return 0;
    return 1;
}

// Takes a positive height; topDown merely sets the sign stored in the header. Rows are kept in the
// order given, so the caller must pass them in the order that sign stands for. A palette, if
// given, must hold 16 or 256 entries of 4 bytes. Without pixels the picture is all zeros.
int BMPHandler::Create(int32_t width, int32_t height, int topDown, const uint8_t* pixels,
                       const uint8_t* palette, int32_t bitDepth, int makeDIBSection)
{
    Free();
    int32_t entries = 0;
    int64_t rowBytes = 0;
    if (width <= 0 || height <= 0 || !DepthLayout(bitDepth, width, &entries, &rowBytes) || rowBytes == 0)
        return 0;
    if (rowBytes > MAX_IMAGE_BYTES || height > MAX_IMAGE_BYTES)
        return 0;
    int64_t imageSize = rowBytes * height;
    // The headers and palette add at most 54 + 1024 bytes to an image limited to 256 MB, so the
    // file size still fits the 32-bit fields.
    int64_t fileSize = imageSize + 4 * int64_t(entries) + PIXEL_OFFSET_NO_PALETTE;
    if (imageSize > MAX_IMAGE_BYTES)
        return 0;

    m_fileData = TrackedNewArray<uint8_t>("BMPHandler::Create", MEMCAT_DEFAULT, size_t(fileSize)).release();
    if (!m_fileData)
        return 0;
    // Row padding and the header fields not stored below rely on this clearing.
    memset(m_fileData, 0, size_t(fileSize));
    m_fileLength = int32_t(fileSize);
    m_paletteCount = entries;
    m_rowSize = int32_t(rowBytes);
    m_imageSize = int32_t(imageSize);
    m_palette = entries ? m_fileData + PIXEL_OFFSET_NO_PALETTE : nullptr;
    m_pixels = m_fileData + PIXEL_OFFSET_NO_PALETTE + 4 * entries;

    if (entries)
    {
        if (palette)
            memcpy(m_palette, palette, 4 * size_t(entries));
        else
        {
            // The default palette is a grey ramp: 16 entries run 0, 16, 32 up to 240, and 256
            // entries run 0 to 255.
            int step = bitDepth == 4 ? 16 : 1;
            for (int32_t i = 0; i < entries; ++i)
            {
                uint8_t grey = uint8_t(i * step);
                m_palette[4 * i + 0] = grey;
                m_palette[4 * i + 1] = grey;
                m_palette[4 * i + 2] = grey;
                m_palette[4 * i + 3] = 0;
            }
        }
    }

    uint8_t* info = m_fileData + FILE_HEADER_BYTES;
    StoreLE32(info, INFO_HEADER_BYTES);
    StoreLE32(m_fileData + OFFSET_WIDTH, uint32_t(width));
    SetHeight(topDown ? -height : height);
    StoreLE16(m_fileData + OFFSET_PLANES, 1);
    StoreLE16(m_fileData + OFFSET_DEPTH, uint16_t(bitDepth));
    StoreLE32(m_fileData + OFFSET_IMAGE_SIZE, uint32_t(imageSize));
    static_assert(OFFSET_INFO_SIZE == FILE_HEADER_BYTES);

    m_fileData[0] = 'B';
    m_fileData[1] = 'M';
    StoreLE32(m_fileData + OFFSET_FILE_SIZE, uint32_t(fileSize));
    // Gives 54 without a palette, 118 at 4 bits and 1078 at 8 bits, the same place m_pixels points
    // to.
    StoreLE32(m_fileData + OFFSET_PIXEL_OFFSET, uint32_t(PIXEL_OFFSET_NO_PALETTE + 4 * entries));

    if (pixels)
    {
        // The caller's rows are packed; ours are padded to whole words.
        const int64_t packed = PackedRowBytes(bitDepth, width);
        // For 24-bit rows of 3 pixels the source advances by 9 bytes and the destination by 12;
        // the 3 padding bytes keep their zeros.
        for (int64_t row = 0; row < height; ++row)
            memcpy(m_pixels + row * rowBytes, pixels + row * packed, size_t(packed));
    }
    if (makeDIBSection && !MakeDIBSection(MEMCAT_DEFAULT, "Failed to create DIB.", nullptr))
        return 0;
    return 1;
}

// The file is opened before the image is touched, so a failed open leaves the picture as it was.
int BMPHandler::WriteBMP(const char* path)
{
    FILE* file = m_fileData ? FsOpen(path, "wb") : nullptr;
    if (!file)
    {
        ReportError("Unable to create file\nFile may be write protected : %s", path);
        return 0;
    }
    // When a DIB block exists its pixels win: changes made through GetDIBBits reach the file, and
    // those made through GetPixels are overwritten.
    if (m_dibBits)
        memcpy(m_pixels, m_dibBits, size_t(m_imageSize));
    int32_t height = GetHeight();
    // The file is written bottom-up with a positive height. The local height keeps the original
    // sign, so the same test after the write knows to turn the rows back.
    if (height < 0)
    {
        SwapRows();
        SetHeight(-height);
    }
    bool ok = fwrite(m_fileData, 1, size_t(m_fileLength), file) == size_t(m_fileLength);
    if (height < 0)
    {
        SwapRows();
        SetHeight(height);
    }
    // fclose stands first so that the file is closed even after a failed write. Its result counts
    // because buffered bytes may fail only at that point.
    ok = fclose(file) == 0 && ok;
    if (!ok)
    {
        ReportError("Unable to write file %s", path);
        return 0;
    }
    return 1;
}
