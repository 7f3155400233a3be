#pragma once
// One material of the meshes: diffuse and ambient colour, specular colour and
// power, and an emissive colour that is opaque white or opaque black. Meshes
// find it by a key hashed from its numbers.

#include "platform/d3d9/D3D9.h"

#include <cstdint>

class CMaterial
{
public:
    // Specular powers above this are cut.
    static constexpr float MAX_POWER = 16.0f;

    CMaterial();
    ~CMaterial();
    CMaterial(const CMaterial&) = delete;
    CMaterial& operator=(const CMaterial&) = delete;

    // Cuts the power, rebuilds the device block and the key.
    void CreateMaterial();
    // The key of thirteen numbers: each printed with "%f" in the C locale, one
    // after another, hashed without regard to case.
    static uint32_t MakeKey(const D3DCOLORVALUE& a, const D3DCOLORVALUE& b, float power,
                            const D3DCOLORVALUE& c);

    uint32_t GetKey() const { return m_Key; }
    const D3DCOLORVALUE& GetColourA() const { return m_ColourA; }
    const D3DCOLORVALUE& GetColourB() const { return m_ColourB; }
    float GetPower() const { return m_Power; }
    const D3DCOLORVALUE& GetColourC() const { return m_ColourC; }
    const D3DMATERIAL9* GetDeviceMaterial() const { return m_pDeviceMaterial; }

private:
    friend class CMaterialManager;

    uint32_t m_Key;
    D3DCOLORVALUE m_ColourA;
    D3DCOLORVALUE m_ColourB;
    float m_Power;
    D3DCOLORVALUE m_ColourC;
    D3DMATERIAL9* m_pDeviceMaterial;
};
