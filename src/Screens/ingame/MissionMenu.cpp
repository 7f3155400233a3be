/*
 * Draws a soldier's service record and combat figures and lets the player step through the squad.
 * The soldier on show is the unit local player 0 controls: CMissionMenu swaps that unit, and
 * CStatsPanelScreen reads it back through ShownSoldier whenever it draws or picks a message. Enter
 * therefore keeps the four players' units and Leave hands them back. Both pages open element by
 * element as m_Reveal grows, and drawing also sets the boxes that Process tests clicks against on
 * the next frame. The free functions turn soldier data into text ids, percentages and times.
 */
#include "Screens/ingame/MissionMenu.h"

#include "Screens/FlowMenus.h"
#include "Screens/FrontEnd.h"
#include "Screens/MenuHelpers.h"
#include "Screens/MenuInput.h"
#include "Screens/MessageMenus.h"
#include "Screens/ScreenSwitch.h"
#include "Screens/SquadShowcase.h"
#include "Screens/ingame/MenuMissionLinks.h"
#include "Screens/ingame/PauseResultMenus.h"
#include "Screens/ingame/SoldierMenu.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/Input.h"
#include "Tessaro3/Core/Options.h"
#include "Tessaro3/Core/WideString.h"
#include "game/GameServices.h"
#include "game/LocalSide.h"
#include "game/mission/Mission.h"
#include "game/player/PlayerCamera.h"
#include "movie/MoviePause.h"
#include "records/StatRecords.h"
#include "render/screen/ScreenEffects.h"
#include "render/text/Locale.h"
#include "render/text/OrvaneMenu.h"
#include "render/text/SpriteRender.h"
#include "render/text/TextRender.h"
#include "render/text/TextTicker.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "world/ValueAnimator.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

// May stay null; Process then has no screen tickers to clear when the screen is left.
ScreenTextTickerLookup g_pfnScreenTextTicker = nullptr;

namespace
{
constexpr int32_t GERMAN = 2;
constexpr int32_t QUESTION_LEAVE_WITH_PROFILE = 38;
constexpr int32_t ROW_HEIGHT = 17;
// The reveal is counted in seventeenths on both pages, so element k appears at k / 17. A new
// element needs a number that fits this scale.
constexpr int32_t STEPS = 17;
// Page 1: its title and column headings, and where the columns start.
constexpr uint32_t PAGE1_TITLE = 0x160BD81Au;
constexpr uint32_t MISSION_HEADING = 0xA37D1F52u;
constexpr uint32_t TOTAL_HEADING = 0x9EE0EA6Au;
constexpr float MISSION_COLUMN = 116.0f;
constexpr float TOTAL_COLUMN = 186.0f;

// Returning 0 says there are no figures, and RenderFigures then draws nothing.
int32_t NoFigures(SoldierFigures*)
{
    return 0;
}
// Stands in for the promotion, experience, award and skill questions alike: with it no message is
// sent and nothing pulses.
int32_t NothingChanged(CHLOGrunt*)
{
    return 0;
}

constexpr uint32_t MESSAGE_WAIT_MS = 3000;
constexpr int32_t SPRITE_STAR = 136;
// Eleven skill bits are searched but nine have names, so one of the best three can come out with
// text id 0.
constexpr int32_t SKILL_BITS = 11;
constexpr int32_t AWARD_BITS = 7;

// Rank names 1-11: (variant, otherwise).
const uint32_t s_RankTexts[11][2] = {
    {0xAA6D25ABu, 0xAA6D25ABu}, {0x166B9745u, 0xB936FD5Cu}, {0xC3E2D86Du, 0xC3E2D86Du},
    {0xBFEC59BDu, 0xBFEC59BDu}, {0xF66B2D89u, 0x67B922A3u}, {0x54689B1Du, 0x54689B1Du},
    {0x7D244EDBu, 0x7D244EDBu}, {0xE63A37A3u, 0x0C4725DCu}, {0xF834B17Bu, 0xF834B17Bu},
    {0x6874838Eu, 0x6874838Eu}, {0x59199F26u, 0x59199F26u},
};
const uint32_t s_ExperienceTexts[10] = {0x96F4B5FAu, 0x7F8FDB53u, 0x1182068Bu, 0xB8FAE522u, 0xCCCD50B1u,
                                        0x6E9F2039u, 0x2BC9219Eu, 0xFFB98E93u, 0xA4D44FC7u, 0x84CE49FEu};
// Skill names by bit 1 .. 256; bits 512 and 1024 have none.
const uint32_t s_SkillTexts[9] = {0x60A99A38u, 0x61BA4809u, 0xAAE05E36u, 0x032CBEC8u, 0x1ECBA4B3u,
                                  0x64C4FCE8u, 0x5EEFB520u, 0x5FDE6AA6u, 0xFAEBD42Du};
// Award names by bit 1 .. 64: (variant, otherwise).
const uint32_t s_AwardTexts[7][2] = {
    {0x7B646C8Au, 0x7B646C9Cu}, {0xCDBF02F3u, 0xCDBF02E5u}, {0x16D2B6A2u, 0x16D2B6B4u},
    {0x96D2B5CFu, 0x96D2B5D9u}, {0x4DBF019Eu, 0x4DBF0188u}, {0xFB646FE7u, 0xFB646FF1u},
    {0x2009DBB6u, 0x2009DBA0u},
};

// Needs exactly one bit: 256 gives 8, while 0 or a mix such as 3 gives -1, which the callers turn
// into text id 0.
int32_t BitIndex(uint32_t bit)
{
    for (int32_t i = 0; i < 32; ++i)
        if (bit == (1u << i))
            return i;
    return -1;
}

uint32_t GameNow()
{
    return g_pGameClock ? g_pGameClock->m_Time : 0;
}

// The squad member record that holds the soldier, null for none.
const CMission::SquadMemberRecord* SquadRecord(const CHLOGrunt* soldier)
{
    CMission& mission = menuMission();
    // Unoccupied records are passed over first, so an id left in one cannot match.
    for (const CMission::SquadMemberRecord& record : mission.m_Squad)
        if (record.Occupied() && record.unitId == uint32_t(soldier->GetId()))
            return &record;
    return nullptr;
}

// "%s" of a text id into a wide buffer, with an 8-bit tail.
std::u16string Labelled(uint32_t label, const char16_t* value)
{
    std::u16string text = MenuText(label);
    text += u": ";
    // A null value leaves "label: " alone, which the callers use to measure where the value starts
    // or to print the label in a column of its own.
    if (value)
        text += value;
    return text;
}

// The text with its "%s" (or "%S") places filled from the arguments in
// order; any other "%" is kept as it stands. The text comes from the
// locale's tables, so nothing it holds reads past the arguments given.
std::u16string FormatText(const char16_t* format, const char16_t* first, const char16_t* second = nullptr)
{
    const char16_t* arguments[2] = {first, second};
    // Counts the places met, not the arguments printed. A null argument still uses up its place,
    // and a third place prints nothing, so the array is never read past its two entries.
    int32_t used = 0;
    std::u16string out;
    for (const char16_t* c = format; c && *c; ++c)
    {
        if (c[0] == u'%' && (c[1] == u's' || c[1] == u'S'))
        {
            if (used < 2 && arguments[used])
                out += arguments[used];
            ++used;
            // Steps over the letter too; the loop then moves on to the character behind the place.
            ++c;
        }
        else
            out += *c;
    }
    return out;
}

// Widens byte by byte. The cast to uint8_t keeps 0xE9 at 0x00E9; a signed char would be extended
// to 0xFFE9. Null gives an empty string.
std::u16string Wide(const char* text)
{
    std::u16string wide;
    for (const char* c = text; c && *c; ++c)
        wide += char16_t(uint8_t(*c));
    return wide;
}

// Without a locale the answer is false, so both pages can be turned to.
bool German()
{
    return g_pLocale && g_pLocale->m_CurrentLanguage == GERMAN;
}
} // namespace

