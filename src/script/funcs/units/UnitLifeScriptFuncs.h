#pragma once
// What the unit script functions share with the other families of slots.

#include <cstdint>

class CHLO;
class CHLOUnit;
struct _REGION;

// The unit's own hit handling with its damage immunity lifted for the call
// (and the state word's no-damage bit too when throughShield is set).
void HitThroughImmunity(CHLOUnit* unit, float amount, CHLO* attacker, int32_t throughShield);
// Slot 79's answer for an object: 1 when dead, and for kinds that cannot be.
int32_t ScriptUnitIsDead(CHLO* object);
// Slot 77 on an object: 1 when it was dead already.
int32_t ScriptKillObject(CHLO* object, int32_t killerId);
// Slot 105's region test: a soldier by his contact spheres, any other
// object by its position.
int32_t ScriptIsInRegion(CHLO* object, const _REGION* region);
// Slot 109's answer for an object; 0.0 for none.
float ScriptObjectHealth(CHLO* object);
