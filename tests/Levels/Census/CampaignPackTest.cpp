// Every mission and training course the campaign's table lists can be
// entered from the pack: its level-script plug-in is in the plug-in folder and
// its world in the pack's level folder, as the shell asks before entering it.

#include "game/mission/LevelPack.h"
#include "game/mission/MissionSequence.h"
#include "platform/module/Module.h"
#include "support/demo/BuiltTreeRun.h"
#include "support/demo/DemoLevelSession.h"
#include "support/files/CheckoutPaths.h"

#include <gtest/gtest.h>

#include <string>

TEST(CampaignPack, EveryMissionAndTrainingCourseOfTheCampaignIsInThePack)
{
    if (!DemoLevelSession::PackBuilt())
        GTEST_SKIP() << "the demo data pack is not built";
    const std::string previous = GetPluginFolder();
    SetPluginFolder((BinaryDir() + "/Levels").c_str());
    {
        const BuiltTreeRun tree;
        ASSERT_EQ(tree.Loaded(), 1);
        int32_t levels = 0;
        for (int32_t i = 0; i < CAMPAIGN_ENTRY_COUNT; ++i)
        {
            const CampaignSequenceEntry& entry = CampaignSequenceTable[i];
            // An entry never made selectable leads nowhere.
            if (entry.kind != ENTRY_KIND_LEVEL || !(entry.flags & 1))
                continue;
            ++levels;
            EXPECT_EQ(IsLevelInPack(entry.name), 1) << entry.name;
        }
        EXPECT_EQ(levels, 14) << "ten missions and four courses are listed";
    }
    SetPluginFolder(previous.c_str());
}
