// What each cut-scene event builds when its file is read and does when it
// runs: almost every event calls functions of the script function table, so
// a cut-scene can do what a level script does. Installed into the movie
// reader's routine table at start-up, with the calls the cut-scene player
// makes when a movie starts, skips and ends.

#include "script/MovieEvents.h"

#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "movie/CameraManager.h"
#include "movie/EMovie.h"
#include "movie/EMovieManager.h"
#include "movie/TimedCallbackRing.h"
#include "script/CutSceneControl.h"
#include "script/ScriptFunctionTable.h"
#include "units/objects/HLOEvents.h"
#include "units/objects/HLOManager.h"
#include "world/WorldGlobals.h"
#include "world/effects/EmitterManager.h"
#include "world/env/EnvInstance.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Borrowed, not owned. While it is null, Table() answers the game's own g_ScriptFunctionTable.
const ScriptFunctionTable* s_pTable = nullptr;

const ScriptFunctionTable& Table()
{
    return s_pTable ? *s_pTable : g_ScriptFunctionTable;
}

constexpr const char* ALLOC_OWNER = "MovieEventParams";

// StopMovieLoopedSound reads the same word as a sound handle, so the callback set in a record
// decides what the word means.
CEMovieEvent* EventOf(TimedCallbackRecord* record)
{
    return reinterpret_cast<CEMovieEvent*>(record->userWords[TIMED_RECORD_OBJECT_WORD]);
}

CEMovie* MovieOf(const CEMovieEvent* event)
{
    return event && event->m_pTrack && event->m_pTrack->m_pScene ? event->m_pTrack->m_pScene->m_pMovie
                                                                 : nullptr;
}

ScriptMovie* AsScriptMovie(CEMovie* movie)
{
    return reinterpret_cast<ScriptMovie*>(movie);
}

// Seconds to whole milliseconds, as the functions that count them take.
float Milliseconds(float seconds)
{
    // The cast drops the fraction: 1.2345 seconds becomes 1234.0.
    return float(int32_t(seconds * 1000.0f));
}

int32_t Red(int32_t colour)
{
    // Colours are packed as alpha, red, green, blue from the top byte down: 0x80FF4020 gives red
    // 255, green 64 and blue 32. The mask also removes the sign bits that the shift brings in when
    // the top bit is set.
    return (colour >> 16) & 0xFF;
}
int32_t Green(int32_t colour)
{
    return (colour >> 8) & 0xFF;
}
int32_t Blue(int32_t colour)
{
    return colour & 0xFF;
}
float Alpha01(int32_t colour)
{
    return float((uint32_t(colour) >> 24) & 0xFF) / 255.0f;
}

char* CopyText(const char* text)
{
    // The terminating zero is copied too, hence length + 1. The caller receives a bare array that
    // ReleaseParams frees later; a failed allocation answers null.
    const size_t length = std::strlen(text);
    char* copy = TrackedNewArray<char>(ALLOC_OWNER, MEMCAT_DEFAULT, length + 1).release();
    if (copy)
        std::memcpy(copy, text, length + 1);
    return copy;
}

