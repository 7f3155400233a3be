/*
 * Tests how a material manager stores, finds and loads materials. Materials are first added by
 * hand, so that the normalised values, the key and the match on a repeated add can be checked
 * against each other. Then small MATL sections are written to a scratch file and read back through
 * the file cache, good ones first and malformed ones after, with a log sink that counts the
 * reports.
 */
#include "render/textures/MaterialManager.h"

#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Core/files/FileCache2.h"
#include "Tessaro3/Core/files/Files.h"
#include "support/devices/TextureFiles.h"
#include "support/files/LooseFileFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

void PutFloat(ImageBytes& b, float v)
{
    // The bits go through memcpy because reading a float through an integer pointer is undefined
    // in C++. 1.0f becomes 0x3F800000.
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    PutLE32(b, bits);
}

// The count is written as given and never compared with the entries, which lets a test claim 3
// entries and supply one. The tag must have at least four characters. An entry of 13 floats takes
// 4 + 52 = 56 bytes.
ImageBytes MatlSection(const char* tag, int32_t count, const std::vector<std::vector<float>>& entries)
{
    ImageBytes b(tag, tag + 4);
    PutLE32(b, uint32_t(count));
    for (const auto& e : entries)
    {
        PutLE32(b, 0xFFFFFFFF); // the ignored value
        for (float v : e)
            PutFloat(b, v);
    }
    return b;
}

void Ignore(LogSeverity, const char*, const char*, void* context)
{
    // The context must point to an int that lives as long as this sink is installed.
    ++*static_cast<int*>(context);
}

TEST(MaterialManagerTest, TheDefaultMaterialAndKeysFromTheNumbersPrinted)
{
    CMaterialManager materials;
    ASSERT_EQ(materials.GetMaterialCount(), 1);
    const CMaterial* standard = materials.GetMaterial(0);
    // Thirteen numbers with six decimals and no separators: four of colour A, four of B, the
    // power, four of C.
    EXPECT_EQ(standard->GetKey(),
              HashStringNoCase("1.0000001.0000001.0000001.0000000.0000000.0000000.0000001.0000000.000000"
                               "0.0000000.0000000.0000001.000000"));
    EXPECT_EQ(materials.FindMaterial(standard->GetKey()), standard);
    EXPECT_EQ(materials.GetMaterial(1), nullptr);

    // Colour C turns opaque white or black by the mean of r, g, b; the power
    // is cut to 16; the key is of the stored values.
    const D3DCOLORVALUE a{0.5f, 0.25f, 0.125f, 1.0f}, b{0.1f, 0.2f, 0.3f, 1.0f};
    CMaterial* m = materials.AddMaterial(a, b, 40.0f, D3DCOLORVALUE{0.6f, 0.6f, 0.6f, 1.0f});
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(materials.GetMaterialCount(), 2);
    EXPECT_FLOAT_EQ(m->GetColourC().r, 1.0f);
    EXPECT_FLOAT_EQ(m->GetColourC().a, 1.0f);
    EXPECT_FLOAT_EQ(m->GetPower(), 16.0f);
    EXPECT_EQ(m->GetKey(), CMaterial::MakeKey(a, b, 16.0f, D3DCOLORVALUE{1, 1, 1, 1}));
    EXPECT_EQ(materials.FindMaterial(m->GetKey()), m);
    ASSERT_NE(m->GetDeviceMaterial(), nullptr);
    EXPECT_FLOAT_EQ(m->GetDeviceMaterial()->Ambient.g, 0.25f);
    EXPECT_FLOAT_EQ(m->GetDeviceMaterial()->Specular.b, 0.3f);
    EXPECT_FLOAT_EQ(m->GetDeviceMaterial()->Emissive.r, 1.0f);

    // Found again only by the stored values, within 7.6e-6 per channel.
    EXPECT_EQ(materials.AddMaterial(D3DCOLORVALUE{0.500005f, 0.25f, 0.125f, 1.0f}, b, 16.0f,
                                    D3DCOLORVALUE{1, 1, 1, 1}),
              m);
    // Repeating the original call does not find m: the raw power 40 and colour 0.6 are compared
    // with the stored 16 and 1, so a further material is added and the count reaches 3.
    EXPECT_NE(materials.AddMaterial(a, b, 40.0f, D3DCOLORVALUE{0.6f, 0.6f, 0.6f, 1.0f}), m);
    EXPECT_EQ(materials.GetMaterialCount(), 3);
    // Purge drops the default material too, so the count falls to 0 and not to 1.
    materials.Purge();
    EXPECT_EQ(materials.GetMaterialCount(), 0);
}

TEST(MaterialManagerTest, MatlReadsEachEntryAndRefusesBadSections)
{
    LooseFileFolder folder("materials");
    const std::string path = folder.Path() + "/m.evo";
    CMaterialManager materials;
    ASSERT_TRUE(WriteImageFile(
        path, MatlSection("MATL", 2,
                          {{0.2f, 0.4f, 0.6f, 1, 0, 0, 0, 1, 8, 0.6f, 0.6f, 0.6f, 1},
                           {1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1}}))); // the second is the default
    CFileCache2* file = FileOpen(path.c_str(), 0);
    ASSERT_NE(file, nullptr);
    // The result counts materials added, not entries read: the second entry matches the default at
    // index 0, so two entries give 1.
    EXPECT_EQ(materials.ReadMATL(file), 1);
    FileClose(file);
    ASSERT_EQ(materials.GetMaterialCount(), 2);
    EXPECT_FLOAT_EQ(materials.GetMaterial(1)->GetColourA().g, 0.4f);
    EXPECT_FLOAT_EQ(materials.GetMaterial(1)->GetColourC().g, 1.0f);

    int reports = 0;
    const LogSinkBinding previous = LogSetSink(Ignore, &reports);
    // In turn: a wrong tag, a count of 3 with one entry behind it, a negative count, and a file
    // that ends after two of the count's four bytes.
    const ImageBytes bad[] = {
        MatlSection("TEXL", 0, {}),
        MatlSection("MATL", 3, {{1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1}}),
        MatlSection("MATL", int32_t(0x80000000), {}),
        ImageBytes{'M', 'A', 'T', 'L', 0, 0},
    };
    for (const ImageBytes& bytes : bad)
    {
        ASSERT_TRUE(WriteImageFile(path, bytes));
        file = FileOpen(path.c_str(), 0);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(materials.ReadMATL(file), 0);
        FileClose(file);
    }
    // The earlier sink goes back before reports leaves scope, since the sink writes through its
    // address.
    LogSetSink(previous.sink, previous.context);
    EXPECT_EQ(reports, int(std::size(bad)));
    EXPECT_EQ(materials.GetMaterialCount(), 2);
}

} // namespace
