#pragma once
// The base of every menu screen: the standard panel layout, the owned menu
// widget with its items, the opening animations' values and the drawing the
// screens share.

#include <cstdint>
#include <string>

class COrvaneMenu;
class CMenuItem;
class CTextRender;
class CSpriteRender;
class CSoundBank;

struct ScreenRect
{
    int32_t left, top, right, bottom;
};

class CMenuScreen
{
public:
    CMenuScreen() = default;
    virtual ~CMenuScreen();
    CMenuScreen(const CMenuScreen&) = delete;
    CMenuScreen& operator=(const CMenuScreen&) = delete;

    virtual bool Allocate() = 0;
    virtual void Deallocate();
    virtual bool Setup() = 0;
    virtual int32_t Process() = 0;
    virtual void Render() = 0;
    virtual void SelectDefaultItem() = 0;
    virtual void Enter() {}
    virtual void Leave(int32_t) {}
    virtual bool WantsFadeIn(int32_t) { return true; }
    virtual bool WantsFadeOut(int32_t) { return true; }
    virtual bool AsksQuestionA(int32_t) { return false; }
    virtual bool AsksQuestionB(int32_t) { return false; }
    virtual uint32_t GetExtraHint1();
    virtual uint32_t GetRightHint();
    virtual uint32_t GetExtraHint2();
    virtual uint32_t GetExtraHint3();
    virtual uint32_t GetExtraHint4();
    virtual uint32_t GetLeftHint();
    virtual void SetRenderContext(CTextRender* font, CSpriteRender* sprites, CSoundBank* sounds);
    virtual void SetLayout(int32_t apply);
    // The map view's pages of the briefing and objectives screens; the others
    // have none and answer 0.
    virtual int32_t PageBack() { return 0; }
    virtual int32_t PageForward() { return 0; }

    void ComputeLayout();
    void SetupFrame(int32_t extraPanel, uint32_t titleTextId, int32_t mode);
    void allocate_remaining_transparent_boxes();
    void AddFillerItems(int16_t firstId, int32_t flags, int16_t count);
    void FreeAllocation();
    void DrawTitle(const char16_t* text);
    void DrawTitleText(uint32_t textId);
    // The item's box of width pixels and its text; the text's rectangle is
    // textWidth wide when given (room left for what stands beside it), and
    // a text one line cannot hold is set into as many lines as the box's
    // height holds, cut with "..." when even they do not.
    void DrawItemBox(int16_t id, int32_t x, int32_t y, int32_t width, int32_t textWidth = -1);
    // A slider: the label box, a value box with a sunken bevel filled to the
    // value and "-" and "+" beside it.
    void DrawSliderItem(int16_t id, int32_t x, int32_t y);
    // A choice: the label box and a value box with the current choice, and
    // arrows when there are at least three choices.
    void DrawChoiceItem(int16_t id, int32_t x, int32_t y);
    // The text of an item in a rectangle: text when given, else by the
    // item's kind; colour by its state, the highlighted item pulsing.
    void DrawItemText(CMenuItem* item, const ScreenRect& rect, CTextRender* font, bool highlighted,
                      uint16_t flags, const char16_t* text);
    // The selected item's description handed to the message ticker in the
    // extra box.
    void DrawDescriptionPanel();

    // The common widget build: a widget with room for n items and the given
    // plain items; false when the widget or its items cannot be made.
    struct ItemDef
    {
        int16_t id;
        uint32_t text;
        uint32_t description;
        uint16_t flags;
    };
    bool AllocateItems(int32_t room, int32_t itemCount);
    // The widget's common preparation before its items are filled: selection
    // and animations reset, every owned item added, one column unrolling,
    // select, up and down inputs, cell width 256 and the move sound.
    void BeginItemSetup();
    // The same for screens whose items take left and right (sliders and
    // choices), with the cell width given.
    void BeginValueItemSetup(int16_t cellWidth);
    // The common Setup: fills the items from defs (count entries), fillers
    // from fillerFirst up to fillerCount, then SetupFrame.
    void SetupItems(const ItemDef* defs, int32_t count, int16_t fillerFirst, int16_t fillerCount,
                    int32_t extraPanel, uint32_t title, int32_t mode);

    COrvaneMenu* GetWidget() const { return widget; }
    int32_t GetMode() const { return mode; }
    uint32_t GetTitleTextId() const { return titleTextId; }
    int32_t GetOwnedItemCount() const { return itemCount; }
    CMenuItem* GetOwnedItem(int32_t index) const;

    int32_t panelLeft = 0, panelTop = 0, panelRight = 0, panelBottom = 0;
    int32_t innerLeft = 0, contentTop = 0, innerRight = 0, contentBottom = 0;
    int32_t hintLeft = 0, listTop = 0, hintRight = 0, listBottom = 0;
    ScreenRect footerBox{}, headerBox{}, bodyBox{}, extraBox{}, pictureBox{};
    float pictureGrow = 0, titleReveal = 0, emblemGrey = 0, leftHintReveal = 0, middleHintReveal = 0,
          rightHintReveal = 0;
    int32_t mode = 0;
    int32_t hasExtraPanel = 0;
    uint32_t titleTextId = 0;
    int32_t savedIndex = -1;
    COrvaneMenu* widget = nullptr;
    float areaTop = 0, areaBottom = 0, areaLeft = 0, areaRight = 0;
    int32_t fillerCount = 0;

protected:
    CTextRender* m_pFont = nullptr;
    CMenuItem** items = nullptr;
    int32_t itemCount = 0;
    int32_t itemRoom = 0;
    const char16_t* m_ShownDescription = nullptr;

private:
    // The widget's mouse boxes of its value entries (the arrows of choices
    // and sliders, the toggle of a choice of two) where their drawing puts
    // them.
    void SetValueMouseBoxes();
    // The item under the drawing callbacks with its boxes drawn: the sheet's
    // alpha set for it, the label box when it has a label, then the value
    // box of the width; whether it is highlighted and where its value box
    // begins.
    CMenuItem* BeginItem(int16_t id, int32_t x, int32_t y, float valueWidth, bool* highlighted,
                         float* valueLeft);
};

// The shared hint text ids createGameMenus sets.
extern uint32_t g_MenuHintRight;
extern uint32_t g_MenuHintLeft;

// The item drawing callback most screens give their items.
void drawMenuItemCallback(int16_t id, int32_t x, int32_t y, int32_t width, int32_t height, uint16_t flags,
                          int32_t user);
// The slider and choice drawing callbacks (the drawing screen's DrawSliderItem
// and DrawChoiceItem).
void drawSliderItemCallback(int16_t id, int32_t x, int32_t y, int32_t width, int32_t height, uint16_t flags,
                            int32_t user);
void drawChoiceItemCallback(int16_t id, int32_t x, int32_t y, int32_t width, int32_t height, uint16_t flags,
                            int32_t user);
// The localised text of an id, or an empty text when the tables lack it.
const char16_t* MenuText(uint32_t id);
// The first count characters of a text (a title or hint still being
// revealed). A text shown whole is handed back as it stands; a cut one is
// copied into the holder itself, or onto the heap when it is long, so that
// drawing a menu frame allocates nothing.
struct RevealedText
{
    static constexpr size_t ROOM = 64;
    const char16_t* whole = nullptr;
    char16_t held[ROOM] = {};
    std::u16string cut;
    const char16_t* c_str() const { return whole ? whole : (cut.empty() ? held : cut.c_str()); }
};
RevealedText revealedText(const char16_t* text, float count);
