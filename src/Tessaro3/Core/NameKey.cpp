#include "Tessaro3/Core/NameKey.h"

#include "Tessaro3/Core/Hashes.h"

uint32_t GetNameKey(const char* name)
{
    return HashStringNoCase(name ? name : "");
}
