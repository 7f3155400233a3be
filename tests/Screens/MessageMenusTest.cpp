#include "Screens/MessageMenus.h"
#include "Screens/FlowMenus.h"
#include "Screens/ingame/InGameMenus.h"
#include "Screens/ingame/PauseResultMenus.h"
#include "Screens/options/MenuProfile.h"
#include "Tessaro3/Core/files/Files.h"
#include "game/Game.h"
#include "game/GameServices.h"
#include "game/UserFolder.h"
#include "game/mission/Mission.h"
#include "game/mission/MissionSequence.h"
#include "platform/module/Module.h"
#include "render/text/MenuItem.h"
#include "support/TestLocale.h"
#include "support/demo/MenuDriver.h"
#include "support/files/PrivateFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::vector<std::string> s_Calls;

struct RecordingMission : CMission
{
    void Reset() override
    {
        s_Calls.push_back("Reset");
        CMission::Reset();
    }
    void LeaveMissionEnd(int32_t toProfile) override
    {
        s_Calls.push_back("LeaveMissionEnd " + std::to_string(toProfile));
    }
};

struct RecordingGame : CGame
{
    int32_t SaveGame(const char* name, int32_t messageOnly) override
    {
        s_Calls.push_back(std::string("SaveGame ") + name + " " + std::to_string(messageOnly));
        folder = GetWorkDirectory();
        return answer;
    }
    int32_t answer = 1;
    std::string folder;
};

struct RecordingSequence : CMissionSequence
{
    void Advance() override { s_Calls.push_back("Advance"); }
    void Restart(int32_t byStep) override { s_Calls.push_back("Restart " + std::to_string(byStep)); }
    void RequestLoad() override { s_Calls.push_back("RequestLoad"); }
    int32_t SelectByName(const char* name, int32_t) override
    {
        s_Calls.push_back(std::string("SelectByName ") + name);
        return 1;
    }
};

struct RecordingProfile : CMenuProfileLink
{
    void StoreProfile() override { s_Calls.push_back("StoreProfile"); }
};

RecordingMission s_Mission;
RecordingGame s_Game;
int32_t s_ProfileAnswer = 1;
int32_t s_ScriptBound = 0;
int32_t s_InFrontEnd = 1;

class MessageMenusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedCalls = g_QuestionCalls;
        savedFrontEnd = g_pfnMenusInFrontEnd;
        savedSequence = g_pMissionSequence;
        savedProfile = g_pMenuProfile;
        g_pMissionSequence = &sequence;
        g_pMenuProfile = &profile;
        g_QuestionCalls.game = [] { return static_cast<CGame*>(&s_Game); };
        g_QuestionCalls.mission = [] { return static_cast<CMission*>(&s_Mission); };
        g_QuestionCalls.loadProfile = []
        {
            s_Calls.push_back("LoadProfile");
            return s_ProfileAnswer;
        };
        g_QuestionCalls.saveProfile = []
        {
            s_Calls.push_back("SaveProfile");
            return s_ProfileAnswer;
        };
        g_QuestionCalls.profileName = []() -> const char16_t* { return u"Ann"; };
        g_QuestionCalls.levelScriptBound = [] { return s_ScriptBound; };
        g_pfnMenusInFrontEnd = [] { return s_InFrontEnd; };
        s_Calls.clear();
        s_Mission = RecordingMission();
        s_Game.answer = 1;
        s_ProfileAnswer = 1;
        s_ScriptBound = 0;
        s_InFrontEnd = 1;
        g_ProfileOptionsReturnMarker = 0;
    }
    void TearDown() override
    {
        g_QuestionCalls = savedCalls;
        g_pfnMenusInFrontEnd = savedFrontEnd;
        g_pMissionSequence = savedSequence;
        g_pMenuProfile = savedProfile;
        setMenuFlow(0);
        setMenuReturnScreen(0);
    }
    struct Outcome
    {
        int32_t screen; // the screen current after the answer
        int32_t result; // the result the delay screen holds (0: none)
    };
    // Asks question id coming from screen previous and answers it.
    Outcome Answer(int32_t previous, int32_t id, bool yes)
    {
        goToScreen(previous);
        goToScreen(id);
        CDelayScreen* delay = static_cast<CDelayScreen*>(getMenuScreen(SCREEN_DELAY));
        delay->m_Result = 0;
        EXPECT_EQ(yes ? yesNoAnswerYes() : yesNoAnswerNo(), 0);
        return {getCurrentScreen(), getCurrentScreen() == SCREEN_DELAY ? delay->m_Result : 0};
    }

    MenuDriver menus;
    RecordingSequence sequence;
    RecordingProfile profile;
    QuestionCalls savedCalls{};
    FrontEndTest savedFrontEnd = nullptr;
    CMissionSequence* savedSequence = nullptr;
    CMenuProfileLink* savedProfile = nullptr;
};
} // namespace

