/*
 * Lets the player pick the graphics adapter, the resolution and the optional effects before the
 * game starts, and applies that choice to the render device and the game window.
 * DeviceSelectCallback creates one CDeviceSettings and shows the launch dialog, whose Settings
 * button opens the settings dialog, which in turn opens the advanced one. The dialog procedures
 * find the object through g_pDeviceSettings and pass their commands to its methods. The dialogs
 * hand their results on through values in the settings key; Load reads most of them back when the
 * player confirms the launch and writes them into the adapter, device and mode records. The
 * callback then sizes the window from those records, so Load has to run before it.
 */
#include "app/DeviceSettings.h"

#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Core/WideString.h"
#include "Tessaro3/Core/files/FilingSystem.h"
#include "Tessaro3/Core/files/RegistryKey.h"
#include "app/CommandLine.h"
#include "app/DataTables.h"
#include "app/GameSystem.h"
#include "platform/win/Win.h"
#include "render/RenderDevice.h"
#include "render/text/Locale.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <span>
#include <string>
#include <utility>

const char* const DEVICE_SETTINGS_KEY = "SOFTWARE\\Hollinby\\Quillon II\\Device Settings\\";
const char* const WINDOW_PLACEMENT_KEY = "SOFTWARE\\Hollinby\\Quillon II\\Window Placement\\";

// Set by LaunchDialogProc from its WM_INITDIALOG parameter and set back to null by
// DeviceSelectCallback, whose local object it points to. The settings and advanced dialogs get no
// object of their own, so they work only while the launch dialog has set this.
CDeviceSettings* g_pDeviceSettings = nullptr;

