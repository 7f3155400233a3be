#pragma once
// The high-level object records of the environment file: one placement a
// record, filled by ReadHLOPlacement and handed to the object factory, which
// makes the soldier, vehicle, item, door or feature it describes.

#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/geometry/Maths.h"
#include "world/space/RenderInfo.h"

#include <cstdint>
#include <vector>

class CEnvironment;
class CEnvInstance;
class CEnvObject;
class CHLO;

constexpr int32_t HLO_VARIANTS = 4;
constexpr int32_t HLO_NAME_SIZE = 128;
constexpr int32_t HLO_STAT_NAME_SIZE = 35;
constexpr int32_t HLO_MAX_ATTACHMENTS = 25;
constexpr int32_t HLO_MAX_SWITCHES = 800;

// Object flags word bits the records set.
enum : uint32_t
{
    HLOFLAG_1 = 0x1,
    HLOFLAG_8 = 0x8,
    HLOFLAG_10 = 0x10,
    HLOFLAG_20 = 0x20,
    HLOFLAG_200 = 0x200,
    HLOFLAG_EXTRA_VARIANT = 0x4000,
};

struct HLOAttachment
{
    char name[HLO_STAT_NAME_SIZE];
    int32_t values[2];
};

struct HLOConnectorObject
{
    char attachPoint[HLO_NAME_SIZE];
    int32_t type;
    char objectName[HLO_NAME_SIZE];
    CEnvObject* object;
};

struct HLOPlacement
{
    // Object file names by variant index, and the one chosen.
    char names[HLO_VARIANTS][HLO_NAME_SIZE];
    char objectName[HLO_NAME_SIZE];
    CEnvObject* object;
    int32_t objectType;
    CEnvInstance* parent;
    uint32_t instanceFlags;
    uint32_t instanceFlags2;
    char texture[HLO_NAME_SIZE];
    FVEC3 position;
    FVEC3 rotation;
    uint8_t bytes[3]; // the first is the side
    char statName[HLO_STAT_NAME_SIZE];
    int32_t statType;
    int32_t id;
    char name[HLO_NAME_SIZE];
    uint32_t key;
    uint32_t objectFlags;
    int32_t value13;
    int32_t value17;
    int32_t value18;
    float floats20[2];
    int32_t attachmentCount;
    HLOAttachment attachments[HLO_MAX_ATTACHMENTS];
    int32_t value22;
    float floats23[2];
    FVEC3 vectors24[2];
    int32_t value24;
    int32_t inheritLights;
    int32_t lightCount;
    uint8_t lights[6];
    int32_t connectorCount;
    HLOConnectorObject connectors[HLO_MAX_ATTACHMENTS];
    EnvRenderInfo renderInfo;
    // Block 19.
    float blockFloats[5];
    int32_t blockInt;
    float blockFloat25;
    int32_t blockInt25;
    int32_t blockInt36;
    int32_t blockInt39;
    int32_t blockInts42[2];
    uint32_t blockInstanceHash;
    char blockText[HLO_NAME_SIZE];
    uint32_t blockFlags;
    float blockOptional[8]; // bits 0x1, 0x2, 0x4, 0x8, 0x10, 0x20, then 0x40's float
    int32_t blockOptionalInt;
    int32_t blockSwitch400;
    int32_t blockSwitch200;
    int32_t shapeKind;
    float shape[8];
    uint8_t switches[HLO_MAX_SWITCHES / 8];
};

using HLOFactoryCallback = CHLO* (*)(HLOPlacement* placement);
using HLONameOverrideHook = const char* (*)(HLOPlacement* placement);

// Reads one record after its leading word and hands it to the factory. A
// number of names of 0 reads one name for the current variant index; 2 or 4
// read that many. The object the factory made, or none. *outWhole (when
// given) is cleared when the text ended inside the record.
CHLO* ReadHLOPlacement(CEnvironment* environment, char** cursor, HLOFactoryCallback factory, int32_t names,
                       int32_t allVariants, bool* outWhole = nullptr);

// Every placement handed to the factory while the level was read, in file
// order; cleared when a level file is read.
using HLOPlacementList = std::vector<HLOPlacement, OwnedAllocator<HLOPlacement>>;
const HLOPlacementList& GetLevelPlacements();
void ClearLevelPlacements();
// The name-override hook of the read in progress, none outside it.
void SetHLONameOverride(HLONameOverrideHook hook);
