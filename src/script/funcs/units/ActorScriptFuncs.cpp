// The script functions that let units speak and play sounds (with moving
// faces for soldiers), load and play the face and key-frame animations of
// the level script's table, and the small soldier queries and setters of the
// same families.

#include "script/ScriptActors.h"

#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "anim/TmKeyAnimManager.h"
#include "game/player/LocalPlayer.h"
#include "game/player/PlayerManager.h"
#include "records/StatRecords.h"
#include "script/ScriptFunctionTable.h"
#include "script/ScriptObjects.h"
#include "sound/SoundBank.h"
#include "sound/SoundManager.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"

#include "world/WorldGlobals.h"
#include "world/env/EnvInstance.h"
#include <strings.h>

// Level scripts name units by id; the functions here turn the id into an object or soldier, and a
// failed lookup ends in a neutral answer or no action. Speech starts a sound under the object's
// soundKey and then moves a soldier's face, while the Say functions first use that same key to see
// whether the unit is still talking. The shared state is s_KeyFrameTable: the script's table is
// loaded into it, speech searches it by event id, and a reset lets go of it. A table has to be
// loaded before the lines that rely on it, or those soldiers get the general talking face.
CutSceneTriggerNotice g_pfnCutSceneTriggerNotice = nullptr;

namespace
{
// The event of the cut-scene triggers: a unit spoke.
constexpr int32_t TRIGGER_UNIT_SOUND = 9;
constexpr uint32_t SPEECH_PRIORITY_3D = 7;
constexpr uint32_t SPEECH_PRIORITY_2D = 15;
constexpr int32_t TALKING_FACE_INDEX = 1;
// The order counts: Script_LoadFaceAnims loads from left to right and returns the last result.
// FaceTalk.kan stands at place 1, the number TALKING_FACE_INDEX asks the manager for.
constexpr const char* FACE_ANIMS[] = {"FaceIdle.kan", "FaceTalk.kan", "FaceSleepingDefault.kan"};

// Points into the script's own table and is not a copy, so that memory must stay valid until
// another table is loaded or ResetScriptKeyFrameTable is called.
KeyFrameAnimEntry* s_KeyFrameTable = nullptr;

CSoundBank* Bank(ScriptSoundBank* bank)
{
    return reinterpret_cast<CSoundBank*>(bank);
}

FVEC3 InstancePosition(const CHLO* object)
{
    // An object may have no instance, so its last known position is the starting value and the
    // instance replaces it when there is one.
    FVEC3 position = object->lastPosition;
    if (object->instance)
        object->instance->GetPosition(position);
    return position;
}

// The common tail of the speech slots: the soldier's face moves with what he
// says (the script's own animation for the line, else the talking face).
void SpeakingSoldierAnimation(CHLO* object, int32_t eventId, ScriptAnimation* face)
{
    // The cast below holds only for soldiers. Other objects may speak too, but they leave here
    // with no face to move.
    if (object->type != HLOTYPE_GRUNT)
        return;
    auto* soldier = static_cast<CHLOGrunt*>(object);
    soldier->MarkSpoken();
    // The face is chosen in three steps: the animation the script passed, then the table's entry
    // for the event id, then the cached talking face. If all three are missing, null is passed on
    // to PlayFaceAnimation.
    const CTmKeyAnim* animation = reinterpret_cast<const CTmKeyAnim*>(face);
    if (!animation)
        animation = FindScriptKeyAnim(uint32_t(eventId));
    if (!animation && g_pTmKeyAnimManager)
        animation = g_pTmKeyAnimManager->GetAnim(TALKING_FACE_INDEX);
    soldier->PlayFaceAnimation(animation);
}

// A missing manager or bank means no sound and no report, and the callers still go on to the face
// animation. The soundKey handed over here is the one IsSpeaking asks about, so the two must keep
// using the same key. The 2D callers pass a null position and a range of 0.
void PlayForObject(CHLO* object, int32_t eventId, const FVEC3* position, ScriptSoundBank* bank, float range,
                   uint32_t priority)
{
    if (g_pSoundManager && bank)
        g_pSoundManager->PlayEvent(Bank(bank), SoundEventId(eventId), position, range, object->soundKey,
                                   priority);
}

int32_t IsSpeaking(const CHLO* object)
{
    return g_pSoundManager && g_pSoundManager->IsKeyPlaying(object->soundKey) ? 1 : 0;
}

const CTmKeyAnim* LoadKeyAnim(const char* name)
{
    const CTmKeyAnim* animation = g_pTmKeyAnimManager && name ? g_pTmKeyAnimManager->LoadAnim(name) : nullptr;
    // A null name and a missing manager end here as well, as a logged failure. The name is swapped
    // for an empty string in the log because %s must not be given a null pointer.
    if (!animation)
        LogError("LoadKeyFrameAnim", "Failed to load key frame anim \"%s\"", name ? name : "");
    return animation;
}
} // namespace

