// Stand-in for the scene list: it holds no scenes.

#include "render/SceneList.h"

CSceneList::CSceneList(CRenderContext*) {}
CSceneList::~CSceneList() = default;
void CSceneList::Purge() {}
