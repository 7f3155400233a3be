/*
 * Runs modal dialogs on the game window: DialogBoxParamA copies a registered template into a
 * DialogState on its own stack, then loops until EndDialog marks that state as ended. Each turn
 * takes input from the driver or from SDL events, draws one ImGui frame, and turns what was
 * clicked into DialogPress, DialogToggle or DialogSelect, which report to the dialog's procedure
 * through SendCommand. A procedure may open another dialog from inside such a call; the nested
 * loop then runs to its end first. All nested dialogs share s_Drawing, whose depth count decides
 * who creates and destroys the GL and ImGui contexts and whose quit flag closes them all in turn.
 */
#include "platform/dialog/Dialog.h"

#include "platform/win/Win.h"
#include "platform/win/WinSdl.h"

#include <epoxy/gl.h>

#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include <string>
#include <utility>
#include <vector>

// The live copy of one template control. Calls such as SetDlgItemTextA change this copy and leave
// the template as registered.
struct DialogControl
{
    int32_t id;
    int32_t kind;
    std::string text;
    int32_t checked;
    int32_t enabled;
    int32_t visible;
    // Drop-down entries: the text shown and the caller's item data, which is 0 until
    // CB_SETITEMDATA.
    std::vector<std::pair<std::string, intptr_t>> items;
    // Index into items, or -1 when nothing is chosen.
    int32_t selected;
};

// What an HDLG points to. It lives in the frame of DialogBoxParamA, so a handle must not be kept
// after that call returns.
struct DialogState
{
    const DialogTemplate* source;
    std::string title;
    std::vector<DialogControl> controls;
    DLGPROC procedure;
    // Set by EndDialog. The loop looks at it between steps, so the procedure still returns
    // normally after ending its dialog.
    int32_t ended;
    intptr_t result;
};

