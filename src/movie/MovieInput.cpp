/*
 * Scans the keys, then the mouse buttons, and ends at the first press; that press clears every
 * button as well as the key states.
 */
#include "movie/MovieInput.h"

#include "Tessaro3/Core/Input.h"

int32_t IsAnyKeyPressed()
{
    int32_t pressed = 0;
    for (int32_t code = 0; code < KEY_STATE_COUNT && !pressed; ++code)
        pressed = KeyPressed(code);
    for (int32_t button = 0; button < MOUSE_BUTTON_COUNT && !pressed; ++button)
        pressed = MouseButtonPressed(button);
    if (pressed)
    {
        ClearKeyStates();
        for (int32_t button = 0; button < MOUSE_BUTTON_COUNT; ++button)
            ClearMouseButton(button);
    }
    return pressed;
}
