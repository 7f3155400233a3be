/*
 * Tests how texture pages are named, shared, loaded, released and drawn, using small image files
 * written by the tests. Adding a page registers its name and options; LoadPending or EnsureLoaded
 * later finds the file and creates the texture, so options can change and files can be written in
 * between. Pictures have known colours, which are checked on the rendered target or in locked
 * texture levels, while bindings are checked through the device's texture cache. File mode,
 * current catalog, log sink and global heap are shared by the whole process, so a test that
 * changes one resets it before it ends.
 */
#include "render/textures/TextureManager.h"

#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Core/files/BMPHandler.h"
#include "Tessaro3/Core/files/Catalog.h"
#include "Tessaro3/Core/files/FileCache2.h"
#include "Tessaro3/Core/files/Files.h"
#include "Tessaro3/Core/files/FilingSystem.h"
#include "Tessaro3/Core/memory/LinearBuffer.h"
#include "support/devices/DeviceFixtures.h"
#include "support/devices/TextureFiles.h"
#include "support/files/LooseFileFolder.h"

// Its implementation is in tests/support/devices/StbImageWrite.cpp.
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

// Builds a PNG of one colour in memory. The packed ARGB value is split into the R, G, B, A byte
// order the encoder expects, so 0x80FF0000 becomes FF 00 00 80. The callback appends, so the
// output may arrive in pieces.
ImageBytes PNG32(int width, int height, uint32_t argb)
{
    std::vector<uint8_t> rgba;
    for (int i = 0; i < width * height; ++i)
        rgba.insert(rgba.end(),
                    {uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(argb >> 24)});
    ImageBytes out;
    stbi_write_png_to_func(
        [](void* context, void* data, int size)
        {
            ImageBytes* o = static_cast<ImageBytes*>(context);
            o->insert(o->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        },
        &out, width, height, 4, rgba.data(), width * 4);
    return out;
}

bool WriteBMP24(const std::string& path, int32_t width, int32_t height, uint8_t r, uint8_t g, uint8_t b)
{
    std::vector<uint8_t> bgr;
    for (int32_t i = 0; i < width * height; ++i)
        bgr.insert(bgr.end(), {b, g, r});
    BMPHandler writer;
    return writer.Create(width, height, 1, bgr.data(), nullptr, 24, 0) && writer.WriteBMP(path.c_str());
}

// Collects log reports as "where: text" lines. The static sink finds its object through the
// context pointer, so the object must stay alive until the previous sink is restored.
struct Captured
{
    std::vector<std::string> lines;
    // Errors and warnings only: the catalog's notes are not reports.
    static void Sink(LogSeverity severity, const char* where, const char* text, void* context)
    {
        if (severity != LogSeverity::Info)
            static_cast<Captured*>(context)->lines.push_back(std::string(where) + ": " + text);
    }
};

class TextureManagerTest : public HeadlessRenderTest
{
protected:
    std::string In(const char* name) const { return folder.Path() + "/" + name; }

    LooseFileFolder folder{"textures"};
    CTextureManager textures;
};

TEST_F(TextureManagerTest, PagesAreSharedByNameAndReleasedByCount)
{
    ASSERT_EQ(textures.GetPageCount(), 1);
    EXPECT_STREQ(textures.GetPage(0)->GetName(), "Default");

    // Both names lose their extension and are compared without regard to case, so the second call
    // returns the first page with its count raised to 2. The key is made from the file part alone,
    // "stone", without the folder.
    CTexturePage* a = textures.AddTexture("Maps\\Stone.bmp", 0x01);
    CTexturePage* b = textures.AddTexture("maps\\STONE.png", 0x08);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->GetReferenceCount(), 2);
    EXPECT_EQ(a->GetOptions(), 0x01u); // the second call's flags are ignored
    EXPECT_STREQ(a->GetName(), "Maps\\Stone");
    EXPECT_EQ(a->GetNameKey(), HashStringNoCase("stone"));
    EXPECT_EQ(textures.FindById(HashStringNoCase("Stone")), a);
    EXPECT_EQ(textures.GetPage(1), a);
    EXPECT_EQ(textures.GetPage(2), nullptr);
    EXPECT_EQ(textures.HasNewPages(), 1);

    // The character-catalog switch marks every page handed out.
    textures.SetCharacterCatalog(1);
    CTexturePage* c = textures.AddTexture("Soldier", 0);
    // A third reference to the stone page. The switch marks it even though a repeated call's own
    // flags are ignored.
    EXPECT_EQ(textures.AddTexture("maps\\stone", 0), a);
    textures.SetCharacterCatalog(0);
    EXPECT_EQ(c->GetOptions() & CTexturePage::OPTION_CHARACTER_CATALOG,
              CTexturePage::OPTION_CHARACTER_CATALOG);
    EXPECT_EQ(a->GetOptions() & CTexturePage::OPTION_CHARACTER_CATALOG,
              CTexturePage::OPTION_CHARACTER_CATALOG);

    // Three additions need three releases: after two, the page still stands beside "Default" and
    // "Soldier". The third removes it, and the later page moves down from index 2 to 1.
    textures.RemoveTexture(a);
    textures.RemoveTexture(a);
    EXPECT_EQ(textures.GetPageCount(), 3);
    textures.RemoveTexture(a);
    EXPECT_EQ(textures.GetPageCount(), 2);
    EXPECT_EQ(textures.GetPage(1), c);
    // Made anew after its last release.
    CTexturePage* again = textures.AddTexture("Maps\\Stone", 0x100);
    EXPECT_EQ(again->GetReferenceCount(), 1);
    EXPECT_EQ(again->GetOptions(), 0x100u);

    // Building catalogs, a page outlives its last release.
    InitialiseFileCachesMode(FILEMODE_BUILD);
    // In build mode the release leaves the page and its count of 1 alone. The mode is global, so
    // it is set back at once.
    textures.RemoveTexture(again);
    InitialiseFileCachesMode(0);
    EXPECT_EQ(textures.GetPage(2), again);
    EXPECT_EQ(again->GetReferenceCount(), 1);

    // "Default" stays page 0 whatever its callers release.
    textures.RemoveTexture(textures.GetPage(0));
    textures.RemoveTexture(textures.GetPage(0));
    EXPECT_STREQ(textures.GetPage(0)->GetName(), "Default");
}

