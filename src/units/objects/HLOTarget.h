#pragma once
// The pop-up target: moves between the pose at which the level placed it
// (lowered) and a second pose given by its stat record (raised); scripts
// raise and lower it by ID and hear of hits on it.

#include "units/objects/HLO.h"

// What a target takes from its stat record.
struct TargetMotion
{
    FVEC3 poseOffset;
    FVEC3 rotationOffset;
    uint32_t initialState;
    uint32_t moveTimeMs;
};

enum : uint32_t
{
    TARGET_MOVING = 0x1,
    TARGET_LOWERED = 0x2,
    TARGET_CIVILIAN = 0x4,
};

class CHLOTarget : public CHLO
{
public:
    CHLOTarget(const HLOPlacement& placement, const void* statRecord, uint32_t statNameHash,
               const TargetMotion& motion);

    void Update() override;
    void SetActive(int32_t flag) override;
    void TakeDamage(const FVEC3* direction, float amount, float closeness, CHLO* attacker,
                    int32_t incendiary) override;
    void SecondaryUpdate() override;

    void SetRaised(float value);
    void NotifyHit(float amount, CHLO* attacker);

    uint32_t targetState;
    FVEC3 loweredPosition;
    FVEC3 loweredRotation;
    FVEC3 raisedPosition;
    FVEC3 raisedRotation;
    uint32_t moveStartTime;
    uint32_t moveTime;
};

// Script functions: raise (any value but 0) or lower (0) a target; rewrite a
// target's state word.
void TargetSetRaised(int32_t id, float value);
// The state word of a door (its door flags) or a target (its target state)
// is rewritten by ID; other objects have none.
void HLOSetFlags(int32_t id, uint32_t clearMask, uint32_t setMask);
// 1 when bit 0x2 of the object's state word is clear (a door open or opening,
// a target raised or rising); 0 also for objects without the word.
int32_t UnitIsNotFlag2(int32_t id);
