// The launch, settings and advanced settings dialogs, driven as a player
// would: their choices become the "Device Settings" registry values, and the
// launch dialog's OK applies them to the render device's adapter tables.

#include "app/DeviceSettings.h"
#include "Tessaro3/Core/files/RegistryKey.h"
#include "app/CommandLine.h"
#include "platform/d3d9/D3D9Profile.h"
#include "platform/dialog/Dialog.h"
#include "platform/win/Win.h"
#include "render/RenderDevice.h"
#include "render/text/Locale.h"
#include "support/LogCapture.h"
#include "support/devices/TestWindow.h"
#include "support/files/PrivateFolder.h"
#include "tools/common/LocWriter.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{

// Passed to Create in SetUp so that building the device opens no dialog. Tests that want the real
// choice call DeviceSelectCallback themselves, with the same arguments.
int32_t KeepAdapters(CRenderDevice*, HINSTANCE, HWND, void*)
{
    return 0; // the adapter tables are all the tests need
}

// A script of what the player does in each dialog, by resource number; each
// step runs once, on the next turn of that dialog's loop.
struct Player
{
    // A dialog with no entry here has an empty script, so Drive cancels it on its first turn.
    std::map<int32_t, std::vector<std::function<void(HDLG)>>> steps;
    // Steps already run for each dialog. The count outlives one showing of the dialog: opened
    // again, it goes on from the next step, so a test that reuses a script must clear this first.
    // The cancel for a script that ran out is not counted.
    std::map<int32_t, size_t> done;
    std::vector<std::string> boxes;
    // Runs parallel to boxes: captions[i] belongs to boxes[i].
    std::vector<std::string> captions;
};
// The driver and the message box hook are plain functions with no fixture to reach, so they find
// the running test's script through this pointer. SetUp sets it before installing them.
Player* s_Player = nullptr;

// Runs at most one step per turn of a dialog's loop. The map lookups create missing entries, so
// done stays empty only while no dialog has been driven at all, which the option u test relies on.
void Drive(HDLG dialog, void*)
{
    int32_t resource = GetDialogResource(dialog);
    auto& list = s_Player->steps[resource];
    // A reference into the map, so the increment below is kept for the next turn. It takes effect
    // before the step's body runs, and map references survive insertions, so a step that leads to
    // another dialog cannot run twice or spoil the count.
    size_t& next = s_Player->done[resource];
    if (next < list.size())
        list[next++](dialog);
    else
        DialogPress(dialog, IDCANCEL); // a script that ran out never hangs
}

// Takes the place of a real message box, which would wait for a click. It answers IDOK at once and
// keeps the text for the test to check.
int32_t RecordBox(HWND, const char* text, const char* caption, UINT)
{
    s_Player->boxes.push_back(text);
    // A std::string cannot be made from a null pointer, so a box without a caption is kept as an
    // empty one and the two lists stay the same length.
    s_Player->captions.push_back(caption ? caption : "");
    return IDOK;
}

