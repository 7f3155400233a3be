/*
 * Turns the command line into option slots, a name buffer and the mission sequence's first entry.
 * Everything is reset, the text is scanned once, and only then are the options read back, so their
 * order in the text does not matter. Option f takes precedence over a name word.
 */
#include "app/CommandLine.h"

#include "Screens/FrontEnd.h"
#include "app/ProgramEntry.h"
#include "app/Shell.h"
#include "game/GameServices.h"
#include "game/mission/Mission.h"

char g_CommandLineName[COMMAND_LINE_NAME_SIZE];

namespace
{
// A line break ends the scan like the terminator, so only the first line counts.
int32_t EndsScan(char c)
{
    return c == 0 || c == '\r' || c == '\n';
}
} // namespace

void ParseCommandLine(const char* text)
{
    if (!text || !text[0])
        text = "-fl -d";
    for (int32_t slot = 1; slot <= 26; ++slot)
        g_Options[slot] = 0;
    g_CommandLineName[0] = 0;
    int32_t nameLength = 0;
    int32_t haveName = 0;

    const char* p = text;
    while (!EndsScan(*p))
    {
        if (*p == ' ')
        {
            ++p;
            continue;
        }
        if (*p == '-')
        {
            ++p;
            // Letters are read in pairs of option and value until a space: "-fld" sets f to 'l'
            // and then d to 0, and "-pn" gives p the value 'n' without setting n.
            for (;;)
            {
                char c = *p;
                if (c == ' ')
                {
                    ++p;
                    break;
                }
                if (EndsScan(c))
                    break;
                ++p;
                char next = *p;
                int32_t value = 0;
                if (next != ' ' && !EndsScan(next))
                {
                    value = static_cast<unsigned char>(next);
                    ++p;
                }
                SetOption(static_cast<unsigned char>(c), value);
            }
            continue;
        }
        // A name word. Further words are appended without a separator; what
        // does not fit in the buffer is dropped rather than written past it.
        while (*p != ' ' && !EndsScan(*p))
        {
            // The length stops at 255, which keeps the last byte for the terminator.
            if (nameLength < COMMAND_LINE_NAME_SIZE - 1)
                g_CommandLineName[nameLength++] = *p;
            ++p;
        }
        g_CommandLineName[nameLength] = 0;
        g_DirectStart = 1;
        haveName = 1;
        g_ReturnToMainMenu = 0;
    }

    g_FrontEndReturn = 0;
    AppState = APPSTATE_SHELL;
    g_CurrentScreenId = SCREEN_IN_GAME;

    if (IsOptionSet('f'))
    {
        if (GetOptionValue('f') == 'l')
            g_pMissionSequence->SelectFromLogo();
        else
            g_pMissionSequence->SelectFrontEnd();
    }
    else if (haveName)
    {
        // A name the sequence does not know is taken as a custom level.
        if (!g_pMissionSequence->SelectByName(g_CommandLineName))
            SetCustomLevelName(g_CommandLineName);
    }

    g_SplitScreenSettings.m_SplitScreen = IsOptionSet('p');
    g_AllUnitsLocal = IsOptionSet('n');
    g_NoTexturePreload = IsOptionSet('t');
    g_ScriptQueryFlag = IsOptionSet('i');
    g_CheatMode = IsOptionSet('x');
}
