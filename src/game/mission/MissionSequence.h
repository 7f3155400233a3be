#pragma once
// The campaign sequence: a fixed table of logo, front-end, attract, briefing
// and story movies, mission levels and training levels, walked by one object.
// Menus and the command line make an entry current; the shell then enters what
// it names. The selections are virtual so that the shell's and menus' tests can
// watch what they ask for.

#include <cstdint>

// Campaign entry kinds.
constexpr int32_t ENTRY_KIND_FRONT_END = 0;
constexpr int32_t ENTRY_KIND_ATTRACT_MOVIE = 1;
constexpr int32_t ENTRY_KIND_LEVEL = 3;
constexpr int32_t ENTRY_KIND_BRIEFING_MOVIE = 4;
constexpr int32_t ENTRY_KIND_STORY_MOVIE = 5;
constexpr int32_t ENTRY_KIND_MULTI_PART_MOVIE = 6;
// The end record's kind, and the kind reported when no entry is current.
constexpr int32_t ENTRY_KIND_NONE = 7;

struct CampaignSequenceEntry
{
    int32_t step;
    const char* name;
    int32_t kind;
    int32_t flags; // bit 0: selectable
    const char* loadingScreen;
};

// The 33 entries and the end record.
constexpr int32_t CAMPAIGN_ENTRY_COUNT = 33;
extern CampaignSequenceEntry CampaignSequenceTable[CAMPAIGN_ENTRY_COUNT + 1];

class CMissionSequence
{
public:
    CMissionSequence();
    virtual ~CMissionSequence() = default;

    // Makes an entry current (the entry NextSelectable takes); -1 makes none current.
    virtual void Select(int32_t index, int32_t byStep);
    int32_t NextSelectable(int32_t index, int32_t byStep);
    virtual void SelectFrontEnd();
    // The logo movies at program start.
    virtual void SelectFromLogo();
    // The campaign's opening movie, after the uniform screen.
    virtual void SelectCampaignStart();
    // Training level n (0-3).
    virtual void SelectTrainingLevel(int32_t n);
    // 1 when an entry of that name (letter case aside) was made selectable and current.
    virtual int32_t SelectByName(const char* name, int32_t byStep = 0);
    // The current entry chosen again (the same level is then a replay).
    virtual void Restart(int32_t byStep);
    // The saved game's level is entered next.
    virtual void RequestLoad();
    // After a movie, a movie part or a mission: the next entry.
    virtual void Advance();
    // After a multi-part movie's part that cannot play.
    virtual void AdvanceOrAttract();
    // Walks forward to the front-end entry (or a briefing or story movie on the way).
    virtual void ReturnToFrontEnd();
    // The attract movie after 60 s without input, and back on input; the attract flag.
    virtual int32_t UpdateIdle();
    void StartAttractMode();
    virtual int32_t CanStartAttract();
    int32_t IsAttractMode() const { return m_Attract ? 1 : 0; }
    // The idle time before the attract mode starts counts from now.
    virtual void ResetIdleTimer();

    const CampaignSequenceEntry* GetEntry() const;
    virtual int32_t GetEntryKind();
    // The custom level's name with no entry current, a multi-part movie's part
    // name, else the entry's name.
    virtual const char* GetEntryName();
    const char* GetLoadingScreenName() const;
    // The name of the level the campaign reaches first from the current
    // entry (the entry itself when it is a level); null when none follows.
    const char* GetUpcomingLevelName() const;
    uint32_t GetEntryNameKey() const;
    // The n-th selectable level or movie entry (kinds 3, 4, 5): 1 with its
    // name and kind, 0 when there are fewer.
    virtual int32_t FindLevel(int32_t n, const char** name, int32_t* kind);
    int32_t FindStep(int32_t step) const;
    int32_t IsTrainingLevel() const { return m_Current >= 29 && m_Current <= 33 ? 1 : 0; }
    int32_t IsEntry16() const { return m_Current == 16 ? 1 : 0; }
    int32_t GetCurrentIndex() const { return m_Current; }

    // Set by the front end when it chooses the attract movie: the shell walks
    // to the front-end entry before entering the current one.
    uint32_t m_ReturnToFrontEnd = 0;
    // Set when a movie is watched from the movie selection: the movie's end
    // goes back to the front end.
    uint32_t m_MovieFlag = 0;
    int32_t m_EntryCount = 0;
    int32_t m_Current = -1;
    // The frame result the frame dispatcher acts on (2: the shell enters the current entry).
    int32_t m_Request = 2;
    char m_CustomLevelName[256] = {};
    uint32_t m_Custom = 0;
    uint32_t m_Attract = 0;
    char m_PartName[256] = {};
    int32_t m_PartNumber = 0;
    uint32_t m_MultiPart = 0;
    // Set when the attract movies are watched from the extra modes: the front
    // end entered after them opens on the movie selection.
    int32_t m_FrontEndReturn = 0;
    // Set by the level start when no level script is bound.
    uint32_t m_NoScript = 0;

private:
    void MakePartName();
    int32_t Accepts(int32_t index);
};

extern CMissionSequence* g_pMissionSequence;