TEST_F(TextureManagerTest, BatchLoadsAMixedSetThroughTheGlobalHeap)
{
    ASSERT_TRUE(WriteBMP24(In("Brick.bmp"), 8, 4, 200, 40, 10));
    ASSERT_TRUE(WriteImageFile(In("Glass.png"), PNG32(4, 4, 0x80FF0000)));
    ASSERT_TRUE(WriteImageFile(In("Smoke.tga"), TGA32(4, 2, 0x4000FF00)));
    ASSERT_TRUE(WriteImageFile(In("Ground.dds"), DDSBlock("DXT1", false, 0x07E0)));
    ASSERT_TRUE(WriteImageFile(In("Fire.dds"), DDSBlock("DXT5", false, 0xF800)));
    // Both a ".dds" and a ".png": the ".dds" is found first.
    ASSERT_TRUE(WriteImageFile(In("Both.png"), PNG32(2, 2, 0xFFFFFFFF)));
    ASSERT_TRUE(WriteImageFile(In("Both.dds"), DDS565(8, 1, 0x001F)));

    CLinearBuffer heap(1 << 20, "Global Heap");
    g_pGlobalHeap = &heap;
    // A block is taken first so that the level to return to is not zero: loading has to give back
    // its own memory and leave this block in place.
    heap.Alloc(100, 4);
    const int32_t used = heap.GetUsed();

    struct Entry
    {
        const char* name;
        int32_t kind, width, height, alpha;
    };
    // The extension asked for does not decide the file: "Smoke.xyz" loads the ".tga", and
    // "Both.png" loads the ".dds", which is 8 x 8 where the PNG is 2 x 2.
    const Entry entries[] = {
        {"Brick.bmp", CTexturePage::KIND_BMP, 8, 4, 0}, {"Glass", CTexturePage::KIND_PNG, 4, 4, 1},
        {"Smoke.xyz", CTexturePage::KIND_TGA, 4, 2, 1}, {"Ground", CTexturePage::KIND_DDS, 4, 4, 0},
        {"Fire", CTexturePage::KIND_DDS, 4, 4, 1},      {"Both.png", CTexturePage::KIND_DDS, 8, 8, 0},
    };
    std::vector<CTexturePage*> pages;
    for (const Entry& e : entries)
        pages.push_back(textures.AddTexture(In(e.name).c_str(), 0));
    for (CTexturePage* page : pages)
        EXPECT_EQ(page->GetTexture(), nullptr); // nothing is loaded when added

    int32_t steps = 0;
    // The lambda captures nothing, so it can turn into a plain function pointer. It reaches the
    // local counter through this static pointer, which is set again on each run.
    static int32_t* s_steps;
    s_steps = &steps;
    textures.LoadPending([](void*, int32_t, int32_t, int32_t) { ++*s_steps; }, 0);
    // The heap is a local object, so the global pointer is cleared before the heap goes out of
    // scope.
    g_pGlobalHeap = nullptr;

    EXPECT_EQ(heap.GetUsed(), used); // every image went back to the heap
    EXPECT_EQ(textures.HasNewPages(), 0);
    EXPECT_EQ(steps, 3); // after the first page, then after every second
    EXPECT_EQ(textures.GetPage(0)->GetTexture(), nullptr);
    for (size_t i = 0; i < pages.size(); ++i)
    {
        SCOPED_TRACE(entries[i].name);
        ASSERT_NE(pages[i]->GetTexture(), nullptr);
        EXPECT_EQ(pages[i]->GetKind(), entries[i].kind);
        EXPECT_EQ(pages[i]->GetWidth(), entries[i].width);
        EXPECT_EQ(pages[i]->GetHeight(), entries[i].height);
        EXPECT_EQ(pages[i]->HasAlpha(), entries[i].alpha);
    }

    // The BMP page draws as its colour (5-6-5 of 200, 40, 10).
    device.SetZEnable(0);
    device.SetRenderMode(1);
    device.SetClearColour(0xFF000000);
    device.Clear(1);
    pages[0]->DrawRect(10, 10, 42, 26, 0.0f, 0.0f, 1.0f, 1.0f, 0xFFFFFFFF);
    // The comparison needs a tolerance because 5-6-5 storage loses low bits: red 200 is cut to 200
    // / 8 = 25 of 31, which reads back as about 206. The point (20, 20) lies inside the rectangle
    // and (50, 20) to the right of it.
    EXPECT_TRUE(ColourNear(Pixel(20, 20) & 0xFFFFFF, 0xC82808, 8)) << std::hex << Pixel(20, 20);
    EXPECT_EQ(Pixel(50, 20) & 0xFFFFFF, 0u);
    EXPECT_EQ(device.GetRenderStateCacheEntry(D3DRS_FOGENABLE), 0u);

    EXPECT_EQ(pages[1]->SetToStage(1), 2);
    EXPECT_EQ(device.GetTextureCacheEntry(1), reinterpret_cast<uintptr_t>(pages[1]->GetTexture()));
    device.SetTexture(1, nullptr);
    // The device's projected-texture path binds real pages by itself.
    device.SetRenderMode(1);
    // Read before the call, because the projected texture is expected in the stage with this
    // index.
    const int32_t stage = device.GetStageCount();
    device.SetupProjectedTexture(pages[3], D3DVECTOR{0, 10, 0}, D3DVECTOR{0, 0, 0}, 1.0f, 100.0f);
    EXPECT_EQ(device.GetTextureCacheEntry(stage), reinterpret_cast<uintptr_t>(pages[3]->GetTexture()));
    device.SetTexture(stage, nullptr);
}

