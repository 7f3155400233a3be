#pragma once
// A mission's level-script library bound to the recording table, with a small
// world behind the table: the game clock, the regions the player's units
// stand in, who is dead and each unit's side, answered per argument as the
// game would. Frames and events are driven as the game drives them.

#include "support/world/BoundLevelLibrary.h"

#include <functional>
#include <map>
#include <set>
#include <vector>

class BoundMissionLibrary : public BoundLevelLibrary
{
protected:
    // The slots the world answers, as the script function table numbers them.
    static constexpr int32_t SLOT_GAME_TIME = 48;
    static constexpr int32_t SLOT_HAS_TIME_PASSED = 52;
    static constexpr int32_t SLOT_UNIT_SET_SIDE = 70;
    static constexpr int32_t SLOT_UNIT_GET_SIDE = 71;
    static constexpr int32_t SLOT_UNIT_IS_DEAD = 79;
    static constexpr int32_t SLOT_UNIT_IS_IN_REGION = 105;
    static constexpr int32_t SLOT_UNIT_GET_HEALTH = 109;
    static constexpr int32_t SLOT_IS_PLAYER_IN_REGION = 289;
    static constexpr int32_t SLOT_IS_IN_REGION = 297;
    static constexpr int32_t SLOT_FIND_PLAYER_UNIT_IN_REGION = 298;

    explicit BoundMissionLibrary(const char* library, const char* folder = "/Levels")
        : BoundLevelLibrary(library, folder)
    {
    }

    void SetUp() override
    {
        BoundLevelLibrary::SetUp();
        if (HasFatalFailure())
            return;
        Answer(SLOT_GAME_TIME, [this](const ScriptCall&) { return now; });
        Answer(SLOT_HAS_TIME_PASSED, [this](const ScriptCall& c) { return int64_t(now > c.Int(0)); });
        Answer(SLOT_IS_IN_REGION,
               [this](const ScriptCall& c) { return int64_t(Occupied(int32_t(c.Int(0)))); });
        Answer(SLOT_IS_PLAYER_IN_REGION,
               [this](const ScriptCall& c) { return int64_t(Occupied(int32_t(c.Int(0)))); });
        Answer(SLOT_FIND_PLAYER_UNIT_IN_REGION,
               [this](const ScriptCall& c)
               {
                   for (const auto& [unit, region] : standing)
                       if (region == c.Int(0))
                           return int64_t(unit);
                   return int64_t(-1);
               });
        Answer(SLOT_UNIT_IS_IN_REGION,
               [this](const ScriptCall& c)
               {
                   auto it = standing.find(int32_t(c.Int(0)));
                   return int64_t(it != standing.end() && it->second == c.Int(1));
               });
        Answer(SLOT_UNIT_IS_DEAD,
               [this](const ScriptCall& c) { return int64_t(dead.count(int32_t(c.Int(0)))); });
        Answer(SLOT_UNIT_GET_SIDE,
               [this](const ScriptCall& c)
               {
                   auto it = side.find(int32_t(c.Int(0)));
                   return int64_t(it == side.end() ? 0 : it->second);
               });
        fake.SetHook(
            SLOT_UNIT_GET_HEALTH, [this](const ScriptCall& c)
            { fake.SetAnswerFloat(SLOT_UNIT_GET_HEALTH, dead.count(int32_t(c.Int(0))) ? 0.0 : 100.0); });
        // A side change is what the game reports back afterwards.
        fake.SetHook(SLOT_UNIT_SET_SIDE,
                     [this](const ScriptCall& c) { side[int32_t(c.Int(0))] = int32_t(c.Int(1)); });
    }

    // The slot answers what the function gives for each call's arguments.
    void Answer(int32_t slot, std::function<int64_t(const ScriptCall&)> answer)
    {
        fake.SetHook(slot, [this, slot, answer](const ScriptCall& c) { fake.SetAnswer(slot, answer(c)); });
    }

    void Frame(int32_t step = 40)
    {
        now += step;
        callbacks->LevelUpdate();
    }
    // Frames of 40 ms for the given game time.
    void Run(int32_t ms)
    {
        for (int32_t t = 0; t < ms; t += 40)
            Frame();
    }
    int32_t Raise(int32_t code, std::vector<int32_t> words)
    {
        words.resize(8, 0);
        return callbacks->LevelEvent(code, words.data());
    }
    // Binds, runs the first frame, then forgets the calls.
    void Start()
    {
        Bind();
        if (HasFatalFailure())
            return;
        Frame();
        fake.Clear();
    }
    // Saves the state, binds the library afresh as a restored game and loads it.
    void SaveAndRestore()
    {
        uint8_t slot[LEVEL_SCRIPT_SAVE_SLOT_BYTES] = {};
        ASSERT_EQ(callbacks->LevelSaveState(slot), slot + LEVEL_SCRIPT_SAVE_SLOT_BYTES);
        fake.SetAnswer(SLOT_RESTORING, 1);
        Bind();
        ASSERT_EQ(callbacks->LevelLoadState(slot), slot + LEVEL_SCRIPT_SAVE_SLOT_BYTES);
    }
    bool Occupied(int32_t region) const
    {
        if (occupied.count(region))
            return true;
        for (const auto& [unit, where] : standing)
            if (where == region)
                return true;
        return false;
    }
    std::vector<const ScriptCall*> Calls(int32_t slot) const
    {
        std::vector<const ScriptCall*> found;
        for (const ScriptCall& c : fake.calls)
            if (c.slot == slot)
                found.push_back(&c);
        return found;
    }
    bool Called(int32_t slot, int64_t first) const
    {
        for (const ScriptCall* c : Calls(slot))
            if (c->Int(0) == first)
                return true;
        return false;
    }
    std::vector<int64_t> FirstArguments(int32_t slot) const
    {
        std::vector<int64_t> firsts;
        for (const ScriptCall* c : Calls(slot))
            firsts.push_back(c->Int(0));
        return firsts;
    }

    static constexpr int32_t SLOT_RESTORING = 307;

    int64_t now = 0;
    std::set<int32_t> occupied;          // regions some player unit stands in
    std::map<int32_t, int32_t> standing; // player units and the region each stands in
    std::set<int32_t> dead;
    std::map<int32_t, int32_t> side;
};
