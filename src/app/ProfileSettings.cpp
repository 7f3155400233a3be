/*
 * Turns a player's settings into a fixed-size little-endian image and back, and keeps that image
 * on disk beside a key file. Saving builds the image in the game's profile buffer and then writes
 * both files; loading reads the file into a local image, checks it, fills the object and only then
 * refreshes the buffer. The buffer is shared through g_pGame, so neither works before the game
 * object exists. A null name means the buffer alone, with no file touched. Progress and tallies
 * are not part of the image.
 */
#include "app/ProfileSettings.h"

#include "Screens/options/ProfileMenu.h"
#include "Tessaro3/Base/ByteOrder.h"
#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Core/WideString.h"
#include "Tessaro3/Core/files/Files.h"
#include "app/GameSystem.h"
#include "game/Game.h"
#include "game/UserFolder.h"
#include "game/controls/ControlMapper.h"
#include "platform/fs/TemporaryFiles.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

CProfileSettings* g_pProfileSettings = nullptr;

namespace
{
// Places of the profile file.
enum : size_t
{
    // Byte offsets into the image. They are the file format itself: moving one makes existing
    // files read wrongly unless PROFILE_VERSION changes too.
    AT_ID = 0,
    AT_VERSION = 4,
    AT_NAME = 8,
    AT_ZERO_1 = 32,
    AT_UPDATE_OPTION = 36,
    AT_MOUSE_X = 40,
    AT_MOUSE_Y = 44,
    AT_INVERT = 48,
    AT_AIMING = 52,
    AT_CAMPAIGN = 56,
    AT_ZERO_2 = 60,
};
// Ties the name's length to the layout: 8 + 2 * 12 = 32, so a name has 11 units and a closing
// zero.
static_assert(AT_NAME + 2 * PROFILE_NAME_UNITS == AT_ZERO_1);
// LoadProfile and SaveProfile treat the game's buffer as one whole image, so the two sizes must
// agree.
static_assert(CGame::PROFILE_BUFFER_SIZE == PROFILE_FILE_SIZE);

constexpr size_t PATH_SIZE = 1024;

// Leaves the stream at its start, ready for reading. A failure gives -1, which can never equal the
// profile size, so the caller refuses the file.
int32_t FileSize(FILE* file)
{
    if (fseek(file, 0, SEEK_END) != 0)
        return -1;
    long size = ftell(file);
    if (size < 0 || fseek(file, 0, SEEK_SET) != 0)
        return -1;
    return size > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(size);
}

// Writes the image beside the file, then puts it in the file's place, so the
// old file stays whole until the new one is.
int32_t WriteWhole(const char* path, const uint8_t* image, size_t size)
{
    if (FsWriteFileAtomic(path, image, size))
        return 1;
    LogError("CProfileSettings::SaveProfile", "%s: cannot be written (%s)", path, strerror(errno));
    return 0;
}

// A profile's ".qpf" and ".key" are one save. Each is first written whole
// beside its place ("X.key.new", then "X.qpf.new": the profile file's arrival
// decides the save), then the key file and last the profile file are put in
// place. A save cut short by a kill is finished, or dropped when its profile
// file never arrived, before the pair is next read or written, so the two are
// never left a generation apart.
std::string PendingName(const char* path)
{
    return std::string(path) + ".new";
}

void FinishPendingSave(const char* path, const char* keyPath)
{
    const std::string profile = PendingName(path);
    const std::string key = PendingName(keyPath);
    if (FileExistsOnDisk(profile.c_str()))
    {
        // The key file goes first. If the run ends between the two renames, the pending profile
        // file is still there and the next call finishes the job; a key file already moved is
        // simply not found again.
        if (FileExistsOnDisk(key.c_str()) && std::rename(key.c_str(), keyPath) != 0)
            LogError("CProfileSettings::SaveProfile", "%s: cannot be put in place (%s)", keyPath,
                     strerror(errno));
        if (std::rename(profile.c_str(), path) != 0)
            LogError("CProfileSettings::SaveProfile", "%s: cannot be put in place (%s)", path,
                     strerror(errno));
    }
    else if (FileExistsOnDisk(key.c_str()))
        std::remove(key.c_str());
}

// Writes the pair as one save (see FinishPendingSave); 1 when both are in place.
int32_t WritePair(const char* path, const char* keyPath, const uint8_t* image)
{
    // Settles an earlier interrupted save first; otherwise its pending profile file could end up
    // paired with the key file written below.
    FinishPendingSave(path, keyPath);
    const std::string profile = PendingName(path);
    const std::string key = PendingName(keyPath);
    // Without a control mapper no key file is written, and the one already in place stays as it
    // is.
    if (g_pControlMapper && !g_pControlMapper->SaveKeyFile(key.c_str(), 0))
        return 0;
    if (!WriteWhole(profile.c_str(), image, PROFILE_FILE_SIZE))
    {
        // A pending key file without its profile file stands for no save, so it is dropped at
        // once.
        std::remove(key.c_str());
        return 0;
    }
    const char* failed = nullptr;
    if (g_pControlMapper && std::rename(key.c_str(), keyPath) != 0)
        failed = keyPath;
    else if (std::rename(profile.c_str(), path) != 0)
        failed = path;
    if (!failed)
        return 1;
    LogError("CProfileSettings::SaveProfile", "%s: cannot be written (%s)", failed, strerror(errno));
    std::remove(key.c_str());
    std::remove(profile.c_str());
    return 0;
}

// The mouse movement is divided by the divisors: one that is no number, not
// above 0 or beyond any sensitivity the menus make takes the default.
float MouseDivisor(float stored)
{
    // Both limits are accepted: 1 and 1000 pass unchanged, while 0.5, 1001 and NaN all become 200.
    constexpr float SMALLEST = 1.0f, LARGEST = 1000.0f, DEFAULT = 200.0f;
    if (std::isfinite(stored) && stored >= SMALLEST && stored <= LARGEST)
        return stored;
    LogWarning("CProfileSettings::LoadProfile", "mouse divisor %g is out of range; %g is used",
               double(stored), double(DEFAULT));
    return DEFAULT;
}
} // namespace

