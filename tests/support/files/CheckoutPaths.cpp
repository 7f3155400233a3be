/*
 * Turns macros set by the build into functions tests can call.
 */
#include "support/files/CheckoutPaths.h"

const std::string& SourceDir()
{
    // Built on first call, so other files' static initialisers can use it.
    static const std::string dir = Q2_SOURCE_DIR;
    return dir;
}

const std::string& BinaryDir()
{
    static const std::string dir = Q2_BINARY_DIR;
    return dir;
}

bool EngineSanitized()
{
    return Q2_ENGINE_SANITIZED != 0;
}

bool EngineNDEBUG()
{
    return Q2_ENGINE_NDEBUG != 0;
}