// The allocator: the eight values as the event keeps them, and what the
// event resolves at load time.
void AllocateParams(CEMovieEvent* event, const MovieVariable* values)
{
    // A failed allocation returns before m_pParams is set; ExecuteEvent, ResolveScene and
    // ReleaseParams each test for a missing block.
    TrackedPtr<MovieEventParams> params = TrackedNew<MovieEventParams>(ALLOC_OWNER, MEMCAT_DEFAULT);
    if (!params)
        return;
    for (int32_t i = 0; i < MOVIE_EVENT_VALUES; ++i)
    {
        params->values[i] = values[i].value;
        params->numbers[i] = values[i].number;
        params->pointers[i] = values[i].pointer;
    }
    const ScriptFunctionTable& table = Table();
    switch (event->m_Id)
    {
    case 1: // the scene's name, resolved once the whole file is read
    case 22:
    case 23:
    case 24: // an item's name
        // Event 1 has its name in value 0; events 22 to 24 have a unit there and the item's name
        // in value 1. The name is copied because it is needed after this call, by ResolveScene or
        // when the event runs.
        params->text = CopyText(values[event->m_Id == 1 ? 0 : 1].name);
        break;
    case 3:
    case 73:
    case 78:
        params->resource = table.LoadAnim(values[1].name);
        break;
    case 125:
        params->resource = table.LoadKeyFrameAnim(values[1].name);
        break;
    case 127:
        // This animation is optional: an empty name asks for no load, and the sound is then played
        // with a null animation.
        params->resource = values[3].name[0] ? table.LoadKeyFrameAnim(values[3].name) : nullptr;
        break;
    case 28:
    case 48:
        // Events 28 and 48 use FindNamedSample, the stream events 45 and 46 FindSample. The slots
        // in LoaderServices.cpp hand the lookup different defaults and flags, so the two are not
        // interchangeable.
        params->key = table.FindNamedSample(values[0].name);
        break;
    case 45:
    case 46:
        params->key = table.FindSample(values[0].name);
        break;
    case 82:
    {
        // The emitter's position in the emitter manager's records.
        CEmitter* emitter =
            g_pEmitterManager ? g_pEmitterManager->FindEmitter(uint32_t(values[0].value)) : nullptr;
        // A missing manager or emitter gives -1, which event 82 tests before it triggers anything.
        params->key = emitter ? (g_pEmitterManager->IndexOf(emitter) & 0xFF) : -1;
        break;
    }
    default:
        break;
    }
    event->m_pParams = static_cast<TrackedPtr<MovieEventParams>&&>(params);
}

void ReleaseParams(CEMovieEvent* event)
{
    // The text is a bare array inside the block, so it is freed by hand under the owner name it
    // was allocated with. The pointer is not cleared, so this must run once per block, while the
    // block still exists.
    if (event->m_pParams && event->m_pParams->text)
        TrackedDeleteArray(ALLOC_OWNER, event->m_pParams->text);
}

// The scene an activation starts, found among its movie's scenes.
void ResolveScene(CEMovie* movie, CEMovieEvent* event)
{
    if (!event->m_pParams)
        return;
    // As the end routine this can also find scenes that stand later in the file than the event. A
    // scene that is not found stays null, and event 1 then starts nothing.
    event->m_pParams->scene = movie->FindScene(event->m_pParams->text);
    if (!event->m_pParams->scene)
        LogWarning("ME_ACTIVATESCENE", "movie \"%s\": no scene \"%s\" to activate; the event does nothing",
                   movie->m_Name, event->m_pParams->text ? event->m_pParams->text : "");
}

void StopMovieLoopedSound(TimedCallbackRecord* record)
{
    // The timed ring calls this when the length given by event 48 has passed. The handle is
    // forgotten before it is released, so that the movie does not keep one that is already gone.
    void* handle = reinterpret_cast<void*>(record->userWords[TIMED_RECORD_OBJECT_WORD]);
    ForgetMovieLoopedSound(handle);
    Table().ReleaseLoopedSound(static_cast<ScriptLoopedSound*>(handle));
}