TEST_F(TextureManagerTest, PalettisedPicturesAndAlphaMapsFromBitmaps)
{
    // An 8-bit picture: every pixel palette entry 2 (blue 10, green 20, red 230).
    std::vector<uint8_t> palette(256 * 4, 0);
    // Palette entries are four bytes, starting blue, green, red. The other entries stay black, so
    // a wrong index would show as black when the page is drawn.
    palette[2 * 4 + 0] = 10;
    palette[2 * 4 + 1] = 20;
    palette[2 * 4 + 2] = 230;
    std::vector<uint8_t> indices(8 * 4, 2);
    BMPHandler writer;
    ASSERT_TRUE(writer.Create(8, 4, 1, indices.data(), palette.data(), 8, 0));
    ASSERT_TRUE(writer.WriteBMP(In("Sign.bmp").c_str()));
    // A 24-bit picture made into an alpha map: a left half of (0x10, 0x02,
    // 0x40) and a black right half.
    std::vector<uint8_t> bgr(4 * 2 * 3, 0);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 2; ++x)
        {
            // The three values share no bits, so a channel left out would show: without 0x10 the
            // alpha would be 0x42 instead of 0x52. Both rows are alike, so their order does not
            // matter.
            uint8_t* p = &bgr[size_t(y * 4 + x) * 3];
            p[0] = 0x40;
            p[1] = 0x02;
            p[2] = 0x10;
        }
    BMPHandler mask;
    ASSERT_TRUE(mask.Create(4, 2, 1, bgr.data(), nullptr, 24, 0));
    ASSERT_TRUE(mask.WriteBMP(In("Mask.bmp").c_str()));

    CTexturePage* sign = textures.AddTexture(In("Sign.bmp").c_str(), 0);
    CTexturePage* alpha = textures.AddTexture(In("Mask").c_str(), CTexturePage::OPTION_ALPHA_MAP);
    textures.LoadPending(nullptr, 0);
    ASSERT_NE(sign->GetTexture(), nullptr);
    EXPECT_GE(sign->GetPalette(), 0);
    EXPECT_EQ(sign->GetKind(), CTexturePage::KIND_BMP);
    ASSERT_NE(alpha->GetTexture(), nullptr);
    EXPECT_EQ(alpha->GetWidth(), 4);

    auto* texture = static_cast<IDirect3DTexture9*>(alpha->GetTexture());
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    const uint8_t* row = static_cast<const uint8_t*>(locked.pBits);
    EXPECT_EQ(LoadLE32(row), 0x52000000u); // 0x10 | 0x02 | 0x40, black
    EXPECT_EQ(LoadLE32(row + 12), 0x00000000u);
    texture->UnlockRect(0);

    // The palettised page draws in its palette's colour.
    device.SetZEnable(0);
    device.SetRenderMode(1);
    device.SetClearColour(0xFF000000);
    device.Clear(1);
    sign->DrawRect(0, 0, 64, 32, 0.0f, 0.0f, 1.0f, 1.0f, 0xFFFFFFFF);
    EXPECT_TRUE(ColourNear(Pixel(30, 15) & 0xFFFFFF, 0xE6140A, 8)) << std::hex << Pixel(30, 15);
}

