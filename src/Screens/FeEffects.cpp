/*
 * Draws what stands behind and around the menus: two 3-D backdrops and the panel frames that grow
 * into place. InitialiseBackdrop makes the backdrops and their lights and then loads their models;
 * LoadSquadModels can add a squad model to the globe backdrop afterwards. A Scene is a set of
 * instance bits in one backdrop, and the globe and squad scenes share both the globe backdrop and
 * its light, so making one active turns the other's bits off. Render steps the fade and draws the
 * globe backdrop, while Update steps the value animator and draws the monitor backdrop. A frame's
 * grow value, handed out by AddFrame, drives the stages that DrawFrames goes through.
 */
#include "Screens/FeEffects.h"

#include "Screens/FlowMenus.h"
#include "Screens/FrontEnd.h"
#include "Screens/Menus.h"
#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Core/files/Files.h"
#include "anim/AnimInstance.h"
#include "anim/AnimManager.h"
#include "render/Colour.h"
#include "render/RenderDevice.h"
#include "render/screen/ScreenEffects.h"
#include "render/text/OrvaneMenu.h"
#include "engine/EngineRoot.h"
#include "world/ValueAnimator.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"

#include <cstdio>
#include <initializer_list>

namespace
{
CFrontEndEffects s_Effects;

// The menu widget reaches g_ValueAnimator only through this and clearAnimations, which
// InitScreenOverlayEffects installs as its hooks.
void startWidgetAnimation(float* value, float target, float delay, float duration)
{
    g_ValueAnimator.Start(value, target, delay, duration, 0);
}

void clearAnimations()
{
    g_ValueAnimator.Clear();
}

// The drawing colour of a growing frame and the colour of a drawn one.
constexpr int32_t DRAW_GREY = 224;
constexpr int32_t FRAME_RED = 106, FRAME_GREEN = 128, FRAME_BLUE = 48, FRAME_ALPHA = 160;

// An edge from (x, y) along a direction for a share of its length, with a
// white tip at its growing end while it grows.
void DrawEdge(CScreenEffects* effects, float x, float y, float dx, float dy, float share, bool tip)
{
    // For x = 100, dx = 200 and a share of 0.25 the edge ends at 150.
    const float endX = x + dx * share, endY = y + dy * share;
    effects->DrawLine(x, y, endX, endY, DRAW_GREY, DRAW_GREY, DRAW_GREY, 255);
    // The tip is two pixels long in the direction of the edge: 2 by 1 on a horizontal edge, 1 by 2
    // on a vertical one.
    if (tip)
        effects->DrawRect(endX, endY, dx != 0.0f ? 2.0f : 1.0f, dx != 0.0f ? 1.0f : 2.0f, 255, 255, 255, 255,
                          1, 0);
}

void DrawOutline(CScreenEffects* effects, float left, float top, float right, float bottom, int32_t red,
                 int32_t green, int32_t blue, int32_t alpha)
{
    // A frame with no width or no height is a single segment, so it is drawn as a line. The exact
    // comparison works because the coordinates come from whole pixels.
    if (right == left || bottom == top)
        effects->DrawLine(left, top, right, bottom, red, green, blue, alpha);
    else
        effects->DrawRect(left, top, right - left, bottom - top, red, green, blue, alpha, 0, 0);
}
} // namespace

