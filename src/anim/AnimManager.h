#pragma once
// The caches of skeletal and key-frame animations.

#include <cstdint>

class CAnimManager
{
public:
    CAnimManager();
    virtual ~CAnimManager();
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