TEST_F(TextureManagerTest, AMipMappedFlatDDSIsNotACubeMap)
{
    // A 16 x 16 picture with a full chain has five levels: 16, 8, 4, 2 and 1. More than one level
    // must not be taken for the faces of a cube.
    ASSERT_TRUE(WriteImageFile(In("Flat.dds"), DDS565(16, 5, 0x1234)));
    ASSERT_TRUE(WriteImageFile(In("Sky.dds"), DDSBlock("DXT1", true, 0x001F)));
    CTexturePage* flat = textures.AddTexture(In("Flat").c_str(), CTexturePage::OPTION_MIPMAPS);
    CTexturePage* sky = textures.AddTexture(In("Sky").c_str(), CTexturePage::OPTION_CUBE_MAP);
    // A flat file clears the cube option a caller gave; a cube file sets it.
    flat->AddOptions(CTexturePage::OPTION_CUBE_MAP);
    sky->SetOptions(1, 4, 0);
    textures.LoadPending(nullptr, 0);

    ASSERT_NE(flat->GetTexture(), nullptr);
    EXPECT_EQ(flat->GetTexture()->GetType(), D3DRTYPE_TEXTURE);
    EXPECT_EQ(flat->GetOptions() & CTexturePage::OPTION_CUBE_MAP, 0u);
    EXPECT_EQ(flat->GetTexture()->GetLevelCount(), 5u);
    ASSERT_NE(sky->GetTexture(), nullptr);
    EXPECT_EQ(sky->GetTexture()->GetType(), D3DRTYPE_CUBETEXTURE);
    EXPECT_EQ(sky->GetOptions() & CTexturePage::OPTION_CUBE_MAP, CTexturePage::OPTION_CUBE_MAP);
    EXPECT_EQ(sky->GetWidth(), 4);
    EXPECT_EQ(sky->GetHeight(), 4);
}

// Reads the first texel of one mip level. The page must hold a flat texture in an uncompressed
// 16-bit format, since the cast is unchecked and two bytes are read. A failed lock gives 0xDEAD,
// which equals none of the values expected below.
uint16_t LevelTexel(CTexturePage* page, uint32_t level)
{
    auto* texture = static_cast<IDirect3DTexture9*>(page->GetTexture());
    D3DLOCKED_RECT locked;
    if (FAILED(texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY)))
        return 0xDEAD;
    const uint16_t texel = LoadLE16(static_cast<const uint8_t*>(locked.pBits));
    texture->UnlockRect(level);
    return texel;
}

