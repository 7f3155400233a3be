#pragma once
// How the test player (support/play/Player.h) makes his way through a
// mission: started from the mission list, the squad told to follow, on foot
// from place to place, turning on the enemies he hears near and fighting
// those he sees from a knee down the sights. Reads the game to decide; acts
// by keys and mouse only.

#include "support/play/PlayerFights.h"

#include "app/Shell.h"
#include "game/mission/MissionSequence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <initializer_list>
#include <string>
#include <vector>

class CMissionPlay
{
public:
    // The side he fights, and how far he sees a man well enough to shoot.
    CMissionPlay(CPlayer& player, int32_t enemySide = 1, float sight = 3500.0f)
        : m_player(player), m_enemySide(enemySide), m_sight(sight)
    {
    }

    // Where he is and what the game shows, for a failure's message.
    std::string Here() const
    {
        const FVEC3 at = CPlayer::Where();
        return "at " + std::to_string(int(at.x)) + " " + std::to_string(int(at.z)) + ", state " +
               std::to_string(AppState) + ", screen " + std::to_string(g_CurrentScreenId) + ", mission " +
               std::to_string(CPlayer::MissionState()) + ", prompt \"" + m_player.PromptText() + "\"";
    }

    // The mission (1 to 10) from the main menu's mission list through its
    // briefing to its level; a failure is recorded in the running test.
    void StartFromMissionList(int32_t mission, const char* entry)
    {
        m_player.StartFrontEnd();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        ASSERT_TRUE(m_player.StartMission(mission)) << Here();
        ASSERT_STRCASEEQ(g_pMissionSequence->GetEntryName(), entry);
    }

    // The squad told to follow him: the order key held and "all follow".
    void SquadFollows()
    {
        m_player.Order("ORDER_ALL_FOLLOW");
    }

    // The enemy soldiers standing in his view within his sight, nearest
    // first.
    std::vector<HLOID> EnemiesInView(float halfAngle = 45.0f) const
    {
        return player_fights::EnemiesInView(m_enemySide, m_sight, halfAngle);
    }

    // The nearest living enemy soldier within the distance, as he hears and
    // glimpses them about him (none: -1).
    HLOID NearestEnemy(float within) const { return player_fights::NearestEnemy(m_enemySide, within); }

    // The enemies in his view fought from a knee (or lying, when he lies),
    // nearest first, until none is left in it; then back to the stance he
    // was in; whether he fought. A mark his rounds do not reach (he
    // sees them strike what stands between) makes him rise, then step
    // aside, then leave that mark be a while.
    bool Fight(uint32_t ms = 60000)
    {
        bool fought = false;
        const int32_t stance = Stance();
        const uint32_t until = m_player.Time() + ms;
        while (m_player.Time() < until && CPlayer::MissionState() == MISSION_RUNNING && CPlayer::Soldier())
        {
            HLOID mark = -1;
            bool heldFire = false;
            for (HLOID id : EnemiesInView())
                if (m_player.Time() >= m_leftBe[id])
                {
                    if (m_holdForFriends && player_fights::FriendInLine(id))
                    {
                        heldFire = true;
                        continue;
                    }
                    mark = id;
                    break;
                }
            if (mark < 0)
            {
                // One of his own in the line to each: a step aside for a
                // clear shot, one way and then the other.
                if (heldFire)
                    SideStep();
                break;
            }
            if (!fought)
            {
                if (stance != STANCE_CRAWL)
                    player_fights::Stance(m_player, STANCE_KNEEL);
                player_fights::Sights(m_player, true);
            }
            fought = true;
            auto* foe = static_cast<CHLOUnit*>(CPlayer::Object(mark));
            const float before = foe->health;
            if (m_holdForFriends)
                m_player.ShootAt(mark, 3000, [mark] { return player_fights::FriendInLine(mark); });
            else
                m_player.ShootAt(mark, 3000);
            m_player.Wait(200);
            if (foe->health < before || !foe->IsAlive())
            {
                m_misses = 0;
                continue;
            }
            ++m_misses;
            if (m_misses == 4)
                player_fights::Stance(m_player, Stance() == STANCE_CRAWL ? STANCE_KNEEL : STANCE_WALK);
            else if (m_misses == 8)
                SideStep();
            else if (m_misses >= 12)
            {
                m_leftBe[mark] = m_player.Time() + 15000;
                m_misses = 0;
            }
        }
        if (fought)
        {
            player_fights::Sights(m_player, false);
            player_fights::Stance(m_player, stance);
        }
        return fought;
    }

    // From now on he holds his fire at a mark while one of his own stands
    // in the line to it (he takes another mark, or steps aside).
    void HoldFireForFriends() { m_holdForFriends = true; }
    // From now on he steps aside only where he sees room for it beside him,
    // never into a wall.
    void LookBeforeSteppingAside() { m_lookAside = true; }
    // A step aside, one way and then the other.
    void SideStep()
    {
        if (m_lookAside)
            player_fights::StepAside(m_player, m_sideStep);
        else
            m_player.Press(m_sideStep++ % 2 ? "STRAFE_RIGHT" : "STRAFE_LEFT", 600);
    }

    // The stance his soldier holds (walking when he has none).
    static int32_t Stance()
    {
        auto* soldier = dynamic_cast<CHLOGrunt*>(CPlayer::Soldier());
        return soldier ? soldier->stance : STANCE_WALK;
    }

    // Turned toward the nearest enemy he hears within the distance (so that
    // he comes into view), and fought; whether one was near.
    bool FaceAndFight(float within)
    {
        const HLOID enemy = NearestEnemy(within);
        if (enemy < 0)
            return false;
        player_fights::FaceToward(m_player, enemy);
        Fight();
        return true;
    }

    // On foot to the place, a few steps at a time, turning on whom he hears
    // near on the way and fighting whom he sees; whether he got there in the
    // time.
    bool Advance(const FVEC3& to, uint32_t ms = 240000, float reach = 150.0f, float hearing = -1.0f)
    {
        const uint32_t until = m_player.Time() + ms;
        while (m_player.Time() < until && CPlayer::MissionState() == MISSION_RUNNING && CPlayer::Soldier())
        {
            if (player_fights::Apart(CPlayer::Where(), to) <= reach)
                return true;
            FaceAndFight(hearing < 0.0f ? m_sight : hearing);
            m_player.WalkTo(to, 4000, reach);
        }
        return player_fights::Apart(CPlayer::Where(), to) <= reach;
    }

private:
    CPlayer& m_player;
    int32_t m_enemySide;
    float m_sight;
    // Shots in a row that took nothing off their mark, the side of the next
    // step aside, and the marks left be until a time.
    int32_t m_misses = 0;
    int32_t m_sideStep = 0;
    std::map<HLOID, uint32_t> m_leftBe;
    bool m_holdForFriends = false;
    bool m_lookAside = false;
};
