#include "render/textures/SurfaceManager.h"

#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Base/TextScan.h"
#include "Tessaro3/Core/files/Files.h"
#include "Tessaro3/Core/files/FilingSystem.h"
#include "Tessaro3/Core/geometry/BSPTree.h"
#include "Tessaro3/Core/memory/LinearBuffer.h"
#include "render/textures/TextureManager.h"
#include "sound/SoundBank.h"
#include "sound/SoundManager.h"
#include "support/LogCapture.h"
#include "support/files/CheckoutPaths.h"
#include "support/files/LooseFileFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace
{

const IdNameEntry kImageNames[] = {{4, "IMAGE_DUST"}, {9, "IMAGE_SPARK"}, {0, nullptr}};

void ReadText(CSurfaceManager& surfaces, const std::string& text)
{
    std::string copy = text;
    char* cursor = copy.data();
    EXPECT_EQ(surfaces.Read(&cursor, 0), 1);
}

std::string Pack(const char* name)
{
    return BinaryDir() + "/gamedata/" + name;
}

// The demo pack's tables, written by the surface tool, read back.
TEST(SurfaceManagerTest, TheToolsTablesReadBack)
{
    InitialiseFileCachesMode(0);
    SetUseSearchPaths(0);
    CLinearBuffer heap(65536, "Global Heap");
    char* text = nullptr;
    int32_t length = 0;
    ASSERT_EQ(loadFile(Pack("Default.spl").c_str(), &text, &length, &heap, MEMCAT_DEFAULT), 1);

    CSurfaceManager surfaces;
    ASSERT_EQ(surfaces.GetSurfaceCount(), 1); // the default record
    surfaces.SetImageNames(kImageNames);
    char* cursor = text;
    ASSERT_EQ(surfaces.Read(&cursor, 0), 1);
    surfaces.ArrayFromList(0);
    ASSERT_EQ(surfaces.GetSurfaceCount(), 8);
    EXPECT_EQ(surfaces.IsArrayValid(), 1);
    EXPECT_EQ(surfaces.IsModified(), 0);

    const _SURFACEPROP* concrete = surfaces.Find(1);
    ASSERT_NE(concrete, nullptr);
    EXPECT_EQ(concrete->m_Colours[0], 0xFFA0A0A0u);
    EXPECT_EQ(concrete->m_Colours[4], 0xFF606060u);
    EXPECT_FLOAT_EQ(concrete->m_MaterialValue, 1.0f);
    EXPECT_EQ(concrete->m_MaterialFlags, 0u);
    EXPECT_EQ(concrete->m_Flags, 0x5B2u); // 0x10: it takes footprints
    // Solid for every mover: no collision class bit (0x4, 0x8, 0x10).
    EXPECT_EQ(concrete->m_CollisionFlags, 0x2u);
    EXPECT_STREQ(concrete->m_SoundBankName, "Concrete");
    EXPECT_EQ(concrete->m_Values[0], 1);
    EXPECT_EQ(concrete->m_Effect.m_ImageCount, 2);
    EXPECT_EQ(concrete->m_Effect.m_ImageIds[0], 4);
    EXPECT_EQ(concrete->m_Effect.m_ImageIds[1], -1); // not in the image-name table
    EXPECT_EQ(concrete->m_Effect.m_ImageColours[0], 0xC0A0A0A0u);
    EXPECT_EQ(concrete->m_Effect.m_Flags, 1);
    EXPECT_EQ(concrete->m_Effect.m_MinCount, 3);
    EXPECT_EQ(concrete->m_Effect.m_MaxCount, 6);
    EXPECT_FLOAT_EQ(concrete->m_Effect.m_SpeedStraight, 4.0f);
    EXPECT_FLOAT_EQ(concrete->m_Effect.m_Speed45, 2.0f);
    EXPECT_FLOAT_EQ(concrete->m_Effect.m_SizeLow, 0.5f);
    EXPECT_FLOAT_EQ(concrete->m_Effect.m_SizeHigh, 1.5f);
    EXPECT_EQ(surfaces.Find(2)->m_Effect.m_ImageIds[0], 9);
    // The yard's earth raises dust (0x40) where the concrete does not.
    EXPECT_EQ(surfaces.Find(7)->m_Flags, 0x5F2u);
    // Material value 0 starts the derived flags at 1 and adds 0x40 to 0x2.
    EXPECT_EQ(surfaces.Find(3)->m_CollisionFlags, 0x1u | 0x2u | 0x40u | 0x10u);
    // Both invisible names, in any letter case.
    EXPECT_EQ(surfaces.Find(4)->m_Flags, 0x10000u);
    EXPECT_EQ(surfaces.Find(4)->m_CollisionFlags, 0x100u);
    EXPECT_EQ(surfaces.Find(5)->m_Flags, 0x10000u);
    EXPECT_EQ(surfaces.Find(5)->m_CollisionFlags, 0x180u);
    // Ids are 9 bits.
    EXPECT_EQ(surfaces.Find(512 + 3), surfaces.Find(3));
    // Wood: solid for every mover; then the yard's earth.
    ASSERT_NE(surfaces.Find(6), nullptr);
    ASSERT_NE(surfaces.Find(7), nullptr);
    EXPECT_EQ(surfaces.Find(8), nullptr);

    CTextureManager textures;
    const int32_t used = heap.GetUsed();
    ASSERT_EQ(surfaces.ReadDecals(Pack("Default.sdl").c_str(), &textures, CSurfaceManager::LEVEL_DECAL_KINDS,
                                  &heap),
              1);
    EXPECT_EQ(heap.GetUsed(), used); // the decal text went back to the heap
    EXPECT_EQ(surfaces.GetDecalKinds(), 21);
    EXPECT_EQ(surfaces.GetDecal(0, 0)->m_pPage, nullptr);
    const SurfaceDecal* hole = surfaces.GetDecal(1, 1);
    ASSERT_NE(hole->m_pPage, nullptr);
    EXPECT_STREQ(hole->m_pPage->GetName(), "data\\Textures\\BulletHole");
    EXPECT_EQ(hole->m_pPage->GetOptions(), CTexturePage::OPTION_MIPMAPS);
    EXPECT_FLOAT_EQ(hole->m_Value, 4.0f);
    EXPECT_EQ(surfaces.GetDecal(2, 0)->m_pPage, surfaces.GetDecal(1, 0)->m_pPage);
    EXPECT_EQ(surfaces.GetDecal(2, 0)->m_pPage->GetReferenceCount(), 16);
    EXPECT_EQ(surfaces.GetDecal(2, 5)->m_pPage, nullptr);
    // The rifle with a grenade launcher (weapon class 14) leaves holes too.
    EXPECT_EQ(surfaces.GetDecal(1, 14)->m_pPage, hole->m_pPage);
    EXPECT_EQ(surfaces.GetDecal(1, 20)->m_pPage, nullptr);
    // A table with fewer rows than surfaces leaves the later ones without decals.
    EXPECT_EQ(surfaces.GetDecal(3, 0)->m_pPage, nullptr);
    EXPECT_EQ(surfaces.GetDecal(5, 0)->m_Value, 0.0f);
    EXPECT_EQ(surfaces.GetDecal(6, 0)->m_pPage, nullptr);
    EXPECT_EQ(surfaces.GetDecal(7, 0)->m_pPage, nullptr);
    EXPECT_EQ(surfaces.GetDecal(8, 0), nullptr);
    EXPECT_EQ(surfaces.GetDecal(1, 21), nullptr);
    EXPECT_EQ(textures.GetPageCount(), 2);

    // A missing table keeps the one read before.
    EXPECT_EQ(surfaces.ReadDecals("NoSuchTable.sdl", &textures, 21, &heap), 0);
    EXPECT_EQ(surfaces.GetDecal(1, 1)->m_pPage, hole->m_pPage);
    SetUseSearchPaths(1);
}

// Row and decal counts far beyond the text: the read ends with the text and
// keeps what it held.
TEST(SurfaceManagerTest, DecalCountsBeyondTheTextEndWithIt)
{
    LooseFileFolder folder("decals");
    const std::string path = folder.Path() + "/Short.sdl";
    {
        std::FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fputs("0 2147483647 2147483647\n\"data\\Textures\\Scorch\" 0.5\n", out);
        std::fclose(out);
    }
    CSurfaceManager surfaces;
    ReadText(surfaces, "SURFACES 4\n2\n"
                       "\"Grass\" 0 ff00ff00 0 0 0 0 0.5 0 2  1 2 3 4 5 6 7 8 9 10\n"
                       "\"Mud\" 0 ff402010 0 0 0 0 1.0 0 0  0 0 0 0 0 0 0 0 0 0\n");
    CTextureManager textures;
    CLinearBuffer heap(65536, "Global Heap");
    ASSERT_EQ(surfaces.ReadDecals(path.c_str(), &textures, CSurfaceManager::LEVEL_DECAL_KINDS, &heap), 1);
    ASSERT_NE(surfaces.GetDecal(0, 0)->m_pPage, nullptr);
    EXPECT_STREQ(surfaces.GetDecal(0, 0)->m_pPage->GetName(), "data\\Textures\\Scorch");
    EXPECT_FLOAT_EQ(surfaces.GetDecal(0, 0)->m_Value, 0.5f);
    EXPECT_EQ(surfaces.GetDecal(0, 1)->m_pPage, nullptr);
    EXPECT_EQ(surfaces.GetDecal(1, 0)->m_pPage, nullptr);
}

// An impact-image count far past the text ends with the text; the images
// read are kept.
TEST(SurfaceManagerTest, ImpactImageCountsBeyondTheTextEndWithIt)
{
    CSurfaceManager surfaces;
    LogCapture log;
    ReadText(surfaces, "SURFACES 5\n1\n"
                       "\"Stone\" 0 ff00ff00 0 0 0 0 0.5 0 1024 \"Stone\" 1 2 3 4 5 6 7 8 9 10\n"
                       "2147483647 \"chip\" 7\n");
    ASSERT_EQ(surfaces.GetSurfaceCount(), 1);
    EXPECT_EQ(surfaces.Find(0)->m_Effect.m_ImageCount, 1);
    EXPECT_EQ(surfaces.Find(0)->m_Effect.m_ImageColours[0], 7u);
    EXPECT_TRUE(log.Contains("2147483647 impact images"));
}

TEST(SurfaceManagerTest, VersionsDecideWhatIsRead)
{
    CSurfaceManager surfaces;
    // Version 4 has no sound bank; a version below 4 reads nothing per surface.
    ReadText(surfaces, "SURFACES 4\n2\n"
                       "\"Grass\" 0 ff00ff00 0 0 0 0 0.5 0 2  1 2 3 4 5 6 7 8 9 10\n"
                       "\"Mud\" 0 ff402010 0 0 0 0 1.0 0 0  0 0 0 0 0 0 0 0 0 0\n");
    ASSERT_EQ(surfaces.GetSurfaceCount(), 2);
    EXPECT_EQ(surfaces.Find(0)->m_Colours[0], 0xFF00FF00u);
    EXPECT_STREQ(surfaces.Find(0)->m_SoundBankName, "");
    EXPECT_EQ(surfaces.Find(0)->m_Values[9], 10);
    EXPECT_EQ(surfaces.Find(0)->m_CollisionFlags, 0x2u);
    EXPECT_EQ(surfaces.Find(1)->m_Colours[0], 0xFF402010u);

    ReadText(surfaces, "SURFACES 3\n3\n\"Grass\" 1 2 3\n");
    ASSERT_EQ(surfaces.GetSurfaceCount(), 3);
    for (uint32_t id = 0; id < 3; ++id)
    {
        EXPECT_EQ(surfaces.Find(id)->m_Flags, 0u);
        EXPECT_EQ(surfaces.Find(id)->m_CollisionFlags, 1u); // material value 0
    }

    // Adding invalidates the array and marks the manager modified.
    surfaces.ArrayFromList(1);
    _SURFACEPROP extra;
    std::memset(&extra, 0, sizeof extra);
    extra.m_Flags = 0x8000;
    surfaces.Add(extra);
    EXPECT_EQ(surfaces.IsArrayValid(), 0);
    EXPECT_EQ(surfaces.IsModified(), 1);
    EXPECT_EQ(surfaces.GetSurfaceCount(), 4);
    // The records the dropped list held are all still there.
    surfaces.ArrayFromList(0);
    EXPECT_EQ(surfaces.Find(1)->m_CollisionFlags, 1u);
    EXPECT_EQ(surfaces.Find(3)->m_Flags, 0x8000u);
    int32_t count = 0, used = 0;
    surfaces.CountSounds(&count, &used);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(used, 1);
}

void CountLog(LogSeverity, const char*, const char*, void* context)
{
    ++*static_cast<int*>(context);
}

TEST(SurfaceManagerTest, OversizedFieldsAreBounded)
{
    int warnings = 0;
    const LogSinkBinding previous = LogSetSink(CountLog, &warnings);
    CSurfaceManager surfaces;
    surfaces.SetImageNames(kImageNames);
    // A 40-character bank name, six burst images and a count beyond the ids.
    const std::string bank(40, 'B');
    ReadText(surfaces, "SURFACES 5\n1\n\"Odd\" 0 0 0 0 0 0 1.0 0 1024\n\"" + bank +
                           "\"\n0 0 0 0 0 0 0 0 0 0\n6 IMAGE_DUST 1 IMAGE_SPARK 2 a 3 b 4 c 5 d 6\n"
                           "2 9 7 1.0 2.0 3.0 4.0\n");
    ASSERT_EQ(surfaces.GetSurfaceCount(), 1);
    const _SURFACEPROP* odd = surfaces.Find(0);
    EXPECT_EQ(std::strlen(odd->m_SoundBankName), 35u);
    EXPECT_EQ(odd->m_Effect.m_ImageCount, 4);
    EXPECT_EQ(odd->m_Effect.m_ImageIds[1], 9);
    EXPECT_EQ(odd->m_Effect.m_ImageColours[3], 4u);
    // The items past the fourth image were consumed: the burst numbers follow.
    EXPECT_EQ(odd->m_Effect.m_Flags, 2);
    EXPECT_EQ(odd->m_Effect.m_MaxCount, 9);
    EXPECT_FLOAT_EQ(odd->m_Effect.m_SizeLow, 4.0f);

    ReadText(surfaces, "SURFACES 3\n100000000\n");
    EXPECT_EQ(surfaces.GetSurfaceCount(), int32_t(CSurfaceManager::MAX_SURFACES));
    ReadText(surfaces, "SURFACES 3\n-5\n");
    EXPECT_EQ(surfaces.GetSurfaceCount(), 0);
    LogSetSink(previous.sink, previous.context);
    EXPECT_EQ(warnings, 3);
}

TEST(SurfaceManagerTest, TheManagerGivesTheCollisionTreesTheirFlags)
{
    // One floor polygon of surface 2 in the plane y = 0.
    const FVEC3 points[3] = {FVEC3(0, 0, 0), FVEC3(0, 0, 10), FVEC3(10, 0, 0)};
    FBSPPOLY polygons[2] = {};
    polygons[0].count = 3;
    polygons[0].surface = 2;
    polygons[0].boundCentre = FVEC3(3, 0, 3);
    polygons[0].boundValue = 100.0f;
    polygons[0].points = points;
    FBSPNode node = {};
    node.plane = FPLANE{0, 1, 0, 0};
    node.backPlane = FPLANE{0, -1, 0, 0};
    node.frontList = polygons;
    FBSPTree tree = {};
    tree.root = &node;

    const FVEC3 above(1, 5, 1), below(1, -5, 1);
    {
        CSurfaceManager surfaces;
        ReadText(surfaces, "SURFACES 4\n3\n"
                           "A 0 0 0 0 0 0 1.0 0 0  0 0 0 0 0 0 0 0 0 0\n"
                           "B 0 0 0 0 0 0 1.0 0 0  0 0 0 0 0 0 0 0 0 0\n"
                           "Glass 0 0 0 0 0 0 1.0 32 0  0 0 0 0 0 0 0 0 0 0\n");
        surfaces.ArrayFromList(0);
        EXPECT_NE(QueryFBSPTreeSegment(&tree, above, below, 0x4), nullptr);
        EXPECT_EQ(QueryFBSPTreeSegment(&tree, above, below, 0x8), nullptr); // the glass flag excludes it

        MarkPolygonSurfaces(polygons);
        int32_t count = 0, used = 0;
        surfaces.CountSounds(&count, &used);
        EXPECT_EQ(count, 3);
        EXPECT_EQ(used, 1);
        EXPECT_EQ(surfaces.Find(2)->m_Flags & _SURFACEPROP::FLAG_USED, _SURFACEPROP::FLAG_USED);
    }
    // Without a manager no surface is excluded.
    EXPECT_NE(QueryFBSPTreeSegment(&tree, above, below, 0x8), nullptr);
}

} // namespace

