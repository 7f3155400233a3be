#include "units/weapons/HLOWeapon.h"

#include "Tessaro3/Base/Random.h"
#include "records/StatRecords.h"
#include "sound/SoundManager.h"
#include "units/AIHandler.h"
#include "units/GameStats.h"
#include "units/PlayerUnitLink.h"
#include "units/objects/HLOEvents.h"
#include "units/objects/HLOManager.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/ProjectileImpacts.h"
#include "world/WorldGlobals.h"
#include "world/effects/ExplosionManager.h"
#include "world/effects/ParticleGroupManager.h"
#include "world/effects/ParticleSystem.h"
#include "world/effects/WorldEventRing.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

WeaponLinks g_WeaponLinks = {};

namespace
{
constexpr uint32_t NEVER_USED = 1;
constexpr uint32_t AI_HEAVY_WAIT_MS = 4000;
constexpr uint32_t GRENADE_COOL_MS = 500;
constexpr uint32_t DELAYED_LAUNCH_MS = 1000;
constexpr float WEAPON_SOUND_RADIUS = 1000.0f;
constexpr uint32_t EXPLOSION_FLAGS = 0x35B0A;
constexpr uint32_t CLAYMORE_EXPLOSION_FLAGS = 0x2DB0A;
constexpr uint32_t CHARGE_INSTANCE_FLAG = 0x1000;
constexpr float CLAYMORE_CONE_DEGREES = 60.0f;
// A shot's noise for the AI: how long it lasts, and the upper-body rule of a
// soldier firing an anti-tank weapon.
constexpr uint32_t SHOT_NOISE_MS = 750;
constexpr int32_t ANTI_TANK_FIRED_RULE = 17;
// The music intensity's firing events: by the local side, by the others.
constexpr uint32_t MUSIC_EVENT_LOCAL_FIRE = 5;
constexpr uint32_t MUSIC_EVENT_OTHER_FIRE = 4;
// The soldier's mission counter of shots fired and grenades thrown.
constexpr int32_t COUNTER_SHOTS_AND_THROWS = 0;
// The speed of a grenade that falls from a dead thrower's hand.
constexpr float DEAD_THROW_SPEED = 250.0f;

struct ModeStep
{
    uint32_t mode, next, previous;
};
// One cycling step from each mode; the grenade launcher/rifle's single and
// burst modes step into its grenade mode instead.
constexpr ModeStep kModeSteps[] = {
    {1, 2, 8},     {2, 4, 1},     {4, 8, 2},     {8, 1, 4},   {16, 64, 128},
    {32, 512, 16}, {64, 128, 16}, {128, 16, 64}, {256, 2, 1}, {512, 64, 32},
};

uint32_t StepMode(uint32_t mode, int32_t forward, int32_t weaponClass)
{
    if (weaponClass == WEAPON_GRENADE_LAUNCH_RIFLE)
    {
        if (forward && mode == FIREMODE_SINGLE)
            return FIREMODE_GRENADE;
        if (!forward && mode == FIREMODE_BURST)
            return FIREMODE_GRENADE;
    }
    for (const ModeStep& s : kModeSteps)
        if (s.mode == mode)
            return forward ? s.next : s.previous;
    return mode;
}

int32_t CutSceneRunning()
{
    return g_ItemLinks.cutSceneRunning ? g_ItemLinks.cutSceneRunning() : 0;
}

int32_t PlayerControlled(CHLO* unit)
{
    return unit && g_ItemLinks.isPlayerControlled ? g_ItemLinks.isPlayerControlled(unit) : 0;
}

int32_t IsAntiTank(int32_t weaponClass)
{
    return weaponClass == WEAPON_ANTI_TANK || weaponClass == WEAPON_ANTI_TANK_WITH_DELAY;
}

// The explosive classes of the weapon class table: charges, mines and hand
// grenades.
int32_t IsExplosiveClass(int32_t weaponClass)
{
    switch (weaponClass)
    {
    case WEAPON_C4_CHARGE:
    case WEAPON_GRENADE:
    case WEAPON_SMOKE_GRENADE:
    case WEAPON_PHOS_GRENADE:
    case WEAPON_CLAYMORE:
        return 1;
    default:
        return 0;
    }
}

int32_t IsOtherSideThanPlayer(const CHLO* object)
{
    return object && int8_t(LocalSide) >= 0 && object->side != LocalSide;
}

int32_t FirstPerson(CHLO* shooter)
{
    return g_WeaponLinks.firstPerson ? g_WeaponLinks.firstPerson(shooter) : 0;
}
} // namespace

