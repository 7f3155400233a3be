// The demo pack holds what the demo level asks for: the level started and
// played for a few seconds logs no error and no warning line. The one warning
// allowed is the level's routing file, an optional file the level start
// builds in memory when it is absent. A missing sound bank logs nothing (the
// game plays on without its sounds), so the banks that the level's surfaces,
// items and weapons name, and the level's music bank, are looked for too.

#include "Screens/ScreenSwitch.h"
#include "app/level/LevelStart.h"
#include "records/StatRecords.h"
#include "render/textures/SurfaceManager.h"
#include "support/LogCapture.h"
#include "support/demo/DemoLevelSession.h"
#include "units/objects/HLOManager.h"
#include "units/weapons/HLOItem.h"
#include "world/WorldGlobals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
bool NamesBank(const char* name)
{
    return name[0] && std::strcmp(name, "-1") != 0;
}

// The banks that the running level names and did not find, one a line.
std::string MissingSoundBanks()
{
    std::string missing;
    if (!g_pLevelMusicBank)
        missing += "the level's music bank\n";
    if (g_pSurfaceManager)
        for (int32_t id = 0; id < g_pSurfaceManager->GetSurfaceCount(); ++id)
        {
            const _SURFACEPROP* surface = g_pSurfaceManager->Find(uint32_t(id));
            if (surface && (surface->m_Flags & _SURFACEPROP::FLAG_USED) &&
                NamesBank(surface->m_SoundBankName) && !surface->m_pSoundBank)
                missing += std::string(surface->m_SoundBankName) + " (a surface's)\n";
        }
    for (int32_t side = 0; side < 3; ++side)
        for (int32_t type : {HLOTYPE_ITEM, HLOTYPE_WEAPON})
            for (bool active : {true, false})
                for (CHLO* object = active ? g_pHLOManager->GetFirstActive(side, type)
                                           : g_pHLOManager->GetFirstInactive(side, type);
                     object; object = object->next)
                {
                    const auto* item = static_cast<CHLOItem*>(object);
                    const InventoryStats* record = item->GetStats();
                    if (record && NamesBank(record->SoundBankName) && !item->soundBank)
                        missing += std::string(record->SoundBankName) + " (an item's)\n";
                }
    return missing;
}

class DemoPackLevel : public ::testing::Test
{
protected:
    DemoPackLevel() : session("packlog-level") {}
    explicit DemoPackLevel(const char* tag) : session(tag) {}
    // The level started and played for four seconds: no complaint in the log
    // and no sound bank missing.
    void PlayTheLevel(const char* level)
    {
        if (!DemoLevelSession::PackBuilt())
            GTEST_SKIP() << "the demo data pack is not built";
        LogCapture log;
        session.Start(level);
        ASSERT_FALSE(HasFatalFailure());
        goToScreen(SCREEN_IN_GAME);
        DemoLevelSession::PlayFrames(100);
        EXPECT_EQ(MissingSoundBanks(), "");
        session.Stop();
        EXPECT_EQ(log.Complaints("Couldn't open Demo.qtd"), "");
    }
    DemoLevelSession session;
};

class DemoPackScriptedLevel : public DemoPackLevel
{
protected:
    DemoPackScriptedLevel() : DemoPackLevel("packlog-script") {}
};
} // namespace

TEST_F(DemoPackLevel, TheLevelStartAndItsFirstSecondsLogNoErrorOrWarning)
{
    PlayTheLevel("Demo.env");
}

TEST_F(DemoPackScriptedLevel, TheLevelWithItsScriptLogsNoErrorOrWarningAndFindsEverySoundBankItNames)
{
    PlayTheLevel("Demo.dll");
}
