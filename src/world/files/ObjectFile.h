#pragma once
// Object files (".evo"): a chain of levels, each a root or child node with its
// texture and material lists, bounds, mesh, collision trees and node
// transforms. Names are given with the ".pi2" extension; the file read is the
// same name with ".evo".

#include "Tessaro3/Core/geometry/Maths.h"

#include <cstdint>

class CEnvObject;
class CEnvironment;
class CFileCache2;
class CRenderContext;
struct EvoTransformData;

// Results of ReadInEnvObjectLevel.
enum : int32_t
{
    EVO_LAST_LEVEL = 1,
    EVO_MORE_LEVELS = 0,
    EVO_INVALID_DATA = -1,
    EVO_WRONG_VERSION = -2,
    EVO_NOT_LANDSCAPE = -3,
    EVO_NOT_ENV = -4,
    EVO_NOT_TRANSFORMANIM = -5,
    EVO_NOT_VERTEXANIM = -6,
};

constexpr uint16_t EVO_MINOR_VERSION = 53;
constexpr int32_t EVO_NAME_BYTES = 64;
constexpr int32_t EVO_TEXT_BYTES = 128;

// The text callback of the loading screen ("Loading object \"%s\"" and the
// like), or null; installed by the level loader.
using EvoLoadTextCallback = void (*)(const char* text);
void SetEvoLoadTextCallback(EvoLoadTextCallback callback);
// Shows "Loading <what> \"<name>\"" through the installed callback, if any.
void ShowLoadingText(const char* what, const char* name);

// Loads an object file with an expected type (-1 any); none, after reporting
// why, when it cannot be read or its root has another type.
CEnvObject* LoadEvoObjectFile(int32_t expectedType, const char* name, CRenderContext* resources,
                              int32_t value1, int32_t value2);
// The same, naming what is loaded ("object", "landscape") on the loading screen.
CEnvObject* LoadEvoObjectFileAs(int32_t expectedType, const char* name, CRenderContext* resources,
                                int32_t value1, int32_t value2, const char* loadingWhat);
// Reads every level of an open object file into the chain that starts at
// first: 1 on success, 0 after reporting why (name is for the messages).
int32_t ReadEvoObject(CEnvObject* first, CFileCache2* file, const char* name, int32_t expectedType,
                      int32_t value1, int32_t value2);
int32_t ReadInEnvObjectLevel(CFileCache2* file, CEnvObject* root, CEnvObject* level, int32_t expectedType);
// The transform block at the file's position, or none when it does not fit.
EvoTransformData* ReadTransformData(CFileCache2* file);
int32_t ReadVec3(FVEC3& out, CFileCache2* file);
