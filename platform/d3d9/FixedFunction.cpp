/*
 * Writes GLSL 330 source for vertex and fragment stages, either generated from a key describing
 * fixed-function state or wrapped around a supplied shader body. Each of the four entry points
 * appends text in order through a bounded writer: declarations, then main, then a shared ending.
 * Vertex stages end with the depth and pixel-centre conversion, fragment stages with alpha test
 * and fog. The stages meet through one set of varyings, so a linked pair needs keys that agree on
 * flat shading. The result is the text length, or -1 when the buffer was too small.
 */
#include "platform/d3d9/FixedFunction.h"

#include "platform/d3d9/D3D9States.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace
{

// Appends formatted text to a fixed buffer and remembers an overflow.
class TextOut
{
public:
    // Leaves a valid empty string even if nothing is ever put.
    TextOut(char* out, uint32_t room) : m_out(out), m_room(room)
    {
        if (m_room)
            m_out[0] = 0;
    }
    void Put(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        // Once one piece has failed, later pieces are dropped too, so callers can append freely
        // and check only the final result.
        if (m_failed)
            return;
        va_list args;
        va_start(args, format);
        const int n = vsnprintf(m_out + m_used, m_room - m_used, format, args);
        va_end(args);
        // vsnprintf returns the length it wanted without the terminator, so equality is already a
        // truncation: with 10 bytes left, 9 characters fit and 10 fail.
        if (n < 0 || (uint32_t)n >= m_room - m_used)
        {
            m_failed = true;
            return;
        }
        m_used += (uint32_t)n;
    }
    // For text that must not be read as a format string: a shader body may contain a percent sign.
    // The body need not be terminated, since the terminator is added here.
    void PutBytes(const char* bytes, uint32_t length)
    {
        if (m_failed)
            return;
        if (length >= m_room - m_used)
        {
            m_failed = true;
            return;
        }
        std::memcpy(m_out + m_used, bytes, length);
        m_used += length;
        m_out[m_used] = 0;
    }
    // The length leaves out the terminator; -1 means the buffer holds incomplete text that must
    // not be compiled.
    int32_t Result() const { return m_failed ? -1 : (int32_t)m_used; }

private:
    char* m_out;
    uint32_t m_room;
    // Characters written so far, without the terminator. It stays below m_room while nothing has
    // failed, which keeps the subtraction m_room - m_used from wrapping.
    uint32_t m_used = 0;
    bool m_failed = false;
};

// Only the two colours become flat; texture coordinates and fog are still interpolated across the
// triangle.
const char* Flat(const D3D9FFKey& key)
{
    return key.flat ? "flat " : "";
}

// The values every vertex stage hands to every fragment stage.
void PutVaryings(TextOut& t, const D3D9FFKey& key, const char* direction)
{
    // Direction is "out" for vertex stages and "in" for fragment stages. Sharing one text keeps
    // names, types and qualifiers matched, as linking requires.
    t.Put("%s%s vec4 vD0;\n%s%s vec4 vD1;\n%s vec4 vT[8];\n%s float vFogDepth;\n%s float vFogFactor;\n",
          Flat(key), direction, Flat(key), direction, direction, direction, direction);
}

// The locations are fixed at 0 to 15, filling the sixteen attributes GL 3.3 guarantees. Code that
// sets up vertex arrays must use the same numbers.
void PutVertexInputs(TextOut& t)
{
    t.Put("layout(location = 0) in vec4 iPos;\n"
          "layout(location = 1) in vec3 iNormal;\n"
          "layout(location = 2) in vec4 iColor0;\n"
          "layout(location = 3) in vec4 iColor1;\n");
    for (int i = 0; i < 8; ++i)
        t.Put("layout(location = %d) in vec4 iTex%d;\n", 4 + i, i);
    t.Put("layout(location = 12) in vec3 iNormal1;\n"
          "layout(location = 13) in vec3 iNormal2;\n"
          "layout(location = 14) in vec3 iNormal3;\n"
          "layout(location = 15) in vec4 iBlendWeight;\n");
}

// Direct3D's clip depth runs 0..w and its pixel centres sit on integers; GL's
// depth runs -w..w and its centres sit on halves. The depth bias is added to
// the Direct3D depth before the conversion.
void PutDepthFixUp(TextOut& t, const char* clip)
{
    // The offsets are multiplied by w so that they remain constant after the perspective division.
    // Without a bias, z = 0 gives -w, z = w/2 gives 0 and z = w gives w.
    t.Put("    gl_Position = vec4(%s.x + %s.w * uFix.x, %s.y - %s.w * uFix.y, 2.0 * (%s.z + uFix.z * %s.w) - "
          "%s.w, "
          "%s.w);\n",
          clip, clip, clip, clip, clip, clip, clip, clip);
}

// Writes the assignment of a fog factor, where 1 is clear and 0 is full fog. The target must
// already be declared, and the distance text is repeated, so it should be a plain expression.
void PutFogFormula(TextOut& t, uint32_t formula, const char* distance, const char* target)
{
    switch (formula)
    {
    case D3DFOG_EXP:
        // With z at 0.01, a distance of 100 gives exp(-1), about 0.37.
        t.Put("    %s = clamp(exp(-uFogParams.z * %s), 0.0, 1.0);\n", target, distance);
        break;
    case D3DFOG_EXP2:
        t.Put("    %s = clamp(exp(-(uFogParams.z * %s) * (uFogParams.z * %s)), 0.0, 1.0);\n", target,
              distance, distance);
        break;
    default:
        // Linear fog: y is the distance where the factor reaches 0 and w is the slope. With y =
        // 100 and w = 0.02, distance 75 gives 0.5 and anything up to 50 gives 1.
        t.Put("    %s = clamp((uFogParams.y - %s) * uFogParams.w, 0.0, 1.0);\n", target, distance);
        break;
    }
}

// Closes main for both kinds of fragment stage. It expects a vec4 named cur in scope holding the
// final colour. The alpha test comes before fog, and fog changes only rgb, so neither affects the
// other.
void PutFragmentTail(TextOut& t, const D3D9FFKey& key)
{
    // Indexed by the Direct3D comparison value, 1 (never) to 8 (always). Each entry is the
    // condition to pass, so the generated test negates it. Any other value writes no test.
    static const char* const COMPARE[9] = {"",
                                           "false",
                                           "a8 < uAlphaRef",
                                           "a8 == uAlphaRef",
                                           "a8 <= uAlphaRef",
                                           "a8 > uAlphaRef",
                                           "a8 != uAlphaRef",
                                           "a8 >= uAlphaRef",
                                           "true"};
    if (key.alphaFunc >= 1 && key.alphaFunc <= 8)
    {
        // The comparison is made on the 8-bit alpha, as the hardware of the
        // time made it, so a reference of 128 means exactly 128/255.
        t.Put("    float a8 = floor(clamp(cur.a, 0.0, 1.0) * 255.0 + 0.5);\n");
        // uAlphaRef is on the 0 to 255 scale. An alpha of 0.5 becomes 128, so it passes "greater
        // or equal" against 128 and fails "greater".
        t.Put("    if (!(%s))\n        discard;\n", COMPARE[key.alphaFunc]);
    }
    // Fog mode 1 takes the factor interpolated from the vertices; mode 2 works it out for each
    // fragment from the depth. The interpolated factor is clamped here because the vertex stages
    // do not clamp it in every case.
    if (key.fog == 1)
        t.Put("    float fogFactor = clamp(vFogFactor, 0.0, 1.0);\n");
    else if (key.fog == 2)
    {
        t.Put("    float fogFactor;\n");
        PutFogFormula(t, key.tableFog, "abs(vFogDepth)", "fogFactor");
    }
    if (key.fog)
        t.Put("    cur.rgb = mix(uFogColour.rgb, cur.rgb, fogFactor);\n");
    t.Put("    fragColour = cur;\n}\n");
}

void PutFragmentUniforms(TextOut& t)
{
    t.Put("uniform vec4 uTFactor;\nuniform vec4 uFogColour;\nuniform vec4 uFogParams;\nuniform float "
          "uAlphaRef;\n"
          "out vec4 fragColour;\n");
}

void PutVertexUniforms(TextOut& t)
{
    t.Put("uniform vec4 uFix;\nuniform vec4 uFogParams;\n");
}

// One stage argument as a vec4 expression.
void PutArgument(TextOut& t, uint32_t arg, int stage)
{
    char base[32];
    switch (arg & D3DTA_SELECTMASK)
    {
    case D3DTA_DIFFUSE:
        std::snprintf(base, sizeof(base), "diffuse");
        break;
    case D3DTA_CURRENT:
        std::snprintf(base, sizeof(base), "cur");
        break;
    case D3DTA_TEXTURE:
        std::snprintf(base, sizeof(base), "tex%d", stage);
        break;
    case D3DTA_TFACTOR:
        std::snprintf(base, sizeof(base), "uTFactor");
        break;
    case D3DTA_SPECULAR:
        std::snprintf(base, sizeof(base), "specular");
        break;
    case D3DTA_TEMP:
        std::snprintf(base, sizeof(base), "temp");
        break;
    default:
        std::snprintf(base, sizeof(base), "vec4(1.0)");
        break;
    }
    // Alpha replication is applied before the complement, so both flags together give one minus
    // alpha in all four components.
    if (arg & D3DTA_ALPHAREPLICATE)
    {
        if (arg & D3DTA_COMPLEMENT)
            t.Put("vec4(1.0 - %s.a)", base);
        else
            t.Put("vec4(%s.a)", base);
    }
    else if (arg & D3DTA_COMPLEMENT)
        t.Put("(vec4(1.0) - %s)", base);
    else
        t.Put("%s", base);
}

// Decides whether the stage must declare its texN variable. An expression naming texN compiles
// only if this was true for one of the stage's two operations. The third argument counts only for
// the two operations that read it.
bool UsesTexture(uint32_t op, uint32_t a1, uint32_t a2, uint32_t a0)
{
    if (op == D3DTOP_DISABLE)
        return false;
    if (op == D3DTOP_BLENDTEXTUREALPHA || op == D3DTOP_BLENDTEXTUREALPHAPM)
        return true;
    return (a1 & D3DTA_SELECTMASK) == D3DTA_TEXTURE || (a2 & D3DTA_SELECTMASK) == D3DTA_TEXTURE ||
           ((op == D3DTOP_MULTIPLYADD || op == D3DTOP_LERP) && (a0 & D3DTA_SELECTMASK) == D3DTA_TEXTURE);
}

// One texture operation as a vec4 expression of its arguments.
void PutOperation(TextOut& t, uint32_t op, uint32_t a1, uint32_t a2, uint32_t a0, int s)
{
    auto A1 = [&] { PutArgument(t, a1, s); };
    auto A2 = [&] { PutArgument(t, a2, s); };
    auto A0 = [&] { PutArgument(t, a0, s); };
    switch (op)
    {
    case D3DTOP_SELECTARG2:
        A2();
        break;
    case D3DTOP_MODULATE:
        t.Put("(");
        A1();
        t.Put(" * ");
        A2();
        t.Put(")");
        break;
    case D3DTOP_MODULATE2X:
    case D3DTOP_MODULATE4X:
        t.Put("(");
        A1();
        t.Put(" * ");
        A2();
        t.Put(" * %s)", op == D3DTOP_MODULATE2X ? "2.0" : "4.0");
        break;
    case D3DTOP_ADD:
        t.Put("(");
        A1();
        t.Put(" + ");
        A2();
        t.Put(")");
        break;
    case D3DTOP_ADDSIGNED:
    case D3DTOP_ADDSIGNED2X:
        t.Put("((");
        A1();
        t.Put(" + ");
        A2();
        // The 0.5 bias makes the second argument signed: 0.75 and 0.5 leave 0.75, and the 2X form
        // gives 1.5, later clamped to 1.
        t.Put(" - vec4(0.5)) * %s)", op == D3DTOP_ADDSIGNED ? "1.0" : "2.0");
        break;
    case D3DTOP_SUBTRACT:
        t.Put("(");
        A1();
        t.Put(" - ");
        A2();
        t.Put(")");
        break;
    case D3DTOP_ADDSMOOTH:
        t.Put("(");
        A1();
        t.Put(" + ");
        A2();
        // A soft sum that does not pass 1 for inputs in 0 to 1: 0.5 and 0.5 give 0.75.
        t.Put(" - ");
        A1();
        t.Put(" * ");
        A2();
        t.Put(")");
        break;
    case D3DTOP_BLENDDIFFUSEALPHA:
    case D3DTOP_BLENDTEXTUREALPHA:
    case D3DTOP_BLENDFACTORALPHA:
    case D3DTOP_BLENDCURRENTALPHA:
    {
        char by[24];
        if (op == D3DTOP_BLENDDIFFUSEALPHA)
            std::snprintf(by, sizeof(by), "diffuse.a");
        else if (op == D3DTOP_BLENDTEXTUREALPHA)
            std::snprintf(by, sizeof(by), "tex%d.a", s);
        else if (op == D3DTOP_BLENDFACTORALPHA)
            std::snprintf(by, sizeof(by), "uTFactor.a");
        else
            std::snprintf(by, sizeof(by), "cur.a");
        // GLSL's mix returns its first operand at 0, so the second argument goes first: alpha 1
        // must select argument 1.
        t.Put("mix(");
        A2();
        t.Put(", ");
        A1();
        t.Put(", %s)", by);
        break;
    }
    case D3DTOP_BLENDTEXTUREALPHAPM:
        // Argument 1 is taken as already multiplied by its alpha, so only argument 2 is scaled.
        t.Put("(");
        A1();
        t.Put(" + ");
        A2();
        t.Put(" * (1.0 - tex%d.a))", s);
        break;
    case D3DTOP_MODULATEALPHA_ADDCOLOR:
        t.Put("(");
        A1();
        t.Put(" + ");
        A1();
        t.Put(".a * ");
        A2();
        t.Put(")");
        break;
    case D3DTOP_MODULATECOLOR_ADDALPHA:
        t.Put("(");
        A1();
        t.Put(" * ");
        A2();
        t.Put(" + ");
        A1();
        t.Put(".a)");
        break;
    case D3DTOP_MODULATEINVALPHA_ADDCOLOR:
        t.Put("((1.0 - ");
        A1();
        t.Put(".a) * ");
        A2();
        t.Put(" + ");
        A1();
        t.Put(")");
        break;
    case D3DTOP_MODULATEINVCOLOR_ADDALPHA:
        t.Put("((vec4(1.0) - ");
        A1();
        t.Put(") * ");
        A2();
        t.Put(" + ");
        A1();
        t.Put(".a)");
        break;
    case D3DTOP_DOTPRODUCT3:
        // Both arguments are unpacked from 0..1 to signed values; the factor 4 makes up for the
        // two halves. With both at (0.5, 0.5, 1.0) the dot is 0.25 and the result 1.
        t.Put("vec4(4.0 * dot(");
        A1();
        t.Put(".rgb - vec3(0.5), ");
        A2();
        t.Put(".rgb - vec3(0.5)))");
        break;
    case D3DTOP_MULTIPLYADD:
        t.Put("(");
        A0();
        t.Put(" + ");
        A1();
        t.Put(" * ");
        A2();
        t.Put(")");
        break;
    case D3DTOP_LERP:
        // Argument 0 is the weight of argument 1, so the operands are swapped here as in the alpha
        // blends.
        t.Put("mix(");
        A2();
        t.Put(", ");
        A1();
        t.Put(", ");
        A0();
        t.Put(")");
        break;
    default: // SELECTARG1 and the operations this renderer never asks for
        A1();
        break;
    }
}

// Kind 0 means no texture, 2 a cube map, and any other value a 2-D texture.
void PutSamplers(TextOut& t, const D3D9FFKey& key)
{
    for (int s = 0; s < key.stageCount; ++s)
        if (key.stages[s].textureKind)
            t.Put("uniform %s s%d;\n", key.stages[s].textureKind == 2 ? "samplerCube" : "sampler2D", s);
}

void PutTextureFetch(TextOut& t, const D3D9FFStage& st, int s)
{
    if (!st.textureKind)
    {
        // A stage without a texture reads opaque white, so modulating by it
        // passes the other argument through.
        t.Put("    vec4 tex%d = vec4(1.0);\n", s);
        return;
    }
    const char* coords = st.textureKind == 2 ? "xyz" : "xy";
    // The divisor is the last component the texture transform keeps: with a count of 3, xy is
    // divided by z, so (2, 4, 2) samples at (1, 2). A count of 1 is left alone, as x over itself
    // would always be 1.
    if (st.projected && st.transformCount >= 2)
    {
        static const char* const LAST = "xyzw";
        t.Put("    vec4 tex%d = texture(s%d, vT[%d].%s / vT[%d].%c);\n", s, s, s, coords, s,
              LAST[st.transformCount - 1]);
    }
    else
        t.Put("    vec4 tex%d = texture(s%d, vT[%d].%s);\n", s, s, s, coords);
}

} // namespace

