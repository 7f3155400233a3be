#pragma once
// The material cache of one render context: colour and specular records that
// meshes find by id, and the material list section of object files.

#include <cstdint>

class CFileCache2;

// Colours are red, green, blue, alpha.
struct MaterialColours
{
    float diffuse[4];
    float specular[4];
    float power;
    float emissive[4];
};

class CMaterialManager
{
public:
    CMaterialManager();
    ~CMaterialManager();
    CMaterialManager(const CMaterialManager&) = delete;
    CMaterialManager& operator=(const CMaterialManager&) = delete;

    void Purge();
    // The id of an equal material already held, else of a new one; -1 when
    // none could be made.
    int32_t AddMaterial(const MaterialColours& colours);
    int32_t GetMaterialCount() const;
    // Reads the "MATL" section at the file's position: 1 on success, 0 after
    // reporting why.
    int32_t ReadMATL(CFileCache2* file);

private:
    enum
    {
        kCapacity = 64,
    };
    int32_t m_Count = 0;
    MaterialColours m_Materials[kCapacity];
};