// Until these are replaced, the panel has no figures page content, no change messages and no
// pulsing entries.
ReviewCalls g_ReviewCalls = {NoFigures, NothingChanged, NothingChanged, NothingChanged, NothingChanged};

// Picks the three highest skills in three passes, taking each winner out of the set before the
// next pass. With bits 1, 2 and 4 at levels 2, 4 and 4 the result is 2, 4, 1: the test is strictly
// greater, so the lower bit wins a tie. bits and bestLevels need room for three entries, and
// levels one for each set bit among the first eleven.
void reviewBestSkills(uint32_t skills, const uint8_t* levels, uint32_t* bits, uint8_t* bestLevels)
{
    uint32_t left = skills;
    for (int32_t n = 0; n < 3; ++n)
    {
        // A pass that finds no skill above level 0 reports bit 1 with level 0, so the slot is
        // always filled in.
        uint32_t best = 1;
        int32_t bestLevel = 0;
        for (int32_t i = 0; i < SKILL_BITS; ++i)
        {
            const uint32_t bit = 1u << i;
            if ((left & bit) && levels[i] > bestLevel)
            {
                best = bit;
                bestLevel = levels[i];
            }
        }
        bits[n] = best;
        bestLevels[n] = uint8_t(bestLevel);
        left &= ~best;
    }
}

// How far the points have come from one threshold to the next: 150 points between 100 and 300 give
// 50 / 200 = 0.25. Points outside the span are held at 0 or 1.
float reviewExperienceFraction(float points, float levelThreshold, float nextThreshold)
{
    // Equal thresholds leave nothing to climb: the bar is full, and the division by zero is
    // avoided.
    if (nextThreshold == levelThreshold)
        return 1.0f;
    return std::clamp((points - levelThreshold) / (nextThreshold - levelThreshold), 0.0f, 1.0f);
}

void reviewServiceRecord(CHLOGrunt* soldier, ServiceRecord* out)
{
    *out = ServiceRecord{};
    // The soldier is read without a null test here and below, so callers check ShownSoldier first.
    const CMission::SquadMemberRecord* record = SquadRecord(soldier);
    // A soldier without a squad record shows 0 missions.
    out->missions = record ? record->missionCount : 0;
    // Held within 1 to 11, the range the rank tables cover.
    out->rank = std::clamp(int32_t(soldier->listPriority), 1, 11);
    reviewBestSkills(soldier->skills, soldier->skillLevels, out->bestSkills, out->bestLevels);
    out->expLevel = std::clamp(soldier->GetExpLevel(), 0, GRUNT_EXPERIENCE_LEVELS - 1);
    const float points = float(soldier->expTotal + soldier->expPoints);
    // expLevel + 1 can equal GRUNT_EXPERIENCE_LEVELS, one past the highest level shown, so
    // GruntExperienceThreshold is asked for that index as well.
    out->expFraction = reviewExperienceFraction(points, GruntExperienceThreshold(out->expLevel),
                                                GruntExperienceThreshold(out->expLevel + 1));
    out->awards = soldier->awards;
}