namespace
{
// Size in characters of the text buffers, terminator included: LocaleText turns down a text of 512
// or more characters, so 511 is the longest that passes.
constexpr int32_t DIALOG_TEXT_SIZE = 512;

// A dialog control and the locale text that replaces its built-in one. A table of these ends with
// a row of zeros, and setDialogTexts stops at the first row in which either member is 0.
struct TextIdPair
{
    int32_t control;
    uint32_t textId;
};

const TextIdPair LAUNCH_TEXTS[] = {
    {IDOK, 0x689008B8},
    {IDCANCEL, 0xAF57DD82},
    {IDC_LAUNCH_SETTINGS, 0x13A04984},
    {0, 0},
};
const TextIdPair SETTINGS_TEXTS[] = {
    {IDC_DEVICE_LABEL, 0x93A8C9D5},
    {IDC_RESOLUTION_LABEL, 0x6957D179},
    {IDC_DEPTH_LABEL, 0x59F9CB57},
    {IDC_RESTORE_DEFAULTS, 0x41675386},
    {IDC_ADVANCED, 0xFA33F976},
    {IDC_RESET_WINDOW, 0xE8BFCA8C},
    {IDOK, 0x689008B8},
    {IDCANCEL, 0xAF57DD82},
    {0, 0},
};
const TextIdPair ADVANCED_TEXTS[] = {
    {IDC_DRAW_DISTANCE, 0x9F836562},
    {IDC_SHADOWS, 0x898EB76A},
    {IDC_PSHADERS, 0x10A47AF5},
    {IDC_SHRUBS, 0x9A207DE1},
    {IDC_DETAIL_TEXTURES, 0x95CF52AC},
    {IDC_DECALS, 0x50D95502},
    {IDC_ENVIRONMENT_MAPS, 0x7D030CD6},
    {IDOK, 0x689008B8},
    {IDCANCEL, 0xAF57DD82},
    {0, 0},
};

// A colour depth for the depth list. The text starts as the built-in English one and is
// overwritten in place when the locale has its own.
struct ColourDepthName
{
    int32_t bits;
    uint32_t textId;
    char text[64];
};
// The order of the first three rows must match the flags NoteTypedDepths sets (16, 24, 32), since
// InitSettingsDialog uses one index for both. The row with -1 ends the loop that fetches the
// locale's names.
ColourDepthName s_DepthNames[] = {
    {16, 0xB0ED920D, "16 bit"},
    {24, 0x8C468FCC, "24 bit"},
    {32, 0x575C3AAF, "32 bit"},
    {-1, 0, ""},
};

const DialogControlTemplate LAUNCH_CONTROLS[] = {
    {IDC_LAUNCH_PICTURE, DIALOG_PICTURE, "", 0},
    {IDOK, DIALOG_DEFAULT_BUTTON, "OK", 0},
    {IDC_LAUNCH_SETTINGS, DIALOG_BUTTON, "Settings", 0},
    {IDCANCEL, DIALOG_BUTTON, "Cancel", 0},
};
const DialogControlTemplate SETTINGS_CONTROLS[] = {
    {IDC_DEVICE_LABEL, DIALOG_LABEL, "3D &Device:", 0},
    {IDC_DEVICE_LIST, DIALOG_DROP_DOWN, "", 0},
    {IDC_RESOLUTION_LABEL, DIALOG_LABEL, "&Resolution:", 0},
    {IDC_RESOLUTION_LIST, DIALOG_DROP_DOWN, "", 0},
    {IDC_DEPTH_LABEL, DIALOG_LABEL, "&Colour Depth:", 0},
    {IDC_DEPTH_LIST, DIALOG_DROP_DOWN, "", 0},
    {IDC_WINDOWED, DIALOG_CHECK_BOX, "&Windowed", 0},
    {IDC_RESTORE_DEFAULTS, DIALOG_BUTTON, "Restore Defaults", 0},
    {IDC_ADVANCED, DIALOG_BUTTON, "&Advanced Settings...", 0},
    {IDC_RESET_WINDOW, DIALOG_BUTTON, "Reset Window Position", 0},
    {IDOK, DIALOG_DEFAULT_BUTTON, "OK", 0},
    {IDCANCEL, DIALOG_BUTTON, "Cancel", 0},
};
// The draw distance box is hidden and disabled but still has a row in ADVANCED_VALUES, so it is
// ticked from its stored value and written back with the others.
const DialogControlTemplate ADVANCED_CONTROLS[] = {
    {IDC_DRAW_DISTANCE, DIALOG_CHECK_BOX, "&Extended draw distance", DIALOG_HIDDEN | DIALOG_DISABLED},
    {IDC_SHADOWS, DIALOG_CHECK_BOX, "&Volumetric shadows", 0},
    {IDC_PSHADERS, DIALOG_CHECK_BOX, "&Per pixel lighting", 0},
    {IDC_SHRUBS, DIALOG_CHECK_BOX, "Less &shrubs", 0},
    {IDC_DETAIL_TEXTURES, DIALOG_CHECK_BOX, "Detail &textures", 0},
    {IDC_DECALS, DIALOG_CHECK_BOX, "&Decals", 0},
    {IDC_ENVIRONMENT_MAPS, DIALOG_CHECK_BOX, "Environment &Maps", 0},
    {IDOK, DIALOG_DEFAULT_BUTTON, "OK", 0},
    {IDCANCEL, DIALOG_BUTTON, "Cancel", 0},
};
// The control count is computed from the array, so a control added to the list above needs no
// change here.
const DialogTemplate LAUNCH_TEMPLATE = {
    LAUNCH_DIALOG, "Quillon II",    218,
    214,           LAUNCH_CONTROLS, int32_t(sizeof(LAUNCH_CONTROLS) / sizeof(LAUNCH_CONTROLS[0]))};
const DialogTemplate SETTINGS_TEMPLATE = {SETTINGS_DIALOG,
                                          "Settings",
                                          221,
                                          175,
                                          SETTINGS_CONTROLS,
                                          int32_t(sizeof(SETTINGS_CONTROLS) / sizeof(SETTINGS_CONTROLS[0]))};
const DialogTemplate ADVANCED_TEMPLATE = {ADVANCED_DIALOG,
                                          "Advanced Settings",
                                          214,
                                          164,
                                          ADVANCED_CONTROLS,
                                          int32_t(sizeof(ADVANCED_CONTROLS) / sizeof(ADVANCED_CONTROLS[0]))};

// The check boxes of the advanced dialog, their registry values and the
// values the defaults write (and the game runs with while a value is missing).
struct FeatureValue
{
    int32_t control;
    const char* value;
    uint32_t byDefault;
};
// WriteDefaults, InitAdvancedDialog and SaveAdvancedSettings all loop over this table, so a new
// row is written, shown and saved without further code. Its effect on the device still has to be
// added in Load, and any dependence on the card in UpdateFeatureChecks.
const FeatureValue ADVANCED_VALUES[] = {
    {IDC_SHADOWS, "Shadows", 1},
    {IDC_PSHADERS, "PShaders", 1},
    {IDC_DRAW_DISTANCE, "DrawDistance", 0},
    {IDC_SHRUBS, "ShrubLevel", 0},
    {IDC_DETAIL_TEXTURES, "DetailTextures", 1},
    {IDC_DECALS, "Decals", 1},
    {IDC_ENVIRONMENT_MAPS, "EnvironmentMaps", 1},
};

// The locale's text of an id in 8-bit characters; null when the locale lacks it.
const char* LocaleText(uint32_t textId, char* buffer)
{
    if (!g_pLocale)
        return nullptr;
    const char16_t* text = g_pLocale->GetString(textId);
    // The missing text is recognised by its pointer, not by its characters. A text too long for
    // the caller's buffer counts as missing too, so the buffer must hold DIALOG_TEXT_SIZE
    // characters.
    if (!text || text == CLocale::GetMissingString() || WideStrLen(text) >= DIALOG_TEXT_SIZE)
        return nullptr;
    AnsiFromWide(buffer, text);
    return buffer;
}

// Texts the locale lacks keep the dialog's own.
void setDialogTexts(const TextIdPair* table, HDLG dialog)
{
    char buffer[DIALOG_TEXT_SIZE];
    for (const TextIdPair* pair = table; pair->control && pair->textId; ++pair)
        if (const char* text = LocaleText(pair->textId, buffer))
            SetDlgItemTextA(dialog, pair->control, text);
}

// The advanced dialog takes its title from the text of the button that opens
// it. A window title shows an '&' as it stands (only controls take it as the
// mark of their access key), so the mark goes ("&&" keeps one '&'), and so
// does the ellipsis that says the button opens a dialog.
void SetTitle(HDLG dialog, uint32_t textId)
{
    // For example, "&Advanced Settings..." becomes "Advanced Settings". Without a locale text the
    // title from the dialog template stays.
    char buffer[DIALOG_TEXT_SIZE];
    const char* text = LocaleText(textId, buffer);
    if (!text)
        return;
    char title[DIALOG_TEXT_SIZE];
    size_t length = 0;
    for (const char* c = text; *c; ++c)
    {
        if (*c == '&')
        {
            // A single '&' is dropped. Of a pair the first is skipped and the second copied, so "A
            // && B" gives "A & B". The title can't outgrow its buffer, as it is never longer than
            // the text.
            if (c[1] != '&')
                continue;
            ++c;
        }
        title[length++] = *c;
    }
    // Strips dots and spaces from the end, however many there are; the length check stops the loop
    // on a text made of nothing else.
    while (length > 0 && (title[length - 1] == '.' || title[length - 1] == ' '))
        --length;
    title[length] = 0;
    SetDialogTitle(dialog, title);
}

// One value to write. The name is a borrowed pointer and must stay valid until WriteSettings
// returns.
struct SettingValue
{
    const char* name;
    uint32_t value;
};

// Writes the values into the open key; those that cannot be written are
// named in one report with the settings file, and the answer is then 0.
int32_t WriteSettings(CRegistryKey& key, const char* where, std::span<const SettingValue> values)
{
    // The loop goes on after a failed write, so the remaining values still get their chance and
    // the report names every one that was lost. An empty list of values counts as success, which
    // SaveSettings relies on when the card lacks nothing.
    std::string lost;
    for (const SettingValue& setting : values)
        if (!key.WriteDWORD(setting.name, setting.value))
            lost.append(lost.empty() ? "" : ", ").append(setting.name);
    if (lost.empty())
        return 1;
    LogError(where, "the settings file \"%s\" could not be written; not saved: %s", RegistryFilePath(),
             lost.c_str());
    return 0;
}
// Lets callers pass a braced list directly. The list's storage lives until the call ends, which is
// long enough for the span made from it.
int32_t WriteSettings(CRegistryKey& key, const char* where, std::initializer_list<SettingValue> values)
{
    return WriteSettings(key, where, std::span<const SettingValue>(values.begin(), values.size()));
}

// The dialog stays open on settings that could not be saved, with the reason.
void SettingsNotSaved(HWND owner)
{
    char text[1200];
    std::snprintf(text, sizeof text, "The settings could not be saved to \"%s\".", RegistryFilePath());
    MessageBoxA(owner, text, "Quillon II", MB_OK);
}

AdapterRecord* Adapter(CRenderDevice* device, int32_t adapter)
{
    return device ? device->GetAdapterRecord(adapter) : nullptr;
}

// The index is checked against the count and against the array's fixed size, because the count
// alone might exceed what the array holds. A missing adapter or a negative index gives null.
DeviceRecord* Record(CRenderDevice* device, int32_t adapter, int32_t record)
{
    AdapterRecord* a = Adapter(device, adapter);
    if (!a || record < 0 || record >= a->deviceCount || record >= AdapterRecord::MAX_DEVICES)
        return nullptr;
    return &a->devices[record];
}

// Takes a null record, so that Mode(Record(...), index) can be written as one test. The index -1,
// which stands for "no mode" here, gives null as well.
ModeRecord* Mode(DeviceRecord* record, int32_t mode)
{
    if (!record || mode < 0 || mode >= record->modeCount || mode >= DeviceRecord::MAX_MODES)
        return nullptr;
    return &record->modes[mode];
}

// Leaves the output untouched when the value is missing, so callers can put a default there first.
// The conversion to a signed number brings a stored 0xFFFFFFFF back as -1, the form in which
// WriteDefaults stores "no mode".
int32_t ReadValue(CRegistryKey& key, const char* name, int32_t* out)
{
    uint32_t value;
    if (!key.ReadDWORD(name, &value))
        return 0;
    *out = int32_t(value);
    return 1;
}

// Expects a dialog result of 0 or less; 0 gets the message that blames the parent window, a
// negative result the general one.
void ShowDialogFailure(const char* dialogName, intptr_t result)
{
    char text[128];
    if (result == 0)
        snprintf(text, sizeof(text), "Failed to construct %s dialog,hWndParent parameter most likely invalid",
                 dialogName);
    else
        snprintf(text, sizeof(text), "Failed to construct %s dialog", dialogName);
    MessageBoxA(nullptr, text, "SYSTEM ERROR", MB_OKCANCEL);
}

// Adds to the flags and never clears them, so calling it for one device after another collects the
// depths of them all. The caller must zero the three flags first.
void NoteTypedDepths(const DeviceRecord& record, int32_t* seen)
{
    for (int32_t m = 0; m < record.modeCount && m < DeviceRecord::MAX_MODES; ++m)
    {
        uint32_t bits = record.modes[m].colourBits;
        seen[0] |= bits == 16;
        seen[1] |= bits == 24;
        seen[2] |= bits == 32;
    }
}
} // namespace