// Builds the transform and lighting stage. The body runs in a fixed order, since P and N are set
// first and then used by fog depth, lighting and generated texture coordinates.
int32_t D3D9GenerateFixedVertex(const D3D9FFKey& key, char* out, uint32_t room)
{
    TextOut t(out, room);
    t.Put("#version 330 core\n");
    PutVertexInputs(t);
    PutVertexUniforms(t);
    t.Put("uniform mat4 uWorldView;\nuniform mat4 uProjection;\nuniform mat3 uNormalMatrix;\n"
          "uniform vec4 uViewport;\nuniform mat4 uTexMatrix[8];\nuniform vec4 uAmbient;\n"
          "uniform vec4 uMatDiffuse;\nuniform vec4 uMatAmbient;\nuniform vec4 uMatSpecular;\n"
          "uniform vec4 uMatEmissive;\nuniform float uMatPower;\n"
          "uniform vec4 uLightDiffuse[8];\nuniform vec4 uLightSpecular[8];\nuniform vec4 uLightAmbient[8];\n"
          "uniform vec4 uLightPos[8];\nuniform vec4 uLightDir[8];\nuniform vec4 uLightAtten[8];\n"
          "uniform vec4 uLightSpot[8];\n");
    PutVaryings(t, key, "out");
    t.Put(
        "void main()\n{\n    vec4 clip;\n    vec4 P = vec4(0.0, 0.0, 0.0, 1.0);\n    vec3 N = vec3(0.0);\n");
    if (key.pretransformed)
    {
        // Render-target pixels with reciprocal w: back to clip space of the
        // viewport, keeping w so that interpolation stays perspective-correct.
        t.Put("    float w = iPos.w > 0.0 ? 1.0 / iPos.w : 1.0;\n"
              "    clip = vec4(((iPos.x - uViewport.x) / uViewport.z * 2.0 - 1.0) * w,\n"
              "                (1.0 - (iPos.y - uViewport.y) / uViewport.w * 2.0) * w, iPos.z * w, w);\n"
              "    P = vec4(0.0, 0.0, w, 1.0);\n");
    }
    else
    {
        t.Put("    P = uWorldView * vec4(iPos.xyz, 1.0);\n    clip = uProjection * P;\n");
        if (key.hasNormal)
        {
            t.Put("    N = uNormalMatrix * iNormal;\n");
            // A zero normal is left as it is, because normalize would divide by its length of 0.
            if (key.normalizeNormals)
                t.Put("    if (dot(N, N) > 0.0)\n        N = normalize(N);\n");
        }
    }
    t.Put("    vFogDepth = P.z;\n");

    // A vertex without colours counts as white diffuse and black specular.
    const char* diffuseIn = key.hasDiffuse ? "iColor0" : "vec4(1.0)";
    const char* specularIn = key.hasSpecular ? "iColor1" : "vec4(0.0)";
    if (key.lighting && !key.pretransformed)
    {
        // Picks the vertex colour only if the vertex really has one; otherwise the material's
        // colour stands in.
        auto source = [&](uint8_t from, const char* material)
        {
            if (from == D3DMCS_COLOR1 && key.hasDiffuse)
                return "iColor0";
            if (from == D3DMCS_COLOR2 && key.hasSpecular)
                return "iColor1";
            return material;
        };
        t.Put("    vec4 mDiffuse = %s;\n    vec4 mAmbient = %s;\n    vec4 mSpecular = %s;\n    vec4 "
              "mEmissive = %s;\n",
              source(key.diffuseSource, "uMatDiffuse"), source(key.ambientSource, "uMatAmbient"),
              source(key.specularSource, "uMatSpecular"), source(key.emissiveSource, "uMatEmissive"));
        t.Put("    vec3 sumAmbient = vec3(0.0);\n    vec3 sumDiffuse = vec3(0.0);\n    vec3 sumSpecular = "
              "vec3(0.0);\n");
        // Direction from the vertex to the eye. Without a local viewer it is constant, which
        // assumes a camera looking along positive z.
        t.Put("    vec3 V = %s;\n", key.localViewer ? "-normalize(P.xyz)" : "vec3(0.0, 0.0, -1.0)");
        // Lights add without clamping, so a negative colour darkens what the
        // others lit; only the sum is clamped.
        for (int i = 0; i < key.lightCount && i < D3D9FFKey::MAX_LIGHTS; ++i)
        {
            // Each light gets its own braces so that names such as L and att can be declared again
            // for the next one.
            t.Put("    {\n");
            if (key.lightTypes[i] == D3DLIGHT_DIRECTIONAL)
                t.Put("        vec3 L = -uLightDir[%d].xyz;\n        float att = 1.0;\n", i);
            else
            {
                // Attenuation is the reciprocal of a quadratic in distance and drops to 0 beyond
                // the range in uLightPos.w. With factors 1, 0 and 0.25, distance 2 gives 1/2. A
                // distance or denominator of zero is caught before dividing.
                t.Put("        vec3 d = uLightPos[%d].xyz - P.xyz;\n"
                      "        float dist = length(d);\n"
                      "        vec3 L = dist > 0.0 ? d / dist : vec3(0.0);\n"
                      "        float den = uLightAtten[%d].x + uLightAtten[%d].y * dist + uLightAtten[%d].z "
                      "* dist * "
                      "dist;\n"
                      "        float att = (dist <= uLightPos[%d].w && den != 0.0) ? 1.0 / den : 0.0;\n",
                      i, i, i, i, i);
                // The cone limits are compared with a cosine, so inner is the larger number. With
                // inner 0.9, outer 0.7 and falloff 1, a rho of 0.8 gives 0.5. The max avoids
                // dividing by zero when the limits coincide.
                if (key.lightTypes[i] == D3DLIGHT_SPOT)
                    t.Put("        float rho = dot(-L, uLightDir[%d].xyz);\n"
                          "        float inner = uLightSpot[%d].x, outer = uLightSpot[%d].y;\n"
                          "        float spot = rho > inner ? 1.0 : (rho <= outer ? 0.0 :\n"
                          "            pow((rho - outer) / max(inner - outer, 1e-20), uLightAtten[%d].w));\n"
                          "        att *= spot;\n",
                          i, i, i, i);
            }
            t.Put("        float nl = max(dot(N, L), 0.0);\n"
                  "        sumAmbient += att * uLightAmbient[%d].rgb;\n"
                  "        sumDiffuse += att * nl * uLightDiffuse[%d].rgb;\n",
                  i, i);
            // Surfaces facing away from the light get no highlight, even if the half vector would
            // give one.
            if (key.specularAdd)
                t.Put("        if (nl > 0.0)\n"
                      "            sumSpecular += att * pow(max(dot(N, normalize(V + L)), 0.0), uMatPower) * "
                      "uLightSpecular[%d].rgb;\n",
                      i);
            t.Put("    }\n");
        }
        // Alpha comes from the diffuse source alone, not from the lights. The specular alpha is
        // passed on from the vertex.
        t.Put("    vD0 = vec4(clamp(mEmissive.rgb + mAmbient.rgb * (uAmbient.rgb + sumAmbient) + "
              "mDiffuse.rgb * "
              "sumDiffuse, 0.0, 1.0), clamp(mDiffuse.a, 0.0, 1.0));\n"
              "    vD1 = vec4(clamp(mSpecular.rgb * sumSpecular, 0.0, 1.0), %s.a);\n",
              specularIn);
    }
    else
        t.Put("    vD0 = %s;\n    vD1 = %s;\n", diffuseIn, specularIn);

    // Fog: the vertex's own factor in its specular alpha unless a vertex
    // formula is set for untransformed vertices.
    if (key.vertexFog && !key.pretransformed)
        PutFogFormula(t, key.vertexFog, "P.z", "vFogFactor");
    else
        t.Put("    vFogFactor = %s;\n", key.hasSpecular ? "iColor1.a" : "1.0");

    // Stages past the count still write zeros, so the fragment stage does not read undefined
    // varyings.
    for (int s = 0; s < D3D9FFKey::MAX_STAGES; ++s)
    {
        if (s >= key.stageCount)
        {
            t.Put("    vT[%d] = vec4(0.0);\n", s);
            continue;
        }
        const D3D9FFStage& st = key.stages[s];
        // Pretransformed vertices have no usable normal or view position, so they take their
        // supplied set whatever the source says.
        if (key.pretransformed || st.coordSource == 0)
        {
            // A set of fewer than four components gets a 1 after its last
            // one: that is why a 2-D set takes its translation from row 2.
            switch (st.coordDims)
            {
            case 1:
                t.Put("    vec4 tc%d = vec4(iTex%d.x, 1.0, 0.0, 0.0);\n", s, st.coordSet);
                break;
            case 2:
                t.Put("    vec4 tc%d = vec4(iTex%d.xy, 1.0, 0.0);\n", s, st.coordSet);
                break;
            case 3:
                t.Put("    vec4 tc%d = vec4(iTex%d.xyz, 1.0);\n", s, st.coordSet);
                break;
            case 4:
                t.Put("    vec4 tc%d = iTex%d;\n", s, st.coordSet);
                break;
            default:
                t.Put("    vec4 tc%d = vec4(0.0);\n", s);
                break;
            }
        }
        else if (st.coordSource == 1)
            t.Put("    vec4 tc%d = vec4(N, 1.0);\n", s);
        else if (st.coordSource == 2)
            t.Put("    vec4 tc%d = vec4(P.xyz, 1.0);\n", s);
        else
            t.Put("    vec3 E%d = -normalize(P.xyz);\n    vec4 tc%d = vec4(2.0 * dot(E%d, N) * N - E%d, "
                  "1.0);\n",
                  s, s, s, s);
        // Components past the transform count are zeroed. The last kept one must survive, because
        // PutTextureFetch may divide by it.
        if (st.transformCount)
        {
            static const char* const KEEP[5] = {"", "vec4(r.x, 0.0, 0.0, 0.0)", "vec4(r.xy, 0.0, 0.0)",
                                                "vec4(r.xyz, 0.0)", "r"};
            t.Put("    {\n        vec4 r = uTexMatrix[%d] * tc%d;\n        vT[%d] = %s;\n    }\n", s, s, s,
                  KEEP[st.transformCount > 4 ? 4 : st.transformCount]);
        }
        else
            t.Put("    vT[%d] = tc%d;\n", s, s);
    }
    PutDepthFixUp(t, "clip");
    t.Put("}\n");
    return t.Result();
}

