/*
 * Holds the menus' profile as two records in memory, one being edited and one kept as the copy to
 * compare with or go back to. The menus reach them through g_pMenuProfile, whose virtual methods
 * let another link take over; resetMenuProfileLink puts this one back. Edits touch the current
 * record alone until StoreProfile copies it over the stored one, while RestoreProfile copies the
 * other way. The free functions turn names into edit field bytes and file paths.
 */
#include "Screens/options/MenuProfile.h"

#include "Tessaro3/Core/WideString.h"
#include "game/UserFolder.h"

#include <string>

namespace
{
// Stops after 11 characters and fills the rest of the 12 units with zeros, so the result is
// terminated whatever the input's length. A null name gives an empty one.
void CopyName(char16_t* out, const char16_t* name)
{
    int32_t n = 0;
    for (; name && name[n] && n < MENU_PROFILE_NAME_CHARS; ++n)
        out[n] = name[n];
    for (; n <= MENU_PROFILE_NAME_CHARS; ++n)
        out[n] = 0;
}

// A field added to MenuProfileRecord has to be compared here too, or ProfileChanged would miss
// edits to it.
bool Same(const MenuProfileRecord& a, const MenuProfileRecord& b)
{
    return WideStrCmpI(a.name, b.name) == 0 && a.unnamed == b.unnamed &&
           a.campaignCompleted == b.campaignCompleted && a.mouseSensitivity[0] == b.mouseSensitivity[0] &&
           a.mouseSensitivity[1] == b.mouseSensitivity[1] && a.mouseSwitch[0] == b.mouseSwitch[0] &&
           a.mouseSwitch[1] == b.mouseSwitch[1];
}

CMenuProfileLink s_InMemory;

int32_t Which(int32_t which)
{
    // Any nonzero value, even a negative one, picks index 1, so the two-element arrays are not
    // overrun.
    return which ? 1 : 0;
}
} // namespace

CMenuProfileLink* g_pMenuProfile = &s_InMemory;

void resetMenuProfileLink()
{
    g_pMenuProfile = &s_InMemory;
}

void CMenuProfileLink::SetDefaults()
{
    // The fresh record is marked unnamed, so a caller that goes on to name the profile must clear
    // that mark itself.
    m_Current = MenuProfileRecord{};
}
const char16_t* CMenuProfileLink::GetName()
{
    return m_Current.name;
}
void CMenuProfileLink::SetName(const char16_t* name)
{
    CopyName(m_Current.name, name);
}
int32_t CMenuProfileLink::IsUnnamed()
{
    return m_Current.unnamed;
}
void CMenuProfileLink::SetUnnamed(int32_t unnamed)
{
    m_Current.unnamed = unnamed;
}
void CMenuProfileLink::SetCampaignCompleted()
{
    m_Current.campaignCompleted = 1;
}
int32_t CMenuProfileLink::IsCampaignCompleted()
{
    return m_Current.campaignCompleted;
}
float CMenuProfileLink::GetMouseSensitivity(int32_t which)
{
    return m_Current.mouseSensitivity[Which(which)];
}
void CMenuProfileLink::SetMouseSensitivity(int32_t which, float value)
{
    m_Current.mouseSensitivity[Which(which)] = value;
}
int32_t CMenuProfileLink::GetMouseSwitch(int32_t which)
{
    return m_Current.mouseSwitch[Which(which)];
}
void CMenuProfileLink::SetMouseSwitch(int32_t which, int32_t on)
{
    m_Current.mouseSwitch[Which(which)] = on ? 1 : 0;
}
uint32_t CMenuProfileLink::GetBestTime(int32_t)
{
    return 0;
}
int32_t CMenuProfileLink::LoadProfile(const char16_t*)
{
    return 0;
}
int32_t CMenuProfileLink::SaveProfile(const char16_t*)
{
    // 0 reports failure, so a save through this link ends in the "not saved" message.
    return 0;
}
void CMenuProfileLink::StoreProfile()
{
    m_Stored = m_Current;
}
void CMenuProfileLink::RestoreProfile()
{
    m_Current = m_Stored;
}
void CMenuProfileLink::ResetStoredProfile()
{
    m_Stored = MenuProfileRecord{};
}
int32_t CMenuProfileLink::ProfileChanged()
{
    return Same(m_Current, m_Stored) ? 0 : 1;
}
const char16_t* CMenuProfileLink::GetStoredName()
{
    return m_Stored.name;
}

void menuNameToEdit(const char16_t* name, char* out, int32_t size)
{
    if (!out || size <= 0)
        return;
    int32_t n = 0;
    // The limit of size - 1 keeps room for the terminator. 0xE9 passes as one byte, while 0x20AC
    // does not fit and becomes '?'.
    for (; name && name[n] && n < size - 1; ++n)
        out[n] = name[n] < 0x100 ? char(uint8_t(name[n])) : '?';
    out[n] = 0;
}

void menuNameFromEdit(const char* text, char16_t* out, int32_t units)
{
    if (!out || units <= 0)
        return;
    int32_t n = 0;
    // Without the cast to uint8_t, a signed char holding 0xE9 would widen to 0xFFE9 instead of
    // 0x00E9.
    for (; text && text[n] && n < units - 1; ++n)
        out[n] = char16_t(uint8_t(text[n]));
    out[n] = 0;
}

int32_t menuProfilePath(const char16_t* name, const char* extension, char* out, size_t outSize)
{
    // The name's characters as UTF-8, as the profile record writes its files.
    std::string text;
    for (int32_t n = 0; name && name[n] && n < MENU_PROFILE_NAME_CHARS; ++n)
    {
        const uint32_t c = name[n];
        if (c < 0x80)
            text += char(c);
        else if (c < 0x800)
        {
            // Two bytes: 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
            text += char(0xC0 | (c >> 6));
            text += char(0x80 | (c & 0x3F));
        }
        else
        {
            // Three bytes: 0x20AC gives 0xE2, 0x82, 0xAC.
            text += char(0xE0 | (c >> 12));
            text += char(0x80 | ((c >> 6) & 0x3F));
            text += char(0x80 | (c & 0x3F));
        }
    }
    return MakeUserFilePath(text.c_str(), extension, out, outSize);
}
