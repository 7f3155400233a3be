#pragma once
// The key binding screen (46: the player's controls with the keys and mouse
// buttons bound to them; bind by capturing the next input, clear, or go back
// to the default bindings), the mouse screen (45: two sensitivities and two
// switches of the profile) and the controller screen (44, an empty panel).

#include "Screens/ListScrollBar.h"
#include "Screens/MenuScreen.h"

#include <cstdint>

constexpr int32_t SCREEN_CONTROLLER = 44;
constexpr int32_t SCREEN_MOUSE = 45;
constexpr int32_t SCREEN_KEY_BINDINGS = 46;
constexpr int32_t KEY_BIND_ROWS = 32;
constexpr int32_t MAPPER_SLOTS = 3;
constexpr int32_t NO_INPUT = -1;

// What the key binding screen asks of the control mapper (player 0's slots).
// The start-up installs the calls over the mapper; until then the bindings
// live in a grid of the screen's own and no key file is read.
struct MapperCalls
{
    int32_t (*getMapping)(int32_t player, int32_t slot, int32_t control);
    void (*setMapping)(int32_t player, int32_t slot, int32_t control, int32_t code);
    // The first slot's code of that input kind; -1 for none.
    int32_t (*findDeviceMapping)(int32_t player, int32_t kind, int32_t control);
    void (*clearPlayer)(int32_t player);
    int32_t (*loadKeyFile)(const char* file, int32_t player);
    // The control's id by its name; -1 when unknown.
    int32_t (*controlFromName)(const char* name);
    // The name of an input code as the list shows it.
    void (*inputName)(int32_t code, char16_t* out, int32_t size);
};
extern MapperCalls g_MapperCalls;
// The in-memory grid's calls (what g_MapperCalls holds before the start-up).
MapperCalls inMemoryMapperCalls();

// One row of the binding table: the control's name, group, text, modifier
// (null for none), pair group and the input kinds a capture may take.
struct KeyBindRow
{
    const char* control;
    int32_t group;
    uint32_t text;
    const char* modifier;
    int32_t pair;
    int32_t captureMode;
};
const KeyBindRow* keyBindTable();

class COrvaneMenu;
class CMenuItem;

class CKeyBindMenu final : public CMenuScreen
{
public:
    ~CKeyBindMenu() override;
    bool Allocate() override;
    void Deallocate() override;
    bool Setup() override;
    int32_t Process() override;
    void Render() override;
    void SelectDefaultItem() override {}
    void Enter() override;
    void SetRenderContext(CTextRender* font, CSpriteRender* sprites, CSoundBank* sounds) override;
    uint32_t GetLeftHint() override { return m_Capturing ? 0 : g_MenuHintLeft; }
    uint32_t GetRightHint() override { return m_Capturing ? 0 : 0x7651191Fu; }

    void RebuildList(bool keepPosition);
    // Binds the code to the row's control as the screen does after a capture;
    // the picked slot is that of the binding item chosen (-1 for none).
    void AssignBinding(int32_t row, int32_t code, int32_t pickedSlot = -1);
    COrvaneMenu* GetList() const { return m_pList; }
    const CListScrollBar& GetScrollBar() const { return m_ScrollBar; }
    int32_t IsCapturing() const { return m_Capturing; }
    void DrawBinding(int16_t id, int32_t y);
    // Where the defaults button is drawn and takes the mouse.
    ScreenRect DefaultsBox() const;

private:
    void HandleScreenKeys();
    void HandleList();
    void StartCapture();
    int32_t SelectedRow() const;
    COrvaneMenu* m_pList = nullptr;
    CMenuItem** m_ppListItems = nullptr;
    uint8_t m_Capturing = 0;
    CListScrollBar m_ScrollBar;
};

class CMouseMenu final : public CMenuScreen
{
public:
    bool Allocate() override { return AllocateItems(8, 4); }
    bool Setup() override;
    int32_t Process() override;
    void Render() override { CMenuScreen::Render(); }
    void SelectDefaultItem() override {}
    void Enter() override { Setup(); }
    uint32_t GetRightHint() override;
};

class CControllerMenu final : public CMenuScreen
{
public:
    bool Allocate() override { return AllocateItems(8, 0); }
    bool Setup() override
    {
        SetupItems(nullptr, 0, 2071, 0, 1, 0xEB9A212Du, 1);
        return true;
    }
    int32_t Process() override { return 0; }
    void Render() override { CMenuScreen::Render(); }
    void SelectDefaultItem() override {}
    void Enter() override { Setup(); }
};

// A mouse sensitivity as the slider shows it (0-16) and back (16 gives 100,
// 0 gives 300).
int32_t mouseSliderValue(float sensitivity);
float mouseSensitivity(float sliderValue);