// Builds the texture stage cascade. cur starts as the diffuse colour, so with no stages the
// fragment is simply the interpolated diffuse.
int32_t D3D9GenerateFixedFragment(const D3D9FFKey& key, char* out, uint32_t room)
{
    TextOut t(out, room);
    t.Put("#version 330 core\n");
    PutVaryings(t, key, "in");
    PutFragmentUniforms(t);
    PutSamplers(t, key);
    t.Put("void main()\n{\n    vec4 diffuse = vD0;\n    vec4 specular = vD1;\n    vec4 cur = diffuse;\n"
          "    vec4 temp = vec4(0.0);\n");
    for (int s = 0; s < key.stageCount && s < D3D9FFKey::MAX_STAGES; ++s)
    {
        const D3D9FFStage& st = key.stages[s];
        // Fetched once if either the colour or the alpha operation needs it, and outside the
        // stage's braces.
        if (UsesTexture(st.colourOp, st.colourArg1, st.colourArg2, st.colourArg0) ||
            UsesTexture(st.alphaOp, st.alphaArg1, st.alphaArg2, st.alphaArg0))
            PutTextureFetch(t, st, s);
        // Colour and alpha are both worked out before the result is stored, so both see the value
        // of cur left by the previous stage.
        t.Put("    {\n        vec4 c = ");
        PutOperation(t, st.colourOp, st.colourArg1, st.colourArg2, st.colourArg0, s);
        t.Put(";\n");
        // A dot product fills all four components, so the stage's alpha operation is ignored. A
        // disabled alpha operation passes the current alpha on.
        if (st.colourOp == D3DTOP_DOTPRODUCT3)
            t.Put("        float a = c.a;\n");
        else if (st.alphaOp == D3DTOP_DISABLE)
            t.Put("        float a = cur.a;\n");
        else
        {
            t.Put("        float a = ");
            PutOperation(t, st.alphaOp, st.alphaArg1, st.alphaArg2, st.alphaArg0, s);
            t.Put(".a;\n");
        }
        // Every stage's result is clamped, as the hardware's registers were.
        t.Put("        %s = clamp(vec4(c.rgb, a), 0.0, 1.0);\n    }\n", st.resultTemp ? "temp" : "cur");
    }
    // Specular is added after the last stage and before fog, and leaves alpha alone.
    if (key.specularAdd)
        t.Put("    cur.rgb = clamp(cur.rgb + specular.rgb, 0.0, 1.0);\n");
    PutFragmentTail(t, key);
    return t.Result();
}

