#pragma once
// A triangle object of a scene: per-face records, pointer arrays, a block of
// matrices and its physique (skin weight) data, all owned and freed by CleanUp.

#include "Tessaro3/Core/geometry/Maths.h"

#include <cstdint>

struct TriPhysiqueEntry
{
    int32_t weightCount;
    float* weights;
};

class CTriObject
{
public:
    CTriObject() = default;
    ~CTriObject();
    CTriObject(const CTriObject&) = delete;
    CTriObject& operator=(const CTriObject&) = delete;

    // Frees everything the object owns and leaves every count at 0.
    void CleanUp();
    void DeletePhysiqueData();
    // Owned storage for the loaders: 1, or 0 when there was no memory.
    int32_t AllocateFaces(int32_t count, int32_t recordBytes);
    int32_t AllocateMatrices(int32_t count);
    int32_t AllocatePhysique(int32_t vertexCount, int32_t weightsPerVertex);

    int32_t GetFaceCount() const { return m_FaceCount; }
    int32_t GetMatrixCount() const { return m_MatrixCount; }
    int32_t GetPhysiqueCount() const { return m_PhysiqueCount; }

private:
    uint8_t* m_pFaces = nullptr;
    int32_t m_FaceCount = 0;
    void** m_ppArrays[3] = {};
    int32_t m_ArrayCounts[3] = {};
    _MATRIX* m_pMatrices = nullptr;
    int32_t m_MatrixCount = 0;
    TriPhysiqueEntry* m_pPhysique = nullptr;
    int32_t m_PhysiqueCount = 0;
};
