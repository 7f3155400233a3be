#pragma once
// What the stand-in reports as adapters. By default every video display is one
// adapter with a fixed capability profile (four textures, temporary-register
// arguments, cube maps, depth bias, vertex and table fog, vertex shaders 1.1
// with 96 constants, pixel shaders 1.4) and a neutral identity, offering the
// game's standard resolutions in 16 and 32 bits besides the desktop's own.
// Tests select other profiles to reach the other feature bits and adapter rules.

#include "platform/d3d9/D3D9.h"

struct D3D9AdapterProfile
{
    enum
    {
        MAX_MODES = 128,
        MAX_FORMATS = 16,
    };

    D3DADAPTER_IDENTIFIER9 identifier;
    D3DDISPLAYMODE desktop;
    D3DCAPS9 caps;
    // Display modes of every format, in the order the adapter lists them.
    D3DDISPLAYMODE modes[MAX_MODES];
    uint32_t modeCount;
    // Formats the device accepts as depth-stencil surfaces, as textures and
    // as display (back buffer) formats.
    D3DFORMAT depthFormats[MAX_FORMATS];
    uint32_t depthFormatCount;
    D3DFORMAT textureFormats[MAX_FORMATS];
    uint32_t textureFormatCount;
    D3DFORMAT displayFormats[MAX_FORMATS];
    uint32_t displayFormatCount;
    // Depth formats with stencil only match 32-bit display formats (cards of
    // the period that could not mix depths).
    int32_t stencilNeeds32Bit;
    // CreateDevice fails on this adapter (a card that lists but will not start).
    int32_t failCreateDevice;
};

// The default profile for a display (its desktop mode and modes merged in).
void D3D9DefaultAdapterProfile(D3D9AdapterProfile* out, int32_t displayIndex);
// The next Direct3DCreate9 lists exactly these adapters (copied); null or 0
// goes back to the default of one adapter per display.
void D3D9UseAdapterProfiles(const D3D9AdapterProfile* profiles, uint32_t count);
// Adds a mode to a profile when there is room and it is not listed already.
void D3D9AddProfileMode(D3D9AdapterProfile* profile, uint32_t width, uint32_t height, uint32_t refresh,
                        D3DFORMAT format);

// A window mode change as the window system reports it: every device on the
// window reports itself lost (not reset) so that the game resets it.
void D3D9ReportWindowModeChange(HWND window);
