// The control mapper's grid, the ".key" text both ways (with the lines a
// reader must survive), and the start-up's default and current key files.

#include "game/controls/ControlMapper.h"
#include "Tessaro3/Core/Input.h"
#include "Tessaro3/Core/files/Files.h"
#include "game/UserFolder.h"
#include "game/controls/ControlIds.h"
#include "support/LogCapture.h"
#include "support/files/PrivateFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

constexpr int32_t KEY_SPACE = 57;

// Input codes carry the kind of device beside the number, so a key and a joystick button with the
// same number stay apart.
int32_t Key(int32_t code)
{
    return MakeInputCode(INPUT_KIND_KEY, code);
}

// Writes the text in two passes. The first has no buffer and only returns the length; the second
// fills a buffer with one byte more for the terminator, which is then dropped so that the string
// compares cleanly.
std::string TextOf(const CControlMapper& mapper, int32_t player = 0)
{
    std::string text(mapper.WriteKeyText(nullptr, 0, player) + 1, '\0');
    mapper.WriteKeyText(text.data(), text.size(), player);
    text.pop_back();
    return text;
}

// Opened as binary, so that the line ends are compared as they stand in the file.
std::string ReadWhole(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// One player with three slots for each control. The grid starts empty in each test, and Read
// always fills player 0.
struct ControlMapperFixture : ::testing::Test
{
    CControlMapper mapper;
    void SetUp() override { ASSERT_EQ(mapper.Create(1, 3, CONTROL_COUNT), 1); }
    int32_t Read(const std::string& text) { return mapper.ReadKeyText(text.data(), text.size(), 0); }
};
} // namespace

TEST(ControlMapperNamesTest, NamesAndInputTextsBothWays)
{
    // Control names match in any letter case, unlike the key names further down.
    EXPECT_EQ(CControlMapper::ControlFromName("fire"), CONTROL_FIRE);
    EXPECT_EQ(CControlMapper::ControlFromName("ORDER_ADVANCE_YAW_AXIS"), 38);
    // Spelt as the table has it; a key file has to use the same spelling.
    EXPECT_EQ(CControlMapper::ControlFromName("HEAD_ZOON_NEXT"), 25);
    EXPECT_EQ(CControlMapper::ControlFromName("JUMP"), -1);
    EXPECT_STREQ(CControlMapper::ControlName(CONTROL_MENU_FORWARD), "MENU_FORWARD");
    // One past the last control gives null, not text from beyond the table.
    EXPECT_EQ(CControlMapper::ControlName(CONTROL_COUNT), nullptr);
    EXPECT_EQ(CControlMapper::KeyFromName("SPACE"), KEY_SPACE);
    EXPECT_EQ(CControlMapper::KeyFromName("space"), -1); // key names compare exactly
    EXPECT_STREQ(keyNameFromCode(328), "UPARROW");
    // A code without a name still gives a text, never null. Writers therefore have to recognise
    // this text, or it would end up in a key file.
    EXPECT_STREQ(keyNameFromCode(200), "UnknownKey");

    struct Row
    {
        const char* text;
        int32_t code;
    };
    // A number must follow the kind and run to the end of the text, so "JOY_AXIS_" and
    // "JOY_AXIS_1X" both give -1. For 65537, which is 65536 + 1, the kept low bits leave button 1.
    const Row rows[] = {
        {"KEY_SPACE", Key(KEY_SPACE)},
        {"key_space", Key(KEY_SPACE)}, // the text is upper-cased first
        {"KEY_KPENTER", Key(284)},
        {"JOY_AXIS_21", MakeInputCode(INPUT_KIND_JOY_AXIS, 21)},
        {"joy_button_3", MakeInputCode(INPUT_KIND_JOY_BUTTON, 3)},
        {"MOUSE_BUTTON_1", MakeInputCode(INPUT_KIND_MOUSE_BUTTON, 1)},
        {"JOY_BUTTON_65537", MakeInputCode(INPUT_KIND_JOY_BUTTON, 1)}, // the low 16 bits are kept
        {"KEY_NOSUCHKEY", -1},
        {"JOY_AXIS_", -1},
        {"JOY_AXIS_1X", -1},
        {"HAT_0", -1},
        {"", -1},
    };
    for (const Row& row : rows)
        EXPECT_EQ(CControlMapper::InputFromName(row.text), row.code) << row.text;
    // A text far longer than any input name must fail like an unknown one, without running over a
    // buffer on the way.
    EXPECT_EQ(CControlMapper::InputFromName(std::string(5000, 'K').c_str()), -1);
}