// Gives each test its own settings folder, window, device and script, since a new fixture object
// is made for every test. Only the hooks, s_Player and other globals outlive a test and have to be
// put back by hand.
class DeviceSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An ASSERT inside the helper returns only from the helper; this wrapper makes SetUp stop
        // as well, so Create is not reached without a window.
        ASSERT_NO_FATAL_FAILURE(CreateTestWindow(window, "DeviceSettingsTest"));
        // Passes no profiles of its own; the resolution test later compares the device's modes
        // with D3D9DefaultAdapterProfile.
        D3D9UseAdapterProfiles(nullptr, 0);
        ASSERT_EQ(device.Create(nullptr, window, KeepAdapters, nullptr), 0);
        ASSERT_GT(device.GetAdapterCount(), 0);
        s_Player = &player;
        SetDialogDriver(Drive, nullptr);
        SetMessageBoxHook(RecordBox);
        RegisterLaunchDialogs();
    }
    void TearDown() override
    {
        // The hooks go before s_Player is cleared, because both use that pointer without checking
        // it.
        SetDialogDriver(nullptr, nullptr);
        SetMessageBoxHook(nullptr);
        s_Player = nullptr;
        DestroyWindow(window);
    }
    // Opens the key afresh on each call, so a test sees what was stored and not what a settings
    // object holds in memory. If the key cannot be opened the answer is missing, whose default of
    // 0xFFFFFFFF matches none of the option values expected here.
    uint32_t Value(const char* name, uint32_t missing = 0xFFFFFFFF)
    {
        CRegistryKey key;
        uint32_t value = missing;
        if (key.Open(HKEY_LOCAL_MACHINE, DEVICE_SETTINGS_KEY))
            key.ReadDWORD(name, &value);
        return value;
    }
    void Write(const char* name, uint32_t value)
    {
        CRegistryKey key;
        // Create and not Open, since a test's fresh settings folder need not hold the key yet.
        key.Create(HKEY_LOCAL_MACHINE, DEVICE_SETTINGS_KEY);
        key.WriteDWORD(name, value);
    }
    // Returned by reference: the stencil test changes a mode in place through it, and later calls
    // show what the dialogs applied.
    DeviceRecord& Record0() { return device.GetAdapterRecord(0)->devices[0]; }
    // The loop does not stop at a match, so the last one wins: with 800x600 in 32 bits at both 5
    // and 9, the answer is 9. A mode that is not in the table gives -1.
    int32_t ModeIndex(uint32_t width, uint32_t height, uint32_t bits)
    {
        int32_t found = -1;
        for (int32_t i = 0; i < Record0().modeCount; ++i)
            if (Record0().modes[i].width == width && Record0().modes[i].height == height &&
                Record0().modes[i].colourBits == bits)
                found = i;
        return found;
    }

    // Declared first, so the private folder is in place before the device is built and goes away
    // after it. Most tests name their CDeviceSettings settings too, which hides this member.
    PrivateFolder settings{"devicesettings", "XDG_CONFIG_HOME"};
    HWND window = nullptr;
    CRenderDevice device;
    Player player;
};
} // namespace

TEST_F(DeviceSettingsTest, OkOnAFirstRunWritesTheDefaultsAndRunsTheLast800x600FullScreen)
{
    // The player looks at the dialog for a frame before pressing OK.
    player.steps[LAUNCH_DIALOG] = {[](HDLG) {}, [](HDLG d) { DialogPress(d, IDOK); }};
    // Read before the dialog opens, so that only frames drawn from here on count.
    uint32_t frames = DialogFramesDrawn();
    CDeviceSettings settings(&device, 0);
    EXPECT_EQ(settings.ShowLaunchDialog(nullptr, window), 1);
    EXPECT_GE(DialogFramesDrawn(), frames + 1);

    // The default is the later of the two 800x600 entries, whatever its depth: with 16 bits at 4
    // and 32 bits at 11, 11 is expected. A depth that is missing gives -1 and loses to the other;
    // if both are missing, the ASSERT below stops the test.
    int32_t expected =
        ModeIndex(800, 600, 32) > ModeIndex(800, 600, 16) ? ModeIndex(800, 600, 32) : ModeIndex(800, 600, 16);
    ASSERT_GE(expected, 0);
    EXPECT_EQ(Value("AdapterIndex"), 0u);
    EXPECT_EQ(Value("ResolutionIndex"), uint32_t(expected));
    // The registry values a first run must leave behind when the player changes nothing.
    const std::pair<const char*, uint32_t> defaults[] = {
        {"Shadows", 1},        {"PShaders", 1}, {"DrawDistance", 0},   {"ShrubLevel", 0},
        {"DetailTextures", 1}, {"Decals", 1},   {"EnvironmentMaps", 1}};
    for (const auto& [name, value] : defaults)
        EXPECT_EQ(Value(name), value) << name;
    // The registry holds the choice and the adapter table must hold the same one, since the device
    // is run from the table.
    EXPECT_EQ(Record0().chosenMode, expected);
    EXPECT_EQ(device.GetAdapterRecord(0)->fullScreen, 1);
    EXPECT_TRUE(player.boxes.empty());
}