TEST_F(MessageMenusTest, TheCampaignQuestionsActOnTheSequenceAndTheMission)
{
    struct Case
    {
        const char* what;
        int32_t previous, id;
        bool yes;
        int32_t scriptBound;
        int32_t screen, result;
        std::vector<std::string> calls;
        int32_t replay, singleMission;
    };
    const Case cases[] = {
        {"35 restart with a script", 20, 35, true, 1, SCREEN_DELAY, 2, {"Restart 0", "Reset"}, 1, 0},
        {"35 restart without one", 20, 35, true, 0, SCREEN_DELAY, 2, {"RequestLoad", "Reset"}, 1, 0},
        {"36 skip the level", 11, 36, true, 0, SCREEN_DELAY, 2, {"Advance", "Reset"}, 0, 0},
        {"36 no", 11, 36, false, 0, 11, 0, {}, 0, 0},
        {"37 play the chosen mission", 13, 37, true, 0, SCREEN_DELAY, 2, {"SelectByName ", "Reset"}, 0, 1},
        {"37 no", 13, 37, false, 0, 13, 0, {}, 0, 0},
        {"38 yes keeps the results", 24, 38, true, 0, 38, 0, {"LeaveMissionEnd 1"}, 0, 0},
        {"38 no leaves them", 24, 38, false, 0, SCREEN_DELAY, 2, {"LeaveMissionEnd 0"}, 0, 0},
        {"40 attract movies", 51, 40, true, 0, SCREEN_DELAY, 2, {"SelectByName AMODE"}, 0, 0},
        {"40 no", 51, 40, false, 0, 11, 0, {}, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        s_Calls.clear();
        s_Mission.m_Replay = c.yes && c.id == 36 ? 1 : 0;
        s_Mission.m_SingleMission = 0;
        s_ScriptBound = c.scriptBound;
        sequence.m_FrontEndReturn = 0;
        Outcome outcome = Answer(c.previous, c.id, c.yes);
        EXPECT_EQ(outcome.screen, c.screen);
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(s_Calls, c.calls);
        EXPECT_EQ(s_Mission.m_Replay, c.replay);
        EXPECT_EQ(s_Mission.m_SingleMission, c.singleMission);
        EXPECT_EQ(sequence.m_FrontEndReturn, c.id == 40 && c.yes ? 1 : 0);
    }
}

// A mission the pack lacks, chosen from the mission list, is told on the
// message screen instead of started; OK leads back to the list.
TEST_F(MessageMenusTest, AMissionThePackLacksIsToldAndTheListComesBack)
{
    PrivateFolder plugins{"messageplugins", "Q2_MESSAGE_TEST_PLUGINS"};
    const std::string savedPlugins = GetPluginFolder();
    SetPluginFolder(plugins.Path().c_str());
    for (int32_t i = 0; i < CAMPAIGN_ENTRY_COUNT; ++i)
        if (std::string(CampaignSequenceTable[i].name) == "Tarvel01.dll")
            sequence.m_Current = i;
    s_Calls.clear();
    s_Mission.m_SingleMission = 0;
    const Outcome outcome = Answer(13, 37, true);
    EXPECT_EQ(outcome.screen, SCREEN_MESSAGE);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(s_Calls, std::vector<std::string>{"SelectByName "});
    EXPECT_EQ(s_Mission.m_SingleMission, 0);
    EXPECT_EQ(sequence.GetEntryKind(), ENTRY_KIND_FRONT_END);
    menus.Settle();
    EXPECT_EQ(menus.Choose(2001), 0);
    EXPECT_EQ(getCurrentScreen(), 13);
    SetPluginFolder(savedPlugins.c_str());
}

TEST_F(MessageMenusTest, NoOnAResultQuestionGoesBackToTheScreenOfTheMissionState)
{
    for (int32_t id : {33, 35})
    {
        const std::pair<int32_t, int32_t> states[] = {{0, 20}, {1, 22}, {2, 23}};
        for (auto [state, screen] : states)
        {
            SCOPED_TRACE(std::to_string(id) + " state " + std::to_string(state));
            s_Mission.m_State = state;
            EXPECT_EQ(Answer(20, id, false).screen, screen);
        }
    }
    // Quitting from the pause screen goes back there, from the front end to
    // the main menu, from the completed screen to it.
    s_InFrontEnd = 0;
    EXPECT_EQ(Answer(20, 39, false).screen, 20);
    s_InFrontEnd = 1;
    EXPECT_EQ(Answer(2, 39, false).screen, SCREEN_MAIN_MENU);
    EXPECT_EQ(Answer(24, 39, false).screen, 24);
}

TEST_F(MessageMenusTest, SavingAGameWritesTheSelectedNameInTheUserFolder)
{
    PrivateFolder data{"messagemenus", "XDG_DATA_HOME"};
    ASSERT_EQ(initUserFolder(), 1);
    // The save-game screen's selected entry carries the name being edited.
    char name[32] = "Bridge";
    CMenuItem entry;
    entry.Setup(5201, 0, 0, 0, 0x840, 0, 0, nullptr, 0, nullptr, 15);
    entry.InitEdit();
    entry.SetEditBuffer(name, 31, 200);
    COrvaneMenu saveList(nullptr, nullptr, 0);
    ASSERT_EQ(saveList.CreateMenuItems(1), 1);
    ASSERT_EQ(saveList.AddItem(&entry), 0);
    saveList.CountEntry(&entry);
    saveList.SelectFirstEnabled();
    struct Lend // the stand-in save screen shows this list while the test runs
    {
        CMenuScreen* screen;
        COrvaneMenu* own;
        ~Lend() { screen->widget = own; }
    } lend{getMenuScreen(15), getMenuScreen(15)->widget};
    lend.screen->widget = &saveList;
    ASSERT_EQ(getSelectedSaveGameItem(), &entry);

    // While the mission runs the save is counted and the pause screen follows.
    // (The question is asked from the pause screen here: entering the save
    // screen would fill its own list again.)
    Outcome outcome = Answer(20, 28, true);
    EXPECT_EQ(s_Calls, std::vector<std::string>{"SaveGame Bridge 0"});
    EXPECT_EQ(s_Game.folder, std::string(GetUserFolder()) + "/");
    EXPECT_NE(std::string(GetWorkDirectory()), s_Game.folder);
    EXPECT_EQ(outcome.screen, 20);
    EXPECT_EQ(s_Mission.m_SavesMade, 1);

    // After the mission ended: the completed screen's own list, nothing counted.
    s_Mission.m_State = 2;
    EXPECT_EQ(Answer(20, 28, true).screen, 24);
    EXPECT_EQ(s_Mission.m_SavesMade, 1);

    // A save that fails leaves the question up.
    s_Game.answer = 0;
    s_Calls.clear();
    EXPECT_EQ(Answer(20, 28, true).screen, 28);
    EXPECT_EQ(s_Calls.size(), 1u);
    EXPECT_EQ(Answer(20, 28, false).screen, 15);

    // No name: nothing is written.
    name[0] = 0;
    ASSERT_EQ(saveList.CreateMenuItems(1), 1);
    ASSERT_EQ(saveList.AddItem(&entry), 0);
    saveList.CountEntry(&entry);
    saveList.SelectFirstEnabled();
    ASSERT_EQ(getSelectedSaveGameItem(), &entry);
    s_Calls.clear();
    EXPECT_EQ(Answer(20, 28, true).screen, 28);
    EXPECT_TRUE(s_Calls.empty());
}

TEST_F(MessageMenusTest, TheProfileQuestionsLoadAndSaveTheCurrentProfile)
{
    // Reading it in the new-campaign flow returns where the flow asked.
    setMenuFlow(4);
    setMenuReturnScreen(SCREEN_DIFFICULTY);
    EXPECT_EQ(Answer(1, 30, true).screen, SCREEN_DIFFICULTY);
    // Elsewhere, and for a profile that cannot be read in any flow, the
    // message box answers; its answer goes back to the list.
    struct Case
    {
        int32_t flow;
        int32_t read;
    };
    for (const Case& c : {Case{1, 1}, Case{0, 1}, Case{1, 0}, Case{4, 0}})
    {
        SCOPED_TRACE(c.flow * 10 + c.read);
        setMenuFlow(c.flow);
        s_ProfileAnswer = c.read;
        EXPECT_EQ(Answer(1, 30, true).screen, SCREEN_MESSAGE);
        CMessageMenu* box = static_cast<CMessageMenu*>(getMenuScreen(SCREEN_MESSAGE));
        EXPECT_EQ(box->GetMessageText(), MenuText(0x982A70B9u));
        menus.Settle();
        EXPECT_EQ(menus.Widget()->GetSelectedId(), 2001);
        EXPECT_EQ(menus.Choose(2001), 0);
        EXPECT_EQ(getCurrentScreen(), SCREEN_PROFILE);
    }
    s_ProfileAnswer = 0;
    EXPECT_EQ(Answer(5, 30, false).screen, SCREEN_PROFILE);

    // Saving: a failure is told on the message screen, whose OK goes back to
    // the profile options; success stores the profile and goes back to the
    // options it came from.
    s_Calls.clear();
    EXPECT_EQ(Answer(7, 31, true).screen, SCREEN_MESSAGE);
    EXPECT_EQ(s_Calls, std::vector<std::string>{"SaveProfile"});
    EXPECT_EQ(static_cast<CMessageMenu*>(getMenuScreen(SCREEN_MESSAGE))->GetMessageText(),
              MenuText(0x6BCB99A8u));
    menus.Settle();
    EXPECT_EQ(menus.Choose(2001), 0);
    EXPECT_EQ(getCurrentScreen(), 7);
    s_ProfileAnswer = 1;
    s_Calls.clear();
    EXPECT_EQ(Answer(7, 31, true).screen, SCREEN_OPTIONS);
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"SaveProfile", "StoreProfile"}));
    s_InFrontEnd = 0;
    EXPECT_EQ(Answer(7, 31, true).screen, 6);
    g_ProfileOptionsReturnMarker = 1;
    EXPECT_EQ(Answer(7, 31, true).screen, 7);
    EXPECT_EQ(Answer(7, 31, false).screen, 7);
}

