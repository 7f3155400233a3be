#pragma once
// The full-screen effects of the views.

class CScreenEffects
{
public:
    // Resets the full-screen effects of every view.
    static void ResetAll();
};
