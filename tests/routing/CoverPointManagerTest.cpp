/*
 * Loads cover points from level text into CCoverPointManager and checks how they are chosen,
 * occupied, used up and disabled. The fixture writes a section with four covers around the origin,
 * and Read hands it to the manager through a moving cursor. Tests that search or update call
 * LinkToWorld after reading, so the records are tied to the test world first. A settable clock
 * drives the periodic check for destroyed objects. The last test feeds malformed sections to a
 * single manager, one after another.
 */
#include "routing/CoverPointManager.h"
#include "support/LogCapture.h"
#include "support/world/RoutingGridWorld.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// One cover point record of a version 106 level text.
std::string CoverText(int32_t index, int32_t enabled, FVEC3 p, float facing, const char* object)
{
    char line[512];
    // The quoted name contains a space and must be read as one word, or every later field would
    // shift. The values 3 12 2 1 before the object name come back as m_ValueA, m_ValueB, the kind
    // and the side.
    std::snprintf(line, sizeof line,
                  "ENVCOVERPOINT %d %d \"Cover %d\" %g %g %g 0 0 0 %g 90 7500 180 180 500 3 12 2 1 %s 1 0\n",
                  index, enabled, index, p.x, p.y, p.z, facing, object);
    return line;
}

// Members are destroyed in reverse order, so the manager goes before the clock and world that its
// calls depend on.
class CoverPoints : public ::testing::Test
{
protected:
    CoverPoints() : world(4)
    {
        // Only this name is known to the world, so cover 0 gets an object hash while "none"
        // resolves to 0.
        world.NameInstance("Crate", 0xC8A7E);
        // Cover 500 out on each side of the unit at the origin, facing out.
        text = "4\n" + CoverText(0, 1, FVEC3(0, 0, 500), 0, "Crate") +
               CoverText(1, 1, FVEC3(500, 0, 0), 90, "none") +
               CoverText(2, 1, FVEC3(0, 0, -500), 180, "none") +
               CoverText(3, 1, FVEC3(-500, 0, 0), 270, "none") + "ENDCOVERPOINTS rest";
    }
    int32_t Read(int32_t version = 106)
    {
        // The reader advances this pointer inside the text's own buffer, so the text must not
        // change while the cursor is in use.
        char* cursor = text.data();
        const int32_t result = covers.Read(&cursor, version);
        // Keeps what follows the section, so a test can check that reading stopped just after the
        // end keyword.
        rest = cursor;
        return result;
    }

    LogCapture log;
    RoutingGridWorld world;
    RoutingTestClock clock;
    CCoverPointManager covers;
    std::string text;
    std::string rest;
};

TEST_F(CoverPoints, TheLevelTextFillsItsRecords)
{
    ASSERT_EQ(Read(), 1);
    EXPECT_EQ(rest, "rest");
    const CCoverPoint* cover = covers.GetCoverPoint(1);
    ASSERT_NE(cover, nullptr);
    EXPECT_TRUE(cover->InUse());
    EXPECT_TRUE(cover->Enabled());
    EXPECT_EQ(cover->m_Position.x, 500.0f);
    EXPECT_EQ(cover->m_Facing, 90.0f);
    EXPECT_EQ(cover->m_ValueA, 3);
    EXPECT_EQ(cover->m_ValueB, 12);
    // The kind is packed into the flags word and compared in its shifted position.
    EXPECT_EQ(cover->m_Flags & COVER_KIND_MASK, 2u << COVER_KIND_SHIFT);
    EXPECT_EQ(cover->m_Word2 & (COVER_SIDE_MASK | COVER_BIT2 | COVER_BIT3), 1u | COVER_BIT3);
    EXPECT_EQ(covers.GetCoverPoint(0)->m_ObjectHash, 0xC8A7Eu);
    EXPECT_EQ(cover->m_ObjectHash, 0u) << "an object the world does not know";
    // An unused record is still returned, so callers have to ask InUse; null is only for indexes
    // outside the table.
    EXPECT_FALSE(covers.GetCoverPoint(4)->InUse());
    EXPECT_EQ(covers.GetCoverPoint(255), nullptr);
    EXPECT_EQ(covers.GetCoverPoint(-1), nullptr);
}

TEST_F(CoverPoints, CoverIsChosenAgainstThreatsFromFourSides)
{
    ASSERT_EQ(Read(), 1);
    covers.LinkToWorld();
    const FVEC3 unit(0, 0, 0);
    struct Threat
    {
        FVEC3 at;
        int32_t expected;
    };
    // Each threat is straight ahead of one cover. For the first, cover 0 looks right at it, while
    // from cover 1 it lies about 104 degrees off the facing, far outside the arc.
    const Threat threats[] = {
        {FVEC3(0, 0, 2000), 0}, {FVEC3(2000, 0, 0), 1}, {FVEC3(0, 0, -2000), 2}, {FVEC3(-2000, 0, 0), 3}};
    for (const Threat& threat : threats)
    {
        CCoverPoint* cover = covers.FindBestCover(unit, threat.at, 1, nullptr);
        ASSERT_NE(cover, nullptr) << threat.expected;
        EXPECT_EQ(cover->m_RecordIndex, threat.expected);
        EXPECT_EQ(covers.FindBestCover(unit, threat.at, 0, nullptr), cover) << "any cover facing the threat";
        EXPECT_EQ(covers.FindBestCover(unit, threat.at, 1, cover), nullptr)
            << "the only cover facing it excluded";
        // Made-up addresses serve as occupants because they are only compared, and following one
        // would crash.
        cover->SetOccupant(reinterpret_cast<CHLO*>(0x40));
        EXPECT_EQ(covers.FindBestCover(unit, threat.at, 1, nullptr), nullptr) << "occupied";
        cover->ReleaseOccupant(reinterpret_cast<CHLO*>(0x80));
        EXPECT_NE(cover->m_pOccupant, nullptr) << "only its occupant releases it";
        // Frees the cover again for the next threat and for the searches after the loop.
        cover->ReleaseOccupant(reinterpret_cast<CHLO*>(0x40));
    }
    // Kind 1 never takes cover farther than the threat; kind 3 takes none.
    EXPECT_EQ(covers.FindBestCover(unit, FVEC3(0, 0, 400), 1, nullptr), nullptr);
    // Kinds 0 and 1 both chose record 0 for this same threat, so the kind alone makes the
    // difference.
    EXPECT_EQ(covers.FindBestCover(unit, FVEC3(0, 0, 2000), 3, nullptr), nullptr);
    // Kind 2: cover away from the threat, nearer the unit than the threat is.
    EXPECT_EQ(covers.FindBestCover(FVEC3(0, 0, 900), FVEC3(0, 0, 2000), 2, nullptr), covers.GetCoverPoint(0));
}