int32_t VehiclePropulsion(CHLO* vehicle)
{
    return g_WeaponLinks.propulsion ? g_WeaponLinks.propulsion(vehicle)
                                    : static_cast<CHLOVehicle*>(vehicle)->GetPropulsion();
}

int32_t VehicleFlies(CHLO* vehicle)
{
    return g_WeaponLinks.isFlying ? g_WeaponLinks.isFlying(vehicle)
                                  : static_cast<CHLOVehicle*>(vehicle)->IsFlying();
}

CHLOWeapon::CHLOWeapon(const HLOPlacement& placement, const void* statRecord, uint32_t statNameHash)
    : CHLOItem(placement, statRecord, statNameHash), altRounds(0), spentRounds(0), burstRemaining(0),
      looseRounds(0), altSpentRounds(0), altLooseRounds(0), handlingWord(0), grenadeReadyTime(0),
      tracerCounter(0), placedBy(nullptr), placedFlag(0), altSoundBank(nullptr), mountVehicle(nullptr)
{
    type = HLOTYPE_WEAPON;
    const WeaponStats* record = IsWeapon() ? GetWeaponStats() : nullptr;
    if (record)
    {
        count = record->roundsPerPack;
        if (record->weaponClass == WEAPON_GRENADE_LAUNCH_RIFLE && g_WeaponLinks.grenadeLauncher)
        {
            altRounds = g_WeaponLinks.grenadeLauncher->roundsPerPack;
            const char* bank = g_WeaponLinks.grenadeLauncher->SoundBankName;
            const int32_t level = g_ItemLinks.missionLevelIndex ? g_ItemLinks.missionLevelIndex() : 0;
            if (record->SoundBankName[0] && std::strcmp(record->SoundBankName, "-1") != 0 && bank[0] &&
                std::strcmp(bank, "-1") != 0 && level != 10 && g_pSoundManager)
                altSoundBank = g_pSoundManager->LoadSoundBank(bank, 0);
        }
        if (IsCharge())
            altRounds = uint32_t(std::max(record->timerMs, 0));
        if (IsExplosiveClass(record->weaponClass))
        {
            fireMode = FIREMODE_16;
            for (uint32_t m : {FIREMODE_128, FIREMODE_TIMED, FIREMODE_64})
                if (record->fireModes & m)
                {
                    fireMode = m;
                    break;
                }
        }
        else
        {
            fireMode = FIREMODE_SINGLE;
            for (uint32_t m : {FIREMODE_4, FIREMODE_BURST})
                if (record->fireModes & m)
                {
                    fireMode = m;
                    break;
                }
        }
        const uint8_t charge = placement.bytes[2];
        if (IsCharge() && charge >= 1 && charge <= 3)
        {
            fireMode = charge == 1 ? FIREMODE_MINE_PLAYER_SIDE : FIREMODE_128;
            Arm(nullptr);
            lastUseTime = NEVER_USED;
        }
    }
    if (g_pGameStats)
        g_pGameStats->Add(CGameStats::WEAPONS_CREATED);
    if (instance)
    {
        if (fireMode & FIREMODE_EXPLOSIVE_MASK)
            instance->m_Flags &= ~ITEM_INSTANCE_FLAG;
        else
            instance->m_Flags |= ITEM_INSTANCE_FLAG;
        if (IsCharge())
            instance->m_Flags |= CHARGE_INSTANCE_FLAG;
    }
}

int32_t CHLOWeapon::IsCharge() const
{
    const int32_t c = WeaponClass();
    return c == WEAPON_C4_CHARGE || c == WEAPON_CLAYMORE;
}

uint32_t CHLOWeapon::Capacity() const
{
    const WeaponStats* record = IsWeapon() ? GetWeaponStats() : nullptr;
    if (!record)
        return 0;
    return record->weaponClass == WEAPON_GRENADE_LAUNCHER ? 1u : record->roundsPerPack;
}

// ---- Slots ----

void CHLOWeapon::Update()
{
    if (fireMode != FIREMODE_TIMED || !fired || !IsCharge() || ItemNow() - lastUseTime <= altRounds)
        return;
    CHLO* placer = g_WeaponLinks.findUnitMarker ? g_WeaponLinks.findUnitMarker(this) : nullptr;
    Detonate(placer, 1.0f, 0);
    if (g_WeaponLinks.clearUnitMarker)
        g_WeaponLinks.clearUnitMarker(this);
}