TEST_F(DeviceSettingsTest, CancelAndEscapeEndTheLaunchDialogWithTwo)
{
    // The script sends IDCANCEL. ShowLaunchDialog answers 1 for OK, 2 for cancel and 0 when the
    // dialog could not be made.
    player.steps[LAUNCH_DIALOG] = {[](HDLG d) { DialogPress(d, IDCANCEL); }};
    CDeviceSettings settings(&device, 0);
    EXPECT_EQ(settings.ShowLaunchDialog(nullptr, window), 2);
    // The full screen flag is set when OK applies the settings, so after a cancel it is still 0.
    EXPECT_EQ(device.GetAdapterRecord(0)->fullScreen, 0);

    // Without a window to draw in, the dialog cannot be made.
    CDeviceSettings orphan(&device, 0);
    EXPECT_EQ(orphan.ShowLaunchDialog(nullptr, nullptr), 0);
    // Exactly one box: the cancelled dialog before this showed none.
    ASSERT_EQ(player.boxes.size(), 1u);
    EXPECT_EQ(player.boxes[0], "Failed to construct LAUNCH dialog,hWndParent parameter most likely invalid");
}

// The window's close (or SIGTERM) inside the settings or advanced dialog
// ends every dialog up to the launch dialog, cancelled, and the quit stays
// for the program's own loop: OK is never pressed on the way out.
TEST_F(DeviceSettingsTest, AQuitInsideTheSettingsOrAdvancedDialogCancelsTheLaunchDialogToo)
{
    // Only queues the event and presses nothing, so whatever ends the dialog afterwards comes from
    // the dialog loop noticing the quit.
    const auto quit = [](HDLG)
    {
        SDL_Event event = {};
        event.type = SDL_QUIT;
        SDL_PushEvent(&event);
    };
    // Builds a step that presses one control. The inner lambda copies id, because it runs long
    // after this call has returned.
    const auto press = [](int32_t id) { return [id](HDLG d) { DialogPress(d, id); }; };
    // In both rows an OK stands after the quit. It would run only if the dialog outlived the quit,
    // and would then show up as a launch result of 1.
    const struct
    {
        const char* where;
        std::vector<std::function<void(HDLG)>> settings;
        std::vector<std::function<void(HDLG)>> advanced;
    } cases[] = {
        {"settings", {quit, press(IDOK)}, {}},
        {"advanced", {press(IDC_ADVANCED), press(IDOK)}, {quit, press(IDOK)}},
    };
    for (const auto& c : cases)
    {
        // SDL's event queue is shared by the whole process, and the first row leaves its quit
        // there on purpose; it would end the second row's launch dialog before its first step.
        SDL_FlushEvent(SDL_QUIT);
        player.steps.clear();
        player.done.clear();
        player.steps[LAUNCH_DIALOG] = {press(IDC_LAUNCH_SETTINGS), press(IDOK)};
        player.steps[SETTINGS_DIALOG] = c.settings;
        player.steps[ADVANCED_DIALOG] = c.advanced;
        CDeviceSettings settings(&device, 0);
        EXPECT_EQ(settings.ShowLaunchDialog(nullptr, window), 2) << c.where;
        // One step means the launch dialog opened the settings dialog and its OK was not reached.
        EXPECT_EQ(player.done[LAUNCH_DIALOG], 1u) << c.where;
        // SDL_HasEvent only looks, so this shows that the dialogs left the quit in the queue for
        // the main loop.
        EXPECT_EQ(SDL_HasEvent(SDL_QUIT), SDL_TRUE) << c.where;
        EXPECT_TRUE(player.boxes.empty()) << c.where;
    }
    // Otherwise the dialogs of a later test would find this quit and close.
    SDL_FlushEvent(SDL_QUIT);
}