TEST_F(TextureManagerTest, DetailMapsFadeTheirMipLevels)
{
    // Black towards white (modulate detail) and white towards black (add).
    ASSERT_TRUE(WriteImageFile(In("DetailA.dds"), DDS565(32, 6, 0x0000)));
    ASSERT_TRUE(WriteImageFile(In("DetailB.dds"), DDS565(32, 6, 0xFFFF)));
    CTexturePage* towardsWhite = textures.AddTexture(In("DetailA").c_str(), CTexturePage::OPTION_MIPMAPS);
    CTexturePage* towardsBlack = textures.AddTexture(In("DetailB").c_str(), CTexturePage::OPTION_MIPMAPS);
    // The fade starts at level 1 and runs over 4 levels, so it is complete at level 5. It is set
    // before LoadPending, which creates the faded levels.
    towardsWhite->SetOptions(1, 4, CTexturePage::OPTION_FADE_WHITE);
    towardsBlack->SetOptions(1, 4, CTexturePage::OPTION_FADE_BLACK);
    textures.LoadPending(nullptr, 0);
    ASSERT_NE(towardsWhite->GetTexture(), nullptr);
    ASSERT_EQ(towardsWhite->GetTexture()->GetLevelCount(), 6u);

    // Level 0 and the start level stay; level 2 moves a quarter of the way
    // (31 x 0.25 = 7.75 -> 7, 63 x 0.25 = 15.75 -> 15); level 5 all the way.
    EXPECT_EQ(LevelTexel(towardsWhite, 0), 0x0000);
    EXPECT_EQ(LevelTexel(towardsWhite, 1), 0x0000);
    EXPECT_EQ(LevelTexel(towardsWhite, 2), uint16_t(7 << 11 | 15 << 5 | 7));
    EXPECT_EQ(LevelTexel(towardsWhite, 5), 0xFFFF);
    EXPECT_EQ(LevelTexel(towardsBlack, 0), 0xFFFF);
    // Level 3 is two of the four steps along, so white has fallen by half: 31 x 0.5 = 15.5 is cut
    // to 15, and 63 x 0.5 = 31.5 to 31.
    EXPECT_EQ(LevelTexel(towardsBlack, 3), uint16_t(15 << 11 | 31 << 5 | 15));
    EXPECT_EQ(LevelTexel(towardsBlack, 5), 0x0000);
}

TEST_F(TextureManagerTest, AMissingTextureIsReportedOnceAndDrawsAsDefault)
{
    Captured log;
    const LogSinkBinding previous = LogSetSink(Captured::Sink, &log);
    CTexturePage* lost = textures.AddTexture(In("Nowhere.bmp").c_str(), 0);
    // Added before its file is written: the search happens at loading, not here.
    CTexturePage* found = textures.AddTexture(In("Here").c_str(), 0);
    // Found but not an image: reported once too, naming the file.
    ASSERT_TRUE(WriteImageFile(In("Broken.dds"), ImageBytes{'D', 'D', 'S', ' ', 1, 2, 3}));
    CTexturePage* broken = textures.AddTexture(In("Broken").c_str(), 0);
    ASSERT_TRUE(WriteImageFile(In("Here.tga"), TGA32(2, 2, 0xFFFFFFFF)));
    textures.LoadPending(nullptr, 0);
    // Both pages already failed in LoadPending, so these calls must add no further report.
    textures.EnsureLoaded(lost);
    textures.EnsureLoaded(lost);
    textures.EnsureLoaded(broken);
    LogSetSink(previous.sink, previous.context);

    EXPECT_EQ(lost->GetTexture(), nullptr);
    EXPECT_EQ(broken->GetTexture(), nullptr);
    EXPECT_NE(found->GetTexture(), nullptr);
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_NE(log.lines[1].find("Broken.dds"), std::string::npos) << log.lines[1];
    EXPECT_NE(log.lines[0].find("Nowhere"), std::string::npos) << log.lines[0];
    EXPECT_NE(log.lines[0].find(".dds"), std::string::npos) << log.lines[0];
    // Bound, it leaves the stage as "Default" does: without texture.
    found->SetToStage(0);
    lost->SetToStage(0);
    EXPECT_EQ(device.GetTextureCacheEntry(0), uintptr_t(0));
}

