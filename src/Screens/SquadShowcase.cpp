/*
 * Presents the squad one soldier at a time, with his card, a skill icon and ticker lines about
 * what sets him apart from his class. Process drives the walk: it picks the first member, lets
 * StartSoldier aim the player and cameras at him, calls Step each frame, and moves on until the
 * walk would return to the first, where End cleans up. The soldier is kept as an id and looked up
 * again when needed. Render draws from the same state without advancing the walk, and the lookup
 * functions turn ranks, levels and skill bits into sprites and texts.
 */
#include "Screens/SquadShowcase.h"

#include "Screens/FlowMenus.h"
#include "Screens/FrontEnd.h"
#include "Screens/MenuHelpers.h"
#include "Screens/MenuInput.h"
#include "Screens/MenuScreen.h"
#include "Screens/MessageMenus.h"
#include "Screens/ScreenSwitch.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/Input.h"
#include "Tessaro3/Core/WideString.h"
#include "game/LocalSide.h"
#include "records/StatRecords.h"
#include "game/player/LocalPlayer.h"
#include "game/player/PlayerCamera.h"
#include "game/player/PlayerManager.h"
#include "movie/CameraManager.h"
#include "render/RenderDevice.h"
#include "render/text/SpriteRender.h"
#include "render/text/TextRender.h"
#include "render/text/TextTicker.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "engine/EngineRoot.h"
#include "world/effects/ParticleGroupManager.h"
#include "world/effects/TrailManager.h"
#include "world/env/EnvInstance.h"

#include <cctype>
#include <cmath>
#include <cstring>

namespace
{
CSquadShowcase s_Showcase;

// Key 1 as DirectInput numbers the keys.
constexpr int32_t KEY_1 = 2;
// The countdown runs at 0.5 a second for a soldier with nothing to show, at
// 0.2 for one with news.
constexpr float QUIET_RATE = 0.5f, NEWS_RATE = 0.2f;
// A step waits this long after the heads-up ticker has typed its last text.
constexpr uint32_t TICKER_WAIT_MS = 1500;
constexpr int32_t SQUAD_SLOTS = 4;
constexpr int32_t VIEWPORTS = 4;
constexpr int32_t STANCE_RUN_ORDER = 3;
// The card of the soldier shown.
constexpr float CARD_WIDTH = 280.0f, CARD_HEIGHT = 58.0f;
constexpr uint32_t CARD_TEXT = 0xFFE0E0E0u, CARD_HIGHLIGHT = 0xFFF0D060u;

uint32_t GameNow()
{
    return g_pGameClock ? g_pGameClock->m_Time : 0u;
}

CTextTicker* HudTicker()
{
    return g_pfnHudTextTicker ? g_pfnHudTextTicker() : nullptr;
}

void ClearHudTicker()
{
    if (CTextTicker* ticker = HudTicker())
        ticker->Clear();
}

CLocalPlayer* FirstPlayer()
{
    return g_pPlayerManager ? g_pPlayerManager->GetPlayer(0) : nullptr;
}

// The lowest bit of a set, 0 for none.
uint32_t LowestBit(uint32_t bits)
{
    // In unsigned arithmetic this is bits & -bits: 12 (1100 in binary) gives 4, and 0 gives 0.
    return bits & (~bits + 1u);
}

// "%s" in lower case with its first letter in upper case, widened.
void DisplayNameOf(CHLOGrunt* soldier, char16_t* out, size_t size)
{
    const char* name = soldier ? soldier->GetDisplayName() : "";
    size_t n = 0;
    for (const char* c = name ? name : ""; *c && n + 1 < size; ++c, ++n)
    {
        const int lower = std::tolower(static_cast<unsigned char>(*c));
        out[n] = char16_t(n == 0 ? std::toupper(lower) : lower);
    }
    if (size)
        out[n < size ? n : size - 1] = 0;
}

float ScreenWidth()
{
    return g_pRenderDevice ? float(g_pRenderDevice->GetWidth()) : 800.0f;
}

float ScreenHeight()
{
    return g_pRenderDevice ? float(g_pRenderDevice->GetHeight()) : 600.0f;
}
} // namespace

HudTextTickerLookup g_pfnHudTextTicker = nullptr;
CSquadShowcase* g_pSquadShowcase = &s_Showcase;

