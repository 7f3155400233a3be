/*
 * Turns one material's colours and power into a Direct3D 9 block and a lookup key, both of which
 * follow the fields only when CreateMaterial is run after a change.
 */
#include "render/textures/Material.h"

#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Base/MemoryTracker.h"

#include <clocale>
#include <cstdio>
#include <locale.h>

CMaterial::CMaterial()
    : m_Key(0), m_ColourA{1, 1, 1, 1}, m_ColourB{0, 0, 0, 1}, m_Power(0), m_ColourC{0, 0, 0, 1},
      m_pDeviceMaterial(nullptr)
{
}

CMaterial::~CMaterial()
{
    TrackedDelete("CMaterial::~CMaterial", m_pDeviceMaterial);
}

uint32_t CMaterial::MakeKey(const D3DCOLORVALUE& a, const D3DCOLORVALUE& b, float power,
                            const D3DCOLORVALUE& c)
{
    // The key is part of the object files: "%f" must print a point whatever
    // locale the program runs in.
    static locale_t s_CLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    // uselocale switches the calling thread alone; its old locale is put back after the print.
    locale_t previous = s_CLocale ? uselocale(s_CLocale) : locale_t(0);
    // The longest float prints as 47 characters (sign, 39 digits, point, 6 decimals), so thirteen
    // and the terminator take at most 612 of these 624 bytes.
    char text[13 * 48];
    std::snprintf(text, sizeof text, "%f%f%f%f%f%f%f%f%f%f%f%f%f", a.r, a.g, a.b, a.a, b.r, b.g, b.b, b.a,
                  power, c.r, c.g, c.b, c.a);
    if (s_CLocale)
        uselocale(previous);
    return HashStringNoCase(text);
}

void CMaterial::CreateMaterial()
{
    // Cut first, so that block and key agree: a power of 40 is stored and hashed as 16.
    if (m_Power > MAX_POWER)
        m_Power = MAX_POWER;
    if (!m_pDeviceMaterial)
        m_pDeviceMaterial = TrackedNew<D3DMATERIAL9>("CMaterial::CreateMaterial", MEMCAT_DEFAULT).release();
    if (m_pDeviceMaterial)
    {
        m_pDeviceMaterial->Diffuse = m_ColourA;
        m_pDeviceMaterial->Ambient = m_ColourA;
        m_pDeviceMaterial->Specular = m_ColourB;
        m_pDeviceMaterial->Emissive = m_ColourC;
        m_pDeviceMaterial->Power = m_Power;
    }
    m_Key = MakeKey(m_ColourA, m_ColourB, m_Power, m_ColourC);
}
