#pragma once
// The two screens that show the level's map: the briefing (25), shown when a
// mission starts, and the objectives (18), opened from play. Both lay the
// mission's texts out as pages beside the map and pause the game while they
// are current; the map view state they share is set by the level script
// (the map image and the world box it covers).

#include "Screens/MenuScreen.h"
#include "Tessaro3/Core/geometry/Maths.h"

#include <cstdint>

class CSpriteRender;

constexpr int32_t SCREEN_OBJECTIVES = 18;
constexpr int32_t SCREEN_BRIEFING = 25;
constexpr uint32_t TEXT_NO_MAP = 0xFC4D4ED0u;

struct MapViewState
{
    float scrollU, scrollV;
    float mapWidth, mapHeight;
    int32_t imageIndex;
    FVEC3 worldExtent;
    FVEC3 worldOrigin;
    float fitScale;
    float zoom;
    float visibleU, visibleV;
};
extern MapViewState g_MapViewState;
// The sheet the level's map image was loaded into (null: the level has none).
extern CSpriteRender* g_pMapImageSheet;

// One objective as the objectives screen lists it.
struct MapObjective
{
    int32_t textIds[4];
    uint8_t flags; // 2 listed, 4 completed
    int32_t hasMarker;
    FVEC3 marker;
};

// What the map screens ask of the mission. The start-up installs them; until
// then the mission has no texts and no objectives.
struct MapMissionCalls
{
    // The mission's text of a kind and index (null for none).
    const char16_t* (*text)(int32_t kind, int32_t index);
    // The mission's title text id (0 for none).
    uint32_t (*titleTextId)();
    // The objectives in list order: 1 and the n-th, or 0 past the last.
    int32_t (*objective)(int32_t n, MapObjective* out);
    // Moves the n-th objective's current marker to its next (or previous)
    // live marker: 1 when it moved.
    int32_t (*stepMarker)(int32_t n, int32_t backwards);
};
extern MapMissionCalls g_MapMissionCalls;

class CMapViewScreen : public CMenuScreen
{
public:
    bool Allocate() override;
    int32_t PageBack() override;
    int32_t PageForward() override;
    // The wide text of page entry n; null when there is none.
    virtual const char16_t* GetPageText(int32_t n) = 0;

    static void ClearMapViewState();
    // The script functions' map view: the image (the world box from the
    // environment's bounds) and a box of its own (maximum and minimum corner).
    static void SetMapImage(int32_t index);
    static void SetWorldBox(const FVEC3& maximum, const FVEC3& minimum);
    static void UpdateMapSize();
    // Map coordinates of a world point in its x and z; false (the point
    // unchanged) outside the world box.
    static bool WorldToMap(FVEC3* point, bool ignoreZoom);
    static void CentreOn(const FVEC3& point);
    // A marker sprite of the interface sheet at map position (u, v); nothing
    // until the map has grown to full size.
    void DrawMarker(int32_t sprite, float u, float v, bool highlight, float scale, float angle);
    // One marker for every unit the player may see on the map.
    void DrawUnitMarkers();
    // The marker sprite of a unit, or -1 when the map shows no marker for it.
    static int32_t UnitMarkerSprite(class CHLO* object);
    // Sets the texts into the box as pages; draws the page when asked; 1 when
    // a page follows it.
    int32_t LayoutTextPages(const ScreenRect& box, int32_t page, bool draw);

    static uint8_t s_Page;
    // The detail view of the objectives screen shows one objective.
    static bool DetailView();

protected:
    void PlaceMap();
    void DrawMap();
    // OBJECTIVE_NEXT / OBJECTIVE_PREV of local player 1 step the selected
    // objective's marker and centre the map on it.
    void CycleObjectiveMarker(int32_t objective);
    virtual uint16_t PageSound() const = 0;
    ScreenRect m_TextBox{};
    float m_CentreX = 0, m_CentreY = 0;
    float m_PanelValue = 0, m_MapGrow = 1;
};

class CBriefingMenu final : public CMapViewScreen
{
public:
    bool Setup() override;
    int32_t Process() override;
    void Render() override;
    void SelectDefaultItem() override {}
    void Enter() override;
    void Leave(int32_t next) override;
    bool WantsFadeOut(int32_t) override { return false; }
    uint32_t GetRightHint() override { return 0; }
    uint32_t GetLeftHint() override { return 0x94194683u; }
    const char16_t* GetPageText(int32_t n) override;

protected:
    uint16_t PageSound() const override { return 20; }

private:
    int32_t m_TextTop = 0;
    ScreenRect m_UpArrow{}, m_DownArrow{};
};

class CObjectiveMenu final : public CMapViewScreen
{
public:
    bool Allocate() override;
    bool Setup() override;
    int32_t Process() override;
    void Render() override;
    void SelectDefaultItem() override {}
    void Enter() override;
    void Leave(int32_t next) override;
    uint32_t GetRightHint() override { return DetailView() ? 0 : 0x24FC86A2u; }
    uint32_t GetLeftHint() override { return DetailView() ? g_MenuHintLeft : 0x387D61DAu; }
    const char16_t* GetPageText(int32_t n) override;
    // The listed objective of the selected item; false when none is selected.
    bool SelectedObjective(MapObjective* out);
    void DrawObjective(int16_t id, int32_t x, int32_t y);
    // The detail view on or off (sound 20 first for a mouse click), page 0.
    void ToggleDetailView(bool byMouse);

protected:
    uint16_t PageSound() const override { return 2324; }

private:
    bool m_CentrePending = false;
};
