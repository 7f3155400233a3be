/*
 * Fills the call table through which saving and loading reach the level script, the language
 * variant, the profile and the screens. The calls look up their globals when they run, not when
 * they are installed, so a level or profile that changes later is still the one used. Where the
 * script, profile or message box is absent, the calls fall back to 0, an unmoved cursor or no
 * action.
 */
#include "app/links/GameSaveLink.h"

#include "Screens/FlowMenus.h"
#include "Screens/FrontEnd.h"
#include "Screens/MenuRegistry.h"
#include "Screens/MessageMenus.h"
#include "app/GameSystem.h"
#include "app/Loader.h"
#include "app/ProfileSettings.h"
#include "game/Game.h"
#include "render/screen/ScreenEffects.h"
#include "render/text/Locale.h"
#include "script/LevelScriptInterface.h"

static_assert(int32_t(CGame::SCRIPT_STATE_SLOT) == int32_t(LEVEL_SCRIPT_SAVE_SLOT_BYTES),
              "the saved game keeps the level script's slot whole");

namespace
{
constexpr uint32_t TEXT_OTHER_VERSION = 0x45B4C354u;
constexpr int32_t SCREEN_LOAD = 14;

int32_t BackToLoadScreen()
{
    goToScreen(SCREEN_LOAD);
    return 1;
}
} // namespace

void installGameSaveLink()
{
    // The entries are matched by position. The save and load calls take the same cursor argument,
    // so a swapped pair could still compile.
    g_GameSaveCalls = {
        [] { return g_pTimedEventList; },
        []
        {
            LevelCallbacks* callbacks = GetLevelCallbacks();
            return callbacks && callbacks->LevelStateSize ? callbacks->LevelStateSize() : 0;
        },
        [](uint8_t* cursor)
        {
            LevelCallbacks* callbacks = GetLevelCallbacks();
            // With no script bound the cursor comes back unmoved, which agrees with the size of 0
            // given above.
            return callbacks && callbacks->LevelSaveState ? callbacks->LevelSaveState(cursor) : cursor;
        },
        [](uint8_t* cursor)
        {
            LevelCallbacks* callbacks = GetLevelCallbacks();
            return callbacks && callbacks->LevelLoadState ? callbacks->LevelLoadState(cursor) : cursor;
        },
        [] { return g_UniformVariant; },
        [](int32_t variant) { setLanguageVariant(variant); },
        [] { return g_pProfileSettings ? g_pProfileSettings->m_ProfileId : 0u; },
        [](uint32_t textId, int32_t milliseconds)
        {
            if (g_pScreenEffects && g_pLocale)
                g_pScreenEffects->ShowMessage(g_pLocale->GetString(textId), milliseconds);
        },
        []
        {
            auto* box = static_cast<CMessageMenu*>(getMenuScreen(SCREEN_MESSAGE));
            if (!box)
                return;
            // The box is a screen fetched from the registry, so its text and callback are set
            // before the switch to it.
            box->SetMessage(BackToLoadScreen, nullptr, nullptr, TEXT_OK, 0, 0, TEXT_OTHER_VERSION, 0);
            goToScreen(SCREEN_MESSAGE);
        },
    };
}