const CTmKeyAnim* FindScriptKeyAnim(uint32_t key)
{
    // Only the low 16 bits of the key are compared: 0x00030012 looks for id 18. A table id above
    // 65535 can therefore never match.
    const int32_t id = int32_t(key & 0xFFFF);
    // A negative id ends the table, so each table needs such a last entry or the loop runs past
    // its end. The first entry with the id wins, and its animation is null if loading it failed.
    for (const KeyFrameAnimEntry* entry = s_KeyFrameTable; entry && entry->id >= 0; ++entry)
        if (entry->id == id)
            return reinterpret_cast<const CTmKeyAnim*>(entry->animation);
    return nullptr;
}

void ResetScriptKeyFrameTable()
{
    s_KeyFrameTable = nullptr;
}

// ---- Sounds and speech ----

extern "C" void Script_ActorPlaySound(HLOID id, int32_t eventId, ScriptSoundBank* bank, float range,
                                      ScriptAnimation* face)
{
    CHLO* object = ScriptObjectById(id, "ActorPlaySound");
    if (!object)
        return;
    const FVEC3 position = InstancePosition(object);
    PlayForObject(object, eventId, &position, bank, range, SPEECH_PRIORITY_3D);
    // The notice goes out whether or not a sound could be started, and before the soldier's face
    // is changed.
    if (g_pfnCutSceneTriggerNotice)
        g_pfnCutSceneTriggerNotice(TRIGGER_UNIT_SOUND, object, eventId, 0);
    SpeakingSoldierAnimation(object, eventId, face);
}

extern "C" void Script_UnitPlaySoundAt(HLOID id, int32_t eventId, const float* at, ScriptSoundBank* bank,
                                       float range, ScriptAnimation* face)
{
    CHLO* object = ScriptObjectById(id, "UnitPlaySoundAt");
    if (!object)
        return;
    // A null pointer means the unit's own position; otherwise three floats are read from it.
    const FVEC3 position = at ? FVEC3(at[0], at[1], at[2]) : InstancePosition(object);
    PlayForObject(object, eventId, &position, bank, range, SPEECH_PRIORITY_3D);
    if (g_pfnCutSceneTriggerNotice)
        g_pfnCutSceneTriggerNotice(TRIGGER_UNIT_SOUND, object, eventId, 0);
    SpeakingSoldierAnimation(object, eventId, face);
}

extern "C" void Script_ActorPlaySound2D(HLOID id, int32_t eventId, ScriptSoundBank* bank,
                                        ScriptAnimation* face)
{
    CHLO* object = ScriptObjectById(id, "ActorPlaySound2D");
    if (!object)
        return;
    PlayForObject(object, eventId, nullptr, bank, 0.0f, SPEECH_PRIORITY_3D);
    if (g_pfnCutSceneTriggerNotice)
        g_pfnCutSceneTriggerNotice(TRIGGER_UNIT_SOUND, object, eventId, 0);
    SpeakingSoldierAnimation(object, eventId, face);
}

extern "C" void Script_UnitSay3D(HLOID id, int32_t eventId, ScriptSoundBank* bank, float range,
                                 ScriptAnimation* face)
{
    CHLO* object = ScriptObjectById(id, "UnitSay3D");
    // A unit still talking drops the new line altogether: it is not queued, and the face keeps its
    // present animation.
    if (!object || IsSpeaking(object))
        return;
    const FVEC3 position = InstancePosition(object);
    PlayForObject(object, eventId, &position, bank, range, SPEECH_PRIORITY_3D);
    SpeakingSoldierAnimation(object, eventId, face);
}

extern "C" void Script_UnitSay(HLOID id, int32_t eventId, ScriptSoundBank* bank, ScriptAnimation* face)
{
    CHLO* object = ScriptObjectById(id, "UnitSay");
    if (!object || IsSpeaking(object))
        return;
    PlayForObject(object, eventId, nullptr, bank, 0.0f, SPEECH_PRIORITY_2D);
    SpeakingSoldierAnimation(object, eventId, face);
}