void ExecuteEvent(TimedCallbackRecord* record)
{
    CEMovieEvent* event = EventOf(record);
    if (!event || !event->m_pParams)
        return;
    const MovieEventParams& p = *event->m_pParams;
    const int32_t* v = p.values;
    const float* f = p.numbers;
    const ScriptFunctionTable& t = Table();
    // The resource is an untyped pointer, so this cast holds just for the events whose resource
    // AllocateParams loads as an animation: 3, 73, 78, 125 and 127.
    auto animation = [&] { return static_cast<ScriptAnimation*>(p.resource); };
    switch (event->m_Id)
    {
    case 1:
        // The scene starts on the clock of the movie that holds the event, so both keep the same
        // time.
        if (p.scene && MovieOf(event))
            p.scene->Start(MovieOf(event)->GetClock());
        break;
    case 2:
        t.UnitSetWaypointPath(v[0], v[1]);
        t.VehicleSetInertia(v[0], v[2]);
        t.UnitSetBehaviour(v[0], 0);
        break;
    case 3:
        t.GruntPlayAnim(v[0], animation());
        break;
    case 4:
        t.GruntPlayAnim(v[0], nullptr);
        break;
    case 5:
        t.UnitSetBehaviour(v[0], 7);
        t.UnitSetPosition(v[0], v[1]);
        break;
    case 6:
        t.UnitSetBehaviour(v[0], 7);
        t.UnitSetRotation(v[0], v[1]);
        break;
    case 7:
        t.UnitSetPositionRotation(v[0], v[1]);
        break;
    case 8: // the flash counts milliseconds; files give seconds
        t.FlashScreen(Milliseconds(f[0]), Red(v[1]), Green(v[1]), Blue(v[1]));
        break;
    case 9:
        t.FadeScreenUp(Milliseconds(f[0]), Red(v[1]), Green(v[1]), Blue(v[1]));
        break;
    case 10:
        t.FadeScreenDown(Milliseconds(f[0]), Red(v[1]), Green(v[1]), Blue(v[1]));
        break;
    case 11:
        t.HeadCamOn(v[0]);
        break;
    case 12:
        t.HeadCamOff(v[0]);
        break;
    case 13:
        t.ActivateCamera(v[0]);
        break;
    case ME_MOVIEFINISH:
    {
        CEMovie* movie = MovieOf(event);
        CEMovieScene* scene = event->m_pTrack ? event->m_pTrack->m_pScene : nullptr;
        if (event->m_pTrack)
            event->m_pTrack->Stop();
        // The cut-scene is over: there is nothing left to skip, and a skip
        // would end it a second time (and take the key the player pressed).
        if (movie)
            movie->m_pfnSkipTest = nullptr;
        // A scripted movie ends through EndScriptedCutScene when that call is installed, which
        // also restores AI and player control, removes the letterbox and reports the end. Other
        // movies, and a scripted one while the call is missing, go straight to EndCutSceneCameras.
        if (movie && (movie->m_Flags & EMOVIE_SCRIPTED) && g_MoviePlayerCalls.endScriptedCutScene)
            g_MoviePlayerCalls.endScriptedCutScene(movie, scene);
        else if (movie)
            t.EndCutSceneCameras(AsScriptMovie(movie), reinterpret_cast<intptr_t>(scene));
        break;
    }
    case 15:
        t.UnitSetWaypointPath(v[0], -1);
        t.UnitSetBehaviour(v[0], 1);
        break;
    case 16:
        t.GruntModeCrawl(v[0]);
        break;
    case 17:
        t.GruntModeKneel(v[0]);
        break;
    case 18:
        t.GruntModeWalk(v[0]);
        break;
    case 19:
        t.GruntModeRun(v[0]);
        break;
    case 20:
        t.EnableLetterBox();
        break;
    case 21:
        t.DisableLetterBox();
        break;
    case 22:
        // The text is null if its copy could not be allocated; the empty string keeps that null
        // from the table's call.
        t.GruntTakeItem(v[0], p.text ? p.text : "");
        break;
    case 23:
        t.GruntDropItem(v[0], p.text ? p.text : "");
        break;
    case 24:
        t.GruntSetCurrentItem(v[0], p.text ? p.text : "");
        break;
    case 25:
        t.UnitActivate(v[0]);
        break;
    case 26:
        t.UnitDeactivate(v[0]);
        break;
    case 27:
        t.UnitKill(v[0], -1);
        break;
    case 28:
        t.PlaySound(p.key);
        break;
    case 29:
        t.RegionParticles(v[0], int32_t(f[1] * 1000.0f), v[2], v[3]);
        break;
    case 30:
        t.GruntMountLadder(v[0], 1);
        break;
    case 31:
        t.GruntJumpOffLadder(v[0]);
        break;
    case 32:
        t.GruntClimbUpLadder(v[0]);
        break;
    case 33:
        t.GruntClimbDownLadder(v[0]);
        break;
    case 35:
        t.GruntPullTrigger(v[0]);
        break;
    case 36: // the trigger let go, not pulled again
        t.GruntReleaseWeaponTrigger(v[0]);
        break;
    case 37:
        t.EnableAI();
        break;
    case 38:
        t.DisableAI();
        break;
    case 39:
    {
        // Hours and minutes are joined and wrapped into one day: 22 hours and 150 minutes make
        // 24.5, which fmod turns into 0.5; -1 hours and 30 minutes make -0.5, and since fmod keeps
        // the sign, 24 is added to give 23.5. An infinite or NaN time is dropped first, as fmod
        // could not bring it into range.
        float hours = f[0] + f[1] * (1.0f / 60.0f);
        if (!std::isfinite(hours))
            break;
        hours = std::fmod(hours, 24.0f);
        if (hours < 0.0f)
            hours += 24.0f;
        t.SetTimeOfDay(hours);
        break;
    }
    case 40:
    case 43:
        // Seconds of play per hour of the day; none gives no speed.
        if (!(f[0] > 0.0f))
        {
            // The test is written as not greater than zero so that a NaN lands here too, along
            // with negative values and the zero that would spoil the division below.
            LogWarning("CEMovieEvent", "a speed of the day of %g seconds per hour is ignored", double(f[0]));
            break;
        }
        // An hour has 3600 game seconds, so 60 seconds of play per hour gives a speed of 60, and
        // 3600 gives 1.
        if (event->m_Id == 40)
            t.SetSpeedOfDay(3600.0f / f[0]);
        else
            t.SetSpeedOfTime(3600.0f / f[0]);
        break;
    case 41:
        t.DoorSetOpen(v[0], 1.0f);
        break;
    case 42:
        t.DoorSetOpen(v[0], 0.0f);
        break;
    case 44:
        t.SetPlayerHLO(v[0], 0);
        break;
    case 45:
        t.PlaySoundStream(p.key);
        break;
    case 46:
        t.PlayLoopedSoundStream(p.key);
        break;
    case 47:
        t.StopSoundStream();
        break;
    case 48:
    {
        ScriptLoopedSound* handle = t.PlayLoopedSound(p.key);
        if (!handle)
            break;
        // Once kept, the handle is known to the movie as well as to the ring's callback, so a path
        // that releases it here must forget it first.
        KeepMovieLoopedSound(MovieOf(event), handle);
        TimedCallbackRequest request{};
        request.callback = StopMovieLoopedSound;
        // A negative length becomes 0, since the unsigned conversion could not hold it; with 0.0f
        // as the first argument, std::max turns a NaN into 0 too. A length of 2.5 gives 2500.
        request.delay = uint32_t(std::max(0.0f, f[1] * 1000.0f));
        request.flags = 0x0E;
        request.userWords[TIMED_RECORD_OBJECT_WORD] = reinterpret_cast<intptr_t>(handle);
        // With no ring, or when the ring refuses the request, no callback would come to stop the
        // loop, so the sound is released straight away.
        if (!g_pTimedCallbackRing || !g_pTimedCallbackRing->Add(request))
        {
            ForgetMovieLoopedSound(handle);
            t.ReleaseLoopedSound(handle);
        }
        break;
    }
    case 49:
        t.ResetCamera(v[0]);
        break;
    case 50:
        t.EnablePlayerDamage();
        break;
    case 51:
        t.DisablePlayerDamage();
        break;
    case 52:
        t.EnableUnitDamage(v[0]);
        break;
    case 53:
        t.DisableUnitDamage(v[0]);
        break;
    case 54:
        t.DisableObjectRender(v[0]);
        break;
    case 55:
        t.EnableObjectRender(v[0]);
        break;
    case 56:
        t.EnableUnitAI(v[0]);
        break;
    case 57:
        t.DisableUnitAI(v[0]);
        break;
    case 62:
        // Fog distances are scaled by 100 from the whole-number form, 25 becoming 2500; events 86
        // and 106 scale the float form, so 1.5 becomes 150.
        t.FadeToNewNearFogDistance(uint32_t(v[0] * 100), f[1]);
        break;
    case 63:
        t.FadeToNewFarFogDistance(uint32_t(v[0] * 100), f[1]);
        break;
    case 64:
        t.UnitLookAtObject(v[0], v[1]);
        break;
    case 65:
    {
        const float point[3] = {f[1], f[2], f[3]};
        t.UnitLookAtPosition(v[0], point);
        break;
    }
    case 66:
        t.UnitAimAtObject(v[0], v[1]);
        break;
    case 67:
        t.UnitStopAiming(v[0]);
        break;
    case 68:
        t.UnitTrackObject(v[0], v[1]);
        break;
    case 69:
        t.UnitStopTracking(v[0]);
        break;
    case 70:
        t.GruntEmbarkVehicle(v[0], v[1]);
        break;
    case 71:
        t.GruntEmbarkVehicleAtPosition(v[0], v[1]);
        break;
    case 72:
        t.GruntDisembarkVehicle(v[0], 0);
        break;
    case 73:
        t.GruntPlayAnimOnce(v[0], animation(), v[2]);
        break;
    case 74:
        t.NightVisionOn();
        break;
    case 75:
        t.NightVisionOff();
        break;
    case 76:
        t.SetVehicleThrottlePos(v[0], f[1]);
        break;
    case 77:
        t.SetAnimFinishState(v[0]);
        break;
    case 78:
        t.ObjectPlayAnim(v[0], animation(), v[2]);
        break;
    case 79:
        t.ObjectPlayAnim(v[0], nullptr, 0);
        break;
    case 80:
        t.InstanceDeActivate(static_cast<ScriptInstance*>(p.pointers[0]));
        break;
    case 81:
        t.InstanceActivate(static_cast<ScriptInstance*>(p.pointers[0]));
        break;
    case 82:
        if (p.key >= 0)
            t.TriggerParticleEmitter(p.key);
        break;
    case 83: // the shake counts milliseconds; files give seconds
        t.CameraShake(f[0], 0.0f, Milliseconds(f[1]));
        break;
    case 84:
        t.ZoomHeadCamIn();
        break;
    case 85:
        t.ZoomHeadCamOut();
        break;
    case 86:
        t.ShakeVehicle(v[0], f[1] * 100.0f, Milliseconds(f[2]));
        break;
    case 87: // the pan counts milliseconds; files give seconds
        t.PanCameraToGame(Milliseconds(f[0]));
        break;
    case 88:
        t.GruntSetExperienceLevel(v[0], v[1]);
        break;
    case 91:
        t.SwitchOnLight(v[0]);
        break;
    case 92:
        t.SwitchOffLight(v[0]);
        break;
    case 93:
        t.GruntAimAtGrunt(v[0], v[1], v[2]);
        break;
    case 94:
        t.GruntTrackGrunt(v[0], v[1], v[2]);
        break;
    case 95:
        t.GruntLookAtGrunt(v[0], v[1], v[2]);
        break;
    case 96:
        t.GruntReloadWeapon(v[0]);
        break;
    case 97:
    {
        // Values 1 to 4 are left, top, width and height, and the vertical axis is turned over.
        // With 0.25, 0.75, 0.5 and 0.125 the area is 0.25, 0.75, 0.375, 0.25: left, left plus
        // width, 1 - 0.75 + 0.125, and 1 - 0.75.
        const float area[4] = {f[1], f[1] + f[3], (1.0f - f[2]) + f[4], 1.0f - f[2]};
        t.DisplayOverlaySprite(v[0], area, int32_t(f[5]));
        break;
    }
    case 100:
        t.GruntKill(v[0], v[1]);
        break;
    case 101:
        t.SatelliteOverlayActivate();
        break;
    case 102:
        t.SatelliteOverlayDeactivate();
        break;
    case 103:
        t.SatelliteOverlayColour(float(Red(v[0])) / 255.0f, float(Green(v[0])) / 255.0f,
                                 float(Blue(v[0])) / 255.0f, Alpha01(v[0]));
        break;
    case 104:
        t.FlyingVehicleFire(v[0], v[1], v[2] & 0xFF);
        break;
    case 105:
        t.SetDustColour(float(Red(v[0])) / 255.0f, float(Green(v[0])) / 255.0f, float(Blue(v[0])) / 255.0f,
                        Alpha01(v[0]));
        break;
    case 106:
        t.Explosion(v[1], f[2] * 100.0f, 0.0f, v[0]);
        break;
    case 109:
        t.RemoveAllConnectors(v[0]);
        break;
    case 117:
        t.ActivateCamera(0);
        t.ResetAllCameras();
        break;
    case 118:
        t.SetPlayerControl(0);
        break;
    case 119:
        t.SetPlayerControl(1);
        break;
    case 120:
        t.UnitIgnoreDistractions(v[0], v[1]);
        break;
    case 121:
        t.UnitSetCanAcquireTargets(v[0], v[1], 0);
        break;
    case 122:
        t.UnitSetVisualRange(v[0], f[1]);
        break;
    case 123:
        t.UnitSetDefaultVisualRange(v[0]);
        break;
    case 124:
        t.GruntSetAlertnessLevel(v[0], v[1]);
        break;
    case 125:
        t.GruntPlayKeyAnim(v[0], animation());
        break;
    case 126:
        t.GruntPlayKeyAnim(v[0], nullptr);
        break;
    case 127:
    {
        CEMovie* movie = MovieOf(event);
        // The movie's own bank is passed, or null for an event outside a movie. Value 2 then
        // chooses the call: nonzero takes ActorPlaySound with a fixed 300.0f, zero takes
        // ActorPlaySound2D.
        auto* bank = reinterpret_cast<ScriptSoundBank*>(movie ? movie->m_pSoundBank : nullptr);
        if (v[2])
            t.ActorPlaySound(v[0], v[1] & 0xFFFF, bank, 300.0f, animation());
        else
            t.ActorPlaySound2D(v[0], v[1], bank, animation());
        break;
    }
    default: // 128, the test event, and the events with no action
        break;
    }
}