// A picture declared larger than the device's largest texture is refused
// before it is decoded, with the file's name and the reason, once.
TEST_F(TextureManagerTest, APictureLargerThanTheDeviceAllowsIsRefusedByName)
{
    ASSERT_TRUE(WriteImageFile(In("Huge.png"), GreyPNG(21507, 551)));
    Captured log;
    const LogSinkBinding previous = LogSetSink(Captured::Sink, &log);
    CTexturePage* huge = textures.AddTexture(In("Huge").c_str(), 0);
    textures.LoadPending(nullptr, 0);
    textures.EnsureLoaded(huge);
    LogSetSink(previous.sink, previous.context);
    EXPECT_EQ(huge->GetTexture(), nullptr);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find(
                  "Huge.png declares a 21507 x 551 picture, larger than the device's largest texture"),
              std::string::npos)
        << log.lines[0];
}

// A section file of its own, opened through the file layer.
class SectionFile
{
public:
    // Opens the file only if writing it worked; callers check the handle for null. The object owns
    // the handle and closes it at the end of its scope, so the same path can be written again
    // afterwards.
    SectionFile(const std::string& path, const ImageBytes& bytes)
    {
        ok = WriteImageFile(path, bytes);
        file = ok ? FileOpen(path.c_str(), 0) : nullptr;
    }
    ~SectionFile()
    {
        if (file)
            FileClose(file);
    }
    bool ok;
    CFileCache2* file;
};

// Builds a section from a four-byte tag, a 32-bit count and, for each name, a zero word and a
// 64-byte field. The count is written as given and need not match the names, which lets tests make
// faulty sections. Names are cut at 63 characters so that the field still ends in zero.
ImageBytes TexlSection(const char* tag, int32_t count, const std::vector<std::string>& names)
{
    ImageBytes b(tag, tag + 4);
    PutLE32(b, uint32_t(count));
    for (const std::string& name : names)
    {
        PutLE32(b, 0);
        char field[64] = {};
        std::snprintf(field, sizeof field, "%s", name.c_str());
        b.insert(b.end(), field, field + 64);
    }
    return b;
}

TEST_F(TextureManagerTest, TexlAddsItsNamesAndRefusesBadSections)
{
    {
        // "Default" is already page 0, so three names add just two pages. The extension is dropped
        // here too, and the new pages ask for mip levels.
        SectionFile s(In("a.evo"), TexlSection("TEXL", 3, {"Default", "Walls\\Brick.dds", "Roof"}));
        ASSERT_NE(s.file, nullptr);
        EXPECT_EQ(textures.ReadTEXL(s.file), 1);
    }
    ASSERT_EQ(textures.GetPageCount(), 3);
    EXPECT_STREQ(textures.GetPage(1)->GetName(), "Walls\\Brick");
    EXPECT_EQ(textures.GetPage(1)->GetOptions(), CTexturePage::OPTION_MIPMAPS);
    EXPECT_STREQ(textures.GetPage(2)->GetName(), "Roof");

    Captured log;
    const LogSinkBinding previous = LogSetSink(Captured::Sink, &log);
    struct Case
    {
        const char* what;
        ImageBytes bytes;
    };
    // Each section breaks one rule and is refused with 0 and one report. The count of 4 would need
    // 8 + 4 x 68 = 280 bytes where the section has 76, and the last section ends after one of the
    // four count bytes.
    const Case cases[] = {
        {"wrong tag", TexlSection("MATL", 1, {"Roof"})},
        {"count beyond the section", TexlSection("TEXL", 4, {"Roof"})},
        {"negative count", TexlSection("TEXL", -1, {})},
        {"no count", ImageBytes{'T', 'E', 'X', 'L', 1}},
    };
    for (const Case& c : cases)
    {
        SectionFile s(In("b.evo"), c.bytes);
        ASSERT_NE(s.file, nullptr);
        EXPECT_EQ(textures.ReadTEXL(s.file), 0) << c.what;
    }
    LogSetSink(previous.sink, previous.context);
    EXPECT_EQ(log.lines.size(), std::size(cases));
    EXPECT_NE(log.lines[0].find("TEXL section not found in .EVO file"), std::string::npos);
    EXPECT_EQ(textures.GetPageCount(), 3);
}

