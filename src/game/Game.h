#pragma once
// The game: profile and saved-game buffers.

#include <cstdint>

class CGame
{
public:
    enum
    {
        PROFILE_BUFFER_SIZE = 316,
    };
    CGame();
    virtual ~CGame();
    uint8_t* GetProfileBuffer() { return m_ProfileBuffer; }
    uint32_t GetProfileBufferSize() const { return PROFILE_BUFFER_SIZE; }
    // Writes the name's ".sav" file in the file layer's working folder; 1, or
    // 0 when it cannot be written.
    virtual int32_t SaveGame(const char* name, int32_t messageOnly);

private:
    uint8_t m_ProfileBuffer[PROFILE_BUFFER_SIZE];
};