namespace
{
// The default of g_pfnFrontEndShown, so that Update can call the hook without testing it for null.
int32_t AlwaysShown()
{
    return 1;
}

int32_t ScreenWidth()
{
    // With no render device the layout is computed for a width of 800, which has its own entry in
    // GLOBE_PLACES.
    return g_pRenderDevice ? int32_t(g_pRenderDevice->GetWidth()) : 800;
}

// The globe's place for the common screen widths; any other width puts it
// straight ahead.
struct GlobePlace
{
    int32_t width;
    float x, y;
};
// The offsets shrink as the screen widens, as globeScale does, from x = 2280 at 640 to x = 1200 at
// 1280.
constexpr GlobePlace GLOBE_PLACES[] = {
    {640, 2280.0f, 370.0f}, {800, 1880.0f, 320.0f}, {1024, 1550.0f, 270.0f}, {1280, 1200.0f, 230.0f}};
constexpr float GLOBE_DEPTH = 6500.0f;
constexpr float GLOBE_TURN = 15.0f;
// The globe turns 10 degrees a second (the backdrop steps its instances
// backwards in time, so the rate is given negative).
constexpr float GLOBE_SPIN = -10.0f;
// Depths per pixel of screen width: at 640 the monitor surround stands at 150 and the squad model
// at 300.
constexpr float MONITOR_DEPTH = 0.234375f;
constexpr float SQUAD_DEPTH = 0.46875f;
constexpr float SQUAD_HEIGHT = -70.0f;
const FVEC3 ZERO{0.0f, 0.0f, 0.0f};
const CColour WHITE{1.0f, 1.0f, 1.0f, 1.0f};
const CColour DIM{0.25f, 0.25f, 0.25f, 1.0f};
const FVEC3 MONITOR_LIGHT{45.0f, 45.0f, 0.0f};
// The globe and squad scenes are lit from the camera's side.
const FVEC3 GLOBE_LIGHT{0.0f, 2000.0f, -2000.0f};
// The squad model's pose: the idle of the demo soldier's animations.
constexpr const char* SQUAD_ANIMATION = "Data\\Characters\\Anims\\Idle.prs";

// Indexed by prisoner level, then uniform variant, then the four names in the order in which
// LoadSquadModels tries them.
const char* const SQUAD_MODELS[2][2][4] = {
    {{"RIFLEMAN_SAS_STANDARD", "SNIPER_SAS_STANDARD", "HEAVY_SAS_STANDARD", "DEMOLITION_SAS_STANDARD"},
     {"RIFLEMAN_DF_STANDARD", "SNIPER_DF_STANDARD", "HEAVY_DF_STANDARD", "DEMOLITION_DF_STANDARD"}},
    {{"RIFLEMAN_SAS_PRISONER", "SNIPER_SAS_PRISONER", "HEAVY_SAS_PRISONER", "DEMOLITION_SAS_PRISONER"},
     {"RIFLEMAN_DF_PRISONER", "SNIPER_DF_PRISONER", "HEAVY_DF_PRISONER", "DEMOLITION_DF_PRISONER"}},
};

// Whether the object reader would find the file (catalogs, then the folders
// of the path list).
bool DataFileExists(const char* name)
{
    // The file is opened only to learn whether it can be, and closed at once; afterwards the
    // pointer is compared with null but not read.
    CFileCache2* file = FileOpen(name, 0);
    if (file)
        FileClose(file);
    return file != nullptr;
}

// The squad model's sideways place, picked by exact width; a width not named here gets 110.
float SquadX(int32_t width)
{
    if (width == 640)
        return 107.0f;
    if (width == 1152 || width == 1280 || width == 1600)
        return 115.0f;
    return 110.0f;
}
} // namespace

// While this returns 0, Update does nothing at all, so the panel animations hold still as well.
FrontEndShownCheck g_pfnFrontEndShown = AlwaysShown;

FVEC3 globePosition(int32_t width)
{
    for (const GlobePlace& place : GLOBE_PLACES)
        if (place.width == width)
            return FVEC3(place.x, place.y, GLOBE_DEPTH);
    return FVEC3(0.0f, 0.0f, GLOBE_DEPTH);
}

float globeScale(int32_t width)
{
    // 640 gives 1 and 1280 gives 0.5. A width of zero or less gives 1, which avoids the division
    // by zero.
    return width > 0 ? 640.0f / float(width) : 1.0f;
}

const char* const* squadModelNames(int32_t variant, int32_t levelIndex)
{
    // The comparison yields 0 or 1 and serves as the first table index. A level index of -1, as
    // LoadSquadModels passes, selects the standard models.
    const int32_t prisoners = levelIndex == 5 || levelIndex == 6;
    return SQUAD_MODELS[prisoners][variant ? 1 : 0];
}

