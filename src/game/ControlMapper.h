#pragma once
// The mapping of keys and buttons to game controls.

#include <cstdint>

void CreateControlMapper();
void DestroyControlMapper();

class CControlMapper
{
public:
    static int32_t LoadKeyFile(const char* fileName, int32_t mode);
    static int32_t SaveKeyFile(const char* fileName, int32_t mode);
};
