#pragma once
// Linked GL programs of the pipeline, cached by the fixed-function key and the
// serials of the shaders of ours in use, with the uniform locations each one
// has and the values last uploaded to it (so an unchanged value is never sent
// again).

#include "Tessaro3/Base/MemoryTracker.h"
#include "platform/d3d9/FixedFunction.h"

#include <cstdint>

struct D3D9ProgramKey
{
    uint32_t vertexShader; // serial, 0 for the generated vertex stage
    uint32_t pixelShader;  // serial, 0 for the generated fragment stage
    D3D9FFKey ff;
};

struct D3D9Program
{
    uint32_t program;
    // Uniform locations (-1 when the program has none).
    int32_t uFix, uViewport, uFogParams, uFogColour, uTFactor, uAlphaRef;
    int32_t uWorldView, uProjection, uNormalMatrix, uTexMatrix, uAmbient;
    int32_t uMatDiffuse, uMatAmbient, uMatSpecular, uMatEmissive, uMatPower;
    int32_t uLightDiffuse, uLightSpecular, uLightAmbient, uLightPos, uLightDir, uLightAtten, uLightSpot;
    int32_t uConstants, uPixelConstants;
    // What was last uploaded, by the versions of their sources.
    uint32_t transformVersion, textureMatrixVersion, lightVersion, materialVersion, constantVersion,
        pixelConstantVersion;
    float values[24]; // fix-up, viewport, fog, fog colour, factor, ambient, alpha reference (packed)
    float alphaRef;
    int valuesValid;
};

class D3D9ShaderCache
{
public:
    D3D9ShaderCache();
    ~D3D9ShaderCache();
    D3D9ShaderCache(const D3D9ShaderCache&) = delete;
    D3D9ShaderCache& operator=(const D3D9ShaderCache&) = delete;

    // The program for the key, built on first use; null when it does not
    // build. The shaders' texts are read only when it is built.
    D3D9Program* Find(const D3D9ProgramKey& key, const class D3D9ShaderText* vertexShader,
                      const class D3D9ShaderText* pixelShader);
    uint32_t GetProgramCount() const { return m_count; }
    uint32_t GetBuildCount() const { return m_builds; }
    // Deletes every GL program (the context must be current).
    void Clear();

private:
    struct Entry;
    D3D9Program* Build(const D3D9ProgramKey& key, const D3D9ShaderText* vs, const D3D9ShaderText* ps);

    TrackedArray<Entry*> m_buckets;
    uint32_t m_bucketCount = 0;
    uint32_t m_count = 0;
    uint32_t m_builds = 0;
    // The last key looked up, to skip hashing when draws repeat the program.
    D3D9ProgramKey m_lastKey = {};
    D3D9Program* m_last = nullptr;
};

// Compiles one stage; 0 on failure, with the log on stderr when report is set.
uint32_t D3D9CompileStage(uint32_t glStage, const char* text, int report);
// Links two stages; 0 on failure (logged).
uint32_t D3D9LinkProgram(uint32_t vertex, uint32_t fragment);