// Events whose values are read but that do nothing.
bool HasHandler(int32_t id)
{
    // An id listed here gets no execute routine from InstallMovieEvents, so a case added to
    // ExecuteEvent for it would not run until the id is taken off this list. Ids not listed, such
    // as 128, get the routine even where its switch does nothing for them.
    switch (id)
    {
    case 0:
    case 34:
    case 58:
    case 59:
    case 60:
    case 61:
    case 89:
    case 90:
    case 98:
    case 99:
    case 107:
    case 108:
    case 110:
    case 111:
    case 112:
    case 113:
    case 114:
    case 115:
    case 116:
        return false;
    default:
        return true;
    }
}

void SetPlayerControl(int32_t on)
{
    // The movie player's call table needs plain functions to point at. Table() is asked at the
    // time of the call, so a table set after installation takes effect too.
    Table().SetPlayerControl(on);
}
void FadeScreenDown(float milliseconds, int32_t red, int32_t green, int32_t blue)
{
    Table().FadeScreenDown(milliseconds, red, green, blue);
}
int32_t IsSkipPressed()
{
    return Table().IsSkipPressed();
}
void StartCutScene(int32_t freezeUnits)
{
    Table().StartCutScene(freezeUnits);
}
// A movie on the real clock: the game clock stops and the movie cameras
// follow the real clock (the start of a movie on the game clock sets that
// clock running, so this one has a start of its own).
void StartCutSceneOnRealClockForMovie(int32_t freezeUnits)
{
    StartCutSceneOnRealClock(freezeUnits);
}
// Every active object of the local side but the features and structures
// is hidden while the movie runs.
void FreezeAllObjectsForMovie()
{
    // In spite of the name, what happens here is that instance trees are hidden; no clock or unit
    // is stopped. With no manager the loop condition fails at once.
    CHLOManager* manager = g_pHLOManager;
    for (int32_t side = 0; manager && side < manager->sideCount; ++side)
        for (int32_t type = 0; type < manager->typeCount; ++type)
        {
            if (type == HLOTYPE_FEATURE || type == HLOTYPE_DESTRUCTIBLE)
                continue;
            for (CHLO* object = manager->GetFirstActive(side, type); object; object = object->next)
                if (object->IsOwnSide() && object->instance)
                    object->instance->HideTree();
        }
}
void EndCutSceneCameras(CEMovie* movie, CEMovieScene* scene)
{
    Table().EndCutSceneCameras(AsScriptMovie(movie), reinterpret_cast<intptr_t>(scene));
}
void EndScriptedCutScene(CEMovie* movie, CEMovieScene* scene)
{
    // The report comes last: camera events, cameras, letterbox, AI and player control are dealt
    // with first, so that whatever MovieEnd sets off finds the player already in control.
    const ScriptFunctionTable& t = Table();
    t.ClearCameraEvents(AsScriptMovie(movie));
    t.ActivateCamera(0);
    t.ResetAllCameras();
    t.DisableLetterBox();
    t.EnableAI();
    t.SetPlayerControl(1);
    t.MovieEnd(reinterpret_cast<intptr_t>(movie), reinterpret_cast<intptr_t>(scene));
}
void ReleaseLoopedSound(void* handle)
{
    Table().ReleaseLoopedSound(static_cast<ScriptLoopedSound*>(handle));
}
} // namespace