void CFrontEndEffects::InitialiseBackdrop()
{
    ClearSquadMemberModels();
    m_pGlobeBackdrop = TrackedNew<CBackdrop>("CFeEffects::InitialiseBackdrop", MEMCAT_DEFAULT);
    m_pMonitorBackdrop = TrackedNew<CBackdrop>("CFeEffects::InitialiseBackdrop", MEMCAT_DEFAULT);
    m_BackdropFadeRate = m_BackdropLevel = 0.0f;
    m_pActiveScene = nullptr;
    m_GlobeScene = m_MonitorScene = m_SquadScene = Scene{};
    // On failure no models are loaded and the scenes keep a null backdrop, which AddToScene,
    // MakeActive and DrawScene all pass over.
    if (!m_pGlobeBackdrop || !m_pMonitorBackdrop || !m_pGlobeBackdrop->Initialise() ||
        !m_pMonitorBackdrop->Initialise())
    {
        LogError("CFeEffects::InitialiseBackdrop", "the backdrops cannot be made");
        return;
    }
    m_GlobeScene.backdrop = m_pGlobeBackdrop.get();
    // A scene keeps its light as an index, that of the light just added; it stays -1 when the
    // light could not be added.
    if (m_pGlobeBackdrop->AddLight(GLOBE_LIGHT, DIM, WHITE, 1))
        m_GlobeScene.light = m_pGlobeBackdrop->GetLightCount() - 1;
    m_MonitorScene.backdrop = m_pMonitorBackdrop.get();
    if (m_pMonitorBackdrop->AddLight(MONITOR_LIGHT, DIM, WHITE, 1))
        m_MonitorScene.light = m_pMonitorBackdrop->GetLightCount() - 1;
    LoadBackdropModels();
}

void CFrontEndEffects::AddToScene(Scene& scene, CBackdrop::Instance* record)
{
    if (!record || !scene.backdrop)
        return;
    // The record's distance from instance 0 is its index, and the index is its bit: the third
    // record has index 2 and sets the value 4. The record must therefore belong to this scene's
    // own backdrop.
    const int32_t index = int32_t(record - scene.backdrop->GetInstance(0));
    scene.instances |= 1 << index;
    if (CBackdrop::Light* light = scene.backdrop->GetLight(scene.light))
        scene.backdrop->LightInstance(record, light);
}

void CFrontEndEffects::LoadBackdropModels()
{
    const int32_t width = ScreenWidth();
    CBackdrop* globe = m_pGlobeBackdrop.get();
    CBackdrop* monitor = m_pMonitorBackdrop.get();
    if (!globe || !monitor)
        return;
    // Fills both backdrops, each model being optional: one that cannot be added is left out and
    // the rest still load. m_Loaded is set at the end, which arms ReleaseBackdrop.
    m_GlobePosition = globePosition(width);
    if (CBackdrop::ObjectSlot* slot = globe->AddObject("Zeb_Globe.pi2", 1))
        if (CBackdrop::Instance* record = globe->AddInstance(
                slot, m_GlobePosition, FVEC3(0.0f, GLOBE_TURN, 0.0f), FVEC3(0.0f, GLOBE_SPIN, 0.0f), ZERO))
        {
            const float scale = globeScale(width);
            record->instance->SetScale(FVEC3(scale, scale, scale));
            AddToScene(m_GlobeScene, record);
            m_pGlobeInstance = record->instance;
        }
    // The mark that separates the globe's own objects from squad models. It has to be taken before
    // any squad model is added, because ResetLayers removes every object above it.
    m_GlobeObjects = globe->GetObjectCount();
    globe->SetCamera(ZERO, ZERO);
    // Comes after AddToScene, since MakeActive copies the scene's instance bits into the motion
    // mask at the moment it is called.
    StartTransition();
    if (CBackdrop::ObjectSlot* slot = monitor->AddObject("Zeb_MonitorSurround.pi2", 1))
        if (CBackdrop::Instance* record =
                monitor->AddInstance(slot, FVEC3(0.0f, 0.0f, float(width) * MONITOR_DEPTH), ZERO, ZERO, ZERO))
        {
            record->instance->m_Flags |= EIFLAG_ALWAYS_DRAWN;
            AddToScene(m_MonitorScene, record);
        }
    monitor->SetCamera(ZERO, ZERO);
    m_Loaded = 1;
}

