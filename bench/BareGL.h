#pragma once
// The bare GL side of the drawing benchmarks: the screen vertex the device
// draws (position with reciprocal w, colour, one texture coordinate set) and
// one fixed textured program over a vertex array and buffer of them, mapping
// screen pixels of a target of the given size to clip space.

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
        const char* fs = "#version 330 core\nin vec4 vc; in vec2 vt; uniform sampler2D s; out vec4 o;"
                         "void main(){ o = texture(s, vt) * vc; }";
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
