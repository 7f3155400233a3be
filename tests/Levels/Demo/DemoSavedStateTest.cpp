// The demo level script across a saved game, bound with the recording table
// standing in for the game: a level started afresh loads its opening and a
// restored one does not; the doorway sequence's progress travels in the
// script's saved state, so a game saved while the sequence ran comes back
// with it over, the fog it brought standing, and the doorway starts it no
// more.

#include "support/world/BoundDemoLibrary.h"
#include "support/world/LevelScriptSlots.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// The slots, as the script function table numbers them.
constexpr int32_t SLOT_IS_RESTORING = 307;
constexpr int32_t SLOT_IS_VALID_UNIT = 377;
constexpr int32_t SLOT_UNIT_GET_POSITION_AND_AREA = 450;
constexpr int32_t SLOT_NEAR_FOG = 470;
constexpr int32_t SLOT_GAME_SECONDS = 525;
constexpr int32_t SLOT_LOAD_EMOVIE = 611;

class DemoSavedState : public BoundDemoLibrary
{
protected:
    // Binds the library as the game does at a level start, or at a saved
    // game's restore.
    void Bind(int32_t restoring)
    {
        fake.SetAnswer(SLOT_IS_RESTORING, restoring);
        BoundDemoLibrary::Bind();
    }
    // Every unit the script asks about stands in the doorway from room A
    // into room B.
    void SquadInTheDoorway()
    {
        fake.SetAnswer(SLOT_IS_VALID_UNIT, 1);
        fake.SetHook(SLOT_UNIT_GET_POSITION_AND_AREA,
                     [](const ScriptCall& call)
                     {
                         auto* at = static_cast<float*>(const_cast<void*>(call.Pointer(1)));
                         at[0] = 1000.0f;
                         at[2] = 500.0f;
                     });
    }
};
} // namespace

TEST_F(DemoSavedState, OnlyALevelStartedAfreshLoadsItsOpening)
{
    Bind(0);
    ASSERT_EQ(fake.Count(SLOT_LOAD_EMOVIE), 1u);
    EXPECT_EQ(fake.Find(SLOT_LOAD_EMOVIE)->Text(1), "DemoIntro");
    Bind(1);
    EXPECT_EQ(fake.Count(SLOT_LOAD_EMOVIE), 0u) << "a restored game has had its opening";
}

TEST_F(DemoSavedState, AGameSavedDuringTheDoorwaySequenceComesBackWithItOver)
{
    Bind(0);
    if (HasFatalFailure())
        return;
    fake.SetAnswerFloat(SLOT_GAME_SECONDS, 30.0);
    SquadInTheDoorway();
    callbacks->LevelUpdate();
    ASSERT_EQ(fake.Count(SLOT_START_CUTSCENE), 1u) << "the doorway starts the sequence";
    std::vector<uint8_t> slot(LEVEL_SCRIPT_SAVE_SLOT_BYTES, 0);
    ASSERT_EQ(callbacks->LevelSaveState(slot.data()), slot.data() + slot.size());

    Bind(1);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(callbacks->LevelLoadState(slot.data()), slot.data() + slot.size());
    const ScriptCall* fog = fake.Find(SLOT_NEAR_FOG);
    ASSERT_NE(fog, nullptr) << "the fog the sequence closed in";
    EXPECT_EQ(fog->Int(0), 600);
    EXPECT_EQ(fog->Float(1), 0.0) << "at once";
    fake.Clear();
    callbacks->LevelUpdate();
    callbacks->LevelUpdate();
    EXPECT_EQ(fake.Count(SLOT_START_CUTSCENE), 0u) << "the doorway starts it no more";

    // A game saved before anyone reached the doorway keeps it waiting.
    Bind(0);
    if (HasFatalFailure())
        return;
    fake.SetAnswer(SLOT_IS_VALID_UNIT, 0);
    callbacks->LevelUpdate();
    ASSERT_EQ(callbacks->LevelSaveState(slot.data()), slot.data() + slot.size());
    Bind(1);
    if (HasFatalFailure())
        return;
    callbacks->LevelLoadState(slot.data());
    EXPECT_EQ(fake.Count(SLOT_NEAR_FOG), 0u);
    SquadInTheDoorway();
    callbacks->LevelUpdate();
    EXPECT_EQ(fake.Count(SLOT_START_CUTSCENE), 1u);
}

// A saved state the level cannot reach (the doorway sequence past its last
// step, the alarm neither on nor off, a strike due at no time) is refused,
// naming the field, before any of it is applied.
TEST_F(DemoSavedState, ADamagedSavedStateIsRefusedBeforeAnyOfItIsApplied)
{
    Bind(0);
    callbacks->LevelUpdate();
    ExpectDamagedStatesRefused({
        {16, 7, "show.step"},
        {8, 2, "alarmOn"},
        {40, 0x7FC00000u, "strikeDue"},
    });
}
