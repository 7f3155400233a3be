// The render device's split-screen views: the rectangles of each player
// count over the back buffer, and each view cleared on its own (a clear
// touches only the current viewport, as Direct3D 9 clears).

#include "support/devices/DeviceFixtures.h"

#include <gtest/gtest.h>

namespace
{
// Rows with fewer than four views leave the rest of the array zeroed; the loop stops at the view
// count and does not compare them.
struct LayoutRow
{
    int32_t players;
    D3DVIEWPORT9 views[4];
};

class RenderDeviceViewports : public HeadlessRenderTest
{
};
} // namespace

TEST_F(RenderDeviceViewports, EachPlayerCountHasItsLayout)
{
    // The rectangles in the table are worked out for 800x600, so another size would make every row
    // meaningless.
    ASSERT_EQ(device.GetWidth(), 800u);
    ASSERT_EQ(device.GetHeight(), 600u);
    // With three players the first gets the full-width top half and the others share the bottom.
    // Counts outside 1 to 4 are clamped: 7 gives the four quarters and 0 the whole screen.
    const LayoutRow rows[] = {
        {1, {{0, 0, 800, 600, 0, 1}}},
        {2, {{0, 0, 800, 300, 0, 1}, {0, 300, 800, 300, 0, 1}}},
        {3, {{0, 0, 800, 300, 0, 1}, {0, 300, 400, 300, 0, 1}, {400, 300, 400, 300, 0, 1}}},
        {4,
         {{0, 0, 400, 300, 0, 1},
          {400, 0, 400, 300, 0, 1},
          {0, 300, 400, 300, 0, 1},
          {400, 300, 400, 300, 0, 1}}},
        {7,
         {{0, 0, 400, 300, 0, 1},
          {400, 0, 400, 300, 0, 1},
          {0, 300, 400, 300, 0, 1},
          {400, 300, 400, 300, 0, 1}}},
        {0, {{0, 0, 800, 600, 0, 1}}},
    };
    for (const LayoutRow& row : rows)
    {
        device.SetSplitViewports(row.players);
        const int32_t count = row.players < 1 ? 1 : (row.players > 4 ? 4 : row.players);
        ASSERT_EQ(device.GetViewportCount(), count) << row.players;
        for (int32_t i = 0; i < count; ++i)
        {
            const D3DVIEWPORT9* got = device.GetViewportRecord(i);
            const D3DVIEWPORT9& want = row.views[i];
            EXPECT_EQ(got->X, want.X) << row.players << " view " << i;
            EXPECT_EQ(got->Y, want.Y) << row.players << " view " << i;
            EXPECT_EQ(got->Width, want.Width) << row.players << " view " << i;
            EXPECT_EQ(got->Height, want.Height) << row.players << " view " << i;
            EXPECT_EQ(got->MaxZ, 1.0f);
        }
    }
    // The full view comes back with the default viewport.
    device.SetSplitViewports(2);
    // Must undo both the count and record 0, whose height was 300 in the two-player layout.
    device.SetDefaultViewport();
    EXPECT_EQ(device.GetViewportCount(), 1);
    EXPECT_EQ(device.GetViewportRecord(0)->Height, 600u);
}

TEST_F(RenderDeviceViewports, EachViewIsClearedOnItsOwn)
{
    device.SetSplitViewports(3);
    const uint32_t colours[3] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
    device.BeginScene();
    // All three clears run before any pixel is read, so a clear that spilled over its view would
    // overwrite a neighbour's colour and be noticed.
    for (int32_t i = 0; i < 3; ++i)
    {
        device.SetViewport(device.GetViewportRecord(i));
        EXPECT_EQ(device.GetViewport(), device.GetViewportRecord(i));
        device.SetClearColour(colours[i]);
        device.Clear(1);
    }
    device.EndScene();
    EXPECT_TRUE(ColourNear(Pixel(10, 10), colours[0]));
    EXPECT_TRUE(ColourNear(Pixel(790, 290), colours[0]));
    EXPECT_TRUE(ColourNear(Pixel(10, 310), colours[1]));
    // The last column of the lower left view; the next probe, at x = 400, is the first column of
    // the lower right one, so the seam is checked from both sides.
    EXPECT_TRUE(ColourNear(Pixel(399, 599), colours[1]));
    EXPECT_TRUE(ColourNear(Pixel(400, 300), colours[2]));
    EXPECT_TRUE(ColourNear(Pixel(790, 590), colours[2]));
}
