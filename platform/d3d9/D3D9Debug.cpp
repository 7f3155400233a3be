/*
 * Draws one textured quad or one cube-map look-up into the device's back buffer with a small
 * program of its own, and gives tests access to the pipeline's counters and shader constants. Both
 * drawing calls build four vertices and share Draw, which flushes the device's batch, saves a set
 * of GL states, draws, puts them back and has the device forget what it knew of GL. The cube
 * look-up then reads one pixel back. The counter calls flush first, so that draws still in the
 * batch count towards the period they were issued in.
 */
#include "platform/d3d9/D3D9Debug.h"
#include "platform/d3d9/D3D9Internal.h"
#include "platform/d3d9/D3D9Pipeline.h"

#include <SDL2/SDL.h>

namespace
{

// Turns pixel positions into clip space, with y running down. On a target 640 wide, x = -0.5 gives
// -1 and x = 639.5 gives 1, so a quad between those two covers the full width.
const char* const QUAD_VS = R"(#version 330 core
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 texcoord;
uniform vec2 target;
out vec2 uv;
void main()
{
    // Direct3D puts pixel centres on integers, GL on halves.
    gl_Position = vec4((position.x + 0.5) / target.x * 2.0 - 1.0, 1.0 - (position.y + 0.5) / target.y * 2.0, 0.0, 1.0);
    uv = texcoord;
}
)";

const char* const QUAD_FS = R"(#version 330 core
in vec2 uv;
uniform sampler2D image;
uniform samplerCube cube;
uniform int useCube;
uniform vec3 direction;
out vec4 colour;
void main()
{
    colour = useCube != 0 ? textureLod(cube, direction, 0.0) : texture(image, uv);
}
)";

constexpr GLint DEBUG_UNIT = 14;

struct SavedState
{
    GLboolean blend, depth, cull, scissor, stencil;
    GLint program, vao, viewport[4], unit, framebuffer;
};

void Save(SavedState& s)
{
    s.blend = glIsEnabled(GL_BLEND);
    s.depth = glIsEnabled(GL_DEPTH_TEST);
    s.cull = glIsEnabled(GL_CULL_FACE);
    s.scissor = glIsEnabled(GL_SCISSOR_TEST);
    s.stencil = glIsEnabled(GL_STENCIL_TEST);
    glGetIntegerv(GL_CURRENT_PROGRAM, &s.program);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &s.vao);
    glGetIntegerv(GL_VIEWPORT, s.viewport);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &s.unit);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &s.framebuffer);
}

void Enable(GLenum cap, GLboolean on)
{
    if (on)
        glEnable(cap);
    else
        glDisable(cap);
}

void Restore(const SavedState& s)
{
    Enable(GL_BLEND, s.blend);
    Enable(GL_DEPTH_TEST, s.depth);
    Enable(GL_CULL_FACE, s.cull);
    Enable(GL_SCISSOR_TEST, s.scissor);
    Enable(GL_STENCIL_TEST, s.stencil);
    glUseProgram((GLuint)s.program);
    glBindVertexArray((GLuint)s.vao);
    glViewport(s.viewport[0], s.viewport[1], s.viewport[2], s.viewport[3]);
    glActiveTexture((GLenum)s.unit);
    glBindFramebuffer(GL_FRAMEBUFFER, (GLuint)s.framebuffer);
}

