/*
 * Keeps timed text lines for up to four local players, draws them over the viewports, draws the
 * heads-up radar and pairs units with markers. A pushed line is stamped with the game clock; the
 * update frees it when its time is up and closes gaps, while the drawing works out slide and fade
 * from the same stamp and leaves the table unchanged. The radar reads its units through
 * g_HudCalls, which starts with neutral answers until InstallHudUnitCalls replaces most of them.
 * The noticed marks have to be cleared after the radars that read them are drawn.
 */
#include "Screens/ingame/PlayerMessages.h"

#include "Screens/FrontEnd.h"
#include "Screens/ScreenSwitch.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "game/LocalSide.h"
#include "game/mission/Mission.h"
#include "game/mission/MissionUnitQueries.h"
#include "game/player/PlayerManager.h"
#include "render/RenderDevice.h"
#include "render/screen/ScreenEffects.h"
#include "render/text/SpriteRender.h"
#include "render/text/TextRender.h"
#include "units/HLOUnit.h"
#include "units/InputLabels.h"
#include "units/objects/HLO.h"
#include "units/objects/HLOManager.h"

#include <cmath>
#include <cstring>

namespace
{
// Zero cannot mean free, because 0 is a valid start: Now() gives it when there is no clock.
constexpr uint32_t FREE = 0xFFFFFFFFu;
constexpr uint32_t HLOFLAG_ON_RADAR = 0x200;
constexpr int32_t RADAR_SLOT = 5;
constexpr int32_t SPRITE_RADAR = 114;
constexpr int32_t SPRITE_OBJECTIVE_POINTER = 76;
constexpr float PI = 3.14159265358979f;
constexpr int32_t SIDES = 3;
constexpr int32_t UNIT_TYPES = 2; // vehicles, soldiers
constexpr int32_t UNIT_MARKERS = 4;

PlayerMessageLine s_Lines[PLAYER_MESSAGE_PLAYERS][PLAYER_MESSAGE_LINES];
// Every line starts free when the program starts.
struct FreeAtStart
{
    // Static storage starts zeroed, which would read as lines pushed at time 0. s_Lines stands
    // above this object, so it is there when the constructor runs.
    FreeAtStart() { clearPlayerMessages(); }
} s_FreeAtStart;

// The table holds plain pointers and frees neither. A null unit marks a free pair, so a unit that
// goes away has to be taken out with clearUnitMarker.
struct UnitMarkerPair
{
    void* marker;
    CHLO* unit;
};
UnitMarkerPair s_UnitMarkers[UNIT_MARKERS];

uint32_t Now()
{
    return g_pGameClock ? g_pGameClock->m_Time : 0;
}

void FreeLine(PlayerMessageLine& line)
{
    line.start = FREE;
    line.text[0] = 0;
}

// Text and start travel together, so a line that changes place keeps its age and its fade.
void CopyLine(PlayerMessageLine& to, const PlayerMessageLine& from)
{
    std::memcpy(to.text, from.text, sizeof(to.text));
    to.start = from.start;
}

// (x, z) turned by `degrees` as a yaw turns (from +z toward +x); z is up on
// the radar, so a unit ahead of the player is drawn above the radar's centre.
void Turn(float& x, float& z, float degrees)
{
    const float r = degrees * PI / 180.0f;
    const float c = std::cos(r), s = std::sin(r);
    const float nx = x * c + z * s;
    const float nz = z * c - x * s;
    x = nx;
    z = nz;
}

float Wrap360(float degrees)
{
    // fmod keeps the sign of its input: -90 stays -90 and becomes 270 on the next line.
    degrees = std::fmod(degrees, 360.0f);
    return degrees < 0.0f ? degrees + 360.0f : degrees;
}

// The dot of one unit: white for the local side (its dying blink at 2 Hz),
// red for hostile sides, green for civilians and other sides.
void DrawRadarDot(CHLO* unit, float x, float y, uint32_t now)
{
    const HudCalls& calls = g_HudCalls;
    int32_t red = 0, green = 255, blue = 0;
    if (int8_t(unit->side) == int8_t(LocalSide))
    {
        // Left out for the first 250 ms of each 500 ms. Once the unit is really dead this test no
        // longer hides it.
        if (calls.health(unit) <= 0.0f && !calls.isReallyDead(unit) && now % 500 < 250)
            return;
        red = blue = 255;
    }
    else if (calls.isHostile(int8_t(LocalSide), unit->side) && !calls.isCivilian(unit))
    {
        red = 255;
        green = 0;
    }
    const float size = unit->type == 0 ? 4.0f : 2.0f;
    g_pScreenEffects->DrawRect(x - size / 2, y - size / 2, size, size, red, green, blue, 255, 1, 0);
}

// The nearest live marker of the shown objectives, or false.
bool NearestObjectiveMarker(const FVEC3& centre, FVEC3* nearest)
{
    if (!g_pMission)
        return false;
    float best = 0.0f;
    bool found = false;
    const uint8_t shown = CMissionObjective::FLAG_LISTED | CMissionObjective::FLAG_GUIDING;
    for (CMissionObjective* o = g_pMission->m_Objectives; o; o = o->next)
    {
        if ((o->flags & shown) != shown || (o->flags & CMissionObjective::FLAG_COMPLETED))
            continue;
        for (int32_t n = 0; n < CMissionObjective::MARKER_COUNT; ++n)
        {
            FVEC3 p;
            o->GetMarkerPos(n, &p);
            // A marker exactly at the origin counts as unset.
            if (p.x == 0.0f && p.y == 0.0f && p.z == 0.0f)
                continue;
            const float dx = p.x - centre.x, dz = p.z - centre.z;
            // Squared distances are enough to compare, and height is ignored. The found flag lets
            // the first marker in, as best starts at 0; on a tie the earlier marker stays.
            const float d = dx * dx + dz * dz;
            if (!found || d < best)
            {
                best = d;
                *nearest = p;
                found = true;
            }
        }
    }
    return found;
}
} // namespace

