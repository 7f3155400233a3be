/*
 * Hashes a name without regard to case; null counts as empty.
 */
#include "Tessaro3/Core/NameKey.h"

#include "Tessaro3/Base/Hashes.h"

uint32_t GetNameKey(const char* name)
{
    return HashStringNoCase(name ? name : "");
}