void CHLOWeapon::SetActive(int32_t on)
{
    SetActiveTellingAI(on);
}

void CHLOWeapon::SecondaryUpdate()
{
    // An armed charge or mine is set off by the blasts that reach it.
    if (fired && IsCharge() && g_pExplosionManager)
        g_pExplosionManager->ApplyToUnit(this, nullptr);
}

void CHLOWeapon::TakeDamage(const FVEC3*, float, float, CHLO* attacker, int32_t)
{
    if (!IsActive() || !fired)
        return;
    const int32_t c = WeaponClass();
    if ((c == WEAPON_C4_CHARGE && GetWeaponStats()->explosionRadius > 0.0f) || c == WEAPON_CLAYMORE)
        Detonate(attacker, 1.0f, 0);
}

int32_t CHLOWeapon::IsReady(CHLO* user)
{
    return TimeUntilReady(user) == 0;
}

int32_t CHLOWeapon::PressTrigger(int32_t)
{
    if (!g_ItemFireSwitch || triggerPressed)
        return 0;
    if (fireMode == FIREMODE_BURST && IsWeapon())
        burstRemaining = GetWeaponStats()->numRoundsPerBurst;
    triggerPressed = 1;
    triggerPressTime = ItemNow();
    return 0;
}

// ---- Trigger and timing ----

void CHLOWeapon::ReleaseTrigger()
{
    if (triggerPressed)
        triggerReleaseTime = ItemNow();
    triggerPressed = 0;
    fired = 0;
}

int32_t CHLOWeapon::IsBurstDone() const
{
    return fireMode == FIREMODE_BURST && burstRemaining == 0;
}

uint32_t CHLOWeapon::TimeSincePress() const
{
    return ItemNow() - triggerPressTime;
}

uint32_t CHLOWeapon::TimeUntilReady(CHLO* user) const
{
    if (lastUseTime == NEVER_USED || !IsWeapon())
        return 0;
    const int32_t c = WeaponClass();
    uint32_t wait = uint32_t(std::max(GetWeaponStats()->repeatTimeMs, 0.0f));
    if ((c == WEAPON_SNIPER_RIFLE || c == WEAPON_GRENADE_LAUNCHER || c == WEAPON_VEHICLE_GRENADE_LAUNCHER) &&
        !PlayerControlled(user))
        wait = AI_HEAVY_WAIT_MS;
    const uint32_t since = ItemNow() - lastUseTime;
    return since >= wait ? 0u : wait - since;
}

void CHLOWeapon::StampGrenadeReady()
{
    if (IsHandGrenade())
        grenadeReadyTime = ItemNow() + GRENADE_COOL_MS;
}

int32_t CHLOWeapon::IsGrenadeCooling() const
{
    return IsHandGrenade() && int32_t(ItemNow() - grenadeReadyTime) < 0;
}

// ---- Fire modes ----

int32_t CHLOWeapon::SetFireMode(uint32_t mode, int32_t testOnly)
{
    if (!IsWeapon())
        return 0;
    const int32_t c = WeaponClass();
    uint32_t allowed = GetWeaponStats()->fireModes;
    if (c == WEAPON_GRENADE_LAUNCHER)
        allowed =
            fireMode == FIREMODE_GRENADE
                ? (g_WeaponLinks.grenadeLauncherRifle ? g_WeaponLinks.grenadeLauncherRifle->fireModes : 0u)
                : 0xFFFFFFFFu;
    if (!(allowed & mode))
        return 0;
    if (testOnly)
        return 1;
    if ((c == WEAPON_GRENADE_LAUNCH_RIFLE || c == WEAPON_GRENADE_LAUNCHER) &&
        ((mode == FIREMODE_GRENADE) != (fireMode == FIREMODE_GRENADE)))
    {
        SwapMagazines();
        SwapAltMode();
    }
    fireMode = mode;
    return 1;
}

int32_t CHLOWeapon::CycleFireMode(int32_t forward)
{
    const int32_t c = WeaponClass();
    uint32_t mode = fireMode;
    // Steps until an allowed mode; a grenade launcher out of grenade mode
    // takes its first step as allowed.
    for (size_t i = 0; i < std::size(kModeSteps); ++i)
    {
        mode = StepMode(mode, forward, c);
        if ((c == WEAPON_GRENADE_LAUNCHER && fireMode != FIREMODE_GRENADE) || SetFireMode(mode, 1))
            break;
    }
    if (mode == fireMode)
        return 0;
    return SetFireMode(mode, 0) ? 1 : 0;
}

