// Profile files: the input is the file's bytes. An accepted record is copied,
// compared and its name turned to UTF-8, as the profile screens do.

#include "FuzzLog.h"
#include "app/ProfileSettings.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SilenceFuzzLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CProfileSettings profile;
    if (!ReadProfileImage(data, size, profile))
        return 0;
    CProfileSettings copy;
    copy.CopyFrom(profile);
    volatile int32_t differs = copy.Differs(profile);
    char name[64];
    ProfileNameToUtf8(profile.m_Name, name, sizeof name);
    uint8_t again[PROFILE_FILE_SIZE];
    WriteProfileImage(profile, profile.m_ProfileId, again);
    return differs == 42 ? 1 : 0;
}
