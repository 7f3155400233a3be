// The demo level's script: it loads the level through the script function
// table as every level library does (the soldiers' animations, the level's
// strings, its world, the map image and box), and plays the level's mission.

#include "DemoFlock.h"
#include "DemoMovies.h"
#include "DemoSequence.h"
#include "DemoUnits.h"
#include "LevelFrame.h"

namespace
{
struct DemoState
{
    int32_t frames;
    int32_t spare[3];
};
LEVEL_SCRIPT_STATE(DemoState);

DemoState s_state;

// The soldiers' animations of the data pack, slot name and file.
struct DemoAnim
{
    const char* slot;
    const char* file;
};
const DemoAnim kAnims[] = {
#include "DemoAnimTable.inc"
};

// The map's world box: what the map image shows, the three rooms and the
// yard south of them.
const float kMapMax[3] = {4100.0f, 0.0f, 1120.0f};
const float kMapMin[3] = {-120.0f, 0.0f, -2200.0f};
} // namespace

const LevelDescription g_LevelDescription = {1, 0, &s_state, int32_t(sizeof(DemoState))};

void LevelInitAssets()
{
    for (const DemoAnim& anim : kAnims)
        g_Script->LoadAnimSlot(anim.slot, anim.file);
    g_Script->LoadStringTable("DemoStrs.loc");
    g_Script->LoadEnvironment("Demo.env");
    g_Script->LoadWorldImage("GWDemo.img");
    g_Script->SetMapView(0);
    g_Script->SetMapWorldBounds(kMapMax, kMapMin);
    DemoLoadMovies();
    DemoPresentationInit();
}

void LevelInitStartValues() {}

void LevelOneTimeStart()
{
    LevelSetupWorld();
    DemoUnitsStart();
}

void LevelSetupWorld()
{
    DemoPutCrowsOverTheYard();
}

void LevelAfterStateLoaded() {}

void LevelFrameLogic()
{
    ++s_state.frames;
    DemoPresentationFrame();
    DemoUnitsFrame();
}

int32_t LevelHandleEvent(int32_t code, int32_t* args)
{
    switch (code)
    {
    case EVENT_MISSION_COMPLETE:
        LevelMissionComplete(0, 0, nullptr, 0);
        return 1;
    case EVENT_MISSION_FAILED:
        LevelMissionFailed();
        return 1;
    default:
        return DemoPresentationEvent(code, args);
    }
}