void CFrontEndEffects::LoadSquadModels()
{
    CBackdrop* globe = m_pGlobeBackdrop.get();
    if (!globe)
        return;
    // One squad model at a time: a level started again takes its own.
    ResetLayers();
    // Starts with no instances, but with the globe's backdrop and light. ResetLayers has to run
    // first, as it needs the old instance bits to find what to remove.
    m_SquadScene = Scene{globe, m_GlobeScene.light, 0};
    const int32_t width = ScreenWidth();
    // The last of the four names the level has loaded or the data holds is
    // the one shown; the others are passed over quietly.
    const char* const* names = squadModelNames(g_UniformVariant, -1);
    // Stays empty when none of the four names is found, and then no model is added and the squad
    // scene stays empty.
    char last[64] = "";
    for (int32_t i = 0; i < 4; ++i)
    {
        char file[64], evo[64];
        std::snprintf(file, sizeof file, "%s.pi2", names[i]);
        std::snprintf(evo, sizeof evo, "%s.evo", names[i]);
        // The environment is asked for the .pi2 name and the disk for the .evo name, but AddObject
        // is given the .pi2 name in either case. A later match overwrites an earlier one.
        if ((g_pEnvironment && g_pEnvironment->FindObjectByFileName(file)) || DataFileExists(evo))
            std::snprintf(last, sizeof last, "%s", file);
    }
    CBackdrop::ObjectSlot* found = last[0] ? globe->AddObject(last, 1) : nullptr;
    if (!found)
        return;
    CBackdrop::Instance* record =
        globe->AddInstance(found, FVEC3(SquadX(width), SQUAD_HEIGHT, float(width) * SQUAD_DEPTH),
                           FVEC3(0.0f, GLOBE_TURN, 0.0f), ZERO, ZERO);
    if (!record)
        return;
    record->instance->SetVisible(1, 1);
    AddToScene(m_SquadScene, record);
    // The state bit is what justifies the cast to CAnimInstance below.
    if (record->instance->m_State & EISTATE_ANIMATED)
    {
        CAnimInstance* animated = static_cast<CAnimInstance*>(record->instance);
        const CAnim* anim = g_pAnimManager ? g_pAnimManager->AddAnimation(SQUAD_ANIMATION) : nullptr;
        animated->PlayAnim(0, anim, ANIM_LOOP_FOREVER, 0, 3.0f);
    }
    // Motion bits belong to the active scene alone. A squad model loaded while the globe scene is
    // active has its bit cleared until ShowSquadScene sets it.
    if (m_pActiveScene != &m_SquadScene)
        globe->SetMotionBit(record - globe->GetInstance(0), 0);
}

// Returns the first instance whose bit is in the squad scene, or null when no squad model is
// loaded.
CEnvInstance* CFrontEndEffects::GetSquadInstance() const
{
    CBackdrop* globe = m_pGlobeBackdrop.get();
    if (globe)
        for (int32_t i = 0; i < globe->GetInstanceCount(); ++i)
            if (m_SquadScene.instances & (1 << i))
                return globe->GetInstance(i)->instance;
    return nullptr;
}

// Clears the motion mask of the whole backdrop before setting the scene's own bits, which is how
// the globe and squad scenes exclude each other. With a null scene, or one without a backdrop, the
// pointer is still stored but no mask is touched.
void CFrontEndEffects::MakeActive(Scene* scene)
{
    m_pActiveScene = scene;
    if (!scene || !scene->backdrop)
        return;
    scene->backdrop->ClearMotionMask();
    for (int32_t i = 0; i < BACKDROP_INSTANCES; ++i)
        if (scene->instances & (1 << i))
            scene->backdrop->SetMotionBit(i, 1);
}