// The slot is the soldier's class, 0 to 3; anything else, including a null soldier or one without
// stats, gives -1. The type is tested before the cast, since only a grunt's stat is read as
// HumanStats.
int32_t showcaseSquadSlot(const CHLO* soldier)
{
    if (!soldier || soldier->type != HLOTYPE_GRUNT || !soldier->stat)
        return -1;
    const uint8_t slot = static_cast<const HumanStats*>(soldier->stat)->soldierClass;
    return slot < SQUAD_SLOTS ? int32_t(slot) : -1;
}

namespace
{
// Hidden from the squad (his instance's flag 0x20000): never chosen.
int32_t NotSelectable(const CHLO* soldier)
{
    return soldier && soldier->instance && (soldier->instance->m_Flags & EIFLAG_20000) ? 1 : 0;
}

// Takes the first selectable grunt of that class in the local side's active list, so a second
// soldier of the same class is passed over.
CHLOGrunt* FirstOfSlot(int32_t slot)
{
    if (!g_pHLOManager)
        return nullptr;
    for (CHLO* soldier = g_pHLOManager->GetFirstActive(LocalSide, HLOTYPE_GRUNT); soldier;
         soldier = soldier->next)
        if (showcaseSquadSlot(soldier) == slot && !NotSelectable(soldier))
            return static_cast<CHLOGrunt*>(soldier);
    return nullptr;
}

// A soldier without a slot, null included, passes -1 on, so the search starts at the first slot,
// or at the last when going backwards.
CHLOGrunt* StepFrom(CHLOGrunt* soldier, int32_t backwards)
{
    CHLOGrunt* found = findShowcaseMember(showcaseSquadSlot(soldier), backwards);
    // The walk never hands out a soldier hidden from the squad; a full
    // circle of them ends it.
    for (int32_t guard = 0; found && NotSelectable(found) && guard < SQUAD_SLOTS; ++guard)
        found = findShowcaseMember(showcaseSquadSlot(found), backwards);
    return found && !NotSelectable(found) ? found : nullptr;
}
} // namespace

// Tries the slots in a ring starting after index. From 2 forwards it tries 3, 0 and 1, then meets
// 2 again and returns null, so a lone member has no neighbour. An index of -1 tries all four, from
// 0 upwards or from 3 downwards.
CHLOGrunt* findShowcaseMember(int32_t index, int32_t backwards)
{
    int32_t slot = index;
    for (int32_t tries = 0; tries < SQUAD_SLOTS; ++tries)
    {
        if (slot < 0)
            slot = backwards ? SQUAD_SLOTS - 1 : 0;
        else
            slot = backwards ? (slot + SQUAD_SLOTS - 1) % SQUAD_SLOTS : (slot + 1) % SQUAD_SLOTS;
        if (index >= 0 && slot == index)
            return nullptr;
        if (CHLOGrunt* soldier = FirstOfSlot(slot))
            return soldier;
    }
    return nullptr;
}

CHLOGrunt* nextShowcaseMember(CHLOGrunt* soldier)
{
    return StepFrom(soldier, 0);
}

CHLOGrunt* previousShowcaseMember(CHLOGrunt* soldier)
{
    return StepFrom(soldier, 1);
}

CHLOGrunt* CSquadShowcase::CurrentSoldier() const
{
    if (!m_SoldierId || !g_pHLOManager)
        return nullptr;
    CHLO* object = g_pHLOManager->GetHLOByID(m_SoldierId);
    return object && object->type == HLOTYPE_GRUNT ? static_cast<CHLOGrunt*>(object) : nullptr;
}

void CSquadShowcase::StartSoldier()
{
    ClearHudTicker();
    CHLOGrunt* soldier = CurrentSoldier();
    if (soldier)
    {
        if (CLocalPlayer* player = FirstPlayer())
        {
            player->SetControlledUnit(soldier);
            player->LeaveFirstPersonView(1);
        }
        for (int32_t viewport = 0; viewport < VIEWPORTS; ++viewport)
        {
            if (g_pCameraManager)
                g_pCameraManager->ClearViewport(viewport);
            CLocalPlayer* player = g_pPlayerManager ? g_pPlayerManager->GetPlayer(viewport) : nullptr;
            if (player && player->m_pCamera)
                player->m_pCamera->SetTarget(soldier);
        }
        if (soldier->instance)
            soldier->instance->ShowTree();
    }
    // From 1.0 the countdown takes 2 seconds at the quiet rate (1 / 0.5) and 5 seconds at the news
    // rate (1 / 0.2). m_NothingToShow starts at 1, and a difference from the class defaults found
    // below clears it.
    m_Countdown = 1.0f;
    m_NothingToShow = 1;
    m_SkillIcon = 0;
    m_SkillBits = 0;
    m_Step = STEP_FIRST;
    m_NextStepTime = 0;
    if (!soldier)
        return;
    for (int32_t i = 0; i < GRUNT_SKILLS; ++i)
        if (soldier->SkillDiffersFromClassDefault(i))
            m_NothingToShow = 0;
    if (const uint32_t extra = soldier->GetExtraSkills())
    {
        m_NothingToShow = 0;
        m_SkillIcon = 1;
        m_SkillBits = extra;
        m_IconX = -128.0f;
        m_IconY = ScreenHeight() * 0.625f;
    }
    if (soldier->GetRankAboveClassDefault() || soldier->ExpLevelDiffersFromClassDefault())
        m_NothingToShow = 0;
}

