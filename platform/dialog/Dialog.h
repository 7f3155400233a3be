#pragma once
// Modal dialogs drawn in the game window, with the shapes of the Windows
// dialog calls the game makes: a dialog is made from a template registered
// under its resource number, its procedure receives WM_INITDIALOG and then
// WM_COMMAND for every button press, check-box toggle and drop-down
// selection change, and it ends with EndDialog. Controls are reached by id
// with the drop-down (CB_*) and button calls below.
//
// A test drives a dialog without a person through the driver hook: it is
// called once per turn of the innermost dialog's loop and acts with the
// same calls the drawn controls make (DialogPress, DialogSelect, DialogToggle).

#include "platform/win/Win.h"

#include <cstdint>

struct DialogState;
using HDLG = DialogState*;

using DLGPROC = intptr_t (*)(HDLG dialog, uint32_t message, uintptr_t wParam, intptr_t lParam);

constexpr uint32_t WM_INITDIALOG = 0x0110;
constexpr uint32_t WM_DIALOG_COMMAND = 0x0111; // WM_COMMAND
constexpr uint32_t BN_CLICKED = 0;
constexpr uint32_t CBN_SELCHANGE = 1;
constexpr int32_t BST_UNCHECKED = 0;
constexpr int32_t BST_CHECKED = 1;

// Drop-down messages (as Windows numbers them).
constexpr uint32_t CB_ADDSTRING = 0x0143;
constexpr uint32_t CB_GETCOUNT = 0x0146;
constexpr uint32_t CB_GETCURSEL = 0x0147;
constexpr uint32_t CB_RESETCONTENT = 0x014B;
constexpr uint32_t CB_SETCURSEL = 0x014E;
constexpr uint32_t CB_GETITEMDATA = 0x0150;
constexpr uint32_t CB_SETITEMDATA = 0x0151;
constexpr uint32_t CB_FINDSTRINGEXACT = 0x0158;
constexpr intptr_t CB_ERR = -1;

inline uint32_t LowWord(uintptr_t value)
{
    return uint32_t(value & 0xFFFF);
}
inline uint32_t HighWord(uintptr_t value)
{
    return uint32_t((value >> 16) & 0xFFFF);
}

enum DialogControlKind : int32_t
{
    DIALOG_BUTTON = 0,
    DIALOG_DEFAULT_BUTTON = 1,
    DIALOG_LABEL = 2,
    DIALOG_DROP_DOWN = 3,
    DIALOG_CHECK_BOX = 4,
    DIALOG_PICTURE = 5,
};

// Control flags of a template.
constexpr uint32_t DIALOG_HIDDEN = 0x01;
constexpr uint32_t DIALOG_DISABLED = 0x02;

struct DialogControlTemplate
{
    int32_t id;
    int32_t kind;
    const char* text;
    uint32_t flags;
};

struct DialogTemplate
{
    int32_t resource;
    const char* title;
    int32_t width; // dialog units
    int32_t height;
    const DialogControlTemplate* controls;
    int32_t controlCount;
};

// The template stays the caller's; a later registration of the same number replaces it.
void RegisterDialogTemplate(const DialogTemplate* dialogTemplate);

// The value EndDialog gave; 0 when there is no template or parent window, -1
// when the dialog could not be shown.
intptr_t DialogBoxParamA(HINSTANCE instance, int32_t resource, HWND parent, DLGPROC procedure,
                         intptr_t parameter);
int32_t EndDialog(HDLG dialog, intptr_t result);

int32_t SetDialogTitle(HDLG dialog, const char* text);
const char* GetDialogTitle(HDLG dialog);
int32_t SetDlgItemTextA(HDLG dialog, int32_t id, const char* text);
// The control's text ("" for an unknown id).
const char* GetDlgItemText(HDLG dialog, int32_t id);
intptr_t SendDlgItemMessageA(HDLG dialog, int32_t id, uint32_t message, uintptr_t wParam, intptr_t lParam);
int32_t CheckDlgButton(HDLG dialog, int32_t id, int32_t state);
int32_t IsDlgButtonChecked(HDLG dialog, int32_t id);
int32_t EnableDlgItem(HDLG dialog, int32_t id, int32_t enable);
int32_t IsDlgItemEnabled(HDLG dialog, int32_t id);
int32_t ShowDlgItem(HDLG dialog, int32_t id, int32_t show);
int32_t IsDlgItemVisible(HDLG dialog, int32_t id);
int32_t GetDialogResource(HDLG dialog);
// Frames the dialogs have drawn in the game window since the program started.
uint32_t DialogFramesDrawn();

// What a person does: press a button, toggle a check box, choose a drop-down
// item. Each sends the procedure the command a drawn control would.
void DialogPress(HDLG dialog, int32_t id);
void DialogToggle(HDLG dialog, int32_t id);
void DialogSelect(HDLG dialog, int32_t id, int32_t index);

using DialogDriver = void (*)(HDLG dialog, void* context);
// Returns the driver it replaces (null: none, a person drives).
DialogDriver SetDialogDriver(DialogDriver driver, void* context);
