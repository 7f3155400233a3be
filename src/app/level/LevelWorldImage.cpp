/*
 * Fills the existing map sheet from an image file and, for a level without a script, works out
 * that file's name from the level's name. A missing file is passed over silently, while one that
 * exists but cannot be read is logged.
 */
#include "app/level/LevelWorldImage.h"

#include "Screens/ingame/MapViewScreens.h"
#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Core/files/Files.h"
#include "render/text/SpriteRender.h"
#include "render/textures/TextureManager.h"
#include "engine/EngineRoot.h"

#include <cstdio>
#include <cstring>

int32_t LoadWorldImage(const char* fileName)
{
    CSpriteRender* sheet = g_pMapImageSheet;
    if (!sheet || !fileName || !sheet->Read(fileName, 0))
        return 0;
    // The sheet's pages join the interface textures, which were loaded at
    // start-up: the new ones are loaded now.
    if (g_pBackdropTextureManager)
        g_pBackdropTextureManager->LoadPending(nullptr, 0);
    sheet->RecomputeUVs();
    return 1;
}

void loadLevelWorldImage(const char* levelName)
{
    const char* base = GetFileNamePart(levelName ? levelName : "");
    const char* dot = std::strrchr(base, '.');
    // Cuts the extension: "Town.env" has length 4 and gives "GWTown.img". An empty name, or one
    // too long for the buffer, ends the search.
    const int32_t length = int32_t(dot ? dot - base : int32_t(std::strlen(base)));
    char fileName[64];
    if (length <= 0 ||
        std::snprintf(fileName, sizeof(fileName), "GW%.*s.img", length, base) >= int(sizeof(fileName)))
        return;
    if (!FileExists(fileName))
        return;
    if (!LoadWorldImage(fileName))
    {
        LogWarning("loadLevelWorldImage", "%s cannot be read: the level has no map", fileName);
        return;
    }
    CMapViewScreen::SetMapImage(0);
}
