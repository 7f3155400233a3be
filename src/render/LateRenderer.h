#pragma once
// Defers whole instances flagged for it until after the opaque world pass:
// up to 32 per frame, drawn in the order they came.

#include <cstdint>

class CEnvInstance;
class CViewVolume;

class CLateRenderer
{
public:
    enum
    {
        CAPACITY = 32,
    };
    // An instance's own Render (view volume, option bits), the virtual
    // operation of the instance classes that the world installs.
    using InstanceRenderFn = void (*)(CEnvInstance* instance, CViewVolume* volume, uint32_t options);

    CLateRenderer();
    ~CLateRenderer();
    CLateRenderer(const CLateRenderer&) = delete;
    CLateRenderer& operator=(const CLateRenderer&) = delete;

    // Queues the instance with its clip flag; a 33rd in one frame is dropped.
    void Add(CEnvInstance* instance, int32_t flag);
    // Draws every entry in queue order (option 2 for a clip flag 0, else 0)
    // without view volume, then empties the queue.
    void Flush();

    int32_t IsFlushing() const { return m_Flushing; }
    int32_t GetCount() const { return m_Count; }
    static void SetInstanceRenderer(InstanceRenderFn render) { s_pfnRender = render; }

private:
    struct Entry
    {
        int32_t flag;
        CEnvInstance* instance;
    };

    int32_t m_Flushing;
    int32_t m_Count;
    int32_t m_Capacity;
    Entry* m_pEntries;
    static InstanceRenderFn s_pfnRender;
};
