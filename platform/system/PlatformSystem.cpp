#include "platform/system/PlatformSystem.h"

#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Password-database entry of the user running the game; scratch holds its texts.
// A fixed buffer keeps these calls off the heap; 4 KiB holds any real entry.
passwd* FindUser(passwd& entry, char (&scratch)[4096])
{
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, scratch, sizeof scratch, &found) != 0)
        return nullptr;
    return found;
}

// mkdir -p: every missing folder on the way is made.
bool MakeFolders(char* path)
{
    for (char* p = path + 1;; ++p)
    {
        if (*p != '/' && *p != 0)
            continue;
        char kept = *p;
        *p = 0;
        bool made = mkdir(path, 0777) == 0 || errno == EEXIST;
        *p = kept;
        if (!made)
            return false;
        if (kept == 0)
            break;
    }
    struct stat info;
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}
} // namespace

int GetUserNameA(char* buffer, uint32_t* size)
{
    if (!size)
        return 0;
    passwd entry;
    char scratch[4096];
    passwd* found = FindUser(entry, scratch);
    if (!found || !found->pw_name || !found->pw_name[0])
        return 0;
    size_t needed = std::strlen(found->pw_name) + 1;
    if (!buffer || needed > *size)
    {
        *size = uint32_t(needed);
        return 0;
    }
    std::memcpy(buffer, found->pw_name, needed);
    *size = uint32_t(needed);
    return 1;
}

int SHGetSpecialFolderPathA(void* owner, char* path, int folder, int create)
{
    (void)owner;
    if (!path || folder != CSIDL_PERSONAL)
        return 0;
    char documents[SPECIAL_FOLDER_PATH_SIZE];
    int length;
    const char* xdg = std::getenv("XDG_DOCUMENTS_DIR");
    if (xdg && xdg[0] == '/')
        length = std::snprintf(documents, sizeof documents, "%s", xdg);
    else
    {
        const char* home = std::getenv("HOME");
        passwd entry;
        char scratch[4096];
        if (!home || home[0] != '/')
        {
            passwd* found = FindUser(entry, scratch);
            home = found ? found->pw_dir : nullptr;
        }
        if (!home || home[0] != '/')
            return 0;
        length = std::snprintf(documents, sizeof documents, "%s/Documents", home);
    }
    if (length < 0 || size_t(length) >= sizeof documents)
        return 0;
    while (length > 1 && documents[length - 1] == '/')
        documents[--length] = 0;
    if (create && !MakeFolders(documents))
        return 0;
    std::memcpy(path, documents, size_t(length) + 1);
    return 1;
}

namespace
{
// The three switches as the game last set them. The desktop's own settings
// are not ours to read: they start on, as on a usual desktop.
int g_ScreenSaveActive = 1;
int g_LowPowerActive = 1;
int g_PowerOffActive = 1;

void ApplySwitches()
{
    // SDL's switch inhibits both the screen saver and display power saving.
    if (g_ScreenSaveActive && g_LowPowerActive && g_PowerOffActive)
        SDL_EnableScreenSaver();
    else
        SDL_DisableScreenSaver();
}

int GetSwitch(int value, void* pvParam)
{
    if (!pvParam)
        return 0;
    *static_cast<int*>(pvParam) = value;
    return 1;
}

int SetSwitch(int& value, uint32_t uiParam)
{
    value = uiParam ? 1 : 0;
    ApplySwitches();
    return 1;
}
} // namespace

int SystemParametersInfoA(uint32_t action, uint32_t uiParam, void* pvParam, uint32_t winIni)
{
    (void)winIni;
    switch (action)
    {
    case SPI_GETSCREENSAVEACTIVE:
        return GetSwitch(g_ScreenSaveActive, pvParam);
    case SPI_GETLOWPOWERACTIVE:
        return GetSwitch(g_LowPowerActive, pvParam);
    case SPI_GETPOWEROFFACTIVE:
        return GetSwitch(g_PowerOffActive, pvParam);
    case SPI_SETSCREENSAVEACTIVE:
        return SetSwitch(g_ScreenSaveActive, uiParam);
    case SPI_SETLOWPOWERACTIVE:
        return SetSwitch(g_LowPowerActive, uiParam);
    case SPI_SETPOWEROFFACTIVE:
        return SetSwitch(g_PowerOffActive, uiParam);
    default:
        return 0;
    }
}
