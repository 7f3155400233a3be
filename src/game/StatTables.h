#pragma once
// The stat tables of the game rules and their loaders; each loader takes the table's text and length and
// answers 1, or 0 after reporting the failure.

#include <cstdint>

void statsInit();
void statsShutDown();

int32_t loadWeaponStats(char* text, int32_t length);
int32_t loadInventoryStats(char* text, int32_t length);
int32_t loadPropulsionStats(char* text, int32_t length);
int32_t loadBaseHumanStats(char* text, int32_t length);
int32_t loadBaseVehicleStats(char* text, int32_t length);
int32_t loadFirstNames(char* text, int32_t length);
int32_t loadSurnames(char* text, int32_t length);
int32_t loadCharSkinStats(char* text, int32_t length, int32_t set, int32_t kind);
int32_t loadConnectorObjectsStats(char* text, int32_t length);
int32_t loadHumanStats(char* text, int32_t length);
int32_t loadVehicleStats(char* text, int32_t length);
int32_t loadObjectStats(char* text, int32_t length);
int32_t loadStructureStats(char* text, int32_t length);
int32_t loadFeatureStats(char* text, int32_t length);
int32_t loadDoorStats(char* text, int32_t length);
int32_t loadTargetStats(char* text, int32_t length);
int32_t loadUnitItems(char* text, int32_t length, int32_t humans);
int32_t loadHumanSkills(char* text, int32_t length);
int32_t loadAlternativeVehs(char* text, int32_t length);
int32_t loadExperienceModifiers(char* text, int32_t length);
