#pragma once
// A player's profile: his name and control settings, kept in a fixed record
// and stored between runs as a ".qpf" file in the user data folder, beside a
// ".key" file with his control mapping.

#include <cstddef>
#include <cstdint>

constexpr size_t PROFILE_FILE_SIZE = 316;
constexpr int32_t PROFILE_VERSION = 2;
constexpr int32_t PROFILE_NAME_UNITS = 12; // 11 characters and the zero
constexpr int32_t PROFILE_TALLY_BYTES = 184;
constexpr int32_t PROFILE_PROGRESS_COUNT = 17;

class CProfileSettings
{
public:
    CProfileSettings();

    void SetDefaults();
    CProfileSettings* CopyFrom(const CProfileSettings& other);
    // 1 when anything CopyFrom copies differs (names compared without letter case).
    int32_t Differs(const CProfileSettings& other) const;
    // From the file of that name (or, with none, from the game's profile
    // buffer as it stands); 1, or 0 with the record and key bindings unchanged.
    int32_t LoadProfile(const char16_t* name);
    // Into the game's profile buffer and, with a name, its file; 1 or 0.
    int32_t SaveProfile(const char16_t* name, int32_t keepId);

    uint32_t m_ProfileId;
    int32_t m_Version;
    char16_t m_Name[PROFILE_NAME_UNITS];
    int32_t m_NewProfile;
    int32_t m_UpdateOption;
    float m_MouseDivisorX;
    float m_MouseDivisorY;
    int32_t m_InvertLook;
    int32_t m_AimingOption;
    int32_t m_CampaignCompleted;
    int32_t m_Unsaved;
    uint8_t m_Tallies[PROFILE_TALLY_BYTES];
    int32_t m_Progress[PROFILE_PROGRESS_COUNT];
};

// The current profile record.
extern CProfileSettings* g_pProfileSettings;

// The profile file image: written from a record with the id given, read back
// into one. Reading answers 0 (record unchanged) for a buffer that is not
// PROFILE_FILE_SIZE bytes or holds another version.
void WriteProfileImage(const CProfileSettings& profile, uint32_t id, uint8_t* image);
int32_t ReadProfileImage(const uint8_t* image, size_t size, CProfileSettings& profile);
// The player's name as UTF-8 (at most PROFILE_NAME_UNITS - 1 units read); 0
// for a longer name or one that does not fit.
int32_t ProfileNameToUtf8(const char16_t* name, char* out, size_t outSize);
