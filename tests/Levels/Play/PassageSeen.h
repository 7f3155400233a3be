#pragma once
// What the test player (support/play/Player.h) sees from a mission's
// success screen on to what follows it: the screens in the order they came,
// the movies, and the squad's record as the soldier review shows it.

#include "support/play/Player.h"

#include "Screens/ingame/MissionMenu.h"
#include "game/mission/MissionSequence.h"
#include "units/soldier/HLOGrunt.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// What the player saw from the success screen on to the next stage.
struct Passage
{
    // The screens shown, each once in the order they came.
    std::vector<int32_t> screens;
    // The campaign's entries shown as movies.
    std::vector<std::string> movies;
    // The soldiers the squad's record showed, and each one's record: his
    // missions, and his seconds in the mission just played.
    struct Record
    {
        int32_t missions = 0;
        uint32_t seconds = 0;
    };
    std::map<HLOID, Record> records;

    bool Saw(int32_t screen) const
    {
        for (int32_t shown : screens)
            if (shown == screen)
                return true;
        return false;
    }
    // The first screen shows before the second.
    bool SawBefore(int32_t first, int32_t second) const
    {
        for (int32_t shown : screens)
        {
            if (shown == first)
                return Saw(second);
            if (shown == second)
                return false;
        }
        return false;
    }
    std::string Screens() const
    {
        std::string text;
        for (int32_t shown : screens)
            text += std::to_string(shown) + " ";
        return text;
    }
};

// On the success screen, "continue" and on through what follows as a
// person goes through it (CPlayer::ContinueFromSuccess), what he sees on
// the way noted each frame; whether the next stage runs.
inline bool ContinueWatching(CPlayer& player, Passage& seen)
{
    seen.screens.push_back(g_CurrentScreenId);
    player.onFrame = [&seen]
    {
        const int32_t screen = AppState == APPSTATE_MOVIE ? -1 : g_CurrentScreenId;
        if (screen >= 0 && !seen.Saw(screen))
            seen.screens.push_back(screen);
        const char* entry = g_pMissionSequence->GetEntryName();
        if (AppState == APPSTATE_MOVIE && entry && (seen.movies.empty() || seen.movies.back() != entry))
            seen.movies.push_back(entry);
        CHLOGrunt* shown = g_CurrentScreenId == SCREEN_SOLDIER_REVIEW ? CStatsPanelScreen::ShownSoldier()
                                                                      : nullptr;
        SoldierFigures figures = {};
        if (!shown || !g_ReviewCalls.figures || !g_ReviewCalls.figures(&figures))
            return;
        ServiceRecord record = {};
        reviewServiceRecord(shown, &record);
        seen.records[shown->id] = {record.missions, figures.mission[8] / 1000};
    };
    const bool on = player.ContinueFromSuccess();
    player.onFrame = nullptr;
    return on;
}

// After the campaign's last mission: the squad's record, the question of
// the profile (a "no" goes on), the closing movie and the front end's main
// menu; no mission after it.
inline void ExpectTheCampaignEnded(const Passage& seen)
{
    EXPECT_TRUE(CPlayer::StillMenu(SCREEN_MAIN_MENU)) << seen.Screens();
    EXPECT_TRUE(seen.SawBefore(SCREEN_SOLDIER_REVIEW, CPlayer::QUESTION_LEAVE_WITH_PROFILE)) << seen.Screens();
    EXPECT_FALSE(seen.Saw(SCREEN_BRIEFING)) << "no mission after the last; " << seen.Screens();
    EXPECT_FALSE(seen.records.empty()) << "the squad's record after the last mission";
    ASSERT_FALSE(seen.movies.empty()) << "the closing movie";
    EXPECT_EQ(seen.movies.back(), "FOU") << "the closing movie";
}