namespace
{
constexpr int32_t MAX_TEMPLATES = 16;
const DialogTemplate* s_Templates[MAX_TEMPLATES] = {};
DialogDriver s_Driver = nullptr;
void* s_DriverContext = nullptr;

// The drawing shared by nested dialogs: one GL context and one ImGui context
// on the game window while the outermost dialog runs.
struct Drawing
{
    // Number of dialogs open; only the changes from 0 to 1 and from 1 to 0 touch the contexts.
    int32_t depth = 0;
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    // The context that was current before the first dialog, made current again at the end.
    SDL_GLContext previous = nullptr;
    // Nonzero only when both ImGui backends started; without it no frame is drawn and ImGui
    // receives no events.
    int32_t ready = 0;
    // The program was asked to end (the window closed, or SIGTERM) while a
    // dialog ran: every dialog out to the outermost ends as cancelled.
    int32_t quit = 0;
};
Drawing s_Drawing;
uint32_t s_FramesDrawn = 0;

// What the person did this frame, applied once the frame is drawn (the
// procedure may open a nested dialog, which draws frames of its own).
struct Action
{
    int32_t kind; // 0 none, 1 press, 2 toggle, 3 select
    int32_t id;
    // Chosen item for kind 3, and 0 for the other kinds.
    int32_t index;
};

// The first control in template order wins when an id occurs twice. The pointer stays good while
// the dialog runs, because controls is filled before the procedure first sees the dialog and is
// not resized afterwards.
DialogControl* Find(HDLG dialog, int32_t id)
{
    if (!dialog)
        return nullptr;
    for (DialogControl& control : dialog->controls)
        if (control.id == id)
            return &control;
    return nullptr;
}

// Packs the command as Windows does, with the id in the low word and the notification code in the
// high word: id 5 with CBN_SELCHANGE (1) gives 0x10005. The mask keeps a negative id out of the
// high word, so -1 arrives as 0xFFFF.
void SendCommand(HDLG dialog, int32_t id, uint32_t code)
{
    if (dialog->procedure)
        dialog->procedure(dialog, WM_DIALOG_COMMAND,
                          uintptr_t(uint32_t(id) & 0xFFFF) | (uintptr_t(code) << 16), 0);
}

void StartDrawing(SDL_Window* window)
{
    // The depth rises even when the setup below fails, so every call needs its StopDrawing.
    if (s_Drawing.depth++ > 0)
        return;
    s_Drawing.window = window;
    // Must be read before SDL_GL_CreateContext, which makes the new context current.
    s_Drawing.previous = SDL_GL_GetCurrentContext();
    s_Drawing.context =
        (SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL) ? SDL_GL_CreateContext(window) : nullptr;
    if (!s_Drawing.context)
        return;
    SDL_GL_MakeCurrent(window, s_Drawing.context);
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    // Without a file name ImGui neither reads nor writes its settings file.
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::StyleColorsDark();
    s_Drawing.ready =
        ImGui_ImplSDL2_InitForOpenGL(window, s_Drawing.context) && ImGui_ImplOpenGL3_Init("#version 130");
}

void StopDrawing()
{
    if (--s_Drawing.depth > 0)
        return;
    if (s_Drawing.context)
    {
        // The backends go first, since they need the ImGui context and the GL context that own
        // their data. The previous GL context is then made current before this one is deleted.
        if (s_Drawing.ready)
        {
            ImGui_ImplOpenGL3_Shutdown();
            ImGui_ImplSDL2_Shutdown();
        }
        ImGui::DestroyContext();
        SDL_GL_MakeCurrent(s_Drawing.window, s_Drawing.previous);
        SDL_GL_DeleteContext(s_Drawing.context);
    }
    // Also clears quit, so a caller that needs the flag must read it before the last StopDrawing.
    s_Drawing = Drawing();
}

// The controls in template order, each on its own line; buttons share the last line.
Action DrawDialog(HDLG dialog)
{
    Action action = {0, 0, 0};
    ImGuiIO& io = ImGui::GetIO();
    // The pivot of 0.5, 0.5 puts the window's middle, not its corner, at the middle of the
    // display.
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
    // Two pixels per template unit: a width of 200 gives 400. A height of 0 lets ImGui fit the
    // controls, so the template's height is not used.
    ImGui::SetNextWindowSize(ImVec2(float(dialog->source->width) * 2.0f, 0.0f), ImGuiCond_Always);
    // ImGui takes the window's identity only from the part starting at ###, so SetDialogTitle can
    // change the visible title without making a new window.
    std::string title = dialog->title + "###dialog";
    ImGui::Begin(title.c_str(), nullptr,
                 ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize);
    int32_t buttonsOnLine = 0;
    for (DialogControl& control : dialog->controls)
    {
        if (!control.visible || control.kind == DIALOG_PICTURE)
            continue;
        // The id scope keeps controls with equal labels apart. It and BeginDisabled must be closed
        // on every path, so the cases below leave with break and never return.
        ImGui::PushID(control.id);
        ImGui::BeginDisabled(!control.enabled);
        std::string label = control.text;
        // Drops the Windows mnemonic marks, so "&Cancel" is shown as "Cancel".
        for (size_t at = label.find('&'); at != std::string::npos; at = label.find('&', at))
            label.erase(at, 1);
        int32_t isButton = control.kind == DIALOG_BUTTON || control.kind == DIALOG_DEFAULT_BUTTON;
        // A button joins the line only when the control drawn before it was a button too. For a
        // label, OK and Cancel, OK starts a line and Cancel follows on it. Hidden controls are
        // skipped earlier and do not break the run.
        if (isButton && buttonsOnLine)
            ImGui::SameLine();
        buttonsOnLine = isButton ? buttonsOnLine + 1 : 0;
        switch (control.kind)
        {
        case DIALOG_BUTTON:
        case DIALOG_DEFAULT_BUTTON:
            if (ImGui::Button(label.c_str()))
                action = {1, control.id, 0};
            break;
        case DIALOG_LABEL:
            ImGui::TextUnformatted(label.c_str());
            break;
        case DIALOG_CHECK_BOX:
        {
            // ImGui flips only this local copy; the stored state changes later in DialogToggle, so
            // drawn and driven toggles take the same path.
            bool checked = control.checked != 0;
            if (ImGui::Checkbox(label.c_str(), &checked))
                action = {2, control.id, 0};
            break;
        }
        case DIALOG_DROP_DOWN:
        {
            const char* shown = (control.selected >= 0 && control.selected < int32_t(control.items.size()))
                                    ? control.items[size_t(control.selected)].first.c_str()
                                    : "";
            ImGui::SetNextItemWidth(-1.0f);
            if (ImGui::BeginCombo("##list", shown))
            {
                for (size_t i = 0; i < control.items.size(); ++i)
                {
                    // Entries are told apart by index, because two may have the same text.
                    ImGui::PushID(int(i));
                    if (ImGui::Selectable(control.items[i].first.c_str(), int32_t(i) == control.selected))
                        action = {3, control.id, int32_t(i)};
                    ImGui::PopID();
                }
                ImGui::EndCombo();
            }
            break;
        }
        default:
            break;
        }
        ImGui::EndDisabled();
        ImGui::PopID();
    }
    ImGui::End();
    return action;
}

void DrawFrame(HDLG dialog, Action* action)
{
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    *action = DrawDialog(dialog);
    // Ends the ImGui frame before any action is applied, so a nested dialog can begin its own
    // frame.
    ImGui::Render();
    int width = 0, height = 0;
    // The drawable size is in pixels, which on a high-DPI display can exceed the window size.
    SDL_GL_GetDrawableSize(s_Drawing.window, &width, &height);
    glViewport(0, 0, width, height);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    SDL_GL_SwapWindow(s_Drawing.window);
    ++s_FramesDrawn;
}

void Apply(HDLG dialog, const Action& action)
{
    if (action.kind == 1)
        DialogPress(dialog, action.id);
    else if (action.kind == 2)
        DialogToggle(dialog, action.id);
    else if (action.kind == 3)
        DialogSelect(dialog, action.id, action.index);
}

// As Windows' dialog loop does with a quit message: the dialog ends as
// cancelled, and the outermost one posts the quit again for the program's loop.
void EndOnQuit(HDLG dialog)
{
    // Does nothing for a dialog that has already ended, so the result it gave is kept.
    if (!s_Drawing.quit || dialog->ended)
        return;
    // The procedure gets a cancel command first and may end the dialog with its own result; 0 is
    // used only if it did not.
    SendCommand(dialog, IDCANCEL, BN_CLICKED);
    if (!dialog->ended)
        EndDialog(dialog, 0);
}

// The keys the dialog manager gives meaning to, and the window's close.
void HandleEvent(HDLG dialog, const SDL_Event& event)
{
    if (s_Drawing.ready)
        ImGui_ImplSDL2_ProcessEvent(&event);
    // A closed window (the last one) and SIGTERM both arrive as SDL_QUIT.
    if (event.type == SDL_QUIT)
        s_Drawing.quit = 1;
    else if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE)
        SendCommand(dialog, IDCANCEL, BN_CLICKED);
    else if (event.type == SDL_KEYDOWN &&
             (event.key.keysym.sym == SDLK_RETURN || event.key.keysym.sym == SDLK_KP_ENTER))
    {
        // Enter presses the first default button that is enabled and visible. With none, the key
        // sends no command.
        for (const DialogControl& control : dialog->controls)
            if (control.kind == DIALOG_DEFAULT_BUTTON && control.enabled && control.visible)
            {
                SendCommand(dialog, control.id, BN_CLICKED);
                break;
            }
    }
}
} // namespace