void SetMovieEventScriptTable(const ScriptFunctionTable* table)
{
    s_pTable = table;
}

void InstallMovieEvents()
{
    // Each entry is written, with null where nothing applies, so a second run gives the same
    // routines. This has to come before a movie file is read, or its events would find no allocate
    // routine.
    for (int32_t id = 0; id < MOVIE_EVENT_COUNT; ++id)
    {
        MovieEventRoutines& routines = g_MovieEventRoutines[id];
        const bool shaped = GetMovieEventVocabulary(id).shape != nullptr;
        routines.execute = HasHandler(id) ? ExecuteEvent : nullptr;
        // Allocate and release are set under one test, so what AllocateParams builds has its
        // matching release. An event with a shape but no handler keeps its values, though it has
        // nothing to run.
        routines.allocate = shaped || HasHandler(id) ? AllocateParams : nullptr;
        routines.release = shaped || HasHandler(id) ? ReleaseParams : nullptr;
        routines.end = id == ME_ACTIVATESCENE ? ResolveScene : nullptr;
    }
    g_MoviePlayerCalls.setPlayerControl = SetPlayerControl;
    g_MoviePlayerCalls.fadeScreenDown = FadeScreenDown;
    g_MoviePlayerCalls.isSkipPressed = IsSkipPressed;
    g_MoviePlayerCalls.startCutScene = StartCutScene;
    g_MoviePlayerCalls.startCutSceneOnRealClock = StartCutSceneOnRealClockForMovie;
    g_MoviePlayerCalls.endCutSceneCameras = EndCutSceneCameras;
    g_MoviePlayerCalls.endScriptedCutScene = EndScriptedCutScene;
    g_MoviePlayerCalls.freezeAllObjects = FreezeAllObjectsForMovie;
    g_MoviePlayerCalls.releaseLoopedSound = ReleaseLoopedSound;
}

