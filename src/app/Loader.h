#pragma once
// The loader: command scripts (".loa") that describe a level, and the binding
// and release of a level-script library.

#include <cstdint>

struct LevelCallbacks;
struct ScriptFunctionTable;
struct ModuleRecord;
class CLoader;

// A command's handler runs with the text cursor after the command word; 1
// continues the script, anything else stops it.
using LoaderCommandHandler = int32_t (*)(CLoader* loader, const char** cursor);

struct LoaderCommand
{
    int32_t id;
    char name[16];
    LoaderCommandHandler handler;
};

// INCLUDE nesting deeper than this is refused (a file that includes itself,
// directly or through others, would otherwise never end).
constexpr int32_t LOADER_INCLUDE_DEPTH_MAX = 8;
constexpr int32_t LOADER_NAME_SIZE = 256;

class CLoader
{
public:
    // 1 when the script ran to END without a failed command, else 0.
    int32_t Load(const char* fileName);
    // The command whose name equals the word exactly, or null.
    static const LoaderCommand* FindCommand(const char* word);

    // 1 when the library is loaded and its LevelSetup returned callbacks.
    int32_t BindLevelLibrary(const char* fileName);
    // The same handing the library another table (tests hand it a recorder).
    int32_t BindLevelLibrary(const char* fileName, const ScriptFunctionTable* table);
    void FreeLevelLibrary();

    int32_t m_error = 0;
    int32_t m_depth = 0;
    char m_files[LOADER_INCLUDE_DEPTH_MAX][LOADER_NAME_SIZE] = {};
};

extern CLoader g_Loader;

// The bound level-script library: its handle and the callbacks its LevelSetup
// returned. Every caller of a callback tests the callbacks first.
struct BoundLevelLibrary
{
    ModuleRecord* handle;
    LevelCallbacks* callbacks;
};
extern BoundLevelLibrary g_LevelLibrary;

inline LevelCallbacks* GetLevelCallbacks()
{
    return g_LevelLibrary.callbacks;
}

// 1 when a level's file name names a level-script library (its last three
// characters are "dll", in any letter case).
int32_t IsLevelLibraryName(const char* fileName);

// Subsystems that may hold pointers into a level-script library (timed
// callbacks, the key-frame animation table) register a function that drops
// them; each runs just before the library is released. 1 when registered.
using LevelLibraryReleaseFunction = void (*)(ModuleRecord* module);
int32_t AddLevelLibraryReleaseHook(LevelLibraryReleaseFunction function);
