// The squad showcase's parts that need no level: with no squad soldier the
// wait screen 48 hands on to the results at once; the skill and rank icons
// follow the uniform set; the announcements put their names in place.

#include "Screens/SquadShowcase.h"

#include "Screens/FlowMenus.h"
#include "Screens/FrontEnd.h"
#include "Screens/MessageMenus.h"
#include "Screens/ScreenSwitch.h"
#include "support/demo/MenuDriver.h"

#include <string>

#include <gtest/gtest.h>

namespace
{
constexpr int32_t SCREEN_SHOWCASE_WAIT = 48;

TEST(SquadShowcaseTest, WithNoSquadSoldierTheWaitScreenHandsOnToTheResultsAtOnce)
{
    MenuDriver menus;
    goToScreen(SCREEN_SHOWCASE_WAIT);
    EXPECT_EQ(findShowcaseMember(-1, 0), nullptr);
    EXPECT_EQ(processCurrentScreen(), SCREEN_RESULT_NONE);
    EXPECT_EQ(g_CurrentScreenId, SCREEN_LEVEL_RESULTS);
    EXPECT_EQ(g_pSquadShowcase->GetStep(), CSquadShowcase::STEP_FINISHED);
    EXPECT_EQ(g_pSquadShowcase->HasSoldier(), 0);
    // Nothing is drawn without a soldier, and a later visit tries again.
    g_pSquadShowcase->Render();
    goToScreen(SCREEN_SHOWCASE_WAIT);
    menuInputConsumed(); // no fade of the results screen holds the frame up
    processCurrentScreen();
    EXPECT_EQ(g_CurrentScreenId, SCREEN_LEVEL_RESULTS);
}

TEST(SquadShowcaseTest, IconsFollowTheUniformSet)
{
    const struct
    {
        uint32_t bit;
        int32_t sprites[2];
    } skills[] = {{1, {127, 117}},  {2, {128, 122}},  {4, {120, 118}}, {8, {126, 119}}, {16, {121, 129}},
                  {32, {123, 124}}, {64, {130, 125}}, {128, {-1, -1}}, {3, {-1, -1}},   {0, {-1, -1}}};
    const struct
    {
        int32_t rank;
        int32_t sprites[2];
    } ranks[] = {{0, {-1, -1}},  {1, {-1, 95}},   {2, {94, 92}}, {6, {102, 103}},
                 {10, {90, 91}}, {11, {110, 93}}, {12, {-1, -1}}};
    const int32_t before = g_UniformVariant;
    for (int32_t variant = 0; variant < 2; ++variant)
    {
        g_UniformVariant = variant;
        for (const auto& c : skills)
            EXPECT_EQ(skillIconSprite(c.bit), c.sprites[variant])
                << "skill " << c.bit << " variant " << variant;
        for (const auto& c : ranks)
            EXPECT_EQ(rankIconSprite(c.rank), c.sprites[variant])
                << "rank " << c.rank << " variant " << variant;
    }
    g_UniformVariant = before;
}

TEST(SquadShowcaseTest, AnnouncementsTakeTheirNamesInOrderAndStayInTheirRoom)
{
    const char16_t* names[2] = {u"Jones", u"Veteran"};
    char16_t out[32];
    formatWithNames(out, 32, u"%s is now %S!", names, 2);
    EXPECT_EQ(std::u16string(out), u"Jones is now Veteran!");
    // One name: a second %s stays; a null name adds nothing.
    formatWithNames(out, 32, u"%s and %s", names, 1);
    EXPECT_EQ(std::u16string(out), u"Jones and %s");
    const char16_t* none[1] = {nullptr};
    formatWithNames(out, 32, u"[%s]", none, 1);
    EXPECT_EQ(std::u16string(out), u"[]");
    // The room holds size - 1 characters and the end.
    char16_t small[8];
    formatWithNames(small, 8, u"%s is now %s", names, 2);
    EXPECT_EQ(std::u16string(small), u"Jones i");
}
} // namespace
