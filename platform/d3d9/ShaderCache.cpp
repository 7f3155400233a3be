/*
 * Turns a program key into a linked GL program with its uniform locations, building it on the
 * first request and finding it in a hash table afterwards. Find tries the last key, then the
 * bucket chain, and only then calls Build, which writes each stage's text into one shared buffer,
 * compiles both stages and links them. Build hands back a static record, so Find copies it into an
 * entry before another build overwrites it. Pointers from Find aim into those entries and hold
 * until Clear or destruction. These calls need a current GL context, except the destructor, which
 * frees memory only.
 */
#include "platform/d3d9/ShaderCache.h"
#include "Tessaro3/Base/Log.h"

#include "platform/d3d9/D3D9Internal.h"
#include "platform/d3d9/D3D9Shaders.h"

#include "Tessaro3/Base/MemoryTracker.h"

#include <epoxy/gl.h>

#include <cstdio>
#include <cstring>

namespace
{

// Room for any program text the generator or the wrappers produce.
constexpr uint32_t TEXT_ROOM = 64 * 1024;

// FNV-1a over the key's raw bytes. Padding bytes count too, here and in the memcmp in Find, so two
// keys meant to be equal must agree in their pad fields as well.
uint32_t HashKey(const D3D9ProgramKey& key)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&key);
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < sizeof(key); ++i)
        h = (h ^ p[i]) * 16777619u;
    return h;
}

int32_t Location(GLuint program, const char* name)
{
    return glGetUniformLocation(program, name);
}

// The buffer is allocated on first use and kept from then on. Each call hands out the same memory,
// so a text is lost once the next one is written. After a failed allocation the result is null and
// the next call tries again.
char* TextBuffer()
{
    // Programs are built on the render thread only, one at a time.
    static char* buffer = nullptr;
    if (!buffer)
    {
        buffer = TrackedNewArray<char>("D3D9ShaderCache::TextBuffer", MEMCAT_DEFAULT, TEXT_ROOM).release();
    }
    return buffer;
}

} // namespace

struct D3D9ShaderCache::Entry
{
    D3D9ProgramKey key;
    D3D9Program program;
    Entry* next;
};

