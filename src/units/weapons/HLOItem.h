#pragma once
// Every carried or placed thing that is not a unit: medical kits, detonators,
// radios, goggles, armour, keys, ammunition, uniforms... and, through the
// weapon class, every weapon. An item lies in the world until a soldier takes
// it, travels in his inventory with its owner recorded, and is used on
// someone.

#include "units/objects/HLO.h"

#include <cstdint>

class CHLOGrunt;
class CHLOItem;
struct InventoryStats;

// Units (soldiers and vehicles) reach items and weapons as high-level objects.
// What items and weapons ask of the units that hold them and of the game
// rules. The soldier and game-rule code install their answers; an entry left
// null gives the answer written beside it.
struct ItemLinks
{
    // The holder's skill factor of the kind applied to the value (unit slot
    // 27); none: the value.
    float (*skillFactor)(CHLO* user, int32_t kind, float value);
    // Whether a player controls the unit (its state query 1); none: 0.
    int32_t (*isPlayerControlled)(CHLO* unit);
    // The owner's copy of his medical kit's uses; none: no copy.
    int32_t* (*mediKitCount)(CHLOGrunt* owner);
    // The game's difficulty level; none: 1.
    int32_t (*difficultyLevel)();
    // Whether a cheat option is on; none: 0.
    int32_t (*cheatOption)(int32_t option);
    // Whether a cut-scene runs; none: 0.
    int32_t (*cutSceneRunning)();
    // A medical kit's target: 1 when he can take a heal (not really dead, not
    // at full health, nor with enough pending to reach it); none: 0.
    int32_t (*canTakeHeal)(CHLOGrunt* target);
    // The heal reaches him: he gets up from a rag doll, is revived when his
    // health is gone, and the amount is added to his pending heal.
    void (*heal)(CHLOGrunt* target, float amount, CHLO* user);
    // The user puts the item away when it is the one in his hand and takes
    // his previous one (and a player's scope view ends); an item he does not
    // hold leaves his hand as it is.
    void (*putAwayItem)(CHLO* user, CHLOItem* item);
    // The user takes his default item in hand.
    void (*takeDefaultItem)(CHLO* user);
    // The user says a speech line (unless his speech is suppressed).
    void (*speak)(CHLO* user, int32_t line, int32_t alternative);
    // The user's current use target (a living object), null for none.
    CHLO* (*useTarget)(CHLO* user);
    // Heals an object by the amount (the unit's heal slot).
    void (*healObject)(CHLO* object, float amount);
    // The mission's level index; none: 0.
    int32_t (*missionLevelIndex)();
    // Whether the level played is a training course; none: 0.
    int32_t (*trainingLevel)();
};
extern ItemLinks g_ItemLinks;

// The game's fire switch (a script function sets it) and its companion word;
// every item made sets both to 1.
extern int32_t g_ItemFireSwitch;
extern int32_t g_ItemFireCompanion;
// The sound bank of the night-vision goggles made last.
extern CSoundBank* g_pNightVisionSoundBank;

// Instance flags the items set.
constexpr uint32_t ITEM_INSTANCE_FLAG = 0x10000000;
constexpr uint32_t HLOFLAG_KEEP_NOT_COLLIDABLE = 0x800;

class CHLOItem : public CHLO
{
public:
    CHLOItem(const HLOPlacement& placement, const void* statRecord, uint32_t statNameHash = 0);
    ~CHLOItem() override = default;

    // Item slots.
    virtual int32_t IsReady(CHLO* user);
    virtual void Refill(int32_t magazines);
    virtual int32_t PressTrigger(int32_t);

    // Counts (a carried medical kit's owner copy follows).
    uint32_t GetCount() const;
    void SetCount(uint32_t n);
    void AddCount(uint32_t n);
    void SubtractCount(uint32_t n);

    // Predicates by the stat record.
    int32_t IsMultiUseItem() const;
    int32_t IsFirearm() const;
    int32_t IsHandGrenade() const;
    int32_t IsExplosiveGrenade() const;
    int32_t IsSmokeGrenade() const;
    int32_t IsPhosGrenade() const;
    int32_t IsWornUniform() const;
    int32_t IsWeapon() const;

    void UseOn(CHLO* user, CHLOGrunt* target, int32_t playSound);

    const InventoryStats* GetStats() const { return static_cast<const InventoryStats*>(stat); }
    int32_t StatType() const;
    // The weapon class of a weapon record, -1 for any other.
    int32_t WeaponClass() const;

    uint32_t count;
    uint32_t lastUseTime;
    uint32_t fireMode;
    int32_t triggerPressed;
    uint32_t triggerPressTime;
    uint32_t triggerReleaseTime;
    int32_t fired;
    CHLOGrunt* owner;
    int32_t spare;

    // An event of the item's own sound bank (none without a bank).
    void PlayBankEvent(int32_t event, const FVEC3* position, float radius, uint32_t priority);

private:
    int32_t* OwnerCopy() const;
    void UseMediKit(CHLO* user, CHLOGrunt* target, int32_t playSound);
    void UseDetonator(CHLO* user);
};

// The game clock's milliseconds for items and weapons.
uint32_t ItemNow();
// Difficulty level 3 gives every medical kit three uses.
uint32_t MediKitUses(const InventoryStats* record);
