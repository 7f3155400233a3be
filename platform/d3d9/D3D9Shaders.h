#pragma once
// Vertex and pixel shaders of the Direct3D 9 stand-in. The renderer's shader
// files are data we supply: each holds GLSL 330 text defining
// `void shader_main()`. A vertex shader reads the inputs of its declaration
// (iPos, iNormal, iColor0, iColor1, iTex0..iTex7, iNormal1..iNormal3,
// iBlendWeight) and the constant registers c[], and writes oPos (clip space as
// Direct3D has it), oD0, oD1, oT[0..7] and oFog; the layer adds the depth and
// pixel-centre fix-up. A pixel shader reads vD0, vD1, vT[0..7], c[] and the
// samplers s0..s7 it declares itself, and writes r0; the layer adds fog and
// the alpha test. A vertex shader without a pixel shader feeds the generated
// fixed-function fragment stage.

#include "platform/d3d9/D3D9.h"

class D3D9ShaderText : public D3D9Object
{
public:
    const char* GetText() const { return m_text; }
    uint32_t GetLength() const { return m_length; }
    // Unique for the life of the process: programs are cached by it.
    uint32_t GetSerial() const { return m_serial; }
    int IsPixelShader() const { return m_pixel; }

    // Copies the text and checks that it compiles (a GL context must be
    // current); D3DERR_INVALIDCALL for text that does not.
    static HRESULT Create(int pixel, const void* code, uint32_t size, D3D9ShaderText** out);

protected:
    D3D9ShaderText() = default;
    ~D3D9ShaderText() override;

    char* m_text = nullptr;
    uint32_t m_length = 0;
    uint32_t m_serial = 0;
    int m_pixel = 0;
};

class IDirect3DVertexShader9 : public D3D9ShaderText
{
};

class IDirect3DPixelShader9 : public D3D9ShaderText
{
};

// Constant registers of the profile (vertex shaders 1.1 with 96, pixel shaders 1.4 with 8).
enum : uint32_t
{
    D3D9_VS_CONSTANTS = 96,
    D3D9_PS_CONSTANTS = 8,
};