TEST_F(DeviceSettingsTest, TheResolutionListShowsEachStandardSizeOnceInTheChosenDepth)
{
    std::vector<std::string> sizes16, sizes32;
    std::string selected;
    // Gives the mode index attached to each list item, as decimal text, and not the size the
    // player reads. The checks below turn it back with stoi to look the mode up in the device's
    // table.
    auto texts = [](HDLG d)
    {
        std::vector<std::string> out;
        intptr_t count = SendDlgItemMessageA(d, IDC_RESOLUTION_LIST, CB_GETCOUNT, 0, 0);
        for (intptr_t i = 0; i < count; ++i)
        {
            intptr_t mode = SendDlgItemMessageA(d, IDC_RESOLUTION_LIST, CB_GETITEMDATA, uintptr_t(i), 0);
            out.push_back(std::to_string(mode));
        }
        return out;
    };
    int32_t mode1024x16 = ModeIndex(1024, 768, 16);
    int32_t mode1024x32 = ModeIndex(1024, 768, 32);
    ASSERT_GE(mode1024x16, 0);
    ASSERT_GE(mode1024x32, 0);
    // Filled by the second settings step; if that step does not run, -1 remains and the comparison
    // with mode1024x32 fails.
    int32_t chosen = -1;
    player.steps[LAUNCH_DIALOG] = {[](HDLG d) { DialogPress(d, IDC_LAUNCH_SETTINGS); },
                                   [](HDLG d) { DialogPress(d, IDOK); }};
    player.steps[SETTINGS_DIALOG] = {
        [&](HDLG d)
        {
            EXPECT_FALSE(IsDlgItemVisible(d, IDC_WINDOWED));
            EXPECT_FALSE(IsDlgItemVisible(d, IDC_RESET_WINDOW));
            // Pick the 16-bit depth, then 1024x768 in it.
            for (intptr_t i = 0; i < SendDlgItemMessageA(d, IDC_DEPTH_LIST, CB_GETCOUNT, 0, 0); ++i)
                if (SendDlgItemMessageA(d, IDC_DEPTH_LIST, CB_GETITEMDATA, uintptr_t(i), 0) == 16)
                    DialogSelect(d, IDC_DEPTH_LIST, int32_t(i));
            // Read after the depth was picked, so the list should now hold 16-bit modes only.
            sizes16 = texts(d);
            for (intptr_t i = 0; i < SendDlgItemMessageA(d, IDC_RESOLUTION_LIST, CB_GETCOUNT, 0, 0); ++i)
                if (SendDlgItemMessageA(d, IDC_RESOLUTION_LIST, CB_GETITEMDATA, uintptr_t(i), 0) ==
                    mode1024x16)
                    DialogSelect(d, IDC_RESOLUTION_LIST, int32_t(i));
        },
        [&](HDLG d)
        {
            // Back to 32 bits: 1024x768 stays chosen.
            for (intptr_t i = 0; i < SendDlgItemMessageA(d, IDC_DEPTH_LIST, CB_GETCOUNT, 0, 0); ++i)
                if (SendDlgItemMessageA(d, IDC_DEPTH_LIST, CB_GETITEMDATA, uintptr_t(i), 0) == 32)
                    DialogSelect(d, IDC_DEPTH_LIST, int32_t(i));
            sizes32 = texts(d);
            // Nothing has been picked in the resolution list since the depth changed, so the
            // current item is the one the dialog carried over: same size, other mode index.
            intptr_t item = SendDlgItemMessageA(d, IDC_RESOLUTION_LIST, CB_GETCURSEL, 0, 0);
            chosen = int32_t(SendDlgItemMessageA(d, IDC_RESOLUTION_LIST, CB_GETITEMDATA, uintptr_t(item), 0));
            DialogPress(d, IDOK);
        },
    };
    CDeviceSettings settings(&device, 0);
    EXPECT_EQ(settings.ShowLaunchDialog(nullptr, window), 1);

    // The standard sizes that fit on the desktop in each depth, each once,
    // each in its own depth.
    D3D9AdapterProfile profile;
    D3D9DefaultAdapterProfile(&profile, 0);
    // Each comparison adds 0 or 1. On a 1280x960 desktop the first three sizes fit and 1280x1024
    // does not, as 1024 is more than 960, giving 3.
    size_t fitting = 0;
    for (auto [width, height] : {std::pair{640u, 480u}, {800u, 600u}, {1024u, 768u}, {1280u, 1024u}})
        fitting += width <= profile.desktop.Width && height <= profile.desktop.Height;
    // Ensures that 1024x768, which the script picks, is among the sizes that fit.
    ASSERT_GE(fitting, 3u);
    EXPECT_EQ(sizes16.size(), fitting);
    EXPECT_EQ(sizes32.size(), fitting);
    for (const std::string& item : sizes16)
    {
        // The item is an index into the whole mode table, which mixes depths, so the depth has to
        // be checked on the record itself.
        const ModeRecord& mode = Record0().modes[std::stoi(item)];
        EXPECT_EQ(mode.colourBits, 16u);
        EXPECT_TRUE(isStandardResolution(int32_t(mode.width), int32_t(mode.height)));
    }
    for (const std::string& item : sizes32)
        EXPECT_EQ(Record0().modes[std::stoi(item)].colourBits, 32u);
    EXPECT_EQ(chosen, mode1024x32);
    // The settings dialog's choice must reach the registry and, through the launch dialog's OK,
    // the adapter table.
    EXPECT_EQ(Value("ResolutionIndex"), uint32_t(mode1024x32));
    EXPECT_EQ(Record0().chosenMode, mode1024x32);
}

