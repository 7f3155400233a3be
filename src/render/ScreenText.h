#pragma once
// Lines of text on the screen.

#include <cstdint>

class CScreenText
{
public:
    explicit CScreenText(int32_t lines);
    virtual ~CScreenText();
};