// The sound plays even without a ticker. A null second name makes the text take one name instead
// of two.
void CSquadShowcase::Announce(uint16_t sound, uint32_t text, const char16_t* first, const char16_t* second)
{
    playInterfaceSound(sound);
    char16_t line[CMessageTicker::TEXT_CAPACITY];
    const char16_t* names[2] = {first, second};
    formatWithNames(line, CMessageTicker::TEXT_CAPACITY, MenuText(text), names, second ? 2 : 1);
    if (CTextTicker* ticker = HudTicker())
        ticker->AddText(line);
}

// Returns 1 once the soldier's turn is over. The countdown runs on while the ticker holds up the
// steps, so it may reach 0 before the last announcement; the turn still ends no earlier than
// STEP_LAST.
int32_t CSquadShowcase::Step()
{
    m_Countdown -= GameFrameDelta() * (m_NothingToShow ? QUIET_RATE : NEWS_RATE);
    if (m_Countdown < 0.0f)
        m_Countdown = 0.0f;
    CTextTicker* ticker = HudTicker();
    // Each frame with text showing pushes the deadline 1500 ms ahead, so the next step waits until
    // that long after the ticker was last seen showing.
    if (ticker && ticker->IsShowing())
        m_NextStepTime = GameNow() + TICKER_WAIT_MS;
    if (GameNow() < m_NextStepTime)
        return 0;
    CHLOGrunt* soldier = CurrentSoldier();
    const uint8_t step = m_Step++;
    if (!soldier)
        return step >= STEP_LAST ? 1 : 0;
    switch (step)
    {
    case STEP_FIRST + 1:
        if (soldier->GetRankAboveClassDefault())
            Announce(SHOWCASE_SOUND_RANK, SHOWCASE_TEXT_RANK, showcaseRankName(soldier->listPriority),
                     nullptr);
        return 0;
    case STEP_FIRST + 2:
        if (soldier->ExpLevelDiffersFromClassDefault())
        {
            char16_t name[64];
            DisplayNameOf(soldier, name, 64);
            Announce(SHOWCASE_SOUND_EXPERIENCE, SHOWCASE_TEXT_EXPERIENCE, name,
                     showcaseExperienceName(soldier->GetExpLevel()));
        }
        return 0;
    case STEP_FIRST + 3:
        // With several extra skills the lowest bit is the one named: a set of 12 announces skill
        // 4.
        if (const uint32_t extra = soldier->GetExtraSkills())
            Announce(SHOWCASE_SOUND_EXTRA_SKILL, SHOWCASE_TEXT_EXTRA_SKILL,
                     showcaseSkillName(LowestBit(extra)), nullptr);
        return 0;
    case STEP_FIRST + 4:
        for (int32_t i = 0; i < GRUNT_SKILLS; ++i)
            if (soldier->SkillDiffersFromClassDefault(i))
            {
                Announce(SHOWCASE_SOUND_SKILLS, SHOWCASE_TEXT_SKILLS, nullptr, nullptr);
                break;
            }
        return 0;
    case STEP_LAST:
        // The increment above has already passed STEP_LAST, so it is set back to come here again
        // each frame until the countdown is at 0.
        if (m_Countdown > 0.0f)
        {
            m_Step = STEP_LAST;
            return 0;
        }
        return 1;
    default:
        return step > STEP_LAST ? 1 : 0;
    }
}