// The entries match the fields of HudCalls by position, so their order must follow the struct.
// They capture nothing, which lets them convert to plain function pointers.
HudCalls g_HudCalls = {
    [](int32_t) -> CHLO* { return nullptr; },
    [](CHLO* unit)
    {
        FVEC3 angles;
        unit->GetRotation(angles);
        return angles.y;
    },
    [](CHLO*) { return 0; },
    [](CHLO*) {},
    [](CHLO*) { return 1.0f; },
    [](CHLO*) { return 0; },
    [](CHLO*) { return 0; },
    // Sides 0 and 1 fight each other; side 2 fights nobody.
    [](int32_t side, int32_t other)
    { return (side == 0 && other == 1) || (side == 1 && other == 0) ? 1 : 0; },
    [] { return 5000.0f; },
    [](int32_t, uint32_t*, FVEC3*) { return 0; },
};

// Leaves heading and radarRange as they are. The player record is looked up at each call, so a
// change of controlled unit needs no new installation.
void InstallHudUnitCalls()
{
    g_HudCalls.controlledUnit = [](int32_t player) -> CHLO*
    {
        CLocalPlayer* record = g_pPlayerManager ? g_pPlayerManager->GetPlayer(player) : nullptr;
        return record ? record->m_pControlledUnit : nullptr;
    };
    // A unit shows while the units mark it spotted: an enemy in the sight of
    // the local side, a soldier of the local side until he is really dead.
    g_HudCalls.isNoticed = [](CHLO* object) -> int32_t
    { return object->IsUnit() && (static_cast<CHLOUnit*>(object)->unitFlags2 & UNIT2_SPOTTED) ? 1 : 0; };
    g_HudCalls.clearNoticed = [](CHLO* object)
    {
        if (object->IsUnit())
            static_cast<CHLOUnit*>(object)->unitFlags2 &= ~UNIT2_SPOTTED;
    };
    g_HudCalls.health = MissionObjectHealth;
    g_HudCalls.isReallyDead = MissionSoldierReallyDead;
    g_HudCalls.isCivilian = [](CHLO* object)
    {
        auto* unit = dynamic_cast<CHLOUnit*>(object);
        return unit ? unit->IsCivilian() : 0;
    };
    g_HudCalls.isHostile = IsSideHostile;
    g_HudCalls.alert = [](int32_t player, uint32_t* endTime, FVEC3* point)
    {
        const CLocalPlayer* record = g_pPlayerManager ? g_pPlayerManager->GetPlayer(player) : nullptr;
        // An end time of 0 means no alert. The outputs are not written then, so a caller must test
        // the result before reading them, as drawPlayerHud does.
        if (!record || !record->m_IncomingFireUntil)
            return 0;
        *endTime = record->m_IncomingFireUntil;
        *point = record->m_IncomingFireDirection;
        return 1;
    };
}

