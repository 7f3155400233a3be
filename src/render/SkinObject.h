#pragma once
// A skinned mesh of an object definition.

#include <cstdint>

class CFileCache2;
class CTexturePage;
struct _MATRIX;

class CSkinObject
{
public:
    int32_t Read(CFileCache2* file, int32_t flags);
    // Skins the mesh to the pose given by node matrices.
    void Update(const _MATRIX* nodeMatrices, int32_t count);

    // The texture page the skin is drawn with.
    CTexturePage* m_pTexturePage = nullptr;
};
