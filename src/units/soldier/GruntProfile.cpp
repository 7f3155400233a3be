// The soldier's item-dependent skills, silent-kill credit, the comparisons
// with the squad display's records, his profile names, the item worn at his
// face and the kit models of his class.

#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Base/Log.h"
#include "anim/AnimInstance.h"
#include "records/StatRecords.h"
#include "render/screen/ScreenEffects.h"
#include "render/text/Locale.h"
#include "sound/SoundManager.h"
#include "units/SquadDisplay.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOWeapon.h"
#include "units/weapons/ProjectileImpacts.h"
#include "world/env/EnvInstance.h"
#include "world/env/EnvObject.h"
#include "world/env/Environment.h"

namespace
{
// Blank table behind g_pGruntConnectorObjects, so AttachKitModels can index a group without
// testing the pointer. Its entries have key 0 and are skipped there.
const ConnectorObjectEntry NO_CONNECTOR_OBJECTS[CONNECTOR_GROUPS][CONNECTORS_PER_GROUP] = {};

// Each skill is a single bit, tested against the soldier's skills mask. The bit's position is also
// his index into skillLevels: SKILL_COMBAT_ENG, 256, is index 8.
constexpr uint32_t SKILL_PISTOL = 1;
constexpr uint32_t SKILL_SMG_RIFLE = 2;
constexpr uint32_t SKILL_SNIPER = 4;
constexpr uint32_t SKILL_MACHINE_GUN = 8;
constexpr uint32_t SKILL_AT_GRENADE = 16;
constexpr uint32_t SKILL_SHOTGUN = 32;
constexpr uint32_t SKILL_MEDIC = 64;
constexpr uint32_t SKILL_COMBAT_ENG = 256;
constexpr uint32_t SKILL_FORWARD_OBSERVER = 1024;

uint32_t SkillOfWeaponClass(int32_t weaponClass)
{
    switch (weaponClass)
    {
    case WEAPON_ASSAULT_RIFLE:
    case WEAPON_SUB_MACHINE_GUN:
    case WEAPON_GRENADE_LAUNCH_RIFLE:
        return SKILL_SMG_RIFLE;
    case WEAPON_SNIPER_RIFLE:
        return SKILL_SNIPER;
    case WEAPON_PISTOL:
    case WEAPON_FLARE_GUN:
        return SKILL_PISTOL;
    case WEAPON_MACHINE_GUN:
        return SKILL_MACHINE_GUN;
    case WEAPON_ANTI_TANK:
    case WEAPON_ANTI_TANK_WITH_DELAY:
    case WEAPON_GRENADE:
    case WEAPON_SMOKE_GRENADE:
    case WEAPON_PHOS_GRENADE:
        return SKILL_AT_GRENADE;
    case WEAPON_C4_CHARGE:
    case WEAPON_CLAYMORE:
        return SKILL_COMBAT_ENG;
    case WEAPON_SHOTGUN:
    case WEAPON_AUTOMATIC_SHOTGUN:
        return SKILL_SHOTGUN;
    // Any class not listed, such as the combat knife, yields 0, so GetSkillForItem returns 0 and
    // no skill bonus applies.
    default:
        return 0;
    }
}

// The squad display's record of a soldier of the local side; null for any
// other soldier.
const SquadDisplayMember* SquadRecordOf(CHLOGrunt& soldier)
{
    return soldier.IsOwnSide() ? findSquadDisplayMember(&soldier) : nullptr;
}
} // namespace

// Rows are picked by AttachKitModels as kitSide + 2 * soldierClass. The 8 must equal
// CONNECTORS_PER_GROUP, or this initialiser does not compile.
const ConnectorObjectEntry (*g_pGruntConnectorObjects)[8] = NO_CONNECTOR_OBJECTS;

// Returns the one skill bit the item calls for, and only if the soldier has it; otherwise 0. The
// result is never a mix of bits, which GetSkillLevel relies on.
uint32_t CHLOGrunt::GetSkillForItem(const CHLOItem* item) const
{
    if (!item)
        return 0;
    uint32_t skill = 0;
    if (item->IsWeapon())
        skill = SkillOfWeaponClass(item->WeaponClass());
    else if (item->StatType() == STAT_MEDI_KIT)
        skill = SKILL_MEDIC;
    else if (item->StatType() == STAT_RADIO)
        skill = SKILL_FORWARD_OBSERVER;
    // With skills 5 (pistol and sniper), a sniper rifle gives 5 & 4 = 4, while a shotgun gives 5 &
    // 32 = 0.
    return skills & skill;
}