uint32_t reviewRankText(int32_t rank, int32_t variant)
{
    // The first column belongs to a nonzero variant. Rank 2 reads 0x166B9745 with a variant and
    // 0xB936FD5C without one; a rank outside 1 to 11 gives 0.
    return rank >= 1 && rank <= 11 ? s_RankTexts[rank - 1][variant ? 0 : 1] : 0;
}

uint32_t reviewRankShortText(int32_t rank, int32_t variant)
{
    if (rank < 1 || rank > 11)
        return 0;
    // Ranks 2, 5 and 8 are named otherwise in the variant uniform.
    const bool own = variant && (rank == 2 || rank == 5 || rank == 8);
    // Rank 2 gives "RANK_SHORT_2_US" in the variant and "RANK_SHORT_2" otherwise, while rank 3
    // gives "RANK_SHORT_3" in both. The key has to match the locale's names letter for letter.
    char key[24];
    std::snprintf(key, sizeof key, "RANK_SHORT_%d%s", rank, own ? "_US" : "");
    return CLocale::GetTextId(key);
}

std::u16string reviewHeaderText(const CHLOGrunt& soldier)
{
    const int32_t rank = std::clamp(int32_t(soldier.listPriority), 1, 11);
    // Kept in a local because parts points into its buffer until the text has been formatted.
    const std::u16string name = Wide(soldier.GetDisplayName());
    const char16_t* parts[2] = {MenuText(reviewRankShortText(rank, g_UniformVariant)), name.c_str()};
    char16_t text[256];
    formatWithNames(text, 256, u"%S %S", parts, 2);
    return text;
}

uint32_t reviewExperienceText(int32_t level)
{
    return level >= 0 && level < 10 ? s_ExperienceTexts[level] : 0;
}

// The bit is turned into a table index, and bits 512 and 1024 fall past the nine names and give 0.
uint32_t reviewSkillText(uint32_t bit)
{
    const int32_t index = BitIndex(bit);
    return index >= 0 && index < 9 ? s_SkillTexts[index] : 0;
}

uint32_t reviewAwardText(uint32_t bit, int32_t variant)
{
    const int32_t index = BitIndex(bit);
    return index >= 0 && index < AWARD_BITS ? s_AwardTexts[index][variant ? 0 : 1] : 0;
}

// Rounds to the nearest whole percent: 2 hits from 3 shots are 66.7 and show as 67. No shots count
// as 0, and more hits than shots stop at 100.
int32_t statsAccuracy(uint32_t shots, uint32_t hits)
{
    if (shots == 0)
        return 0;
    const double ratio = double(hits) / double(shots);
    return std::min(int32_t(ratio * 100.0 + 0.5), 100);
}

// 3725000 ms become 3725 seconds and print as 01:02:05. Part seconds are dropped, and the hours
// are not wrapped, so 100 hours take three digits.
void statsTimeText(uint32_t milliseconds, char* out, int32_t size)
{
    const uint32_t seconds = milliseconds / 1000u;
    std::snprintf(out, size_t(size), "%02u:%02u:%02u", seconds / 3600u, seconds / 60u % 60u, seconds % 60u);
}

// The panel.
bool CStatsPanelScreen::Setup()
{
    ComputeLayout();
    // Starts from nothing shown, then lets the animator raise the value that the page drawing
    // compares with k / 17.
    m_Reveal = 0.0f;
    g_ValueAnimator.Start(&m_Reveal, 1.0f, 0.0f, 0.5f, 0);
    if (menuMission().m_State == MISSION_STATE_COMPLETED)
        RestartMessages();
    return true;
}

// The link between the two classes: whatever CMissionMenu sets as player 0's unit is what the
// panel shows. The result is null without a player or a unit, or when the unit is no grunt, which
// also keeps the cast valid.
CHLOGrunt* CStatsPanelScreen::ShownSoldier()
{
    CLocalPlayer* player = g_pPlayerManager ? g_pPlayerManager->GetPlayer(0) : nullptr;
    CHLO* unit = player ? player->m_pControlledUnit : nullptr;
    return unit && unit->IsGrunt() ? static_cast<CHLOGrunt*>(unit) : nullptr;
}

void CStatsPanelScreen::RestartMessages()
{
    // One below the first message step, because UpdateMessages adds 1 before it tests.
    m_MessageStep = 100;
    m_MessageWait = GameNow();
}