void clearPlayerMessages()
{
    for (auto& player : s_Lines)
        for (PlayerMessageLine& line : player)
            FreeLine(line);
}

void pushPlayerMessage(const char16_t* text, int32_t player)
{
    if (!text || player < 0 || player >= PLAYER_MESSAGE_PLAYERS)
        return;
    PlayerMessageLine* lines = s_Lines[player];
    PlayerMessageLine* slot = nullptr;
    for (int32_t n = 0; n < PLAYER_MESSAGE_LINES && !slot; ++n)
        if (lines[n].start == FREE)
            slot = &lines[n];
    if (!slot)
    {
        CopyLine(lines[0], lines[1]);
        CopyLine(lines[1], lines[2]);
        slot = &lines[2];
    }
    int32_t n = 0;
    // Stops at 255 characters to leave room for the terminator; a longer text is cut.
    for (; n < PLAYER_MESSAGE_LENGTH - 1 && text[n]; ++n)
        slot->text[n] = text[n];
    slot->text[n] = 0;
    slot->start = Now();
}

void updatePlayerMessages(int32_t player)
{
    if (player < 0 || player >= PLAYER_MESSAGE_PLAYERS)
        return;
    PlayerMessageLine* lines = s_Lines[player];
    const uint32_t now = Now();
    // A line pushed at 1000 is still held at 3500 and freed at 3501.
    for (int32_t n = 0; n < PLAYER_MESSAGE_LINES; ++n)
        if (lines[n].start != FREE && now > lines[n].start + PLAYER_MESSAGE_LIFE)
            FreeLine(lines[n]);
    for (int32_t n = 1; n < PLAYER_MESSAGE_LINES; ++n)
        if (lines[n].start != FREE && lines[n - 1].start == FREE)
        {
            CopyLine(lines[n - 1], lines[n]);
            FreeLine(lines[n]);
        }
}

// The pointer leads into the live table, so a later push or update can change the line behind it.
// Free lines are returned too; their start tells them apart.
const PlayerMessageLine* getPlayerMessage(int32_t player, int32_t n)
{
    if (player < 0 || player >= PLAYER_MESSAGE_PLAYERS || n < 0 || n >= PLAYER_MESSAGE_LINES)
        return nullptr;
    return &s_Lines[player][n];
}

