/*
 * Answers for the stat table loaders without loading: each returns 1, the success value of their
 * interface, and looks at neither text nor length. Callers that check the result therefore carry
 * on although no table was filled, and null text or a zero length succeeds as well.
 */
#include "game/StatTables.h"

// Neither call keeps state, so order and repetition make no difference.
void statsInit() {}
void statsShutDown() {}

int32_t loadWeaponStats(char*, int32_t)
{
    return 1;
}
int32_t loadInventoryStats(char*, int32_t)
{
    return 1;
}
int32_t loadPropulsionStats(char*, int32_t)
{
    return 1;
}
int32_t loadBaseHumanStats(char*, int32_t)
{
    return 1;
}
int32_t loadBaseVehicleStats(char*, int32_t)
{
    return 1;
}
int32_t loadFirstNames(char*, int32_t)
{
    return 1;
}
int32_t loadSurnames(char*, int32_t)
{
    return 1;
}
// Set and kind are ignored too.
int32_t loadCharSkinStats(char*, int32_t, int32_t, int32_t)
{
    return 1;
}
int32_t loadConnectorObjectsStats(char*, int32_t)
{
    return 1;
}
int32_t loadHumanStats(char*, int32_t)
{
    return 1;
}
int32_t loadVehicleStats(char*, int32_t)
{
    return 1;
}
int32_t loadObjectStats(char*, int32_t)
{
    return 1;
}
int32_t loadStructureStats(char*, int32_t)
{
    return 1;
}
int32_t loadFeatureStats(char*, int32_t)
{
    return 1;
}
int32_t loadDoorStats(char*, int32_t)
{
    return 1;
}
int32_t loadTargetStats(char*, int32_t)
{
    return 1;
}
int32_t loadUnitItems(char*, int32_t, int32_t)
{
    return 1;
}
int32_t loadHumanSkills(char*, int32_t)
{
    return 1;
}
int32_t loadAlternativeVehs(char*, int32_t)
{
    return 1;
}
int32_t loadExperienceModifiers(char*, int32_t)
{
    return 1;
}