// Tells the soldier's changes one after another: 101 promotion, 102 experience level, 103 award,
// 104 skills. If just the promotion applies, 101 is shown, the next turn runs through 102 to 105
// without a message, and the cycle starts again at 100.
void CStatsPanelScreen::UpdateMessages()
{
    CMessageTicker* ticker = g_pMessageTicker;
    const uint32_t now = GameNow();
    // The signed difference keeps the wait right when the millisecond clock wraps past its 32
    // bits. The text on show must also have been revealed in full.
    if (!ticker || int32_t(now - m_MessageWait) < 0 || !ticker->IsFinished())
        return;
    CHLOGrunt* soldier = ShownSoldier();
    // A step whose condition fails moves on at once; a message waits 3 s.
    while (m_MessageStep < 105)
    {
        ++m_MessageStep;
        std::u16string text;
        if (soldier && m_MessageStep == 101 && g_ReviewCalls.promoted(soldier))
            text = FormatText(MenuText(0xF979CDF5u),
                              MenuText(reviewRankText(soldier->listPriority, g_UniformVariant)));
        else if (soldier && m_MessageStep == 102 && g_ReviewCalls.expLevelChanged(soldier))
        {
            std::u16string name = Wide(soldier->GetDisplayName());
            // The name opens the sentence, so "bob" becomes "Bob"; letters outside a to z stay as
            // they are.
            if (!name.empty() && name[0] >= u'a' && name[0] <= u'z')
                name[0] = char16_t(name[0] - u'a' + u'A');
            text = FormatText(MenuText(0xAA50E971u), name.c_str(),
                              MenuText(reviewExperienceText(soldier->GetExpLevel())));
        }
        else if (soldier && m_MessageStep == 103 && g_ReviewCalls.awardGained(soldier))
            text = MenuText(0x495C6094u);
        else if (soldier && m_MessageStep == 104 && g_ReviewCalls.skillsChanged(soldier))
            text = MenuText(0x55B6806Cu);
        else
            continue;
        // The text box ends this much higher, so the message keeps clear of the page arrow at the
        // bottom.
        const int32_t arrowHeight =
            g_MenuContext.sheet ? int32_t(g_MenuContext.sheet->GetHeight(SPRITE_ARROW_DOWN)) : 0;
        ticker->SetText(text.c_str(), g_MenuContext.smallFont, extraBox.left + 6, extraBox.top,
                        extraBox.right - 6, extraBox.bottom - arrowHeight);
        m_MessageWait = now + MESSAGE_WAIT_MS;
        return;
    }
    // Reached when the steps run out without a message, step 105 having none. Without it the step
    // would stay at 105 and nothing more would be told.
    RestartMessages();
}

// 0 turns to the other page, and any other number picks that page. The reveal starts over, so the
// new page opens element by element again.
void CStatsPanelScreen::SetPage(int32_t n)
{
    m_Page = n == 0 ? (m_Page == 1 ? 2 : 1) : n;
    m_Reveal = 0.0f;
    g_ValueAnimator.Start(&m_Reveal, 1.0f, 0.0f, 0.5f, 0);
}

int32_t CStatsPanelScreen::Process()
{
    // Changes are told once the mission is no longer running; during play the panel leaves the
    // ticker alone.
    if (menuMission().m_State != MISSION_RUNNING)
        UpdateMessages();
    // Up leads to the service record (2) and down to the figures (1), the way the arrow points. A
    // key for the page already on show is ignored, so the reveal does not restart.
    if (menuUpPressed(0) && m_Page != 2)
        SetPage(2);
    else if (menuDownPressed(0) && m_Page != 1 && !German())
        SetPage(1);
    else if (MouseButtonPressed(0) && m_ArrowBox.right > m_ArrowBox.left && g_CursorX >= m_ArrowBox.left &&
             g_CursorX <= m_ArrowBox.right && g_CursorY >= m_ArrowBox.top && g_CursorY <= m_ArrowBox.bottom)
    {
        playInterfaceSound(20);
        SetPage(0);
    }
    return 0;
}

void CStatsPanelScreen::Render()
{
    CTextRender* font = g_MenuContext.smallFont;
    if (m_Page == 2)
    {
        // RenderServiceRecord uses the font without a test of its own.
        if (font)
            RenderServiceRecord(hintLeft, listTop);
    }
    else
        RenderFigures();
    RenderPageArrow();
}

void CStatsPanelScreen::RenderPageArrow()
{
    // German shows the service record alone: no page to turn to.
    m_ArrowBox = ScreenRect{};
    // The box was emptied just above, so returning here also stops Process from taking clicks on
    // an arrow that is not drawn.
    CSpriteRender* sheet = g_MenuContext.sheet;
    if (German() || !sheet)
        return;
    const int32_t sprite = m_Page == 2 ? SPRITE_ARROW_DOWN : SPRITE_ARROW_UP;
    const float width = sheet->GetWidth(sprite), height = sheet->GetHeight(sprite);
    const float x = float(extraBox.left + extraBox.right) / 2.0f;
    // With the box bottom at 400 and a sprite 20 high the centre lies at 384, which leaves 6 below
    // the arrow.
    const float y = float(extraBox.bottom) - (height / 2.0f + 6.0f);
    // Set whether or not the arrow is in its visible half second, so a click counts while it is
    // blinked off.
    m_ArrowBox = {int32_t(x - width / 2.0f), int32_t(y - height / 2.0f), int32_t(x + width / 2.0f),
                  int32_t(y + height / 2.0f)};
    // It blinks: shown in the second half of each second of the real clock.
    if (RealTimeNow() % 1000u > 500u)
        drawArrow(x, y, m_Page == 2 ? 2 : 0, 255);
    // The sheet is shared with other drawing, so it is left at full alpha.
    sheet->SetAlpha(255);
}