// Converts a zero-terminated UTF-16 name to UTF-8 for use in file names. Gives 0 when the name has
// more than 11 units or the result with its closing zero does not fit; out may then hold an
// unterminated part. An empty name succeeds and gives an empty string.
int32_t ProfileNameToUtf8(const char16_t* name, char* out, size_t outSize)
{
    size_t used = 0;
    for (int32_t i = 0; name[i]; ++i)
    {
        if (i >= PROFILE_NAME_UNITS - 1)
            return 0;
        uint32_t c = name[i];
        // A surrogate pair becomes one code point: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200
        // = 0x1F600. Reading name[i + 1] stays inside the array, because i is at most 10 here.
        if (c >= 0xD800 && c <= 0xDBFF && name[i + 1] >= 0xDC00 && name[i + 1] <= 0xDFFF &&
            i + 1 < PROFILE_NAME_UNITS - 1)
        {
            c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(name[i + 1]) - 0xDC00);
            ++i;
        }
        else if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD; // a lone surrogate
        uint8_t bytes[4];
        size_t length;
        if (c < 0x80)
        {
            bytes[0] = uint8_t(c);
            length = 1;
        }
        else if (c < 0x800)
        {
            bytes[0] = uint8_t(0xC0 | (c >> 6));
            bytes[1] = uint8_t(0x80 | (c & 0x3F));
            length = 2;
        }
        else if (c < 0x10000)
        {
            bytes[0] = uint8_t(0xE0 | (c >> 12));
            bytes[1] = uint8_t(0x80 | ((c >> 6) & 0x3F));
            bytes[2] = uint8_t(0x80 | (c & 0x3F));
            length = 3;
        }
        else
        {
            bytes[0] = uint8_t(0xF0 | (c >> 18));
            bytes[1] = uint8_t(0x80 | ((c >> 12) & 0x3F));
            bytes[2] = uint8_t(0x80 | ((c >> 6) & 0x3F));
            bytes[3] = uint8_t(0x80 | (c & 0x3F));
            length = 4;
        }
        // The >= keeps one byte free for the closing zero.
        if (used + length >= outSize)
            return 0;
        memcpy(out + used, bytes, length);
        used += length;
    }
    // Reached only by an empty name with outSize 0, since the loop's own test covers every other
    // case.
    if (used >= outSize)
        return 0;
    out[used] = 0;
    return 1;
}

// SetDefaults leaves the id and the tallies alone, so they are cleared here.
CProfileSettings::CProfileSettings()
{
    m_ProfileId = 0;
    memset(m_Tallies, 0, sizeof(m_Tallies));
    SetDefaults();
}

