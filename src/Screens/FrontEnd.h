#pragma once
// The front end as the shell drives it: the menu screens (processed and drawn
// once a frame, switched with goToScreen), the backdrop effects, the message
// ticker and the closing splash screens. The three pointers always hold an
// object (MenusStub.cpp stands in for the menus), so callers never test them.

#include <cstdint>

class CTextRender;
class CEnvInstance;
class CEnvObject;
class CHLO;

// Screen results.
enum ScreenResult : int32_t
{
    SCREEN_RESULT_NONE = 0,
    SCREEN_RESULT_QUIT = 1,
    SCREEN_RESULT_SHELL = 2,
    SCREEN_RESULT_FRONT_END = 3,
    SCREEN_RESULT_SPLASH = 4,
};

// Screen ids the shell names.
constexpr int32_t SCREEN_MAIN_MENU = 2;
constexpr int32_t SCREEN_IN_GAME = 19;
constexpr int32_t SCREEN_LEVEL_RESULTS = 21;
// The squad walk after a mission, which leads on to the soldier review (21).
constexpr int32_t SCREEN_SHOWCASE_WAIT = 48;

class CFrontEndScreens
{
public:
    virtual ~CFrontEndScreens() = default;
    virtual int32_t ProcessCurrentScreen() = 0;
    virtual void RenderCurrentScreen() = 0;
    // Called by goToScreen after the ids have changed (fades start here).
    virtual void OnScreenChanged(int32_t previous, int32_t current) = 0;
    virtual void SplashScreensUpdate() = 0;
};

extern CFrontEndScreens* g_pFrontEndScreens;
// The screen shown and the one before it.
extern int32_t g_CurrentScreenId;
extern int32_t g_PreviousScreenId;

// How the front end asks the program to quit (the program entry's RequestQuit,
// the close message to the main window); the entry installs it at its start.
using FrontEndQuitRequest = void (*)();
extern FrontEndQuitRequest g_pfnFrontEndQuit;

int32_t processCurrentScreen();
void renderCurrentScreen();
// The previous id takes the current one, the current one becomes id.
void goToScreen(int32_t id);
// The frame of the closing splash screens; asks for the quit after the last.
void SplashScreensUpdate();

class CFeEffects
{
public:
    virtual ~CFeEffects() = default;
    // Loads the backdrop's scenes and screen images.
    virtual void InitialiseBackdrop() {}
    // Deletes the backdrops at the program's end.
    virtual void ShutdownBackdrop() {}
    // The squad scene of the level's squad models (level start), and the
    // level end's removal of it.
    virtual void LoadSquadModels() {}
    virtual void ResetLayers() {}
    // The backdrop's change of scene as the front end is entered, and the
    // squad scene (the squad's models) made the one drawn.
    virtual void StartTransition() {}
    virtual void ShowSquadScene() {}
    virtual void Render() = 0;
    virtual void Update() = 0;
    virtual void ReleaseBackdrop() = 0;
    // Forgets the backdrop's scenes (the front end loads its own again).
    virtual void ReleaseScenes() {}
    // The backdrop's fade speed (per second, negative to fade it out) and
    // its level, which a screen that is left sets back to 0.
    virtual void SetBackdropFadeRate(float) {}
    virtual void SetBackdropLevel(int32_t) {}
    // The animated panel frames of the menu screen shown: forgotten, one more
    // (a rectangle of screen pixels; the description panel's frame marked as
    // such), and drawn at the end of the screen's drawing. A frame's grow
    // value (0 to 1, animated by the screen), or none when all are in use.
    virtual void ClearFrames() {}
    virtual float* AddFrame(int32_t /*left*/, int32_t /*top*/, int32_t /*right*/, int32_t /*bottom*/,
                            int32_t /*description*/)
    {
        return nullptr;
    }
    virtual void DrawFrames() {}
    // 1 when the backdrop has a current scene; its fade value (1.0 = shown).
    virtual int32_t HasCurrentScene() = 0;
    virtual float GetCurrentSceneFade() = 0;

    // Recomputes the texture coordinates of the interface, small-font and
    // medium-font sheets (start-up).
    void RefreshSpriteSheets();
    // The model of squad member n (0 to 3), kept as his soldier is made for
    // the mission screen; null when none.
    void SetSquadMemberModel(int32_t n, CHLO* unit);
    CEnvObject* GetSquadMemberModel(int32_t n) const;
    void ClearSquadMemberModels();

    // The soldier review's showcase: the model the squad scene shows (null
    // when the scene has none), and which squad member's model it wears
    // (0-3; any other number, or a member without a kept model, gives it
    // back its own).
    virtual CEnvInstance* GetShowcaseModel() { return nullptr; }
    virtual void ShowSquadMemberModel(int32_t) {}

protected:
    CEnvObject* m_SquadMemberModels[4] = {};
};

extern CFeEffects* g_pFeEffects;

// Whether the front end is shown (the front end runs, or a menu screen is
// shown in a level): the front-end effects update only then. The program
// entry installs its own answer; until then the answer is yes.
using FrontEndShownCheck = int32_t (*)();
extern FrontEndShownCheck g_pfnFrontEndShown;

// Types a text into a rectangle at 70 characters a second (the menus'
// description panel).
class CMessageTicker
{
public:
    static constexpr int32_t TEXT_CAPACITY = 512;
    static constexpr float CHARACTERS_PER_SECOND = 70.0f;

    CMessageTicker() = default;
    CMessageTicker(uint32_t colour, int32_t mode);
    virtual ~CMessageTicker() = default;
    // Every frame: reveals more of the text and draws what is revealed.
    virtual void Render();
    virtual int32_t HasText();
    // Shows a text (at most 511 characters; null leaves it empty) in the font
    // inside the rectangle, from its first character; 0, keeping the text
    // shown, while a screen fade runs, else 1.
    virtual int32_t SetText(const char16_t* text, CTextRender* font, int32_t left, int32_t top, int32_t right,
                            int32_t bottom);
    // The line setting passed on to the text drawing.
    virtual void SetLineCount(int32_t lines) { m_LineSetting = lines; }
    void Clear();
    void ClearText();
    void SetColour(uint32_t argb) { m_Colour = argb; }
    // 1 when the text is empty or wholly revealed.
    int32_t IsFinished() const;
    const char16_t* GetText() const { return m_Text; }
    float GetRevealed() const { return m_Revealed; }

private:
    CTextRender* m_pFont = nullptr;
    char16_t m_Text[TEXT_CAPACITY] = {};
    float m_Revealed = 0.0f;
    int32_t m_LineSetting = 0;
    int32_t m_Mode = 0;
    uint32_t m_Colour = 0xFFFFFFFFu;
    int32_t m_Left = 0, m_Top = 0, m_Right = 0, m_Bottom = 0;
};

// The lines of the text the ticker last drew, for the screens that place
// what follows it.
extern int32_t g_MessageTickerLines;
extern CMessageTicker* g_pMessageTicker;