TEST_F(ControlMapperFixture, EveryKindOfBindingComesBackFromItsFile)
{
    // Each row is control, slot, code. SetMapping wants the slot before the control, hence the
    // swapped indices below.
    const int32_t bindings[][3] = {
        {CONTROL_FIRE, 0, MakeInputCode(INPUT_KIND_MOUSE_BUTTON, 0)},
        {CONTROL_FIRE, 1, Key(29)},
        {CONTROL_FIRE, 2, MakeInputCode(INPUT_KIND_JOY_BUTTON, 5)},
        {CONTROL_TURN_RIGHT, 2, MakeInputCode(INPUT_KIND_JOY_AXIS, 27)},
        {CONTROL_MENU_FORWARD, 1, Key(284)},
        {CONTROL_SHORTCUT_5, 0, Key(88)},
    };
    for (const auto& b : bindings)
        mapper.SetMapping(0, b[1], b[0], b[2]);
    const std::string text = TextOf(mapper);
    // The slots of one control come out in order, one line for each, and every line ends with a
    // carriage return and a line feed.
    EXPECT_NE(text.find("FIRE,0=MOUSE_BUTTON_0\r\nFIRE,1=KEY_LCTRL\r\nFIRE,2=JOY_BUTTON_5\r\n"),
              std::string::npos)
        << text;

    // A second mapper starts empty, so whatever it holds can only have come from the text.
    CControlMapper back;
    ASSERT_EQ(back.Create(1, 3, CONTROL_COUNT), 1);
    // The reader returns the number of bindings it took, here all six.
    EXPECT_EQ(back.ReadKeyText(text.data(), text.size(), 0), int32_t(std::size(bindings)));
    // The whole grid is compared, so a binding that lands in a wrong cell fails as surely as a
    // missing one.
    for (int32_t slot = 0; slot < 3; ++slot)
        for (int32_t control = 0; control < CONTROL_COUNT; ++control)
            EXPECT_EQ(back.GetMapping(0, slot, control), mapper.GetMapping(0, slot, control)) << control;
}

TEST_F(ControlMapperFixture, BindingsWithoutATextFormWriteNoLine)
{
    // A hat direction, a code past the mouse buttons, and a key that has no
    // name: the last would come back as "KEY_UnknownKey", which no reader
    // takes, so the binding would be lost on the next start.
    mapper.SetMapping(0, 0, CONTROL_GO, MakeInputCode(INPUT_KIND_JOY_HAT, 1));
    mapper.SetMapping(0, 1, CONTROL_GO, 0x50000);
    mapper.SetMapping(0, 2, CONTROL_GO, Key(200));
    // A binding that does have a text, set among the others, shows that only those without one are
    // left out.
    mapper.SetMapping(0, 0, CONTROL_WALK, Key(42));
    EXPECT_EQ(TextOf(mapper), "WALK,0=KEY_LSHIFT\r\n");
    char small[8] = "x";
    // "KEY_SPACE" needs ten bytes with its terminator and there are eight. The call must then
    // return 0 and leave the text already in the buffer as it was, with no half name added.
    EXPECT_EQ(CControlMapper::AppendInputName(small, sizeof small, Key(KEY_SPACE)), 0);
    EXPECT_STREQ(small, "x");
}

