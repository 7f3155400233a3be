// The cover points a soldier holds, given up when he dies: the cover he
// shelters at counts one more use, and every cover he chose, heads for or
// holds lets him go.

#include "Tessaro3/Base/Random.h"
#include "routing/CoverPointManager.h"
#include "routing/QuadTree.h"
#include "units/AIHandler.h"
#include "units/soldier/HLOGrunt.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float DEGREES_TO_RADIANS = 3.14159265f / 180.0f;
constexpr float BODY_COVER_ARC = 160.0f;

CCoverPoint* Cover(const void* record)
{
    return static_cast<CCoverPoint*>(const_cast<void*>(record));
}
} // namespace

void CHLOGrunt::ReleaseCoverPoints()
{
    for (const void** record : {&coverCandidate, &coverTarget, &coverPoint})
    {
        if (*record)
            Cover(*record)->ReleaseOccupant(this);
        *record = nullptr;
    }
    // A soldier of another side than the local one keeps his record indices.
    if (IsOtherSide() || !g_pCoverPointManager)
        return;
    for (uint16_t& index : coverRecords)
    {
        if (index == COVER_NO_RECORD)
            continue;
        if (CCoverPoint* record = g_pCoverPointManager->GetCoverPoint(index))
            record->ReleaseOccupant(this);
        index = COVER_NO_RECORD;
    }
}

void CHLOGrunt::ReleaseCoverAtDeath()
{
    if (coverPoint)
        Cover(coverPoint)->AdvanceUse();
    ReleaseCoverPoints();
    LeaveBodyCover();
}

void CHLOGrunt::ResetCoverWait()
{
    coverValueA = coverValueB = 0;
    // The cover he leaves is free for others again.
    if (coverPoint && coverPoint != coverTarget && coverPoint != coverCandidate)
        Cover(coverPoint)->ReleaseOccupant(this);
    coverPoint = nullptr;
    coverTime = 0;
    EndEvade();
}

// ---- Cover use ----

int32_t CHLOGrunt::IsInCoverState()
{
    return upperBodyState == 9 || upperBodyState == 10 || upperBodyState == 34 || upperBodyState == 35 ? 1
                                                                                                       : 0;
}

int32_t CHLOGrunt::IsCoverWaitOver()
{
    return coverTime < HLOGameTime() ? 1 : 0;
}

CCoverPoint* CHLOGrunt::FindHuntCover()
{
    CHLO* threat = engageTarget ? engageTarget : target;
    if (!threat || !g_pCoverPointManager)
        return nullptr;
    const int32_t kind = IsOwnSide() ? 0 : GetHealthFraction() < 0.5f ? 2 : 1;
    return g_pCoverPointManager->FindBestCover(GetPosition(), threat->GetPosition(), kind,
                                               Cover(coverCandidate));
}

void CHLOGrunt::TakeCoverFromThreat()
{
    bestCover = FindHuntCover();
}

void CHLOGrunt::HeadForCover(CCoverPoint* cover)
{
    // The covers of his last choice are free for others again.
    for (const void* old : {coverTarget, coverCandidate})
        if (old && old != cover && old != coverPoint)
            Cover(old)->ReleaseOccupant(this);
    coverTarget = coverCandidate = cover;
    cover->SetOccupant(this);
}

void CHLOGrunt::MoveToNextCover()
{
    coverPoint = coverTarget;
    coverTarget = nullptr;
    // The wait comes from the cover chosen last; one reached otherwise (by
    // evasion) gives its own. A minimum above the maximum is the range
    // the other way round.
    const CCoverPoint* waitFrom = Cover(coverCandidate ? coverCandidate : coverPoint);
    uint32_t wait = 0;
    if (waitFrom)
    {
        const int32_t low = std::min(waitFrom->m_ValueA, waitFrom->m_ValueB) * 1000;
        const int32_t high = std::max(waitFrom->m_ValueA, waitFrom->m_ValueB) * 1000;
        wait = uint32_t(RandomIntRange(low, high));
    }
    coverTime = HLOGameTime() + wait;
    ArriveAtCover();
}