void drawViewportOverlay(int32_t viewport)
{
    CTextRender* font = g_MenuContext.mediumFont;
    CRenderDevice* device = g_pRenderDevice;
    if (!font || !device || viewport < 0 || viewport >= PLAYER_MESSAGE_PLAYERS)
        return;
    const D3DVIEWPORT9* rect = device->GetViewportRecord(viewport);
    if (!rect)
        return;
    const float screenW = float(device->GetWidth());
    // 7.5 percent of the screen width at each side, 60 pixels of 800. A viewport edge further in
    // takes its place, so text stays within its own view.
    const float margin = (screenW - 0.85f * screenW) / 2.0f;
    TextBox box;
    box.left = int32_t(std::fmax(float(rect->X), margin));
    box.right = int32_t(std::fmin(float(rect->X + rect->Width), screenW - margin));
    box.top = int32_t(float(rect->Y) + 0.75f * float(rect->Height));
    box.bottom = int32_t(rect->Y + rect->Height);
    const uint32_t now = Now();
    float y = float(box.top);
    for (const PlayerMessageLine& line : s_Lines[viewport])
    {
        if (line.start == FREE)
            continue;
        // t runs from 0 to 1 over 2500 ms. The line is opaque up to 0.34 (850 ms), then fades
        // evenly to 0; the factor is about 1 / 0.66, so the fade starts at 1 without a jump.
        const float t = std::fmin(float(now - line.start) * 0.0004f, 1.0f);
        const float alpha = t <= 0.34f ? 1.0f : (1.0f - t) * 1.5151515f;
        // During the first 250 ms the line rises into place from a quarter of the viewport height
        // below: in a view 600 high it starts 150 pixels lower and is 75 lower after 125 ms.
        const float top = t < 0.1f ? y + (0.1f - t) * 10.0f * (float(rect->Height) * 0.25f) : y;
        TextBox lineBox = box;
        lineBox.top = int32_t(top);
        font->SetColour((uint32_t(alpha * 255.0f) << 24) | 0xFFFFFFu);
        const float last = font->DrawTextClipped(line.text, &lineBox, 0, 0, 1, 0x7FFFFFFF);
        // A line that wrapped moves the next one below its last line.
        y += 16.0f + (last > top ? last - top : 0.0f);
    }
    font->SetColour(0xFFFFFFFFu);
}

// The early returns come before any render state is changed, so none of them leaves it altered.
void drawPlayerHud(int32_t player)
{
    const HudCalls& calls = g_HudCalls;
    CHLO* own = calls.controlledUnit(player);
    CSpriteRender* sheet = g_MenuContext.sheet;
    if (!own || !sheet || !g_pScreenEffects || !g_pHLOManager)
        return;
    if (g_pScreenEffects->GetBarState() != 0 || !isGameViewScreen())
        return;
    const int32_t screen = g_CurrentScreenId;
    if (screen == 11 || screen == 12 || screen == 18 || screen == 20)
        return;

    const float heading = Wrap360(calls.heading(own));
    const FVEC3 centre = own->GetPosition();
    const float range = calls.radarRange();
    const float range2 = range * range;
    HudPoint radar;
    GetIconTexCoords(&radar, player, RADAR_SLOT);
    const uint32_t now = Now();

    // The old mode is put back at the end. Depth test and depth write are switched off for the
    // radar and set to on afterwards, whatever they were before.
    const uint32_t mode = sheet->SetRenderMode(3);
    if (g_pRenderDevice)
    {
        g_pRenderDevice->SetZEnable(0);
        g_pRenderDevice->SetZWrite(0);
    }
    sheet->SetAlpha(255);
    sheet->DrawSpriteRotated(SPRITE_RADAR, radar.x, radar.y, heading);
    const float k = sheet->GetScaleX() * 40.0f;

    for (int32_t side = 0; side < SIDES; ++side)
        for (int32_t type = 0; type < UNIT_TYPES; ++type)
            for (CHLO* unit = g_pHLOManager->GetFirstActive(side, type); unit; unit = unit->next)
            {
                if (unit == own || !(unit->flags & HLOFLAG_ON_RADAR) || !calls.isNoticed(unit))
                    continue;
                const FVEC3 p = unit->GetPosition();
                float dx = p.x - centre.x, dz = p.z - centre.z;
                const float d2 = dx * dx + dz * dz;
                // Also guards the division by range2 below: with a range of 0 the loop skips each
                // unit here.
                if (d2 >= range2)
                    continue;
                const float length = std::sqrt(d2);
                if (length > 0.0f)
                {
                    dx /= length;
                    dz /= length;
                }
                // The sine of the squared ratio draws near units toward the centre: at half range
                // it is sin(22.5 degrees) = 0.38, about 15 of 40 pixels.
                const float offset = std::sin(d2 / range2 * PI / 2.0f) * k;
                dx *= offset;
                dz *= offset;
                // Turning back by the heading puts what lies ahead at the top: facing 90 degrees,
                // a unit toward +x turns from (1, 0) to (0, 1). Screen y grows downward, hence the
                // minus on dz.
                Turn(dx, dz, 360.0f - heading);
                DrawRadarDot(unit, radar.x + dx, radar.y - dz, now);
            }
    g_pScreenEffects->DrawRect(radar.x - 1.0f, radar.y - 1.0f, 2.0f, 2.0f, 255, 255, 255, 255, 1, 0);

    FVEC3 target;
    if (NearestObjectiveMarker(centre, &target))
    {
        float dx = target.x - centre.x, dz = target.z - centre.z;
        const float length = std::sqrt(dx * dx + dz * dz);
        if (length > 0.0f)
        {
            dx /= length;
            dz /= length;
        }
        Turn(dx, dz, 360.0f - heading);
        const float radius = k + 1.0f;
        // The sprite turns by the reversed bearing: a target to the right, (1, 0), gives 360 - 90
        // = 270.
        const float angle = 360.0f - std::atan2(dx, dz) * 180.0f / PI;
        sheet->DrawSpriteRotated(SPRITE_OBJECTIVE_POINTER, radar.x + dx * radius, radar.y - dz * radius,
                                 angle);
    }

    uint32_t alertEnd = 0;
    FVEC3 alertPoint;
    // The time test also keeps alertEnd - now from wrapping.
    if (calls.alert(player, &alertEnd, &alertPoint) && now < alertEnd)
    {
        const float radius = k + 1.0f;
        const float toAlert = std::atan2(alertPoint.x - centre.x, alertPoint.z - centre.z) * 180.0f / PI;
        // The arc spans 90 degrees in ten pieces of 9, centred on the alert's bearing relative to
        // the heading.
        const float start = toAlert - heading - 45.0f;
        // The sine repeats every 1000 ms and its negative half is drawn with alpha 0, so the arc
        // pulses once a second; with 250 ms left it peaks at 127.
        const int32_t alpha = int32_t(std::sin(float(alertEnd - now) * 0.002f * PI) * 0.5f * 255.0f);
        for (int32_t s = 0; s < 10; ++s)
        {
            const float a0 = (start + 9.0f * float(s)) * PI / 180.0f;
            const float a1 = (start + 9.0f * float(s + 1)) * PI / 180.0f;
            g_pScreenEffects->DrawLine(radar.x + std::sin(a0) * radius, radar.y - std::cos(a0) * radius,
                                       radar.x + std::sin(a1) * radius, radar.y - std::cos(a1) * radius, 255,
                                       0, 0, alpha > 0 ? alpha : 0);
        }
    }
    sheet->SetRenderMode(mode);
    if (g_pRenderDevice)
    {
        g_pRenderDevice->SetZEnable(1);
        g_pRenderDevice->SetZWrite(1);
    }
}

