#pragma once
// The fixed-function pipeline of Direct3D 9, emulated by GLSL
// programs generated from a key of the states that change the program's text.
// The key is a plain record: two draws with equal keys share one program, and
// everything that only changes a value (matrices, colours, fog distances,
// the alpha reference) travels in uniforms instead.

#include <cstdint>

struct D3D9FFStage
{
    uint8_t colourOp, colourArg1, colourArg2, colourArg0;
    uint8_t alphaOp, alphaArg1, alphaArg2, alphaArg0;
    uint8_t resultTemp;     // 1: the stage writes the temporary register
    uint8_t textureKind;    // 0 none bound, 1 2-D, 2 cube
    uint8_t coordSource;    // 0 vertex set, 1 camera normal, 2 camera position, 3 camera reflection vector
    uint8_t coordSet;       // the vertex's texture-coordinate set (pass-through)
    uint8_t coordDims;      // components of that set in the vertex, 0 when missing
    uint8_t transformCount; // 0 no transform, else 1..4 components out of the transform
    uint8_t projected;      // divide by the last component out of the transform
    uint8_t pad;
};
static_assert(sizeof(D3D9FFStage) == 16);

struct D3D9FFKey
{
    enum
    {
        MAX_LIGHTS = 8,
        MAX_STAGES = 8,
    };
    // Vertex part (all zero when a vertex shader of ours is bound).
    uint8_t pretransformed; // positions are render-target pixels with reciprocal w
    uint8_t hasNormal, hasDiffuse, hasSpecular;
    uint8_t lighting, lightCount, localViewer, normalizeNormals;
    uint8_t diffuseSource, ambientSource, specularSource,
        emissiveSource; // 0 material, 1 colour 1, 2 colour 2
    uint8_t vertexFog;  // 0 factor from the specular alpha, else the fog formula (1 exp, 2 exp2, 3 linear)
    uint8_t fromShader; // 1: the vertex stage is a vertex shader of ours
    uint8_t pad0[2];
    uint8_t lightTypes[MAX_LIGHTS]; // 1 point, 2 spot, 3 directional
    // Fragment part (stages and specular are unused under a pixel shader).
    uint8_t fog;       // 0 off, 1 the vertex's factor, 2 per pixel from depth
    uint8_t tableFog;  // formula of per-pixel fog (1 exp, 2 exp2, 3 linear)
    uint8_t alphaFunc; // 0 no alpha test, else the comparison (2..8)
    uint8_t specularAdd;
    uint8_t flat;       // flat shading: colours from the first vertex
    uint8_t stageCount; // stages before the first disabled colour operation
    uint8_t pad1[2];
    D3D9FFStage stages[MAX_STAGES];
};
static_assert(sizeof(D3D9FFKey) == 160);

// Writes the GLSL 330 texts of the key's stages; returns the bytes written
// without the terminator, or -1 when the room was too small.
int32_t D3D9GenerateFixedVertex(const D3D9FFKey& key, char* out, uint32_t room);
int32_t D3D9GenerateFixedFragment(const D3D9FFKey& key, char* out, uint32_t room);
// The text put before a vertex shader of ours (its inputs by declaration usage,
// the constant registers and its outputs) and the main function after it that
// calls the shader's shader_main and applies the depth fix-up.
int32_t D3D9WrapVertexShader(const D3D9FFKey& key, const char* body, uint32_t bodyLength, uint32_t constants,
                             char* out, uint32_t room);
// The same for a pixel shader of ours: fog and alpha test follow its result.
int32_t D3D9WrapPixelShader(const D3D9FFKey& key, const char* body, uint32_t bodyLength, uint32_t constants,
                            char* out, uint32_t room);

// Attribute locations by declaration usage, shared by every program.
enum : uint32_t
{
    D3D9_ATTRIB_POSITION = 0,
    D3D9_ATTRIB_NORMAL0 = 1,
    D3D9_ATTRIB_COLOR0 = 2,
    D3D9_ATTRIB_COLOR1 = 3,
    D3D9_ATTRIB_TEXCOORD0 = 4, // to 11
    D3D9_ATTRIB_NORMAL1 = 12,  // to 14
    D3D9_ATTRIB_BLENDWEIGHT = 15,
    D3D9_ATTRIB_COUNT = 16,
};
