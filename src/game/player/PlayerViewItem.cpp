// The radio and the laser designator in the first-person view. Looking
// through the soldier's eyes with either in hand, the player points at what
// the sight line finds: the level script is asked whether the item may be
// used there, and ACTION uses it. The radio reports the point and the object
// sighted; the designator needs its object held in the sight, unmoving, for
// five seconds before it marks it for the level script's strike. Either is
// used once.

#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "game/GameCalls.h"
#include "game/controls/ControlIds.h"
#include "game/player/LocalPlayer.h"
#include "game/player/PlayerCamera.h"
#include "records/StatRecords.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"

namespace
{
constexpr int32_t EVENT_RADIO_USED = 14;
constexpr int32_t EVENT_QUERY_DESIGNATE = 15;
constexpr int32_t EVENT_QUERY_RADIO = 68;
constexpr int32_t EVENT_QUERY_DESIGNATOR = 69;
// The radio's target word when the sight line finds no object.
constexpr int32_t NO_SIGHTED_OBJECT = 0x7fffffff;
// The sight line's distance when it found nothing.
constexpr float NOTHING_SIGHTED = 99900.0f;
// The designator's object must stay in the sight this long.
constexpr uint32_t DESIGNATE_HOLD_MS = 4999;
constexpr int32_t SOUND_ITEM_USED = 0;
constexpr float ITEM_SOUND_RANGE = 1000.0f;
constexpr uint32_t ITEM_SOUND_PRIORITY = 7;

uint32_t Now()
{
    return g_pGameClock ? g_pGameClock->m_Time : 0;
}

// The block the level script receives when the radio is used.
struct RadioUsedArgs
{
    int32_t unit;
    int32_t pointValid;
    int32_t sighted;
    float x, y, z;
};
} // namespace

int32_t CLocalPlayer::UpdateViewItem()
{
    CHLOGrunt* soldier = GetSoldier();
    if (!m_pCamera || m_pCamera->m_Mode != PLAYER_CAMERA_HEAD || !m_pControlledUnit || !soldier ||
        !g_GameCalls.levelScriptBound())
        return 0;
    CHLOItem* item = soldier->GetCurrentItem();
    if (!item || item->fired)
        return 0;
    const int32_t actionPressed = TestControlPressed(CONTROL_ACTION);
    switch (item->StatType())
    {
    case STAT_RADIO:
    {
        const int32_t sighted = m_pSightedObject ? m_pSightedObject->id : NO_SIGHTED_OBJECT;
        int32_t query[2] = {sighted, 1};
        g_GameCalls.levelEvent(EVENT_QUERY_RADIO, query);
        if (query[1] == 0)
            return 0;
        if (!actionPressed)
            return 1;
        RadioUsedArgs used{soldier->id,       m_SightDistance < NOTHING_SIGHTED ? 1 : 0,
                           sighted,           m_SightHitPoint.x,
                           m_SightHitPoint.y, m_SightHitPoint.z};
        g_GameCalls.levelEvent(EVENT_RADIO_USED, reinterpret_cast<int32_t*>(&used));
        item->fired = 1;
        item->PlayBankEvent(SOUND_ITEM_USED, nullptr, ITEM_SOUND_RANGE, ITEM_SOUND_PRIORITY);
        return 0;
    }
    case STAT_LASER_DESIGNATOR:
    {
        if (!m_pSightedObject || Now() - m_SightedSince <= DESIGNATE_HOLD_MS)
            return 0;
        if (m_pSightedObject->HasMoved())
        {
            m_SightedSince = Now();
            return 0;
        }
        int32_t query[2] = {m_pSightedObject->id, 1};
        g_GameCalls.levelEvent(EVENT_QUERY_DESIGNATOR, query);
        if (query[1] == 0)
            return 0;
        if (!actionPressed)
            return 1;
        int32_t designate[2] = {0, m_pSightedObject->id};
        g_GameCalls.levelEvent(EVENT_QUERY_DESIGNATE, designate);
        if (designate[0] != 0)
        {
            soldier->AwardKillExperience(m_pSightedObject);
            item->fired = 1;
        }
        return 0;
    }
    default:
        return 0;
    }
}