int32_t CHLOWeapon::NextFireMode()
{
    return CycleFireMode(1);
}

int32_t CHLOWeapon::PreviousFireMode()
{
    return CycleFireMode(0);
}

void CHLOWeapon::SwapAltMode()
{
    std::swap(soundBank, altSoundBank);
    const WeaponStats* to = WeaponClass() == WEAPON_GRENADE_LAUNCH_RIFLE ? g_WeaponLinks.grenadeLauncher
                                                                         : g_WeaponLinks.grenadeLauncherRifle;
    if (to)
        stat = to;
}

void CHLOWeapon::SwapMagazines()
{
    const uint32_t a = GetCount();
    SubtractCount(a);
    AddCount(altRounds);
    altRounds = a;
    std::swap(spentRounds, altSpentRounds);
    std::swap(looseRounds, altLooseRounds);
    burstRemaining = 0;
}

// ---- Ammunition ----

int32_t CHLOWeapon::IsMagazineFull() const
{
    return spentRounds == Capacity();
}

int32_t CHLOWeapon::CanReload() const
{
    if (WeaponClass() == WEAPON_GRENADE_LAUNCHER)
        return spentRounds == 1 && count > 0;
    return spentRounds > 0 && (count >= Capacity() || looseRounds > 0);
}

int32_t CHLOWeapon::ShouldReload() const
{
    if (WeaponClass() == WEAPON_GRENADE_LAUNCHER)
        return CanReload();
    return spentRounds * 2 > Capacity();
}

void CHLOWeapon::Reload()
{
    const uint32_t cap = Capacity();
    if (spentRounds == 0)
        return;
    const int32_t c = WeaponClass();
    if (c == WEAPON_SHOTGUN || c == WEAPON_AUTOMATIC_SHOTGUN)
    {
        if (looseRounds > 0)
        {
            --looseRounds;
            ++count;
            --spentRounds;
        }
        else if (count == 0)
            return;
        else if (count >= cap && cap > 0)
        {
            count = count - cap + 1;
            looseRounds = cap - 1;
            --spentRounds;
        }
    }
    else
    {
        const uint32_t rest = cap > spentRounds ? cap - spentRounds : 0u;
        looseRounds += rest;
        count -= std::min(rest, count);
        if (looseRounds > cap)
        {
            looseRounds -= cap;
            count += cap;
        }
        if (count >= cap)
            spentRounds = 0;
        else
        {
            spentRounds = cap - std::min(looseRounds, cap);
            count = looseRounds;
            looseRounds = 0;
        }
    }
    StampGrenadeReady();
}

void CHLOWeapon::AddRounds(uint32_t n)
{
    const uint32_t cap = Capacity();
    looseRounds += n;
    while (cap > 0 && looseRounds >= cap)
    {
        AddCount(cap);
        looseRounds -= cap;
    }
}

int32_t CHLOWeapon::TransferRounds(CHLOWeapon* other, uint32_t magazines)
{
    const uint32_t cap = Capacity();
    if (!other || other->stat != stat || GetCount() < cap)
        return 0;
    const uint32_t moved = std::min(magazines * cap, GetCount());
    SubtractCount(moved);
    other->AddCount(moved);
    return 1;
}

void CHLOWeapon::Refill(int32_t magazines)
{
    if (IsCharge() || !IsWeapon())
        return;
    const int32_t c = WeaponClass();
    const int32_t grenadeMode =
        (c == WEAPON_GRENADE_LAUNCH_RIFLE || c == WEAPON_GRENADE_LAUNCHER) && fireMode == FIREMODE_GRENADE;
    if (grenadeMode)
    {
        SwapMagazines();
        SwapAltMode();
    }
    handlingWord = spentRounds = altRounds = burstRemaining = looseRounds = altSpentRounds = altLooseRounds =
        0;
    const uint32_t cap = Capacity();
    SetCount(std::min(uint32_t(std::max(magazines, 0)) * cap, cap * GetWeaponStats()->maxMagazines));
    if (grenadeMode || c == WEAPON_GRENADE_LAUNCH_RIFLE)
        altRounds = g_WeaponLinks.grenadeLauncher ? g_WeaponLinks.grenadeLauncher->roundsPerPack : 0u;
    if (grenadeMode)
    {
        SwapMagazines();
        SwapAltMode();
    }
}

