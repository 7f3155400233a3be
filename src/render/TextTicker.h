#pragma once
// A ticker line over the screen text.

#include <cstdint>

class CScreenText;

class CTextTicker
{
public:
    CTextTicker(CScreenText* screenText, int32_t index);
    virtual ~CTextTicker();
};
