#pragma once
// An offline DirectSound device for one test: nothing plays by itself, the
// test mixes the device's output with Mix.

#include "platform/dsound/DSound.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

class OfflineSoundDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DirectSoundSetOffline(1);
        ASSERT_EQ(DirectSoundCreate8(nullptr, &device, nullptr), DS_OK);
    }
    void TearDown() override
    {
        if (device)
            device->Release();
        DirectSoundSetOffline(0);
    }

    // The next frames of the device's stereo output.
    std::vector<int16_t> Mix(uint32_t frames)
    {
        std::vector<int16_t> out(frames * 2);
        device->Mix(out.data(), frames);
        return out;
    }

    IDirectSound8* device = nullptr;
};
