/*
 * Holds render settings that start from fixed defaults and can be replaced from text, which Read
 * takes through one advancing cursor, so the values must stand in the order of its calls.
 */
#include "render/RenderSettings.h"

#include "Tessaro3/Base/TextScan.h"

CRenderSettings::CRenderSettings()
    : m_Int1(0), m_Byte1(2), m_Byte2(128), m_Byte3(64), m_Byte4(255), m_Int2(0), m_Byte5(128), m_Byte6(255),
      m_Float1(1.0f), m_Int3(0), m_Float2(1.0f)
{
}

int32_t CRenderSettings::Read(char** cursor)
{
    char word[256];
    sscanf1(cursor, "%s", word);
    int32_t value = 0;
    auto readInt = [&](int32_t& field)
    {
        // The label goes into word and is not compared.
        sscanf1(cursor, "%s%d", word, &value);
        field = value;
    };
    auto readByte = [&](uint8_t& field)
    {
        sscanf1(cursor, "%s%d", word, &value);
        // Keeps the low eight bits: 300 becomes 44.
        field = (uint8_t)(value & 0xff);
    };
    auto readFloat = [&](float& field)
    {
        float f = 0.0f;
        sscanf1(cursor, "%s%f", word, &f);
        field = f;
    };
    readInt(m_Int1);
    readByte(m_Byte1);
    readByte(m_Byte2);
    readByte(m_Byte3);
    readByte(m_Byte4);
    readInt(m_Int2);
    readByte(m_Byte5);
    readByte(m_Byte6);
    readFloat(m_Float1);
    readInt(m_Int3);
    readFloat(m_Float2);
    return 1;
}
