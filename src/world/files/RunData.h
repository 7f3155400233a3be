#pragma once
// The pool sizes file (".FAS") beside each level: how large the fixed pools
// had to be in the level's last run, how many loading steps it took and how
// many dynamic objects and physics bodies and models it used.

#include <cstddef>
#include <cstdint>

constexpr int32_t RUNDATA_POOLS = 7;
constexpr int32_t RUNDATA_DYNAMICS = 3;
// A pool count is any count the writer can write; only a pool whose block
// would pass this many bytes is taken as a damaged file (the game's 32-bit
// program could not address a block that large): that pool keeps its default.
constexpr size_t RUNDATA_MAX_POOL_BYTES = size_t(1) << 30;
constexpr int32_t RUNDATA_MAX_DYNAMICS = 10000;

// What the file gives, in its line order.
struct RunData
{
    int32_t loadingSteps;               // -1 when the file gives none
    int32_t pools[RUNDATA_POOLS];       // "EnvInstances" ... "InstanceMatrices"
    int32_t dynamics[RUNDATA_DYNAMICS]; // "DynamicObjects", "MeBodies", "MeModels"
};

// The pools' names and default counts, in the file's order.
extern const char* const RUNDATA_POOL_NAMES[RUNDATA_POOLS];
extern const int32_t RUNDATA_POOL_DEFAULTS[RUNDATA_POOLS];
extern const char* const RUNDATA_DYNAMICS_NAMES[RUNDATA_DYNAMICS];
extern const int32_t RUNDATA_DYNAMICS_DEFAULTS[RUNDATA_DYNAMICS];

// Parses the file's text (none: every default). Each line is a quoted name
// and a count; a line whose name is not its pool's (nor "UNKNOWN_RELEASE")
// or whose count is not above 0 leaves only that pool at its default, with a
// warning that names the file.
RunData ParseRunData(const char* text, const char* fileName);

// The count a pool of elements of elementBytes is made with: count, or the
// pool's default (with a warning naming the file) when the block would pass
// RUNDATA_MAX_POOL_BYTES.
int32_t RunDataPoolCount(const char* fileName, int32_t pool, int32_t count, size_t elementBytes);

// What the pool sizes reader asks of the layers above the world: the
// animated-instance pool (animation) and the dynamics manager (dynamics).
// The engine root installs them; the defaults make and count nothing.
struct RunDataCalls
{
    void (*sizeAnimInstancePool)(int32_t count, int32_t replay);
    // The size of one animated instance (0: any count fits).
    size_t animInstanceBytes;
    int32_t (*animInstancePoolUse)();
    // Deletes the dynamics manager of an earlier level, whose bodies hold
    // matrices of the pools about to be made again.
    void (*releaseDynamicsManager)();
    void (*createDynamicsManager)(int32_t objects, int32_t bodies, int32_t models);
    // The dynamics manager's three counts; false when there is none.
    bool (*dynamicsCounts)(int32_t out[RUNDATA_DYNAMICS]);
};
extern RunDataCalls g_RunDataCalls;
// Puts back the defaults (the engine's shut-down, whose managers are gone).
void ResetRunDataCalls();