// ---- Firing ----

int32_t CHLOWeapon::TriggerStep(CHLO* shooter, int32_t, int32_t wantFire)
{
    if (!IsWeapon())
        return 0;
    const WeaponStats* record = GetWeaponStats();
    const int32_t c = record->weaponClass;
    const int32_t blocked = record->fireOnMove == FIRE_ON_MOVE_NO && shooter && shooter->HasMoved();
    if (!wantFire || blocked)
    {
        if (spentRounds > 0 && !triggerPressed)
            burstRemaining = 0;
        if (IsAntiTank(c) && triggerPressed)
        {
            triggerReleaseTime = ItemNow();
            triggerPressed = 0;
            fired = 0;
        }
        return 0;
    }
    if (!triggerPressed && !(spentRounds > 0 && fireMode == FIREMODE_BURST && burstRemaining > 0))
        return 0;
    switch (fireMode)
    {
    case FIREMODE_BURST:
    case FIREMODE_4:
        if (!IsReady(shooter))
            return 0;
        break;
    case FIREMODE_SINGLE:
    case FIREMODE_8:
    case FIREMODE_GRENADE:
        if (fired)
            return 0;
        break;
    default:
        return 0;
    }
    if (GetCount() > 0 && !IsMagazineFull() && !IsBurstDone() && IsReady(shooter))
    {
        if (c == WEAPON_ANTI_TANK_WITH_DELAY)
        {
            if (triggerPressTime == ItemNow())
            {
                if (g_pSoundManager)
                    g_pSoundManager->StopKey(soundKey);
                // A player looking through the shooter's eyes hears it without a position.
                const FVEC3 at = GetPosition();
                const int32_t firstPerson = PlayerControlled(shooter) && FirstPerson(shooter);
                PlayBankEvent(3030, firstPerson ? nullptr : &at, WEAPON_SOUND_RADIUS, firstPerson ? 15u : 7u);
            }
            if (TimeSincePress() < DELAYED_LAUNCH_MS)
                return 0;
        }
        return FireAt(shooter, nullptr, 0, nullptr);
    }
    if (triggerPressed && !fired && shooter && shooter->IsGrunt() && PlayerControlled(shooter))
    {
        const FVEC3 at = GetPosition();
        PlayBankEvent(3003, &at, WEAPON_SOUND_RADIUS, 7);
        fired = 1;
    }
    return 0;
}

int32_t CHLOWeapon::FireAt(CHLO* shooter, const FVEC3* point, int32_t targeted, CHLO* target)
{
    return shooter ? FireShot(shooter, point, targeted, target, -1) : 0;
}