// Also marks the profile as new and unsaved; a successful ReadProfileImage clears both marks.
void CProfileSettings::SetDefaults()
{
    m_Version = PROFILE_VERSION;
    memset(m_Name, 0, sizeof(m_Name));
    m_NewProfile = 1;
    m_UpdateOption = 0;
    m_MouseDivisorX = 200.0f;
    m_MouseDivisorY = 200.0f;
    m_InvertLook = 0;
    m_AimingOption = 1;
    m_CampaignCompleted = 0;
    m_Unsaved = 1;
    memset(m_Progress, 0, sizeof(m_Progress));
}

// The id and the tallies keep their own values here, and Differs ignores the same two. A new
// setting has to be added to both methods, or a copy would lose it or a change go unnoticed.
CProfileSettings* CProfileSettings::CopyFrom(const CProfileSettings& other)
{
    memcpy(m_Name, other.m_Name, sizeof(m_Name));
    m_Version = other.m_Version;
    m_NewProfile = other.m_NewProfile;
    m_UpdateOption = other.m_UpdateOption;
    m_MouseDivisorX = other.m_MouseDivisorX;
    m_MouseDivisorY = other.m_MouseDivisorY;
    m_InvertLook = other.m_InvertLook;
    m_AimingOption = other.m_AimingOption;
    m_CampaignCompleted = other.m_CampaignCompleted;
    m_Unsaved = other.m_Unsaved;
    memcpy(m_Progress, other.m_Progress, sizeof(m_Progress));
    return this;
}

int32_t CProfileSettings::Differs(const CProfileSettings& other) const
{
    if (WideStrCmpI(m_Name, other.m_Name) != 0)
        return 1;
    if (m_Version != other.m_Version || m_NewProfile != other.m_NewProfile ||
        m_UpdateOption != other.m_UpdateOption || m_MouseDivisorX != other.m_MouseDivisorX ||
        m_MouseDivisorY != other.m_MouseDivisorY || m_InvertLook != other.m_InvertLook ||
        m_AimingOption != other.m_AimingOption || m_CampaignCompleted != other.m_CampaignCompleted ||
        m_Unsaved != other.m_Unsaved)
        return 1;
    // Progress is compared byte by byte, after the cheaper member tests.
    return memcmp(m_Progress, other.m_Progress, sizeof(m_Progress)) != 0;
}

// The id comes from the caller and is not stored back into the profile. The version written is the
// current PROFILE_VERSION, whatever m_Version holds.
void WriteProfileImage(const CProfileSettings& profile, uint32_t id, uint8_t* image)
{
    memset(image, 0, PROFILE_FILE_SIZE);
    StoreLE32(image + AT_ID, id);
    StoreLE32(image + AT_VERSION, uint32_t(PROFILE_VERSION));
    // Stops after 11 units at most, so the twelfth, at bytes 30 and 31, keeps the zero from the
    // memset and the stored name always ends.
    for (int32_t i = 0; i < PROFILE_NAME_UNITS - 1 && profile.m_Name[i]; ++i)
        StoreLE16(image + AT_NAME + 2 * i, profile.m_Name[i]);
    StoreLE32(image + AT_ZERO_1, 0);
    StoreLE32(image + AT_UPDATE_OPTION, uint32_t(profile.m_UpdateOption));
    StoreLEFloat(image + AT_MOUSE_X, profile.m_MouseDivisorX);
    StoreLEFloat(image + AT_MOUSE_Y, profile.m_MouseDivisorY);
    StoreLE32(image + AT_INVERT, uint32_t(profile.m_InvertLook));
    StoreLE32(image + AT_AIMING, uint32_t(profile.m_AimingOption));
    StoreLE32(image + AT_CAMPAIGN, uint32_t(profile.m_CampaignCompleted));
    StoreLE32(image + AT_ZERO_2, 0);
}

