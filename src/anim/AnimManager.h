#pragma once
// The animation caches: skeletal animations and key animations by name.

class CAnimManager
{
public:
    CAnimManager();
    ~CAnimManager();
    CAnimManager(const CAnimManager&) = delete;
    CAnimManager& operator=(const CAnimManager&) = delete;
};

class CTmKeyAnimManager
{
public:
    CTmKeyAnimManager();
    ~CTmKeyAnimManager();
    CTmKeyAnimManager(const CTmKeyAnimManager&) = delete;
    CTmKeyAnimManager& operator=(const CTmKeyAnimManager&) = delete;
};
