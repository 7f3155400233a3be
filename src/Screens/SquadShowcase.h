#pragma once
// The squad showcase of the wait screen 48 after a mission: it walks over the
// level's squad soldiers by squad slot, hands each to the first local player
// with every player camera following him, and announces on the heads-up text
// ticker what he gained in the mission (rank, experience level, extra skills,
// skills), each with its interface sound. A soldier's card and his new skill's
// icon are drawn over the level's picture. The steps time themselves on the
// game clock and wait while the ticker still types; a forward press or key 1
// moves on to the next soldier at once.

#include <cstdint>

class CHLO;
class CHLOGrunt;
class CTextTicker;

// The heads-up display's text ticker, which the announcements type on; the
// start-up installs the lookup (null: no ticker).
using HudTextTickerLookup = CTextTicker* (*)();
extern HudTextTickerLookup g_pfnHudTextTicker;

// Interface sounds and texts of the announcements.
constexpr uint16_t SHOWCASE_SOUND_RANK = 4062;
constexpr uint16_t SHOWCASE_SOUND_EXPERIENCE = 1237;
constexpr uint16_t SHOWCASE_SOUND_EXTRA_SKILL = 468;
constexpr uint16_t SHOWCASE_SOUND_SKILLS = 2583;
constexpr uint32_t SHOWCASE_TEXT_RANK = 0xF979CDF5u;
constexpr uint32_t SHOWCASE_TEXT_EXPERIENCE = 0xAA50E971u;
constexpr uint32_t SHOWCASE_TEXT_EXTRA_SKILL = 0xEF58FF24u;
constexpr uint32_t SHOWCASE_TEXT_SKILLS = 0x55B6806Cu;

class CSquadShowcase
{
public:
    static constexpr uint8_t STEP_IDLE = 99;
    static constexpr uint8_t STEP_FIRST = 100;
    static constexpr uint8_t STEP_LAST = 105;
    static constexpr uint8_t STEP_FINISHED = 106;

    // The current soldier is shown: he becomes the first local player's
    // unit, the cameras follow him; countdown 1, the first step.
    void StartSoldier();
    // 1 when the soldier is done.
    int32_t Step();
    // From screen 48: 1 once the walk has finished. A visit that finds the
    // showcase idle or finished starts the walk at the first squad member.
    int32_t Process();
    void End();
    // Screen 48's drawing: the soldier's card and his new skill's icon.
    void Render();

    uint8_t GetStep() const { return m_Step; }
    float GetCountdown() const { return m_Countdown; }
    int32_t HasSoldier() const { return m_SoldierId != 0 ? 1 : 0; }
    int32_t GetSoldierId() const { return m_SoldierId; }
    int32_t HasNothingToShow() const { return m_NothingToShow; }
    int32_t HasSkillIcon() const { return m_SkillIcon; }
    float GetIconX() const { return m_IconX; }
    float GetIconY() const { return m_IconY; }

private:
    CHLOGrunt* CurrentSoldier() const;
    // The text of an id with the names in place of its %s and %S, appended
    // to the heads-up text ticker, and the interface sound played.
    void Announce(uint16_t sound, uint32_t text, const char16_t* first, const char16_t* second);

    uint8_t m_Step = STEP_IDLE;
    uint32_t m_NextStepTime = 0;
    int32_t m_SoldierId = 0;
    int32_t m_FirstId = 0;
    float m_Countdown = 0.0f;
    int32_t m_NothingToShow = 0;
    int32_t m_SkillIcon = 0;
    uint32_t m_SkillBits = 0;
    float m_IconX = 0.0f, m_IconY = 0.0f;
};

extern CSquadShowcase* g_pSquadShowcase;

// The squad member walk over the local side's soldiers by squad slot (0-3,
// the stat record's squad position), skipping soldiers hidden from the
// squad: the first soldier of the slot after index (before it when
// backwards; -1 starts at slot 0), wrapping 3 -> 0; null when the walk comes
// back to index.
CHLOGrunt* findShowcaseMember(int32_t index, int32_t backwards);
CHLOGrunt* nextShowcaseMember(CHLOGrunt* soldier);
CHLOGrunt* previousShowcaseMember(CHLOGrunt* soldier);
// A soldier's squad slot (his stat record's squad position), -1 for none.
int32_t showcaseSquadSlot(const CHLO* soldier);

// Interface sprites of a skill bit and of a rank (1-11) in the uniform set
// of the variant flag; -1 for none.
int32_t skillIconSprite(uint32_t bit);
int32_t rankIconSprite(int32_t rank);
void drawSkillIcon(uint32_t bit, float x, float y);
// A pulsing icon takes the alpha |sin(2 pi x 0.005 x p)| x 255 over white, p
// being the real clock's phase in [0, 200) of a 3000 ms cycle.
void drawRankIcon(int32_t rank, float x, float y, int32_t pulse);
// The locale names of a rank (1-11), an experience level (0-9) and a skill
// bit; null for none.
const char16_t* showcaseRankName(int32_t rank);
const char16_t* showcaseExperienceName(int32_t level);
const char16_t* showcaseSkillName(uint32_t bit);
