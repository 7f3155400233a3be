#pragma once
// A loaded scene: its triangle objects, deleted last to first with it.

#include <cstdint>

class CTriObject;

class CScene
{
public:
    CScene() = default;
    ~CScene();
    CScene(const CScene&) = delete;
    CScene& operator=(const CScene&) = delete;

    // Takes ownership of a triangle object; 1, or 0 when there was no memory.
    int32_t AddObject(CTriObject* object);
    int32_t GetObjectCount() const { return m_ObjectCount; }

private:
    CTriObject** m_ppObjects = nullptr;
    int32_t m_ObjectCount = 0;
};
