#include "Tessaro3/Core/memory/FastAllocator.h"

#include "Tessaro3/Base/TextScan.h"

#include <cstring>

void FastAllocatorReadPoolSize(char** cursor, const char* poolName, int32_t* count)
{
    // Pool names are short; a longer word can only be some other pool's line.
    char word[31];
    ReadKeywordStringN(cursor, nullptr, word, int32_t(sizeof(word)));
    if (strcmp(word, poolName) == 0 || strcmp(word, "UNKNOWN_RELEASE") == 0)
        sscanf1(cursor, "%d", count);
}
