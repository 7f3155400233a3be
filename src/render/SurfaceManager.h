#pragma once
// The surface table: the collision and effect settings of each surface id.

class CSurfaceManager
{
public:
    CSurfaceManager();
    ~CSurfaceManager();
    CSurfaceManager(const CSurfaceManager&) = delete;
    CSurfaceManager& operator=(const CSurfaceManager&) = delete;
};
