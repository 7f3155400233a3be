// The world's platform instance: an instance hung under it for a step keeps
// its world pose, has the platform as its root and leaves its zone's
// movables; taken back, it is its old parent's child and in the zone again.

#include "world/CourseWorld.h"
#include "world/env/Zone.h"

#include <gtest/gtest.h>

namespace
{
class EnvPlatformCourse : public course_world::CourseWorld
{
};

TEST_F(EnvPlatformCourse, TheEnvironmentKeepsOneHiddenPlatformOutsideEveryZone)
{
    CEnvInstance* platform = m_World->m_pPlatform;
    ASSERT_NE(platform, nullptr);
    EXPECT_EQ(platform->m_pParent, nullptr);
    EXPECT_EQ(platform->m_pZone, nullptr);
    EXPECT_NE(platform->m_Flags & EIFLAG_HIDDEN, 0u);
    EXPECT_NE(platform->m_Flags & EIFLAG_NO_LINE_TESTS, 0u) << "line tests never meet it";
}

TEST_F(EnvPlatformCourse, AnInstanceHungOnThePlatformForAStepComesBackToItsZone)
{
    CEnvInstance body;
    body.SetDefaults(nullptr, 0);
    body.m_State |= EISTATE_MOVABLE;
    body.SetPosition(FVEC3(120, 0, -40), 0);
    body.SetRotation(FVEC3(0, 90, 0));
    m_Zone->AttachChild(&body);
    ASSERT_NE(body.m_State & EISTATE_IN_ZONE, 0u);
    const _MATRIX before = body.m_Matrix;

    CEnvInstance* platform = m_World->m_pPlatform;
    platform->SetRotation(FVEC3(10, 90, -5));
    platform->SetPosition(FVEC3(130, 5, -40), 0);
    body.AttachToPlatform(platform);
    EXPECT_TRUE(body.IsOnPlatform());
    EXPECT_EQ(body.GetRoot(), platform);
    EXPECT_EQ(platform->m_pFirstChild, &body);
    EXPECT_EQ(body.m_State & EISTATE_IN_ZONE, 0u) << "the platform has no zone to list it in";
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(body.m_Matrix.m[r][c], before.m[r][c]) << "its world pose stays";
    // A second attach changes nothing: the first parent is kept to go back to.
    body.AttachToPlatform(platform);

    body.DetachFromPlatform();
    EXPECT_FALSE(body.IsOnPlatform());
    EXPECT_EQ(body.m_pParent, m_Zone);
    EXPECT_EQ(platform->m_pFirstChild, nullptr);
    EXPECT_NE(body.m_State & EISTATE_IN_ZONE, 0u);
    // Taken back twice, nothing more happens.
    body.DetachFromPlatform();
    EXPECT_EQ(body.m_pParent, m_Zone);
    body.Detach();
}

TEST_F(EnvPlatformCourse, AnInstanceWithoutAParentIsARootAgainWhenTakenBack)
{
    CEnvInstance body;
    body.SetDefaults(nullptr, 0);
    body.AttachToPlatform(m_World->m_pPlatform);
    EXPECT_EQ(body.m_pParent, m_World->m_pPlatform);
    body.DetachFromPlatform();
    EXPECT_EQ(body.m_pParent, nullptr);
    EXPECT_EQ(body.GetRoot(), &body);
    // An instance is never hung under itself.
    m_World->m_pPlatform->AttachToPlatform(m_World->m_pPlatform);
    EXPECT_FALSE(m_World->m_pPlatform->IsOnPlatform());
}
} // namespace