void CStatsPanelScreen::RenderFigures()
{
    CTextRender* font = g_MenuContext.smallFont;
    // Zeroed before the call and used just when the call reports figures; m and t below point into
    // it.
    SoldierFigures figures{};
    if (!font || !g_ReviewCalls.figures(&figures) || m_Page != 1)
        return;
    // Page 1: the combat figures, a row for each step the reveal has reached.
    const int32_t x = hintLeft, y = listTop;
    const uint32_t* m = figures.mission;
    const uint32_t* t = figures.total;
    // Each value as its column shows it.
    auto number = [](uint32_t value)
    {
        char text[32];
        std::snprintf(text, sizeof(text), "%u", value);
        return std::string(text);
    };
    auto percent = [](uint32_t shots, uint32_t hits)
    {
        char text[32];
        std::snprintf(text, sizeof(text), "%d %%", statsAccuracy(shots, hits));
        return std::string(text);
    };
    auto time = [](uint32_t milliseconds)
    {
        char text[32];
        statsTimeText(milliseconds, text, int32_t(sizeof(text)));
        return std::string(text);
    };
    struct Row
    {
        uint32_t label;
        std::string mission, total;
    };
    // Twelve rows for elements 4 to 15. The fifth is figure 1 less figures 2 and 3, and the
    // seventh the sum of 4 and 5. The values are unsigned, so figures 2 and 3 together must not
    // exceed figure 1.
    const Row rows[] = {
        {0xBC2B1A19u, number(m[0]), number(t[0])},
        {0x1271967Bu, number(m[1]), number(t[1])},
        {0x7652A233u, number(m[2]), number(t[2])},
        {0x9BC959A0u, number(m[3]), number(t[3])},
        {0x3EC3697Cu, number(m[1] - m[2] - m[3]), number(t[1] - t[2] - t[3])},
        {0x8C748AC2u, percent(m[0], m[1]), percent(t[0], t[1])},
        {0x39996243u, number(m[4] + m[5]), number(t[4] + t[5])},
        {0x403062E2u, number(m[4]), number(t[4])},
        {0xCDE54066u, number(m[5]), number(t[5])},
        {0xFD81DB78u, number(m[6]), number(t[6])},
        {0xFD6C6D41u, number(m[7]), number(t[7])},
        {0x3E6C1DEFu, time(m[8]), time(t[8])},
    };
    font->SetColour(0xFFFFFFFFu);
    const float left = float(x);
    // Rows are placed by their tops; a text is drawn on its baseline.
    const float ascent = float(font->GetTopOffset());
    // The k-th element shows once the reveal reaches k / 17: the title (2),
    // the column headings (3), then a row each (4 to 15).
    if (m_Reveal < 2.0f / float(STEPS))
        return;
    drawDarkBox(left, float(y), left + 256.0f, float(y) + 22.0f, 192);
    font->DrawString(MenuText(PAGE1_TITLE), left + 6.0f, float(y) + 3.0f + ascent);
    if (m_Reveal < 3.0f / float(STEPS))
        return;
    const float headY = float(y) + 22.0f;
    drawDarkBox(left, headY, left + 256.0f, headY + float(ROW_HEIGHT), 192);
    font->DrawString(MenuText(MISSION_HEADING), left + MISSION_COLUMN, headY + ascent);
    font->DrawString(MenuText(TOTAL_HEADING), left + TOTAL_COLUMN, headY + ascent);
    float rowY = headY + float(ROW_HEIGHT);
    for (int32_t step = 0; step < int32_t(std::size(rows)); ++step)
    {
        const int32_t element = step + 4;
        // At a reveal of 0.5, which is 8.5 / 17, elements 4 to 8 are drawn: the first five rows.
        if (m_Reveal < float(element) / float(STEPS))
            break;
        // The kills, the hits taken and the time each follow a separator.
        if (element == 10 || element == 13 || element == 15)
        {
            // A bar 3 high in a gap of 7. The test above goes by element number, so a row put in
            // or taken out moves the separators to other rows.
            drawDarkBox(left, rowY + 2.0f, left + 256.0f, rowY + 5.0f, 192);
            rowY += 7.0f;
        }
        font->DrawString(Labelled(rows[step].label, nullptr).c_str(), left + 6.0f, rowY + ascent);
        font->DrawString(Wide(rows[step].mission.c_str()).c_str(), left + MISSION_COLUMN, rowY + ascent);
        font->DrawString(Wide(rows[step].total.c_str()).c_str(), left + TOTAL_COLUMN, rowY + ascent);
        rowY += float(ROW_HEIGHT);
    }
}