extern "C" int32_t Script_UnitIsSpeaking(HLOID id)
{
    CHLO* object = g_pHLOManager ? g_pHLOManager->GetHLOByID(id) : nullptr;
    // An id without an object answers 1, as if it were speaking, whereas an object found while
    // there is no sound manager answers 0.
    return object ? IsSpeaking(object) : 1;
}

extern "C" ScriptSoundBank* Script_GruntGetBank(HLOID id)
{
    CHLO* object = ScriptObjectById(id, "GruntGetBank");
    return object && object->type == HLOTYPE_GRUNT ? reinterpret_cast<ScriptSoundBank*>(object->soundBank)
                                                   : nullptr;
}

// ---- Face and key-frame animations ----

extern "C" ScriptAnimation* Script_LoadFaceAnims()
{
    const CTmKeyAnim* last = nullptr;
    for (const char* name : FACE_ANIMS)
        last = LoadKeyAnim(name);
    return reinterpret_cast<ScriptAnimation*>(const_cast<CTmKeyAnim*>(last));
}

extern "C" ScriptAnimation* Script_LoadKeyFrameAnim(const char* name)
{
    return reinterpret_cast<ScriptAnimation*>(const_cast<CTmKeyAnim*>(LoadKeyAnim(name)));
}

extern "C" void Script_GruntSetKeyAnim(HLOID id, int32_t index)
{
    CHLOGrunt* soldier = ScriptSoldierById(id, "GruntSetKeyAnim");
    if (!soldier)
        return;
    // Any negative index passes a null animation on purpose, so it skips the warning given for an
    // index with nothing cached.
    if (index < 0)
    {
        soldier->PlayFaceAnimation(nullptr);
        return;
    }
    const CTmKeyAnim* animation = g_pTmKeyAnimManager ? g_pTmKeyAnimManager->GetAnim(index) : nullptr;
    if (!animation)
        LogWarning("GruntSetKeyAnim", "no key animation is cached at %d", int(index));
    soldier->PlayFaceAnimation(animation);
}

extern "C" void Script_GruntPlayKeyAnim(HLOID id, ScriptAnimation* animation)
{
    if (CHLOGrunt* soldier = ScriptSoldierById(id, "GruntPlayKeyAnim"))
        soldier->PlayFaceAnimation(reinterpret_cast<const CTmKeyAnim*>(animation));
}

extern "C" void Script_LoadKeyFrameAnimTable(KeyFrameAnimEntry* table)
{
    // The loaded animations are written into the script's own entries, up to the first negative
    // id. A file that fails is logged and leaves null in its entry, and the rest still load. A
    // null table loads nothing and clears the current one.
    for (KeyFrameAnimEntry* entry = table; entry && entry->id >= 0; ++entry)
        entry->animation =
            reinterpret_cast<ScriptAnimation*>(const_cast<CTmKeyAnim*>(LoadKeyAnim(entry->fileName)));
    s_KeyFrameTable = table;
}

// ---- Soldier queries and setters ----

extern "C" void Script_GruntHolsterItem(HLOID id)
{
    if (CHLOGrunt* soldier = ScriptSoldierById(id, "GruntHolsterItem"))
        soldier->EquipItem(nullptr, 0);
}

extern "C" int32_t Script_UnitHasNightVision(HLOID id)
{
    CHLOGrunt* soldier = ScriptSoldierById(id, "UnitHasNightVision");
    return soldier ? soldier->HasNightVision() : 0;
}

extern "C" int32_t Script_GetRandom(int32_t n)
{
    return n > 0 ? RandomIntBelow(n) : 0;
}

extern "C" float* Script_GruntGetAimDirection(float* out, HLOID id)
{
    if (!out)
        return out;
    // The direction stays 0, 0, 0 for an unknown id or an object that is not a soldier, so the
    // script always gets defined values in a non-null buffer.
    FVEC3 aim(0.0f, 0.0f, 0.0f);
    CHLO* object = g_pHLOManager ? g_pHLOManager->GetHLOByID(id) : nullptr;
    if (object && object->type == HLOTYPE_GRUNT)
        static_cast<CHLOGrunt*>(object)->GetAimDirection(&aim);
    out[0] = aim.x;
    out[1] = aim.y;
    out[2] = aim.z;
    return out;
}

