/*
 * Declares a class that can be made but not copied.
 */
#pragma once
// The level's regions.

class CRegionManager
{
public:
    CRegionManager();
    ~CRegionManager();
    CRegionManager(const CRegionManager&) = delete;
    CRegionManager& operator=(const CRegionManager&) = delete;
};