void CHLOGrunt::ReleaseCovers()
{
    for (const void** record : {&coverCandidate, &coverTarget, &coverPoint})
    {
        if (*record)
            Cover(*record)->ReleaseOccupant(this);
        *record = nullptr;
    }
    coverValueA = coverValueB = 0;
    coverTime = 0;
    EndEvade();
}

void CHLOGrunt::LeaveCover()
{
    for (const void* record : {coverCandidate, coverTarget, coverPoint})
        if (record)
            Cover(record)->ReleaseOccupant(this);
}

void CHLOGrunt::ClearCoverState()
{
    coverTime = 0;
    bestCover = coverCandidate = coverTarget = coverPoint = nullptr;
    EndEvade();
}

void CHLOGrunt::UpdateCover()
{
    const CCoverPoint* heading = Cover(coverTarget);
    const CCoverPoint* occupied = Cover(coverPoint);
    if ((heading && !heading->Enabled()) ||
        ((!heading || heading->Enabled()) && occupied && !occupied->Enabled()))
        ReleaseCovers();
    // A vehicle's corner he takes is one of the level's cover points, which
    // the search below then weighs with the rest.
    SeekVehicleCover();
    TakeCoverFromThreat();
}

void CHLOGrunt::UpdateCoverSearch()
{
    // A soldier of another side who engages an enemy (a fleeing one runs).
    if (player || IsOwnSide() || health <= 0.0f || vehicle || !engageTarget ||
        behaviour == BEHAVIOUR_LEGGING_IT)
        return;
    UpdateCover();
    // Under fire he takes the best cover against his enemy and steps onto it
    // (while the level allows cover).
    const int32_t coverAllowed = g_pAIHandler ? g_pAIHandler->m_HuntCoverSwitch == 1 : 1;
    if (coverAllowed && !coverPoint && !coverTarget && bestCover)
    {
        HeadForCover(Cover(bestCover));
        MoveToNextCover();
    }
}

int32_t CHLOGrunt::ArriveAtCover()
{
    const CCoverPoint* cover = Cover(coverPoint);
    if (!cover)
        return 0;
    const FVEC3 here = GetPosition();
    const float dx = cover->m_Position.x - here.x, dz = cover->m_Position.z - here.z;
    if (dx * dx + dz * dz <= 225.0f)
        return 0;
    return StartEvasiveMove(EVASIVE_NO_STRIP_TEST | EVASIVE_NO_GAP_TEST | EVASIVE_NO_LINE_TEST,
                            &cover->m_Position);
}