// Draws from the top down and returns at the first element the reveal has not reached, so the
// numbers passed to shown must rise down the page.
void CStatsPanelScreen::RenderServiceRecord(int32_t x, int32_t y)
{
    CTextRender* font = g_MenuContext.smallFont;
    CHLOGrunt* soldier = ShownSoldier();
    if (!soldier)
        return;
    ServiceRecord record{};
    reviewServiceRecord(soldier, &record);
    const float fx = float(x), fy = float(y);
    // Spreads one grey level over the three colour channels: 0x80 becomes 0xFF808080, at full
    // alpha.
    const uint32_t pulse = 0xFF000000u | uint32_t(frontEndPulseGrey()) * 0x010101u;
    // The k-th element shows once the reveal reaches k / 17.
    auto shown = [this](int32_t element) { return m_Reveal >= float(element) / float(STEPS); };
    // Rows are placed by their tops; a text is drawn on its baseline.
    auto text = [font](const std::u16string& line, float left, float top, uint32_t colour)
    {
        font->SetColour(colour);
        font->DrawString(line.c_str(), left, top + float(font->GetTopOffset()));
    };
    auto outline = [](float left, float top, float width, float height)
    {
        if (g_pScreenEffects)
            g_pScreenEffects->DrawRect(left, top, width, height, 255, 255, 255, 160, 0, 0);
    };
    if (!shown(2))
        return;
    char count[16];
    std::snprintf(count, sizeof(count), "%d", record.missions);
    drawDarkBox(fx, fy, fx + 256.0f, fy + 22.0f, 192);
    text(Labelled(0xC037D229u, Wide(count).c_str()), fx + 6.0f, fy + 3.0f, 0xFFFFFFFFu);
    if (!shown(3))
        return;
    const float rankY = fy + 25.0f;
    text(MenuText(0xD3B32CCCu) + std::u16string(u": "), fx + 6.0f, rankY, 0xFFFFFFFFu);
    // The rank name starts behind the measured width of its label, since the label's length
    // changes with the language.
    const float rankX = fx + 6.0f + float(font->GetStringWidth(Labelled(0xD3B32CCCu, nullptr).c_str()));
    text(MenuText(reviewRankText(record.rank, g_UniformVariant)), rankX, rankY,
         g_ReviewCalls.promoted(soldier) ? pulse : 0xFFFFFFFFu);
    if (!shown(4))
        return;
    const float skillsTop = fy + 41.0f;
    drawDarkBox(fx, skillsTop, fx + 256.0f, skillsTop + 62.0f, 192);
    for (int32_t n = 0; n < 3; ++n)
    {
        // Elements 5, 6 and 7 are the three skill rows; the dark box behind them came with element
        // 4.
        if (!shown(5 + n))
            return;
        const float rowY = skillsTop + 4.0f + float(n * ROW_HEIGHT);
        text(MenuText(reviewSkillText(record.bestSkills[n])), fx + 6.0f, rowY, 0xFFFFFFFFu);
        // Four outlines are drawn, so a level above 4 fills four stars.
        const int32_t stars = std::min<int32_t>(record.bestLevels[n], 4);
        for (int32_t star = 0; star < 4; ++star)
        {
            const float starX = fx + 184.0f + float(star * 18);
            outline(starX, rowY, 16.0f, 16.0f);
            if (star >= stars || !g_MenuContext.sheet)
                continue;
            // The last star pulses when the skill changed in the mission.
            const bool last = star == stars - 1 && g_ReviewCalls.skillsChanged(soldier);
            g_MenuContext.sheet->SetColour(last ? pulse : 0xFFFFFFFFu);
            g_MenuContext.sheet->DrawSprite(SPRITE_STAR, starX, rowY);
            // Put back to white so the pulse colour does not tint the next sprite from the shared
            // sheet.
            g_MenuContext.sheet->SetColour(0xFFFFFFFFu);
        }
    }
    if (!shown(8))
        return;
    const float levelY = skillsTop + 65.0f;
    text(Labelled(0xCC6E2D08u, MenuText(reviewExperienceText(record.expLevel))), fx + 6.0f, levelY,
         g_ReviewCalls.expLevelChanged(soldier) ? pulse : 0xFFFFFFFFu);
    if (!shown(9))
        return;
    const float barY = levelY + float(ROW_HEIGHT);
    const std::u16string barLabel = Labelled(0xA386624Bu, nullptr);
    text(barLabel, fx + 6.0f, barY, 0xFFFFFFFFu);
    const float labelWidth = float(font->GetStringWidth(barLabel.c_str()));
    // Label and bar share 244, the box width of 256 less 6 at both sides: a label 60 wide leaves a
    // bar of 184.
    const float barX = fx + 6.0f + labelWidth, barWidth = 244.0f - labelWidth;
    outline(barX, barY, barWidth, 14.0f);
    if (g_pScreenEffects)
        g_pScreenEffects->DrawRect(barX + 2.0f, barY + 2.5f, record.expFraction * (barWidth - 4.0f), 9.0f,
                                   226, 226, 96, 255, 1, 0);
    if (!shown(10))
        return;
    const float awardsTop = barY + 19.0f;
    // Reaches to the bottom of the list area, but never less than the heading's 29 and seven rows
    // of 19 need.
    drawDarkBox(fx, awardsTop, fx + 256.0f, std::max(float(listBottom), awardsTop + 29.0f + 7 * 19.0f), 192);
    font->SetColour(0xFFFFFFFFu);
    font->DrawString(MenuText(0xEFAED6E5u), fx + 6.0f, awardsTop + 14.0f);
    // The award rows open on a scale of their own that starts at 9 / 17. At 13 / 17 the sum is 4 /
    // 17 x 2.125 x 7 = 3.5, so three rows are drawn.
    const int32_t rows =
        std::min(AWARD_BITS, int32_t((m_Reveal - 9.0f / float(STEPS)) * 2.125f * float(AWARD_BITS)));
    uint32_t highest = 0;
    // Runs upwards, so the last match stays: awards 5 (bits 1 and 4) give 4. That award is the one
    // coloured as newly gained below.
    for (int32_t n = 0; n < AWARD_BITS; ++n)
        if (record.awards & (1u << n))
            highest = 1u << n;
    for (int32_t n = 0; n < rows; ++n)
    {
        const uint32_t bit = 1u << n;
        const float rowY = awardsTop + 29.0f + float(n * 19);
        outline(fx + 230.0f, rowY, 20.0f, 17.0f);
        // Awards the soldier does not hold are still listed, in a dimmer grey.
        uint32_t colour = 0xC0A8A8A8u;
        if (record.awards & bit)
            colour = bit == highest && g_ReviewCalls.awardGained(soldier) ? 0xFFFEFE00u : 0xFFFFFFFFu;
        text(MenuText(reviewAwardText(bit, g_UniformVariant)), fx + 6.0f, rowY, colour);
    }
    font->SetColour(0xFFFFFFFFu);
}