// ShowLaunchDialog calls this before it opens its dialog; the templates of the two dialogs reached
// from there are registered at the same time.
void RegisterLaunchDialogs()
{
    RegisterDialogTemplate(&LAUNCH_TEMPLATE);
    RegisterDialogTemplate(&SETTINGS_TEMPLATE);
    RegisterDialogTemplate(&ADVANCED_TEMPLATE);
}

// The sizes the resolution list offers. Any other size, such as 1280x720, is left out of the list
// even when the card reports it.
int32_t isStandardResolution(int32_t width, int32_t height)
{
    return (width == 640 && height == 480) || (width == 800 && height == 600) ||
           (width == 1024 && height == 768) || (width == 1280 && height == 1024);
}

// The device is borrowed and may be null; the methods then find no records. A colour depth of -1
// means none is known yet.
CDeviceSettings::CDeviceSettings(CRenderDevice* device, int32_t picture)
    : m_hInstance(nullptr), m_pDevice(device), m_Adapter(0), m_Device(0), m_Mode(0), m_ColourBits(-1),
      m_ResetWindowPosition(0), m_Picture(picture), m_hParent(nullptr)
{
}

// Gives 1 when the player confirmed, 2 when they cancelled and 0 when the dialog could not be
// shown. The instance and parent kept here are used by the two later dialogs, and the object
// itself travels to LaunchDialogProc as the last parameter.
intptr_t CDeviceSettings::ShowLaunchDialog(HINSTANCE instance, HWND parent)
{
    m_hInstance = instance;
    m_hParent = parent;
    RegisterLaunchDialogs();
    intptr_t result =
        DialogBoxParamA(instance, LAUNCH_DIALOG, parent, LaunchDialogProc, reinterpret_cast<intptr_t>(this));
    if (result <= 0)
    {
        ShowDialogFailure("LAUNCH", result);
        return 0;
    }
    return result;
}

// The answer says whether the dialog could be shown, not how it was closed: OK (1) and Cancel (2)
// both give 1. The owner is the launch dialog's parent, not the dialog passed in.
int32_t CDeviceSettings::ShowSettingsDialog(HDLG)
{
    intptr_t result = DialogBoxParamA(m_hInstance, SETTINGS_DIALOG, m_hParent, SettingsDialogProc, 0);
    if (result <= 0)
    {
        ShowDialogFailure("SETTINGS", result);
        return 0;
    }
    return 1;
}

