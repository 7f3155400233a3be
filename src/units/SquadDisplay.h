#pragma once
// The squad display: what the mission end recorded of up to four squad
// soldiers (rank, experience level, award bits, skill levels), read by the
// squad showcase to tell each soldier what he gained.

#include <cstdint>

class CHLO;
class CHLOGrunt;

constexpr int32_t SQUAD_DISPLAY_MEMBERS = 4;
constexpr int32_t SQUAD_DISPLAY_SKILLS = 11;

struct SquadDisplayMember
{
    uint32_t unitId;
    uint32_t skillBits;
    int32_t rank;     // 12: none recorded
    int32_t expLevel; // 15: none recorded
    uint8_t skills[SQUAD_DISPLAY_SKILLS];
    // Whether the slot holds a unit: 0 is an HLO id like any other (a
    // level's first soldier often has it), so it cannot mark a free slot.
    uint8_t used;
};

void resetSquadDisplay();
// Each finds the unit's slot, else takes the first free one; with the table
// full it records nothing.
void recordSquadRank(CHLO* unit);
void recordSquadExperience(CHLO* unit);
void recordSquadSkillBits(CHLO* unit);
void recordSquadSkills(CHLO* unit);
// Member n (0-3), or null.
const SquadDisplayMember* getSquadDisplayMember(int32_t n);
// The member recorded for the unit, or null.
const SquadDisplayMember* findSquadDisplayMember(const CHLO* unit);