void RegisterDialogTemplate(const DialogTemplate* dialogTemplate)
{
    if (!dialogTemplate)
        return;
    // The whole table is searched for the number before a free slot is taken, so a resource number
    // never holds two slots.
    for (const DialogTemplate*& slot : s_Templates)
        if (slot && slot->resource == dialogTemplate->resource)
        {
            slot = dialogTemplate;
            return;
        }
    for (const DialogTemplate*& slot : s_Templates)
        if (!slot)
        {
            slot = dialogTemplate;
            return;
        }
}

// Only the old driver is returned, not its context, so a caller that restores it must supply the
// context again.
DialogDriver SetDialogDriver(DialogDriver driver, void* context)
{
    DialogDriver previous = s_Driver;
    s_Driver = driver;
    s_DriverContext = context;
    return previous;
}

intptr_t DialogBoxParamA(HINSTANCE, int32_t resource, HWND parent, DLGPROC procedure, intptr_t parameter)
{
    SDL_Window* window = GetSdlWindow(parent);
    if (!window)
        return 0;
    const DialogTemplate* source = nullptr;
    for (const DialogTemplate* slot : s_Templates)
        if (slot && slot->resource == resource)
            source = slot;
    if (!source || !procedure)
        return -1;

    DialogState state;
    state.source = source;
    state.title = source->title ? source->title : "";
    state.procedure = procedure;
    state.ended = 0;
    state.result = 0;
    for (int32_t i = 0; i < source->controlCount; ++i)
    {
        const DialogControlTemplate& c = source->controls[i];
        // Controls start unchecked, with no items and no selection; the flags only turn off what
        // is otherwise enabled and visible.
        state.controls.push_back({c.id,
                                  c.kind,
                                  c.text ? c.text : "",
                                  0,
                                  (c.flags & DIALOG_DISABLED) ? 0 : 1,
                                  (c.flags & DIALOG_HIDDEN) ? 0 : 1,
                                  {},
                                  -1});
    }
    // The dialog has no window of its own, so a hidden parent would hide it as well.
    if (!(uint32_t(GetWindowLongA(parent, GWL_STYLE)) & WS_VISIBLE))
        ShowWindow(parent, SW_SHOW);
    StartDrawing(window);
    // Without working drawing a person could neither see nor end the dialog. A driver can, so with
    // one set the dialog runs undrawn.
    if (!s_Drawing.ready && !s_Driver)
    {
        StopDrawing();
        return -1;
    }
    // The procedure may already call EndDialog here, in which case the loop below is never
    // entered. Its return value is not used.
    procedure(&state, WM_INITDIALOG, 0, parameter);
    EndOnQuit(&state);
    while (!state.ended)
    {
        if (s_Driver)
            s_Driver(&state, s_DriverContext);
        EndOnQuit(&state);
        if (state.ended)
            break;
        SDL_Event event;
        // Waiting up to 16 ms for the first event keeps the loop from spinning while idle yet
        // still redraws about 60 times a second. A driven dialog does not wait.
        if (!s_Driver && SDL_WaitEventTimeout(&event, 16))
            HandleEvent(&state, event);
        // Empties the queue before drawing, but stops once the dialog ends or a quit arrives,
        // leaving later events for whoever polls next.
        while (!state.ended && !s_Drawing.quit && SDL_PollEvent(&event))
            HandleEvent(&state, event);
        EndOnQuit(&state);
        if (state.ended || !s_Drawing.ready)
            continue;
        Action action;
        DrawFrame(&state, &action);
        Apply(&state, action);
        // Catches a quit that arrived in a nested dialog opened by Apply, so this dialog closes
        // before another turn.
        EndOnQuit(&state);
    }
    // Read before StopDrawing resets the flag. Only the outermost dialog, at depth 1, passes the
    // quit on; nested ones leave it set for their parents.
    const int32_t quitLeft = s_Drawing.depth == 1 && s_Drawing.quit;
    StopDrawing();
    if (quitLeft)
    {
        SDL_Event quit = {};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    }
    return state.result;
}