TEST_F(ControlMapperFixture, KeyFileLinesAndConflicts)
{
    // A row looks at one cell of the grid only. Where a text has two effects to check, it stands
    // in two rows, the second marked with "...".
    struct Row
    {
        const char* what;
        std::string text;
        int32_t control, slot, code; // what the grid holds afterwards
    };
    // Has the form of a real binding, so it is its length and its unknown key that must keep it
    // out, and the rest of it must not be read as a line of its own.
    const std::string longLine = "FIRE,0=KEY_" + std::string(600, 'A') + "\r\n";
    // The grid has slots 0 to 2. A slot number used unchecked could reach a neighbouring cell, so
    // the slot 3 text is checked on its own control and on another one too.
    const Row rows[] = {
        {"a plain line", "FIRE,0=KEY_SPACE\r\n", CONTROL_FIRE, 0, Key(KEY_SPACE)},
        {"no line end at the end", "ACTION,1=KEY_E", CONTROL_ACTION, 1, Key(18)},
        {"a later line wins", "GO,0=KEY_G\r\nGO,0=KEY_H\r\n", CONTROL_GO, 0, Key(35)},
        {"one key on two controls", "WALK,0=KEY_W\r\nFORWARD,0=KEY_W\r\n", CONTROL_WALK, 0, Key(17)},
        {"... both keep it", "WALK,0=KEY_W\r\nFORWARD,0=KEY_W\r\n", CONTROL_FORWARD, 0, Key(17)},
        {"an empty line does not end the file", "\r\n\r\nSTANCE,2=KEY_C\r\n", CONTROL_STANCE, 2, Key(46)},
        {"slot 3 lands nowhere", "PAUSE,3=KEY_P\r\n", CONTROL_OBJECTIVES, 0, INPUT_NONE},
        {"slot 3 binds nothing", "PAUSE,3=KEY_P\r\n", CONTROL_PAUSE, 2, INPUT_NONE},
        {"a negative slot binds nothing", "PAUSE,-1=KEY_P\r\n", CONTROL_PAUSE, 0, INPUT_NONE},
        {"an unknown control", "JUMP,0=KEY_J\r\n", CONTROL_FIRE, 0, INPUT_NONE},
        {"no equals sign", "FIRE,0 KEY_SPACE\r\n", CONTROL_FIRE, 0, INPUT_NONE},
        {"no comma", "FIRE0=KEY_SPACE\r\n", CONTROL_FIRE, 0, INPUT_NONE},
        {"a line longer than any binding", longLine + "GO,1=KEY_G\r\n", CONTROL_FIRE, 0, INPUT_NONE},
        {"... and the next line still reads", longLine + "GO,1=KEY_G\r\n", CONTROL_GO, 1, Key(34)},
        {"a name longer than any control", std::string(400, 'F') + ",0=KEY_G\r\n", CONTROL_GO, 0, INPUT_NONE},
    };
    for (const Row& row : rows)
    {
        // Without this a binding from an earlier row, such as the first one's KEY_SPACE on FIRE,
        // would make the later rows that expect nothing fail.
        mapper.ClearPlayer(0);
        Read(row.text);
        EXPECT_EQ(mapper.GetMapping(0, row.slot, row.control), row.code) << row.what;
    }
    // Nothing of the slot-3 line reached another player's or control's codes.
    mapper.ClearPlayer(0);
    Read("PAUSE,3=KEY_P\r\nMENU_FORWARD,9=KEY_P\r\n");
    EXPECT_EQ(mapper.HasMappings(0), 0);
}