// The text and the sound are independent: either still comes when the services of the other are
// absent.
void ShowSilentKillNotice(CHLOGrunt* killer)
{
    constexpr uint32_t SILENT_KILL_TEXT = 0x60988046;
    constexpr int32_t SILENT_KILL_MS = 3000;
    constexpr SoundEventId SILENT_KILL_SOUND = 3284;
    if (g_pScreenEffects && g_pLocale)
    {
        // "%S : %s": his name, then the text.
        char16_t line[128];
        // All three copies share n and stop at n + 1 < 128, so a long name or text is cut short
        // and one cell is left for the terminating zero.
        size_t n = 0;
        // The step through uint8_t stops sign extension: byte 0xE9 becomes 0x00E9, where a signed
        // char would widen to 0xFFE9.
        for (const char* c = killer->GetDisplayName(); *c && n + 1 < std::size(line); ++c)
            line[n++] = char16_t(uint8_t(*c));
        for (const char16_t* c = u" : "; *c && n + 1 < std::size(line); ++c)
            line[n++] = *c;
        for (const char16_t* c = g_pLocale->GetString(SILENT_KILL_TEXT); c && *c && n + 1 < std::size(line);
             ++c)
            line[n++] = *c;
        line[n] = 0;
        g_pScreenEffects->ShowMessage(line, SILENT_KILL_MS);
    }
    CSoundBank* bank = g_ImpactLinks.interfaceBank ? g_ImpactLinks.interfaceBank() : nullptr;
    if (bank && g_pSoundManager)
        g_pSoundManager->PlayEvent2D(bank, SILENT_KILL_SOUND, 0);
}

// Runs a chain of refusals and, only if all pass, shows the notice and adds the victim's
// experience points, raised when he was off his guard.
void CHLOGrunt::CreditSilentKill(CHLO* victimObject, const WeaponStats* weapon, int32_t silent)
{
    // The IsGrunt test must stay ahead of the static_cast below, which checks nothing itself.
    if (!player || !victimObject || !victimObject->IsGrunt())
        return;
    auto* victim = static_cast<CHLOGrunt*>(victimObject);
    const uint32_t now = HLOGameTime();
    // The victim must be dead and must not have been fighting. A target he took up to 150 ms ago
    // is still forgiven: one 100 ms old passes, one 200 ms old refuses the credit.
    if (victim->health > 0.0f || victim->IsCivilian() || (victim->flags2 & GRUNT2_SCRIPT_PANIC_A) ||
        victim->engageTarget || (victim->target && now - victim->targetTime > 150u))
        return;
    // A kill without a weapon record counts only if the caller passes silent.
    if ((!weapon && !silent) || victim->side == side || !IsSideHostile(side, victim->side) ||
        victim->IsRunningAction())
        return;
    if (weapon)
    {
        // A knife kill counts even against an alarmed victim; other weapons need him below
        // ALERTNESS_ALARMED.
        if (weapon->weaponClass != WEAPON_COMBAT_KNIFE && victim->alertness >= ALERTNESS_ALARMED)
            return;
        // The silent argument overrides both the grenade test and the 800 noise radius limit.
        if (!silent && (weapon->weaponClass == WEAPON_GRENADE || weapon->noiseRadius > 800.0f))
            return;
    }
    const HumanStats* human = victim->GetHumanStats();
    // A victim without human stats is worth 0 points, yet the notice is still shown.
    int32_t points = human ? human->experiencePoints : 0;
    // For a victim worth 10 points: 30 if sleeping, 20 if relaxed, otherwise 10.
    // AddExperiencePoints then applies the difficulty scale.
    if (victim->alertness == ALERTNESS_SLEEPING)
        points *= 3;
    else if (victim->alertness == ALERTNESS_RELAXED)
        points *= 2;
    // A running cut scene drops both the notice and the points, so this test has to come before
    // either.
    if (g_GruntRuleLinks.cutSceneRunning())
        return;
    g_GruntRuleLinks.silentKillNotice(this);
    AddExperiencePoints(points);
}

int32_t CHLOGrunt::GetRankAboveClassDefault()
{
    const SquadDisplayMember* record = SquadRecordOf(*this);
    // A record rank of 12 is left out of the comparison. Otherwise listPriority must be strictly
    // greater: 5 against 4 gives 1, 4 against 4 gives 0.
    return record && record->rank != 12 && listPriority > record->rank ? 1 : 0;
}

uint32_t CHLOGrunt::GetExtraSkills()
{
    const SquadDisplayMember* record = SquadRecordOf(*this);
    // Keeps the award bits the record lacks: awards 6 with skillBits 2 leaves 4. Without a record
    // the answer is 0, not all his awards.
    return record ? awards & ~record->skillBits : 0u;
}

