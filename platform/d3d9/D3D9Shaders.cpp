/*
 * Turns shader source into reference-counted shader objects that own a terminated copy of their
 * text. Create first compiles the text in its wrapper as a trial, which needs a current GL
 * context, and makes the object only if that succeeds. The trial stage is then deleted and just
 * the text, its length, kind and serial are stored. On failure the caller's pointer is left null.
 */
#include "platform/d3d9/D3D9Shaders.h"

#include "platform/d3d9/FixedFunction.h"
#include "platform/d3d9/ShaderCache.h"

#include "Tessaro3/Base/MemoryTracker.h"

#include <epoxy/gl.h>

#include <atomic>
#include <cstring>

namespace
{
std::atomic<uint32_t> g_nextSerial{1};
}

D3D9ShaderText::~D3D9ShaderText()
{
    TrackedDeleteArray("D3D9ShaderText::~D3D9ShaderText", m_text);
}

HRESULT D3D9ShaderText::Create(int pixel, const void* code, uint32_t size, D3D9ShaderText** out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (!code || !size)
        return D3DERR_INVALIDCALL;
    // A file may end in a terminator or not; the text stops at the first one.
    const char* text = static_cast<const char*>(code);
    const void* end = std::memchr(text, 0, size);
    // For the four bytes "abc" and a terminator the length is 3; without a terminator it is the
    // full size.
    const uint32_t length = end ? (uint32_t)(static_cast<const char*>(end) - text) : size;

    // Check that the text compiles in its wrapper before anything is made.
    D3D9FFKey key = {};
    key.fromShader = 1;
    const uint32_t room = length + 16384;
    TrackedArray<char> wrapped = TrackedNewArray<char>("D3D9ShaderText::Create", MEMCAT_DEFAULT, room);
    if (!wrapped)
        return E_OUTOFMEMORY;
    const int32_t n = pixel ? D3D9WrapPixelShader(key, text, length, D3D9_PS_CONSTANTS, wrapped.get(), room)
                            : D3D9WrapVertexShader(key, text, length, D3D9_VS_CONSTANTS, wrapped.get(), room);
    // A negative length means the wrapper failed, and is reported like a failed compile.
    const uint32_t stage =
        n < 0 ? 0 : D3D9CompileStage(pixel ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER, wrapped.get(), 1);
    wrapped.reset();
    if (!stage)
        return D3DERR_INVALIDCALL;
    glDeleteShader(stage);

    D3D9ShaderText* shader = nullptr;
    if (pixel)
        shader = TrackedNew<IDirect3DPixelShader9>("D3D9ShaderText::Create", MEMCAT_DEFAULT).release();
    else
        shader = TrackedNew<IDirect3DVertexShader9>("D3D9ShaderText::Create", MEMCAT_DEFAULT).release();
    if (!shader)
        return E_OUTOFMEMORY;
    shader->m_text = TrackedNewArray<char>("D3D9ShaderText::Create", MEMCAT_DEFAULT, length + 1).release();
    if (!shader->m_text)
    {
        // Drops the only reference; no text is attached yet.
        shader->Release();
        return E_OUTOFMEMORY;
    }
    std::memcpy(shader->m_text, text, length);
    shader->m_text[length] = 0;
    shader->m_length = length;
    shader->m_pixel = pixel;
    // Atomic, so shaders created on different threads still get different serials.
    shader->m_serial = g_nextSerial++;
    *out = shader;
    return D3D_OK;
}
