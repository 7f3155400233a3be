#include "app/CommandLine.h"

#include "app/ProgramEntry.h"
#include "game/GameServices.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// A campaign that knows one level, "Tarvel01.dll", and records what the
// command line selected.
class RecordingSequence : public CMissionSequence
{
public:
    void SelectFromLogo() override { selected = "first"; }
    void SelectFrontEnd() override { selected = "front end"; }
    int32_t SelectByName(const char* name, int32_t) override
    {
        if (strcasecmp(name, "tarvel01.dll") != 0)
            return 0;
        selected = std::string("entry ") + name;
        return 1;
    }
    std::string selected;
};

class CommandLineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = g_pMissionSequence;
        g_pMissionSequence = &sequence;
        memset(g_Options, 0, sizeof(g_Options));
        g_DirectStart = 0;
        g_FrontEndReturn = 1;
        AppState = APPSTATE_FRONT_END;
    }
    void TearDown() override { g_pMissionSequence = saved; }
    RecordingSequence sequence;
    CMissionSequence* saved = nullptr;
};

struct OptionCase
{
    const char* line;
    const char* expected; // "letter=value" pairs, value '1' for no value
};
} // namespace

TEST_F(CommandLineTest, SwitchGroupsLettersAndValues)
{
    const OptionCase cases[] = {
        {"-fl -d", "f=l d=1"},
        {"", "f=l d=1"},      // the empty line reads as "-fl -d"
        {"-abcd", "a=b c=d"}, // a letter takes the character after it as its value
        {"-F", "f=1"},        // capitals share their letter's slot
        {"-1", "q=1"},        // so does any character with the same low five bits
        {"-k3 -jG -u", "k=3 j=G u=1"},
        {"-d\r-u", "d=1"}, // a carriage return ends the scan
        {"-d\n-u", "d=1"},
        {"-a\nb", "a=1"}, // a line feed is never a value
        {"-x\t", "x=\t"}, // tabs are ordinary characters
        {"-", ""},
        {"  -t   -p ", "t=1 p=1"},
    };
    for (const OptionCase& c : cases)
    {
        ParseCommandLine(c.line);
        std::string got;
        for (int32_t letter = 'a'; letter <= 'z'; ++letter)
        {
            int32_t value = GetOptionValue(letter);
            if (!value)
                continue;
            if (!got.empty())
                got += ' ';
            got += char(letter);
            got += '=';
            got += value == 1 ? '1' : char(value);
        }
        // Compare as sets of pairs: order of the letters is alphabetical here.
        std::string expected;
        for (int32_t letter = 'a'; letter <= 'z'; ++letter)
        {
            const char* at = strstr(c.expected, (std::string(1, char(letter)) + "=").c_str());
            if (!at || (at != c.expected && at[-1] != ' '))
                continue;
            if (!expected.empty())
                expected += ' ';
            expected.append(at, 3);
        }
        EXPECT_EQ(got, expected) << "line \"" << c.line << "\"";
    }
}

TEST_F(CommandLineTest, TableQueriesShareSlotsByLowFiveBits)
{
    ParseCommandLine("-d");
    EXPECT_EQ(IsOptionSet('d'), 1);
    EXPECT_EQ(IsOptionSet('D'), 1);
    EXPECT_EQ(IsOptionSet('$'), 1); // 0x24 & 0x1F == 'd' & 0x1F
    EXPECT_EQ(GetOptionValue('d'), 1);
    SetOption('Z', 'n');
    EXPECT_EQ(GetOptionValue('z'), 'n');
    SetOption('z', 0);
    EXPECT_EQ(GetOptionValue('z'), 1);
    ClearOption('D');
    EXPECT_EQ(IsOptionSet('d'), 0);
    // Slots outside a..z are never cleared by the parser.
    g_Options[0] = 7;
    ParseCommandLine("-u");
    EXPECT_EQ(g_Options[0], 7);
    g_Options[0] = 0;
}

TEST_F(CommandLineTest, StateAfterParsingAndCampaignSelection)
{
    ParseCommandLine("-fl");
    EXPECT_EQ(AppState, APPSTATE_SHELL);
    EXPECT_EQ(g_CurrentScreenId, 19);
    EXPECT_EQ(g_FrontEndReturn, 0);
    EXPECT_EQ(sequence.selected, "first");
    EXPECT_EQ(g_DirectStart, 0);

    ParseCommandLine("-fx");
    EXPECT_EQ(sequence.selected, "front end");

    // Option f wins over a name, but the name still counts as a direct start.
    ParseCommandLine("-fl Tarvel01.dll");
    EXPECT_EQ(sequence.selected, "first");
    EXPECT_EQ(g_DirectStart, 1);

    ParseCommandLine("TARVEL01.DLL -d");
    EXPECT_EQ(sequence.selected, "entry TARVEL01.DLL");
    EXPECT_EQ(sequence.m_Custom, 0);

    // A name the campaign does not know becomes the custom level; words are
    // appended without a separator.
    ParseCommandLine("my level.env");
    EXPECT_STREQ(g_CommandLineName, "mylevel.env");
    EXPECT_EQ(sequence.m_Custom, 1);
    EXPECT_STREQ(sequence.m_CustomLevelName, "mylevel.env");
}

TEST_F(CommandLineTest, LongNameWordsStopAtTheBufferSize)
{
    std::string line(200, 'a');
    line += ' ';
    line += std::string(200, 'b');
    ParseCommandLine(line.c_str());
    EXPECT_EQ(strlen(g_CommandLineName), size_t(COMMAND_LINE_NAME_SIZE - 1));
    EXPECT_EQ(std::string(g_CommandLineName), std::string(200, 'a') + std::string(55, 'b'));
}

TEST_F(CommandLineTest, FlagsOtherPartsRead)
{
    ParseCommandLine("-p -n -t -i -x");
    EXPECT_EQ(g_SplitScreenSettings.m_SplitScreen, 1);
    EXPECT_EQ(g_AllUnitsLocal, 1);
    EXPECT_EQ(g_NoTexturePreload, 1);
    EXPECT_EQ(g_ScriptQueryFlag, 1);
    EXPECT_EQ(g_CheatMode, 1);
    ParseCommandLine("-d");
    EXPECT_EQ(g_SplitScreenSettings.m_SplitScreen, 0);
    EXPECT_EQ(g_CheatMode, 0);
}
