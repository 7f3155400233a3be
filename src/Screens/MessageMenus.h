#pragma once
// The two screens that ask the user: the message box (a caller's text with up
// to three answers, each calling back) and the yes/no questions 26 to 40.

#include "Screens/MenuScreen.h"

#include <cstddef>

class CGame;
class CMission;
class CMenuItem;

using MessageCallback = int32_t (*)();

constexpr uint32_t TEXT_YES = 0x017E33D4u;
constexpr uint32_t TEXT_NO = 0x0001F3F3u;
constexpr uint32_t TEXT_OK = 0x000128A8u;

class CMessageMenu final : public CMenuScreen
{
public:
    bool Allocate() override;
    bool Setup() override;
    int32_t Process() override;
    void Render() override;
    void SelectDefaultItem() override;
    void Enter() override { Setup(); }
    uint32_t GetLeftHint() override { return 0; }

    void SetMessage(MessageCallback first, MessageCallback second, MessageCallback third, uint32_t firstText,
                    uint32_t secondText, uint32_t thirdText, uint32_t messageText, int16_t defaultIndex);
    const char16_t* GetMessageText() const { return m_pMessage; }
    ScreenRect m_MessageRect{};

private:
    MessageCallback m_Callbacks[3] = {};
    uint32_t m_AnswerTexts[3] = {};
    int16_t m_AnswerIds[3] = {};
    int16_t m_DefaultIndex = 0;
    const char16_t* m_pMessage = nullptr;
};

class CYesNoMenu final : public CMenuScreen
{
public:
    bool Allocate() override;
    bool Setup() override;
    int32_t Process() override;
    void Render() override;
    void SelectDefaultItem() override {}
    void Enter() override;
};

// The actions of the current question; both end through the delay screen.
int32_t yesNoAnswerYes();
int32_t yesNoAnswerNo();
// The title of a question, 0 for none.
uint32_t yesNoTitle(int32_t id);
// The title question id shows, written to out; 0 when it shows none. Question
// 38 names the current profile, question 37 the mission the mission list chose.
int32_t yesNoTitleText(int32_t id, char16_t* out, size_t size);
// The save-game screen's selected entry, whose edit text is the save name;
// null when it has none.
CMenuItem* getSelectedSaveGameItem();
// The message of question 38: the format's first "%s" (or "%S") becomes the
// name; at most size - 1 units are written and the text always ends.
void formatWithName(char16_t* out, size_t size, const char16_t* format, const char16_t* name);
// The same with the first count "%s" (or "%S") taking the names in order
// (a null name adds nothing); later ones stay as they stand.
void formatWithNames(char16_t* out, size_t size, const char16_t* format, const char16_t* const* names,
                     int32_t count);

// What the questions reach above the menus. The start-up installs them; until
// then there is no game or mission to act on, no profile is read or written,
// no level script is bound and the menus run in the front end.
struct QuestionCalls
{
    CGame* (*game)();
    CMission* (*mission)();
    // The current profile from its file (by its name) or into it; 1 or 0.
    int32_t (*loadProfile)();
    int32_t (*saveProfile)();
    const char16_t* (*profileName)();
    int32_t (*levelScriptBound)();
};
extern QuestionCalls g_QuestionCalls;
// The mission the menus act on (through g_QuestionCalls); never null.
CMission& menuMission();
// 1 when the profile options screen was left through its save item (the
// answer to question 31 then goes back there).
extern uint8_t g_ProfileOptionsReturnMarker;