TEST_F(MessageMenusTest, TheLeaveQuestionNamesTheProfile)
{
    char16_t text[16];
    formatWithName(text, 16, u"Keep %s's men?", u"Ann");
    EXPECT_EQ(std::u16string(text), u"Keep Ann's men?");
    // Only the first "%s" takes the name; no other directive reads anything.
    formatWithName(text, 16, u"%S %s %d", u"Bo");
    EXPECT_EQ(std::u16string(text), u"Bo %s %d");
    // A long text is cut and still ends.
    formatWithName(text, 8, u"%s and more", u"Annabelle");
    EXPECT_EQ(std::u16string(text), u"Annabel");
    formatWithName(text, 16, nullptr, nullptr);
    EXPECT_EQ(std::u16string(text), u"");

    // The question itself draws with the title of the profile's name.
    goToScreen(24);
    goToScreen(38);
    menus.Settle();
    EXPECT_EQ(getCurrentScreen(), 38);
    EXPECT_EQ(menus.Widget()->GetSelectedId(), 5301);
}

TEST_F(MessageMenusTest, ThePlayQuestionNamesTheMissionTheListChose)
{
    TestLocale locale("playquestion",
                      std::vector<std::pair<uint32_t, std::u16string>>{{0xDED68828u, u"Play %s?"},
                                                                       {0x81F82BEBu, u"Mission 3"},
                                                                       {0x56CA8EE9u, u"Save the game?"}});
    goToScreen(SCREEN_MISSION_LIST);
    menus.Settle();
    EXPECT_EQ(menus.Choose(4102), 0);
    ASSERT_EQ(getCurrentScreen(), 37);
    char16_t text[64];
    ASSERT_EQ(yesNoTitleText(37, text, 64), 1);
    EXPECT_EQ(std::u16string(text), u"Play Mission 3?");
    // The other questions keep their titles; some show none.
    ASSERT_EQ(yesNoTitleText(28, text, 64), 1);
    EXPECT_EQ(std::u16string(text), u"Save the game?");
    EXPECT_EQ(yesNoTitleText(26, text, 64), 0);
}

TEST_F(MessageMenusTest, AQuestionInALevelPausesTheGameButNotTheMenusClock)
{
    // In the front end the game keeps running.
    goToScreen(2);
    goToScreen(33);
    menus.Settle();
    EXPECT_EQ(IsMoviePlaying(), 0);
    EXPECT_NE(g_pGameClock->m_Running, 0);

    s_InFrontEnd = 0;
    goToScreen(20);
    goToScreen(33);
    menus.Settle();
    EXPECT_EQ(IsMoviePlaying(), 1);
    EXPECT_EQ(g_pGameClock->m_Running, 0);
    // The fades run on the real clock, which the question leaves running.
    EXPECT_NE(g_pInterfaceClock->m_Running, 0);
    EXPECT_EQ(g_FadeInPending, 0);
}
