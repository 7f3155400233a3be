/*
 * Plays 16-bit stereo sound as it arrives through one looping DirectSound buffer. Start makes the
 * buffer, Write copies frames in at a running offset and sets it playing if needed, and Stop
 * releases it. Without a buffer, Write, SetPaused and Stop touch no device.
 */
#include "sound/MovieSound.h"

#include "Tessaro3/Base/Log.h"
#include "platform/dsound/DSound.h"

#include <algorithm>
#include <cstring>

CMovieSound::CMovieSound(IDirectSound8* device) : m_pDevice(device) {}

CMovieSound::~CMovieSound()
{
    Stop();
}

void CMovieSound::Start(uint32_t sampleRate)
{
    Stop();
    if (!m_pDevice || sampleRate == 0)
        return;
    // A frame is 2 channels of 2 bytes, hence 4 bytes: at 22050 frames a second the ring takes
    // 88200.
    const WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, sampleRate, sampleRate * 4, 4, 16, 0};
    // One second of sound: the decoder stays well ahead of the play cursor.
    const DSBUFFERDESC description{sizeof(DSBUFFERDESC), DSBCAPS_CTRLVOLUME | DSBCAPS_GETCURRENTPOSITION2,
                                   sampleRate * 4, 0, &format};
    if (m_pDevice->CreateSoundBuffer(&description, &m_pBuffer, nullptr) != DS_OK)
    {
        LogWarning("CMovieSound::Start", "no sound buffer for the movie's sound track; it plays silent");
        m_pBuffer = nullptr;
        return;
    }
    m_BufferBytes = description.dwBufferBytes;
    m_WriteOffset = 0;
    m_Playing = 0;
    m_Paused = 0;
}

void CMovieSound::Write(const int16_t* stereoSamples, uint32_t frames)
{
    if (!m_pBuffer || !stereoSamples || frames == 0)
        return;
    // Never more than the ring holds at once: the newest sound wins.
    uint32_t bytes = std::min(frames * 4, m_BufferBytes);
    // Skips the oldest frames: 30000 frames make 120000 bytes, so with a ring of 88200 the copy
    // starts 31800 in.
    const uint8_t* source = reinterpret_cast<const uint8_t*>(stereoSamples) + (frames * 4 - bytes);
    void* part1 = nullptr;
    void* part2 = nullptr;
    uint32_t bytes1 = 0;
    uint32_t bytes2 = 0;
    if (m_pBuffer->Lock(m_WriteOffset, bytes, &part1, &bytes1, &part2, &bytes2, 0) != DS_OK)
        return;
    // Lock splits a range that runs past the ring's end, and the second part starts at offset 0.
    std::memcpy(part1, source, bytes1);
    if (part2 && bytes2)
        std::memcpy(part2, source + bytes1, bytes2);
    m_pBuffer->Unlock(part1, bytes1, part2, bytes2);
    m_WriteOffset = (m_WriteOffset + bytes) % m_BufferBytes;
    // Also resumes after a pause: SetPaused(0) only clears the flag, and the next Write starts
    // playing.
    if (!m_Playing && !m_Paused)
    {
        m_pBuffer->Play(0, 0, DSBPLAY_LOOPING);
        m_Playing = 1;
    }
}

void CMovieSound::SetPaused(int32_t paused)
{
    m_Paused = paused ? 1 : 0;
    if (!m_pBuffer)
        return;
    if (m_Paused && m_Playing)
    {
        m_pBuffer->Stop();
        m_Playing = 0;
    }
}

void CMovieSound::Stop()
{
    if (!m_pBuffer)
        return;
    m_pBuffer->Stop();
    m_pBuffer->Release();
    m_pBuffer = nullptr;
    m_Playing = 0;
}
