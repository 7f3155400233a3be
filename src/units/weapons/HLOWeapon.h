#pragma once
// The item that fires, is thrown or explodes: guns, launchers, grenades, C4
// charges and claymores. Its ammunition is a magazine model: `count` holds the
// loaded rounds plus the full spare magazines, `spentRounds` the rounds fired
// from the loaded magazine, `looseRounds` those of part-used magazines set
// aside at reloads.

#include "units/weapons/HLOItem.h"

#include <cstdint>

struct WeaponStats;
class CHLOWeapon;

// What weapons ask of the world beyond items: the unit links of charges,
// the units' stance and joints, vehicles, and the launch of rounds.
struct WeaponLinks
{
    // Links a timed charge to the soldier who placed it; 1 when linked.
    int32_t (*setUnitMarker)(CHLO* charge, CHLO* placer);
    CHLO* (*findUnitMarker)(CHLO* charge);
    void (*clearUnitMarker)(CHLO* charge);
    // A soldier's stance (0 crawling); none: 2.
    int32_t (*stance)(CHLO* soldier);
    // A soldier's joint in the world; 0 when he has none.
    int32_t (*jointPosition)(CHLO* soldier, int32_t joint, FVEC3& out);
    // A vehicle's propulsion type and whether it flies.
    int32_t (*propulsion)(CHLO* vehicle);
    int32_t (*isFlying)(CHLO* vehicle);
    // The unique grenade launcher and grenade launcher/rifle records, between
    // which a rifle with a launcher swaps.
    const WeaponStats* grenadeLauncher;
    const WeaponStats* grenadeLauncherRifle;
    // A shooter's aim added to his rotation (degrees), the point his weapon
    // fires from (the weapon's connector when the point lies on one, else
    // null), whether a player sees through his eyes, whether his line of
    // fire is clear, and the game's difficulty factor of a kind.
    void (*aimAngles)(CHLO* shooter, FVEC3& angles);
    const _MATRIX* (*aimPoint)(CHLO* soldier, CHLOWeapon* weapon, FVEC3& out);
    int32_t (*firstPerson)(CHLO* shooter);
    int32_t (*inLineOfFire)(CHLO* soldier);
    float (*difficultyFactor)(int32_t kind);
    // The callback of a game callback code (100 to 115), null for none.
    void* (*gameCallback)(int32_t code);
    // A soldier's player hears of his shot (the weapon sway steadies).
    void (*playerFired)(CHLO* soldier);
};
extern WeaponLinks g_WeaponLinks;
// The game's callback of a code (100 to 115) as the function type asked for;
// null when it has none.
template <class Callback> Callback GameCallback(int32_t code)
{
    return g_WeaponLinks.gameCallback ? reinterpret_cast<Callback>(g_WeaponLinks.gameCallback(code))
                                      : nullptr;
}

// A vehicle's propulsion type and whether it flies: the links' answers when
// they are set, else the vehicle's own.
int32_t VehiclePropulsion(CHLO* vehicle);
int32_t VehicleFlies(CHLO* vehicle);

constexpr uint32_t FIREMODE_MINE_PLAYER_SIDE = 1024;
// The modes 16 to 1024.
constexpr uint32_t FIREMODE_EXPLOSIVE_MASK = 0x7F0;

constexpr int32_t EVENT_WEAPON_FIRED_CODE = 51;
constexpr int32_t EVENT_EXPLOSIVE_DETONATED_CODE = 24;
constexpr int32_t EVENT_CHARGE_DETONATED_CODE = 57;

class CHLOWeapon : public CHLOItem
{
public:
    CHLOWeapon(const HLOPlacement& placement, const void* statRecord, uint32_t statNameHash = 0);
    ~CHLOWeapon() override = default;

    // Slots.
    void Update() override;
    void SetActive(int32_t on) override;
    void SecondaryUpdate() override;
    void TakeDamage(const FVEC3* direction, float amount, float closeness, CHLO* attacker,
                    int32_t incendiary) override;
    int32_t IsReady(CHLO* user) override;
    void Refill(int32_t magazines) override;
    int32_t PressTrigger(int32_t) override;

