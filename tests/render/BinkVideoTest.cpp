/*
 * Runs the Bink player on a headless device and compares the pixels it draws with the known
 * colours of a small three-frame test movie. The fixture points the global render device at its
 * own device; the tests then open the movie, start it and call Frame, which draws when the player
 * is playing and the movie clock says a frame is due. Lookup tables, surfaces, failed opens and a
 * freshly created player are checked separately.
 */
#include "render/screen/BinkVideo.h"

#include "Tessaro3/Base/MemoryTracker.h"
#include "support/devices/DeviceFixtures.h"
#include "support/devices/MovieFixtures.h"
#include "support/files/CheckoutPaths.h"

#include <gtest/gtest.h>

namespace
{

TEST(BinkVideoTables, SoundTrackSurfaceTypeAndTextureSide)
{
    // Each row holds the two arguments and the expected track. The values 6 and -1 fall outside
    // the listed choices and get the same track as 0, which is 1.
    const int32_t tracks[][3] = {{0, 0, 1}, {0, 6, 0}, {1, 0, 2}, {2, 0, 4}, {3, 0, 3},
                                 {4, 0, 5}, {5, 0, 0}, {6, 0, 1}, {-1, 0, 1}};
    for (const auto& t : tracks)
        EXPECT_EQ(CBinkVideo::ChooseSoundTrack(t[0], t[1]), t[2]) << t[0] << " " << t[1];
    // Raw format numbers paired with the expected surface type; 28 and 50 have no match and give
    // 0.
    const int32_t types[][2] = {{20, 1}, {21, 3}, {22, 3}, {23, 10}, {24, 8},
                                {25, 8}, {26, 7}, {30, 7}, {28, 0},  {50, 0}};
    for (const auto& t : types)
        EXPECT_EQ(CBinkVideo::GetBinkSurfaceType(D3DFORMAT(t[0])), t[1]) << t[0];
    // A 640 x 480 movie takes a 1024 x 512 texture; above 2048 there is none.
    EXPECT_EQ(CBinkVideo::TextureSide(640), 1024u);
    EXPECT_EQ(CBinkVideo::TextureSide(480), 512u);
    // Sides are rounded up to a power of two but not below 256, so 16 gives 256.
    EXPECT_EQ(CBinkVideo::TextureSide(16), 256u);
    EXPECT_EQ(CBinkVideo::TextureSide(2048), 2048u);
    EXPECT_EQ(CBinkVideo::TextureSide(2049), 0u);
}

class BinkVideoTest : public HeadlessRenderTest
{
protected:
    void SetUp() override
    {
        HeadlessRenderTest::SetUp();
        g_pRenderDevice = &device;
    }
    void TearDown() override
    {
        // The player must let go of its texture and surface while the device still exists, so it
        // closes before the base teardown. This also runs after a failed open.
        video.Close();
        HeadlessRenderTest::TearDown();
    }
    // Declared before the player, so it is constructed first and destroyed last.
    DrivenMovieClock clock;
    CBinkVideo video;
};

TEST_F(BinkVideoTest, PlaysThePixelMoviePillarboxedAndFinishes)
{
    ASSERT_EQ(video.Open(PixelMoviePath().c_str()), 1);
    EXPECT_EQ(video.m_State, VIDEO_PAUSED);
    ASSERT_NE(video.GetTexture(), nullptr);
    EXPECT_EQ(video.GetTextureWidth(), 256u);
    EXPECT_EQ(video.GetTextureHeight(), 256u);
    EXPECT_EQ(video.Frame(), 0); // paused: nothing
    // A colour other than black shows that the side bars were really filled with it.
    video.m_ClearColour = 0xFF204060;
    const int32_t filter = device.GetBilinearFilter();
    video.Play();
    EXPECT_EQ(video.m_State, VIDEO_PLAYING);

    for (int frame = 0; frame < 3; ++frame)
    {
        if (frame > 0)
        {
            // The clock has not moved since the last drawn frame, so this call must draw nothing;
            // advancing by 40000 makes the next frame due.
            EXPECT_EQ(video.Frame(), 0) << "frame " << frame << " is not due";
            clock.Advance(40000);
        }
        ASSERT_EQ(video.Frame(), 1) << frame;
        std::vector<uint32_t> px(800 * 600);
        ASSERT_EQ(d3d->ReadRenderTarget(px.data(), 800, 600), D3D_OK);
        // 16 x 24 on 800 x 600: 400 x 600 from x = 200, each movie pixel 25 x 25.
        for (int by = 0; by < 6; ++by)
            for (int bx = 0; bx < 4; ++bx)
            {
                uint8_t bgr[3];
                PixelMovieColour(frame, bx, by, bgr);
                const uint32_t want = 0xFF000000u | uint32_t(bgr[2]) << 16 | uint32_t(bgr[1]) << 8 | bgr[0];
                // Samples the middle of each 4 x 4 block of movie pixels: for bx = 1, x = 200 + 6
                // * 25 = 350.
                const int x = 200 + (bx * 4 + 2) * 25, y = (by * 4 + 2) * 25;
                ASSERT_EQ(px[size_t(y) * 800 + x] | 0xFF000000u, want) << frame << ": " << bx << "," << by;
            }
        for (int y : {0, 300, 599})
        {
            // Column 199 is the last one of the left bar and 600 the first one of the right bar,
            // so a picture one pixel too wide fails.
            EXPECT_EQ(px[size_t(y) * 800 + 100] | 0xFF000000u, 0xFF204060u);
            EXPECT_EQ(px[size_t(y) * 800 + 199] | 0xFF000000u, 0xFF204060u);
            EXPECT_EQ(px[size_t(y) * 800 + 600] | 0xFF000000u, 0xFF204060u);
        }
    }
    EXPECT_EQ(video.m_State, VIDEO_FINISHED);
    EXPECT_EQ(device.GetSceneCount(), 0);
    EXPECT_EQ(device.GetBilinearFilter(), filter);
}

TEST_F(BinkVideoTest, RectangleCallbackLoopAndStateChanges)
{
    ASSERT_EQ(video.Open(PixelMoviePath().c_str()), 1);
    video.SetRect(0.0f, 0.0f, 0.5f, 0.5f);
    std::vector<int32_t> phases;
    // The lambda captures nothing and reaches the vector through the user pointer.
    video.m_Callback = [](void* user, int32_t phase)
    { static_cast<std::vector<int32_t>*>(user)->push_back(phase); };
    video.m_CallbackUser = &phases;
    video.m_Loop = 1;
    video.Play();
    video.Play(); // unpauses once
    EXPECT_EQ(video.m_State, VIDEO_PLAYING);
    // Seven draws of a three-frame movie wrap twice and end on frame 0 again, with two callbacks
    // each, hence the 14 phases below.
    for (int i = 0; i < 7; ++i)
    {
        ASSERT_EQ(video.Frame(), 1) << i;
        clock.Advance(40000);
    }
    EXPECT_EQ(video.m_State, VIDEO_PLAYING); // a looping movie never finishes
    EXPECT_EQ(phases.size(), 14u);
    EXPECT_EQ(phases[0], 0);
    EXPECT_EQ(phases[1], 1);
    // The rectangle is the top-left quarter: 400 x 300, movie pixels 25 x 12.5.
    uint8_t bgr[3];
    PixelMovieColour(0, 0, 0, bgr);
    // A block covers 100 x 50 pixels here, so (50, 37) still lies in block (0, 0).
    const uint32_t pixel = Pixel(50, 37) | 0xFF000000u;
    EXPECT_EQ(pixel, 0xFF000000u | uint32_t(bgr[2]) << 16 | uint32_t(bgr[1]) << 8 | bgr[0]);
    EXPECT_EQ(Pixel(600, 450) | 0xFF000000u, 0xFF000000u);

    video.Pause();
    EXPECT_EQ(video.m_State, VIDEO_PAUSED);
    // The loop advanced the clock after its last draw, so it is the pause that holds this frame
    // back.
    EXPECT_EQ(video.Frame(), 0);
    video.Stop();
    EXPECT_EQ(video.m_State, VIDEO_STOPPED);
    video.ResetState();
    EXPECT_EQ(video.m_State, VIDEO_STOPPED);
}

TEST_F(BinkVideoTest, EverySurfaceRequestMakesASurface)
{
    ASSERT_EQ(video.Open(PixelMoviePath().c_str()), 1);
    ASSERT_EQ(video.CreateSurface(), 1);
    ASSERT_NE(video.GetSurface(), nullptr);
    // Asked again (the next movie into a surface), it is made again.
    ASSERT_EQ(video.CreateSurface(), 1);
    ASSERT_NE(video.GetSurface(), nullptr);
    D3DSURFACE_DESC desc;
    video.GetSurface()->GetDesc(&desc);
    // The surface has the movie's own size, not the 256 x 256 of the texture.
    EXPECT_EQ(desc.Width, 16u);
    EXPECT_EQ(desc.Height, 24u);
}

TEST_F(BinkVideoTest, MissingAndCorruptMoviesDoNotOpen)
{
    // Must exist before the opens below, whose two failures are expected to log two lines in
    // total.
    CapturedLog log;
    EXPECT_EQ(video.Open("data\\FMV\\MISSINGPAL.bik"), 0);
    EXPECT_EQ(video.m_State, VIDEO_STOPPED);
    EXPECT_EQ(video.Frame(), 0);
    const std::string corrupt = BinaryDir() + "/testdata/movies/Corrupt.bik";
    FILE* f = std::fopen(corrupt.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    for (int i = 0; i < 3000; ++i)
        std::fputc((i * 37 + 11) & 0xff, f);
    std::fclose(f);
    EXPECT_EQ(video.Open(corrupt.c_str()), 0);
    EXPECT_EQ(video.GetTexture(), nullptr);
    EXPECT_EQ(log.lines.size(), 2u);
    std::remove(corrupt.c_str());
}

TEST(BinkVideoCreate, CreateMakesThePlayer)
{
    CVideo* video = CVideo::Create();
    ASSERT_NE(video, nullptr);
    // A new player starts paused, whereas a failed open leaves it stopped.
    EXPECT_EQ(video->m_State, VIDEO_PAUSED);
    EXPECT_EQ(video->m_Mode, 3);
    EXPECT_EQ(video->m_RectWidth, 1.0f);
    TrackedDelete("test", video);
}

} // namespace