int32_t CSquadShowcase::Process()
{
    // Each visit of the wait screen walks the squad from its first member.
    if (m_Step == STEP_IDLE || m_Step == STEP_FINISHED)
    {
        CHLOGrunt* first = findShowcaseMember(-1, 0);
        // The first member's id marks where the walk ends.
        m_FirstId = m_SoldierId = first ? first->id : 0;
        if (first)
            StartSoldier();
    }
    CHLOGrunt* soldier = CurrentSoldier();
    // Covers an empty squad and a soldier whose id no longer finds him in mid-walk; both end the
    // whole walk.
    if (!soldier)
    {
        End();
        return 1;
    }
    // Step stands first in the condition so that it runs each frame; a select press or key 1 can
    // then cut the soldier's turn short.
    if (!Step() && !menuSelectPressed(0) && g_KeyStates[KEY_1] != BUTTON_PRESSED)
        return 0;
    CHLOGrunt* next = nextShowcaseMember(soldier);
    if (!next || next->id == m_FirstId)
    {
        End();
        return 1;
    }
    if (next->health > 0.0f)
        next->SetStanceWithDelay(STANCE_RUN_ORDER, 1);
    // The id must change before StartSoldier, which finds the soldier through it.
    m_SoldierId = next->id;
    StartSoldier();
    return 0;
}

// STEP_FINISHED makes the next Process call begin a new walk. Control goes back to the first
// member, not to the last one shown, and the cleared id stops Render from drawing.
void CSquadShowcase::End()
{
    m_Step = STEP_FINISHED;
    if (CLocalPlayer* player = FirstPlayer(); player && player->m_pCamera)
        player->m_pCamera->m_TargetDead = 0;
    if (g_pTrailManager)
        g_pTrailManager->KillAll();
    if (g_pParticleGroupManager)
        g_pParticleGroupManager->Clear();
    ClearHudTicker();
    if (CLocalPlayer* player = FirstPlayer())
        if (CHLOGrunt* first = findShowcaseMember(-1, 0))
            player->SetControlledUnit(first);
    m_Countdown = 0.0f;
    m_SoldierId = 0;
}

void CSquadShowcase::Render()
{
    CHLOGrunt* soldier = CurrentSoldier();
    if (!soldier)
        return;
    // Positions scale with the width, taken as at least 800: at 1600 the card sits at (116, 88).
    // Its size stays 280 by 58.
    const float W = ScreenWidth() < 800.0f ? 800.0f : ScreenWidth();
    const float x = W * 58.0f / 800.0f, y = W * 44.0f / 800.0f;
    const int32_t promoted = soldier->GetRankAboveClassDefault() ? 1 : 0;
    if (g_pRenderDevice)
        g_pRenderDevice->SetRenderMode(3);
    // The card: his rank's icon (pulsing when he was promoted), his rank and
    // his name.
    drawDarkBox(x, y, x + CARD_WIDTH, y + CARD_HEIGHT, 192);
    drawRankIcon(soldier->listPriority, x + 6.0f, y + 6.0f, promoted);
    if (CTextRender* font = g_MenuContext.mediumFont)
    {
        font->SetColour(promoted ? CARD_HIGHLIGHT : CARD_TEXT);
        if (const char16_t* rank = showcaseRankName(soldier->listPriority))
            font->DrawString(rank, x + 56.0f, y + 24.0f);
        char16_t name[64];
        DisplayNameOf(soldier, name, 64);
        font->SetColour(CARD_TEXT);
        font->DrawString(name, x + 56.0f, y + 48.0f);
    }
    if (m_SkillIcon)
    {
        m_IconX = W * 0.2f;
        drawSkillIcon(LowestBit(m_SkillBits), m_IconX, m_IconY);
    }
}

// The second column is for uniform variant 1, the first for any other. Bits 128 and 256 have names
// in showcaseSkillName but no row here, so they give -1 and DrawIcon draws nothing.
int32_t skillIconSprite(uint32_t bit)
{
    const int32_t variant = g_UniformVariant == 1 ? 1 : 0;
    static const struct
    {
        uint32_t bit;
        int32_t sprites[2];
    } rows[] = {{1, {127, 117}},  {2, {128, 122}},  {4, {120, 118}}, {8, {126, 119}},
                {16, {121, 129}}, {32, {123, 124}}, {64, {130, 125}}};
    for (const auto& row : rows)
        if (row.bit == bit)
            return row.sprites[variant];
    return -1;
}