namespace
{
// Used surfaces with a bank name get that bank from the sound manager (one
// bank for all that name it); unused or nameless ones get none.
TEST(SurfaceManagerTest, LoadSoundsGivesUsedSurfacesTheirBanks)
{
    InitialiseFileCachesMode(0);
    LooseFileFolder folder("surfacesounds");
    std::ofstream(folder.Path() + "/PathList.ini") << "\"" << Pack("data/Sound") << "\"\nEND\n";
    ASSERT_EQ(LoadPathList((folder.Path() + "/PathList.ini").c_str()), 1);
    SetUseSearchPaths(1);
    CSoundManager sounds;
    CSoundManager* previous = g_pSoundManager;
    g_pSoundManager = &sounds;

    struct Row
    {
        uint32_t flags;
        const char* bank;
        bool loaded;
    } rows[] = {{_SURFACEPROP::FLAG_USED, "Interface", true},
                {_SURFACEPROP::FLAG_USED, "Interface", true},
                {0, "Music", false},
                {_SURFACEPROP::FLAG_USED, "", false}};
    CSurfaceManager surfaces;
    for (const Row& row : rows)
    {
        _SURFACEPROP record{};
        record.m_Flags = row.flags;
        std::snprintf(record.m_SoundBankName, sizeof record.m_SoundBankName, "%s", row.bank);
        record.m_pSoundBank = reinterpret_cast<CSoundBank*>(&surfaces); // a stale pointer goes
        surfaces.Add(record);
    }
    surfaces.ArrayFromList(0);
    surfaces.LoadSounds();
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(surfaces.Find(uint32_t(i + 1))->m_pSoundBank != nullptr, rows[i].loaded) << i;
    EXPECT_EQ(surfaces.Find(1)->m_pSoundBank, surfaces.Find(2)->m_pSoundBank);
    EXPECT_EQ(surfaces.Find(1)->m_pSoundBank, sounds.bankList);
    EXPECT_EQ(sounds.bankList->next, nullptr) << "only the used surfaces' bank is loaded";

    g_pSoundManager = previous;
    FreePathList();
}
} // namespace