// Size and version are tested before anything is assigned, so a refused image leaves the profile
// unchanged. Of the values read, only the mouse divisors are range-checked; the options are taken
// as stored.
int32_t ReadProfileImage(const uint8_t* image, size_t size, CProfileSettings& profile)
{
    if (size != PROFILE_FILE_SIZE || LoadLES32(image + AT_VERSION) != PROFILE_VERSION)
        return 0;
    // The name ends at its first zero (the last unit always ends it); what
    // follows in the file is not part of it.
    char16_t name[PROFILE_NAME_UNITS] = {};
    for (int32_t i = 0; i < PROFILE_NAME_UNITS - 1; ++i)
    {
        name[i] = char16_t(LoadLE16(image + AT_NAME + 2 * i));
        if (name[i] == 0)
            break;
    }
    profile.m_Version = PROFILE_VERSION;
    profile.m_ProfileId = LoadLE32(image + AT_ID);
    memcpy(profile.m_Name, name, sizeof(name));
    profile.m_CampaignCompleted = LoadLES32(image + AT_CAMPAIGN);
    profile.m_MouseDivisorX = MouseDivisor(LoadLEFloat(image + AT_MOUSE_X));
    profile.m_MouseDivisorY = MouseDivisor(LoadLEFloat(image + AT_MOUSE_Y));
    profile.m_AimingOption = LoadLES32(image + AT_AIMING);
    profile.m_InvertLook = LoadLES32(image + AT_INVERT);
    profile.m_UpdateOption = LoadLES32(image + AT_UPDATE_OPTION);
    profile.m_NewProfile = 0;
    profile.m_Unsaved = 0;
    return 1;
}

int32_t CProfileSettings::LoadProfile(const char16_t* name)
{
    if (!g_pGame)
        return 0;
    uint8_t* buffer = g_pGame->GetProfileBuffer();
    // The buffer goes through the same checks as a file, but no key file is loaded.
    if (!name)
        return ReadProfileImage(buffer, PROFILE_FILE_SIZE, *this);

    char utf8[64];
    char path[PATH_SIZE];
    char keyPath[PATH_SIZE];
    if (!ProfileNameToUtf8(name, utf8, sizeof(utf8)) || !MakeUserFilePath(utf8, ".qpf", path, sizeof(path)) ||
        !MakeUserFilePath(utf8, ".key", keyPath, sizeof(keyPath)))
        return 0;
    // Must come before the open, or an interrupted save would give the old profile file.
    FinishPendingSave(path, keyPath);
    FILE* file = fopen(path, "rb");
    if (!file)
        return 0;
    uint8_t image[PROFILE_FILE_SIZE];
    int32_t size = FileSize(file);
    // The size is compared first, so a file that is too short or too long is refused without
    // reading it.
    int32_t read = size == int32_t(PROFILE_FILE_SIZE) &&
                   FileReadStreamTyped(image, 1, PROFILE_FILE_SIZE, file) == PROFILE_FILE_SIZE;
    fclose(file);
    if (!read)
    {
        LogWarning("CProfileSettings::LoadProfile", "%s: %d bytes where a profile has %d", path, size,
                   int32_t(PROFILE_FILE_SIZE));
        return 0;
    }
    if (!ReadProfileImage(image, sizeof(image), *this))
    {
        LogWarning("CProfileSettings::LoadProfile", "%s: not a profile of version %d", path, PROFILE_VERSION);
        return 0;
    }
    // Done only after the image was accepted: a bad file never replaces the buffer's contents.
    memcpy(buffer, image, PROFILE_FILE_SIZE);
    if (g_pControlMapper)
        g_pControlMapper->LoadKeyFile(keyPath, 0);
    return 1;
}

// Gives 1 when the image is in the buffer and, for a non-null name, both files are in place. A
// nonzero keepId writes the present id; zero writes a fresh one from MakeProfileId.
int32_t CProfileSettings::SaveProfile(const char16_t* name, int32_t keepId)
{
    if (!g_pGame)
        return 0;
    char utf8[64];
    char path[PATH_SIZE];
    char keyPath[PATH_SIZE];
    // Names and paths are settled before the user folder is entered, so this early return has
    // nothing to undo.
    if (name && (!ProfileNameToUtf8(name, utf8, sizeof(utf8)) ||
                 !MakeUserFilePath(utf8, ".qpf", path, sizeof(path)) ||
                 !MakeUserFilePath(utf8, ".key", keyPath, sizeof(keyPath))))
        return 0;
    enterUserFolder();
    uint8_t* buffer = g_pGame->GetProfileBuffer();
    // The buffer is rewritten before the files, so it holds the new image even when WritePair then
    // fails.
    WriteProfileImage(*this, keepId ? m_ProfileId : CProfileMenu::MakeProfileId(), buffer);
    if (name && !WritePair(path, keyPath, buffer))
    {
        // Each way out after enterUserFolder has to call this.
        leaveUserFolder();
        return 0;
    }
    // Cleared only on success, so a failed save leaves the mark as it was; a save to the buffer
    // alone clears it too.
    m_Unsaved = 0;
    leaveUserFolder();
    return 1;
}