int32_t CHLOWeapon::FireShot(CHLO* shooter, const FVEC3* point, int32_t targeted, CHLO* target, int32_t value)
{
    if (!shooter || !IsWeapon())
        return 0;
    const int32_t c = WeaponClass();
    SpawnProjectiles(shooter, point, targeted, target, value);
    lastUseTime = ItemNow();
    int32_t args[2] = {shooter->GetId(), GetId()};
    g_pfnHLOLevelEvent(EVENT_WEAPON_FIRED_CODE, args);
    const int32_t firstPerson = FirstPerson(shooter);
    // No cartridges fly while a player looks through the shooter's eyes.
    if (shooter->IsGrunt())
        ShowFireEffects(shooter, firstPerson ? 0 : 1);
    // A soldier on foot throws his spent anti-tank tube away instead.
    const int32_t onFoot = shooter->IsGrunt() && !static_cast<CHLOGrunt*>(shooter)->vehicle;
    if (!CutSceneRunning() && !(IsAntiTank(c) && onFoot))
        SubtractCount(std::min(1u, GetCount()));
    if (GetCount() == 0)
    {
        if (g_ItemLinks.cheatOption && g_ItemLinks.cheatOption(2))
            AddCount(Capacity());
        // Units of the other sides never run dry.
        if (GetCount() == 0 && IsOtherSideThanPlayer(shooter) && !IsAntiTank(c))
            AddCount(Capacity());
    }
    ++spentRounds;
    fired = 1;
    if (fireMode == FIREMODE_BURST && burstRemaining > 0)
        --burstRemaining;
    // A magazine spent in the middle of a burst ends it: a burst left
    // waiting for rounds would hold his hands from reloading or changing
    // weapons.
    if (IsMagazineFull())
        burstRemaining = 0;
    const FVEC3 raised = shooter->GetPosition() + FVEC3(0.0f, 100.0f, 0.0f);
    if (fireMode == FIREMODE_4 && g_pSoundManager)
        g_pSoundManager->StopKey(soundKey);
    const float radius = GetWeaponStats()->audioRadius;
    if (radius > 0.0f)
        PlayBankEvent(0, firstPerson ? nullptr : &raised, radius, PlayerControlled(shooter) ? 15u : 8u);
    if (g_pSoundManager)
        g_pSoundManager->musicIntensity.AddEvent(shooter->side == LocalSide ? MUSIC_EVENT_LOCAL_FIRE
                                                                            : MUSIC_EVENT_OTHER_FIRE);
    if (PlayerControlled(shooter))
        RumbleUnitPlayer(shooter, RumbleEffectForWeaponClass(c), 1.0f);
    if (shooter->IsGrunt())
    {
        auto* soldier = static_cast<CHLOGrunt*>(shooter);
        if (soldier->moveState != MOVESTATE_FIRE_GUN_INTO_AIR)
        {
            WorldEventRequest noise{};
            noise.position = raised;
            noise.kind = 0;
            noise.duration = SHOT_NOISE_MS;
            noise.radius = GetWeaponStats()->noiseRadius;
            noise.owner = shooter;
            noise.priority = 0;
            soldier->BroadcastNoise(noise);
        }
        if (IsAntiTank(c))
            soldier->ApplyUpperBodyRule(ANTI_TANK_FIRED_RULE);
    }
    if (g_pGameStats)
        g_pGameStats->Add(CGameStats::SHOTS_FIRED);
    return 1;
}

int32_t CHLOWeapon::ThrowGrenade(CHLO* thrower)
{
    if (!thrower || !IsHandGrenade())
        return 0;
    lastUseTime = ItemNow();
    uint32_t fuse;
    if (IsSmokeGrenade())
        fuse = 10000;
    else if (!PlayerControlled(thrower) && !IsOtherSideThanPlayer(thrower))
        fuse = 2000;
    else if (IsOtherSideThanPlayer(this) || IsPhosGrenade())
        fuse = 3000;
    else
    {
        const uint32_t held = TimeSincePress();
        fuse = held < 3000 ? 3000 - held : 0;
    }
    LaunchGrenade(thrower, fuse);
    if (!CutSceneRunning())
        SubtractCount(std::min(1u, GetCount()));
    if (thrower->IsGrunt())
    {
        auto* soldier = static_cast<CHLOGrunt*>(thrower);
        soldier->lastThrowTime = ItemNow();
        ++soldier->counters[COUNTER_SHOTS_AND_THROWS];
    }
    return 1;
}