int32_t CDeviceSettings::ShowAdvancedSettingsDialog(HDLG)
{
    intptr_t result = DialogBoxParamA(m_hInstance, ADVANCED_DIALOG, m_hParent, AdvancedDialogProc, 0);
    if (result <= 0)
    {
        ShowDialogFailure("ADVANCED SETTINGS", result);
        return 0;
    }
    return 1;
}

// The initialisation message has to come first, since it delivers the object. Commands that arrive
// while there is no object are ignored.
intptr_t LaunchDialogProc(HDLG dialog, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (message == WM_INITDIALOG)
    {
        g_pDeviceSettings = reinterpret_cast<CDeviceSettings*>(lParam);
        setDialogTexts(LAUNCH_TEXTS, dialog);
        return 0;
    }
    if (message == WM_DIALOG_COMMAND && g_pDeviceSettings)
        g_pDeviceSettings->LaunchDialogCommand(dialog, wParam);
    return 0;
}

intptr_t SettingsDialogProc(HDLG dialog, uint32_t message, uintptr_t wParam, intptr_t)
{
    if (!g_pDeviceSettings)
        return 0;
    if (message == WM_INITDIALOG)
        g_pDeviceSettings->InitSettingsDialog(dialog);
    else if (message == WM_DIALOG_COMMAND)
        g_pDeviceSettings->SettingsDialogCommand(dialog, wParam);
    return 0;
}

intptr_t AdvancedDialogProc(HDLG dialog, uint32_t message, uintptr_t wParam, intptr_t)
{
    if (!g_pDeviceSettings)
        return 0;
    if (message == WM_INITDIALOG)
        g_pDeviceSettings->InitAdvancedDialog(dialog);
    else if (message == WM_DIALOG_COMMAND)
        g_pDeviceSettings->AdvancedDialogCommand(dialog, wParam);
    return 0;
}

// OK loads the stored settings into the device before closing, so the records are filled in by the
// time DeviceSelectCallback reads them. Cancel closes with 2 and loads nothing.
void CDeviceSettings::LaunchDialogCommand(HDLG dialog, uintptr_t command)
{
    switch (int32_t(LowWord(command)))
    {
    case IDOK:
        if (Load() == 1)
            EndDialog(dialog, 1);
        break;
    case IDCANCEL:
        EndDialog(dialog, 2);
        break;
    case IDC_LAUNCH_SETTINGS:
        ShowSettingsDialog(dialog);
        break;
    default:
        break;
    }
}

// Takes the first hardware (HAL) device in enumeration order. Without one, adapter, device and
// mode stay 0 and the colour depth keeps its old value.
void CDeviceSettings::ChooseDefaultDevice()
{
    m_Adapter = 0;
    m_Device = 0;
    m_Mode = 0;
    int32_t adapterCount = m_pDevice ? m_pDevice->GetAdapterCount() : 0;
    for (int32_t a = 0; a < adapterCount; ++a)
    {
        AdapterRecord* adapter = Adapter(m_pDevice, a);
        for (int32_t d = 0; adapter && d < adapter->deviceCount && d < AdapterRecord::MAX_DEVICES; ++d)
        {
            DeviceRecord& record = adapter->devices[d];
            if (record.type != D3DDEVTYPE_HAL)
                continue;
            // Starts from the first mode, or -1 if there are none, and moves to each 800x600 mode
            // found, so the last of them wins. With 640x480x16, 800x600x16 and 800x600x32 the
            // result is mode 2 and a depth of 32.
            int32_t mode = record.modeCount > 0 ? 0 : -1;
            for (int32_t m = 0; m < record.modeCount && m < DeviceRecord::MAX_MODES; ++m)
                if (record.modes[m].width == 800 && record.modes[m].height == 600)
                    mode = m;
            m_Adapter = a;
            m_Device = d;
            m_Mode = mode;
            m_ColourBits = mode >= 0 ? int32_t(record.modes[mode].colourBits) : -1;
            return;
        }
    }
}

// The default device must be chosen before the values are gathered, because the adapter and mode
// indexes are taken from the members. Gives 0 if any value could not be written.
int32_t CDeviceSettings::WriteDefaults()
{
    ChooseDefaultDevice();
    CRegistryKey key;
    key.Create(HKEY_LOCAL_MACHINE, DEVICE_SETTINGS_KEY);
    // Room for each feature value plus the adapter and resolution indexes added after the loop.
    SettingValue values[std::size(ADVANCED_VALUES) + 2];
    size_t count = 0;
    for (const FeatureValue& feature : ADVANCED_VALUES)
        values[count++] = {feature.value, feature.byDefault};
    values[count++] = {"AdapterIndex", uint32_t(m_Adapter)};
    values[count++] = {"ResolutionIndex", uint32_t(m_Mode)};
    const int32_t written = WriteSettings(key, "CDeviceSettings::WriteDefaults", std::span(values, count));
    key.Close();
    return written;
}