int32_t CHLOGrunt::CoverStep()
{
    const CCoverPoint* cover = Cover(coverPoint);
    if (!cover)
        return 2;
    const uint32_t hide = (cover->m_Flags & COVER_KIND_MASK) >> COVER_KIND_SHIFT;
    const uint32_t fire = cover->m_Word2 & COVER_SIDE_MASK;
    const int32_t inCover = IsInCoverState();
    const uint32_t now = HLOGameTime();
    bool forced = false;
    if (hide < fire)
    {
        forced = fire == 2 && inCover;
        if (IsEvading())
        {
            if (evadeUntil < now)
                EndEvade();
        }
        else if (inCover && !forced)
            SetEvadeState(2);
        else if (evadeUntil < now)
            SetEvadeState(IsAimedAtByPlayer(0) ? 3 : 0);
    }
    else if ((cover->m_Word2 & (COVER_BIT2 | COVER_BIT3)) && evadeUntil < now)
    {
        switch (evadeState)
        {
        case 4:
            if (action == 136 || action == 137)
            {
                peekSide = int16_t(action == 136 ? 1 : 2);
                SetEvadeState(4);
                coverValueA = coverValueB = 0;
            }
            else if (peekSide)
            {
                if (RandomFloatRange(0.0f, 1.0f) < 0.9f)
                {
                    // Out round the side he peeked at, 100 from the cover.
                    const float yaw =
                        (cover->m_Facing + (peekSide == 1 ? -90.0f : 90.0f)) * DEGREES_TO_RADIANS;
                    const FVEC3 out = cover->m_Position + FVEC3(std::sin(yaw), 0.0f, std::cos(yaw)) * 100.0f;
                    SetEvadeState(5);
                    peekSide = 0;
                    ApplyUpperBodyRule(126);
                    StartEvasiveMove(EVASIVE_NO_STRIP_TEST | EVASIVE_NO_GAP_TEST | EVASIVE_NO_LINE_TEST |
                                         EVASIVE_TO_POINT,
                                     &out);
                }
                else
                    SetEvadeState(1);
            }
            break;
        case 5:
            if (inCover)
                SetEvadeState(2);
            else if (IsAimedAtByPlayer(0))
                EndEvade();
            break;
        case 1:
        case 2:
            EndEvade();
            break;
        default:
            break;
        }
    }
    const uint32_t posture = IsEvading() || (!forced && !IsWeaponRaised()) ? fire : hide;
    return posture == 0 ? STANCE_WALK : posture == 2 ? STANCE_CRAWL : STANCE_KNEEL;
}

void CHLOGrunt::CoverAndEvasionStep()
{
    if (player || IsOwnSide() || health <= 0.0f)
        return;
    UpdateCoverSearch();
    UpdateEvasion();
    if (coverPoint)
        SetStanceWithDelay(CoverStep(), 1);
}

// ---- Cover round a body ----

void CHLOGrunt::LeaveBodyCover()
{
    if (!IsOtherSide() || GetHealthFraction() > 0.0f || !g_pCoverPointManager)
        return;
    FVEC3 joint = GetPosition();
    GetBonePosition(17, &joint);
    int32_t slot = 0;
    for (int32_t i = 0; i < 4; ++i)
    {
        const float direction = 90.0f * float(i);
        const float yaw = direction * DEGREES_TO_RADIANS;
        const FVEC3 point = joint + FVEC3(std::sin(yaw), 0.0f, std::cos(yaw)) * 150.0f;
        if (!CQuadTree::IsRoutable(point))
            continue;
        CCoverPoint* record = g_pCoverPointManager->FindFreeRecord();
        if (!record)
            break;
        record->Reset();
        record->m_Flags = (record->m_Flags | COVER_IN_USE | COVER_ENABLED | COVER_KIND_MASK) & ~0x40000000u;
        record->m_Word2 = (record->m_Word2 & ~0x2u) | 0x1u | COVER_DYNAMIC;
        record->m_Position = point;
        record->m_Facing = std::fmod(direction + 180.0f, 360.0f);
        // Its size: the arc it shelters across, wider than a vehicle's corner.
        record->m_Arc = BODY_COVER_ARC;
        // He keeps its index, so that the record goes with his body.
        while (slot < BODY_COVER_RECORDS && coverRecords[slot] != COVER_NO_RECORD)
            ++slot;
        if (slot < BODY_COVER_RECORDS)
            coverRecords[slot] = record->m_RecordIndex;
    }
}

void CHLOGrunt::ReleaseBodyCover()
{
    if (g_pCoverPointManager)
        g_pCoverPointManager->ReleaseDynamicRecords(coverRecords);
}

void CHLOGrunt::PassBodyCover(uint16_t (&to)[BODY_COVER_RECORDS])
{
    // Only the dead of the other sides leave cover; the player's side keeps
    // other records in the same list.
    if (!IsOtherSide() || GetHealthFraction() > 0.0f)
        return;
    std::copy(std::begin(coverRecords), std::end(coverRecords), to);
    std::fill(std::begin(coverRecords), std::end(coverRecords), COVER_NO_RECORD);
}