// Side 2 keeps its marks. A unit cleared here has no radar dot until its mark is set again.
void clearUnitHudMarks()
{
    if (!g_pHLOManager)
        return;
    for (int32_t side : {1, 0})
        for (int32_t type = 0; type < UNIT_TYPES; ++type)
            for (CHLO* unit = g_pHLOManager->GetFirstActive(side, type); unit; unit = unit->next)
                g_HudCalls.clearNoticed(unit);
}

// Takes the first pair that is free or already holds this unit. Gives 0, with the table unchanged,
// when all four belong to other units.
int32_t setUnitMarker(CHLO* unit, void* marker)
{
    for (UnitMarkerPair& pair : s_UnitMarkers)
        if (!pair.unit || pair.unit == unit)
        {
            pair.unit = unit;
            pair.marker = marker;
            return 1;
        }
    return 0;
}

// Goes through the whole table instead of stopping at a match, so afterwards no pair names the
// unit.
void clearUnitMarker(CHLO* unit)
{
    for (UnitMarkerPair& pair : s_UnitMarkers)
        if (pair.unit == unit)
            pair = UnitMarkerPair{};
}

void* findUnitMarker(CHLO* unit)
{
    for (const UnitMarkerPair& pair : s_UnitMarkers)
        if (unit && pair.unit == unit)
            return pair.marker;
    return nullptr;
}

int32_t isScriptMessageShown()
{
    return 1;
}
