#pragma once
// A vertex-animated mesh of an object definition.

#include <cstdint>

class CFileCache2;

class CVAnimObject
{
public:
    int32_t Read(CFileCache2* file);
};
