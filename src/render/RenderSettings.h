#pragma once
// The render settings record that the environment file fills: the renderer
// keeps the values for the world code and does not use them itself.

#include <cstdint>

class CRenderSettings
{
public:
    CRenderSettings();
    // Reads the section from the environment file's text: a first word, then
    // eleven keyword-value lines. Returns 1.
    int32_t Read(char** cursor);

    int32_t m_Int1;
    uint8_t m_Byte1, m_Byte2, m_Byte3, m_Byte4;
    int32_t m_Int2;
    uint8_t m_Byte5, m_Byte6;
    float m_Float1;
    int32_t m_Int3;
    float m_Float2;
};
