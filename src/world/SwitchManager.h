#pragma once
// The level's switches.

class CSwitchManager
{
public:
    CSwitchManager();
    ~CSwitchManager();
    CSwitchManager(const CSwitchManager&) = delete;
    CSwitchManager& operator=(const CSwitchManager&) = delete;
};
