/*
 * Keeps a small fixed table of soldiers' results, keyed by unit id, that outlives the units
 * themselves. The record functions all pass through Record, which accepts only grunts and has
 * SlotFor find or claim a slot, then stores one kind of value. Slots are released only all
 * together by resetSquadDisplay, so it must run before a new set of soldiers is recorded.
 */
#include "units/SquadDisplay.h"

#include "units/soldier/HLOGrunt.h"

namespace
{
SquadDisplayMember s_Members[SQUAD_DISPLAY_MEMBERS];

// Every slot starts free when the program starts.
struct FreeAtStart
{
    // Zeroed static storage is not enough, because an unrecorded rank is 12 and an unrecorded
    // level 15.
    FreeAtStart() { resetSquadDisplay(); }
} s_FreeAtStart;

SquadDisplayMember* SlotFor(CHLO* unit)
{
    if (!unit)
        return nullptr;
    for (SquadDisplayMember& member : s_Members)
        if (member.used && member.unitId == uint32_t(unit->id))
            return &member;
    // Reached only when the id has no slot yet, so a unit never takes two.
    for (SquadDisplayMember& member : s_Members)
        if (!member.used)
        {
            member.unitId = uint32_t(unit->id);
            member.used = 1;
            return &member;
        }
    return nullptr;
}

template <class F> void Record(CHLO* unit, F store)
{
    // The cast gives null for a null unit or another type, so neither claims a slot.
    auto* soldier = dynamic_cast<CHLOGrunt*>(unit);
    if (!soldier)
        return;
    if (SquadDisplayMember* member = SlotFor(unit))
        store(*member, *soldier);
}
} // namespace

void resetSquadDisplay()
{
    for (SquadDisplayMember& member : s_Members)
        member = SquadDisplayMember{0, 0, 12, 15, {}, 0};
}

void recordSquadRank(CHLO* unit)
{
    Record(unit, [](SquadDisplayMember& m, CHLOGrunt& s) { m.rank = s.listPriority; });
}

void recordSquadExperience(CHLO* unit)
{
    Record(unit, [](SquadDisplayMember& m, CHLOGrunt& s) { m.expLevel = s.GetExpLevel(); });
}

void recordSquadSkillBits(CHLO* unit)
{
    Record(unit, [](SquadDisplayMember& m, CHLOGrunt& s) { m.skillBits = s.awards; });
}

void recordSquadSkills(CHLO* unit)
{
    Record(unit,
           [](SquadDisplayMember& m, CHLOGrunt& s)
           {
               for (int32_t i = 0; i < SQUAD_DISPLAY_SKILLS; ++i)
                   m.skills[i] = s.GetSkillLevelByIndex(i);
           });
}

const SquadDisplayMember* getSquadDisplayMember(int32_t n)
{
    // A free slot is returned too, so callers must check used.
    return n >= 0 && n < SQUAD_DISPLAY_MEMBERS ? &s_Members[n] : nullptr;
}

const SquadDisplayMember* findSquadDisplayMember(const CHLO* unit)
{
    if (!unit)
        return nullptr;
    // Unlike SlotFor, a lookup claims nothing.
    for (const SquadDisplayMember& member : s_Members)
        if (member.used && member.unitId == uint32_t(unit->id))
            return &member;
    return nullptr;
}
