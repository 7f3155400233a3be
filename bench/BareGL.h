#pragma once
// The bare GL side of the drawing benchmarks: the screen vertex the device
// draws (position with reciprocal w, colour, one texture coordinate set) and
// one fixed textured program over a vertex array and buffer of them, mapping
// screen pixels of a target of the given size to clip space.

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <cstdint>
#include <cstdio>

struct BenchScreenVertex
{
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};

class BareTexturedProgram
{
public:
    BareTexturedProgram(float width, float height)
    {
        char vs[512];
        std::snprintf(vs, sizeof vs,
                      "#version 330 core\nlayout(location=0) in vec4 p; layout(location=2) in vec4 col;"
                      "layout(location=4) in vec2 t; out vec4 vc; out vec2 vt;"
                      "void main(){ gl_Position = vec4(p.x / %.1f - 1.0, 1.0 - p.y / %.1f, p.z, 1.0); vc = "
                      "col; vt = t; }",
                      double(width) / 2.0, double(height) / 2.0);
        // The texture and vertex colours combined as Direct3D 9's default
        // texture stage does: the colour modulated, the alpha the texture's.
        const char* fs = "#version 330 core\nin vec4 vc; in vec2 vt; uniform sampler2D s; out vec4 o;"
                         "void main(){ vec4 t = texture(s, vt); o = vec4(t.rgb * vc.rgb, t.a); }";
        m_vertex = Compile(GL_VERTEX_SHADER, vs);
        m_fragment = Compile(GL_FRAGMENT_SHADER, fs);
        m_program = glCreateProgram();
        glAttachShader(m_program, m_vertex);
        glAttachShader(m_program, m_fragment);
        glLinkProgram(m_program);
        glGenVertexArrays(1, &m_vao);
        glBindVertexArray(m_vao);
        glGenBuffers(1, &m_buffer);
        glBindBuffer(GL_ARRAY_BUFFER, m_buffer);
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(2);
        glEnableVertexAttribArray(4);
        glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(BenchScreenVertex), nullptr);
        glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(BenchScreenVertex), (void*)16);
        glVertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, sizeof(BenchScreenVertex), (void*)20);
        glUseProgram(m_program);
        glActiveTexture(GL_TEXTURE0);
    }
    ~BareTexturedProgram()
    {
        glDeleteBuffers(1, &m_buffer);
        glDeleteVertexArrays(1, &m_vao);
        glDeleteProgram(m_program);
        glDeleteShader(m_vertex);
        glDeleteShader(m_fragment);
    }
    // Binds the program, its vertex array and buffer again after other GL work.
    void Use() const
    {
        glUseProgram(m_program);
        glBindVertexArray(m_vao);
        glBindBuffer(GL_ARRAY_BUFFER, m_buffer);
        glActiveTexture(GL_TEXTURE0);
    }
    BareTexturedProgram(const BareTexturedProgram&) = delete;
    BareTexturedProgram& operator=(const BareTexturedProgram&) = delete;

private:
    static GLuint Compile(GLenum type, const char* text)
    {
        GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &text, nullptr);
        glCompileShader(shader);
        return shader;
    }
    GLuint m_vertex = 0, m_fragment = 0, m_program = 0, m_vao = 0, m_buffer = 0;
};

// A bare SDL and GL loop: a hidden window of its own with a GL 3.3 core
// context, each frame cleared, one full-screen quad drawn with a 256x256
// texture (the screen filled once, the least any drawn frame costs a
// rasteriser), finished and swapped, and nothing else. Its frame leaves its own
// context current: the device makes its own current again before it draws.
class BareSdlGlLoop
{
public:
    BareSdlGlLoop(int width, int height) : m_width(width), m_height(height)
    {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        m_window = SDL_CreateWindow("bare loop", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width,
                                    height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (m_window)
            m_context = SDL_GL_CreateContext(m_window);
        if (!m_context)
            return;
        SDL_GL_SetSwapInterval(0);
        m_program = new BareTexturedProgram(float(width), float(height));
        const float w = float(width), h = float(height);
        const BenchScreenVertex quad[6] = {
            {0, 0, 0.5f, 1, 0xFFFFFFFFu, 0, 0}, {w, 0, 0.5f, 1, 0xFFFFFFFFu, 1, 0},
            {0, h, 0.5f, 1, 0xFFFFFFFFu, 0, 1}, {w, 0, 0.5f, 1, 0xFFFFFFFFu, 1, 0},
            {w, h, 0.5f, 1, 0xFFFFFFFFu, 1, 1}, {0, h, 0.5f, 1, 0xFFFFFFFFu, 0, 1},
        };
        glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
        static uint32_t texels[256 * 256];
        for (uint32_t i = 0; i < 256 * 256; ++i)
            texels[i] = 0xFF000000u | (i * 2654435761u >> 8);
        glGenTextures(1, &m_texture);
        glBindTexture(GL_TEXTURE_2D, m_texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 256, 256, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    ~BareSdlGlLoop()
    {
        if (m_context)
        {
            SDL_GL_MakeCurrent(m_window, m_context);
            glDeleteTextures(1, &m_texture);
            delete m_program;
            SDL_GL_DeleteContext(m_context);
        }
        if (m_window)
            SDL_DestroyWindow(m_window);
    }
    BareSdlGlLoop(const BareSdlGlLoop&) = delete;
    BareSdlGlLoop& operator=(const BareSdlGlLoop&) = delete;

    bool Ready() const { return m_context != nullptr; }
    void Frame()
    {
        SDL_GL_MakeCurrent(m_window, m_context);
        glViewport(0, 0, m_width, m_height);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        m_program->Use();
        glBindTexture(GL_TEXTURE_2D, m_texture);
        glDrawArrays(GL_TRIANGLES, 0, 6);
        // The drawing is made before the swap, as a shown window's present
        // needs its pixels: a hidden window's swap would otherwise leave a
        // software rasteriser nothing to do.
        glFinish();
        SDL_GL_SwapWindow(m_window);
    }

private:
    int m_width, m_height;
    SDL_Window* m_window = nullptr;
    SDL_GLContext m_context = nullptr;
    BareTexturedProgram* m_program = nullptr;
    GLuint m_texture = 0;
};
