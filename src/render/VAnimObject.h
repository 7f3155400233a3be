#pragma once
// A vertex-animated mesh of an object definition.

#include <cstdint>

class CFileCache2;

class CVAnimObject
{
public:
    int32_t Read(CFileCache2* file);
    void GetCounts(int32_t* frames, int32_t* vertices, int32_t* buffers) const;
};
