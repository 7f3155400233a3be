/*
 * Turns Direct3D 9 style state and draw calls into OpenGL calls. The setters mostly just store
 * values. Draw does the work: it derives a vertex layout and a program key, finds the program,
 * sends changed states, textures and uniforms, binds or streams vertices and indices, and issues
 * one GL draw. A shadow of what GL was last sent suppresses repeated calls, and version counters
 * do the same for uniforms held by each program. BuildKey must run before the states are applied,
 * since it decides whether the draw is opaque, which in turn controls blending and the sorting of
 * triangles.
 */
#include "platform/d3d9/D3D9Pipeline.h"

#include "platform/d3d9/D3D9Formats.h"
#include "platform/d3d9/D3D9States.h"

#include "Tessaro3/Base/MemoryTracker.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

// Float render states travel as raw 32-bit patterns, so the bits are copied, not converted:
// 0x3f800000 comes back as 1.0. memcpy avoids the aliasing trouble of a pointer cast.
float AsFloat(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Unpacks a colour held as A, R, G, B from the top byte down into r, g, b, a order. 0x80ff0000
// gives 1, 0, 0 and about 0.502.
void ArgbToFloats(uint32_t argb, float* out)
{
    out[0] = ((argb >> 16) & 0xff) / 255.0f;
    out[1] = ((argb >> 8) & 0xff) / 255.0f;
    out[2] = (argb & 0xff) / 255.0f;
    out[3] = (argb >> 24) / 255.0f;
}

// Row vectors are assumed, so the product applies a first and b second: world times view takes a
// point to camera space.
void Multiply(const D3DMATRIX& a, const D3DMATRIX& b, D3DMATRIX& out)
{
    // The product is built in a local matrix so that out may be the same object as a or b.
    D3DMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] =
                a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    out = r;
}

void Identity(D3DMATRIX& m)
{
    std::memset(&m, 0, sizeof(m));
    m._11 = m._22 = m._33 = m._44 = 1.0f;
}

// The inverse of the upper 3x3 of m, row-major; zero when singular.
void Inverse3(const D3DMATRIX& m, float* out)
{
    const float a = m._11, b = m._12, c = m._13, d = m._21, e = m._22, f = m._23, g = m._31, h = m._32,
                i = m._33;
    // The cofactors of the first row serve twice: they give the determinant, and once scaled they
    // are the first column of the inverse. For a diagonal of 2, 4, 5, A is 20 and the determinant
    // 40, so out[0] is 20 / 40 = 0.5.
    const float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    const float det = a * A + b * B + c * C;
    // A world matrix that flattens an axis has no inverse. Zeros keep infinities and NaNs out of
    // the normal matrix.
    if (det == 0.0f)
    {
        std::memset(out, 0, 9 * sizeof(float));
        return;
    }
    const float k = 1.0f / det;
    out[0] = A * k;
    out[1] = -(b * i - c * h) * k;
    out[2] = (b * f - c * e) * k;
    out[3] = B * k;
    out[4] = (a * i - c * g) * k;
    out[5] = -(a * f - c * d) * k;
    out[6] = C * k;
    out[7] = -(a * h - b * g) * k;
    out[8] = (a * e - b * d) * k;
}

GLenum CompareToGL(uint32_t f)
{
    // Indexed directly by the Direct3D comparison value, 1 for never up to 8 for always. Slot 0,
    // which is no valid comparison, and values past the end both let everything pass.
    static const GLenum MAP[9] = {GL_ALWAYS,  GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                                  GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return f <= 8 ? MAP[f] : GL_ALWAYS;
}

GLenum StencilOpToGL(uint32_t op)
{
    // The names cross over here: Direct3D's INCRSAT and DECRSAT, values 4 and 5, are GL's clamping
    // GL_INCR and GL_DECR, while its plain INCR and DECR, 7 and 8, are the wrapping ones. Slot 0
    // and unknown values keep the stencil.
    static const GLenum MAP[9] = {GL_KEEP, GL_KEEP,   GL_ZERO,      GL_REPLACE,  GL_INCR,
                                  GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    return op <= 8 ? MAP[op] : GL_KEEP;
}

// The two BOTH... factors set source and destination together and have no single GL equivalent.
// ApplyRasterStates splits them into a pair before calling this, so they never reach the default.
GLenum BlendToGL(uint32_t b)
{
    switch (b)
    {
    case D3DBLEND_ZERO:
        return GL_ZERO;
    case D3DBLEND_ONE:
        return GL_ONE;
    case D3DBLEND_SRCCOLOR:
        return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR:
        return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA:
        return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA:
        return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA:
        return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA:
        return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR:
        return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR:
        return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT:
        return GL_SRC_ALPHA_SATURATE;
    default:
        return GL_ONE;
    }
}

GLenum BlendOpToGL(uint32_t op)
{
    switch (op)
    {
    case D3DBLENDOP_SUBTRACT:
        return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT:
        return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN:
        return GL_MIN;
    case D3DBLENDOP_MAX:
        return GL_MAX;
    default:
        return GL_FUNC_ADD;
    }
}

GLint AddressToGL(uint32_t a)
{
    switch (a)
    {
    case D3DTADDRESS_MIRROR:
        return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP:
    case D3DTADDRESS_MIRRORONCE:
        return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER:
        return GL_CLAMP_TO_BORDER;
    default:
        return GL_REPEAT;
    }
}

// GL holds in one value what Direct3D keeps in two states, so both are combined here. A linear
// minification filter with a point mip filter becomes GL_LINEAR_MIPMAP_NEAREST; no mip filter
// gives a mode that reads the base level alone.
GLint MinFilterToGL(uint32_t minFilter, uint32_t mipFilter)
{
    // Anisotropic and the other filters numbered above linear are treated as linear.
    const bool linear = minFilter >= D3DTEXF_LINEAR;
    if (mipFilter == D3DTEXF_NONE)
        return linear ? GL_LINEAR : GL_NEAREST;
    if (mipFilter == D3DTEXF_POINT)
        return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
}

// Vertices of a primitive count.
uint32_t VertexCount(uint32_t primitive, uint32_t n, GLenum* mode)
{
    switch (primitive)
    {
    case D3DPT_POINTLIST:
        *mode = GL_POINTS;
        return n;
    case D3DPT_LINELIST:
        *mode = GL_LINES;
        return 2 * n;
    case D3DPT_LINESTRIP:
        *mode = GL_LINE_STRIP;
        // Neighbouring lines share an end point, so 10 lines need 11 vertices.
        return n + 1;
    case D3DPT_TRIANGLELIST:
        *mode = GL_TRIANGLES;
        return 3 * n;
    case D3DPT_TRIANGLESTRIP:
        *mode = GL_TRIANGLE_STRIP;
        // After the first triangle each new one adds a single vertex: 10 triangles need 12
        // vertices, where a list needs 30.
        return n + 2;
    case D3DPT_TRIANGLEFAN:
        *mode = GL_TRIANGLE_FAN;
        return n + 2;
    default:
        *mode = 0;
        return 0;
    }
}

// The smallest store a streaming ring is given, 1 MiB, so that small uploads do not make it grow
// over and over.
constexpr uint32_t RING_MINIMUM = 1u << 20;

// What a fragment's alpha is known to be before a draw runs, from the states
// and the resources alone.
enum class Alpha : uint8_t
{
    Varies,
    Zero,
    One,
};

// Only the two end values are known exactly. A texture factor of 0x80ffffff has alpha byte 0x80
// and counts as varying.
Alpha FromByte(uint32_t value)
{
    return value == 0xff ? Alpha::One : (value == 0 ? Alpha::Zero : Alpha::Varies);
}

// Values outside 0 to 1 count as the nearer end, matching the clamp on stage results. A NaN fails
// both comparisons and so lands on Varies, which promises nothing.
Alpha FromFloat(float value)
{
    return value >= 1.0f ? Alpha::One : (value <= 0.0f ? Alpha::Zero : Alpha::Varies);
}

// The alpha of one stage argument (the modifier that replicates alpha leaves
// the alpha as it is; the complement turns it over).
Alpha ArgumentAlpha(uint32_t arg, Alpha diffuse, Alpha current, Alpha texture, Alpha factor, Alpha specular,
                    Alpha temp)
{
    Alpha a = Alpha::One; // arguments the generator reads as opaque white
    switch (arg & D3DTA_SELECTMASK)
    {
    case D3DTA_DIFFUSE:
        a = diffuse;
        break;
    case D3DTA_CURRENT:
        a = current;
        break;
    case D3DTA_TEXTURE:
        a = texture;
        break;
    case D3DTA_TFACTOR:
        a = factor;
        break;
    case D3DTA_SPECULAR:
        a = specular;
        break;
    case D3DTA_TEMP:
        a = temp;
        break;
    default:
        break;
    }
    // Complement is one minus the value, so the two known ends swap and an unknown alpha stays
    // unknown.
    if (arg & D3DTA_COMPLEMENT)
        a = a == Alpha::One ? Alpha::Zero : (a == Alpha::Zero ? Alpha::One : Alpha::Varies);
    return a;
}

// The operations whose alpha is plainly one when their arguments' are (every
// stage result is clamped); the others are left as varying.
Alpha OperationAlpha(uint32_t op, Alpha a1, Alpha a2)
{
    switch (op)
    {
    case D3DTOP_SELECTARG1:
        return a1;
    case D3DTOP_SELECTARG2:
        return a2;
    case D3DTOP_MODULATE:
    case D3DTOP_MODULATE2X:
    case D3DTOP_MODULATE4X:
        // Zero wins over an unknown partner, as zero times anything is zero even after the 2x or
        // 4x scale.
        if (a1 == Alpha::Zero || a2 == Alpha::Zero)
            return Alpha::Zero;
        return a1 == Alpha::One && a2 == Alpha::One ? Alpha::One : Alpha::Varies;
    case D3DTOP_ADD:
        // One known one is enough: the other term cannot be negative, and the clamp brings the sum
        // back to one.
        if (a1 == Alpha::One || a2 == Alpha::One)
            return Alpha::One;
        return a1 == Alpha::Zero && a2 == Alpha::Zero ? Alpha::Zero : Alpha::Varies;
    default:
        return Alpha::Varies;
    }
}

// Evaluates an alpha test on the CPU with bytes, the same 0 to 255 scale the alpha reference uses,
// so BuildKey can tell in advance how an alpha of 255 would fare.
bool CompareBytes(uint32_t func, uint32_t value, uint32_t reference)
{
    switch (func)
    {
    case D3DCMP_NEVER:
        return false;
    case D3DCMP_LESS:
        return value < reference;
    case D3DCMP_EQUAL:
        return value == reference;
    case D3DCMP_LESSEQUAL:
        return value <= reference;
    case D3DCMP_GREATER:
        return value > reference;
    case D3DCMP_NOTEQUAL:
        return value != reference;
    case D3DCMP_GREATEREQUAL:
        return value >= reference;
    default:
        return true;
    }
}

} // namespace

// The vertex format of one draw, filled by BuildLayout. The first count entries of elements are
// valid, each pairing a stream and byte offset with a shader attribute location. A zero in texDims
// means the vertex has no such coordinate set; otherwise it is the number of components.
struct D3D9Pipeline::VertexLayout
{
    struct Element
    {
        uint8_t stream;
        uint8_t type;
        uint8_t location;
        uint16_t offset;
    };
    Element elements[D3D9_ATTRIB_COUNT];
    uint32_t count;
    uint8_t pretransformed, hasNormal, hasDiffuse, hasSpecular;
    uint8_t texDims[8];
};

// Holds two kinds of data with different lifetimes: GL object names and ring positions, which stay
// valid until ReleaseGL, and the record of values last sent, which may be thrown away at any time
// at the cost of sending them again.
struct D3D9Pipeline::GLShadow
{
    // One attribute pointer as GL has it. The size is either a component count or GL_BGRA for
    // packed colours, and the offset is in bytes from the start of the buffer.
    struct Attribute
    {
        int32_t enabled;
        GLuint buffer;
        GLint size;
        GLenum type;
        GLboolean normalised;
        GLsizei stride;
        uintptr_t offset;
    };
    // GL objects of the pipeline (kept across ForgetGL).
    GLuint vao, vertexRing, indexRing, samplers[STAGES];
    // Sizes and positions are in bytes. Each position is where the last upload ended, and the next
    // one starts there after rounding up.
    uint32_t vertexRingSize, vertexRingPos, indexRingSize, indexRingPos;
    // What GL was last sent; all-ones means unknown.
    struct Sent
    {
        // Flags are stored as 32-bit integers rather than bools so that -1, the all-ones pattern,
        // stays distinct from both on and off.
        int32_t depthTest, depthFunc, depthMask, blend, srcBlend, dstBlend, blendOp, cull, cullFace;
        int32_t stencil, stencilFunc, stencilRef, stencilMask, stencilFail, stencilZFail, stencilPass;
        int32_t stencilWrite, colourMask, fill, frontFace;
        GLuint program, vaoBound, arrayBuffer, elementBuffer, activeUnit;
        GLenum textureTarget[STAGES];
        GLuint textureName[STAGES];
        GLint wrapS[STAGES], wrapT[STAGES], wrapR[STAGES], minFilter[STAGES], magFilter[STAGES];
        uint32_t border[STAGES];
        Attribute attributes[D3D9_ATTRIB_COUNT];
    } sent;
};

// Any of the three allocations may come back empty. Nothing is reported here; Draw checks the
// pointers and fails instead, and the transform accessors check theirs.
D3D9Pipeline::D3D9Pipeline()
{
    m_transforms = TrackedNewArray<D3DMATRIX>("D3D9Pipeline::D3D9Pipeline", MEMCAT_DEFAULT, TRANSFORMS);
    m_cache = TrackedNew<D3D9ShaderCache>("D3D9Pipeline::D3D9Pipeline", MEMCAT_DEFAULT);
    m_gl = TrackedNew<GLShadow>("D3D9Pipeline::D3D9Pipeline", MEMCAT_DEFAULT);
    if (m_gl)
    {
        std::memset(m_gl.get(), 0, sizeof(*m_gl));
        // The order matters: the whole shadow is zeroed first so that no GL object exists yet,
        // then the sent part alone is marked unknown so that the first draw sends everything it
        // needs.
        std::memset(&m_gl->sent, 0xff, sizeof(m_gl->sent));
    }
    ResetStates();
}

// No GL object owned by the shadow is deleted here. ReleaseGL does that and has to be called
// earlier, while the GL context is still current.
D3D9Pipeline::~D3D9Pipeline()
{
    m_transforms.reset();
    m_cache.reset();
    m_gl.reset();
}

// Writes Direct3D's initial values into a caller's array of D3D9_RENDER_STATE_COUNT entries.
// States not named below start at zero, among them blending, alpha test, fog and stencil.
void D3D9Pipeline::DefaultRenderStates(uint32_t* rs)
{
    std::memset(rs, 0, sizeof(uint32_t) * D3D9_RENDER_STATE_COUNT);
    const float one = 1.0f;
    uint32_t oneBits;
    // The state array holds integers, so float states are stored as their bit pattern;
    // ApplyUniforms turns them back with AsFloat.
    std::memcpy(&oneBits, &one, 4);
    rs[D3DRS_ZENABLE] = 1;
    rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
    rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    rs[D3DRS_ZWRITEENABLE] = 1;
    rs[D3DRS_LASTPIXEL] = 1;
    rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    rs[D3DRS_CULLMODE] = D3DCULL_CCW;
    rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_FOGEND] = oneBits;
    rs[D3DRS_FOGDENSITY] = oneBits;
    rs[D3DRS_STENCILFAIL] = D3DSTENCILOP_KEEP;
    rs[D3DRS_STENCILZFAIL] = D3DSTENCILOP_KEEP;
    rs[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
    rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_STENCILMASK] = 0xffffffffu;
    rs[D3DRS_STENCILWRITEMASK] = 0xffffffffu;
    rs[D3DRS_TEXTUREFACTOR] = 0xffffffffu;
    rs[D3DRS_CLIPPING] = 1;
    rs[D3DRS_LIGHTING] = 1;
    rs[D3DRS_COLORVERTEX] = 1;
    rs[D3DRS_LOCALVIEWER] = 1;
    rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    rs[D3DRS_COLORWRITEENABLE] = 0xf;
    rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
}

