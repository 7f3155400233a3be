// Input labels from the locale's texts and key names, and the heads-up icon
// positions of a viewport.

#include "units/InputLabels.h"

#include "render/RenderDevice.h"
#include "render/text/Locale.h"
#include "support/devices/DeviceFixtures.h"
#include "support/files/PrivateFolder.h"
#include "tools/common/LocWriter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace
{
class InputLabelsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string path = (folder.Path() / "Labels.loc").string();
        std::ofstream(path, std::ios::binary) << MakeLocBytes({{0, "English"}},
                                                              {{0x46400DEDu, "NO_INPUT", {u"None"}},
                                                               {0xD3AD8A9Bu, "AXIS", {u"Axis %d"}},
                                                               {0xC460C084u, "BUTTON", {u"Button %d"}},
                                                               {0xEBB0B866u, "MOUSE", {u"Mouse %d (100%%)"}}},
                                                              0x100, -1);
        locale.SetLocaleFile(path.c_str(), 0);
        saved = g_pLocale;
        g_pLocale = &locale;
    }
    void TearDown() override { g_pLocale = saved; }

    PrivateFolder folder{"input-labels", "Q2_INPUT_LABELS_TEST"};
    CLocale locale;
    CLocale* saved = nullptr;
};

class IconPositionTest : public HeadlessRenderTest
{
};
} // namespace

TEST_F(InputLabelsTest, InputLabelsByCategory)
{
    EXPECT_EQ(std::u16string(GetLocalisedLabel(-1)), u"None");
    // Three axis codes share one axis number.
    for (int32_t n : {0, 1, 2})
        EXPECT_EQ(std::u16string(GetLocalisedLabel((1 << 16) | n)), u"Axis 1") << n;
    EXPECT_EQ(std::u16string(GetLocalisedLabel((1 << 16) | 3)), u"Axis 2");
    EXPECT_EQ(std::u16string(GetLocalisedLabel((2 << 16) | 4)), u"Button 5");
    EXPECT_EQ(std::u16string(GetLocalisedLabel((4 << 16) | 0)), u"Mouse 1 (100%)");
    // A hat direction leaves the last label in the buffer.
    EXPECT_EQ(std::u16string(GetLocalisedLabel(3 << 16)), u"Mouse 1 (100%)");
    EXPECT_EQ(std::u16string(GetLocalisedLabel(9 << 16)), u"Mouse 1 (100%)");
    // A key's name, and the same buffer for every call.
    const char16_t* key = GetLocalisedLabel(30);
    EXPECT_NE(key[0], 0);
    EXPECT_EQ(GetLocalisedLabel(31), key);
}

TEST_F(InputLabelsTest, InputLabelsAFormatLongerThanTheBufferIsCut)
{
    const std::string path = (folder.Path() / "Long.loc").string();
    std::ofstream(path, std::ios::binary) << MakeLocBytes(
        {{0, "English"}}, {{0xC460C084u, "BUTTON", {std::u16string(500, u'x') + u"%d"}}}, 0x100, -1);
    CLocale longLocale;
    longLocale.SetLocaleFile(path.c_str(), 0);
    g_pLocale = &longLocale;
    const std::u16string label = GetLocalisedLabel((2 << 16) | 1);
    EXPECT_EQ(label.size(), 127u);
    g_pLocale = &locale;
}

// Each view of a split screen holds its player's icons: a slot is a
// fraction of the viewport, from its origin (a whole-screen view is the
// screen); a slot out of the layout stands at the origin.
TEST_F(IconPositionTest, InputLabelsIconSlotsAreFractionsOfTheirViewport)
{
    CRenderDevice* savedDevice = g_pRenderDevice;
    g_pRenderDevice = &device;
    const float W = float(device.GetWidth()), H = float(device.GetHeight());
    struct View
    {
        int32_t index;
        float x, y, width, height;
    };
    const View views[] = {
        {0, 0, 0, W, H}, {1, W / 2, H / 2, W / 2, H / 2}, {2, 0, 0, W, H / 2}, {3, 0, H / 2, W, H / 2}};
    for (const View& view : views)
    {
        D3DVIEWPORT9* viewport = device.GetViewportRecord(view.index);
        ASSERT_NE(viewport, nullptr);
        viewport->X = uint32_t(view.x);
        viewport->Y = uint32_t(view.y);
        viewport->Width = uint32_t(view.width);
        viewport->Height = uint32_t(view.height);
        HudPoint point = {};
        EXPECT_EQ(GetIconTexCoords(&point, view.index, 5), &point);
        EXPECT_FLOAT_EQ(point.x, view.x + 0.88f * view.width) << view.index;
        EXPECT_FLOAT_EQ(point.y, view.y + 0.18f * view.height) << view.index;
        for (int32_t slot = 0; slot < 9; ++slot)
        {
            GetIconTexCoords(&point, view.index, slot);
            EXPECT_TRUE(point.x >= view.x && point.x < view.x + view.width && point.y >= view.y &&
                        point.y < view.y + view.height)
                << "slot " << slot << " of view " << view.index;
        }
        GetIconTexCoords(&point, view.index, 42);
        EXPECT_FLOAT_EQ(point.x, view.x);
    }
    g_pRenderDevice = savedDevice;
}