void CFrontEndEffects::StartTransition()
{
    if (m_pGlobeInstance)
        m_pGlobeInstance->m_Flags |= EIFLAG_ALWAYS_DRAWN;
    MakeActive(&m_GlobeScene);
}

void CFrontEndEffects::ShowSquadScene()
{
    // With no squad model loaded the globe scene stays in use, so the screen does not end up with
    // an empty scene.
    MakeActive(m_SquadScene.instances ? &m_SquadScene : &m_GlobeScene);
}

void CFrontEndEffects::DrawScene(const Scene& scene, float level)
{
    // Draws nothing itself: it sets the brightness of the scene's light, and the backdrop's own
    // Render, called afterwards, shows it. A level of 0.5 gives half-bright light in all channels.
    if (CBackdrop::Light* light = scene.backdrop ? scene.backdrop->GetLight(scene.light) : nullptr)
        scene.backdrop->SetLightColours(light, DIM, CColour(level, level, level, level), 0.0f);
}

void CFrontEndEffects::Render()
{
    // The rate is added once per call, not per second: from 0, a rate of 0.25 reaches full level
    // in four calls. Reaching either end clamps the level and stops the fade.
    m_BackdropLevel += m_BackdropFadeRate;
    if (m_BackdropLevel >= 1.0f)
    {
        m_BackdropLevel = 1.0f;
        m_BackdropFadeRate = 0.0f;
    }
    else if (m_BackdropLevel <= 0.0f)
    {
        m_BackdropLevel = 0.0f;
        m_BackdropFadeRate = 0.0f;
    }
    if (m_pActiveScene)
        DrawScene(*m_pActiveScene, m_BackdropLevel);
    // At level 0 the globe backdrop is neither updated nor drawn, so its motion pauses while it is
    // dark.
    if (m_BackdropLevel != 0.0f && m_pGlobeBackdrop)
    {
        m_pGlobeBackdrop->Update();
        m_pGlobeBackdrop->Render(1.0f);
    }
}

void CFrontEndEffects::Update()
{
    if (!g_pfnFrontEndShown())
        return;
    g_ValueAnimator.Update();
    if (m_pMonitorBackdrop)
    {
        m_pMonitorBackdrop->Update();
        m_pMonitorBackdrop->Render(1.0f);
    }
}

void CFrontEndEffects::ReleaseBackdrop()
{
    // Strips the globe backdrop down to instance 0, the first one added, and leaves the loaded
    // objects alone. It works once per LoadBackdropModels, since m_Loaded is cleared at the end.
    if (!m_Loaded)
        return;
    if (CBackdrop* globe = m_pGlobeBackdrop.get())
        for (int32_t i = BACKDROP_INSTANCES - 1; i >= 1; --i)
            globe->RemoveInstance(i);
    // The bits would otherwise name instances that were just removed, and GetSquadInstance would
    // follow them.
    m_SquadScene.instances = 0;
    if (m_pActiveScene == &m_SquadScene)
        MakeActive(&m_GlobeScene);
    m_Loaded = 0;
}

void CFrontEndEffects::ResetLayers()
{
    CBackdrop* globe = m_pGlobeBackdrop.get();
    if (!globe)
        return;
    // Instances are removed before the objects they were made from.
    for (int32_t i = globe->GetInstanceCount() - 1; i >= 0; --i)
        if (m_SquadScene.instances & (1 << i))
            globe->RemoveInstance(i);
    // Removes from the end, so the globe's own objects below the mark keep their slots.
    while (globe->GetObjectCount() > m_GlobeObjects)
        globe->RemoveObject(globe->GetObjectSlot(globe->GetObjectCount() - 1));
    m_SquadScene.instances = 0;
    if (m_pActiveScene == &m_SquadScene)
        MakeActive(&m_GlobeScene);
}