void D3D9Pipeline::ResetStates()
{
    std::memset(m_stageStates, 0, sizeof(m_stageStates));
    for (uint32_t s = 0; s < STAGES; ++s)
    {
        uint32_t* t = m_stageStates[s];
        // Stage 0 alone is active at first and multiplies its texture with the diffuse colour,
        // which is what current means in the first stage. BuildKey stops at the first disabled
        // stage, so the others play no part until the application enables them.
        t[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        t[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        t[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        t[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        t[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        t[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        // Each stage reads the coordinate set of its own number until told otherwise.
        t[D3DTSS_TEXCOORDINDEX] = s;
        t[D3DTSS_COLORARG0] = D3DTA_CURRENT;
        t[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
        t[D3DTSS_RESULTARG] = D3DTA_CURRENT;
        uint32_t* p = m_samplerStates[s];
        std::memset(p, 0, sizeof(m_samplerStates[s]));
        p[D3DSAMP_ADDRESSU] = p[D3DSAMP_ADDRESSV] = p[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
        p[D3DSAMP_MAGFILTER] = p[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        p[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        p[D3DSAMP_MAXANISOTROPY] = 1;
    }
    if (m_transforms)
        for (uint32_t i = 0; i < TRANSFORMS; ++i)
            Identity(m_transforms[i]);
    std::memset(m_vsConstants, 0, sizeof(m_vsConstants));
    std::memset(m_psConstants, 0, sizeof(m_psConstants));
    // Programs compare these counters with the ones they last saw. Raising them all makes every
    // program fetch the reset values at its next draw.
    ++m_transformVersion;
    ++m_textureMatrixVersion;
    ++m_lightVersion;
    ++m_materialVersion;
    ++m_constantVersion;
    ++m_pixelConstantVersion;
}

// No version is raised here or in SetSamplerState: the stage values are read afresh into the key
// at each draw, and sampler values are compared with the GL shadow.
HRESULT D3D9Pipeline::SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value)
{
    if (stage >= STAGES || type >= D3DTSS_COUNT)
        return D3DERR_INVALIDCALL;
    m_stageStates[stage][type] = value;
    return D3D_OK;
}

HRESULT D3D9Pipeline::GetTextureStageState(uint32_t stage, uint32_t type, uint32_t* value) const
{
    if (stage >= STAGES || type >= D3DTSS_COUNT || !value)
        return D3DERR_INVALIDCALL;
    *value = m_stageStates[stage][type];
    return D3D_OK;
}

HRESULT D3D9Pipeline::SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value)
{
    if (sampler >= STAGES || type >= D3DSAMP_COUNT)
        return D3DERR_INVALIDCALL;
    m_samplerStates[sampler][type] = value;
    return D3D_OK;
}

HRESULT D3D9Pipeline::GetSamplerState(uint32_t sampler, uint32_t type, uint32_t* value) const
{
    if (sampler >= STAGES || type >= D3DSAMP_COUNT || !value)
        return D3DERR_INVALIDCALL;
    *value = m_samplerStates[sampler][type];
    return D3D_OK;
}

// Stores the matrix and raises only the counter of the group it belongs to, so a moving texture
// matrix does not cause the world and projection matrices to be sent again.
HRESULT D3D9Pipeline::SetTransform(uint32_t type, const D3DMATRIX* matrix)
{
    if (!matrix || !m_transforms || type >= TRANSFORMS)
        return D3DERR_INVALIDCALL;
    m_transforms[type] = *matrix;
    if (type >= D3DTS_TEXTURE0 && type <= D3DTS_TEXTURE7)
        ++m_textureMatrixVersion;
    else
        ++m_transformVersion;
    if (type == D3DTS_VIEW)
        ++m_lightVersion; // lights are sent in camera space
    return D3D_OK;
}

HRESULT D3D9Pipeline::GetTransform(uint32_t type, D3DMATRIX* matrix) const
{
    if (!matrix || !m_transforms || type >= TRANSFORMS)
        return D3DERR_INVALIDCALL;
    *matrix = m_transforms[type];
    return D3D_OK;
}

// Both first and count are in registers of four floats. Subtracting first from the limit, after
// checking it, avoids the overflow that first + count could have; an empty range right at the end
// is accepted.
HRESULT D3D9Pipeline::SetVertexShaderConstantF(uint32_t first, const float* values, uint32_t count)
{
    if (!values || first > D3D9_VS_CONSTANTS || count > D3D9_VS_CONSTANTS - first)
        return D3DERR_INVALIDCALL;
    std::memcpy(m_vsConstants + first * 4, values, count * 4 * sizeof(float));
    ++m_constantVersion;
    return D3D_OK;
}

// The same range rules as for vertex constants, with a counter of its own so that changing one set
// does not resend the other.
HRESULT D3D9Pipeline::SetPixelShaderConstantF(uint32_t first, const float* values, uint32_t count)
{
    if (!values || first > D3D9_PS_CONSTANTS || count > D3D9_PS_CONSTANTS - first)
        return D3DERR_INVALIDCALL;
    std::memcpy(m_psConstants + first * 4, values, count * 4 * sizeof(float));
    ++m_pixelConstantVersion;
    return D3D_OK;
}

void D3D9Pipeline::ResetCounters()
{
    m_counters = {};
}

// To be called when other code may have changed GL state behind the pipeline's back. Every
// shadowed value becomes unknown, so the next draw compares unequal and sends it again.
void D3D9Pipeline::ForgetGL()
{
    if (m_gl)
        std::memset(&m_gl->sent, 0xff, sizeof(m_gl->sent));
    m_lastKey = {};
}

// A cheaper form of ForgetGL for when the colour, depth and stencil write masks alone were changed
// elsewhere. Real masks are never negative here, so -1 forces each to be sent at the next draw.
void D3D9Pipeline::ForgetWriteMasks()
{
    if (!m_gl)
        return;
    m_gl->sent.colourMask = -1;
    m_gl->sent.depthMask = -1;
    m_gl->sent.stencilWrite = -1;
}

// Deletes the cached programs, the vertex array, both rings and the samplers; it needs a current
// GL context. The pipeline stays usable, as Draw creates each object again when it finds a zero
// name.
void D3D9Pipeline::ReleaseGL()
{
    if (!m_gl)
        return;
    if (m_cache)
        m_cache->Clear();
    if (m_gl->vao)
        glDeleteVertexArrays(1, &m_gl->vao);
    if (m_gl->vertexRing)
        glDeleteBuffers(1, &m_gl->vertexRing);
    if (m_gl->indexRing)
        glDeleteBuffers(1, &m_gl->indexRing);
    for (GLuint& s : m_gl->samplers)
        if (s)
            glDeleteSamplers(1, &s);
    // Zeroing the ring sizes along with the names matters: a new buffer has no store, and size 0
    // makes the first Upload allocate one.
    std::memset(m_gl.get(), 0, sizeof(*m_gl));
    std::memset(&m_gl->sent, 0xff, sizeof(m_gl->sent));
}

// ---------------------------------------------------------------------------
// Vertex layout and key

bool D3D9Pipeline::BuildLayout(const D3D9DrawInputs& in, VertexLayout& layout) const
{
    std::memset(&layout, 0, sizeof(layout));
    // Maps one element's usage to an attribute location and appends it. Usages and indices without
    // a location, and elements beyond the array's room, are dropped silently, so they do not make
    // the whole layout fail.
    auto add = [&](uint8_t stream, uint16_t offset, uint8_t type, uint8_t usage, uint8_t index)
    {
        uint8_t location = 0xff;
        switch (usage)
        {
        case D3DDECLUSAGE_POSITION:
        case D3DDECLUSAGE_POSITIONT:
            location = index == 0 ? (uint8_t)D3D9_ATTRIB_POSITION : (uint8_t)0xff;
            if (usage == D3DDECLUSAGE_POSITIONT)
                layout.pretransformed = 1;
            break;
        case D3DDECLUSAGE_NORMAL:
            // Further normals share the locations used for tangents and binormals: normal 1 goes
            // where a tangent would, normal 2 where a binormal would.
            location = (uint8_t)(index == 0 ? D3D9_ATTRIB_NORMAL0
                                            : (index <= 3 ? D3D9_ATTRIB_NORMAL1 + index - 1 : 0xffu));
            if (index == 0)
                layout.hasNormal = 1;
            break;
        case D3DDECLUSAGE_TANGENT:
            location = D3D9_ATTRIB_NORMAL1;
            break;
        case D3DDECLUSAGE_BINORMAL:
            location = D3D9_ATTRIB_NORMAL1 + 1;
            break;
        case D3DDECLUSAGE_COLOR:
            location = index == 0 ? (uint8_t)D3D9_ATTRIB_COLOR0
                                  : (index == 1 ? (uint8_t)D3D9_ATTRIB_COLOR1 : (uint8_t)0xff);
            if (index == 0)
                layout.hasDiffuse = 1;
            if (index == 1)
                layout.hasSpecular = 1;
            break;
        case D3DDECLUSAGE_TEXCOORD:
            if (index < 8)
            {
                location = D3D9_ATTRIB_TEXCOORD0 + index;
                // The float types are numbered from 0, so FLOAT2, value 1, gives 2 components.
                // Other types are counted as 4.
                layout.texDims[index] = type <= D3DDECLTYPE_FLOAT4 ? (uint8_t)(type + 1) : 4;
            }
            break;
        case D3DDECLUSAGE_BLENDWEIGHT:
            location = D3D9_ATTRIB_BLENDWEIGHT;
            break;
        default:
            break;
        }
        if (location == 0xff || layout.count >= D3D9_ATTRIB_COUNT)
            return;
        layout.elements[layout.count++] = {stream, type, location, offset};
    };

    if (in.declaration)
    {
        // One more than the limit leaves room for the end marker, an element with stream 0xff,
        // where the loop below stops.
        D3DVERTEXELEMENT9 elements[IDirect3DVertexDeclaration9::MAX_ELEMENTS + 1];
        uint32_t count = IDirect3DVertexDeclaration9::MAX_ELEMENTS + 1;
        if (FAILED(in.declaration->GetDeclaration(elements, &count)))
            return false;
        for (uint32_t i = 0; i < count && elements[i].Stream != 0xff; ++i)
            add((uint8_t)elements[i].Stream, elements[i].Offset, elements[i].Type, elements[i].Usage,
                elements[i].UsageIndex);
        return true;
    }

    // Without a declaration the format code implies the order of the fields, all packed in stream
    // 0. For XYZ, normal, diffuse and one two-float coordinate set the offsets are 0, 12, 24 and
    // 28, and the fields end at 36.
    const uint32_t fvf = in.fvf;
    uint16_t offset = 0;
    const uint32_t position = fvf & D3DFVF_POSITION_MASK;
    if (position == D3DFVF_XYZRHW)
    {
        add(0, offset, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT, 0);
        offset += 16;
    }
    else if (position == D3DFVF_XYZW)
    {
        add(0, offset, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITION, 0);
        offset += 16;
    }
    else if (position >= D3DFVF_XYZ && position <= D3DFVF_XYZB5)
    {
        add(0, offset, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0);
        offset += 12 + 4 * ((position - D3DFVF_XYZ) / 2); // blend weights are skipped
    }
    else
        return false;
    if (fvf & D3DFVF_NORMAL)
    {
        add(0, offset, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0);
        offset += 12;
    }
    // Point sizes are not read, but their four bytes must still be stepped over or every later
    // field would be misplaced.
    if (fvf & D3DFVF_PSIZE)
        offset += 4;
    if (fvf & D3DFVF_DIFFUSE)
    {
        add(0, offset, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0);
        offset += 4;
    }
    if (fvf & D3DFVF_SPECULAR)
    {
        add(0, offset, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1);
        offset += 4;
    }
    const uint32_t sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    for (uint32_t i = 0; i < sets && i < 8; ++i)
    {
        // Size codes: 0 two floats, 1 three, 2 four, 3 one.
        static const uint8_t DIMS[4] = {2, 3, 4, 1};
        // Each set has two bits, starting at bit 16. If set 1 has code 1 in bits 18 and 19, it has
        // three floats and moves the offset on by 12.
        const uint8_t dims = DIMS[(fvf >> (16 + 2 * i)) & 3];
        add(0, offset, (uint8_t)(D3DDECLTYPE_FLOAT1 + dims - 1), D3DDECLUSAGE_TEXCOORD, (uint8_t)i);
        offset += 4 * dims;
    }
    return true;
}

// Packs the enabled lights to the front, so lights 0, 3 and 5 become slots 0, 1 and 2; enabled
// lights past MAX_LIGHTS are ignored. The result is compared with that of the last lit draw, and
// the version rises only on a real change, which spares the uniforms.
void D3D9Pipeline::GatherLights(const D3D9DrawInputs& in)
{
    D3DLIGHT9 used[D3D9FFKey::MAX_LIGHTS];
    uint32_t count = 0;
    for (uint32_t i = 0; i < in.lightCount && count < D3D9FFKey::MAX_LIGHTS; ++i)
        if (in.lightEnabled[i])
            used[count++] = in.lights[i];
    if (count != m_usedLightCount || std::memcmp(used, m_usedLights, sizeof(D3DLIGHT9) * count) != 0)
    {
        std::memcpy(m_usedLights, used, sizeof(D3DLIGHT9) * count);
        m_usedLightCount = count;
        ++m_lightVersion;
    }
    // With no material given, the last one used stays in force.
    if (in.material && std::memcmp(in.material, &m_usedMaterial, sizeof(D3DMATERIAL9)) != 0)
    {
        m_usedMaterial = *in.material;
        ++m_materialVersion;
    }
}

// Reduces all state that affects shader code to a small key in m_lastKey, and sets m_opaque on the
// way. Values that only feed uniforms, such as matrices and colours, stay out so that changing
// them does not ask for a new program.
void D3D9Pipeline::BuildKey(const D3D9DrawInputs& in, const VertexLayout& layout)
{
    D3D9ProgramKey& k = m_lastKey;
    // Fields that do not apply to this draw stay zero, so draws that differ only in irrelevant
    // state still give equal keys.
    std::memset(&k, 0, sizeof(k));
    D3D9FFKey& key = k.ff;
    const uint32_t* rs = in.renderStates;
    k.vertexShader = in.vertexShader ? in.vertexShader->GetSerial() : 0;
    k.pixelShader = in.pixelShader ? in.pixelShader->GetSerial() : 0;

    const bool fog = rs[D3DRS_FOGENABLE] != 0;
    if (in.vertexShader)
        key.fromShader = 1;
    else
    {
        key.pretransformed = layout.pretransformed;
        key.hasNormal = layout.hasNormal;
        key.hasDiffuse = layout.hasDiffuse;
        key.hasSpecular = layout.hasSpecular;
        // Pretransformed vertices are already in screen space and have no use for lighting,
        // whatever the render state says.
        key.lighting = rs[D3DRS_LIGHTING] && !layout.pretransformed;
        if (key.lighting)
        {
            GatherLights(in);
            key.lightCount = (uint8_t)m_usedLightCount;
            for (uint32_t i = 0; i < m_usedLightCount; ++i)
                key.lightTypes[i] = (uint8_t)m_usedLights[i].Type;
            key.localViewer = rs[D3DRS_LOCALVIEWER] != 0;
            key.normalizeNormals = rs[D3DRS_NORMALIZENORMALS] != 0;
            // With vertex colours off, all four sources stay zero, which means the material.
            if (rs[D3DRS_COLORVERTEX])
            {
                key.diffuseSource = (uint8_t)(rs[D3DRS_DIFFUSEMATERIALSOURCE] & 3);
                key.ambientSource = (uint8_t)(rs[D3DRS_AMBIENTMATERIALSOURCE] & 3);
                key.specularSource = (uint8_t)(rs[D3DRS_SPECULARMATERIALSOURCE] & 3);
                key.emissiveSource = (uint8_t)(rs[D3DRS_EMISSIVEMATERIALSOURCE] & 3);
            }
        }
        // Table fog takes precedence, so a vertex fog mode enters the key only when no table mode
        // is set.
        if (fog && rs[D3DRS_FOGTABLEMODE] == D3DFOG_NONE && rs[D3DRS_FOGVERTEXMODE] <= D3DFOG_LINEAR)
            key.vertexFog = (uint8_t)rs[D3DRS_FOGVERTEXMODE];
    }
    if (fog)
    {
        const uint32_t table = rs[D3DRS_FOGTABLEMODE];
        // The value 2 stands for fog worked out from a table mode and 1 for fog without one. Table
        // modes above linear are not recognised and fall back to 1.
        key.fog = (table != D3DFOG_NONE && table <= D3DFOG_LINEAR) ? 2 : 1;
        key.tableFog = key.fog == 2 ? (uint8_t)table : 0;
    }
    if (rs[D3DRS_ALPHATESTENABLE])
    {
        const uint32_t f = rs[D3DRS_ALPHAFUNC];
        key.alphaFunc = (uint8_t)(f >= D3DCMP_NEVER && f <= D3DCMP_ALWAYS ? f : D3DCMP_ALWAYS);
        // A test that always passes is the same as no test, so both share key value 0 and one
        // program.
        if (key.alphaFunc == D3DCMP_ALWAYS)
            key.alphaFunc = 0;
    }
    key.flat = rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
    // Cleared before the early return below: otherwise a pixel-shader draw would inherit the
    // answer of the draw before it and could lose its blending.
    m_opaque = false;
    if (in.pixelShader)
        return;
    key.specularAdd = rs[D3DRS_SPECULARENABLE] != 0;
    for (uint32_t s = 0; s < STAGES; ++s)
    {
        const uint32_t* t = m_stageStates[s];
        // The first disabled stage ends the chain even if later ones are set, so stageCount is
        // also the index of that stage.
        if (t[D3DTSS_COLOROP] == D3DTOP_DISABLE || t[D3DTSS_COLOROP] == 0)
            break;
        D3D9FFStage& st = key.stages[s];
        st.colourOp = (uint8_t)t[D3DTSS_COLOROP];
        st.colourArg1 = (uint8_t)t[D3DTSS_COLORARG1];
        st.colourArg2 = (uint8_t)t[D3DTSS_COLORARG2];
        st.colourArg0 = (uint8_t)t[D3DTSS_COLORARG0];
        st.alphaOp = (uint8_t)t[D3DTSS_ALPHAOP];
        st.alphaArg1 = (uint8_t)t[D3DTSS_ALPHAARG1];
        st.alphaArg2 = (uint8_t)t[D3DTSS_ALPHAARG2];
        st.alphaArg0 = (uint8_t)t[D3DTSS_ALPHAARG0];
        st.resultTemp = t[D3DTSS_RESULTARG] == D3DTA_TEMP;
        IDirect3DBaseTexture9* texture = in.textures ? in.textures[s] : nullptr;
        // A texture without a GL name counts as absent, leaving the kind at 0. Cube maps need
        // their own sampler type in the program, hence the separate value 2.
        if (texture && texture->GetGLName())
            st.textureKind = texture->GetType() == D3DRTYPE_CUBETEXTURE ? 2 : 1;
        const uint32_t index = t[D3DTSS_TEXCOORDINDEX];
        // The low half of the state names the coordinate set and the bits above it the source:
        // 0x20001 means set 1 and source 2. A set number past 7 falls back to set 0.
        st.coordSet = (uint8_t)((index & 0xffff) < 8 ? (index & 0xffff) : 0);
        st.coordSource = (uint8_t)((index >> 16) & 3);
        st.coordDims = (index & 0xffff) < 8 ? layout.texDims[index & 0xffff] : 0;
        const uint32_t flags = t[D3DTSS_TEXTURETRANSFORMFLAGS];
        st.transformCount = (uint8_t)((flags & 0xff) <= 4 ? (flags & 0xff) : 4);
        // Projection divides by the last transformed coordinate, so at least two are needed to
        // have anything left to look up.
        st.projected = (flags & D3DTTFF_PROJECTED) != 0 && st.transformCount >= 2;
        key.stageCount = (uint8_t)(s + 1);
    }
    // Has to follow the stage loop, because AlphaIsOne reads the finished stages out of m_lastKey.
    m_opaque = AlphaIsOne(in, layout);
    // An alpha test that every fragment of an opaque draw passes is left out
    // of the program: without the discard the depth test runs before shading.
    if (m_opaque && key.alphaFunc && CompareBytes(key.alphaFunc, 0xff, rs[D3DRS_ALPHAREF] & 0xff))
        key.alphaFunc = 0;
}

// Follows alpha through the texture stages symbolically and answers true only if the final value
// is certainly one. False means no more than not proven; then blending and the alpha test keep
// their normal path.
bool D3D9Pipeline::AlphaIsOne(const D3D9DrawInputs& in, const VertexLayout& layout) const
{
    const D3D9FFKey& key = m_lastKey.ff;
    const uint32_t* rs = in.renderStates;
    // A vertex shader can write any diffuse alpha, so nothing can be concluded.
    if (key.fromShader)
        return false;
    // The stages' inputs, as the generated program reads them.
    Alpha diffuse = layout.hasDiffuse ? Alpha::Varies : Alpha::One;
    const Alpha specular = layout.hasSpecular ? Alpha::Varies : Alpha::Zero;
    // Lit vertices take their alpha from the chosen source. If that source is a vertex colour the
    // layout lacks, the material's alpha applies.
    if (key.lighting)
    {
        if (key.diffuseSource == D3DMCS_COLOR1 && layout.hasDiffuse)
            diffuse = Alpha::Varies;
        else if (key.diffuseSource == D3DMCS_COLOR2 && layout.hasSpecular)
            diffuse = Alpha::Varies;
        else
            diffuse = FromFloat(in.material ? in.material->Diffuse.a : 0.0f);
    }
    const Alpha factor = FromByte(rs[D3DRS_TEXTUREFACTOR] >> 24);
    Alpha current = diffuse, temp = Alpha::Zero;
    for (uint32_t s = 0; s < key.stageCount; ++s)
    {
        const D3D9FFStage& st = key.stages[s];
        // A texture of a format without alpha reads opaque, unless a border
        // of another alpha can be reached.
        Alpha texture = Alpha::One;
        if (st.textureKind)
        {
            const D3DFORMAT format = in.textures[s]->GetFormat();
            const D3D9FormatInfo info = D3D9GetFormatInfo(format);
            const uint32_t* p = m_samplerStates[s];
            // The border colour is seen only if some axis uses border addressing; with wrapping or
            // clamping on all three its alpha cannot matter.
            const bool border = p[D3DSAMP_ADDRESSU] == D3DTADDRESS_BORDER ||
                                p[D3DSAMP_ADDRESSV] == D3DTADDRESS_BORDER ||
                                p[D3DSAMP_ADDRESSW] == D3DTADDRESS_BORDER;
            if (!info.known || info.hasAlpha || format == D3DFMT_P8 ||
                (border && (p[D3DSAMP_BORDERCOLOR] >> 24) != 0xff))
                texture = Alpha::Varies;
        }
        Alpha a;
        // A dot product writes its result to alpha as well as colour, overriding the stage's alpha
        // operation, so it is checked first.
        if (st.colourOp == D3DTOP_DOTPRODUCT3)
            a = Alpha::Varies;
        else if (st.alphaOp == D3DTOP_DISABLE)
            a = current;
        else
            a = OperationAlpha(
                st.alphaOp, ArgumentAlpha(st.alphaArg1, diffuse, current, texture, factor, specular, temp),
                ArgumentAlpha(st.alphaArg2, diffuse, current, texture, factor, specular, temp));
        (st.resultTemp ? temp : current) = a;
    }
    return current == Alpha::One;
}

// ---------------------------------------------------------------------------
// Sending states

namespace
{
// Compares a wanted value with the shadow and records it when it differs. True obliges the caller
// to make the GL call, since the shadow already claims it was made.
template <class T> bool Change(T& sent, T value)
{
    if (sent == value)
        return false;
    sent = value;
    return true;
}
} // namespace

// Brings GL's fixed state in line with the render states, one compare per state. Settings of a
// disabled test are not sent; the shadow still holds what GL really has, so they are compared
// again once the test is on.
void D3D9Pipeline::ApplyRasterStates(const uint32_t* rs)
{
    GLShadow::Sent& s = m_gl->sent;
    uint32_t& calls = m_counters.stateCalls;
    auto enable = [&](GLenum cap, int32_t on)
    {
        (on ? glEnable : glDisable)(cap);
        ++calls;
    };

    if (Change(s.frontFace, (int32_t)GL_CW))
    {
        // Direct3D's front faces are clockwise on screen; CCW culling removes
        // the counter-clockwise ones. Colours of flat shading come from the
        // first vertex.
        glFrontFace(GL_CW);
        glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
        calls += 2;
    }
    if (Change(s.depthTest, (int32_t)(rs[D3DRS_ZENABLE] != 0)))
        enable(GL_DEPTH_TEST, s.depthTest);
    if (s.depthTest && Change(s.depthFunc, (int32_t)CompareToGL(rs[D3DRS_ZFUNC])))
    {
        glDepthFunc((GLenum)s.depthFunc);
        ++calls;
    }
    if (Change(s.depthMask, (int32_t)(rs[D3DRS_ZWRITEENABLE] != 0)))
    {
        glDepthMask(s.depthMask ? GL_TRUE : GL_FALSE);
        ++calls;
    }
    // Blending an opaque source over the target by its own alpha gives the
    // source itself, and costs a read of every target pixel: it is left off.
    if (Change(s.blend, (int32_t)(rs[D3DRS_ALPHABLENDENABLE] != 0 && !BlendCopiesSource(rs))))
        enable(GL_BLEND, s.blend);
    if (s.blend)
    {
        uint32_t src = rs[D3DRS_SRCBLEND], dst = rs[D3DRS_DESTBLEND];
        // These factors set both sides at once, so the destination state is overridden.
        if (src == D3DBLEND_BOTHSRCALPHA)
        {
            src = D3DBLEND_SRCALPHA;
            dst = D3DBLEND_INVSRCALPHA;
        }
        else if (src == D3DBLEND_BOTHINVSRCALPHA)
        {
            src = D3DBLEND_INVSRCALPHA;
            dst = D3DBLEND_SRCALPHA;
        }
        // Both comparisons must run before the test: a short-circuited || would skip recording the
        // second factor when the first had changed.
        const bool a = Change(s.srcBlend, (int32_t)BlendToGL(src));
        const bool b = Change(s.dstBlend, (int32_t)BlendToGL(dst));
        if (a || b)
        {
            glBlendFunc((GLenum)s.srcBlend, (GLenum)s.dstBlend);
            ++calls;
        }
        if (Change(s.blendOp, (int32_t)BlendOpToGL(rs[D3DRS_BLENDOP])))
        {
            glBlendEquation((GLenum)s.blendOp);
            ++calls;
        }
    }
    const uint32_t cull = rs[D3DRS_CULLMODE];
    if (Change(s.cull, (int32_t)(cull == D3DCULL_CW || cull == D3DCULL_CCW)))
        enable(GL_CULL_FACE, s.cull);
    // Clockwise faces are GL's front faces here, so culling clockwise ones means culling GL_FRONT.
    if (s.cull && Change(s.cullFace, (int32_t)(cull == D3DCULL_CW ? GL_FRONT : GL_BACK)))
    {
        glCullFace((GLenum)s.cullFace);
        ++calls;
    }
    if (Change(s.stencil, (int32_t)(rs[D3DRS_STENCILENABLE] != 0)))
        enable(GL_STENCIL_TEST, s.stencil);
    if (s.stencil)
    {
        // The three values go to GL in one call, so each is recorded first and any change sends
        // all of them.
        const bool a = Change(s.stencilFunc, (int32_t)CompareToGL(rs[D3DRS_STENCILFUNC]));
        const bool b = Change(s.stencilRef, (int32_t)(rs[D3DRS_STENCILREF] & 0xff));
        // Cutting to eight bits also keeps the default mask of all ones from looking like the
        // unknown marker: it becomes 255, not -1.
        const bool c = Change(s.stencilMask, (int32_t)(rs[D3DRS_STENCILMASK] & 0xff));
        if (a || b || c)
        {
            glStencilFunc((GLenum)s.stencilFunc, s.stencilRef, (GLuint)s.stencilMask);
            ++calls;
        }
        const bool d = Change(s.stencilFail, (int32_t)StencilOpToGL(rs[D3DRS_STENCILFAIL]));
        const bool e = Change(s.stencilZFail, (int32_t)StencilOpToGL(rs[D3DRS_STENCILZFAIL]));
        const bool f = Change(s.stencilPass, (int32_t)StencilOpToGL(rs[D3DRS_STENCILPASS]));
        if (d || e || f)
        {
            glStencilOp((GLenum)s.stencilFail, (GLenum)s.stencilZFail, (GLenum)s.stencilPass);
            ++calls;
        }
    }
    // Sent even with the stencil test off, because in GL this mask also governs stencil clears.
    if (Change(s.stencilWrite, (int32_t)(rs[D3DRS_STENCILWRITEMASK] & 0xff)))
    {
        glStencilMask((GLuint)s.stencilWrite);
        ++calls;
    }
    if (Change(s.colourMask, (int32_t)(rs[D3DRS_COLORWRITEENABLE] & 0xf)))
    {
        const int32_t m = s.colourMask;
        // Bits 0 to 3 are red, green, blue and alpha; a value of 7 writes the colour and leaves
        // the target's alpha alone.
        glColorMask((m & 1) != 0, (m & 2) != 0, (m & 4) != 0, (m & 8) != 0);
        ++calls;
    }
    const uint32_t fill = rs[D3DRS_FILLMODE];
    if (Change(s.fill, (int32_t)(fill == D3DFILL_POINT       ? GL_POINT
                                 : fill == D3DFILL_WIREFRAME ? GL_LINE
                                                             : GL_FILL)))
    {
        glPolygonMode(GL_FRONT_AND_BACK, (GLenum)s.fill);
        ++calls;
    }
}

// Binds each unit's texture and keeps one sampler object per unit. Filters and addressing belong
// to the stage in Direct3D, not to the texture, and a sampler object overrides the texture's own
// settings, so one texture can be used by two stages in different ways.
void D3D9Pipeline::ApplyTextures(const D3D9DrawInputs& in)
{
    GLShadow::Sent& s = m_gl->sent;
    uint32_t& calls = m_counters.stateCalls;
    for (uint32_t unit = 0; unit < STAGES; ++unit)
    {
        IDirect3DBaseTexture9* texture = in.textures ? in.textures[unit] : nullptr;
        const GLuint name = texture ? texture->GetGLName() : 0;
        if (!name && s.textureName[unit] == 0)
            continue; // an empty unit is never read
        const GLenum target =
            texture && texture->GetType() == D3DRTYPE_CUBETEXTURE ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
        if (s.textureName[unit] != name || s.textureTarget[unit] != target)
        {
            // Binding a texture affects the active unit alone, so the unit is selected first, and
            // only when a bind is really due.
            if (Change(s.activeUnit, (GLuint)(GL_TEXTURE0 + unit)))
            {
                glActiveTexture(s.activeUnit);
                ++calls;
            }
            // A unit can hold a 2D and a cube texture at once. When the kind changes, the old one
            // is released, unless the shadow does not know what was there.
            if (s.textureTarget[unit] != target && s.textureTarget[unit] != (GLenum)~0u &&
                s.textureName[unit])
            {
                glBindTexture(s.textureTarget[unit], 0);
                ++calls;
            }
            glBindTexture(target, name);
            ++calls;
            s.textureName[unit] = name;
            s.textureTarget[unit] = target;
        }
        if (!name)
            continue;
        GLuint& sampler = m_gl->samplers[unit];
        if (!sampler)
        {
            glGenSamplers(1, &sampler);
            // The sampler stays bound to its unit from here on; later changes go straight to the
            // object and need no active unit.
            glBindSampler(unit, sampler);
            calls += 2;
        }
        const uint32_t* p = m_samplerStates[unit];
        if (Change(s.wrapS[unit], AddressToGL(p[D3DSAMP_ADDRESSU])))
        {
            glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, s.wrapS[unit]);
            ++calls;
        }
        if (Change(s.wrapT[unit], AddressToGL(p[D3DSAMP_ADDRESSV])))
        {
            glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, s.wrapT[unit]);
            ++calls;
        }
        if (Change(s.wrapR[unit], AddressToGL(p[D3DSAMP_ADDRESSW])))
        {
            glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, s.wrapR[unit]);
            ++calls;
        }
        if (Change(s.magFilter[unit],
                   (GLint)(p[D3DSAMP_MAGFILTER] >= D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST)))
        {
            glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, s.magFilter[unit]);
            ++calls;
        }
        if (Change(s.minFilter[unit], MinFilterToGL(p[D3DSAMP_MINFILTER], p[D3DSAMP_MIPFILTER])))
        {
            glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, s.minFilter[unit]);
            ++calls;
        }
        if (Change(s.border[unit], p[D3DSAMP_BORDERCOLOR]))
        {
            float colour[4];
            ArgbToFloats(s.border[unit], colour);
            glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, colour);
            ++calls;
        }
    }
}

// Sends the uniforms of p, which must be the program in use, as glUniform calls act on the current
// one. Small values are compared with a copy kept in the program; larger groups are compared by
// version, so each program catches up by itself when it is next used.
void D3D9Pipeline::ApplyUniforms(D3D9Program& p, const D3D9DrawInputs& in)
{
    uint32_t& calls = m_counters.stateCalls;
    const uint32_t* rs = in.renderStates;

    // Small values, compared with what this program last had.
    float v[24];
    const D3DVIEWPORT9& vp = *in.viewport;
    // An empty viewport counts as one pixel to keep the divisions below finite.
    const float w = vp.Width ? (float)vp.Width : 1.0f, h = vp.Height ? (float)vp.Height : 1.0f;
    // Direct3D puts pixel centres on whole coordinates, so everything moves by
    // half a pixel towards the bottom right. Moving by exactly a half puts the
    // centres on the edges, where GL's tie rule (bottom-left origin) picks the
    // opposite rows to Direct3D's top-left rule; a 1/256 pixel shortfall makes
    // every driver take Direct3D's rows: top and left edges in, bottom and
    // right edges out.
    constexpr float HALF_PIXEL_SHIFT = 1.0f - 1.0f / 128.0f;
    // Clip space is two units wide, so 1 / w is half a pixel. The factor 0.9921875 makes the move
    // 0.49609375 of a pixel, 1/256 short of the half.
    v[0] = HALF_PIXEL_SHIFT / w;
    v[1] = HALF_PIXEL_SHIFT / h;
    v[2] = AsFloat(rs[D3DRS_DEPTHBIAS]);
    v[3] = 0.0f;
    v[4] = (float)vp.X;
    v[5] = (float)vp.Y;
    v[6] = w;
    v[7] = h;
    const float start = AsFloat(rs[D3DRS_FOGSTART]), end = AsFloat(rs[D3DRS_FOGEND]);
    v[8] = start;
    v[9] = end;
    v[10] = AsFloat(rs[D3DRS_FOGDENSITY]);
    // The reciprocal is worked out once here so the program can multiply. Fog from 10 to 110 gives
    // 0.01; equal ends would divide by zero, so a huge number makes the step abrupt instead.
    v[11] = end != start ? 1.0f / (end - start) : 1e30f;
    ArgbToFloats(rs[D3DRS_FOGCOLOR], v + 12);
    ArgbToFloats(rs[D3DRS_TEXTUREFACTOR], v + 16);
    ArgbToFloats(rs[D3DRS_AMBIENT], v + 20);
    const float alphaRef = (float)(rs[D3DRS_ALPHAREF] & 0xff);
    const int32_t locations[6] = {p.uFix, p.uViewport, p.uFogParams, p.uFogColour, p.uTFactor, p.uAmbient};
    // Group g is the four floats from v[4 * g], in the same order as the locations. A negative
    // location means the program does not use that value. Until valuesValid is set the stored copy
    // is meaningless and everything is sent.
    for (int g = 0; g < 6; ++g)
        if (locations[g] >= 0 && (!p.valuesValid || std::memcmp(p.values + 4 * g, v + 4 * g, 16) != 0))
        {
            glUniform4fv(locations[g], 1, v + 4 * g);
            std::memcpy(p.values + 4 * g, v + 4 * g, 16);
            ++calls;
        }
    if (p.uAlphaRef >= 0 && (!p.valuesValid || p.alphaRef != alphaRef))
    {
        glUniform1f(p.uAlphaRef, alphaRef);
        p.alphaRef = alphaRef;
        ++calls;
    }
    p.valuesValid = 1;

    // The world-view location stands for the whole group: a program without it gets none of these
    // matrices.
    if (p.uWorldView >= 0 && p.transformVersion != m_transformVersion)
    {
        D3DMATRIX worldView;
        Multiply(m_transforms[D3DTS_WORLD], m_transforms[D3DTS_VIEW], worldView);
        float normal[9];
        Inverse3(worldView, normal);
        // No transpose is needed: Direct3D's matrices for row vectors, stored by rows, have the
        // same memory order as GL's matrices for column vectors, stored by columns.
        glUniformMatrix4fv(p.uWorldView, 1, GL_FALSE, &worldView._11);
        if (p.uProjection >= 0)
            glUniformMatrix4fv(p.uProjection, 1, GL_FALSE, &m_transforms[D3DTS_PROJECTION]._11);
        // A normal as a row vector is multiplied by the transposed inverse; as a column vector
        // that is the plain inverse on its left. Inverse3 returns it by rows, so here GL is asked
        // to transpose.
        if (p.uNormalMatrix >= 0)
            glUniformMatrix3fv(p.uNormalMatrix, 1, GL_TRUE, normal);
        calls += 3;
        p.transformVersion = m_transformVersion;
    }
    if (p.uTexMatrix >= 0 && p.textureMatrixVersion != m_textureMatrixVersion)
    {
        glUniformMatrix4fv(p.uTexMatrix, 8, GL_FALSE, &m_transforms[D3DTS_TEXTURE0]._11);
        ++calls;
        p.textureMatrixVersion = m_textureMatrixVersion;
    }
    if (p.uLightDiffuse >= 0 && p.lightVersion != m_lightVersion)
    {
        // Room for eight lights of four floats. Unused slots are zero and are sent too.
        float diffuse[32] = {}, specular[32] = {}, ambient[32] = {}, pos[32] = {}, dir[32] = {},
              atten[32] = {}, spot[32] = {};
        const D3DMATRIX& view = m_transforms[D3DTS_VIEW];
        for (uint32_t i = 0; i < m_usedLightCount; ++i)
        {
            const D3DLIGHT9& l = m_usedLights[i];
            std::memcpy(diffuse + 4 * i, &l.Diffuse, 16);
            std::memcpy(specular + 4 * i, &l.Specular, 16);
            std::memcpy(ambient + 4 * i, &l.Ambient, 16);
            const D3DVECTOR& P = l.Position;
            const D3DVECTOR& D = l.Direction;
            // Both go to camera space, but only the position takes the view's translation in row
            // 3; a direction has no place to move.
            for (int c = 0; c < 3; ++c)
            {
                pos[4 * i + c] = P.x * view.m[0][c] + P.y * view.m[1][c] + P.z * view.m[2][c] + view.m[3][c];
                dir[4 * i + c] = D.x * view.m[0][c] + D.y * view.m[1][c] + D.z * view.m[2][c];
            }
            // The fourth component carries the range. Zero or less becomes nearly the largest
            // float, in effect no limit.
            pos[4 * i + 3] = l.Range > 0.0f ? l.Range : 3.4e38f;
            const float len = std::sqrt(dir[4 * i] * dir[4 * i] + dir[4 * i + 1] * dir[4 * i + 1] +
                                        dir[4 * i + 2] * dir[4 * i + 2]);
            // Directions need not arrive with unit length. A zero one is left at zero rather than
            // divided into NaNs.
            if (len > 0.0f)
                for (int c = 0; c < 3; ++c)
                    dir[4 * i + c] /= len;
            atten[4 * i] = l.Attenuation0;
            atten[4 * i + 1] = l.Attenuation1;
            atten[4 * i + 2] = l.Attenuation2;
            atten[4 * i + 3] = l.Falloff;
            // The angles are full cone angles, so half of each is used: a cone of 60 degrees gives
            // cos 30, about 0.866. Cosines can be compared with a dot product directly.
            spot[4 * i] = std::cos(l.Theta * 0.5f);
            spot[4 * i + 1] = std::cos(l.Phi * 0.5f);
        }
        const int32_t at[7] = {p.uLightDiffuse, p.uLightSpecular, p.uLightAmbient, p.uLightPos,
                               p.uLightDir,     p.uLightAtten,    p.uLightSpot};
        const float* values[7] = {diffuse, specular, ambient, pos, dir, atten, spot};
        for (int g = 0; g < 7; ++g)
            if (at[g] >= 0)
            {
                glUniform4fv(at[g], 8, values[g]);
                ++calls;
            }
        p.lightVersion = m_lightVersion;
    }
    if (p.uMatDiffuse >= 0 && p.materialVersion != m_materialVersion)
    {
        const D3DMATERIAL9& m = m_usedMaterial;
        glUniform4fv(p.uMatDiffuse, 1, &m.Diffuse.r);
        if (p.uMatAmbient >= 0)
            glUniform4fv(p.uMatAmbient, 1, &m.Ambient.r);
        if (p.uMatSpecular >= 0)
            glUniform4fv(p.uMatSpecular, 1, &m.Specular.r);
        if (p.uMatEmissive >= 0)
            glUniform4fv(p.uMatEmissive, 1, &m.Emissive.r);
        if (p.uMatPower >= 0)
            glUniform1f(p.uMatPower, m.Power);
        calls += 5;
        p.materialVersion = m_materialVersion;
    }
    // The whole register set goes out even when one register changed; a single counter does not
    // say which.
    if (p.uConstants >= 0 && p.constantVersion != m_constantVersion)
    {
        glUniform4fv(p.uConstants, D3D9_VS_CONSTANTS, m_vsConstants);
        ++calls;
        p.constantVersion = m_constantVersion;
    }
    if (p.uPixelConstants >= 0 && p.pixelConstantVersion != m_pixelConstantVersion)
    {
        glUniform4fv(p.uPixelConstants, D3D9_PS_CONSTANTS, m_psConstants);
        ++calls;
        p.pixelConstantVersion = m_pixelConstantVersion;
    }
}

// Appends bytes to the vertex or index ring and returns the byte offset where they landed. The
// ring is left bound to target. For indices that binding is part of the vertex array object, so
// the pipeline's own must be bound already.
uint32_t D3D9Pipeline::Upload(uint32_t target, const void* bytes, uint32_t size, uint32_t align)
{
    const bool vertices = target == GL_ARRAY_BUFFER;
    GLuint& ring = vertices ? m_gl->vertexRing : m_gl->indexRing;
    uint32_t& ringSize = vertices ? m_gl->vertexRingSize : m_gl->indexRingSize;
    uint32_t& pos = vertices ? m_gl->vertexRingPos : m_gl->indexRingPos;
    GLuint& bound = vertices ? m_gl->sent.arrayBuffer : m_gl->sent.elementBuffer;
    if (!ring)
        glGenBuffers(1, &ring);
    if (Change(bound, ring))
    {
        glBindBuffer(target, ring);
        ++m_counters.stateCalls;
    }
    // Rounds up to a multiple of align, which may be a vertex stride and need not be a power of
    // two. From position 100 with a stride of 32 the data goes to 128.
    uint32_t at = align ? (pos + align - 1) / align * align : pos;
    // Data is never split across the end: if it does not fit in the rest it goes to the front. An
    // upload larger than the ring also comes through here, so it starts at 0 in the new store.
    if (at + size > ringSize)
        at = 0;
    if (size > ringSize)
    {
        // A new store only when the ring must grow. A full ring starts again at
        // its front in the same store: GL orders the write after the draws that
        // read what it overwrites, and a software rasterizer has read a draw's
        // vertices by the time the call returns, where a fresh store each lap
        // cost an allocation and a clear of the whole ring.
        ringSize = size * 2 > RING_MINIMUM ? size * 2 : RING_MINIMUM;
        glBufferData(target, ringSize, nullptr, GL_STREAM_DRAW);
        ++m_counters.stateCalls;
        ++m_counters.storeRenewals;
    }
    glBufferSubData(target, at, size, bytes);
    ++m_counters.uploads;
    pos = at + size;
    return at;
}

// Decides where each stream's bytes live, points the attributes at them, then does the same for
// the indices. It reports the first vertex, the byte offset of the indices and their type for the
// draw call, and returns false if a needed buffer cannot be read.
bool D3D9Pipeline::ApplyAttributes(const D3D9DrawInputs& in, const D3D9DrawCall& call,
                                   const VertexLayout& layout, uint32_t* firstVertex, uint32_t* indexOffset,
                                   uint32_t* indexType)
{
    GLShadow::Sent& s = m_gl->sent;
    uint32_t& calls = m_counters.stateCalls;
    GLuint streamBuffer[4] = {};
    uintptr_t streamBase[4] = {};
    GLsizei streamStride[4] = {};
    *firstVertex = 0;

    if (call.vertices)
    {
        const uint32_t size = call.vertexCount * call.stride;
        // Aligning to the stride makes the offset a whole number of vertices: 128 with stride 32
        // is first vertex 4. The attribute pointers can then stay at the ring's start from draw to
        // draw, and only the first vertex changes.
        const uint32_t at = Upload(GL_ARRAY_BUFFER, call.vertices, size, call.stride);
        streamBuffer[0] = m_gl->vertexRing;
        streamStride[0] = (GLsizei)call.stride;
        *firstVertex = at / call.stride;
    }
    else
    {
        for (uint32_t i = 0; i < 4; ++i)
        {
            IDirect3DVertexBuffer9* vb = in.streams ? in.streams[i] : nullptr;
            if (!vb)
                continue;
            streamBuffer[i] = vb->GetGLName();
            streamBase[i] = in.streamOffsets[i];
            streamStride[i] = (GLsizei)in.streamStrides[i];
            if (!streamBuffer[i])
            {
                // Buffers without a GL copy (system memory) go through the ring.
                D3DVERTEXBUFFER_DESC desc;
                if (FAILED(vb->GetDesc(&desc)) || !vb->GetBytes() || !streamStride[i])
                    return false;
                // The whole buffer is sent, as the start or base vertex of the draw may refer to
                // any part of it. The ring offset is added to the stream's own.
                const uint32_t at =
                    Upload(GL_ARRAY_BUFFER, vb->GetBytes(), desc.Size, (uint32_t)streamStride[i]);
                streamBuffer[i] = m_gl->vertexRing;
                streamBase[i] += at;
            }
        }
    }

    uint32_t used = 0;
    for (uint32_t e = 0; e < layout.count; ++e)
    {
        const VertexLayout::Element& el = layout.elements[e];
        // An element whose stream is absent is skipped, and its attribute is switched off further
        // down.
        if (el.stream >= 4 || !streamBuffer[el.stream])
            continue;
        GLShadow::Attribute want = {};
        want.enabled = 1;
        want.buffer = streamBuffer[el.stream];
        want.stride = streamStride[el.stream];
        want.offset = streamBase[el.stream] + el.offset;
        switch (el.type)
        {
        case D3DDECLTYPE_FLOAT1:
        case D3DDECLTYPE_FLOAT2:
        case D3DDECLTYPE_FLOAT3:
        case D3DDECLTYPE_FLOAT4:
            want.size = el.type - D3DDECLTYPE_FLOAT1 + 1;
            want.type = GL_FLOAT;
            want.normalised = GL_FALSE;
            break;
        case D3DDECLTYPE_D3DCOLOR:
            // B, G, R, A bytes in memory: GL reads them as BGRA into r, g, b, a.
            want.size = GL_BGRA;
            want.type = GL_UNSIGNED_BYTE;
            want.normalised = GL_TRUE;
            break;
        case D3DDECLTYPE_UBYTE4:
        case D3DDECLTYPE_UBYTE4N:
            want.size = 4;
            want.type = GL_UNSIGNED_BYTE;
            want.normalised = el.type == D3DDECLTYPE_UBYTE4N;
            break;
        case D3DDECLTYPE_SHORT2:
        case D3DDECLTYPE_SHORT4:
            want.size = el.type == D3DDECLTYPE_SHORT2 ? 2 : 4;
            want.type = GL_SHORT;
            want.normalised = GL_FALSE;
            break;
        default:
            continue;
        }
        // Marks the location as fed by this draw; the loop after this one disables those without a
        // mark.
        used |= 1u << el.location;
        GLShadow::Attribute& have = s.attributes[el.location];
        if (std::memcmp(&have, &want, sizeof(want)) != 0)
        {
            if (have.enabled != 1)
            {
                glEnableVertexAttribArray(el.location);
                ++calls;
            }
            if (have.buffer != want.buffer || have.size != want.size || have.type != want.type ||
                have.normalised != want.normalised || have.stride != want.stride ||
                have.offset != want.offset)
            {
                // glVertexAttribPointer remembers the buffer bound at the time of the call, so the
                // right one must be bound first.
                if (Change(s.arrayBuffer, want.buffer))
                {
                    glBindBuffer(GL_ARRAY_BUFFER, want.buffer);
                    ++calls;
                }
                glVertexAttribPointer(el.location, want.size, want.type, want.normalised, want.stride,
                                      reinterpret_cast<const void*>(want.offset));
                ++calls;
            }
            have = want;
        }
    }
    // Arrays left enabled by an earlier draw could read past their buffer or feed stale data. An
    // unknown state, -1, also counts as enabled here. Zeroing the record makes the next use send a
    // full pointer again.
    for (uint32_t location = 0; location < D3D9_ATTRIB_COUNT; ++location)
        if (!(used & (1u << location)) && s.attributes[location].enabled != 0)
        {
            glDisableVertexAttribArray(location);
            ++calls;
            std::memset(&s.attributes[location], 0, sizeof(GLShadow::Attribute));
        }

    if (!call.indexed)
        return true;
    if (call.indices)
    {
        *indexType = call.indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
        GLenum mode;
        // For an indexed draw the vertex count of the primitives is the number of indices, which
        // gives the size to upload.
        const uint32_t count = VertexCount(call.primitive, call.primitiveCount, &mode);
        *indexOffset = Upload(GL_ELEMENT_ARRAY_BUFFER, call.indices, count * call.indexSize, call.indexSize);
        return true;
    }
    IDirect3DIndexBuffer9* ib = in.indices;
    if (!ib)
        return false;
    const uint32_t size = ib->GetFormat() == D3DFMT_INDEX32 ? 4 : 2;
    *indexType = size == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    *indexOffset = call.startIndex * size;
    if (ib->GetGLName())
    {
        if (Change(s.elementBuffer, (GLuint)ib->GetGLName()))
        {
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.elementBuffer);
            ++calls;
        }
    }
    else
    {
        D3DINDEXBUFFER_DESC desc;
        if (FAILED(ib->GetDesc(&desc)) || !ib->GetBytes())
            return false;
        *indexOffset += Upload(GL_ELEMENT_ARRAY_BUFFER, ib->GetBytes(), desc.Size, size);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Drawing

bool D3D9CallVertices::Corner(uint32_t i, uint32_t* vertex, float position[3]) const
{
    uint32_t v = i;
    if (indexSize == 4)
        std::memcpy(&v, indices + size_t(i) * 4, 4);
    else if (indexSize == 2)
    {
        uint16_t v16 = 0;
        std::memcpy(&v16, indices + size_t(i) * 2, 2);
        v = v16;
    }
    if (v >= available)
        return false;
    *vertex = v;
    std::memcpy(position, bytes + size_t(v) * stride, 3 * sizeof(float));
    return true;
}

// Finds the CPU bytes of a draw's vertices and indices, from the caller's arrays or from the bound
// buffers, with limits so that Corner can check each index. On failure out is not touched.
bool D3D9FindCallVertices(const D3D9DrawCall& call, uint32_t corners, IDirect3DVertexBuffer9* stream,
                          uint32_t streamOffset, uint32_t streamStride, IDirect3DIndexBuffer9* indices,
                          D3D9CallVertices* out)
{
    D3D9CallVertices v = {};
    if (call.vertices)
    {
        v.bytes = static_cast<const uint8_t*>(call.vertices);
        v.stride = call.stride;
        // The caller's array comes without a size when there are no indices, so it is taken to
        // hold exactly the corners drawn.
        v.available = call.indexed ? call.vertexCount : corners;
        if (call.indexed)
        {
            v.indices = static_cast<const uint8_t*>(call.indices);
            v.indexSize = call.indexSize;
        }
    }
    else
    {
        D3DVERTEXBUFFER_DESC desc = {};
        v.stride = streamStride;
        if (!stream || !stream->GetBytes() || !v.stride || FAILED(stream->GetDesc(&desc)))
            return false;
        // Worked out in 64 bits because the base vertex may be negative and the product large.
        // Offset 100, start vertex 5 and stride 20 give 200; in a buffer of 1000 bytes that leaves
        // 40 vertices.
        const int64_t start =
            int64_t(streamOffset) +
            (call.indexed ? int64_t(call.baseVertex) : int64_t(call.startVertex)) * v.stride;
        if (start < 0 || uint64_t(start) > desc.Size)
            return false;
        v.bytes = stream->GetBytes() + start;
        v.available = (desc.Size - uint64_t(start)) / v.stride;
        if (call.indexed)
        {
            D3DINDEXBUFFER_DESC indexDesc = {};
            if (!indices || !indices->GetBytes() || FAILED(indices->GetDesc(&indexDesc)))
                return false;
            v.indexSize = indexDesc.Format == D3DFMT_INDEX32 ? 4 : 2;
            if ((uint64_t(call.startIndex) + corners) * v.indexSize > indexDesc.Size)
                return false;
            v.indices = indices->GetBytes() + size_t(call.startIndex) * v.indexSize;
        }
    }
    // Corner reads three floats from the start of each vertex, hence the smallest stride of 12.
    if (!v.bytes || v.stride < 12 || (call.indexed && (!v.indices || !v.indexSize)))
        return false;
    *out = v;
    return true;
}

namespace
{
// Whether the stencil a draw leaves is the same whatever the order of its
// fragments: every write keeps it, or the test passes them all and only a
// fragment that passes the depth test sets its pixel's stencil to a constant
// (a pixel's fragments include one that passes in every order or in none).
bool StencilSetByAnyPass(const uint32_t* rs)
{
    const uint32_t fail = rs[D3DRS_STENCILFAIL], zFail = rs[D3DRS_STENCILZFAIL], pass = rs[D3DRS_STENCILPASS];
    if (fail == D3DSTENCILOP_KEEP && zFail == D3DSTENCILOP_KEEP && pass == D3DSTENCILOP_KEEP)
        return true;
    // Increments are refused because they count passes: of two overlapping fragments, near first
    // passes once but far first passes twice. The stencil-fail operation needs no check here, as a
    // test that always passes never uses it.
    return rs[D3DRS_STENCILFUNC] == D3DCMP_ALWAYS && zFail == D3DSTENCILOP_KEEP &&
           (pass == D3DSTENCILOP_KEEP || pass == D3DSTENCILOP_ZERO || pass == D3DSTENCILOP_REPLACE);
}
} // namespace

// With source alpha one, source alpha as a factor is one and its inverse is zero, so adding gives
// source * 1 + target * 0. It relies on m_opaque from BuildKey for the current draw.
bool D3D9Pipeline::BlendCopiesSource(const uint32_t* rs) const
{
    const uint32_t srcBlend = rs[D3DRS_SRCBLEND], dstBlend = rs[D3DRS_DESTBLEND];
    return m_opaque && rs[D3DRS_BLENDOP] == D3DBLENDOP_ADD &&
           (srcBlend == D3DBLEND_BOTHSRCALPHA ||
            ((srcBlend == D3DBLEND_SRCALPHA || srcBlend == D3DBLEND_ONE) &&
             (dstBlend == D3DBLEND_INVSRCALPHA || dstBlend == D3DBLEND_ZERO)));
}

// Rewrites call into an indexed triangle list ordered from near to far, so that hidden fragments
// fail the depth test before they are shaded. It returns false, with call unchanged, whenever the
// order might matter or the vertices cannot be read; the draw then goes ahead as it was.
bool D3D9Pipeline::SortNearToFar(const D3D9DrawInputs& in, D3D9DrawCall& call)
{
    // Fewer triangles than this hide too little of each other to pay for the
    // sort; more keep their order rather than grow its room without bound.
    constexpr uint32_t MIN_TRIANGLES = 16;
    constexpr uint32_t MAX_TRIANGLES = 1u << 16;
    const uint32_t* rs = in.renderStates;
    const uint32_t count = call.primitiveCount;
    // The distance is computed here on the CPU, so the position must be three plain floats at the
    // start of the vertex, transformed by the fixed matrices alone.
    if (call.primitive != D3DPT_TRIANGLELIST || count < MIN_TRIANGLES || count > MAX_TRIANGLES ||
        in.vertexShader || in.declaration || (in.fvf & D3DFVF_POSITION_MASK) != D3DFVF_XYZ)
        return false;
    // Every fragment's fate hangs on its own depth alone: the nearest one
    // stays, whatever came before it, and it leaves the stencil as it was.
    const uint32_t zFunc = rs[D3DRS_ZFUNC];
    if (!rs[D3DRS_ZENABLE] || !rs[D3DRS_ZWRITEENABLE] ||
        (zFunc != D3DCMP_LESS && zFunc != D3DCMP_LESSEQUAL) || rs[D3DRS_FILLMODE] != D3DFILL_SOLID ||
        (rs[D3DRS_ALPHABLENDENABLE] && !BlendCopiesSource(rs)))
        return false;
    if (rs[D3DRS_STENCILENABLE] && (rs[D3DRS_STENCILWRITEMASK] & 0xff) != 0 && !StencilSetByAnyPass(rs))
        return false;

    D3D9CallVertices vertices;
    if (!D3D9FindCallVertices(call, count * 3, in.streams ? in.streams[0] : nullptr, in.streamOffsets[0],
                              in.streamStrides[0], in.indices, &vertices))
        return false;

    if (count > m_sortRoom)
    {
        // Room doubles from 256, so 300 triangles get space for 512 and 1536 indices. Old contents
        // are not kept, as each sort fills them anew.
        uint32_t room = m_sortRoom ? m_sortRoom : 256;
        while (room < count)
            room *= 2;
        m_sortTriangles =
            TrackedNewArray<SortedTriangle>("D3D9Pipeline::SortNearToFar", MEMCAT_DEFAULT, room);
        m_sortIndices =
            TrackedNewArray<uint32_t>("D3D9Pipeline::SortNearToFar", MEMCAT_DEFAULT, size_t(room) * 3);
        // If either array is missing the room is set to 0, so the next draw tries to allocate
        // again instead of trusting half a pair.
        m_sortRoom = m_sortTriangles && m_sortIndices ? room : 0;
        if (!m_sortRoom)
            return false;
    }
    // A triangle's distance is the sum of its corners' clip-space w, which
    // grows with the distance along the view.
    D3DMATRIX worldView, m;
    Multiply(m_transforms[D3DTS_WORLD], m_transforms[D3DTS_VIEW], worldView);
    Multiply(worldView, m_transforms[D3DTS_PROJECTION], m);
    SortedTriangle* triangles = m_sortTriangles.get();
    for (uint32_t t = 0; t < count; ++t)
    {
        SortedTriangle& triangle = triangles[t];
        triangle.depth = 0.0f;
        for (uint32_t k = 0; k < 3; ++k)
        {
            float p[3];
            if (!vertices.Corner(t * 3 + k, &triangle.corners[k], p))
                return false;
            // This is the fourth component of the row vector (x, y, z, 1) times the matrix. The
            // sum is not divided by three, since only the order counts.
            triangle.depth += p[0] * m._14 + p[1] * m._24 + p[2] * m._34 + m._44;
        }
        triangle.triangle = t;
        // NaN compares false with everything, which would break the strict ordering std::sort
        // requires.
        if (std::isnan(triangle.depth))
            return false;
    }
    // Equal distances keep the triangles' own order.
    std::sort(triangles, triangles + count,
              [](const SortedTriangle& a, const SortedTriangle& b)
              { return a.depth < b.depth || (a.depth == b.depth && a.triangle < b.triangle); });
    uint32_t* sorted = m_sortIndices.get();
    for (uint32_t t = 0; t < count; ++t)
        for (uint32_t k = 0; k < 3; ++k)
            sorted[size_t(t) * 3 + k] = triangles[t].corners[k];
    // The indices count from where the call's vertices start.
    if (!call.vertices && !call.indexed)
        call.baseVertex = int32_t(call.startVertex);
    if (call.vertices && !call.indexed)
        call.vertexCount = count * 3;
    // The indices point into m_sortIndices and stay valid until the next sort, long enough because
    // Draw uploads them at once.
    call.indices = sorted;
    call.indexSize = 4;
    call.indexed = 1;
    ++m_counters.sortedDraws;
    return true;
}

// Runs one draw from start to finish. The order is fixed by what each step needs: layout before
// key, key before program and raster states, program in use before uniforms, and the vertex array
// bound before any attribute or index buffer.
HRESULT D3D9Pipeline::Draw(const D3D9DrawInputs& in, const D3D9DrawCall& call)
{
    if (!m_gl || !m_cache || !m_transforms || !in.renderStates || !in.viewport)
        return E_OUTOFMEMORY;
    GLenum mode = 0;
    const uint32_t count = VertexCount(call.primitive, call.primitiveCount, &mode);
    if (!mode || (call.vertices && !call.stride))
        return D3DERR_INVALIDCALL;
    // Nothing to draw is a success and touches no GL state.
    if (!call.primitiveCount)
        return D3D_OK;

    VertexLayout layout;
    if (!BuildLayout(in, layout))
        return D3DERR_INVALIDCALL;
    BuildKey(in, layout);
    // The count before and after the lookup shows whether Find built a program or reused one.
    const uint32_t builds = m_cache->GetBuildCount();
    D3D9Program* program = m_cache->Find(m_lastKey, in.vertexShader, in.pixelShader);
    if (m_cache->GetBuildCount() != builds)
    {
        ++m_counters.programsBuilt;
        m_gl->sent.program = ~0u; // building binds the new program
    }
    if (!program)
        return D3DERR_INVALIDCALL;

    GLShadow::Sent& s = m_gl->sent;
    // Attribute pointers and the index buffer binding are stored in this object, so it has to
    // exist and be bound before ApplyAttributes.
    if (!m_gl->vao)
        glGenVertexArrays(1, &m_gl->vao);
    if (Change(s.vaoBound, m_gl->vao))
    {
        glBindVertexArray(m_gl->vao);
        ++m_counters.stateCalls;
    }
    if (Change(s.program, program->program))
    {
        glUseProgram(program->program);
        ++m_counters.stateCalls;
    }
    ApplyRasterStates(in.renderStates);
    ApplyTextures(in);
    ApplyUniforms(*program, in);

    uint32_t firstVertex = 0, indexOffset = 0, indexType = GL_UNSIGNED_SHORT;
    // SortNearToFar may rewrite the call, so it works on a copy.
    D3D9DrawCall c = call;
    // The upload size is vertexCount times stride, and for a plain draw the primitives decide that
    // count.
    if (c.vertices && !c.indexed)
        c.vertexCount = count;
    // The result is not needed: sorted or not, c describes a valid draw of the same triangles.
    SortNearToFar(in, c);
    if (!ApplyAttributes(in, c, layout, &firstVertex, &indexOffset, &indexType))
        return D3DERR_INVALIDCALL;

    // With an index buffer bound, GL takes the pointer argument as a byte offset. Vertices from
    // the ring start at firstVertex; those in buffers use the call's own base or start vertex.
    if (c.indexed)
        glDrawElementsBaseVertex(mode, (GLsizei)count, indexType,
                                 reinterpret_cast<const void*>((uintptr_t)indexOffset),
                                 (GLint)(c.vertices ? firstVertex : (uint32_t)c.baseVertex));
    else
        glDrawArrays(mode, (GLint)(c.vertices ? firstVertex : c.startVertex), (GLsizei)count);
    ++m_counters.draws;
    return D3D_OK;
}
