#pragma once
// The front-end effects: the value animator that opens every menu panel,
// updated once per front-end frame; the panel frames that draw themselves in
// as their grow values rise; and the two 3-D backdrops behind the menus (the
// globe backdrop, whose globe scene and squad scene fade in and out with the
// screen switches, and the monitor backdrop, whose surround is drawn over the
// front end every frame).

#include "Screens/FrontEnd.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "engine/Backdrop.h"

#include <cstdint>

// Where the globe stands for a screen width, and its uniform scale.
FVEC3 globePosition(int32_t width);
float globeScale(int32_t width);
// The four squad model names the squad scene looks up, in order, for the
// uniform variant and the mission's level index.
const char* const* squadModelNames(int32_t variant, int32_t levelIndex);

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

    // A lit group of a backdrop's instances, drawn when it is the active
    // scene: the instance bits of the backdrop it shows, and its light.
    struct Scene
    {
        CBackdrop* backdrop = nullptr;
        int32_t light = -1;
        int32_t instances = 0;
    };

    void InitialiseBackdrop() override;
    void ShutdownBackdrop() override;
    void LoadBackdropModels();
    void LoadSquadModels() override;
    void StartTransition() override;
    void Render() override;
    void Update() override;
    void ReleaseBackdrop() override;
    void ResetLayers() override;
    void ReleaseScenes() override;
    void SetBackdropFadeRate(float rate) override { m_BackdropFadeRate = rate; }
    void SetBackdropLevel(int32_t level) override { m_BackdropLevel = float(level); }
    int32_t HasCurrentScene() override { return m_pActiveScene != nullptr; }
    float GetCurrentSceneFade() override { return m_BackdropLevel; }
    void ClearFrames() override;
    float* AddFrame(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t description) override;
    void DrawFrames() override;

    // The squad scene becomes the one drawn (the mission screen shows the
    // squad's models), and the globe scene again.
    void ShowSquadScene() override;
    // The soldier review's showcase model (FeEffectsShowcase).
    CEnvInstance* GetShowcaseModel() override { return GetSquadInstance(); }
    void ShowSquadMemberModel(int32_t n) override;

    const PanelFrame& GetFrame(int32_t index) const { return m_Frames[index]; }
    int32_t GetFrameCount() const { return m_FrameCount; }
    CBackdrop* GetGlobeBackdrop() const { return m_pGlobeBackdrop.get(); }
    CBackdrop* GetMonitorBackdrop() const { return m_pMonitorBackdrop.get(); }
    CEnvInstance* GetGlobeInstance() const { return m_pGlobeInstance; }
    CEnvInstance* GetSquadInstance() const;
    const Scene* GetActiveScene() const { return m_pActiveScene; }
    float GetBackdropLevel() const { return m_BackdropLevel; }
    int32_t IsLoaded() const { return m_Loaded; }

private:
    void AddToScene(Scene& scene, CBackdrop::Instance* record);
    void MakeActive(Scene* scene);
    void DrawScene(const Scene& scene, float level);

    PanelFrame m_Frames[MAX_FRAMES];
    int32_t m_FrameCount = 0;
    PanelFrame* m_pDescriptionFrame = nullptr;

    TrackedPtr<CBackdrop> m_pGlobeBackdrop;
    TrackedPtr<CBackdrop> m_pMonitorBackdrop;
    CEnvInstance* m_pGlobeInstance = nullptr;
    FVEC3 m_GlobePosition{};
    float m_BackdropFadeRate = 0.0f;
    float m_BackdropLevel = 0.0f;
    int32_t m_Loaded = 0;
    // The globe backdrop's own objects; the squad models come after them.
    int32_t m_GlobeObjects = 0;
    Scene* m_pActiveScene = nullptr;
    Scene m_GlobeScene, m_MonitorScene, m_SquadScene;
};