// Applies the stored settings to the device's records. Every path gives 1: failed writes are
// reported to the player but do not stop the launch.
int32_t CDeviceSettings::Load()
{
    CRegistryKey key;
    // Settings that cannot be written are told; the game goes on with the
    // defaults it would have written.
    if (!key.Open(HKEY_LOCAL_MACHINE, DEVICE_SETTINGS_KEY) && !WriteDefaults())
        SettingsNotSaved(m_hParent);
    key.Create(HKEY_LOCAL_MACHINE, DEVICE_SETTINGS_KEY);
    // A value that is missing leaves the member as it was, which after WriteDefaults is the
    // default just chosen. The device index within the adapter is not stored, so m_Device keeps
    // its present value.
    ReadValue(key, "AdapterIndex", &m_Adapter);
    ReadValue(key, "ResolutionIndex", &m_Mode);

    // A stored adapter or mode that this machine no longer has (another
    // graphics card, another monitor) gives way to the default device and
    // mode; the player's other settings stay as they are.
    if (!Mode(Record(m_pDevice, m_Adapter, m_Device), m_Mode))
    {
        ChooseDefaultDevice();
        if (!WriteSettings(key, "CDeviceSettings::Load",
                           {{"AdapterIndex", uint32_t(m_Adapter)}, {"ResolutionIndex", uint32_t(m_Mode)}}))
            SettingsNotSaved(m_hParent);
    }
    // Looked up after the check above, because ChooseDefaultDevice may have changed the indexes.
    // They can still be null if there is no hardware device or it has no modes.
    AdapterRecord* adapter = Adapter(m_pDevice, m_Adapter);
    DeviceRecord* record = Record(m_pDevice, m_Adapter, m_Device);
    ModeRecord* mode = Mode(record, m_Mode);
    if (!adapter || !record || !mode)
    {
        key.Close();
        return 1; // no device to set up: the enumeration's choice stands
    }
    // DeviceSelectCallback reads the mode, the chosen adapter and the full-screen flag back from
    // the device to size the window.
    record->chosenMode = m_Mode;
    m_pDevice->SetChosenAdapter(m_Adapter);
    adapter->fullScreen = 1;

    // Starts with all bits set and loses one for each feature stored as 0; a missing or non-zero
    // value changes nothing. Settings can therefore take a capability away but never add one the
    // card lacks.
    uint32_t mask = 0xFFFFFFFF;
    int32_t value;
    if (ReadValue(key, "PShaders", &value) && value == 0)
        mask &= ~FEATURE_PIXEL_SHADERS;
    if (ReadValue(key, "DetailTextures", &value) && value == 0)
        mask &= ~FEATURE_MULTITEXTURE;
    if (ReadValue(key, "Decals", &value) && value == 0)
        mask &= ~FEATURE_DEPTH_BIAS;
    if (ReadValue(key, "EnvironmentMaps", &value) && value == 0)
        mask &= ~FEATURE_CUBE_MAPS;
    // The record is changed in place, so a bit cleared here does not come back if Load runs again
    // with the feature switched on.
    record->features &= mask;
    // Shadows depend on the mode's stencil buffer rather than on a feature bit, so switching them
    // off clears the stencil depth of the chosen mode.
    if (ReadValue(key, "Shadows", &value) && value == 0)
        mode->stencilBits = 0;
    if (ReadValue(key, "ShrubLevel", &value) && value != 0)
        m_pDevice->m_ShrubSwitch = 1;
    m_pDevice->m_DDLTextures = 0;
    key.Close();
    return 1;
}

// Runs when the dialog opens and again after Restore Defaults, which is why it empties the lists
// before filling them.
int32_t CDeviceSettings::InitSettingsDialog(HDLG dialog)
{
    SetTitle(dialog, 0x13A04984);
    setDialogTexts(SETTINGS_TEXTS, dialog);
    ShowDlgItem(dialog, IDC_WINDOWED, 0);
    ShowDlgItem(dialog, IDC_RESET_WINDOW, 0);

    CRegistryKey key;
    key.Create(HKEY_LOCAL_MACHINE, DEVICE_SETTINGS_KEY);
    // Set to -1 so that a value missing from the key fails the check below instead of passing with
    // an old index.
    m_Adapter = -1;
    m_Mode = -1;
    int32_t read = ReadValue(key, "AdapterIndex", &m_Adapter);
    // ReadValue stands before "&& read" so that the second value is read even when the first is
    // missing.
    read = ReadValue(key, "ResolutionIndex", &m_Mode) && read;
    if (!read || m_Adapter < 0 || m_Mode < 0 || !Adapter(m_pDevice, m_Adapter))
        WriteDefaults();
    else
    {
        // The colour depth is not stored; it is taken from the stored mode. If several hardware
        // devices of the adapter have that mode index, the last one decides.
        m_ColourBits = -1;
        AdapterRecord* adapter = Adapter(m_pDevice, m_Adapter);
        for (int32_t d = 0; d < adapter->deviceCount && d < AdapterRecord::MAX_DEVICES; ++d)
        {
            if (adapter->devices[d].type != D3DDEVTYPE_HAL)
                continue;
            if (ModeRecord* mode = Mode(&adapter->devices[d], m_Mode))
                m_ColourBits = int32_t(mode->colourBits);
        }
        // A stored mode this adapter no longer has leaves no colour depth.
        if (m_ColourBits <= 0)
            WriteDefaults();
    }

    SendDlgItemMessageA(dialog, IDC_DEVICE_LIST, CB_RESETCONTENT, 0, 0);
    SendDlgItemMessageA(dialog, IDC_RESOLUTION_LIST, CB_RESETCONTENT, 0, 0);
    SendDlgItemMessageA(dialog, IDC_DEPTH_LIST, CB_RESETCONTENT, 0, 0);

    // Flags for 16, 24 and 32 bits, collected over the hardware devices of all adapters, not just
    // the chosen one.
    int32_t seen[3] = {0, 0, 0};
    int32_t chosenRecord = -1;
    int32_t adapterCount = m_pDevice ? m_pDevice->GetAdapterCount() : 0;
    for (int32_t a = 0; a < adapterCount; ++a)
    {
        AdapterRecord* adapter = Adapter(m_pDevice, a);
        for (int32_t d = 0; d < adapter->deviceCount && d < AdapterRecord::MAX_DEVICES; ++d)
        {
            const DeviceRecord& record = adapter->devices[d];
            if (record.type != D3DDEVTYPE_HAL)
                continue;
            intptr_t item = SendDlgItemMessageA(dialog, IDC_DEVICE_LIST, CB_ADDSTRING, 0,
                                                reinterpret_cast<intptr_t>(adapter->identifier.Description));
            // Packs both indexes into one number: device 1 of adapter 2 is stored as 1 * 65536 + 2
            // = 65538. SettingsDialogCommand takes it apart again, so the two must change
            // together.
            SendDlgItemMessageA(dialog, IDC_DEVICE_LIST, CB_SETITEMDATA, uintptr_t(item),
                                intptr_t(d) * 65536 + a);
            if (a == m_Adapter)
            {
                SendDlgItemMessageA(dialog, IDC_DEVICE_LIST, CB_SETCURSEL, uintptr_t(item), 0);
                chosenRecord = d;
            }
            NoteTypedDepths(record, seen);
        }
    }

    char buffer[DIALOG_TEXT_SIZE];
    for (ColourDepthName* name = s_DepthNames; name->bits != -1; ++name)
        if (const char* text = LocaleText(name->textId, buffer))
            snprintf(name->text, sizeof(name->text), "%s", text);
    for (int32_t i = 0; i < 3; ++i)
    {
        // A depth that no hardware device offers is not listed. One that only another adapter
        // offers is, and choosing it may leave the resolution list empty.
        if (!seen[i])
            continue;
        const ColourDepthName& name = s_DepthNames[i];
        intptr_t item = SendDlgItemMessageA(dialog, IDC_DEPTH_LIST, CB_ADDSTRING, 0,
                                            reinterpret_cast<intptr_t>(name.text));
        SendDlgItemMessageA(dialog, IDC_DEPTH_LIST, CB_SETITEMDATA, uintptr_t(item), name.bits);
        if (name.bits == m_ColourBits)
            SendDlgItemMessageA(dialog, IDC_DEPTH_LIST, CB_SETCURSEL, uintptr_t(item), 0);
    }
    // Must come after the colour depth is settled, since the list shows only modes of that depth.
    if (chosenRecord >= 0)
        FillResolutionList(dialog, m_Adapter, chosenRecord, m_Mode, 800, 600);
    key.Close();
    return 1;
}