void BroadcastHLOEventToMovies(int32_t code, const int32_t* args)
{
    // The first word is looked up as an object id before the code is examined, and the waypoint
    // code reads a second word, so the caller's block must hold that many. An id with no object
    // behind it raises nothing.
    if (!args || !g_pHLOManager)
        return;
    CHLO* object = g_pHLOManager->GetHLOByID(args[0]);
    if (!object)
        return;
    switch (code)
    {
    case HLOEVENT_UNIT_REACHED_WAYPOINT:
        BroadcastMovieEvent(TTYPE_HLO_REACHED_WAYPOINT, object, args[1], 0);
        break;
    case HLOEVENT_FEATURE_DESTROYED:
        BroadcastMovieEvent(TTYPE_FEATURE_DESTROYED, object, 0, 0);
        break;
    case HLOEVENT_OBJECT_DESTROYED:
        // This code covers several types, so the object's type picks the movie event; types other
        // than these two raise none.
        if (object->type == HLOTYPE_DESTRUCTIBLE)
            BroadcastMovieEvent(TTYPE_STRUCTURE_DESTROYED, object, 0, 0);
        else if (object->type == HLOTYPE_VEHICLE)
            BroadcastMovieEvent(TTYPE_VEHICLE_DESTROYED, object, 0, 0);
        break;
    default:
        break;
    }
}
