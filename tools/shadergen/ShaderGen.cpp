// Writes the renderer's shader files into a folder: the 105 dot3 vertex
// shaders from one template, the sky vertex shader and the two dot3 pixel
// shaders. The files hold GLSL for the device layer (see D3D9Shaders.h).
//
//     shadergen <output folder>

#include "render/Shaders.h"

#include <cstdio>
#include <string>

namespace
{

// Registers: c0 (0, 1, 0.5, 0.25), c1..c4 the rows of the transposed
// world x view x projection; light slot k at 10 + 6k: +0 position, +1
// direction towards the light, +2 attenuation and cone angle, +3 cone values,
// +4 diffuse colour, +5 ambient colour (slots after the brightest only).
const char* const DOT3_HEAD =
    "// Dot3 lighting for the lights \"%s\" (brightest first).\n"
    "vec3 towards(int base, bool positional, out float att)\n"
    "{\n"
    "    att = 1.0;\n"
    "    if (!positional)\n"
    "        return normalize(c[base + 1].xyz);\n"
    "    vec3 d = c[base].xyz - iPos.xyz;\n"
    "    float dist = length(d);\n"
    "    float den = c[base + 2].x + c[base + 2].y * dist + c[base + 2].z * dist * dist;\n"
    "    att = den > 0.0 ? 1.0 / den : 0.0;\n"
    "    return dist > 0.0 ? d / dist : vec3(0.0, 0.0, 1.0);\n"
    "}\n"
    "float cone(int base, vec3 L)\n"
    "{\n"
    "    float rho = dot(L, normalize(c[base + 1].xyz));\n"
    "    float inner = cos(c[base + 3].x * 0.5), outer = cos(c[base + 3].y * 0.5);\n"
    "    return clamp((rho - outer) / max(inner - outer, 1e-5), 0.0, 1.0);\n"
    "}\n"
    "void shader_main()\n"
    "{\n"
    "    vec4 p = vec4(iPos.xyz, 1.0);\n"
    "    oPos = vec4(dot(p, c[1]), dot(p, c[2]), dot(p, c[3]), dot(p, c[4]));\n"
    "    vec3 N = normalize(iNormal3);\n"
    "    mat3 toTangent = transpose(mat3(normalize(iNormal1), normalize(iNormal2), N));\n"
    "    vec3 other = vec3(0.0);\n"
    "    float att;\n";

std::string LightCode(char kind, int slot)
{
    char text[512];
    const int base = 10 + 6 * slot;
    const bool positional = kind != 'd';
    if (slot == 0)
    {
        // The brightest light goes to the pixel shader in tangent space.
        std::snprintf(text, sizeof(text),
                      "    {\n"
                      "        vec3 L = towards(%d, %s, att);\n"
                      "%s"
                      "        oT[2] = vec4(toTangent * L, 1.0);\n"
                      "        oT[3] = vec4(att, 0.0, 0.0, 1.0);\n"
                      "    }\n",
                      base, positional ? "true" : "false",
                      kind == 's' ? "        att *= cone(10, L);\n" : "");
    }
    else
        std::snprintf(text, sizeof(text),
                      "    {\n"
                      "        vec3 L = towards(%d, %s, att);\n"
                      "%s"
                      "        other += c[%d].rgb + att * max(dot(N, L), 0.0) * c[%d].rgb;\n"
                      "    }\n",
                      base, positional ? "true" : "false",
                      kind == 's'
                          ? (std::string("        att *= cone(") + std::to_string(base) + ", L);\n").c_str()
                          : "",
                      base + 5, base + 4);
    return text;
}

std::string Dot3Shader(const std::string& code)
{
    char head[4096];
    std::snprintf(head, sizeof(head), DOT3_HEAD, code.c_str());
    std::string text = head;
    for (size_t i = 0; i < code.size(); ++i)
        text += LightCode(code[i], (int)i);
    text += "    oD0 = vec4(other, iColor0.a);\n"
            "    oT[0] = vec4(iTex0.xy, 0.0, 1.0);\n"
            "    oT[1] = vec4(iTex0.xy, 0.0, 1.0);\n"
            "}\n";
    return text;
}

// The sky: transformed by c1..c4; the colour spread across the grid's columns
// from east (c5) through the sky colour (c6) to west (c7), the column taken
// from the vertex's x (c8: column = x * c8.x + c8.y, the peak column c8.z and
// the reciprocal of the columns beyond it c8.w); the texture offset c9.xy.
const char* const SKY_VS = "// The sky: east, sky and west colours spread across the grid's columns.\n"
                           "void shader_main()\n"
                           "{\n"
                           "    vec4 p = vec4(iPos.xyz, 1.0);\n"
                           "    oPos = vec4(dot(p, c[1]), dot(p, c[2]), dot(p, c[3]), dot(p, c[4]));\n"
                           "    float column = iPos.x * c[8].x + c[8].y;\n"
                           "    if (column <= c[8].z)\n"
                           "        oD0 = mix(c[5], c[6], c[8].z > 0.0 ? column / c[8].z : 1.0);\n"
                           "    else\n"
                           "        oD0 = mix(c[6], c[7], (column - c[8].z) * c[8].w);\n"
                           "    oD0 = clamp(oD0, 0.0, 1.0);\n"
                           "    oT[0] = vec4(iTex0.xy + c[9].xy, 0.0, 1.0);\n"
                           "}\n";

// c0 the brightest light's colour, c1 its ambient with the blend factor in
// alpha, c2 the texture factor, c3 (0.5, 0.5, 1, 1). Stage 0 the base
// texture, stage 1 the normal map, stage 2 the gloss map.
const char* const DOT3_PS = "uniform sampler2D s0;\n"
                            "uniform sampler2D s1;\n"
                            "void shader_main()\n"
                            "{\n"
                            "    vec3 n = texture(s1, vT[1].xy).xyz * 2.0 - 1.0;\n"
                            "    float nl = clamp(dot(normalize(n), normalize(vT[2].xyz)), 0.0, 1.0);\n"
                            "    vec3 light = c[0].rgb * nl * vT[3].x * c[1].a + c[1].rgb + vD0.rgb;\n"
                            "    vec4 base = texture(s0, vT[0].xy);\n"
                            "    r0 = vec4(base.rgb * light, base.a * vD0.a);\n"
                            "}\n";

const char* const DOT3_REFLECT_PS =
    "uniform sampler2D s0;\n"
    "uniform sampler2D s1;\n"
    "uniform sampler2D s2;\n"
    "void shader_main()\n"
    "{\n"
    "    vec3 n = texture(s1, vT[1].xy).xyz * 2.0 - 1.0;\n"
    "    float nl = clamp(dot(normalize(n), normalize(vT[2].xyz)), 0.0, 1.0);\n"
    "    vec3 light = c[0].rgb * nl * vT[3].x * c[1].a + c[1].rgb + vD0.rgb;\n"
    "    vec4 base = texture(s0, vT[0].xy);\n"
    "    vec3 gloss = texture(s2, n.xy * c[3].xy + c[3].xy).rgb * base.a;\n"
    "    r0 = vec4(base.rgb * light + gloss * c[2].rgb, vD0.a);\n"
    "}\n";

bool Write(const std::string& folder, const std::string& name, const std::string& text)
{
    const std::string path = folder + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
    {
        std::fprintf(stderr, "shadergen: cannot write %s\n", path.c_str());
        return false;
    }
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: shadergen <output folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    bool ok = Write(folder, g_SkyShaderName, SKY_VS);
    for (int32_t i = 0; i < DOT3_SHADER_COUNT && ok; ++i)
    {
        // "vsDot3_" + code + ".vso"
        const std::string name = GetDot3ShaderName(i);
        ok = Write(folder, name, Dot3Shader(name.substr(7, name.size() - 11)));
    }
    ok = ok && Write(folder, g_PixelShaderNames[0], DOT3_PS) &&
         Write(folder, g_PixelShaderNames[1], DOT3_REFLECT_PS);
    return ok ? 0 : 1;
}
