// Which soldiers sleep: an enemy soldier at rest whom nobody has ever seen is
// told to stay, and his update and AI slice rest a
// second after his activation; a seen one, one on the run, a soldier of the
// squad and one whose placement holds him awake keep going.

#include "units/GruntTestWorld.h"

#include <gtest/gtest.h>

namespace
{
class GruntSleep : public GruntWorld
{
};

void NeverSeen(CHLOGrunt* soldier)
{
    soldier->instance->m_LastDrawnFrame = EIFRAME_NEVER_DRAWN;
}
} // namespace

TEST_F(GruntSleep, EnemiesNobodySawSleep)
{
    struct Case
    {
        const char* what;
        uint8_t side;
        void (*prepare)(CHLOGrunt* soldier);
        int32_t stays;
    };
    const Case cases[] = {
        {"an enemy nobody has seen", 1, NeverSeen, 1},
        {"an enemy the player has seen", 1, [](CHLOGrunt*) {}, 0},
        {"an enemy on the run", 1, [](CHLOGrunt* s) { s->behaviour = BEHAVIOUR_LEGGING_IT; }, 0},
        {"an enemy on his way back", 1, [](CHLOGrunt* s) { s->behaviour = BEHAVIOUR_RETURN_TO_WAYPOINTS; },
         0},
        {"an enemy placed awake", 1, [](CHLOGrunt* s) { s->flags |= HLOFLAG_8; }, 0},
        {"a soldier of the squad nobody has seen", 0, NeverSeen, 0},
    };
    for (const Case& c : cases)
    {
        CHLOGrunt* soldier = Place(c.side == 0 ? "SAS_Rifleman" : "Enemy_Soldier", c.side, 3);
        ASSERT_NE(soldier, nullptr) << c.what;
        c.prepare(soldier);
        Frame();
        Frame();
        EXPECT_EQ(soldier->stayRequested, c.stays) << c.what;
        if (c.stays)
        {
            // His update rests once a second has passed since he came into play.
            clock.m_Time = soldier->activationTime + 1000;
            EXPECT_EQ(soldier->IsUpdateSuspended(), 1) << c.what;
        }
        soldier->SetActive(0);
    }
}
