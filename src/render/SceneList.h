#pragma once
// The list of scenes drawn with a render context.

class CRenderContext;

class CSceneList
{
public:
    explicit CSceneList(CRenderContext* context);
    ~CSceneList();
    CSceneList(const CSceneList&) = delete;
    CSceneList& operator=(const CSceneList&) = delete;

    void Purge();
};