// The body comes after the o registers and c[] it uses, and before the main that calls its
// shader_main.
int32_t D3D9WrapVertexShader(const D3D9FFKey& key, const char* body, uint32_t bodyLength, uint32_t constants,
                             char* out, uint32_t room)
{
    TextOut t(out, room);
    t.Put("#version 330 core\n");
    PutVertexInputs(t);
    PutVertexUniforms(t);
    // GLSL does not allow an array of length zero, so a shader without constants still declares
    // one register.
    t.Put("uniform vec4 c[%u];\n", constants ? constants : 1u);
    PutVaryings(t, key, "out");
    // The #line directive makes compile messages count from the first line of the supplied text.
    t.Put("vec4 oPos;\nvec4 oD0;\nvec4 oD1;\nvec4 oT[8];\nfloat oFog;\n#line 1\n");
    t.PutBytes(body, bodyLength);
    // The outputs get defaults first, since globals start undefined and a shader need not write
    // them all. Fog depth is the clip w, which is the view depth under a usual perspective
    // projection.
    t.Put(
        "\nvoid main()\n{\n    oPos = vec4(0.0, 0.0, 0.0, 1.0);\n    oD0 = vec4(1.0);\n    oD1 = vec4(0.0);\n"
        "    for (int i = 0; i < 8; ++i)\n        oT[i] = vec4(0.0, 0.0, 0.0, 1.0);\n    oFog = 1.0;\n"
        "    shader_main();\n    vD0 = clamp(oD0, 0.0, 1.0);\n    vD1 = clamp(oD1, 0.0, 1.0);\n"
        "    for (int i = 0; i < 8; ++i)\n        vT[i] = oT[i];\n    vFogFactor = oFog;\n"
        "    vFogDepth = oPos.w;\n");
    PutDepthFixUp(t, "oPos");
    t.Put("}\n");
    return t.Result();
}

// The body declares its own samplers, so none are written here. Its r0 is clamped into cur, which
// lets the alpha test and fog ending serve both kinds of fragment stage.
int32_t D3D9WrapPixelShader(const D3D9FFKey& key, const char* body, uint32_t bodyLength, uint32_t constants,
                            char* out, uint32_t room)
{
    TextOut t(out, room);
    t.Put("#version 330 core\n");
    PutVaryings(t, key, "in");
    PutFragmentUniforms(t);
    // The vertex stage's registers are c[] too; a uniform name shared by the
    // two stages must have one type, so the pixel registers take their own.
    t.Put("uniform vec4 psc[%u];\n#define c psc\nvec4 r0;\n#line 1\n", constants ? constants : 1u);
    t.PutBytes(body, bodyLength);
    t.Put("\nvoid main()\n{\n    r0 = vec4(0.0);\n    shader_main();\n    vec4 cur = clamp(r0, 0.0, 1.0);\n");
    PutFragmentTail(t, key);
    return t.Result();
}