// Ranks count from 1: rank 5 reads row 4, giving 100, or 101 in uniform variant 1. Rank 1 has an
// icon in variant 1 alone; otherwise it gives the same -1 as a rank out of range.
int32_t rankIconSprite(int32_t rank)
{
    static const int32_t sprites[11][2] = {{-1, 95},   {94, 92},   {96, 97},   {98, 99},
                                           {100, 101}, {102, 103}, {104, 105}, {106, 107},
                                           {108, 109}, {90, 91},   {110, 93}};
    if (rank < 1 || rank > 11)
        return -1;
    return sprites[rank - 1][g_UniformVariant == 1 ? 1 : 0];
}

namespace
{
void DrawIcon(int32_t sprite, float x, float y)
{
    CSpriteRender* sheet = g_MenuContext.sheet;
    if (!sheet || sprite < 0)
        return;
    // The filter is a setting of the whole device, so the old value is read first and put back
    // after the sprite.
    const int32_t filter = g_pRenderDevice ? g_pRenderDevice->GetBilinearFilter() : 0;
    if (g_pRenderDevice)
        g_pRenderDevice->SetBilinearFilter(1);
    sheet->DrawSprite(sprite, x, y);
    if (g_pRenderDevice)
        g_pRenderDevice->SetBilinearFilter(filter);
}
} // namespace

void drawSkillIcon(uint32_t bit, float x, float y)
{
    // drawRankIcon may leave a partly transparent colour on the shared sheet, so opaque white is
    // set again before drawing.
    if (g_MenuContext.sheet)
        g_MenuContext.sheet->SetColour(0xFFFFFFFFu);
    DrawIcon(skillIconSprite(bit), x, y);
}

void drawRankIcon(int32_t rank, float x, float y, int32_t pulse)
{
    uint32_t alpha = 255;
    if (pulse)
    {
        // Scales 3000 ms to a phase of 0 to 200, one full sine wave; the absolute value makes two
        // pulses of it. At 750 ms the phase is 50 and alpha 255, at 1500 ms the phase is 100 and
        // alpha 0.
        const float phase = float(RealTimeNow() % 3000u) * 200.0f / 3000.0f;
        alpha = uint32_t(std::lround(std::fabs(std::sin(2.0f * 3.14159265f * 0.005f * phase)) * 255.0f));
    }
    if (g_MenuContext.sheet)
        g_MenuContext.sheet->SetColour(alpha << 24 | 0xFFFFFFu);
    DrawIcon(rankIconSprite(rank), x, y);
}

const char16_t* showcaseRankName(int32_t rank)
{
    static const uint32_t names[11][2] = {
        {0xAA6D25ABu, 0xAA6D25ABu}, {0xB936FD5Cu, 0x166B9745u}, {0xC3E2D86Du, 0xC3E2D86Du},
        {0xBFEC59BDu, 0xBFEC59BDu}, {0x67B922A3u, 0xF66B2D89u}, {0x54689B1Du, 0x54689B1Du},
        {0x7D244EDBu, 0x7D244EDBu}, {0x0C4725DCu, 0xE63A37A3u}, {0xF834B17Bu, 0xF834B17Bu},
        {0x6874838Eu, 0x6874838Eu}, {0x59199F26u, 0x59199F26u}};
    if (rank < 1 || rank > 11)
        return nullptr;
    return MenuText(names[rank - 1][g_UniformVariant == 1 ? 1 : 0]);
}

const char16_t* showcaseExperienceName(int32_t level)
{
    static const uint32_t names[10] = {0x96F4B5FAu, 0x7F8FDB53u, 0x1182068Bu, 0xB8FAE522u, 0xCCCD50B1u,
                                       0x6E9F2039u, 0x2BC9219Eu, 0xFFB98E93u, 0xA4D44FC7u, 0x84CE49FEu};
    return level >= 0 && level < 10 ? MenuText(names[level]) : nullptr;
}

const char16_t* showcaseSkillName(uint32_t bit)
{
    static const struct
    {
        uint32_t bit;
        uint32_t text;
    } names[] = {{1, 0x60A99A38u},  {2, 0x61BA4809u},   {4, 0xAAE05E36u},
                 {8, 0x032CBEC8u},  {16, 0x1ECBA4B3u},  {32, 0x64C4FCE8u},
                 {64, 0x5EEFB520u}, {128, 0x5FDE6AA6u}, {256, 0xFAEBD42Du}};
    // Matches a single bit, so a set must go through LowestBit first; a combination such as 12
    // finds no row and gives null.
    for (const auto& name : names)
        if (name.bit == bit)
            return MenuText(name.text);
    return nullptr;
}
