#pragma once
// The launch dialog and the device settings behind it. The render device
// calls DeviceSelectCallback before it creates the device: the launch dialog
// (OK, Cancel, Settings) leads to the settings dialog (adapter, resolution,
// colour depth) and from there to the advanced settings (detail features).
// The choices live in the registry key "Device Settings" and are applied to
// the render device's adapter tables when the launch dialog's OK is pressed.

#include "platform/dialog/Dialog.h"
#include "platform/win/WinTypes.h"

#include <cstdint>

class CRenderDevice;

constexpr int32_t LAUNCH_DIALOG = 110;
constexpr int32_t SETTINGS_DIALOG = 111;
constexpr int32_t ADVANCED_DIALOG = 112;

// Control ids of the three dialogs.
enum : int32_t
{
    IDC_LAUNCH_SETTINGS = 1029,
    IDC_LAUNCH_PICTURE = 1042,
    IDC_DEVICE_LABEL = 1035,
    IDC_DEVICE_LIST = 1018,
    IDC_RESOLUTION_LABEL = 1036,
    IDC_RESOLUTION_LIST = 1020,
    IDC_DEPTH_LABEL = 1037,
    IDC_DEPTH_LIST = 1029,
    IDC_RESTORE_DEFAULTS = 1034,
    IDC_ADVANCED = 1021,
    IDC_RESET_WINDOW = 1017,
    IDC_WINDOWED = 1025,
    IDC_DRAW_DISTANCE = 1024,
    IDC_SHADOWS = 1021,
    IDC_PSHADERS = 1022,
    IDC_SHRUBS = 1027,
    IDC_DETAIL_TEXTURES = 1028,
    IDC_DECALS = 1030,
    IDC_ENVIRONMENT_MAPS = 1031,
};

extern const char* const DEVICE_SETTINGS_KEY;
extern const char* const WINDOW_PLACEMENT_KEY;

class CDeviceSettings
{
public:
    CDeviceSettings(CRenderDevice* device, int32_t picture);

    // The dialog's end code (1 OK, 2 Cancel), or 0 when it could not be made.
    intptr_t ShowLaunchDialog(HINSTANCE instance, HWND parent);
    // 1 when the dialog ran, 0 when it could not be made.
    int32_t ShowSettingsDialog(HDLG parent);
    int32_t ShowAdvancedSettingsDialog(HDLG parent);

    int32_t Load();
    // 0 when a value could not be written (the log says which and where).
    int32_t WriteDefaults();
    // The default adapter, device record and mode (and their colour bits):
    // the first hardware device record, its last 800 x 600 mode or mode 0.
    void ChooseDefaultDevice();
    int32_t InitSettingsDialog(HDLG dialog);
    int32_t SaveSettings(HDLG dialog);
    void FillResolutionList(HDLG dialog, int32_t adapter, int32_t device, int32_t wanted, int32_t width,
                            int32_t height);
    int32_t InitAdvancedDialog(HDLG dialog);
    int32_t SaveAdvancedSettings(HDLG dialog);
    void UpdateFeatureChecks(HDLG dialog);

    void LaunchDialogCommand(HDLG dialog, uintptr_t command);
    void SettingsDialogCommand(HDLG dialog, uintptr_t command);
    void AdvancedDialogCommand(HDLG dialog, uintptr_t command);

    HINSTANCE m_hInstance;
    CRenderDevice* m_pDevice;
    int32_t m_Adapter;
    int32_t m_Device;
    int32_t m_Mode;
    int32_t m_ColourBits;
    int32_t m_ResetWindowPosition;
    int32_t m_Picture;
    // The window the dialogs are drawn in.
    HWND m_hParent;
};

// The settings object whose dialogs are open.
extern CDeviceSettings* g_pDeviceSettings;

int32_t DeviceSelectCallback(CRenderDevice* device, HINSTANCE instance, HWND window, void* argument);
intptr_t LaunchDialogProc(HDLG dialog, uint32_t message, uintptr_t wParam, intptr_t lParam);
intptr_t SettingsDialogProc(HDLG dialog, uint32_t message, uintptr_t wParam, intptr_t lParam);
intptr_t AdvancedDialogProc(HDLG dialog, uint32_t message, uintptr_t wParam, intptr_t lParam);

int32_t isStandardResolution(int32_t width, int32_t height);
// Registers the three dialogs' templates (done by the callback itself).
void RegisterLaunchDialogs();
