#include "app/Loader.h"

#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/SystemFunctions.h"
#include "Tessaro3/Base/TextScan.h"
#include "Tessaro3/Core/files/Files.h"
#include "movie/TimedCallbackRing.h"
#include "platform/fs/PlatformFs.h"
#include "platform/module/Module.h"
#include "script/AnimSlots.h"
#include "script/LoaderServices.h"
#include "script/ScriptFunctionTable.h"
#include "engine/EngineRoot.h"

#include <cstring>
#include <strings.h>

CLoader g_Loader;
BoundLevelLibrary g_LevelLibrary;

namespace
{
constexpr int32_t RELEASE_HOOK_COUNT = 4;
LevelLibraryReleaseFunction s_releaseHooks[RELEASE_HOOK_COUNT];

constexpr int LOADER_FILE_CATEGORY = 15;
constexpr int32_t ENVIRONMENT_NAME_SIZE = 52;
constexpr int32_t INCLUDE_NAME_SIZE = 28;

// A word longer than its buffer is a failed command: the rest of it would
// otherwise be read as the next command. So is a missing word (a script cut
// off after its command, or an empty quoted name): no loader is asked for a
// file without a name.
int32_t ReadName(CLoader* loader, const char** cursor, char* name, int32_t size, const char* command)
{
    if (!ReadKeywordStringN(cursor, nullptr, name, size))
        ReportError("Loader: %s name \"%s...\" is longer than %d characters\n", command, name, int(size - 1));
    else if (!name[0])
        ReportError("Loader: %s has no name\n", command);
    else
        return 1;
    loader->m_error = 1;
    return 0;
}

// A file a script names is looked for inside the data folder: an absolute
// name, a drive, or a ".." part would take it anywhere else, so such a name
// is a failed command.
int32_t ContainedName(CLoader* loader, const char* name, const char* command)
{
    if (FsIsContainedName(name))
        return 1;
    ReportError("Loader: %s name \"%s\" is not a name inside the data folder\n", command, name);
    loader->m_error = 1;
    return 0;
}

int32_t CommandBegin(CLoader*, const char**)
{
    return 1;
}

int32_t CommandComment(CLoader*, const char** cursor)
{
    const char* p = *cursor;
    while (*p && *p != '\r' && *p != '\n')
        ++p;
    if (*p)
        ++p;
    *cursor = p;
    return 1;
}

int32_t CommandSound(CLoader*, const char** cursor)
{
    char word[TEXTSCAN_WORD_SIZE];
    ReadKeywordStringN(cursor, nullptr, word, TEXTSCAN_WORD_SIZE);
    ReadKeywordStringN(cursor, nullptr, word, TEXTSCAN_WORD_SIZE);
    float x = 0, y = 0, z = 0;
    int32_t value = 0;
    sscanf1(cursor, "%f %f %f %d", &x, &y, &z, &value);
    return 1;
}

int32_t CommandEnvironment(CLoader* loader, const char** cursor)
{
    char name[ENVIRONMENT_NAME_SIZE];
    if (!ReadName(loader, cursor, name, ENVIRONMENT_NAME_SIZE, "ENVIRONMENT") ||
        !ContainedName(loader, name, "ENVIRONMENT"))
        return 0;
    if (g_LoaderServices.LoadEnvironment && g_LoaderServices.LoadEnvironment(name))
        return 1;
    loader->m_error = 1;
    return 0;
}

int32_t CommandAnim(CLoader* loader, const char** cursor)
{
    char slot[TEXTSCAN_WORD_SIZE];
    char file[TEXTSCAN_WORD_SIZE];
    if (!ReadName(loader, cursor, slot, TEXTSCAN_WORD_SIZE, "ANIM") ||
        !ReadName(loader, cursor, file, TEXTSCAN_WORD_SIZE, "ANIM") || !ContainedName(loader, file, "ANIM"))
        return 0;
    if (LoadAnimSlot(slot, file))
        return 1;
    loader->m_error = 1;
    return 0;
}

int32_t CommandInclude(CLoader* loader, const char** cursor)
{
    char name[INCLUDE_NAME_SIZE];
    if (!ReadName(loader, cursor, name, INCLUDE_NAME_SIZE, "INCLUDE") ||
        !ContainedName(loader, name, "INCLUDE"))
        return 0;
    // The nested run clears the error word for itself; the outer script's
    // failure comes from the nested result.
    if (loader->Load(name))
        return 1;
    loader->m_error = 1;
    return 0;
}

int32_t CommandEnd(CLoader*, const char**)
{
    return 0;
}

const LoaderCommand LoaderCommandTable[] = {
    {0, "BEGIN", CommandBegin}, {1, "//", CommandComment},
    {2, "SOUND", CommandSound}, {3, "ENVIRONMENT", CommandEnvironment},
    {4, "ANIM", CommandAnim},   {5, "INCLUDE", CommandInclude},
    {6, "END", CommandEnd},     {7, "", nullptr},
};

// Reads the next word as the keyword reader takes it: white space skipped,
// then a double-quoted string (spaces and line breaks included) or a bare
// word; 0 at the end of the text. A word too long for the buffer is no
// command: its rest is skipped, so that no part of it is read as one.
int32_t NextWord(const char** cursor, char* word, int32_t size)
{
    const char* p = *cursor;
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
        ++p;
    *cursor = p;
    if (!*p)
        return 0;
    const bool quoted = *p == '"';
    if (ReadKeywordStringN(cursor, nullptr, word, size))
        return 1;
    p = *cursor;
    if (quoted)
    {
        while (*p && *p != '"')
            ++p;
        if (*p)
            ++p;
    }
    else
    {
        while (*p && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n')
            ++p;
    }
    *cursor = p;
    word[0] = '\0';
    return 1;
}
} // namespace

const LoaderCommand* CLoader::FindCommand(const char* word)
{
    if (!word)
        return nullptr;
    for (const LoaderCommand* command = LoaderCommandTable; command->id <= 6; ++command)
        if (std::strcmp(command->name, word) == 0)
            return command;
    return nullptr;
}

int32_t CLoader::Load(const char* fileName)
{
    if (!fileName)
        return 0;
    for (int32_t i = 0; i < m_depth; ++i)
    {
        if (strcasecmp(m_files[i], fileName) == 0)
        {
            ReportError("Loader script \"%s\" includes itself\n", fileName);
            return 0;
        }
    }
    if (m_depth >= LOADER_INCLUDE_DEPTH_MAX)
    {
        ReportError("Loader script \"%s\" is included more than %d deep\n", fileName,
                    int(LOADER_INCLUDE_DEPTH_MAX));
        return 0;
    }

    char* text = nullptr;
    int32_t length = 0;
    if (!loadFile(fileName, &text, &length, nullptr, LOADER_FILE_CATEGORY) || !text)
    {
        ReportError("For some reason I can't open file \"%s\"", fileName);
        return 0;
    }

    std::strncpy(m_files[m_depth], fileName, LOADER_NAME_SIZE - 1);
    m_files[m_depth][LOADER_NAME_SIZE - 1] = '\0';
    ++m_depth;

    m_error = 0;
    const char* cursor = text;
    int32_t result = 0;
    char word[TEXTSCAN_WORD_SIZE];
    for (;;)
    {
        if (!NextWord(&cursor, word, TEXTSCAN_WORD_SIZE))
        {
            result = 0; // no END
            break;
        }
        const LoaderCommand* command = FindCommand(word);
        if (!command)
            continue;
        if (command->handler(this, &cursor) != 1)
        {
            result = m_error == 0;
            break;
        }
    }

    --m_depth;
    TrackedDeleteArray("CLoader::Load", text);
    return result;
}

int32_t AddLevelLibraryReleaseHook(LevelLibraryReleaseFunction function)
{
    for (LevelLibraryReleaseFunction& hook : s_releaseHooks)
    {
        if (hook == function)
            return 1;
        if (!hook)
        {
            hook = function;
            return 1;
        }
    }
    return 0;
}

int32_t IsLevelLibraryName(const char* fileName)
{
    if (!fileName)
        return 0;
    size_t length = std::strlen(fileName);
    return length >= 3 && strcasecmp(fileName + length - 3, "dll") == 0;
}

int32_t CLoader::BindLevelLibrary(const char* fileName)
{
    return BindLevelLibrary(fileName, &g_ScriptFunctionTable);
}

int32_t CLoader::BindLevelLibrary(const char* fileName, const ScriptFunctionTable* table)
{
    if (g_LevelLibrary.handle)
        FreeLevelLibrary();

    SaveFPUControlWord();
    ModuleHandle handle = LoadLibraryA(fileName);
    RestoreFPUControlWord();
    if (!handle)
    {
        ReportError("Can't load level library \"%s\": %s\n", fileName ? fileName : "", ModuleLastError());
        return 0;
    }
    auto setup = reinterpret_cast<LevelSetupFunction>(GetProcAddress(handle, LEVEL_SETUP_EXPORT_NAME));
    if (!setup)
    {
        ReportError("Level library \"%s\" has no LevelSetup\n", fileName);
        FreeLibrary(handle);
        return 0;
    }

    g_LevelLibrary.callbacks = nullptr;
    g_LevelLibrary.handle = handle;
    ResetScriptVersionCheck();
    LevelCallbacks* callbacks = setup(table);

    // A library that reported another table would call the wrong slots from
    // its very first frame; it is refused even when its LevelSetup went on.
    // One that never asked is bound on its callbacks alone, with a warning:
    // nothing says its table differs.
    const int32_t gameTable = table == &g_ScriptFunctionTable;
    const int32_t checked = !gameTable || ScriptVersionChecked();
    const int32_t versionOk = !gameTable || !checked || ScriptVersionAccepted();
    if (callbacks && !checked)
        LogWarning("CLoader::BindLevelLibrary", "level library \"%s\": %s; bound on its callbacks", fileName,
                   ScriptVersionMessage());
    if (!callbacks || !versionOk)
    {
        if (!versionOk)
            ReportError("Level library \"%s\" refused: %s\n", fileName, ScriptVersionMessage());
        else
            ReportError("Level library \"%s\" gave no level callbacks\n", fileName);
        FreeLevelLibrary();
        return 0;
    }
    g_LevelLibrary.callbacks = callbacks;
    return 1;
}

void CLoader::FreeLevelLibrary()
{
    if (!g_LevelLibrary.handle)
        return;
    g_LevelLibrary.callbacks = nullptr;
    // Timed callbacks the library queued through the ring slots go with it.
    if (g_pTimedCallbackRing)
        g_pTimedCallbackRing->RemoveCallbacksIn(g_LevelLibrary.handle);
    for (LevelLibraryReleaseFunction hook : s_releaseHooks)
        if (hook)
            hook(g_LevelLibrary.handle);
    FreeLibrary(g_LevelLibrary.handle);
    g_LevelLibrary.handle = nullptr;
}
