/*
 * Finds and makes the player's data folder, switches the file layer's working directory to it and
 * back, and converts player names to file names and back. initUserFolder has to succeed first:
 * until then s_UserFolder is empty, enterUserFolder does nothing and MakeUserFilePath refuses.
 * Entering saves the program folder, which leaving restores.
 */
#include "game/UserFolder.h"

#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Core/files/Files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace
{
std::string s_UserFolder;
std::string s_ProgramFolder;
int32_t s_Entered = 0;

// Longest file name most Linux file systems take.
constexpr size_t FILE_NAME_MAX = 255;

bool KeptAsIs(unsigned char c, size_t index)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    // A leading dot is escaped, so no result can be "." or "..": the name ".." becomes "%2E.".
    if (c == '.')
        return index > 0;
    return c == ' ' || c == '-' || c == '_';
}
} // namespace

int32_t initUserFolder()
{
    std::string base;
    const char* data = getenv("XDG_DATA_HOME");
    // Only an absolute path counts; an empty or relative value falls through to HOME.
    if (data && data[0] == '/')
        base = data;
    else
    {
        const char* home = getenv("HOME");
        if (!home || home[0] != '/')
        {
            LogError("initUserFolder", "neither XDG_DATA_HOME nor HOME names a folder");
            return 0;
        }
        base = std::string(home) + "/.local/share";
    }
    std::string folder = base + "/Hollinby/QuillonII";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // The folder itself is tested, because create_directories also returns false when it already
    // exists.
    if (!std::filesystem::is_directory(folder, error))
    {
        LogError("initUserFolder", "%s: the folder cannot be made", folder.c_str());
        return 0;
    }
    s_UserFolder = folder;
    return 1;
}

const char* GetUserFolder()
{
    return s_UserFolder.c_str();
}

const char* GetProgramFolder()
{
    return s_Entered ? s_ProgramFolder.c_str() : GetWorkDirectory();
}

void enterUserFolder()
{
    if (s_UserFolder.empty() || s_Entered)
        return;
    // Saved before the switch, since GetWorkDirectory names the user folder afterwards. If the
    // switch fails, s_Entered stays 0 and GetProgramFolder goes on asking the file layer.
    s_ProgramFolder = GetWorkDirectory();
    if (SetWorkDirectoryTo((s_UserFolder + "/").c_str()))
        s_Entered = 1;
}

void leaveUserFolder()
{
    if (!s_Entered)
        return;
    s_Entered = 0;
    if (s_ProgramFolder.empty())
        SetWorkDirectory();
    else
        SetWorkDirectoryTo(s_ProgramFolder.c_str());
}

int32_t MakeSafeFileName(const char* name, char* out, size_t outSize)
{
    if (!name || !name[0] || !out || outSize == 0)
        return 0;
    size_t used = 0;
    for (size_t i = 0; name[i]; ++i)
    {
        // Unsigned, so that a UTF-8 byte such as 0xC3 prints as two digits, "%C3", and not
        // sign-extended. '%' is itself escaped, to "%25", which keeps the encoding reversible.
        unsigned char c = static_cast<unsigned char>(name[i]);
        char piece[4];
        size_t length;
        if (KeptAsIs(c, i))
        {
            piece[0] = char(c);
            length = 1;
        }
        else
        {
            snprintf(piece, sizeof(piece), "%%%02X", c);
            length = 3;
        }
        // Keeps a byte for the ending zero and stops at 247 bytes, leaving eight of the 255 for an
        // extension. On failure out holds an unfinished name without its zero.
        if (used + length >= outSize || used + length > FILE_NAME_MAX - 8)
            return 0;
        memcpy(out + used, piece, length);
        used += length;
    }
    out[used] = 0;
    return 1;
}

int32_t MakeUserFilePath(const char* name, const char* extension, char* out, size_t outSize)
{
    if (s_UserFolder.empty())
        return 0;
    char safe[FILE_NAME_MAX + 1];
    if (!MakeSafeFileName(name, safe, sizeof(safe)))
        return 0;
    int written = snprintf(out, outSize, "%s/%s%s", s_UserFolder.c_str(), safe, extension);
    // A path cut short by snprintf counts as a failure.
    return written > 0 && size_t(written) < outSize;
}

int32_t ReadSafeFileName(const char* fileName, char* out, size_t outSize)
{
    if (!fileName || !out || outSize == 0)
        return 0;
    auto hex = [](char c) -> int32_t
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    size_t used = 0;
    for (size_t i = 0; fileName[i]; ++i)
    {
        char c = fileName[i];
        if (c == '%')
        {
            int32_t high = hex(fileName[i + 1]);
            // The second digit is read only when the first is valid, so a name ending in '%' is
            // not read past its zero.
            int32_t low = high < 0 ? -1 : hex(fileName[i + 2]);
            if (low < 0)
                return 0;
            c = char(high * 16 + low);
            i += 2;
        }
        if (used + 1 >= outSize)
            return 0;
        out[used++] = c;
    }
    out[used] = 0;
    return used > 0;
}
