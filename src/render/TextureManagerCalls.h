#pragma once
// The texture manager's and its pages' operations that sprite sheets, fonts
// and full-screen pictures use, as the texture manager will offer them. The
// game's texture manager answers them; until it does, tests give a small
// stand-in that makes real device textures.

#include <cstdint>

class CTexturePage;

class CTextureManagerCalls
{
public:
    virtual ~CTextureManagerCalls() = default;

    // The page of a name (made on first use, shared afterwards); nothing is
    // loaded here.
    virtual CTexturePage* AddTexture(const char* name, uint32_t flags) = 0;
    // Drops one reference; the last one destroys the page.
    virtual void RemoveTexture(CTexturePage* page) = 0;
    // Loads the page now when it has no texture yet.
    virtual void EnsureLoaded(CTexturePage* page) = 0;

    // The page's image in memory (a DDS image the device made), used in place
    // of a file by the next load; null forgets it.
    virtual void SetImage(CTexturePage* page, const uint8_t* image, int32_t size) = 0;
    // Binds the page (its palette first when it has one); stage + 1.
    virtual int32_t SetToStage(CTexturePage* page, int32_t stage) = 0;
    // The size of mip level 0; 0 when the page has no texture.
    virtual int32_t GetSize(CTexturePage* page, int32_t* width, int32_t* height) = 0;
};
