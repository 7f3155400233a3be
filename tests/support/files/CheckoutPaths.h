#pragma once
// Where the checkout and the preset's build folder are, for tests that read the
// data the build makes or the text data in the checkout, and how the preset
// built the engine. The paths and the build's settings are compiled into
// CheckoutPaths.cpp alone: every other test source compiles to the same
// command line in any clone and in either preset, so a fresh clone's build,
// and the second preset's, find them in the compiler cache.

#include <string>

// The checkout's top folder (holds data/, tests/, src/).
const std::string& SourceDir();
// The preset's build folder (build/<preset>: the program, gamedata/, tools/).
const std::string& BinaryDir();
// The checkout's text tables (data/tree: the stat tables and rule files).
inline std::string DataTreeDir()
{
    return SourceDir() + "/data/tree";
}
// The objects folder of the game data the build makes, with its '/'.
inline std::string BuiltObjectsDir()
{
    return BinaryDir() + "/gamedata/data/Objects/";
}
// The engine runs under AddressSanitizer and UBSan (the dev preset).
bool EngineSanitized();
// The engine was compiled with NDEBUG (the release preset): its debug traces
// are compiled out.
bool EngineNDEBUG();