// The review.
bool CMissionMenu::Setup()
{
    if (widget)
    {
        BeginItemSetup();
        widget->SetInputCallbacks(menuSelectPressed, menuLeftPressed, menuRightPressed, nullptr, nullptr, 0,
                                  0, 0, 0, 0);
        // Widened by the sheet's horizontal scale, so the cells keep their proportion to the
        // sprites; without a sheet the scale is 1.
        widget->SetCellWidth(
            int16_t(160.0f * (g_MenuContext.sheet ? g_MenuContext.sheet->GetScaleX() : 1.0f)));
    }
    SetupFrame(0, 0, 1);
    m_Panel.Setup();
    // The review pages turn with the keys only.
    if (widget)
        widget->SetUseMouse(0);
    return true;
}

void CMissionMenu::Enter()
{
    PauseGameForMovie(1, PAUSE_KEEP_REAL_CLOCK);
    clearViewportCameraFlags();
    // Read on entry because Process needs it later, to choose between going back to the pause menu
    // and going on after the mission.
    m_FromPauseMenu = getPreviousScreen() == SCREEN_PAUSE ? 1 : 0;
    m_TickerPending = 1;
    Setup();
    // The backdrop shows the squad scene's model.
    g_pFeEffects->ShowSquadScene();
    // Each player's unit is kept; the first squad member by squad slot is
    // shown.
    for (int32_t i = 0; i < 4; ++i)
    {
        // All four units are noted before player 0 is given a squad member below; taken later, his
        // own unit would be lost to Leave.
        CLocalPlayer* player = g_pPlayerManager ? g_pPlayerManager->GetPlayer(i) : nullptr;
        m_EnteredUnits[i] = player ? player->m_pControlledUnit : nullptr;
    }
    m_ShownPosition = -1;
    CLocalPlayer* first = g_pPlayerManager ? g_pPlayerManager->GetPlayer(0) : nullptr;
    // With no member to show, player 0 keeps his own unit and no model is put on show.
    if (CHLOGrunt* member = findShowcaseMember(-1, 0); member && first)
    {
        // The panel and the header find the soldier through the player's unit, so this has to go
        // along with ShowSoldier.
        first->SetControlledUnit(member);
        ShowSoldier(member);
    }
}

void CMissionMenu::Leave(int32_t)
{
    UndressModel();
    g_pFeEffects->StartTransition();
    for (int32_t i = 0; i < 4; ++i)
        if (CLocalPlayer* player = g_pPlayerManager ? g_pPlayerManager->GetPlayer(i) : nullptr)
        {
            // Passing through null makes the next call a change of unit even when the player still
            // holds the one he came in with.
            player->SetControlledUnit(nullptr);
            player->SetControlledUnit(m_EnteredUnits[i]);
            // The head camera opens as wide as the item in hand allows.
            player->ApplyViewFov();
        }
}

// Moves to the next or previous squad member and returns 1 when another soldier is now on show.
// The change messages start over and the promotion text is due again.
int32_t CMissionMenu::StepSoldier(int32_t backwards)
{
    m_Panel.RestartMessages();
    CLocalPlayer* first = g_pPlayerManager ? g_pPlayerManager->GetPlayer(0) : nullptr;
    if (!first || !first->m_pControlledUnit)
        return 0;
    m_TickerPending = 1;
    // Kept before the unit is replaced, because the comparison below needs the soldier shown until
    // now.
    CHLO* shown = first->m_pControlledUnit;
    CHLOGrunt* soldier = shown->IsGrunt()
                             ? (backwards ? previousShowcaseMember(static_cast<CHLOGrunt*>(shown))
                                          : nextShowcaseMember(static_cast<CHLOGrunt*>(shown)))
                             : nullptr;
    // Without a neighbour in the squad, or with a unit that is no grunt, the first active grunt of
    // the local side is taken instead. A negative side has none to ask for.
    if (!soldier)
    {
        CHLO* any = g_pHLOManager && int8_t(LocalSide) >= 0
                        ? g_pHLOManager->GetFirstActive(LocalSide, HLOTYPE_GRUNT)
                        : nullptr;
        soldier = any && any->IsGrunt() ? static_cast<CHLOGrunt*>(any) : nullptr;
    }
    // Also done with null: player 0 then controls nothing, and panel and header find no soldier to
    // draw.
    first->SetControlledUnit(soldier);
    // A squad of one can lead back to the same soldier, in which case there is no sound and no
    // model fade.
    if (!soldier || soldier == shown)
        return 0;
    playInterfaceSound(20);
    FadeOutModel(soldier);
    return 1;
}