int32_t EndDialog(HDLG dialog, intptr_t result)
{
    if (!dialog)
        return 0;
    dialog->ended = 1;
    dialog->result = result;
    return 1;
}

int32_t SetDialogTitle(HDLG dialog, const char* text)
{
    if (!dialog || !text)
        return 0;
    dialog->title = text;
    return 1;
}

const char* GetDialogTitle(HDLG dialog)
{
    // The pointer is into the dialog's own string, so it holds only until the title changes or the
    // dialog is gone.
    return dialog ? dialog->title.c_str() : "";
}

int32_t SetDlgItemTextA(HDLG dialog, int32_t id, const char* text)
{
    DialogControl* control = Find(dialog, id);
    if (!control || !text)
        return 0;
    control->text = text;
    return 1;
}

const char* GetDlgItemText(HDLG dialog, int32_t id)
{
    DialogControl* control = Find(dialog, id);
    return control ? control->text.c_str() : "";
}

intptr_t SendDlgItemMessageA(HDLG dialog, int32_t id, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    DialogControl* control = Find(dialog, id);
    if (!control || control->kind != DIALOG_DROP_DOWN)
        return CB_ERR;
    auto& items = control->items;
    // Taken before any change, so CB_ADDSTRING returns the new entry's index: adding to three
    // items returns 3.
    int32_t count = int32_t(items.size());
    int32_t index = int32_t(intptr_t(wParam));
    switch (message)
    {
    case CB_ADDSTRING:
        items.emplace_back(lParam ? reinterpret_cast<const char*>(lParam) : "", 0);
        return count;
    case CB_GETCOUNT:
        return count;
    case CB_GETCURSEL:
        return control->selected >= 0 ? control->selected : CB_ERR;
    case CB_RESETCONTENT:
        items.clear();
        control->selected = -1;
        return 0;
    case CB_SETCURSEL:
        // An index out of range, such as -1, clears the selection and returns CB_ERR. Unlike
        // DialogSelect, this sends the procedure no command.
        control->selected = (index >= 0 && index < count) ? index : -1;
        return control->selected >= 0 ? control->selected : CB_ERR;
    case CB_GETITEMDATA:
        return (index >= 0 && index < count) ? items[size_t(index)].second : CB_ERR;
    case CB_SETITEMDATA:
        if (index < 0 || index >= count)
            return CB_ERR;
        items[size_t(index)].second = lParam;
        return 1;
    case CB_FINDSTRINGEXACT:
        // Compares the whole text with regard to case and returns the first match; wParam is not
        // used as a starting point.
        for (int32_t i = 0; i < count; ++i)
            if (lParam && items[size_t(i)].first == reinterpret_cast<const char*>(lParam))
                return i;
        return CB_ERR;
    default:
        return CB_ERR;
    }
}

