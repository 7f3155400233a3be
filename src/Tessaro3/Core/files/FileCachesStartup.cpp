/*
 * Builds the filing mode from command-line options and starts the filing system with it.
 */
#include "Tessaro3/Core/files/FileCachesStartup.h"

#include "Tessaro3/Core/Options.h"
#include "Tessaro3/Core/files/FilingSystem.h"

void InitialiseFileCaches()
{
    uint32_t mode = 0;
    if (IsOptionSet('a'))
    {
        mode |= FILEMODE_TREE_COPY;
        if (GetOptionValue('a') == 'h')
            mode |= FILEMODE_TREE_COPY_FLAT;
    }
    if (IsOptionSet('c'))
        mode |= FILEMODE_BUILD;
    if (IsOptionSet('d'))
        mode |= FILEMODE_READ_CATALOGS;
    // Tested after 'd', so 'e' wins when both options are given.
    if (IsOptionSet('e'))
        mode &= ~FILEMODE_READ_CATALOGS;
    if (IsOptionSet('l'))
        mode |= FILEMODE_LOG;
    InitialiseFileCachesMode(mode);
}
