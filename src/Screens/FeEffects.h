#pragma once
// The front-end effects as the menus use them: the value animator that opens
// every menu panel, updated once per front-end frame, and the panel frames
// that draw themselves in as their grow values rise. The backdrop scenes draw
// nothing here.

#include "Screens/FrontEnd.h"

#include <cstdint>

class CFrontEndEffects final : public CFeEffects
{
public:
    struct PanelFrame
    {
        int32_t left = 0, top = 0, right = 0, bottom = 0;
        int32_t state = 0; // 0 idle, 1 drawing, 2 flash, 3 drawn
        float grow = 0.0f;
        bool used = false;
    };
    static constexpr int32_t MAX_FRAMES = 8;

    void Render() override {}
    void Update() override;
    void ReleaseBackdrop() override {}
    int32_t HasCurrentScene() override { return 0; }
    float GetCurrentSceneFade() override { return 0.0f; }
    void ClearFrames() override;
    float* AddFrame(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t description) override;
    void DrawFrames() override;

    const PanelFrame& GetFrame(int32_t index) const { return m_Frames[index]; }
    int32_t GetFrameCount() const { return m_FrameCount; }

private:
    PanelFrame m_Frames[MAX_FRAMES];
    int32_t m_FrameCount = 0;
    PanelFrame* m_pDescriptionFrame = nullptr;
};