// Refills the resolution list for one device at the current colour depth and makes the selection
// the current choice. The preferred entry is the wanted mode, then the one of the given size, then
// the first listed; a wanted mode of -1 asks for the size at once.
void CDeviceSettings::FillResolutionList(HDLG dialog, int32_t adapter, int32_t device, int32_t wanted,
                                         int32_t width, int32_t height)
{
    SendDlgItemMessageA(dialog, IDC_RESOLUTION_LIST, CB_RESETCONTENT, 0, 0);
    DeviceRecord* record = Record(m_pDevice, adapter, device);
    intptr_t chosenItem = -1;
    int32_t chosenMode = -1;
    int32_t wantedFound = 0;
    for (int32_t i = 0; record && i < record->modeCount && i < DeviceRecord::MAX_MODES; ++i)
    {
        const ModeRecord& mode = record->modes[i];
        if (int32_t(mode.colourBits) != m_ColourBits ||
            !isStandardResolution(int32_t(mode.width), int32_t(mode.height)))
            continue;
        char text[32];
        snprintf(text, sizeof(text), "%ux%u", mode.width, mode.height);
        // Modes of the same size get one entry, and it carries the index of the first of them. The
        // start index -1 makes the search cover the whole list.
        if (SendDlgItemMessageA(dialog, IDC_RESOLUTION_LIST, CB_FINDSTRINGEXACT, uintptr_t(-1),
                                reinterpret_cast<intptr_t>(text)) != CB_ERR)
            continue;
        intptr_t item = SendDlgItemMessageA(dialog, IDC_RESOLUTION_LIST, CB_ADDSTRING, 0,
                                            reinterpret_cast<intptr_t>(text));
        // The entry carries the mode's index in the device record, which differs from its place in
        // the list because modes are skipped.
        SendDlgItemMessageA(dialog, IDC_RESOLUTION_LIST, CB_SETITEMDATA, uintptr_t(item), i);
        if (chosenItem < 0)
        {
            chosenItem = item;
            chosenMode = i;
        }
        if (i == wanted)
        {
            chosenItem = item;
            chosenMode = i;
            wantedFound = 1;
        }
        else if (!wantedFound && int32_t(mode.width) == width && int32_t(mode.height) == height)
        {
            chosenItem = item;
            chosenMode = i;
        }
    }
    if (chosenItem >= 0)
        SendDlgItemMessageA(dialog, IDC_RESOLUTION_LIST, CB_SETCURSEL, uintptr_t(chosenItem), 0);
    m_Adapter = adapter;
    m_Device = device;
    // Stays -1 when no mode fitted, and SaveSettings then refuses to save.
    m_Mode = chosenMode;
}

// The low word of the command is the control and the high word the notification. List changes are
// dealt with first and return, so the switch below sees the buttons.
void CDeviceSettings::SettingsDialogCommand(HDLG dialog, uintptr_t command)
{
    int32_t id = int32_t(LowWord(command));
    if (HighWord(command) == CBN_SELCHANGE)
    {
        intptr_t item = SendDlgItemMessageA(dialog, id, CB_GETCURSEL, 0, 0);
        intptr_t data = SendDlgItemMessageA(dialog, id, CB_GETITEMDATA, uintptr_t(item), 0);
        if (item == CB_ERR)
            return;
        // Undoes the packing of InitSettingsDialog: 65538 gives adapter 2 and device 1. The new
        // device starts at 800x600 if it has that size at the current depth.
        if (id == IDC_DEVICE_LIST)
            FillResolutionList(dialog, int32_t(data & 0xFFFF), int32_t((data >> 16) & 0xFFFF), -1, 800, 600);
        else if (id == IDC_RESOLUTION_LIST)
            m_Mode = int32_t(data);
        else if (id == IDC_DEPTH_LIST)
        {
            // The new depth must be set before the list is refilled, since the list is filtered by
            // it. The old mode's size is also read first, because refilling replaces m_Mode: going
            // from 1024x768 at 16 bits to 32 bits selects 1024x768 again if the device has it.
            m_ColourBits = int32_t(data);
            int32_t width = 800, height = 600;
            if (ModeRecord* mode = Mode(Record(m_pDevice, m_Adapter, m_Device), m_Mode))
            {
                width = int32_t(mode->width);
                height = int32_t(mode->height);
            }
            FillResolutionList(dialog, m_Adapter, m_Device, -1, width, height);
        }
        return;
    }
    switch (id)
    {
    // The dialog closes only after a complete save; otherwise it stays open so the player can
    // change the choice or cancel.
    case IDOK:
        if (SaveSettings(dialog) == 1)
            EndDialog(dialog, 1);
        break;
    // Nothing is written, so the stored adapter and resolution remain, and Load reads those when
    // the game is launched.
    case IDCANCEL:
        EndDialog(dialog, 2);
        break;
    // Only sets a flag; DeviceSelectCallback acts on it later by not restoring the saved window
    // placement.
    case IDC_RESET_WINDOW:
        m_ResetWindowPosition = 1;
        break;
    case IDC_ADVANCED:
        ShowAdvancedSettingsDialog(dialog);
        break;
    // The defaults are written at once, so Cancel afterwards does not bring the old settings back.
    // The dialog is then filled anew from what is stored.
    case IDC_RESTORE_DEFAULTS:
        if (!WriteDefaults())
            SettingsNotSaved(m_hParent);
        InitSettingsDialog(dialog);
        break;
    default:
        break;
    }
}