void CMissionMenu::RenderHeader()
{
    CTextRender* font = g_MenuContext.largeFont;
    CHLOGrunt* soldier = CStatsPanelScreen::ShownSoldier();
    // Last frame's boxes go first, since the returns below can leave the arrows undrawn.
    m_NextBox = m_PreviousBox = ScreenRect{};
    drawDarkBox(float(extraBox.left), float(extraBox.top), float(extraBox.right), float(extraBox.bottom),
                192);
    if (!font || !soldier)
        return;
    const std::u16string name = reviewHeaderText(*soldier);
    const float width = float(font->GetStringWidth(name.c_str()));
    const float centre = float(headerBox.left + headerBox.right) / 2.0f;
    const float y = float(headerBox.top + headerBox.bottom) / 2.0f;
    font->SetColour(0xFFFFFFFFu);
    font->DrawString(name.c_str(), centre - width / 2.0f, y);
    // His rank icon at the header's right end, left of where the right
    // arrow stands.
    if (g_MenuContext.sheet)
    {
        const int32_t icon = rankIconSprite(soldier->listPriority);
        // An icon below 0 means the rank has no sprite, so it takes up no width.
        const float iconWidth = icon >= 0 ? g_MenuContext.sheet->GetWidth(icon) : 0.0f;
        drawRankIcon(soldier->listPriority, float(headerBox.right) - 40.0f - iconWidth, float(headerBox.top),
                     0);
        g_MenuContext.sheet->SetColour(0xFFFFFFFFu);
    }
    if (!getSquadMember(2))
        return;
    // The arrows follow the name: centred on 320 and 100 wide, it puts them at 246 and 394. Their
    // click boxes reach 16 to all sides of those points.
    const float leftX = centre - width / 2.0f - 24.0f, rightX = centre + width / 2.0f + 24.0f;
    drawArrow(leftX, y, 3, 255);
    drawArrow(rightX, y, 1, 255);
    m_PreviousBox = {int32_t(leftX) - 16, int32_t(y) - 16, int32_t(leftX) + 16, int32_t(y) + 16};
    m_NextBox = {int32_t(rightX) - 16, int32_t(y) - 16, int32_t(rightX) + 16, int32_t(y) + 16};
    // The promotion is told on the ticker once it takes a text.
    if (m_TickerPending && g_ReviewCalls.promoted(soldier) && g_pMessageTicker &&
        g_pMessageTicker->IsFinished())
    {
        const std::u16string text = FormatText(
            MenuText(0xF979CDF5u), MenuText(reviewRankText(soldier->listPriority, g_UniformVariant)));
        // SetText returns 0 during a fade. The flag then stays set and the text is offered again
        // on the next frame, until it has been taken once for this soldier.
        if (g_pMessageTicker->SetText(text.c_str(), g_MenuContext.smallFont, extraBox.left + 6, extraBox.top,
                                      extraBox.right - 6, extraBox.bottom))
            m_TickerPending = 0;
    }
}

int32_t CMissionMenu::Process()
{
    CMission& mission = menuMission();
    // This option passes over the whole screen: the campaign moves on, the mission record is reset
    // and the shell takes over.
    if (IsOptionSet('u'))
    {
        g_pMissionSequence->Advance();
        mission.Reset();
        return SCREEN_RESULT_SHELL;
    }
    const auto inBox = [](const ScreenRect& box)
    {
        return g_CursorX >= box.left && g_CursorX <= box.right && g_CursorY >= box.top &&
               g_CursorY <= box.bottom;
    };
    // Runs ahead of the input, so a fade begun by StepSoldier below gets its first update on the
    // next frame.
    UpdateModelFade();
    const bool click = MouseButtonPressed(0) != 0;
    if (menuRightPressed(0) || (click && inBox(m_NextBox)))
        StepSoldier(0);
    else if (menuLeftPressed(0) || (click && inBox(m_PreviousBox)))
        StepSoldier(1);
    // Comes after the stepping, so page keys and messages already work on the new soldier.
    m_Panel.Process();
    // Back is the one way out from here on; what follows clears the tickers and picks the next
    // screen.
    if (!menuBackPressed(0))
        return 0;
    for (int32_t n = 0; n < 2; ++n)
        if (CTextTicker* ticker = g_pfnScreenTextTicker ? g_pfnScreenTextTicker(n) : nullptr)
            ticker->Clear();
    // From the pause menu the way leads back there. After a mission, a level index other than 9
    // goes on to the completed screen. Index 9, the last of the campaign, either returns to the
    // shell with option P set or asks question 38 first.
    if (m_FromPauseMenu)
        goToScreen(SCREEN_PAUSE);
    else if (g_MissionCalls.levelIndex() != 9)
        goToScreen(SCREEN_COMPLETED_AFTER_STATS);
    else if (IsOptionSet('P'))
    {
        goToScreen(SCREEN_IN_GAME);
        g_pMissionSequence->Advance();
        mission.Reset();
        return SCREEN_RESULT_SHELL;
    }
    else
        goToScreen(QUESTION_LEAVE_WITH_PROFILE);
    return 0;
}

void CMissionMenu::Render()
{
    // The header comes after the panel and the base class last, so the later parts lie on top
    // where they overlap.
    m_Panel.Render();
    RenderHeader();
    CMenuScreen::Render();
}