extern "C" int32_t Script_UnitGetOrientation(HLOID id, float* out)
{
    CHLO* object = ScriptObjectById(id, "UnitGetOrientation");
    // On a 0 answer the script's buffer is left untouched, so the answer must be checked before
    // the angles are read.
    if (!object || !out)
        return 0;
    FVEC3 angles;
    object->GetRotation(angles);
    out[0] = angles.x;
    out[1] = angles.y;
    out[2] = angles.z;
    return 1;
}

extern "C" int32_t Script_IsAnyPlayerInVehicle()
{
    if (!g_pPlayerManager)
        return 0;
    for (int32_t i = 0; i < g_pPlayerManager->m_PlayerCount; ++i)
    {
        const CHLOGrunt* soldier = g_pPlayerManager->m_Players[i].GetSoldier();
        if (soldier && soldier->vehicle)
            return 1;
    }
    return 0;
}

extern "C" int32_t Script_GruntGetPlayerIndex(HLOID id)
{
    CHLO* object = g_pHLOManager ? g_pHLOManager->GetHLOByID(id) : nullptr;
    if (!object || !g_pPlayerManager)
        return -1;
    // Compares the controlled unit itself, so the unit of the second player answers 1 and a unit
    // no player controls answers -1.
    for (int32_t i = 0; i < g_pPlayerManager->m_PlayerCount; ++i)
        if (g_pPlayerManager->m_Players[i].m_pControlledUnit == object)
            return i;
    return -1;
}

extern "C" int32_t Script_GetLocalPlayerCount()
{
    // Only the low 16 bits of the count are kept, and the answer is never negative.
    return g_pPlayerManager ? int32_t(uint16_t(g_pPlayerManager->m_PlayerCount)) : 0;
}

extern "C" uint32_t Script_GetNameKey(const char* name)
{
    return name ? HashStringNoCase(name) : 0;
}

// ---- Items by stat name ----

namespace
{
bool IsNamed(const CHLOItem* item, const char* name)
{
    // Each link may be missing: an empty slot, an item without stats or stats without a name match
    // nothing. Neither does a null name, so strcasecmp is never given a null pointer.
    const InventoryStats* stats = item ? item->GetStats() : nullptr;
    return name && stats && stats->name && strcasecmp(stats->name, name) == 0;
}

// The first inventory entry whose item's stat name is the name (any case).
CHLOItem* CarriedItemNamed(CHLOGrunt* soldier, const char* name)
{
    for (int32_t i = 0; i < GRUNT_INVENTORY_SLOTS; ++i)
        if (IsNamed(soldier->inventory[i], name))
            return soldier->inventory[i];
    return nullptr;
}
} // namespace

extern "C" void Script_GruntSetCurrentItem(HLOID id, const char* name)
{
    CHLOGrunt* soldier = ScriptSoldierById(id, "GruntSetCurrentItem");
    if (!soldier)
        return;
    for (int32_t i = 0; i < GRUNT_INVENTORY_SLOTS; ++i)
        if (IsNamed(soldier->inventory[i], name))
            soldier->EquipItem(soldier->inventory[i], 0);
}

// A soldier who lacks the item is reported and the answer is 0: nothing was
// taken or dropped.
extern "C" int32_t Script_GruntTakeItem(HLOID id, const char* name)
{
    CHLOGrunt* soldier = ScriptSoldierById(id, "GruntTakeItem");
    CHLOItem* item = soldier ? CarriedItemNamed(soldier, name) : nullptr;
    if (!item)
    {
        // Only a missing item is reported here, since without a soldier there is no inventory to
        // speak of.
        if (soldier)
            LogError("GruntTakeItem", "GruntTakeItem : Grunt hasn't got item %s", name ? name : "");
        return 0;
    }
    // TakeItem in ItemScriptFuncs.cpp calls the second argument putInWorld; it is 0 here.
    soldier->RemoveInventoryItem(item, 0, 0);
    return 1;
}

extern "C" int32_t Script_GruntDropItem(HLOID id, const char* name)
{
    CHLOGrunt* soldier = ScriptSoldierById(id, "GruntDropItem");
    CHLOItem* item = soldier ? CarriedItemNamed(soldier, name) : nullptr;
    if (!item)
    {
        if (soldier)
            LogError("GruntDropItem", "GruntDropItem : Grunt hasn't got item %s", name ? name : "");
        return 0;
    }
    // The answer is DropItem's own, unlike Script_GruntTakeItem, which answers 1 once the item was
    // found.
    return soldier->DropItem(item, 0);
}