TEST_F(DeviceSettingsTest, AdvancedChecksFollowDetailTexturesAndAreWrittenOnOk)
{
    player.steps[LAUNCH_DIALOG] = {[](HDLG d) { DialogPress(d, IDC_LAUNCH_SETTINGS); },
                                   [](HDLG d) { DialogPress(d, IDOK); }};
    // The first step opens the advanced dialog; the second runs once that has closed, and its OK
    // hands control back to the launch dialog's second step.
    player.steps[SETTINGS_DIALOG] = {[](HDLG d) { DialogPress(d, IDC_ADVANCED); },
                                     [](HDLG d) { DialogPress(d, IDOK); }};
    player.steps[ADVANCED_DIALOG] = {
        [](HDLG d)
        {
            // No settings were stored before, so these checks show the defaults.
            EXPECT_TRUE(IsDlgButtonChecked(d, IDC_PSHADERS));
            EXPECT_TRUE(IsDlgButtonChecked(d, IDC_ENVIRONMENT_MAPS));
            EXPECT_FALSE(IsDlgItemVisible(d, IDC_DRAW_DISTANCE));
            DialogToggle(d, IDC_DETAIL_TEXTURES); // off
            EXPECT_FALSE(IsDlgItemEnabled(d, IDC_PSHADERS));
            EXPECT_FALSE(IsDlgButtonChecked(d, IDC_PSHADERS));
            EXPECT_FALSE(IsDlgItemEnabled(d, IDC_ENVIRONMENT_MAPS));
            EXPECT_FALSE(IsDlgButtonChecked(d, IDC_ENVIRONMENT_MAPS));
            DialogToggle(d, IDC_DETAIL_TEXTURES); // on again: enabled, left unchecked
            EXPECT_TRUE(IsDlgItemEnabled(d, IDC_PSHADERS));
            EXPECT_FALSE(IsDlgButtonChecked(d, IDC_PSHADERS));
            // Shrubs start unchecked and decals checked, so the toggles leave ShrubLevel at 1 and
            // Decals at 0.
            DialogToggle(d, IDC_SHRUBS);
            DialogToggle(d, IDC_DECALS);
        },
        [](HDLG d) { DialogPress(d, IDOK); },
    };
    CDeviceSettings settings(&device, 0);
    // Taken before the dialogs run, because OK changes the flags in place. Afterwards only the
    // pixel shader, cube map and depth bias flags may be gone from this value.
    uint32_t features = Record0().features;
    EXPECT_EQ(settings.ShowLaunchDialog(nullptr, window), 1);

    EXPECT_EQ(Value("DetailTextures"), 1u);
    // Still 0 although detail textures ended up on: turning them back on enables the dependent
    // checks without restoring their ticks.
    EXPECT_EQ(Value("PShaders"), 0u);
    EXPECT_EQ(Value("EnvironmentMaps"), 0u);
    EXPECT_EQ(Value("ShrubLevel"), 1u);
    EXPECT_EQ(Value("Decals"), 0u);
    EXPECT_EQ(Value("Shadows"), 1u);
    // Applied on the launch dialog's OK.
    EXPECT_EQ(Record0().features,
              features & ~uint32_t(FEATURE_PIXEL_SHADERS | FEATURE_CUBE_MAPS | FEATURE_DEPTH_BIAS));
    EXPECT_EQ(device.m_ShrubSwitch, 1);
}

