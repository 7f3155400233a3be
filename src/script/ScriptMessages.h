#pragma once
// The script message: one text a level script shows in a box on the in-game
// screen, drawn once a frame by the level renderer and emptied after it.

#include "render/text/TextRender.h"

#include <cstdarg>
#include <cstdint>

constexpr int32_t SCRIPT_MESSAGE_LENGTH = 1024;
constexpr int32_t SCRIPT_KEY_INDEX_COUNT = 29;

struct ScriptMessageState
{
    TextBox box{};
    char16_t text[SCRIPT_MESSAGE_LENGTH] = {};
    // 1 while a shown text waits for the player's key.
    int32_t waiting = 0;
    int32_t clockWasRunning = 0;
    // What the last drawing did: the backing's alpha and the frames drawn.
    uint32_t lastAlpha = 0;
    uint32_t drawnFrames = 0;
};
extern ScriptMessageState g_ScriptMessage;

// The message box laid out for the screen and the text emptied (level start).
void ResetScriptMessageState();
void FormatScriptMessage(int32_t textId, va_list args);
// The level renderer's drawing of the message, with the message font.
void DrawScriptMessages(CTextRender* font);
// Per level frame: a text waiting for a key is taken down by the first key.
void ScriptMessageWaitUpdate();
int32_t ScriptMessageWaiting();