TEST(ControlMapperFileTest, FilesAreReplacedWholeAndMissingOnesChangeNothing)
{
    PrivateFolder folder{"keyfile", "Q2_KEYFILE_TEST"};
    CControlMapper mapper;
    ASSERT_EQ(mapper.Create(1, 3, CONTROL_COUNT), 1);
    mapper.SetMapping(0, 0, CONTROL_FIRE, Key(KEY_SPACE));
    const fs::path file = folder.Path() / "Player.key";
    ASSERT_EQ(mapper.SaveKeyFile(file.c_str(), 0), 1);
    EXPECT_EQ(ReadWhole(file), "FIRE,0=KEY_SPACE\r\n");
    // A missing file is reported with 0 and must not clear the bindings first, as the next check
    // shows.
    EXPECT_EQ(mapper.LoadKeyFile((folder.Path() / "missing.key").c_str(), 0), 0);
    EXPECT_EQ(mapper.GetMapping(0, 0, CONTROL_FIRE), Key(KEY_SPACE));
    // A folder that cannot be written keeps the old file as it was and
    // leaves no temporary beside it.
    fs::permissions(folder.Path(), fs::perms::owner_read | fs::perms::owner_exec);
    // A different key, so that a save which went through after all would show in the file's text.
    mapper.SetMapping(0, 0, CONTROL_FIRE, Key(18));
    // Where the folder can still be written, the failing save and the check of the old text are
    // both skipped, since neither would mean anything.
    const bool writable = access(folder.Path().c_str(), W_OK) == 0; // root writes anyway
    if (!writable)
    {
        EXPECT_EQ(mapper.SaveKeyFile(file.c_str(), 0), 0);
    }
    // Given back at once, so that nothing later in the test is stopped by the rights it took away
    // itself.
    fs::permissions(folder.Path(), fs::perms::owner_all);
    if (!writable)
    {
        EXPECT_EQ(ReadWhole(file), "FIRE,0=KEY_SPACE\r\n");
    }
    // Only Player.key may be there. A temporary left behind by either save would make it two.
    int32_t files = 0;
    for (const auto& entry : fs::directory_iterator(folder.Path()))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST(ControlMapperFileTest, AFileOfLinesThatBindNothingIsToldWithItsName)
{
    PrivateFolder folder{"keyfile", "Q2_KEYFILE_TEST"};
    CControlMapper mapper;
    ASSERT_EQ(mapper.Create(1, 3, CONTROL_COUNT), 1);
    std::string noise;
    // A fixed seed gives the same 600 bytes on every run, so the test cannot fail by chance on
    // bytes that happen to form a binding. The unsigned product wraps by the rules of the
    // language, and the top byte of each step is used.
    uint32_t seed = 99;
    for (int i = 0; i < 600; i++)
    {
        seed = seed * 1103515245u + 12345u;
        noise += char(seed >> 24);
    }
    const fs::path random = folder.Path() / "random.key";
    std::ofstream(random, std::ios::binary) << noise;
    LogCapture log;
    // Loading succeeds because the file was there to be read; that nothing in it made sense is
    // told only in the log.
    EXPECT_EQ(mapper.LoadKeyFile(random.c_str(), 0), 1);
    EXPECT_EQ(mapper.HasMappings(0), 0);
    EXPECT_TRUE(log.Contains(random.string() + ": ")) << log.Text();
    EXPECT_TRUE(log.Contains("bind no control")) << log.Text();

    // A key file with one bad line names that line; a clean one says nothing.
    const fs::path mixed = folder.Path() / "mixed.key";
    std::ofstream(mixed, std::ios::binary) << "FIRE,0=KEY_SPACE\r\n\r\nJUMP,0=KEY_J\r\nACTION,0=KEY_E\r\n";
    // Forgets the messages of the load before, so that each check sees those of its own file only.
    log.Clear();
    EXPECT_EQ(mapper.LoadKeyFile(mixed.c_str(), 0), 1);
    EXPECT_TRUE(log.Contains("1 line(s) bind no control (the first is line 3); 2 binding(s) read"))
        << log.Text();
    const fs::path clean = folder.Path() / "clean.key";
    std::ofstream(clean, std::ios::binary) << "FIRE,0=KEY_SPACE\r\n";
    log.Clear();
    EXPECT_EQ(mapper.LoadKeyFile(clean.c_str(), 0), 1);
    EXPECT_TRUE(log.Text().empty()) << log.Text();
}

TEST(ControlMapperFileTest, TheCurrentKeyFileOverridesTheDefaultOne)
{
    // Two separate folders: the default file lies in the work directory, the current one in the
    // user folder under the data home.
    PrivateFolder program{"keyprogram", "Q2_KEYPROGRAM_TEST"};
    PrivateFolder data{"keydata", "XDG_DATA_HOME"};
    ASSERT_EQ(initUserFolder(), 1);
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the mapper is created.
    std::ofstream(program.Path() / "default.key", std::ios::binary)
        << "FIRE,0=KEY_SPACE\r\nACTION,0=KEY_E\r\n";
    std::ofstream(fs::path(GetUserFolder()) / "current.key", std::ios::binary) << "FIRE,0=KEY_F\r\n";
    // The work directory is shared by the whole process, so it is kept as a copy and set back at
    // the end.
    const std::string saved = GetWorkDirectory();
    SetWorkDirectoryTo((program.Path().string() + "/").c_str());
    // The two file names below are those for no pad. With either flag set, the start-up would look
    // for other files.
    ASSERT_EQ(g_PadIsWingman + g_PadIsRumblepad, 0);
    EXPECT_STREQ(GetDefaultKeyFileName(), "default.key");
    EXPECT_STREQ(GetCurrentKeyFileName(), "current.key");
    ASSERT_EQ(CreateControlMapper(), 1);
    ASSERT_NE(g_pControlMapper, nullptr);
    // Both files were read, the default one first: FIRE went from the space bar to F (33), while
    // ACTION, which the current file does not name, keeps E (18).
    EXPECT_EQ(g_pControlMapper->GetMapping(0, 0, CONTROL_FIRE), Key(33));
    EXPECT_EQ(g_pControlMapper->GetMapping(0, 0, CONTROL_ACTION), Key(18));
    DestroyControlMapper();
    // Destroying must also clear the global, so that nobody goes on using the freed mapper.
    EXPECT_EQ(g_pControlMapper, nullptr);
    SetWorkDirectoryTo(saved.c_str());
}

TEST(ControlMapperFileTest, TheKeyFilesFollowThePadFound)
{
    // The input layer finds the pad by its name in any letter case
    // (InputTest covers "Logitech WingMan RumblePad"); its flags pick the files.
    struct Row
    {
        // The test sets these flags by hand, in place of a pad being found.
        int32_t wingman, rumblepad;
        const char *defaults, *current;
    };
    const Row rows[] = {
        {0, 0, "default.key", "current.key"},
        {1, 0, "wingman.key", "wcurrent.key"},
        {0, 1, "wingmanrumble.key", "rcurrent.key"},
    };
    // The flags are global, and the test above requires both to be zero, so they are put back at
    // the end.
    const int32_t savedWingman = g_PadIsWingman;
    const int32_t savedRumblepad = g_PadIsRumblepad;
    for (const Row& row : rows)
    {
        g_PadIsWingman = row.wingman;
        g_PadIsRumblepad = row.rumblepad;
        EXPECT_STREQ(GetDefaultKeyFileName(), row.defaults);
        EXPECT_STREQ(GetCurrentKeyFileName(), row.current);
    }
    g_PadIsWingman = savedWingman;
    g_PadIsRumblepad = savedRumblepad;
}