// The advanced dialog's title is the text of the button that opens it,
// without the button's access-key mark and ellipsis.
TEST_F(DeviceSettingsTest, TheAdvancedDialogsTitleIsTheButtonsTextWithoutMarkOrEllipsis)
{
    // A single & marks the access key and is dropped, while && stands for one real &: "Fine &&
    // &Dandy" becomes "Fine & Dandy". The accented letters must come out as single bytes, é as E9.
    const struct
    {
        std::u16string text;
        const char* title;
    } rows[] = {
        {u"&Advanced Settings...", "Advanced Settings"},
        {u"Réglages &avancés...", "R\xE9glages avanc\xE9s"},
        {u"Fine && &Dandy", "Fine & Dandy"},
    };
    for (const auto& row : rows)
    {
        // The dialog's text ids are the pack's, not hashes of their keys.
        PrivateFolder folder("advancedtitle", "Q2_TEST_LOCALE_FOLDER");
        // Each row writes a locale file that holds just the button's text, so the title can only
        // come from there.
        const std::string path = (folder.Path() / "Test.loc").string();
        std::ofstream(path, std::ios::binary)
            << MakeLocBytes({{0, "English"}}, {{0xFA33F976u, "DLG_ADVANCED", {row.text}}}, 0x100, -1);
        CLocale locale;
        locale.SetLocaleFile(path.c_str(), 0);
        // The dialog code reads its texts through this global, so the test's locale replaces it
        // for the showing and is taken out again before it is destroyed.
        CLocale* saved = g_pLocale;
        g_pLocale = &locale;
        std::string title;
        player.steps[ADVANCED_DIALOG] = {[&title](HDLG d)
                                         {
                                             title = GetDialogTitle(d);
                                             DialogPress(d, IDCANCEL);
                                         }};
        // The script has one step per row. Without the reset, the second row would find it used
        // up, cancel at once and leave title empty.
        player.done.clear();
        CDeviceSettings settings(&device, 0);
        // The advanced dialog is opened directly here, so the test itself supplies the global and
        // the parent window; the tests that go through ShowLaunchDialog set neither.
        g_pDeviceSettings = &settings;
        settings.m_hParent = window;
        settings.ShowAdvancedSettingsDialog(nullptr);
        g_pDeviceSettings = nullptr;
        g_pLocale = saved;
        EXPECT_EQ(title, row.title) << row.title;
    }
}

TEST_F(DeviceSettingsTest, AModeWithoutStencilCannotCastShadows)
{
    CDeviceSettings settings(&device, 0);
    // Comes first because it picks m_Mode, which the next line uses as an index into the mode
    // table.
    settings.WriteDefaults();
    Record0().modes[settings.m_Mode].stencilBits = 0;
    player.steps[ADVANCED_DIALOG] = {[](HDLG d)
                                     {
                                         EXPECT_FALSE(IsDlgItemEnabled(d, IDC_SHADOWS));
                                         EXPECT_FALSE(IsDlgButtonChecked(d, IDC_SHADOWS));
                                         DialogPress(d, IDOK);
                                     }};
    g_pDeviceSettings = &settings;
    settings.m_hParent = window;
    EXPECT_EQ(settings.ShowAdvancedSettingsDialog(nullptr), 1);
    // WriteDefaults had stored 1, so this 0 was written by the advanced dialog's OK.
    EXPECT_EQ(Value("Shadows"), 0u);
    // Saving the main settings afterwards must not bring the shadows back.
    EXPECT_EQ(settings.SaveSettings(nullptr), 1);
    EXPECT_EQ(Value("Shadows"), 0u);
    g_pDeviceSettings = nullptr;
}

TEST_F(DeviceSettingsTest, StoredIndexesThisMachineLacksFallBackToTheFirstValidOnes)
{
    // Each row is an adapter and a mode index: an adapter that does not exist, a mode past the end
    // of the table, and the largest signed 32-bit value, which a range check must also turn down.
    const std::pair<uint32_t, uint32_t> stale[] = {{7, 0}, {0, 149}, {0, 0x7FFFFFFF}};
    for (const auto& [adapter, mode] : stale)
    {
        Write("AdapterIndex", adapter);
        Write("ResolutionIndex", mode);
        // The player's own choices, which a new monitor does not undo.
        Write("Shadows", 0);
        Write("ShrubLevel", 1);
        Write("Decals", 0);
        // A new object for each row, so that nothing loaded for the row before is carried over.
        CDeviceSettings settings(&device, 0);
        EXPECT_EQ(settings.Load(), 1);
        EXPECT_EQ(device.GetChosenAdapter(), 0);
        // Any mode inside the table is accepted, but it must also have replaced the stale index in
        // the registry.
        EXPECT_GE(Record0().chosenMode, 0);
        EXPECT_LT(Record0().chosenMode, Record0().modeCount);
        EXPECT_EQ(Value("ResolutionIndex"), uint32_t(Record0().chosenMode));
        EXPECT_EQ(Value("Shadows"), 0u);
        EXPECT_EQ(Value("ShrubLevel"), 1u);
        EXPECT_EQ(Value("Decals"), 0u);
        EXPECT_EQ(device.m_ShrubSwitch, 1);
    }
}

