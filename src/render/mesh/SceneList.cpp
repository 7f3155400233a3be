/*
 * Holds loaded scenes in a linked list and manages the memory of the triangle objects inside them.
 * A scene deletes the objects added to it, and a triangle object frees its faces, arrays, matrices
 * and physique weights. The allocators replace earlier contents and keep each count in step with
 * its array.
 */
#include "render/mesh/SceneList.h"

#include "Tessaro3/Base/MemoryTracker.h"
#include "render/RenderContext.h"
#include "render/mesh/Scene.h"
#include "render/mesh/TriObject.h"

#include <cstring>

// A null context falls back to the world render context.
CSceneList::CSceneList(CRenderContext* context)
    : m_pContext(context ? context : g_pWorldRenderContext), m_SceneCount(0), m_pFirst(nullptr)
{
}

CSceneList::~CSceneList()
{
    Purge();
}

void CSceneList::Purge()
{
    if (m_pFirst)
        ListNode<CScene>::DeleteList(m_pFirst);
    m_pFirst = nullptr;
    m_SceneCount = 0;
}

// New scenes go in at the front, so the list runs newest first. The list keeps the scene; the
// caller only borrows the pointer.
CScene* CSceneList::AddScene()
{
    TrackedPtr<ListNode<CScene>> node = TrackedNew<ListNode<CScene>>("CSceneList::AddScene", MEMCAT_DEFAULT);
    // The node can exist without its scene, so both are checked before anything is linked.
    if (!node || !node->m_pData)
        return nullptr;
    node->m_pNext = m_pFirst;
    if (m_pFirst)
        m_pFirst->m_pPrev = node.get();
    m_pFirst = node.release();
    m_SceneCount++;
    return m_pFirst->m_pData;
}

CScene::~CScene()
{
    for (int32_t i = m_ObjectCount; i-- > 0;)
        TrackedDelete("CScene::~CScene", m_ppObjects[i]);
    TrackedDeleteArray("CScene::~CScene", m_ppObjects);
    m_ObjectCount = 0;
}

// Grows by exactly one slot per call. The old array is released only after the copy, so on failure
// the scene is unchanged and the object still belongs to the caller.
int32_t CScene::AddObject(CTriObject* object)
{
    TrackedArray<CTriObject*> grown =
        TrackedNewArray<CTriObject*>("CScene::AddObject", MEMCAT_DEFAULT, size_t(m_ObjectCount) + 1);
    if (!grown)
        return 0;
    for (int32_t i = 0; i < m_ObjectCount; ++i)
        grown[size_t(i)] = m_ppObjects[i];
    grown[size_t(m_ObjectCount)] = object;
    TrackedDeleteArray("CScene::AddObject", m_ppObjects);
    m_ppObjects = grown.release();
    m_ObjectCount++;
    return 1;
}

CTriObject::~CTriObject()
{
    CleanUp();
}

void CTriObject::CleanUp()
{
    TrackedDeleteArray("CTriObject::CleanUp", m_pFaces);
    m_FaceCount = 0;
    for (int k = 0; k < 3; ++k)
    {
        TrackedDeleteArray("CTriObject::CleanUp", m_ppArrays[k]);
        m_ArrayCounts[k] = 0;
    }
    TrackedDeleteArray("CTriObject::CleanUp", m_pMatrices);
    m_MatrixCount = 0;
    DeletePhysiqueData();
}

void CTriObject::DeletePhysiqueData()
{
    // The weight pointers live in the entry array, so they must be freed before it.
    for (int32_t i = 0; i < m_PhysiqueCount; ++i)
        TrackedDeleteArray("CTriObject::DeletePhysiqueData", m_pPhysique[i].weights);
    TrackedDeleteArray("CTriObject::DeletePhysiqueData", m_pPhysique);
    m_PhysiqueCount = 0;
}

// Bad arguments keep the old faces, but a failed allocation has already dropped them and leaves a
// count of 0. The product is taken in size_t: 10 records of 12 bytes need 120 bytes.
int32_t CTriObject::AllocateFaces(int32_t count, int32_t recordBytes)
{
    if (count <= 0 || recordBytes <= 0)
        return 0;
    TrackedDeleteArray("CTriObject::AllocateFaces", m_pFaces);
    m_pFaces = TrackedNewArray<uint8_t>("CTriObject::AllocateFaces", MEMCAT_DEFAULT,
                                        size_t(count) * size_t(recordBytes))
                   .release();
    m_FaceCount = m_pFaces ? count : 0;
    return m_pFaces != nullptr;
}

int32_t CTriObject::AllocateMatrices(int32_t count)
{
    if (count <= 0)
        return 0;
    TrackedDeleteArray("CTriObject::AllocateMatrices", m_pMatrices);
    m_pMatrices =
        TrackedNewArray<_MATRIX>("CTriObject::AllocateMatrices", MEMCAT_DEFAULT, size_t(count)).release();
    m_MatrixCount = m_pMatrices ? count : 0;
    return m_pMatrices != nullptr;
}

int32_t CTriObject::AllocatePhysique(int32_t vertexCount, int32_t weightsPerVertex)
{
    if (vertexCount <= 0 || weightsPerVertex <= 0)
        return 0;
    DeletePhysiqueData();
    m_pPhysique =
        TrackedNewArray<TriPhysiqueEntry>("CTriObject::AllocatePhysique", MEMCAT_DEFAULT, size_t(vertexCount))
            .release();
    if (!m_pPhysique)
        return 0;
    // Set before the weights are allocated, so that after a failure midway DeletePhysiqueData
    // still reaches those already made. 100 vertices take 101 allocations: the entries and one
    // weight array each.
    m_PhysiqueCount = vertexCount;
    for (int32_t i = 0; i < vertexCount; ++i)
    {
        m_pPhysique[i].weightCount = weightsPerVertex;
        m_pPhysique[i].weights =
            TrackedNewArray<float>("CTriObject::AllocatePhysique", MEMCAT_DEFAULT, size_t(weightsPerVertex))
                .release();
        if (!m_pPhysique[i].weights)
            return 0;
    }
    return 1;
}
