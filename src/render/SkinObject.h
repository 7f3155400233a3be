#pragma once
// A skinned mesh of an object definition.

#include <cstdint>

class CFileCache2;
struct _MATRIX;

class CSkinObject
{
public:
    int32_t Read(CFileCache2* file, int32_t flags);
    // Skins the mesh to the pose given by node matrices.
    void Update(const _MATRIX* nodeMatrices, int32_t count);
};
