#pragma once
// The profile menu's services to the profile records.

#include <cstdint>

class CProfileMenu
{
public:
    // A new profile id.
    static uint32_t MakeProfileId();
    // 1 when at least one stored profile exists.
    static int32_t ListProfiles();
};
