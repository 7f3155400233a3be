#pragma once
// The sound track of a movie, played through the game's own sound device: a
// looping 16-bit stereo buffer of one second that the decoder writes ahead
// of the play cursor.

#include "platform/video/Movie.h"

#include <cstdint>

class IDirectSound8;
class IDirectSoundBuffer8;

class CMovieSound : public CMovieSoundOutput
{
public:
    explicit CMovieSound(IDirectSound8* device);
    ~CMovieSound() override;
    CMovieSound(const CMovieSound&) = delete;
    CMovieSound& operator=(const CMovieSound&) = delete;

    void Start(uint32_t sampleRate) override;
    void Write(const int16_t* stereoSamples, uint32_t frames) override;
    void SetPaused(int32_t paused) override;
    void Stop() override;

    IDirectSoundBuffer8* GetBuffer() const { return m_pBuffer; }

private:
    IDirectSound8* m_pDevice;
    IDirectSoundBuffer8* m_pBuffer = nullptr;
    uint32_t m_BufferBytes = 0;
    uint32_t m_WriteOffset = 0;
    int32_t m_Playing = 0;
    int32_t m_Paused = 0;
};
