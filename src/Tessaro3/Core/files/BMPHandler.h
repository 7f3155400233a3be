#pragma once
// Windows bitmap files: read whole into memory (optionally turned top-down and
// copied into a DIB section), built from pixels, and written back. Depths 4, 8
// (with 16 and 256 palette entries), 16 and 24; stored rows are padded to whole
// 32-bit words as in every BMP file, while Create takes the caller's rows packed.
//
// The DIB section is our own block of pixel bits with its description, shaped
// as the GDI object the renderer's callers know.

#include <cstdint>

struct DIBSectionInfo
{
    int32_t width;
    int32_t height;
    int32_t widthBytes;
    uint16_t planes;
    uint16_t bitsPerPixel;
    uint8_t* bits;
};

class BMPHandler
{
public:
    enum
    {
        FILE_HEADER_BYTES = 14,
        INFO_HEADER_BYTES = 40,
        PIXEL_OFFSET_NO_PALETTE = FILE_HEADER_BYTES + INFO_HEADER_BYTES,
    };

    BMPHandler();
    ~BMPHandler();

    BMPHandler(const BMPHandler&) = delete;
    BMPHandler& operator=(const BMPHandler&) = delete;

    int ReadBMP(const char* path, int makeTopDown, int makeDIBSection, int category);
    int Create(int32_t width, int32_t height, int topDown, const uint8_t* pixels, const uint8_t* palette,
               int32_t bitDepth, int makeDIBSection);
    int WriteBMP(const char* path);

    int32_t GetWidth() const;
    // Negative for a top-down image.
    int32_t GetHeight() const;
    int32_t GetBitDepth() const;
    int32_t GetPaletteCount() const { return m_paletteCount; }
    // Blue, green, red, reserved per entry.
    uint8_t* GetPalette() const { return m_palette; }
    uint8_t* GetPixels() const { return m_pixels; }
    int32_t GetRowSize() const { return m_rowSize; }
    int32_t GetImageSize() const { return m_imageSize; }
    const uint8_t* GetFileData() const { return m_fileData; }
    int32_t GetFileLength() const { return m_fileLength; }
    const DIBSectionInfo& GetDIBSection() const { return m_dibInfo; }
    uint8_t* GetDIBBits() const { return m_dibBits; }

private:
    void Free();
    void SetHeight(int32_t height);
    void SwapRows();
    int MakeDIBSection(int category, const char* failureText, const char* path);

    uint8_t* m_fileData;
    int32_t m_fileLength;
    int32_t m_paletteCount;
    uint8_t* m_palette;
    int32_t m_imageSize;
    uint8_t* m_pixels;
    int32_t m_rowSize;
    uint8_t* m_dibHeader; // information header and palette, owned
    DIBSectionInfo m_dibInfo;
    uint8_t* m_dibBits;
};
