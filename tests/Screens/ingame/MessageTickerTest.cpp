// The message ticker on the real device: it types its text into its
// rectangle at 70 characters a second of the interface clock, in its colour,
// keeps a text shown while a screen fade runs and empties itself when a
// fade-out is pending.

#include "Screens/FrontEnd.h"
#include "Screens/ScreenSwitch.h"
#include "support/demo/MenuFrameFixture.h"
#include "support/devices/DeviceFixtures.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
constexpr uint32_t TICKER_COLOUR = 0xFF8CB48Cu;
constexpr int32_t LEFT = 100, TOP = 200, RIGHT = 700, BOTTOM = 400;

class MessageTickerTest : public MenuFrameFixture
{
protected:
    void SetUp() override
    {
        MenuFrameFixture::SetUp();
        g_FadeProgress = 0.0f;
        g_FadeOutPending = 0;
    }
    void TearDown() override
    {
        g_FadeProgress = 0.0f;
        g_FadeOutPending = 0;
        MenuFrameFixture::TearDown();
    }
    // Whether the glyph at a character position of the first line is drawn
    // (glyphs are 8 x 20 blocks standing on the line's top).
    static bool GlyphShown(const std::vector<uint32_t>& px, int32_t n)
    {
        return Pixel(px, LEFT + n * kSpriteWidth + kSpriteWidth / 2, TOP - kSpriteHeight / 2) != 0;
    }
    std::vector<uint32_t> Frame(float seconds)
    {
        menus->clock.m_SmoothedFrameDelta = seconds;
        return Draw([&] { ticker.Render(); });
    }

    CMessageTicker ticker{TICKER_COLOUR, 0};
};

TEST_F(MessageTickerTest, TypesSeventyCharactersASecondInItsColour)
{
    ASSERT_EQ(ticker.SetText(u"ABCDEFGHIJKLMNOPQRSTUVWXYZ", &font, LEFT, TOP, RIGHT, BOTTOM), 1);
    EXPECT_EQ(ticker.HasText(), 1);
    EXPECT_EQ(ticker.IsFinished(), 0);

    // The first frame draws what was revealed before it: nothing.
    std::vector<uint32_t> px = Frame(0.1f);
    EXPECT_FALSE(GlyphShown(px, 0));
    EXPECT_NEAR(ticker.GetRevealed(), 7.0f, 0.001f);

    px = Frame(0.1f);
    for (int32_t n = 0; n < 7; ++n)
        EXPECT_TRUE(GlyphShown(px, n)) << n;
    EXPECT_FALSE(GlyphShown(px, 7));
    // The glyphs take the ticker's colour.
    EXPECT_TRUE(ColourNear(Pixel(px, LEFT + 4, TOP - 10), TICKER_COLOUR & 0xFFFFFF, 2));

    // Past its length the text is finished and stays whole.
    Frame(0.3f);
    px = Frame(0.1f);
    EXPECT_EQ(ticker.IsFinished(), 1);
    EXPECT_TRUE(GlyphShown(px, 25));
    EXPECT_FALSE(GlyphShown(px, 26));
}

TEST_F(MessageTickerTest, AFadeKeepsTheTextShownAndAFadeOutEmptiesIt)
{
    ASSERT_EQ(ticker.SetText(u"First", &font, LEFT, TOP, RIGHT, BOTTOM), 1);
    Frame(0.1f);
    const float revealed = ticker.GetRevealed();

    g_FadeProgress = 0.5f;
    EXPECT_EQ(ticker.SetText(u"Second", &font, LEFT, TOP, RIGHT, BOTTOM), 0);
    EXPECT_EQ(std::u16string(ticker.GetText()), u"First");
    EXPECT_EQ(ticker.GetRevealed(), revealed) << "the shown text goes on typing where it was";

    g_FadeProgress = 0.0f;
    ASSERT_EQ(ticker.SetText(u"Second", &font, LEFT, TOP, RIGHT, BOTTOM), 1);
    EXPECT_EQ(std::u16string(ticker.GetText()), u"Second");
    EXPECT_EQ(ticker.GetRevealed(), 0.0f) << "a new text starts from its first character";

    g_FadeOutPending = 1;
    const std::vector<uint32_t> px = Frame(1.0f);
    EXPECT_EQ(ticker.HasText(), 0);
    EXPECT_FALSE(GlyphShown(px, 0));
    EXPECT_EQ(ticker.IsFinished(), 1);
}

TEST_F(MessageTickerTest, KeepsAtMost511CharactersAndANullTextClearsIt)
{
    const std::u16string longText(600, u'x');
    ASSERT_EQ(ticker.SetText(longText.c_str(), &font, LEFT, TOP, RIGHT, BOTTOM), 1);
    EXPECT_EQ(std::u16string(ticker.GetText()).size(), 511u);

    ASSERT_EQ(ticker.SetText(nullptr, &font, 0, 0, 0, 0), 1);
    EXPECT_EQ(ticker.HasText(), 0);
    ticker.SetText(u"Again", &font, LEFT, TOP, RIGHT, BOTTOM);
    ticker.ClearText();
    EXPECT_EQ(ticker.HasText(), 0);
    // An empty rectangle draws nothing and does not fail.
    ticker.SetText(u"Boxless", &font, 0, 0, 0, 0);
    Frame(1.0f);
    const std::vector<uint32_t> px = Frame(1.0f);
    EXPECT_EQ(Brightest(px, 0, 0, 800, 600), 0u);
}
} // namespace