HRESULT Draw(IDirect3DDevice9* device, IDirect3DBaseTexture9* texture, const float* quad, int linear,
             int cube, const float* direction)
{
    if (!device || !texture || !texture->GetGLName() || !device->MakeCurrent())
        return D3DERR_INVALIDCALL;
    // Batched draws must land in the back buffer before the quad does, and before Save reads the
    // state they leave behind.
    device->FlushBatch();
    SavedState saved;
    Save(saved);
    const GLuint program = D3D9BuildProgram(QUAD_VS, QUAD_FS);
    if (!program)
        return D3DERR_NOTAVAILABLE;
    GLuint vao = 0, vbo = 0, sampler = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof(float) * 16, quad, GL_STREAM_DRAW);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(float) * 4, nullptr);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(float) * 4,
                          reinterpret_cast<void*>(sizeof(float) * 2));
    // A sampler object overrides the filter and wrap settings stored in the texture, so the
    // texture itself need not be altered. Neither filter used here reads mipmaps.
    glGenSamplers(1, &sampler);
    const GLint filter = linear ? GL_LINEAR : GL_NEAREST;
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, filter);
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, filter);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    glActiveTexture(GL_TEXTURE0 + DEBUG_UNIT);
    glBindSampler(DEBUG_UNIT, sampler);
    glBindTexture(cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, texture->GetGLName());

    glBindFramebuffer(GL_FRAMEBUFFER, device->GetBackFramebuffer());
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    glViewport(0, 0, (GLsizei)device->GetTargetWidth(), (GLsizei)device->GetTargetHeight());
    glUseProgram(program);
    glUniform2f(glGetUniformLocation(program, "target"), (float)device->GetTargetWidth(),
                (float)device->GetTargetHeight());
    // GL refuses a draw in which samplers of different types share a unit, even if the shader
    // reads only one of them. The idle one is therefore pointed at the next unit: for a cube, cube
    // gets 14 and image gets 15.
    glUniform1i(glGetUniformLocation(program, "image"), cube ? DEBUG_UNIT + 1 : DEBUG_UNIT);
    glUniform1i(glGetUniformLocation(program, "cube"), cube ? DEBUG_UNIT : DEBUG_UNIT + 1);
    glUniform1i(glGetUniformLocation(program, "useCube"), cube);
    if (direction)
        glUniform3f(glGetUniformLocation(program, "direction"), direction[0], direction[1], direction[2]);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);

    glBindTexture(cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, 0);
    glBindSampler(DEBUG_UNIT, 0);
    glDeleteSamplers(1, &sampler);
    glDeleteBuffers(1, &vbo);
    Restore(saved);
    // Draw calls GL directly, so what the device remembers of the GL state may no longer hold.
    device->ForgetGLState();
    glDeleteVertexArrays(1, &vao);
    glDeleteProgram(program);
    return glGetError() == GL_NO_ERROR ? D3D_OK : D3DERR_INVALIDCALL;
}

} // namespace

HRESULT D3D9DebugDrawTexturedQuad(IDirect3DDevice9* device, IDirect3DBaseTexture9* texture, float x1,
                                  float y1, float x2, float y2, float u1, float v1, float u2, float v2,
                                  int linearFilter)
{
    if (texture && texture->GetType() != D3DRTYPE_TEXTURE)
        return D3DERR_INVALIDCALL;
    // Triangle-strip order, with x, y, u, v for each corner: top left, top right, bottom left,
    // bottom right.
    const float quad[16] = {x1, y1, u1, v1, x2, y1, u2, v1, x1, y2, u1, v2, x2, y2, u2, v2};
    return Draw(device, texture, quad, linearFilter, 0, nullptr);
}

HRESULT D3D9DebugSampleCube(IDirect3DDevice9* device, IDirect3DCubeTexture9* texture, float x, float y,
                            float z, uint32_t* argb)
{
    if (!argb)
        return D3DERR_INVALIDCALL;
    // Covers the two by two pixels in the top left corner of the back buffer and overwrites them.
    // The one direction gives them all the same colour.
    const float quad[16] = {-0.5f, -0.5f, 0, 0, 1.5f, -0.5f, 1, 0, -0.5f, 1.5f, 0, 1, 1.5f, 1.5f, 1, 1};
    const float direction[3] = {x, y, z};
    const HRESULT hr = Draw(device, texture, quad, 0, 1, direction);
    if (FAILED(hr))
        return hr;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, device->GetBackFramebuffer());
    // GL counts rows from the bottom, so the top row is height - 1. BGRA with the reversed packed
    // type puts alpha in the top byte, giving 0xAARRGGBB.
    glReadPixels(0, (GLint)device->GetTargetHeight() - 1, 1, 1, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, argb);
    return D3D_OK;
}

int D3D9DebugSwapInterval(IDirect3DDevice9* device)
{
    // A missing device or context gives 0, the same value as a present that does not wait.
    if (!device || !device->MakeCurrent())
        return 0;
    return SDL_GL_GetSwapInterval();
}

D3D9PipelineCounters D3D9GetPipelineCounters(IDirect3DDevice9* device)
{
    device->FlushBatch();
    return device->GetPipeline()->GetCounters();
}

void D3D9ResetPipelineCounters(IDirect3DDevice9* device)
{
    device->FlushBatch();
    device->GetPipeline()->ResetCounters();
}

const float* D3D9GetVertexShaderConstants(IDirect3DDevice9* device)
{
    return device->GetPipeline()->GetVertexShaderConstants();
}

const float* D3D9GetPixelShaderConstants(IDirect3DDevice9* device)
{
    return device->GetPipeline()->GetPixelShaderConstants();
}

void D3D9FinishDrawing(IDirect3DDevice9* device)
{
    // glFinish waits for commands already given to GL, so the batch has to be sent before it.
    device->FlushBatch();
    device->MakeCurrent();
    glFinish();
}