int32_t CDeviceSettings::SaveSettings(HDLG)
{
    // A negative mode means the resolution list had no entry for the chosen device and depth.
    if (m_Mode < 0)
    {
        MessageBoxA(m_hParent, "Resolution setting is invalid", "Vantor Settings Error", MB_OK);
        return 0;
    }
    CRegistryKey key;
    key.Create(HKEY_LOCAL_MACHINE, DEVICE_SETTINGS_KEY);
    int32_t written =
        WriteSettings(key, "CDeviceSettings::SaveSettings",
                      {{"AdapterIndex", uint32_t(m_Adapter)}, {"ResolutionIndex", uint32_t(m_Mode)}});
    DeviceRecord* record = Record(m_pDevice, m_Adapter, m_Device);
    ModeRecord* mode = Mode(record, m_Mode);
    // What the card cannot do is switched off; what it can do is left as it is.
    SettingValue switchedOff[5];
    size_t count = 0;
    if (record && mode)
    {
        // One row for each place in switchedOff, so a row added here needs a larger array there.
        // Shadows need at least 8 stencil bits, the same limit UpdateFeatureChecks uses.
        const std::pair<const char*, bool> lacking[] = {
            {"Shadows", mode->stencilBits < 8},
            {"PShaders", !(record->features & FEATURE_PIXEL_SHADERS)},
            {"DetailTextures", !(record->features & FEATURE_MULTITEXTURE)},
            {"Decals", !(record->features & FEATURE_DEPTH_BIAS)},
            {"EnvironmentMaps", !(record->features & FEATURE_CUBE_MAPS)},
        };
        for (const auto& [name, lacks] : lacking)
            if (lacks)
                switchedOff[count++] = {name, 0};
    }
    // The write stands before "&& written" so that it takes place even if the first one failed.
    // The player gets one message for both.
    written = WriteSettings(key, "CDeviceSettings::SaveSettings", std::span(switchedOff, count)) && written;
    key.Close();
    if (!written)
        SettingsNotSaved(m_hParent);
    return written;
}

int32_t CDeviceSettings::InitAdvancedDialog(HDLG dialog)
{
    SetTitle(dialog, 0xFA33F976);
    setDialogTexts(ADVANCED_TEXTS, dialog);
    CRegistryKey key;
    key.Create(HKEY_LOCAL_MACHINE, DEVICE_SETTINGS_KEY);
    for (const FeatureValue& feature : ADVANCED_VALUES)
    {
        // A value the settings lack shows what the game runs with: its default.
        int32_t value = int32_t(feature.byDefault);
        ReadValue(key, feature.value, &value);
        // Only a stored 1 ticks the box.
        CheckDlgButton(dialog, feature.control, value == 1 ? BST_CHECKED : BST_UNCHECKED);
    }
    // Must follow the loop, because it reads the detail textures box and unticks boxes the card
    // cannot support.
    UpdateFeatureChecks(dialog);
    key.Close();
    return 1;
}

// Disables and unticks the boxes whose feature is not available. Per pixel lighting and
// environment maps also need detail textures: unticking that box unticks both, and ticking it
// again enables them but does not restore their ticks. Draw distance and shrubs have no rule here.
void CDeviceSettings::UpdateFeatureChecks(HDLG dialog)
{
    DeviceRecord* record = Record(m_pDevice, m_Adapter, m_Device);
    ModeRecord* mode = Mode(record, m_Mode);
    // Without a device record no feature bit is set, so every box with a rule is disabled.
    uint32_t features = record ? record->features : 0;
    int32_t detail = IsDlgButtonChecked(dialog, IDC_DETAIL_TEXTURES) == BST_CHECKED;
    struct
    {
        int32_t control;
        int32_t enabled;
    } rules[] = {
        {IDC_SHADOWS, mode && mode->stencilBits >= 8},
        {IDC_DETAIL_TEXTURES, (features & FEATURE_MULTITEXTURE) != 0},
        {IDC_PSHADERS, (features & FEATURE_PIXEL_SHADERS) && detail},
        {IDC_DECALS, (features & FEATURE_DEPTH_BIAS) != 0},
        {IDC_ENVIRONMENT_MAPS, (features & FEATURE_CUBE_MAPS) && detail},
    };
    for (const auto& rule : rules)
    {
        EnableDlgItem(dialog, rule.control, rule.enabled);
        if (!rule.enabled)
            CheckDlgButton(dialog, rule.control, BST_UNCHECKED);
    }
}

