#pragma once
// The engine root's container of loaded scenes, each owning its triangle
// objects. The engine root purges it at every environment reset and at
// shut-down.

#include "Tessaro3/Core/memory/ListTemp.h"

#include <cstdint>

class CRenderContext;
class CScene;

LIST_NODE_OWNER_TEXTS(class, CScene);

class CSceneList
{
public:
    explicit CSceneList(CRenderContext* context);
    ~CSceneList();
    CSceneList(const CSceneList&) = delete;
    CSceneList& operator=(const CSceneList&) = delete;

    // Deletes every scene and its node.
    void Purge();
    // Puts a new node holding a new scene at the head; the scene, or null
    // when there was no memory.
    CScene* AddScene();

    int32_t GetSceneCount() const { return m_SceneCount; }
    CRenderContext* GetContext() const { return m_pContext; }

private:
    CRenderContext* m_pContext;
    int32_t m_SceneCount;
    ListNode<CScene>* m_pFirst;
};
