#pragma once
// A player who walks the front end's screens by a list of steps, through the
// relay of the whole program's run: on each screen, once it stands still, the
// highlight is moved down to the step's item and Enter pressed, or the step's
// text typed on the on-screen keyboard and Enter pressed.

#include "Screens/FrontEnd.h"
#include "render/text/OrvaneMenu.h"
#include "support/demo/FrontEndProgramRun.h"

#include <SDL.h>

#include <cstring>
#include <span>
#include <string>

// One step: on the screen, the item to reach and press Enter on; with text,
// the backspaces and then the text typed on the on-screen keyboard before
// Enter. A step whose item is FRONT_END_STEPS_END ends the run there.
struct FrontEndStep
{
    int32_t screen;
    int16_t item;
    const char* text = nullptr;
    int32_t backspaces = 0;
};
constexpr int16_t FRONT_END_STEPS_END = -1;

// Items the steps reach: the main menu's options entry and the options'
// new profile entry.
constexpr int16_t MAIN_MENU_OPTIONS = 1024;
constexpr int16_t NEW_PROFILE = 2031;

// Typed text, as the keyboard sends it to the program.
inline void TypeProgramText(const char* text)
{
    SDL_Event event = {};
    event.type = SDL_TEXTINPUT;
    std::strncpy(event.text.text, text, sizeof event.text.text - 1);
    SDL_PushEvent(&event);
}

// Plays the steps and quits the program at the end step (finished) or after
// FRAME_LIMIT frames. A test watches through StepBegins (once a step's
// screen stands still, before any key) and BeforeEnter.
struct FrontEndStepPlayer : FrontEndScreensRelay
{
    FrontEndStepPlayer(CFrontEndScreens* screens, std::span<const FrontEndStep> steps)
        : FrontEndScreensRelay(screens), steps(steps)
    {
    }

    int32_t ProcessCurrentScreen() override
    {
        ++frames;
        const int32_t result = real->ProcessCurrentScreen();
        if (frames > FRAME_LIMIT || current >= int32_t(steps.size()))
            return SCREEN_RESULT_QUIT;
        const FrontEndStep& step = steps[size_t(current)];
        COrvaneMenu* widget = StillWidget(step.screen);
        if (!widget)
            return result;
        if (!begun)
        {
            begun = 1;
            StepBegins(widget);
        }
        if (step.item == FRONT_END_STEPS_END)
        {
            finished = 1;
            return SCREEN_RESULT_QUIT;
        }
        if (step.text && !typed)
        {
            for (int32_t n = 0; n < step.backspaces; ++n)
                TapProgramKey(SDL_SCANCODE_BACKSPACE);
            TypeProgramText(step.text);
            typed = 1;
            return result;
        }
        if (!step.text && widget->GetSelectedId() != step.item)
        {
            TapProgramKey(SDL_SCANCODE_DOWN);
            return result;
        }
        BeforeEnter(step);
        TapProgramKey(SDL_SCANCODE_RETURN);
        ++current;
        begun = typed = 0;
        return result;
    }
    virtual void StepBegins(COrvaneMenu*) {}
    virtual void BeforeEnter(const FrontEndStep&) {}

    // Where the run stopped, for the message of a run that did not finish.
    std::string Stopped() const
    {
        return "stopped at step " + std::to_string(current) + " on screen " +
               std::to_string(g_CurrentScreenId) + " after " + std::to_string(frames) + " frames";
    }

    static constexpr int32_t FRAME_LIMIT = 6000;
    std::span<const FrontEndStep> steps;
    int32_t current = 0, begun = 0, typed = 0, finished = 0;
};