int32_t CheckDlgButton(HDLG dialog, int32_t id, int32_t state)
{
    DialogControl* control = Find(dialog, id);
    if (!control)
        return 0;
    // Any state other than BST_CHECKED clears the box. The procedure is not told, so it can call
    // this while handling a command.
    control->checked = state == BST_CHECKED;
    return 1;
}

int32_t IsDlgButtonChecked(HDLG dialog, int32_t id)
{
    DialogControl* control = Find(dialog, id);
    return control && control->checked ? BST_CHECKED : BST_UNCHECKED;
}

int32_t EnableDlgItem(HDLG dialog, int32_t id, int32_t enable)
{
    DialogControl* control = Find(dialog, id);
    if (!control)
        return 0;
    control->enabled = enable != 0;
    return 1;
}

int32_t IsDlgItemEnabled(HDLG dialog, int32_t id)
{
    DialogControl* control = Find(dialog, id);
    return control && control->enabled;
}

int32_t ShowDlgItem(HDLG dialog, int32_t id, int32_t show)
{
    DialogControl* control = Find(dialog, id);
    if (!control)
        return 0;
    control->visible = show != 0;
    return 1;
}

int32_t IsDlgItemVisible(HDLG dialog, int32_t id)
{
    DialogControl* control = Find(dialog, id);
    return control && control->visible;
}

uint32_t DialogFramesDrawn()
{
    return s_FramesDrawn;
}

int32_t GetDialogResource(HDLG dialog)
{
    return dialog && dialog->source ? dialog->source->resource : 0;
}

void DialogPress(HDLG dialog, int32_t id)
{
    DialogControl* control = Find(dialog, id);
    // Disabled and hidden buttons are ignored, so a driver cannot press what a person could not.
    if (control && control->enabled && control->visible)
        SendCommand(dialog, id, BN_CLICKED);
}

void DialogToggle(HDLG dialog, int32_t id)
{
    DialogControl* control = Find(dialog, id);
    if (!control || control->kind != DIALOG_CHECK_BOX || !control->enabled || !control->visible)
        return;
    // Flipped before the command goes out, so the procedure reads the new state from
    // IsDlgButtonChecked.
    control->checked = !control->checked;
    SendCommand(dialog, id, BN_CLICKED);
}

void DialogSelect(HDLG dialog, int32_t id, int32_t index)
{
    DialogControl* control = Find(dialog, id);
    if (!control || control->kind != DIALOG_DROP_DOWN || !control->enabled || index < 0 ||
        index >= int32_t(control->items.size()))
        return;
    // Stored first, so CB_GETCURSEL gives the new choice inside the procedure. Choosing the
    // current item again still sends the command.
    control->selected = index;
    SendCommand(dialog, id, CBN_SELCHANGE);
}
