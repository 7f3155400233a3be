/*
 * Shows a modal dialog that lists level names and reports which one was picked.
 * openGameSetupDialog hands the caller's choice to the dialog procedure through the creation
 * parameter; the procedure fills the list from it, then writes the selected row back whenever the
 * list sends a command. The choice is shared through one static pointer, so two of these dialogs
 * cannot be open at once.
 */
#include "game/GameSetupDialog.h"

namespace
{
// 261 by 118 dialog units, as the resource lays it out: the caption, the
// drop-down list, OK (the default) and Cancel.
const DialogControlTemplate GAME_SETUP_CONTROLS[] = {
    {-1, DIALOG_LABEL, "Select Starting Level", 0},
    {IDC_GAME_SETUP_LEVELS, DIALOG_DROP_DOWN, "", 0},
    {IDOK, DIALOG_DEFAULT_BUTTON, "OK", 0},
    {IDCANCEL, DIALOG_BUTTON, "Cancel", 0},
};
const DialogTemplate GAME_SETUP_TEMPLATE = {
    GAME_SETUP_DIALOG,
    "Game Setup",
    261,
    118,
    GAME_SETUP_CONTROLS,
    int32_t(sizeof(GAME_SETUP_CONTROLS) / sizeof(GAME_SETUP_CONTROLS[0]))};

// The choice of the dialog that is open (the dialog is modal: one at a time).
GameSetupChoice* s_Choice = nullptr;
} // namespace

// The names are not copied, so their memory must outlive the dialog. Selection 0 matches the row
// that the dialog selects at the start.
GameSetupChoice::GameSetupChoice(const char* names, int32_t stride, int32_t count)
    : count(count), stride(stride), names(names), selection(0)
{
}

intptr_t gameSetupDialogProc(HDLG dialog, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (message == WM_INITDIALOG)
    {
        s_Choice = reinterpret_cast<GameSetupChoice*>(lParam);
        // Names lie at fixed steps: with a stride of 64, row 2 starts at byte 128. Rows are added
        // in index order, and the selection is later used as that index, which holds only if the
        // list does not sort them.
        for (int32_t i = 0; s_Choice && s_Choice->names && i < s_Choice->count; ++i)
            SendDlgItemMessageA(dialog, IDC_GAME_SETUP_LEVELS, CB_ADDSTRING, 0,
                                reinterpret_cast<intptr_t>(s_Choice->names + intptr_t(i) * s_Choice->stride));
        SendDlgItemMessageA(dialog, IDC_GAME_SETUP_LEVELS, CB_SETCURSEL, 0, 0);
        return 1;
    }
    if (message != WM_DIALOG_COMMAND)
        return 0;
    const uint32_t id = LowWord(wParam);
    if (id == IDOK && HighWord(wParam) == BN_CLICKED)
        EndDialog(dialog, 1);
    else if (id == IDCANCEL && HighWord(wParam) == BN_CLICKED)
        EndDialog(dialog, 0);
    else if (id == uint32_t(IDC_GAME_SETUP_LEVELS) && s_Choice)
    {
        // The row is read again on any notification from the list, not just a selection change.
        // With no row selected the answer is CB_ERR, which becomes index 0.
        const intptr_t current = SendDlgItemMessageA(dialog, IDC_GAME_SETUP_LEVELS, CB_GETCURSEL, 0, 0);
        s_Choice->selection = current == CB_ERR ? 0 : int32_t(current);
    }
    return 0;
}

int32_t openGameSetupDialog(GameSetupChoice* choice, HINSTANCE instance, HWND parent)
{
    RegisterDialogTemplate(&GAME_SETUP_TEMPLATE);
    ShowCursor(1);
    const intptr_t result = DialogBoxParamA(instance, GAME_SETUP_DIALOG, parent, gameSetupDialogProc,
                                            reinterpret_cast<intptr_t>(choice));
    // A result of -1 means that the dialog could not be created; after the message it is returned
    // as 0, just like Cancel.
    if (result == -1)
        MessageBoxA(parent, "Failed to open game setup dialog", "Error", MB_OKCANCEL);
    ShowCursor(0);
    // The choice belongs to the caller and may be gone after the return, so the pointer is
    // dropped. Cancel does not restore the selection, so the caller must go by the returned value.
    s_Choice = nullptr;
    return result == 1 ? 1 : 0;
}
