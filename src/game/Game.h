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

private:
    uint8_t m_ProfileBuffer[PROFILE_BUFFER_SIZE];
};