void CHLOWeapon::LaunchGrenade(CHLO* thrower, uint32_t fuseMs)
{
    if (!thrower || !g_pParticleGroupManager || !IsWeapon())
        return;
    const WeaponStats* record = GetWeaponStats();
    FVEC3 angles;
    thrower->GetRotation(angles);
    if (g_WeaponLinks.aimAngles)
        g_WeaponLinks.aimAngles(thrower, angles);
    FVEC3 start = thrower->GetPosition();
    if (g_WeaponLinks.jointPosition)
        g_WeaponLinks.jointPosition(thrower, 6, start);
    // The grenade starts in the zone of the ground under it, never below that ground.
    CEnvInstance* startZone = thrower->zone;
    FVEC3 ground = start;
    if (CEnvInstance* under = g_pEnvironment ? g_pEnvironment->FindGround(start, &ground) : nullptr)
    {
        startZone = under;
        start.y = std::max(start.y, ground.y + 1.0f);
    }
    uint32_t flags = IsPhosGrenade() ? 0x1010u : 0x1014u;
    if (IsSmokeGrenade())
        flags |= 0x8;
    // The throw's spread: narrow for the local side in a cut-scene, steadied
    // by a player's sight and the thrower's skill, doubled for the other sides.
    float spread = record->column49;
    if (side == LocalSide && CutSceneRunning())
        spread *= 0.1f;
    if (spread > 0.0f)
    {
        if (PlayerControlled(thrower) && thrower->IsGrunt())
            spread *= static_cast<CHLOGrunt*>(thrower)->sightFactor;
        if (g_ItemLinks.skillFactor)
            spread = g_ItemLinks.skillFactor(thrower, 4, spread);
    }
    if (IsOtherSideThanPlayer(thrower))
        spread *= 2.0f;
    const float yaw = angles.y + (spread > 0.0f ? RandomFloatRange(-spread, spread) : 0.0f);
    ParticleGroupRequest request;
    request.Clear();
    request.kind = PGKIND_LAUNCH;
    request.flags = flags;
    request.start = start;
    request.startInstance = startZone;
    request.pitch = -angles.x + (spread > 0.0f ? RandomFloatRange(-spread, spread) : 0.0f);
    request.yaw = yaw < 0.0f ? yaw + 360.0f : yaw;
    // A dead thrower's grenade only rolls from his hand.
    const int32_t dead = thrower->IsUnit() && static_cast<CHLOUnit*>(thrower)->health <= 0.0f;
    request.speed = dead ? DEAD_THROW_SPEED : record->projectileSpeed;
    request.owner = this;
    request.shooter = thrower;
    request.hitCallback = ProjectileImpactCallback;
    request.updateCallback = FollowAttachedCallback;
    CParticleGroup* group = g_pParticleGroupManager->StartGroup(request);
    if (!group)
        return;
    group->SetLifetime(fuseMs);
    if (record->modelSlots[0].modelSlot && g_pParticleSystem)
        if (CParticle* model = g_pParticleSystem->Spawn(start, PT_GRENADE, record->modelSlots[0].modelSlot))
        {
            model->m_AngularVelocity = FVEC3(RandomFloatRange(0.0f, 400.0f), RandomFloatRange(0.0f, 400.0f),
                                             RandomFloatRange(0.0f, 400.0f));
            model->m_Flags |= 0x840;
            model->SetLifetime(fuseMs);
            g_pParticleGroupManager->AttachParticle(group, model);
        }
}

int32_t CHLOWeapon::CanTarget(CHLO* target) const
{
    if (!target)
        return 1;
    const int32_t c = WeaponClass();
    if (target->type != HLOTYPE_VEHICLE)
        return IsAntiTank(c) ? 0 : 1;
    const int32_t propulsion = VehiclePropulsion(target);
    const int32_t flying = VehicleFlies(target);
    if (IsHandGrenade() && propulsion != PROPULSION_TRACKS)
        return 1;
    const uint8_t surfaceToAir = GetWeaponStats()->surfaceToAir;
    if ((surfaceToAir == 2 && !flying) || (surfaceToAir == 1 && flying))
        return 0;
    return IsAntiTank(c) ? 1 : 0;
}

int32_t CHLOWeapon::IsThrownCharge() const
{
    return WeaponClass() == WEAPON_C4_CHARGE && GetWeaponStats()->movementModel != MOVEMENT_DIRECT;
}

int32_t CHLOWeapon::CanBeTaken() const
{
    if (IsActive() && fired && IsCharge() && instance && instance->m_pObject)
        return 0;
    return 1;
}

// ---- Charges and mines ----

int32_t CHLOWeapon::Arm(CHLO* placer)
{
    if (!IsCharge() || fireMode == FIREMODE_16)
        return 0;
    if (fireMode == FIREMODE_TIMED &&
        !(g_WeaponLinks.setUnitMarker && placer && g_WeaponLinks.setUnitMarker(this, placer)))
        return 0;
    lastUseTime = ItemNow();
    fired = 1;
    if (instance)
        instance->SetCollidable(1, 0);
    return 1;
}

int32_t CHLOWeapon::Detonate(CHLO* attacker, float direction, int32_t)
{
    if (!IsWeapon())
        return 0;
    const WeaponStats* record = GetWeaponStats();
    FVEC3 p = GetPosition();
    PlayBankEvent(0, &p, WEAPON_SOUND_RADIUS, 7);
    const int32_t claymore = WeaponClass() == WEAPON_CLAYMORE;
    const uint32_t effect = claymore ? CLAYMORE_EXPLOSION_FLAGS : EXPLOSION_FLAGS;
    const int32_t localSoldier = attacker && attacker->IsGrunt() && attacker->side == LocalSide;
    if (g_pExplosionManager)
        g_pExplosionManager->AddExplosion(
            p, zone, record->explosionRadius, float(record->explosiveDamage), attacker, localSoldier, effect,
            nullptr, claymore ? direction : 0.0f, claymore ? CLAYMORE_CONE_DEGREES : 0.0f);
    // The AI handler's cursor leaves the weapon before it leaves the active list.
    SetActiveTellingAI(0);
    int32_t args[HLOEVENT_POINTER_WORDS + 1] = {0, 0, GetId()};
    PutEventPointer(args, &p);
    return g_pfnHLOLevelEvent(EVENT_EXPLOSIVE_DETONATED_CODE, args);
}