// A settings file that cannot be written: every writer says so and answers
// 0, and the dialogs stay open with the reason instead of losing the choice.
TEST_F(DeviceSettingsTest, SettingsThatCannotBeWrittenAreReported)
{
    PrivateFolder blocked{"devicesettings-blocked", "XDG_CONFIG_HOME"};
    // A plain file takes the name of the settings folder, so the folder cannot be created and
    // every write fails. The stream is a temporary, so the file is closed before the registry is
    // reloaded.
    std::ofstream(std::filesystem::path(blocked.Path()) / "QuillonII") << "a file where the folder goes";
    // The environment variable now points to another folder, so what the registry holds from the
    // earlier one has to be dropped.
    RegistryReload();
    CDeviceSettings settings(&device, 0);
    {
        // Limited to this block, so the messages from WriteDefaults cannot satisfy the check on
        // the advanced dialog's log further down.
        LogCapture log;
        EXPECT_EQ(settings.WriteDefaults(), 0);
        EXPECT_TRUE(log.Contains("could not be written; not saved: Shadows, PShaders")) << log.Text();
        EXPECT_TRUE(log.Contains("ResolutionIndex")) << log.Text();
    }
    // The second step is reached only because the failed save keeps the dialog open after OK.
    player.steps[ADVANCED_DIALOG] = {[](HDLG d) { DialogPress(d, IDOK); },
                                     [](HDLG d) { DialogPress(d, IDCANCEL); }};
    g_pDeviceSettings = &settings;
    settings.m_hParent = window;
    LogCapture log;
    // The result is 1 even though the dialog ended with Cancel, so it does not tell whether
    // anything was saved.
    EXPECT_EQ(settings.ShowAdvancedSettingsDialog(nullptr), 1);
    EXPECT_TRUE(log.Contains("CDeviceSettings::SaveAdvancedSettings")) << log.Text();
    ASSERT_EQ(player.boxes.size(), 1u);
    EXPECT_NE(player.boxes[0].find("could not be saved"), std::string::npos) << player.boxes[0];
    EXPECT_EQ(settings.SaveSettings(nullptr), 0);
    // One box from the advanced dialog and one from SaveSettings.
    EXPECT_EQ(player.boxes.size(), 2u);
    g_pDeviceSettings = nullptr;
    RegistryReload();
}

// With a settings folder that cannot be written, the launch dialog's OK tells
// the player (the game goes on with the defaults), and the advanced dialog
// shows those defaults, which the game runs with, rather than every option off.
TEST_F(DeviceSettingsTest, AnUnwritableSettingsFolderIsToldAtLaunchAndTheDefaultsShow)
{
    PrivateFolder blocked{"devicesettings-unwritable", "XDG_CONFIG_HOME"};
    std::ofstream(std::filesystem::path(blocked.Path()) / "QuillonII") << "a file where the folder goes";
    RegistryReload();
    player.steps[LAUNCH_DIALOG] = {[](HDLG d) { DialogPress(d, IDOK); }};
    CDeviceSettings settings(&device, 0);
    // A failed save does not count as a cancel: OK still answers 1 and the game starts.
    EXPECT_EQ(settings.ShowLaunchDialog(nullptr, window), 1);
    EXPECT_EQ(player.boxes.size(), 1u);
    // The count above is only an EXPECT, so the test goes on when there is no box; this guard
    // keeps it from reading an empty list.
    if (!player.boxes.empty())
    {
        EXPECT_NE(player.boxes[0].find("could not be saved"), std::string::npos) << player.boxes[0];
        EXPECT_EQ(player.captions[0], "Quillon II");
    }

    // The states are copied out while the dialog is open, since its controls are gone once it
    // closes.
    std::map<int32_t, int32_t> shown;
    std::map<int32_t, int32_t> enabled;
    player.steps[ADVANCED_DIALOG] = {[&](HDLG d)
                                     {
                                         for (int32_t id :
                                              {IDC_SHADOWS, IDC_PSHADERS, IDC_SHRUBS, IDC_DETAIL_TEXTURES,
                                               IDC_DECALS, IDC_ENVIRONMENT_MAPS})
                                         {
                                             shown[id] = IsDlgButtonChecked(d, id);
                                             enabled[id] = IsDlgItemEnabled(d, id);
                                         }
                                         DialogPress(d, IDCANCEL);
                                     }};
    g_pDeviceSettings = &settings;
    settings.m_hParent = window;
    EXPECT_EQ(settings.ShowAdvancedSettingsDialog(nullptr), 1);
    // If every option were disabled, the loop below would pass with all of them unchecked and
    // prove nothing.
    ASSERT_EQ(enabled[IDC_DETAIL_TEXTURES], 1) << "the device offers detail textures";
    EXPECT_EQ(shown[IDC_SHRUBS], BST_UNCHECKED);
    // What the device offers is on by default; what it lacks is off.
    for (int32_t id : {IDC_SHADOWS, IDC_PSHADERS, IDC_DETAIL_TEXTURES, IDC_DECALS, IDC_ENVIRONMENT_MAPS})
        EXPECT_EQ(shown[id], enabled[id] ? BST_CHECKED : BST_UNCHECKED) << id;
    g_pDeviceSettings = nullptr;
    RegistryReload();
}