// Writes a 1 or 0 for each box, including disabled ones, which UpdateFeatureChecks has left
// unticked and which are therefore stored as 0.
int32_t CDeviceSettings::SaveAdvancedSettings(HDLG dialog)
{
    CRegistryKey key;
    key.Create(HKEY_LOCAL_MACHINE, DEVICE_SETTINGS_KEY);
    SettingValue values[std::size(ADVANCED_VALUES)];
    for (size_t i = 0; i < std::size(ADVANCED_VALUES); ++i)
        values[i] = {ADVANCED_VALUES[i].value,
                     IsDlgButtonChecked(dialog, ADVANCED_VALUES[i].control) == BST_CHECKED ? 1u : 0u};
    const int32_t written = WriteSettings(key, "CDeviceSettings::SaveAdvancedSettings", values);
    key.Close();
    return written;
}

// Detail textures is the one box whose change affects others, so it is the one that triggers an
// update. A failed save leaves the dialog open.
void CDeviceSettings::AdvancedDialogCommand(HDLG dialog, uintptr_t command)
{
    int32_t id = int32_t(LowWord(command));
    if (id == IDOK)
    {
        if (SaveAdvancedSettings(dialog))
            EndDialog(dialog, 1);
        else
            SettingsNotSaved(m_hParent);
    }
    else if (id == IDCANCEL)
        EndDialog(dialog, 2);
    else if (id == IDC_DETAIL_TEXTURES)
        UpdateFeatureChecks(dialog);
}

// Gives 1 to go on with the launch and 0 to give it up; g_LaunchCancelled is set to match.
int32_t DeviceSelectCallback(CRenderDevice* device, HINSTANCE instance, HWND window, void*)
{
    OpenCatalog(0, nullptr, 0, 0);
    // Done before the dialog opens, since the dialogs fetch their texts while they are being
    // initialised.
    LoadLocalisation(nullptr, 1);
    CDeviceSettings settings(device, 0);
    // With option 'u' no dialog is shown and Load is not called either, so the records keep the
    // enumeration's choice.
    if (!IsOptionSet('u'))
    {
        intptr_t result = settings.ShowLaunchDialog(instance, window);
        // The object is local to this function, so the pointer is cleared as soon as the dialog is
        // gone.
        g_pDeviceSettings = nullptr;
        // Anything but OK ends the launch: 2 is Cancel, 0 a dialog that could not be shown.
        if (result != 1)
        {
            g_LaunchCancelled = 1;
            CloseCatalog();
            return 0;
        }
    }
    g_LaunchCancelled = 0;

    AdapterRecord* adapter = device ? device->GetAdapterRecord(device->GetChosenAdapter()) : nullptr;
    DeviceRecord* record =
        adapter ? Record(device, device->GetChosenAdapter(), adapter->chosenDevice) : nullptr;
    ModeRecord* mode = record ? Mode(record, record->chosenMode) : nullptr;
    // The window is sized for the frame of the style it has (the game's
    // loop gives it the bordered device style), so that its client area is
    // the chosen mode: a larger one would stretch every picture and push the
    // screen's bottom lines off a desktop of the mode's size.
    const int32_t fullScreen = adapter && adapter->fullScreen;
    // The style must be set before the size is worked out, because AdjustWindowRect is given the
    // style read back from the window.
    if (fullScreen)
        SetWindowLongA(window, GWL_STYLE, int32_t(WS_VISIBLE | WS_CLIPSIBLINGS | WS_MAXIMIZE | WS_BORDER));
    // Without a chosen mode the client area is 800x600.
    RECT rect = {0, 0, mode ? int32_t(mode->width) : 800, mode ? int32_t(mode->height) : 600};
    AdjustWindowRect(&rect, uint32_t(GetWindowLongA(window, GWL_STYLE)), 0);
    // The left and top edges become negative when the frame is added, so both edges count: a
    // border of 1 pixel turns 0..800 into -1..801, a width of 802.
    int32_t width = rect.right - rect.left;
    int32_t height = rect.bottom - rect.top;
    if (fullScreen)
    {
        SetWindowPos(window, HWND_TOPMOST, 0, 0, width, height, SWP_SHOWWINDOW);
        SetFocus(window);
        UpdateWindow(window);
    }
    else
    {
        SetWindowPos(window, HWND_TOP, 0, 0, width, height, SWP_SHOWWINDOW);
        if (!settings.m_ResetWindowPosition)
        {
            CRegistryKey key;
            if (key.Open(HKEY_LOCAL_MACHINE, WINDOW_PLACEMENT_KEY))
            {
                // The order of the names fixes the indexes used below. The rectangle is stored
                // bottom, left, top, right, while RECT wants left, top, right, bottom, hence 5, 6,
                // 7, 4.
                static const char* const NAMES[] = {"MinX",       "MinY",     "MaxX",    "MaxY",
                                                    "RectBottom", "RectLeft", "RectTop", "RectRight"};
                int32_t values[8];
                int32_t all = 1;
                // Stops at the first missing value. The placement is restored only when all eight
                // were read, since the others would be uninitialised.
                for (int32_t i = 0; i < 8 && all; ++i)
                    all = ReadValue(key, NAMES[i], &values[i]);
                if (all)
                {
                    WINDOWPLACEMENT placement = {};
                    placement.length = sizeof(placement);
                    // Without this flag Windows ignores the minimised position given in the
                    // placement.
                    placement.flags = WPF_SETMINPOSITION;
                    placement.showCmd = SW_SHOW;
                    placement.ptMinPosition = {values[0], values[1]};
                    placement.ptMaxPosition = {values[2], values[3]};
                    placement.rcNormalPosition = {values[5], values[6], values[7], values[4]};
                    SetWindowPlacement(window, &placement);
                }
                key.Close();
            }
        }
    }
    // ShowCursor changes a counter and returns its new value; the cursor is hidden once that is
    // below 0. From a count of 1 the calls return 0 and then -1, which ends the loop.
    while (ShowCursor(0) >= 0)
    {
    }
    return 1;
}
