// The parts of the player's weapon read-out that follow what the soldier is
// doing: his seat when he rides a vehicle (asked of the vehicle), and the
// progress bar of a reload or a defusing.

#include "game/player/HudPanels.h"

#include "game/player/LocalPlayer.h"
#include "game/player/PlayerScreens.h"
#include "render/RenderDevice.h"
#include "render/screen/ScreenEffects.h"
#include "render/text/SpriteRender.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"

#include <algorithm>

namespace
{
constexpr int32_t CELL_SPRITE = 155;
constexpr int32_t SPRITE_DRIVER = 35;
constexpr int32_t SPRITE_PASSENGER = 78;
constexpr int32_t SPRITE_WEAPON_SEAT = 30;
constexpr int32_t SPRITE_BAR = 85;
constexpr int32_t ACTION_DEFUSING = 113;
} // namespace

void drawHudSeatReadout(CHLOGrunt* soldier, float x, float y)
{
    CSpriteRender* sheet = g_HudSheets.interfaceSheet;
    if (!sheet || !soldier || !soldier->vehicle)
        return;
    int32_t index = 0;
    const int32_t kind = g_PlayerCrewVehicleCalls.getCrewSeat(soldier->vehicle, soldier, &index);
    CHLOItem* item = soldier->GetCurrentItem();
    int32_t sprite = -1;
    if (kind == CREW_SEAT_DRIVER)
        sprite = SPRITE_DRIVER;
    else if (kind == CREW_SEAT_OTHER)
        sprite = SPRITE_PASSENGER;
    else if (kind == CREW_SEAT_WEAPON)
    {
        const int32_t icon = getHudItemIcon(item);
        sprite = icon < 0 ? SPRITE_WEAPON_SEAT : icon;
    }
    if (sprite < 0)
        return;
    sheet->DrawSprite(sprite, x + (sheet->GetWidth(CELL_SPRITE) - sheet->GetWidth(sprite)) / 2.0f, y);
    const float u = sheet->GetScaleX();
    if (kind == CREW_SEAT_WEAPON && item)
        drawHudWeaponPanel(item, x - 7.0f * u + 55.0f * u, y + 50.0f * u, 1, 0);
}

void drawHudReloadBar(CHLOGrunt* soldier)
{
    CSpriteRender* sheet = g_HudSheets.interfaceSheet;
    CLocalPlayer* player = soldier ? soldier->player : nullptr;
    const D3DVIEWPORT9* view =
        player && g_pRenderDevice ? g_pRenderDevice->GetViewportRecord(player->m_Viewport) : nullptr;
    // A reload reports its progress itself, a defusing through the level
    // script that times it.
    const bool defusing = soldier && soldier->action == ACTION_DEFUSING;
    if (!sheet || !view || (!soldier->IsReloading() && !defusing))
        return;
    // A quarter of the viewport wide, centred in it at 0.9 of its height.
    const float width = float(view->Width) * 0.25f, height = float(view->Height) * 0.02f;
    const float left = float(view->X) + (float(view->Width) - width) / 2.0f;
    const float top = float(view->Y) + float(view->Height) * 0.9f - height / 2.0f;
    const float done =
        std::clamp(defusing ? soldier->GetDefuseProgress() : soldier->GetReloadProgress(), 0.0f, 1.0f);
    if (g_pScreenEffects)
        g_pScreenEffects->DrawRect(left, top, width, height, 255, 255, 255, 255, 0, 0);
    if (done < 1.0f)
        sheet->DrawSpriteStretched(SPRITE_BAR, left + width * done, top, left + width, top + height);
}