// A plain catalog of the named files.
bool WriteCatalog(const std::string& path, const std::vector<std::pair<std::string, ImageBytes>>& files)
{
    // Static, so it still holds the last call's entries and has to be cleared. The number of files
    // must not exceed CATALOG_MAX_ENTRIES.
    static CatalogEntry entries[CATALOG_MAX_ENTRIES];
    std::memset(entries, 0, sizeof entries);
    // Room for the header is left in front and filled last, once the offsets are known. An offset
    // is the size before its file is appended, so the first file starts at CATALOG_HEADER_BYTES
    // and the next directly behind it.
    ImageBytes bytes(CATALOG_HEADER_BYTES, 0);
    for (size_t i = 0; i < files.size(); ++i)
    {
        entries[i] = CatalogEntry{HashStringNoCase(files[i].first.c_str()), uint32_t(bytes.size()),
                                  uint32_t(files[i].second.size())};
        bytes.insert(bytes.end(), files[i].second.begin(), files[i].second.end());
    }
    BuildCatalogHeader(entries, bytes.data());
    return WriteImageFile(path, bytes);
}

TEST_F(TextureManagerTest, CharacterPagesComeFromTheCharacterCatalog)
{
    ASSERT_TRUE(WriteCatalog(In("mission.dat"), {{"Brick.tga", TGA32(2, 2, 0xFFFFFFFF)}}));
    ASSERT_TRUE(WriteCatalog(In("chardata.dat"), {{"Soldier.tga", TGA32(4, 4, 0xFFFFFFFF)},
                                                  {"Helmet.dds", DDSBlock("DXT1", false, 0)}}));
    InitialiseFileCachesMode(FILEMODE_READ_CATALOGS);
    // The character catalog is opened and closed again before the level's catalog becomes current.
    // Pages can still be loaded from it afterwards, as the soldier and the helmet show.
    ASSERT_EQ(OpenCatalog(CATALOG_CHARACTER_ID, In("chardata.dat").c_str(), 0, 0), 1);
    CloseCatalog();
    ASSERT_EQ(OpenCatalog(1, In("mission.dat").c_str(), 0, 0), 1);

    CTexturePage* brick = textures.AddTexture("Levels\\Brick", 0);
    // Not in the level's catalog: tried again in the character catalog.
    CTexturePage* soldier = textures.AddTexture("Chars\\Soldier", 0);
    textures.SetCharacterCatalog(1);
    CTexturePage* helmet = textures.AddTexture("Chars\\Helmet", 0);
    textures.SetCharacterCatalog(0);
    CTexturePage* lost = textures.AddTexture("Chars\\Nowhere", 0);
    Captured log;
    const LogSinkBinding previous = LogSetSink(Captured::Sink, &log);
    // The soldier is missed in the level's catalog and found in the character catalog, which also
    // sets its option. That first miss must not be reported.
    textures.LoadPending(nullptr, 0);
    LogSetSink(previous.sink, previous.context);

    // Only the page found in neither catalog is reported.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("Nowhere"), std::string::npos);
    EXPECT_EQ(lost->GetTexture(), nullptr);
    EXPECT_NE(brick->GetTexture(), nullptr);
    ASSERT_NE(soldier->GetTexture(), nullptr);
    EXPECT_EQ(soldier->GetWidth(), 4);
    EXPECT_NE(helmet->GetTexture(), nullptr);
    EXPECT_EQ(soldier->GetOptions() & CTexturePage::OPTION_CHARACTER_CATALOG,
              CTexturePage::OPTION_CHARACTER_CATALOG);
    EXPECT_EQ(brick->GetOptions() & CTexturePage::OPTION_CHARACTER_CATALOG, 0u);
    // The level's catalog is current again.
    EXPECT_EQ(GetCurrentCatalogId(), 1);
    CloseCatalog();
    InitialiseFileCachesMode(0);
}

TEST_F(TextureManagerTest, PurgeDeletesEveryPage)
{
    ASSERT_TRUE(WriteImageFile(In("P.tga"), TGA32(2, 2, 0xFFFFFFFF)));
    CTexturePage* page = textures.AddTexture(In("P").c_str(), 0);
    textures.EnsureLoaded(page);
    ASSERT_NE(page->GetTexture(), nullptr);
    page->SetToStage(0);
    // Unlike RemoveTexture, this removes "Default" as well and leaves no page at all. The page
    // pointer must not be used after this call.
    textures.Purge();
    EXPECT_EQ(textures.GetPageCount(), 0);
    EXPECT_EQ(textures.GetPage(0), nullptr);
    // The stage no longer holds the released texture.
    EXPECT_EQ(device.GetTextureCacheEntry(0), uintptr_t(0));
}

} // namespace