TEST_F(CoverPoints, TheArcLooksHalfItsWidthEitherSideOfTheFacing)
{
    CCoverPoint cover;
    cover.Reset();
    EXPECT_EQ(cover.IsWithinArc(FVEC3(0, 0, 100)), 1);
    EXPECT_EQ(cover.IsWithinArc(FVEC3(100, 0, 0)), 0);
    // atan(100 / 110) is about 42.3 degrees, just within the 45 on either side of a facing along
    // +z.
    EXPECT_EQ(cover.IsWithinArc(FVEC3(-100, 0, 110)), 1);
    // Same direction as the 270 used in the level text; a negative facing needs no wrapping first.
    cover.m_Facing = -90.0f;
    EXPECT_EQ(cover.IsWithinArc(FVEC3(-100, 0, 0)), 1) << "a facing of -90 looks along -x";
}

TEST_F(CoverPoints, TheThirdUseDisablesCover)
{
    CCoverPoint cover;
    cover.Reset();
    // Enabled has to be set beforehand for the third use to have something to clear.
    cover.m_Flags |= COVER_IN_USE | COVER_ENABLED;
    cover.AdvanceUse();
    cover.AdvanceUse();
    EXPECT_TRUE(cover.Enabled());
    cover.AdvanceUse();
    EXPECT_FALSE(cover.Enabled());
    EXPECT_EQ(cover.UseCount(), 3u);
    // The count stops at 3, so further uses change nothing.
    cover.AdvanceUse();
    EXPECT_EQ(cover.UseCount(), 3u);
}

TEST_F(CoverPoints, DestroyedObjectsLoseTheirCoverAtMostEveryTwoSeconds)
{
    ASSERT_EQ(Read(), 1);
    CCoverPoint* borrowed = covers.FindFreeRecord();
    // Records 0 to 3 came from the text, so the first free one is 4.
    ASSERT_EQ(borrowed, covers.GetCoverPoint(4));
    borrowed->Reset();
    borrowed->m_Flags |= COVER_IN_USE | COVER_ENABLED;
    // This mark is what makes LinkToWorld give the record back.
    borrowed->m_Word2 |= COVER_DYNAMIC;
    covers.LinkToWorld();
    EXPECT_FALSE(borrowed->InUse()) << "moving cover of a past level is free again";
    clock.Set(100);
    // The first check happens here at 100 and the next is due at 2100. The update at 2000 comes
    // only 1900 later and does not notice the destroyed crate yet.
    covers.Update();
    world.Destroy(0xC8A7E);
    clock.Set(2000);
    covers.Update();
    EXPECT_TRUE(covers.GetCoverPoint(0)->Enabled());
    clock.Set(2100);
    covers.Update();
    EXPECT_FALSE(covers.GetCoverPoint(0)->Enabled());
    // Cover without an object has nothing to lose and stays enabled.
    EXPECT_TRUE(covers.GetCoverPoint(1)->Enabled());
}

struct CoverTextCase
{
    const char* name;
    const char* text;
    int32_t result;
    int32_t inUse;
};

// A dropped record still has its fields consumed, which is how record 7 is found after index 255.
// The text that ends early fails, yet its record already counts as in use.
const CoverTextCase COVER_TEXTS[] = {
    {"no cover points", "0 ENDCOVERPOINTS", 1, 0},
    {"an index past the table is dropped",
     "2 ENVCOVERPOINT 255 1 A 1 2 3 0 0 0 0 90 1 1 1 1 1 1 1 1 X 0 0 "
     "ENVCOVERPOINT 7 1 B 1 2 3 0 0 0 0 90 1 1 1 1 1 1 1 1 X 0 0 ENDCOVERPOINTS",
     1, 1},
    {"a negative index is dropped",
     "1 ENVCOVERPOINT -3 1 A 1 2 3 0 0 0 0 90 1 1 1 1 1 1 1 1 X 0 0 ENDCOVERPOINTS", 1, 0},
    {"a text that ends first", "1 ENVCOVERPOINT 3 1 A 1 2 3 0 0 0", 0, 1},
    {"another keyword", "1 ENDWAYPTS", 0, 0},
};

TEST_F(CoverPoints, BrokenSectionsAreReadSafely)
{
    for (const CoverTextCase& c : COVER_TEXTS)
    {
        text = c.text;
        // The manager is shared by all cases, and the counts hold only because each Read first
        // frees what the previous one loaded: the truncated case leaves 1, the next expects 0.
        EXPECT_EQ(Read(), c.result) << c.name;
        int32_t inUse = 0;
        for (int32_t i = 0; i < COVER_POINT_COUNT; i++)
            inUse += covers.GetCoverPoint(i)->InUse();
        EXPECT_EQ(inUse, c.inUse) << c.name;
    }
}
} // namespace