    // Trigger and timing.
    void ReleaseTrigger();
    uint32_t TimeSincePress() const;
    int32_t IsHeldSinceRelease() const { return triggerReleaseTime < triggerPressTime; }
    uint32_t TimeUntilReady(CHLO* user) const;
    int32_t IsBurstDone() const;
    int32_t IsGunMode() const { return (fireMode & FIREMODE_EXPLOSIVE_MASK) == 0; }
    void StampGrenadeReady();
    int32_t IsGrenadeCooling() const;

    // Fire modes.
    int32_t SetFireMode(uint32_t mode, int32_t testOnly);
    int32_t NextFireMode();
    int32_t PreviousFireMode();
    void SwapAltMode();
    void SwapMagazines();

    // Ammunition.
    uint32_t Capacity() const;
    int32_t IsMagazineFull() const;
    int32_t CanReload() const;
    int32_t ShouldReload() const;
    void Reload();
    void AddRounds(uint32_t n);
    int32_t TransferRounds(CHLOWeapon* other, uint32_t magazines);

    // Firing.
    int32_t TriggerStep(CHLO* shooter, int32_t value, int32_t wantFire);
    int32_t FireAt(CHLO* shooter, const FVEC3* point, int32_t targeted, CHLO* target);
    int32_t FireShot(CHLO* shooter, const FVEC3* point, int32_t targeted, CHLO* target, int32_t value);
    int32_t ThrowGrenade(CHLO* thrower);
    int32_t CanTarget(CHLO* target) const;
    int32_t IsThrownCharge() const;
    int32_t CanBeTaken() const;

    // The launch of a shot's rounds and the firing effects of a soldier's shot.
    void SpawnProjectiles(CHLO* shooter, const FVEC3* point, int32_t targeted, CHLO* target, int32_t value);
    void ShowFireEffects(CHLO* soldier, int32_t showShell);
    void MuzzleFlash(const _MATRIX* connector, const FVEC3* point, int32_t riding, int32_t moving);
    void BackBlast(const FVEC3* point, const FVEC3* direction);
    void EjectShell(const FVEC3* point, const FVEC3* axis, CEnvInstance* region, int32_t bounce);
    // The recoil and shot timers a shot leaves on a soldier.
    void ApplyShotToSoldier(CHLOGrunt* soldier, int32_t cutScene);
    // A thrown grenade's flight with its fuse (ms).
    void LaunchGrenade(CHLO* thrower, uint32_t fuseMs);
    // ---- Where a shot leaves from (ShotLaunch.cpp) ----
    // The point this weapon fires from in the holder's hands: a soldier's
    // weapon connector point 0 (his weapon hand without one), a vehicle's
    // muzzle of its mount, anything else's position. The connector used,
    // null when none was.
    const _MATRIX* GetAimPointOnTarget(CHLO* holder, FVEC3* out);
    // The angles (pitch down positive) a shot leaves along: a vehicle's
    // mount connector, a rider's seat weapon connector, a soldier's rotation
    // with his aim, else the shooter's rotation.
    FVEC3 GetShotAngles(CHLO* shooter);
    // The zone a shot from the point starts in: the shooter's zone, or the
    // zone behind the portal of it that the way from the shooter out to the
    // point crosses.
    static CEnvInstance* ZoneForPoint(CHLO* shooter, const FVEC3& point);
    // ---- end of where a shot leaves from ----

    // Charges and mines.
    int32_t Arm(CHLO* placer);
    // A C4 CHARGE or CLAYMORE with pieces, carried by the soldier, is set
    // down from his hand and armed; 1 when it was.
    int32_t Place(CHLOGrunt* soldier);
    int32_t Detonate(CHLO* attacker, float direction, int32_t value);
    void SignalChargeDetonation(CHLO* detonator);
    void TriggerByHit(float damage, CHLO* attacker);
    static void TriggerNearbyMines(CHLO* walker);

    int32_t CycleFireMode(int32_t forward);
    const WeaponStats* GetWeaponStats() const { return static_cast<const WeaponStats*>(stat); }
    int32_t IsCharge() const;

    uint32_t altRounds;
    uint32_t spentRounds;
    uint32_t burstRemaining;
    uint32_t looseRounds;
    uint32_t altSpentRounds;
    uint32_t altLooseRounds;
    uint32_t handlingWord;
    uint32_t grenadeReadyTime;
    int32_t tracerCounter;
    CHLO* placedBy;
    int32_t placedFlag;
    CSoundBank* altSoundBank;
    CHLO* mountVehicle;
};