// The text must end in a terminator, because glShaderSource gets no lengths. It is copied by that
// call, so the caller may reuse its buffer at once. The caller owns the returned shader.
uint32_t D3D9CompileStage(uint32_t glStage, const char* text, int report)
{
    const GLuint shader = glCreateShader(glStage);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok)
    {
        if (report)
        {
            char log[2048];
            glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
            LogError("D3D9CompileStage", "%s shader does not compile:\n%s",
                     glStage == GL_VERTEX_SHADER ? "vertex" : "fragment", log);
        }
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// The shaders stay the caller's to delete, whether or not the link succeeds. Detaching them lets
// such a delete free them at once instead of when the program goes.
uint32_t D3D9LinkProgram(uint32_t vertex, uint32_t fragment)
{
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    glDetachShader(program, vertex);
    glDetachShader(program, fragment);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok)
    {
        char log[2048];
        glGetProgramInfoLog(program, sizeof(log), nullptr, log);
        LogError("D3D9LinkProgram", "program does not link:\n%s", log);
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

// Both stages are compiled even when the first fails, so one run logs the errors of both.
uint32_t D3D9BuildProgram(const char* vertexSource, const char* fragmentSource)
{
    const GLuint vs = D3D9CompileStage(GL_VERTEX_SHADER, vertexSource, 1);
    const GLuint fs = D3D9CompileStage(GL_FRAGMENT_SHADER, fragmentSource, 1);
    const GLuint program = vs && fs ? D3D9LinkProgram(vs, fs) : 0;
    if (vs)
        glDeleteShader(vs);
    if (fs)
        glDeleteShader(fs);
    return program;
}

D3D9ShaderCache::D3D9ShaderCache()
{
    // The count must be a power of two, since Find masks the hash with count - 1: hash 0x1234
    // lands in bucket 0x34. If the table cannot be allocated the count drops to 0, which makes the
    // loops over buckets do nothing and Find return null.
    m_bucketCount = 256;
    m_buckets = TrackedNewArray<Entry*>("D3D9ShaderCache::D3D9ShaderCache", MEMCAT_DEFAULT, m_bucketCount);
    if (m_buckets)
        std::memset(m_buckets.get(), 0, sizeof(Entry*) * m_bucketCount);
    else
        m_bucketCount = 0;
}

D3D9ShaderCache::~D3D9ShaderCache()
{
    // GL objects go with the context; only the records are freed here.
    for (uint32_t b = 0; b < m_bucketCount; ++b)
        for (Entry* e = m_buckets[b]; e;)
        {
            // The link is read before the entry that holds it is freed.
            Entry* next = e->next;
            TrackedDelete("D3D9ShaderCache::~D3D9ShaderCache", e);
            e = next;
        }
    m_buckets.reset();
}

// Failed entries go too, so their keys get a fresh attempt. Program pointers handed out earlier
// dangle after this call. The build counter keeps running.
void D3D9ShaderCache::Clear()
{
    for (uint32_t b = 0; b < m_bucketCount; ++b)
    {
        for (Entry* e = m_buckets[b]; e;)
        {
            Entry* next = e->next;
            if (e->program.program)
                glDeleteProgram(e->program.program);
            TrackedDelete("D3D9ShaderCache::Clear", e);
            e = next;
        }
        m_buckets[b] = nullptr;
    }
    // Resetting m_last also disables the stale m_lastKey, which Find trusts only while m_last is
    // set.
    m_count = 0;
    m_last = nullptr;
}

D3D9Program* D3D9ShaderCache::Find(const D3D9ProgramKey& key, const D3D9ShaderText* vs,
                                   const D3D9ShaderText* ps)
{
    // After a failed lookup m_last is null, so a repeated failing key takes the bucket search
    // below and gets null from its remembered entry.
    if (m_last && std::memcmp(&key, &m_lastKey, sizeof(key)) == 0)
        return m_last;
    if (!m_bucketCount)
        return nullptr;
    const uint32_t bucket = HashKey(key) & (m_bucketCount - 1);
    for (Entry* e = m_buckets[bucket]; e; e = e->next)
        if (std::memcmp(&e->key, &key, sizeof(key)) == 0)
        {
            m_lastKey = key;
            m_last = e->program.program ? &e->program : nullptr;
            return m_last;
        }
    D3D9Program* built = Build(key, vs, ps);
    // Without an entry nothing would own the new program, so it is deleted and the key is built
    // again on the next request.
    Entry* entry = TrackedNew<Entry>("D3D9ShaderCache::Find", MEMCAT_DEFAULT).release();
    if (!entry)
    {
        if (built)
            glDeleteProgram(built->program);
        return nullptr;
    }
    entry->key = key;
    if (built)
        entry->program = *built;
    else
        std::memset(&entry->program, 0,
                    sizeof(entry->program)); // remembered as failed: not rebuilt every draw
    entry->next = m_buckets[bucket];
    m_buckets[bucket] = entry;
    ++m_count;
    m_lastKey = key;
    // The address is that of the entry's copy, not of built, which points at the static record.
    // Entries are linked and never moved, so it stays valid as the table grows.
    m_last = entry->program.program ? &entry->program : nullptr;
    return m_last;
}

// A null result means a text did not fit, or a stage or the link failed. On each of these paths
// the shaders made so far are deleted.
D3D9Program* D3D9ShaderCache::Build(const D3D9ProgramKey& key, const D3D9ShaderText* vs,
                                    const D3D9ShaderText* ps)
{
    static D3D9Program made;
    char* text = TextBuffer();
    if (!text)
        return nullptr;
    // Counted before any step that can fail, so failed builds are included.
    ++m_builds;

    int32_t n =
        vs ? D3D9WrapVertexShader(key.ff, vs->GetText(), vs->GetLength(), D3D9_VS_CONSTANTS, text, TEXT_ROOM)
           : D3D9GenerateFixedVertex(key.ff, text, TEXT_ROOM);
    if (n < 0)
        return nullptr;
    const GLuint vertex = D3D9CompileStage(GL_VERTEX_SHADER, text, 1);
    if (!vertex)
        return nullptr;
    // The fragment text overwrites the vertex text, which is already compiled by now.
    n = ps ? D3D9WrapPixelShader(key.ff, ps->GetText(), ps->GetLength(), D3D9_PS_CONSTANTS, text, TEXT_ROOM)
           : D3D9GenerateFixedFragment(key.ff, text, TEXT_ROOM);
    // A text that did not fit becomes shader 0 and shares the compile failure's path, which has to
    // release the vertex shader.
    const GLuint fragment = n < 0 ? 0 : D3D9CompileStage(GL_FRAGMENT_SHADER, text, 1);
    if (!fragment)
    {
        glDeleteShader(vertex);
        return nullptr;
    }
    const GLuint program = D3D9LinkProgram(vertex, fragment);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    if (!program)
        return nullptr;

    std::memset(&made, 0, sizeof(made));
    made.program = program;
    made.uFix = Location(program, "uFix");
    made.uViewport = Location(program, "uViewport");
    made.uFogParams = Location(program, "uFogParams");
    made.uFogColour = Location(program, "uFogColour");
    made.uTFactor = Location(program, "uTFactor");
    made.uAlphaRef = Location(program, "uAlphaRef");
    made.uWorldView = Location(program, "uWorldView");
    made.uProjection = Location(program, "uProjection");
    made.uNormalMatrix = Location(program, "uNormalMatrix");
    made.uTexMatrix = Location(program, "uTexMatrix");
    made.uAmbient = Location(program, "uAmbient");
    made.uMatDiffuse = Location(program, "uMatDiffuse");
    made.uMatAmbient = Location(program, "uMatAmbient");
    made.uMatSpecular = Location(program, "uMatSpecular");
    made.uMatEmissive = Location(program, "uMatEmissive");
    made.uMatPower = Location(program, "uMatPower");
    made.uLightDiffuse = Location(program, "uLightDiffuse");
    made.uLightSpecular = Location(program, "uLightSpecular");
    made.uLightAmbient = Location(program, "uLightAmbient");
    made.uLightPos = Location(program, "uLightPos");
    made.uLightDir = Location(program, "uLightDir");
    made.uLightAtten = Location(program, "uLightAtten");
    made.uLightSpot = Location(program, "uLightSpot");
    made.uConstants = Location(program, "c");
    made.uPixelConstants = Location(program, "psc");
    // The memset left these at 0, which could pass for a source's real version; ~0u stands for
    // nothing uploaded yet.
    made.transformVersion = made.textureMatrixVersion = made.lightVersion = made.materialVersion = ~0u;
    made.constantVersion = made.pixelConstantVersion = ~0u;

    // Samplers s0..s7 read texture units 0..7, once for the program's life.
    glUseProgram(program);
    // glUniform1i writes to the program in use, hence the glUseProgram before the loop. The new
    // program is still bound when Build returns.
    for (int s = 0; s < 8; ++s)
    {
        // For s = 3 this gives "s3" with its terminator. A sampler the program does not use has
        // location -1 and is skipped.
        char name[4] = {'s', (char)('0' + s), 0, 0};
        const GLint at = glGetUniformLocation(program, name);
        if (at >= 0)
            glUniform1i(at, s);
    }
    return &made;
}
