#include "Screens/MessageMenus.h"

#include "Screens/FlowMenus.h"
#include "Screens/FrontEnd.h"
#include "Screens/MenuInput.h"
#include "Screens/ScreenSwitch.h"
#include "render/text/OrvaneMenu.h"
#include "render/text/TextRender.h"

namespace
{
constexpr int32_t QUESTION_FIRST = 26;
constexpr int32_t QUESTION_LAST = 40;

const uint32_t s_Titles[QUESTION_LAST - QUESTION_FIRST + 1] = {
    0, 0,           0x56CA8EE9u, 0x96347F37u, 0xFD08B1E6u, 0x56CA8EE9u, 0xAAA1C8F3u, 0x6553AF95u,
    0, 0x7EE62761u, 0x83B199AEu, 0xDED68828u, 0x345FA1BAu, 0xAAA1C8F3u, 0x58BE158Eu,
};

// The screen after a result screen's question: failed, completed or pause.
int32_t BackToResultScreen()
{
    return 20;
}
} // namespace

uint32_t yesNoTitle(int32_t id)
{
    if (id < QUESTION_FIRST || id > QUESTION_LAST)
        return 0;
    return s_Titles[id - QUESTION_FIRST];
}

// The message box.
bool CMessageMenu::Allocate()
{
    return AllocateItems(8, 3);
}

void CMessageMenu::SetMessage(MessageCallback first, MessageCallback second, MessageCallback third,
                              uint32_t firstText, uint32_t secondText, uint32_t thirdText,
                              uint32_t messageText, int16_t defaultIndex)
{
    m_Callbacks[0] = first;
    m_Callbacks[1] = second;
    m_Callbacks[2] = third;
    m_AnswerTexts[0] = firstText;
    m_AnswerTexts[1] = secondText;
    m_AnswerTexts[2] = thirdText;
    m_DefaultIndex = defaultIndex;
    m_pMessage = MenuText(messageText);
}

bool CMessageMenu::Setup()
{
    ItemDef defs[3];
    int32_t count = 0;
    for (int32_t slot = 0; slot < 3; ++slot)
    {
        m_AnswerIds[slot] = 0;
        if (!m_AnswerTexts[slot])
            continue;
        m_AnswerIds[slot] = int16_t(2001 + count);
        defs[count++] = {m_AnswerIds[slot], m_AnswerTexts[slot], m_AnswerTexts[slot], 0x880};
    }
    SetupItems(defs, count, 2004, 3, 1, 0, 1);
    COrvaneMenu* menu = GetWidget();
    if (!menu)
        return true;
    int32_t cell = int32_t(getMenuItemHeight());
    menu->SetArea(int16_t(areaLeft), int16_t(areaTop + 5.0f * float(cell)), int16_t(innerRight - innerLeft),
                  int16_t(contentBottom - contentTop - 5 * cell));
    m_MessageRect = {int32_t(areaLeft), int32_t(areaTop), int32_t(areaLeft) + 256,
                     int32_t(areaTop) + 5 * cell - 6};
    menu->SelectFirstEnabled();
    for (int16_t i = 0; i < m_DefaultIndex; ++i)
        menu->SelectNext();
    return true;
}

void CMessageMenu::SelectDefaultItem()
{
    if (COrvaneMenu* menu = GetWidget())
    {
        menu->SelectFirstEnabled();
        menu->SelectNext();
    }
}

int32_t CMessageMenu::Process()
{
    COrvaneMenu* menu = GetWidget();
    int32_t chosen = menu ? menu->Update() : 0;
    for (int32_t slot = 0; slot < 3; ++slot)
        if (chosen && chosen == m_AnswerIds[slot] && m_Callbacks[slot])
            return m_Callbacks[slot]();
    return 0;
}

void CMessageMenu::Render()
{
    CMenuScreen::Render();
    CTextRender* font = g_MenuContext.mediumFont;
    if (!font || !m_pMessage)
        return;
    TextBox box{m_MessageRect.left + 6, m_MessageRect.top, m_MessageRect.right, m_MessageRect.bottom};
    font->SetColour(0xFFFFFFFFu);
    font->DrawTextBox(m_pMessage, &box, 12, 0, 1, nullptr, 0, nullptr, -1);
}

// The yes/no questions.
bool CYesNoMenu::Allocate()
{
    return AllocateItems(8, 2);
}

bool CYesNoMenu::Setup()
{
    const ItemDef defs[2] = {{5301, TEXT_YES, 0, 0x880}, {5302, TEXT_NO, 0, 0x880}};
    SetupItems(defs, 2, 5303, 0, 1, 0, 1);
    return true;
}

void CYesNoMenu::Enter()
{
    Setup();
    COrvaneMenu* menu = GetWidget();
    if (!menu)
        return;
    menu->SelectFirstEnabled();
    int32_t previous = g_PreviousScreenId;
    if (previous == 28 || (previous == 22 && g_CurrentScreenId == 35))
        menu->SelectNext();
}

int32_t CYesNoMenu::Process()
{
    COrvaneMenu* menu = GetWidget();
    int32_t chosen = menu ? menu->Update() : 0;
    int32_t result = 0;
    if (menuBackPressed(0))
        result = yesNoAnswerNo();
    if (chosen == 5301)
        result = yesNoAnswerYes();
    else if (chosen == 5302)
        result = yesNoAnswerNo();
    return CDelayScreen::Start(result);
}

void CYesNoMenu::Render()
{
    CMenuScreen::Render();
    if (uint32_t title = yesNoTitle(g_CurrentScreenId))
        DrawTitleText(title);
}

int32_t yesNoAnswerYes()
{
    int32_t result = 0;
    switch (g_CurrentScreenId)
    {
    case 26:
        goToScreen(15);
        break;
    case 27:
        goToScreen(14);
        break;
    case 32:
    case 39:
        result = SCREEN_RESULT_QUIT;
        break;
    case 33:
        result = resetMenuFlow();
        break;
    default:
        break;
    }
    return CDelayScreen::Start(result);
}

int32_t yesNoAnswerNo()
{
    int32_t result = 0;
    switch (g_CurrentScreenId)
    {
    case 26:
    case 28:
        goToScreen(15);
        break;
    case 27:
    case 34:
        goToScreen(14);
        break;
    case 29:
    case 31:
        goToScreen(7);
        break;
    case 30:
        goToScreen(1);
        break;
    case 32:
        goToScreen(SCREEN_MAIN_MENU);
        break;
    case 33:
    case 35:
        goToScreen(BackToResultScreen());
        break;
    case 36:
    case 40:
        goToScreen(11);
        break;
    case 37:
        goToScreen(13);
        break;
    case 39:
        if (g_PreviousScreenId == 24)
            goToScreen(24);
        else
            goToScreen(g_CurrentScreenId == 39 && g_PreviousScreenId != 20 ? SCREEN_MAIN_MENU : 20);
        break;
    default:
        break;
    }
    return CDelayScreen::Start(result);
}