// Makes the globe backdrop dark at once and stops the fade; no model or instance is freed.
void CFrontEndEffects::ReleaseScenes()
{
    m_BackdropLevel = 0.0f;
    m_BackdropFadeRate = 0.0f;
}

void CFrontEndEffects::ShutdownBackdrop()
{
    // The active scene, the globe instance and the scenes all refer to things the backdrops hold,
    // so they are cleared before the backdrops are destroyed.
    m_pActiveScene = nullptr;
    m_pGlobeInstance = nullptr;
    m_GlobeScene = m_MonitorScene = m_SquadScene = Scene{};
    m_pGlobeBackdrop.reset();
    m_pMonitorBackdrop.reset();
    m_Loaded = 0;
}

// The frames live in a fixed array, so a pointer from AddFrame still points at valid memory after
// this, but its slot may then be given to another panel.
void CFrontEndEffects::ClearFrames()
{
    for (PanelFrame& frame : m_Frames)
        frame = PanelFrame{};
    m_FrameCount = 0;
    m_pDescriptionFrame = nullptr;
}

// Takes the first free slot and returns the address of its grow value, which the caller raises
// from 0 to 1 to open the panel. Returns null when all MAX_FRAMES slots are taken.
float* CFrontEndEffects::AddFrame(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                  int32_t description)
{
    for (PanelFrame& frame : m_Frames)
    {
        if (frame.used)
            continue;
        frame = PanelFrame{left, top, right, bottom, 0, 0.0f, true};
        ++m_FrameCount;
        if (description)
            m_pDescriptionFrame = &frame;
        return &frame.grow;
    }
    return nullptr;
}

void CFrontEndEffects::DrawFrames()
{
    CScreenEffects* effects = g_pScreenEffects;
    for (PanelFrame& frame : m_Frames)
    {
        if (!frame.used)
            continue;
        // A frame stays invisible until its grow value first leaves 0, which lets a delayed panel
        // wait its turn.
        if (frame.state == 0 && frame.grow != 0.0f)
            frame.state = 1;
        const float left = float(frame.left), top = float(frame.top), right = float(frame.right),
                    bottom = float(frame.bottom);
        const float width = right - left, height = bottom - top;
        if (frame.state == 1)
        {
            const float g = frame.grow;
            // The first half of the growth draws the top and left edges, the second half the right
            // and bottom ones. At 0.25 h is 0.5 and v is 0; at 0.75 h is 1 and v is 0.5.
            const float h = g < 0.5f ? 2.0f * g : 1.0f;
            const float v = g < 0.5f ? 0.0f : 2.0f * (g - 0.5f);
            if (effects)
            {
                const bool growing = h > 0.0f && h < 1.0f;
                DrawEdge(effects, left, top, width, 0.0f, h, growing);
                DrawEdge(effects, left, top, 0.0f, height, h, growing);
                DrawEdge(effects, right, top, 0.0f, height, v, v != 0.0f);
                DrawEdge(effects, left, bottom, width, 0.0f, v, v != 0.0f);
            }
            // Only a value of exactly 1 completes the frame, so whatever drives grow has to end on
            // 1 itself.
            if (g == 1.0f)
                frame.state = 2;
        }
        else if (frame.state == 2)
        {
            // The flash lasts one call: three white outlines, the frame's own and one a pixel to
            // either side of it. The state moves on even when there are no screen effects to draw
            // with.
            if (effects)
                for (float d : {0.0f, 1.0f, -1.0f})
                    DrawOutline(effects, left + d, top + d, right - d, bottom - d, 255, 255, 255, 255);
            frame.state = 3;
        }
        else if (frame.state == 3 && effects)
            DrawOutline(effects, left, top, right, bottom, FRAME_RED, FRAME_GREEN, FRAME_BLUE, FRAME_ALPHA);
    }
}

CFeEffects* g_pFeEffects = &s_Effects;

void InitScreenOverlayEffects()
{
    // Drops animations still running before the menu widget is given the hooks.
    g_ValueAnimator.Clear();
    COrvaneMenu::SetValueAnimator(startWidgetAnimation, clearAnimations);
}