void CHLOWeapon::SignalChargeDetonation(CHLO* detonator)
{
    if (WeaponClass() != WEAPON_C4_CHARGE || fireMode != FIREMODE_TIMED)
        return;
    fired = 0;
    if (g_WeaponLinks.clearUnitMarker)
        g_WeaponLinks.clearUnitMarker(this);
    int32_t args[2] = {detonator ? detonator->GetId() : -1, GetId()};
    g_pfnHLOLevelEvent(EVENT_CHARGE_DETONATED_CODE, args);
    // The soldier who set it off counts on it being gone: it goes off as a
    // timed charge does when its fuse runs out.
    Detonate(detonator, 1.0f, 0);
}

void CHLOWeapon::TriggerByHit(float damage, CHLO* attacker)
{
    if (mountVehicle)
    {
        // The hit reaches no region of the vehicle's own model.
        static_cast<CHLOVehicle*>(mountVehicle)
            ->ProjectileHit(uint16_t(std::clamp(damage, 0.0f, 65535.0f)), attacker, -1);
        return;
    }
    if (!IsActive() || !fired)
        return;
    if (WeaponClass() == WEAPON_C4_CHARGE)
        Detonate(attacker, 1.0f, 0);
    else if (WeaponClass() == WEAPON_CLAYMORE)
    {
        FVEC3 angles;
        GetRotation(angles);
        Detonate(attacker, angles.y + 180.0f, 0);
    }
}

void CHLOWeapon::TriggerNearbyMines(CHLO* walker)
{
    if (!walker || !g_pHLOManager)
        return;
    const int32_t soldier = walker->IsGrunt();
    if (soldier && g_WeaponLinks.stance && g_WeaponLinks.stance(walker) == 0)
        return;
    FVEC3 at = walker->GetPosition();
    float range = 400.0f;
    if (soldier)
    {
        range = 100.0f;
        if (g_WeaponLinks.jointPosition)
            g_WeaponLinks.jointPosition(walker, 15, at);
    }
    const int32_t walkerOtherSide = IsOtherSideThanPlayer(walker);
    const uint32_t now = ItemNow();
    for (int32_t s = 0; s < HLO_SIDE_COUNT; ++s)
    {
        CHLOWeapon* found = nullptr;
        g_pHLOManager->ForEachActive(
            s, HLOTYPE_WEAPON,
            [&](CHLO* object)
            {
                auto* mine = static_cast<CHLOWeapon*>(object);
                if (found || !mine->IsCharge() || !mine->fired)
                    return;
                if (!((mine->fireMode == FIREMODE_64 && walkerOtherSide) ||
                      (mine->fireMode == FIREMODE_MINE_PLAYER_SIDE && !walkerOtherSide)))
                    return;
                const int32_t claymore = mine->WeaponClass() == WEAPON_CLAYMORE;
                if (!claymore && now - mine->lastUseTime <= 5000u)
                    return;
                const float reach = claymore && soldier ? 400.0f : range;
                const FVEC3 point = mine->GetPosition() + FVEC3(0.0f, 50.0f, 0.0f);
                if (LengthSquared(at - point) > reach * reach)
                    return;
                if (claymore)
                {
                    FVEC3 angles;
                    mine->GetRotation(angles);
                    const float yaw = (angles.y + 180.0f) * float(M_PI) / 180.0f;
                    const FVEC3 facing(std::sin(yaw), 0.0f, std::cos(yaw));
                    FVEC3 to = at - point;
                    to.y = 0.0f;
                    if (LengthSquared(to) > 0.0f &&
                        Dot(Normalised(to), facing) < std::cos(float(M_PI) / 6.0f))
                        return;
                }
                found = mine;
            });
        if (found)
        {
            FVEC3 angles;
            found->GetRotation(angles);
            found->Detonate(found->placedBy,
                            found->WeaponClass() == WEAPON_CLAYMORE ? angles.y + 180.0f : 1.0f, 0);
            return;
        }
    }
}