TEST_F(DeviceSettingsTest, OkWithoutAResolutionKeepsTheSettingsDialogOpen)
{
    CDeviceSettings settings(&device, 0);
    g_pDeviceSettings = &settings;
    settings.m_hParent = window;
    player.steps[SETTINGS_DIALOG] = {
        [&](HDLG d)
        {
            // -1 stands for no chosen resolution; OK must refuse it rather than store it as an
            // index.
            settings.m_Mode = -1;
            DialogPress(d, IDOK);
        },
        [&](HDLG d) { DialogPress(d, IDCANCEL); },
    };
    EXPECT_EQ(settings.ShowSettingsDialog(nullptr), 1);
    ASSERT_EQ(player.boxes.size(), 1u);
    EXPECT_EQ(player.boxes[0], "Resolution setting is invalid");
    // Both steps ran, so the first OK left the dialog open for the second to cancel.
    EXPECT_EQ(player.done[SETTINGS_DIALOG], 2u);
    g_pDeviceSettings = nullptr;
}

TEST_F(DeviceSettingsTest, OptionUSkipsTheDialogAndTheStoredSettings)
{
    // Would make m_ShrubSwitch 1 if the stored settings were loaded; the 0 below shows that they
    // were not.
    Write("ShrubLevel", 1);
    ParseCommandLine("-u");
    EXPECT_EQ(DeviceSelectCallback(&device, nullptr, window, nullptr), 1);
    EXPECT_EQ(device.m_ShrubSwitch, 0);
    EXPECT_EQ(device.GetAdapterRecord(0)->fullScreen, 0);
    EXPECT_TRUE(player.done.empty());
    // Options are global, so this one would make later tests skip their launch dialog.
    ClearOption('u');
}

// The game's loop gives the window the bordered device style before the
// device is chosen; whether the run is windowed (option u) or full screen
// (OK on the launch dialog), the window's client area is then the chosen
// mode, neither stretched nor taller than a desktop of that size.
TEST_F(DeviceSettingsTest, TheWindowsClientAreaIsTheChosenModeInTheDeviceStyle)
{
    // The windowed turn opens no dialog and so uses up no step; the full screen turn then starts
    // its script from the beginning.
    for (const int32_t unattended : {1, 0})
    {
        SCOPED_TRACE(unattended ? "windowed" : "full screen");
        // Set again on each turn, as choosing the device may have changed the style and size.
        SetWindowLongA(window, GWL_STYLE, int32_t(WS_VISIBLE | WS_CLIPSIBLINGS | WS_MAXIMIZE | WS_BORDER));
        if (unattended)
            ParseCommandLine("-u");
        else
            player.steps[LAUNCH_DIALOG] = {[](HDLG d) { DialogPress(d, IDOK); }};
        EXPECT_EQ(DeviceSelectCallback(&device, nullptr, window, nullptr), 1);
        ClearOption('u');
        const ModeRecord& mode = Record0().modes[Record0().chosenMode];
        RECT client = {};
        ASSERT_EQ(GetClientRect(window, &client), 1);
        // A client rectangle starts at 0, 0, so right and bottom are its width and height.
        EXPECT_EQ(client.right, int32_t(mode.width));
        EXPECT_EQ(client.bottom, int32_t(mode.height));
        EXPECT_EQ(device.GetAdapterRecord(0)->fullScreen, unattended ? 0 : 1);
    }
}
