#pragma once
// The current profile and the player manager's stored copy of it, as the
// profile, options and file list menus reach them. The start-up installs the
// link over the profile record; until then the link keeps both records in
// memory and reads or writes no file.

#include <cstddef>
#include <cstdint>

// Characters of a profile name (the twelfth unit ends it).
constexpr int32_t MENU_PROFILE_NAME_CHARS = 11;

struct MenuProfileRecord
{
    char16_t name[MENU_PROFILE_NAME_CHARS + 1] = {};
    int32_t unnamed = 1;
    int32_t campaignCompleted = 0;
    float mouseSensitivity[2] = {200.0f, 200.0f};
    int32_t mouseSwitch[2] = {0, 1};
};

class CMenuProfileLink
{
public:
    virtual ~CMenuProfileLink() = default;
    // The current profile.
    virtual void SetDefaults();
    virtual const char16_t* GetName();
    // Copies at most MENU_PROFILE_NAME_CHARS characters.
    virtual void SetName(const char16_t* name);
    virtual int32_t IsUnnamed();
    virtual void SetUnnamed(int32_t unnamed);
    virtual void SetCampaignCompleted();
    virtual int32_t IsCampaignCompleted();
    // The first (0) or second (1) mouse sensitivity and switch.
    virtual float GetMouseSensitivity(int32_t which);
    virtual void SetMouseSensitivity(int32_t which, float value);
    virtual int32_t GetMouseSwitch(int32_t which);
    virtual void SetMouseSwitch(int32_t which, int32_t on);
    // The profile's best time of a mission in milliseconds; 0 for none.
    virtual uint32_t GetBestTime(int32_t mission);
    // The name's ".qpf" and ".key" files of the user folder read into the
    // current profile, or written from it; 1 or 0.
    virtual int32_t LoadProfile(const char16_t* name);
    virtual int32_t SaveProfile(const char16_t* name);
    // Player 1's profile becomes the current one.
    virtual void SelectPlayerProfile() {}

    // The player manager's stored copy: the current profile kept, copied
    // back, set to the defaults; 1 when the two differ; its name.
    virtual void StoreProfile();
    virtual void RestoreProfile();
    virtual void ResetStoredProfile();
    virtual int32_t ProfileChanged();
    virtual const char16_t* GetStoredName();

protected:
    MenuProfileRecord m_Current;
    MenuProfileRecord m_Stored;
};

// Never null.
extern CMenuProfileLink* g_pMenuProfile;
// Back to the in-memory link (the start-up's link is going away).
void resetMenuProfileLink();

// Names typed or listed as 16-bit text and the 8-bit edit fields that edit
// them (each byte a character of the same value, others shown as '?').
void menuNameToEdit(const char16_t* name, char* out, int32_t size);
void menuNameFromEdit(const char* text, char16_t* out, int32_t units);
// The absolute path of the user folder's file of a profile name and an
// extension, as the profile record names its files; 0 when refused.
int32_t menuProfilePath(const char16_t* name, const char* extension, char* out, size_t outSize);
