/*
 * Gives the profile menus one object through which they read and change the current profile
 * record, and keeps a second record to compare with and go back to. Edits go straight into the
 * current record. StoreProfile then copies it into the kept one and passes its input settings to
 * the player manager, while RestoreProfile copies the kept one back over the edits.
 */
#include "app/links/MenuProfileLink.h"

#include "Screens/options/MenuProfile.h"
#include "Tessaro3/Core/WideString.h"
#include "app/ProfileSettings.h"
#include "game/GameServices.h"

#include <cstring>

namespace
{
// The name loops count characters with one constant and size their buffers with the other, so they
// rely on exactly one spare unit for the closing zero.
static_assert(MENU_PROFILE_NAME_CHARS + 1 == PROFILE_NAME_UNITS);

// What the player's input step reads of a profile: the update option is
// its aim-rate switch, the aiming option its mouse acceleration.
PlayerInputSettings PlayerInputSettingsOf(const CProfileSettings& profile)
{
    PlayerInputSettings settings;
    settings.aimRate = profile.m_UpdateOption;
    settings.sensitivityX = profile.m_MouseDivisorX;
    settings.sensitivityY = profile.m_MouseDivisorY;
    settings.invertMouse = profile.m_InvertLook;
    settings.mouseAcceleration = profile.m_AimingOption;
    return settings;
}

class CProfileSettingsLink final : public CMenuProfileLink
{
public:
    void SetDefaults() override { Current().SetDefaults(); }
    const char16_t* GetName() override { return Current().m_Name; }
    void SetName(const char16_t* name) override
    {
        char16_t* out = Current().m_Name;
        int32_t n = 0;
        for (; name && name[n] && n < MENU_PROFILE_NAME_CHARS; ++n)
            out[n] = name[n];
        // Clears the rest of the field, at least one unit, so the name is terminated and no tail
        // of a longer one remains. A null name clears it all.
        for (; n < PROFILE_NAME_UNITS; ++n)
            out[n] = 0;
    }
    int32_t IsUnnamed() override { return Current().m_NewProfile; }
    void SetUnnamed(int32_t unnamed) override { Current().m_NewProfile = unnamed ? 1 : 0; }
    void SetCampaignCompleted() override { Current().m_CampaignCompleted = 1; }
    int32_t IsCampaignCompleted() override { return Current().m_CampaignCompleted; }
    float GetMouseSensitivity(int32_t which) override
    {
        return which ? Current().m_MouseDivisorY : Current().m_MouseDivisorX;
    }
    void SetMouseSensitivity(int32_t which, float value) override
    {
        (which ? Current().m_MouseDivisorY : Current().m_MouseDivisorX) = value;
    }
    // The first switch inverts the look, the second is the aiming option.
    int32_t GetMouseSwitch(int32_t which) override
    {
        return which ? Current().m_AimingOption : Current().m_InvertLook;
    }
    void SetMouseSwitch(int32_t which, int32_t on) override
    {
        (which ? Current().m_AimingOption : Current().m_InvertLook) = on ? 1 : 0;
    }
    uint32_t GetBestTime(int32_t mission) override
    {
        // A mission number outside the table reads as 0 instead of touching memory beside it.
        return mission >= 0 && mission < PROFILE_PROGRESS_COUNT ? uint32_t(Current().m_Progress[mission]) : 0;
    }
    int32_t LoadProfile(const char16_t* name) override
    {
        // The name is copied first because the caller may pass the pointer from GetName, which
        // lies inside the record being loaded.
        char16_t copy[PROFILE_NAME_UNITS] = {};
        for (int32_t n = 0; name && name[n] && n < MENU_PROFILE_NAME_CHARS; ++n)
            copy[n] = name[n];
        return Current().LoadProfile(copy);
    }
    int32_t SaveProfile(const char16_t* name) override
    {
        char16_t copy[PROFILE_NAME_UNITS] = {};
        for (int32_t n = 0; name && name[n] && n < MENU_PROFILE_NAME_CHARS; ++n)
            copy[n] = name[n];
        return Current().SaveProfile(copy, 1);
    }
    void StoreProfile() override
    {
        // After this copy ProfileChanged compares with the values just stored. The player manager
        // must exist here.
        m_Kept.CopyFrom(Current());
        g_pPlayerManager->StoreProfile(PlayerInputSettingsOf(Current()));
    }
    void RestoreProfile() override { Current().CopyFrom(m_Kept); }
    void ResetStoredProfile() override { m_Kept.SetDefaults(); }
    int32_t ProfileChanged() override { return m_Kept.Differs(Current()); }
    const char16_t* GetStoredName() override { return m_Kept.m_Name; }

private:
    // There is no null check, so the link may only be used while the record exists;
    // installMenuProfileLink tests for it.
    static CProfileSettings& Current() { return *g_pProfileSettings; }
    // The player manager's copy of the profile.
    CProfileSettings m_Kept;
};

CProfileSettingsLink s_Link;
} // namespace

void installMenuProfileLink()
{
    if (g_pProfileSettings)
        g_pMenuProfile = &s_Link;
}

void removeMenuProfileLink()
{
    resetMenuProfileLink();
}
