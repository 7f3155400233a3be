#include "support/files/CheckoutPaths.h"

const std::string& SourceDir()
{
    static const std::string dir = Q2_SOURCE_DIR;
    return dir;
}

const std::string& BinaryDir()
{
    static const std::string dir = Q2_BINARY_DIR;
    return dir;
}
