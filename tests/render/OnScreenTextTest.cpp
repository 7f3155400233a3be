// The terminal, world text, screen text block, fading messages and ticker on
// a driven game clock.

#include "Tessaro3/Core/GameClock.h"
#include "render/text/FadeMessages.h"
#include "render/text/ScreenText.h"
#include "render/text/Terminal.h"
#include "render/text/TextTicker.h"
#include "render/text/WorldText.h"

#include "render/text/GlyphMap.h"
#include "render/text/SpriteRender.h"
#include "render/text/TextRender.h"
#include "support/devices/RecordingSpriteDevice.h"
#include "support/devices/SheetBytes.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// Widens byte by byte, which gives the right text for ASCII only.
std::u16string Text(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

// Moves the clock on by ms milliseconds with that frame delta.
void Step(CGameClock& clock, uint32_t ms)
{
    // The clock holds its time in milliseconds but its frame delta in seconds, so both must move
    // together: 750 gives a delta of 0.75.
    clock.m_Time += ms;
    clock.m_FrameDelta = float(ms) / 1000.0f;
}

TEST(Terminal, RingKeepsTheNewestTenAndLinesExpire)
{
    CGameClock clock;
    clock.m_Time = 5000;
    CTerminal terminal(nullptr, &clock, &clock, nullptr, nullptr, 10);
    ASSERT_EQ(terminal.GetLineCount(), 10);
    for (int i = 0; i < 11; ++i)
        terminal.AddMessageA(("message " + std::to_string(i)).c_str());
    // The eleventh overwrote the oldest slot.
    EXPECT_STREQ(reinterpret_cast<const char*>(terminal.GetLine(0).m_pText), "message 10");
    // Slot 1 still holds the second message, now the oldest, and is the next to be overwritten:
    // eleven adds leave the ring position at 11 - 10 = 1.
    EXPECT_STREQ(reinterpret_cast<const char*>(terminal.GetLine(1).m_pText), "message 1");
    EXPECT_EQ(terminal.GetRingPosition(), 1);
    // m_Narrow marks a line whose buffer holds 8-bit characters, which is why the text is cast
    // before it is compared above.
    EXPECT_EQ(terminal.GetLine(0).m_Narrow, 1);

    // Long texts are cut to the buffer.
    std::u16string wide(400, u'x');
    // This goes into slot 1, where the ring position stood, as 16-bit text.
    terminal.AddMessage(wide.c_str());
    EXPECT_EQ(std::u16string(terminal.GetLine(1).m_pText).size(), 254u);

    // Every line was added at 5000 and lives 2000 ms inclusive: still shown at 7000, gone at 7001.
    Step(clock, 2000);
    terminal.Update();
    EXPECT_EQ(terminal.GetLine(1).m_Shown, 1);
    Step(clock, 1);
    terminal.Update();
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(terminal.GetLine(i).m_Shown, 0) << i;
    terminal.Render(); // nothing to show
    EXPECT_EQ(terminal.GetShownCount(), 0);
    // With m_ShowOld set, Render counts expired lines as well, so expiry hides a line but keeps
    // its text. Clear below removes the lines even from this view.
    terminal.m_ShowOld = 1;
    terminal.Render();
    EXPECT_EQ(terminal.GetShownCount(), 10);
    terminal.Clear();
    terminal.Render();
    EXPECT_EQ(terminal.GetShownCount(), 0);
    // Null text must be accepted by both the wide and the narrow call; getting past these lines is
    // the check.
    terminal.AddMessage(nullptr);
    terminal.AddMessageA(nullptr);
}

TEST(WorldText, FadesRisesGrowsAndEnds)
{
    CGameClock clock;
    clock.m_Time = 100;
    // Room for two texts: the third Add below returns 0 and leaves the first two as they are.
    CWorldText texts(2);
    texts.SetClock(&clock);
    ASSERT_EQ(texts.Add(u"+100", 0, 10, 0, 1000, 100.0f, CWorldText::MOTION_RISE_AND_GROW), 1);
    ASSERT_EQ(texts.Add(u"hit", 0, 0, 0, 500, 100.0f, CWorldText::MOTION_RISE), 1);
    EXPECT_EQ(texts.Add(u"full", 0, 0, 0, 500, 100.0f, 0), 0);
    Step(clock, 500);
    texts.Update();
    // Rising is 50 units a second: half a second takes y from 10 to 35 here, and from 0 to 25 for
    // the second text.
    EXPECT_FLOAT_EQ(texts.GetRecord(0).y, 35.0f);
    EXPECT_FLOAT_EQ(texts.GetRecord(0).scale, 105.0f); // 10 percent a second
    EXPECT_FLOAT_EQ(texts.GetRecord(1).y, 25.0f);
    // Exactly 500 ms old is still active; the text ends one millisecond later, at the next Update.
    EXPECT_EQ(texts.GetRecord(1).flags & CWorldText::FLAG_ACTIVE, 1);
    Step(clock, 1);
    texts.Update();
    EXPECT_EQ(texts.GetRecord(1).flags & CWorldText::FLAG_ACTIVE, 0);
    // The clock is now at 1101, so the first text is 1001 ms old and past its 1000.
    Step(clock, 500);
    texts.Update();
    EXPECT_EQ(texts.GetRecord(0).flags & CWorldText::FLAG_ACTIVE, 0);
    EXPECT_EQ(texts.IsAnyActive(), 1); // it was active at the start of this update
    texts.Update();
    EXPECT_EQ(texts.IsAnyActive(), 0);
}

TEST(ScreenText, LinesAreCutAndTheBlockHasItsCapacity)
{
    CScreenText block(2);
    std::u16string longText(200, u'a');
    EXPECT_EQ(block.AddLine(longText.c_str(), 0.5f, 0.5f, CScreenText::PLACE_CENTRE_X, 100, 0xFFFFFFFF, 1, 0),
              1);
    // The 200 characters are cut to 119, and the add still succeeds.
    EXPECT_EQ(std::u16string(block.GetLine(0).text).size(), 119u);
    EXPECT_EQ(block.GetLine(0).placement, 0x81);
    EXPECT_EQ(block.AddLine(u"b", 0, 0, 0, 100, 0, 0, 0), 1);
    // A full block refuses a line with 0 and does not push out an older one.
    EXPECT_EQ(block.AddLine(u"c", 0, 0, 0, 100, 0, 0, 0), 0);
    EXPECT_EQ(block.AddLine(nullptr, 0, 0, 0, 100, 0, 0, 0), 0);
    block.Draw(); // without a font the lines still live one frame
    EXPECT_EQ(block.GetLineCount(), 0);
}

// Messages and lines are kept apart: a message lives in a slot through its states, and each Draw
// turns a visible one into a screen line. Clear empties the lines and leaves the slots, so the
// test calls it before each later Draw to find the newest line at index 0.
TEST(FadeMessages, FadeInShowFadeOutAndDrop)
{
    CGameClock clock;
    clock.m_Time = 1000;
    CFadeMessages messages(48);
    messages.SetClock(&clock);
    messages.RemoveAll(); // empty: nothing happens
    EXPECT_EQ(messages.GetMessageCount(), 0);
    messages.AddMessage(u"Checkpoint", 0xFF80FF40);
    // The fade starts at the first Draw, not at AddMessage. At that moment nothing has faded in,
    // so no line is made.
    messages.Draw(); // the new slot starts fading in
    EXPECT_EQ(messages.GetSlot(0).state, CFadeMessages::STATE_FADING_IN);
    EXPECT_EQ(messages.GetLineCount(), 0);
    // Fading in takes 1500 ms, so this is the halfway point: 0xFF becomes 0x7F, 0x80 becomes 0x40
    // and 0x40 becomes 0x20, alpha included.
    Step(clock, 750);
    messages.Draw();
    ASSERT_EQ(messages.GetLineCount(), 1);
    EXPECT_EQ(messages.GetLine(0).colour, 0x7F407F20u); // every channel halved
    EXPECT_EQ(messages.GetLine(0).placement, CScreenText::PLACE_CENTRE_X);
    EXPECT_FLOAT_EQ(messages.GetLine(0).y, 0.85f);
    messages.Clear();
    // 1501 ms after the fade began, one past its length, the colour is back to the full value.
    Step(clock, 751);
    messages.Draw();
    EXPECT_EQ(messages.GetSlot(0).state, CFadeMessages::STATE_SHOWN);
    EXPECT_EQ(messages.GetLine(0).colour, 0xFF80FF40u);
    messages.Clear();
    // Each later state is left in the same way, by a step of 1501 ms followed by a Draw, since the
    // state changes inside Draw.
    Step(clock, 1501);
    messages.Draw();
    EXPECT_EQ(messages.GetSlot(0).state, CFadeMessages::STATE_FADING_OUT);
    messages.Clear();
    Step(clock, 1501);
    messages.Draw();
    EXPECT_EQ(messages.GetMessageCount(), 0);
    EXPECT_EQ(messages.GetLineCount(), 0);

    // More than ten: the oldest goes.
    for (int i = 0; i < 12; ++i)
        messages.AddMessage(Text("m" + std::to_string(i)).c_str(), 0xFFFFFFFF);
    EXPECT_EQ(messages.GetMessageCount(), 10);
    // Twelve messages into ten slots lose m0 and m1, and the head moves on to the oldest one left.
    EXPECT_EQ(std::u16string(messages.GetSlot(messages.GetHead()).text), u"m2");
}

TEST(TextTicker, TypesSixtyNineCharactersAtThirtyASecondThenExpires)
{
    CGameClock clock;
    CScreenText block(24);
    // The second argument picks the layout: 0 puts the text at 0.85 of the height, 1 at the middle
    // with scale 1.25.
    CTextTicker ticker(&block, 0);
    ticker.SetClock(&clock);
    EXPECT_FLOAT_EQ(ticker.m_Y, 0.85f);
    CTextTicker centred(&block, 1);
    EXPECT_FLOAT_EQ(centred.m_Y, 0.5f);
    EXPECT_FLOAT_EQ(centred.m_Scale, 1.25f);
    ticker.m_BlinkEnabled = 0;

    // The letters cycle through the alphabet so that a skipped or repeated character shows up in
    // the comparison below.
    std::u16string line(100, u'a');
    for (int i = 0; i < 100; ++i)
        line[size_t(i)] = char16_t(u'A' + i % 26);
    ticker.AddText(line.c_str());
    EXPECT_EQ(ticker.GetQueued(), 1);
    EXPECT_EQ(ticker.IsShowing(), 1);
    // Frames of exactly one character interval each.
    int frames = 0;
    // The limit of 200 frames ends the loop even if the ticker never finishes typing.
    while (ticker.IsShowing() && frames < 200)
    {
        // Update adds its lines to the block again each frame, so without this the count of 1
        // checked after the loop would not hold.
        block.Clear();
        // Only the frame delta is set and m_Time stays put: the ticker must run on summed deltas.
        clock.m_FrameDelta = 1.0f / 30.0f;
        ticker.Update();
        ++frames;
    }
    // 69 characters need 69 frames; one either way is allowed because thirtieths of a second do
    // not add up exactly in floating point.
    EXPECT_GE(frames, 68);
    EXPECT_LE(frames, 70);
    const std::u16string shown = ticker.GetLine(ticker.GetCurrent());
    EXPECT_EQ(shown.substr(0, 69), line.substr(0, 69));
    EXPECT_EQ(block.GetLineCount(), 1);
    EXPECT_FLOAT_EQ(block.GetLine(0).x, 0.08f);
    EXPECT_EQ(block.GetLine(0).colour, 0xFF2FFF2Fu);
    // The finished line stays 1.333 s, then goes.
    clock.m_FrameDelta = 1.3f;
    ticker.Update();
    EXPECT_EQ(ticker.GetShown(), 1);
    clock.m_FrameDelta = 0.1f;
    ticker.Update();
    EXPECT_EQ(ticker.GetShown(), 0);
    EXPECT_EQ(ticker.GetQueued(), 0);

    // Two lines: the second types once the first is done, newest at the bottom.
    ticker.AddText(u"one\ntwo");
    // The newline splits one text into two queued lines.
    EXPECT_EQ(ticker.GetQueued(), 2);
    // Ten frames are enough for the six letters of both lines.
    for (int i = 0; i < 10; ++i)
    {
        block.Clear();
        clock.m_FrameDelta = 1.0f / 30.0f;
        ticker.Update();
    }
    EXPECT_EQ(ticker.GetShown(), 2);
    EXPECT_EQ(std::u16string(ticker.GetLine(ticker.GetCurrent())).substr(0, 3), u"two");
    ticker.SetColour(1.0f, 0.5f, 0.0f);
    // Each channel is scaled by 255 and cut, not rounded: 0.5 gives 127.5 and so 0x7F. Alpha is
    // full.
    EXPECT_EQ(ticker.m_Colour, 0xFFFF7F00u);
    // Clearing the ticker also empties the block it writes to.
    ticker.Clear();
    EXPECT_EQ(ticker.GetQueued(), 0);
    EXPECT_EQ(block.GetLineCount(), 0);
}

// A font of glyphs 10 wide and 12 high over a recording sprite device of 640 x 480.
class ScreenTextDraw : public ::testing::Test
{
protected:
    // The order matters: the sheet must be read before the font is set on it, and the font must be
    // set before the block draws with it.
    void SetUp() override
    {
        std::vector<SheetSprite> sprites;
        // Sprites lie in 16 x 16 cells, sixteen to a row: glyph 17 is at (16, 16).
        for (uint16_t g = 0; g < GLYPH_COUNT; ++g)
            sprites.push_back({0, uint16_t((g % 16) * 16), uint16_t((g / 16) * 16), 10, 12, 1, -12});
        bytes = MakeSheetBytes(1, {"font0", "font1"}, sprites);
        ASSERT_EQ(sheet.ReadFromMemory("font.img", reinterpret_cast<const uint8_t*>(bytes.data()),
                                       uint32_t(bytes.size()), 0),
                  1);
        font.SetFont(&sheet, 0, 200, 5, 0);
        block.SetFont(&font);
    }
    // Members are built in this order and destroyed in reverse, so the device outlives the sheet
    // that holds its address.
    RecordingSpriteDevice device;
    CSpriteRender sheet{&device};
    CTextRender font{GetGlyphMapPages(), GLYPH_MAP_PAGES, GLYPH_PAGE_SIZE};
    std::string bytes;
    CScreenText block{4};
};

TEST_F(ScreenTextDraw, PlacementsPositionTheLinesAndTheBlockEmpties)
{
    // A marker colour unlike the line's own, to show after Draw that it was put back.
    sheet.SetColour(0xFF123456);
    const int32_t w = font.GetStringWidth(u"AB");
    block.AddLine(u"AB", 0.9f, 0.5f, CScreenText::PLACE_CENTRE_X, 100, 0xFFFF0000, 0, 0);
    block.Draw();
    // One quad per character, so the two letters give two.
    ASSERT_EQ(device.quads.size(), 2u);
    // Centred whatever its x fraction: the same left edge as a line placed at the centre.
    const float centred = device.quads[0].v[0].x;
    EXPECT_EQ(device.quads[0].v[0].colour, 0xFFFF0000u);
    EXPECT_EQ(block.GetLineCount(), 0);
    EXPECT_EQ(sheet.GetColour(), 0xFF123456u); // the font's colour is restored

    device.quads.clear();
    block.AddLine(u"AB", 0.0f, 0.5f, CScreenText::PLACE_CENTRE_X, 100, 0xFFFF0000, 0, 0);
    block.AddLine(u"AB", 0.25f, 0.5f, CScreenText::PLACE_AT, 100, 0xFFFF0000, 0, 0);
    block.Draw();
    ASSERT_EQ(device.quads.size(), 4u);
    EXPECT_EQ(device.quads[0].v[0].x, centred);
    // The width comes from the font itself, so the expected left edge follows the glyph metrics.
    EXPECT_NEAR(centred, float((640 - w) / 2), 2.0f);
    // Quad 2 is the first letter of the second line, placed at 0.25 x 640 = 160.
    EXPECT_NEAR(device.quads[2].v[0].x, 160.0f, 2.0f);
}

} // namespace
