#pragma once
// The movie player on the platform's movie calls: decodes the next picture
// when it is due and shows it, preferably through a texture drawn as a screen
// quad that keeps the movie's aspect ratio (or fills the rectangle set with
// SetRect), otherwise through an off-screen surface copied centred onto the
// back buffer.

#include "platform/d3d9/D3D9.h"
#include "render/screen/Video.h"

#include <cstdint>

struct MovieHandle;

class CBinkVideo : public CVideo
{
public:
    CBinkVideo();
    ~CBinkVideo() override;

    int32_t Open(const char* fileName) override;
    void Close() override;
    int32_t Frame() override;
    void Play() override;
    void Stop() override;
    void Pause() override;
    void AfterPause() override {}
    void ApplyVolume() override;
    void SetVolumeValue(float value) { m_Volume = value; }

    // The sound track a language plays (0 English .. 5 Japanese; the speech
    // setting 6 is the US variant of English).
    static int32_t ChooseSoundTrack(int32_t language, int32_t speechLanguage);
    // The movie codec's pixel layout of a Direct3D format, 0 when it has none.
    static int32_t GetBinkSurfaceType(D3DFORMAT format);
    // The texture side for a movie side: 256, 512, 1024 or 2048, 0 above 2048.
    static uint32_t TextureSide(uint32_t side);

    int32_t CreateTexture();
    int32_t CreateSurface();

    MovieHandle* GetHandle() const { return m_pMovie; }
    IDirect3DTexture9* GetTexture() const { return m_pTexture; }
    IDirect3DSurface9* GetSurface() const { return m_pSurface; }
    uint32_t GetTextureWidth() const { return m_TextureWidth; }
    uint32_t GetTextureHeight() const { return m_TextureHeight; }

private:
    void SetPlayState(int32_t state);
    int32_t FrameToTexture();
    int32_t FrameToSurface();
    void Advance();

    MovieHandle* m_pMovie;
    IDirect3DSurface9* m_pSurface;
    IDirect3DTexture9* m_pTexture;
    uint32_t m_TextureWidth;
    uint32_t m_TextureHeight;
    D3DSURFACE_DESC m_SurfaceDesc;
    int32_t m_SoundSystemSet;
    float m_Volume;
};