int32_t CHLOGrunt::ExpLevelDiffersFromClassDefault()
{
    const SquadDisplayMember* record = SquadRecordOf(*this);
    // Compares the result of GetExpLevel, so cheat options that alter the level count as a
    // difference too.
    return record && record->expLevel != 12 && record->expLevel != GetExpLevel() ? 1 : 0;
}

int32_t CHLOGrunt::SkillDiffersFromClassDefault(int32_t index)
{
    const SquadDisplayMember* record = SquadRecordOf(*this);
    if (!record)
        return 0;
    const bool known = index >= 0 && index < GRUNT_SKILLS;
    // An index out of range compares 0 with 0 and reports no difference, without touching either
    // array.
    return (known ? skillLevels[index] : 0) != (known ? record->skills[index] : 0) ? 1 : 0;
}

// A profile takes full precedence: if it has no surname the result is an empty string, not the
// name from the human stats, which are read only when there is no profile.
const char* CHLOGrunt::GetDisplayName() const
{
    const NameRecord* name = profile ? profile->surname : nullptr;
    if (!profile)
        if (const HumanStats* human = GetHumanStats())
            name = human->surname;
    return name ? name->name : "";
}

const char* CHLOGrunt::GetFirstName() const
{
    const NameRecord* name = profile ? profile->firstName : nullptr;
    if (!profile)
        if (const HumanStats* human = GetHumanStats())
            name = human->firstName;
    return name ? name->name : "";
}

void CHLOGrunt::AttachFaceItem(CHLOItem* item)
{
    CAnimInstance* body = GetAnimInstance();
    const int32_t connector = body ? body->FindConnector(HashName("BIP01 FACE CONNECTOR")) : -1;
    // Without a body or a face connector nothing changes, and faceItem keeps its old value.
    if (connector < 0)
        return;
    if (item)
    {
        const InventoryStats* record = item->GetStats();
        // An item without stats attaches a null model but is still remembered in faceItem.
        body->AttachToConnector(connector, record ? record->model : nullptr);
        faceItem = item;
    }
    else
    {
        body->Detach(connector);
        faceItem = nullptr;
    }
}

void CHLOGrunt::CheckNightVisionGoggles()
{
    CAnimInstance* body = GetAnimInstance();
    const int32_t connector = body ? body->FindConnector(HashName("BIP01 FACE CONNECTOR")) : -1;
    if (connector < 0)
    {
        const HumanStats* human = GetHumanStats();
        // The missing connector is logged only for soldiers whose stats carry a profileKey; for
        // others it passes silently.
        if (human && human->profileKey)
            LogError("CHLOGrunt::CheckNightVisionGoggles", "Grunt EVO has no face connector");
        return;
    }
    // A connector of 0 or more implies body is not null, since the lookup above yields -1 without
    // one.
    const CEnvObject* worn = body->GetAttached(connector);
    // The flag is only ever set here; taking the goggles off does not clear it through this
    // method.
    if (worn && worn->m_NameHash == HashName("AN_NIGHTVISIONGOGGLES"))
        unitFlags |= UNIT_NIGHT_VISION;
}

void CHLOGrunt::AttachKitModels(int32_t soldierClass, int32_t kitSide)
{
    // Two groups per class: class 3 with kitSide 1 gives group 7. A kitSide of 2 would land on the
    // next class's first group.
    const int32_t group = kitSide + 2 * soldierClass;
    CAnimInstance* body = GetAnimInstance();
    if (group < 0 || group >= CONNECTOR_GROUPS || !body)
        return;
    for (const ConnectorObjectEntry& entry : g_pGruntConnectorObjects[group])
    {
        // Blank slots are skipped rather than ending the loop, so a group may have gaps.
        if (!entry.connectorKey)
            continue;
        const int32_t connector = body->FindConnector(entry.connectorKey);
        if (connector < 0)
            continue;
        CEnvObject* object =
            g_pEnvironment ? g_pEnvironment->FindOrLoadObject(-1, entry.objectName, 1, nullptr) : nullptr;
        if (!object)
            continue;
        // A rider of a driven vehicle keeps his back pack until he leaves it.
        if (vehicle && g_GruntRuleLinks.vehicleHasPropulsion(vehicle) &&
            entry.connectorKey == spineConnectorHash)
        {
            // There is one slot for the held-back model, so a later entry on the spine connector
            // replaces an earlier one.
            spineKitObject = object;
            continue;
        }
        body->AttachToConnector(connector, object);
        // A model carrying kit hangs in the instance tree as a hierarchy: the
        // zones keep it with the movables it is attached among.
        body->m_Flags |= EIFLAG_HIERARCHICAL;
    }
}
