/*
 * Keeps the game-wide options in one private record that the getters read. Some setters only store
 * their word, while others also copy it to g_UnitOptions or walk the live objects, so that a
 * change reaches units that already exist. The cheat check follows two independent sequences, one
 * on the controller and one on the keyboard, each with its own cursor that lasts between frames;
 * finishing either one sets g_CheatMode.
 */
#include "game/GameOptions.h"

#include "Tessaro3/Core/Input.h"
#include "Tessaro3/Core/Options.h"
#include "game/GameServices.h"
#include "units/AIHandler.h"
#include "units/HLOUnit.h"
#include "units/objects/HLOManager.h"

namespace
{
struct OptionWords
{
    int32_t friendlyDamage = 1;
    int32_t secondUnitOption = 1;
    int32_t thirdUnitOption = 1;
    int32_t cheatOption1 = 0;
    int32_t cheatOption2 = 0;
    int16_t cheatLevelBonus = 0;
    int32_t cheatOption4 = 0;
};

OptionWords s_Options;

constexpr int32_t SCREEN_MAIN_MENU_ID = 2;
constexpr int32_t KEY_LEFT_SHIFT = 42;

// Ten controller buttons (0 to 27), ended by a negative entry.
const int32_t CHEAT_BUTTONS[] = {4, 5, 4, 5, 0, 1, 2, 3, 6, 7, -1};

// Seven scan codes, stored combined with the mask: Q U I L L O N.
constexpr int32_t CHEAT_KEY_MASK = 0x5A;
const int32_t CHEAT_KEYS[7] = {16 ^ CHEAT_KEY_MASK, 22 ^ CHEAT_KEY_MASK, 23 ^ CHEAT_KEY_MASK,
                               38 ^ CHEAT_KEY_MASK, 38 ^ CHEAT_KEY_MASK, 24 ^ CHEAT_KEY_MASK,
                               49 ^ CHEAT_KEY_MASK};

// Each cursor is the index of the next entry expected, so 0 means that nothing has been matched
// yet.
int32_t s_ButtonCursor = 0;
int32_t s_KeyCursor = 0;

void FollowButtons()
{
    if (g_JoystickCount <= 0)
        return;
    // Buttons are tried from index 0 up, so when two go down in one frame the lower index is the
    // one that counts.
    for (int32_t button = 0; button < JOYSTICK_INPUTS; ++button)
    {
        if (!(g_JoystickInputs[0][button].flags & JOYFLAG_WENT_DOWN))
            continue;
        // Only the first button that went down this frame counts; a wrong one
        // starts the sequence over without being tried as its first entry.
        if (button == CHEAT_BUTTONS[s_ButtonCursor])
        {
            ++s_ButtonCursor;
            // The negative entry marks the end: after the tenth right button the cursor is 10 and
            // reads -1. It must go back to 0 here, since no button index could ever match that
            // entry.
            if (CHEAT_BUTTONS[s_ButtonCursor] < 0)
            {
                s_ButtonCursor = 0;
                g_CheatMode = 1;
            }
        }
        else
            s_ButtonCursor = 0;
        return;
    }
}

void FollowKeys()
{
    // Left shift has to stay down for the whole sequence; letting go in any frame loses the
    // progress made.
    if (!KeyDown(KEY_LEFT_SHIFT))
    {
        s_KeyCursor = 0;
        return;
    }
    // Applying the mask a second time gives the scan code back: 16 is stored as 74, and 74 ^ 0x5A
    // is 16 again. Unlike a wrong button, a wrong key leaves the cursor where it is.
    if (KeyPressed(CHEAT_KEYS[s_KeyCursor] ^ CHEAT_KEY_MASK))
    {
        if (++s_KeyCursor == 7)
        {
            s_KeyCursor = 0;
            g_CheatMode = 1;
        }
    }
}
} // namespace

int32_t getFriendlyDamage()
{
    return s_Options.friendlyDamage;
}

void setFriendlyDamage(int32_t value)
{
    s_Options.friendlyDamage = value;
    g_UnitOptions.friendlyDamage = value;
    // Without an object manager there are no units to walk, and only the two option words change.
    if (!g_pHLOManager)
        return;
    g_pHLOManager->ForEachHLO(
        -1,
        [](CHLO* object, void* context) -> int32_t
        {
            if (!object->IsUnit())
                return 0;
            auto* unit = static_cast<CHLOUnit*>(object);
            // Units of the local side and of sides not hostile to it go on to the change; hostile
            // ones keep their immunity as it is.
            if (unit->side != LocalSide && IsSideHostile(unit->side, int8_t(LocalSide)))
                return 0;
            // The immunity is the option turned round: value 1 gives immunity 0, and any other
            // value gives 1. The context points at this call's own parameter, so it must not be
            // kept after the walk.
            unit->SetDamageImmune(*static_cast<int32_t*>(context) == 1 ? 0 : 1);
            return 0;
        },
        &value, 1);
}

int32_t getSecondUnitOption()
{
    return s_Options.secondUnitOption;
}

void setSecondUnitOption(int32_t value)
{
    s_Options.secondUnitOption = value;
    // The AI handler takes the flag when there is one; otherwise it is written straight to the
    // unit options. Only the value 1 counts as on, so a 2 is stored as 2 but passed on as 0.
    if (g_pAIHandler)
        g_pAIHandler->SetOtherSidesAIFlag(value == 1 ? 1 : 0);
    else
        g_UnitOptions.otherSidesAI = value == 1 ? 1 : 0;
    // Switching the option off also makes the soldiers of sides 0 to 2 drop the targets they
    // already hold; switching it on needs no such walk.
    if (value == 1 || !g_pHLOManager)
        return;
    for (int32_t side = 0; side < 3; ++side)
        g_pHLOManager->ForEachActive(side, HLOTYPE_GRUNT,
                                     [](CHLO* object)
                                     {
                                         auto* unit = static_cast<CHLOUnit*>(object);
                                         unit->engageTarget = nullptr;
                                         unit->ForgetTargets();
                                     });
}

int32_t getThirdUnitOption()
{
    return s_Options.thirdUnitOption;
}

int32_t getCheatOption1()
{
    return s_Options.cheatOption1;
}

void setCheatOption1(int32_t value)
{
    s_Options.cheatOption1 = value;
}

int32_t getCheatOption2()
{
    return s_Options.cheatOption2;
}

void setCheatOption2(int32_t value)
{
    s_Options.cheatOption2 = value;
}

int32_t getCheatOption4()
{
    return s_Options.cheatOption4;
}

void setCheatOption4(int32_t value)
{
    s_Options.cheatOption4 = value;
    g_UnitOptions.cheatOption4 = value;
}

int16_t getCheatLevelBonus()
{
    return s_Options.cheatLevelBonus;
}

void setCheatLevelBonus(int16_t value)
{
    s_Options.cheatLevelBonus = value;
    g_UnitOptions.cheatLevelBonus = value;
}

int32_t checkCheatModeSequence()
{
    // The cursors are left alone on other screens, so a half-entered button sequence can go on
    // when the main menu shows again.
    if (g_CurrentScreenId == SCREEN_MAIN_MENU_ID && !g_CheatMode)
    {
        FollowButtons();
        FollowKeys();
    }
    return g_CheatMode;
}
