// Volume and pan of the playing channels: computed here on the software path
// (every channel of our device, whose buffers have no 3-D stage), or handed to
// DirectSound's 3-D buffers with a minimum distance chosen so that its
// inverse-distance law gives the attenuation of the channel's rolloff mode.

#include "sound/SoundManager.h"

#include "platform/dsound/DSound.h"

#include <cmath>

namespace
{
constexpr float kPi = 3.14159265358979f;
constexpr float kLogRange = 30.6227766f; // 10^1.5 - 1: the logarithmic curves reach -30 dB at the far end

float Distance(const FVEC3& a, const FVEC3& b)
{
    float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

int32_t ClampVolume(float v)
{
    // The negated test also catches NaN, which fails every comparison, so it becomes silence
    // instead of reaching the integer cast. The result is in hundredths of a decibel.
    if (!(v > -10000.0f))
        return -10000;
    return v > 0.0f ? 0 : int32_t(v);
}

// DirectSound's minimum distance that makes its law give h decibels at d.
float MinimumDistanceFor(float d, float h)
{
    // The inverse law loses about 6 dB per doubling of distance, so -30 dB is five doublings and
    // gives d / 32. With h = 0 the result is d itself, which means full volume.
    return d / std::pow(2.0f, -h / 6.0f);
}
} // namespace

// Scales the logarithmic curve so that value / min * (max - min) equals kLogRange at the far end.
// Distances 100 and 1100 give about 3.06. Equal distances would divide by zero and take the upper
// limit instead.
float ComputeRolloffValue(float minDistance, float maxDistance)
{
    if (maxDistance == minDistance)
        return 1000.0f;
    float value = minDistance / (maxDistance - minDistance) * kLogRange;
    return value < 0.1f ? 0.1f : (value > 1000.0f ? 1000.0f : value);
}

uint32_t CSoundManager::NearestListener(const FVEC3& point) const
{
    if (listenerCount <= 1)
        return 0;
    uint32_t best = 0;
    float bestDistance = 0.0f;
    for (uint32_t i = 0; i < listenerCount && i < MAX_SOUND_LISTENERS; ++i)
    {
        FVEC3 d = point - listeners[i].position;
        float squared = d.x * d.x + d.y * d.y + d.z * d.z;
        // Squared distances order the same way as real ones, so no root is needed. The strict
        // comparison leaves a tie with the lower index.
        if (i == 0 || squared < bestDistance)
            best = i, bestDistance = squared;
    }
    return best;
}

// Returns 0, with the buffer untouched, when a channel in modes 0 to 2 is beyond its range;
// UpdateVolume then stops it. Otherwise volume and pan are set and 1 is returned.
int32_t CSoundManager::SoftwareVolumePan(SoundChannel* channel)
{
    const bool isMusicChannel = channelCount > 0 && channel == &channels[0];
    float c = effectsVolume * masterFade;
    // On this path the music volume applies only to channel 0, and only while it is unpositioned;
    // other channels use the effects volume whatever their flag says.
    if (isMusicChannel && !(channel->flags & CHANNEL_POSITIONED))
        c = ((channel->flags & CHANNEL_MUSIC_VOLUME) ? musicVolume : effectsVolume) * masterFade;
    float e = 1.0f;
    int32_t pan = 0;
    if (channel->flags & CHANNEL_POSITIONED)
    {
        const SoundListener& listener = listeners[NearestListener(channel->position)];
        const float d = Distance(channel->position, listener.position);
        const float min = channel->minDistance;
        // Mode 0 ignores the channel's own maximum and ends at 50 times the minimum.
        const float max = channel->rolloffMode == 0 ? min * 50.0f : channel->maxDistance;
        const float span = max - min;
        switch (channel->rolloffMode)
        {
        case 0:
        case 1:
        case 2:
            // With min 100, max 500 and d 300, modes 0 and 1 give 0.5 and mode 2 gives 0.25. The
            // span test must come before the divisions, because equal distances make the span
            // zero.
            if (d < min)
                e = 1.0f;
            else if (d > max)
                return 0;
            else if (span <= 0.0f)
                e = 1.0f; // min = max: the sound is at full volume right up to its edge
            else if (channel->rolloffMode == 2)
                e = (d - max) * (d - max) / (span * span);
            else
                e = 1.0f - (d - min) / span;
            break;
        default:
        {
            // Rings: quiet at the centre, loudest at max - min, fading out over
            // the last min units and silent beyond max.
            const float a = span;
            // With min 100 and max 500 the peak lies at 400: d 450 gives 0.5, while d 200 gives
            // 0.5 in mode 3 and 0.25 in the squared case. Testing d >= a first also keeps a zero a
            // out of the divisions below.
            if (d >= a)
                e = min == 0.0f ? 1.0f : 1.0f - (d - a) / min;
            else if (channel->rolloffMode == 3)
                e = d / a;
            else
                e = d * d / (a * a);
            // Outside the ring the gain is zero but the function still returns 1, so the channel
            // keeps playing and can be heard again on re-entry.
            if (d > max || e < 0.0f)
                e = 0.0f;
            break;
        }
        }
        float dx = channel->position.x - listener.position.x;
        float dz = channel->position.z - listener.position.z;
        // The bearing is in degrees, 0 along +z and 90 along +x; height plays no part in it.
        float bearing = (dx == 0.0f && dz == 0.0f) ? 0.0f : std::atan2(dx, dz) * 180.0f / kPi;
        if (bearing < 0.0f)
            bearing += 360.0f;
        float relative = bearing - listener.angles.y;
        // Wraps the difference into -180 to 180: bearing 350 against a listener angle of 10 gives
        // 340, then -20.
        relative = std::fmod(relative, 360.0f);
        if (relative > 180.0f)
            relative -= 360.0f;
        else if (relative < -180.0f)
            relative += 360.0f;
        float lateral = d * std::sin(relative * kPi / 180.0f);
        // The limit of 2000 keeps the pan within 6000 either way, short of DirectSound's full
        // 10000.
        lateral = lateral < -2000.0f ? -2000.0f : (lateral > 2000.0f ? 2000.0f : lateral);
        pan = int32_t(lateral * 3.0f);
    }
    float f = e * channel->volume * c;
    // Gain maps linearly to hundredths of a decibel: 0.5 gives -1500. A tiny gain still gives only
    // about -3000, so exact zero needs its own case to be silent.
    int32_t volume = f == 0.0f ? DSBVOLUME_MIN : ClampVolume((1.0f - f) * -3000.0f);
    channel->buffer->SetVolume(volume);
    channel->buffer->SetPan(pan);
    return 1;
}

// Settings are deferred, so they take effect together once committed. A return of 0 asks
// UpdateVolume to stop the channel: modes 1 and 2 out of range, or a ring at distance zero.
int32_t CSoundManager::Set3DParameters(SoundChannel* channel)
{
    IDirectSound3DBuffer* b = channel->buffer3D;
    if (!b)
        return 1;
    const uint32_t nearest = NearestListener(channel->position);
    const SoundListener& listener = listeners[nearest];
    if (!(channel->flags & CHANNEL_POSITIONED))
    {
        b->SetPosition(listener.position.x * 0.01f, listener.position.y * 0.01f, listener.position.z * 0.01f,
                       DS3D_DEFERRED);
        b->SetVelocity(0, 0, 0, DS3D_DEFERRED);
        b->SetMaxDistance(25.0f, DS3D_DEFERRED);
        // This pair is already in the buffer's units, unlike the world distances below, which are
        // scaled by 0.01.
        b->SetMinDistance(20.0f, DS3D_DEFERRED);
        return 1;
    }
    if (listenerCount > 1)
    {
        // The device has one listener, placed at listeners[0], so the offset from the nearest
        // listener is carried over to it. A sound at x 1050 near a listener at 1000 plays at x 50
        // when listener 0 is at 0.
        FVEC3 p = channel->position - listener.position + listeners[0].position;
        b->SetPosition(p.x * 0.01f, p.y * 0.01f, p.z * 0.01f, DS3D_DEFERRED);
        b->SetVelocity(0, 0, 0, DS3D_DEFERRED);
    }
    else
    {
        b->SetPosition(channel->position.x * 0.01f, channel->position.y * 0.01f, channel->position.z * 0.01f,
                       DS3D_DEFERRED);
        b->SetVelocity(channel->velocity.x * 0.01f, channel->velocity.y * 0.01f, channel->velocity.z * 0.01f,
                       DS3D_DEFERRED);
    }
    const float d = Distance(channel->position, listener.position);
    const float min = channel->minDistance;
    const float r = channel->rolloffValue;
    float minimum = min;
    float maximum;
    switch (channel->rolloffMode)
    {
    case 0:
        maximum = std::fmin(min * 50.0f, SOUND_MAX_3D_DISTANCE);
        break;
    case 1:
    case 2:
    {
        // The limit is written back to the channel, so later calls see the reduced distance too.
        if (channel->maxDistance > SOUND_MAX_3D_DISTANCE)
            channel->maxDistance = SOUND_MAX_3D_DISTANCE;
        const float max = channel->maxDistance;
        // The second test keeps a sound inside its minimum distance playing even when the limit
        // above has pushed max below min.
        if (d > max && d > min)
            return 0;
        if (d > min)
        {
            // Mode 1 falls linearly in decibels: min 100, max 500 and d 300 give -15 dB, hence a
            // minimum distance of about 53. Mode 2 follows the logarithmic curve, reaching -30 dB
            // at max when r is an unclamped result of ComputeRolloffValue.
            float h = 0.0f;
            if (channel->rolloffMode == 1)
                h = max == min ? 0.0f : (d - min) / (max - min) * -30.0f;
            else if (min > 0.0f)
                h = std::log10(r / min * (d - min) + 1.0f) * -20.0f;
            minimum = MinimumDistanceFor(d, h);
        }
        maximum = max;
        break;
    }
    default:
    {
        const float max = channel->maxDistance;
        const float a = max - min;
        // With min 100 and max 500, d 450 lies halfway down the outer slope and gives -15 dB.
        // Inside the peak, mode 4 uses the distance left to it, max - d - min, so attenuation
        // shrinks to 0 dB there.
        float h;
        if (d == 0.0f)
            return 0;
        if (d > max)
            h = -100.0f; // past the outer edge of the ring: silent, never loud again
        else if (d >= a)
            h = min == 0.0f ? 0.0f : (d - a) / min * -30.0f;
        else if (channel->rolloffMode == 4)
            h = min > 0.0f ? std::log10((max - d - min) * r / min + 1.0f) * -20.0f : 0.0f;
        else
            h = max == min ? 0.0f : (1.0f - d / a) * -30.0f;
        minimum = MinimumDistanceFor(d, h);
        // The maximum is never set below the computed minimum.
        maximum = std::fmax(max, minimum);
        break;
    }
    }
    b->SetMinDistance(minimum * 0.01f, DS3D_DEFERRED);
    b->SetMaxDistance(maximum * 0.01f, DS3D_DEFERRED);
    return 1;
}

void CSoundManager::UpdateVolume(SoundChannel* channel)
{
    if (!channel || !(channel->flags & CHANNEL_ACTIVE) || !channel->buffer)
        return;
    if (!channel->buffer3D)
    {
        if (!SoftwareVolumePan(channel))
            StopChannel(channel);
        return;
    }
    // A stopping channel skips the 3-D update, so it cannot be stopped again from here, but its
    // volume is still refreshed.
    if (!(channel->flags & CHANNEL_STOPPING) && !Set3DParameters(channel))
    {
        StopChannel(channel);
        return;
    }
    float v = ((channel->flags & CHANNEL_MUSIC_VOLUME) ? musicVolume : effectsVolume) * channel->volume *
              masterFade;
    // Distance is left to the 3-D stage, so v holds only the volume settings. A v of 1 gives -500,
    // 0.5 gives -1000, and 0.05 or less reaches the -10000 floor; zero is handled first because it
    // would divide.
    channel->buffer->SetVolume(v == 0.0f ? DSBVOLUME_MIN : ClampVolume(-500.0f / v));
}

// Only listeners[0] drives the device, which is why Set3DParameters moves sounds heard by other
// listeners into its frame.
void CSoundManager::UpdateListener3D()
{
    if (!listener3D)
        return;
    const SoundListener& l = listeners[0];
    listener3D->SetPosition(l.position.x * 0.01f, l.position.y * 0.01f, l.position.z * 0.01f, DS3D_DEFERRED);
    listener3D->SetVelocity(0, 0, 0, DS3D_DEFERRED);
    // Row-vector rotations as Direct3D composes them: about Z by angle 2, then
    // about X by angle 0, then about Y by angle 1.
    auto rz = [](float a, float m[3][3])
    {
        float c = std::cos(a), s = std::sin(a);
        float r[3][3] = {{c, s, 0}, {-s, c, 0}, {0, 0, 1}};
        std::copy(&r[0][0], &r[0][0] + 9, &m[0][0]);
    };
    auto rx = [](float a, float m[3][3])
    {
        float c = std::cos(a), s = std::sin(a);
        float r[3][3] = {{1, 0, 0}, {0, c, s}, {0, -s, c}};
        std::copy(&r[0][0], &r[0][0] + 9, &m[0][0]);
    };
    auto ry = [](float a, float m[3][3])
    {
        float c = std::cos(a), s = std::sin(a);
        float r[3][3] = {{c, 0, -s}, {0, 1, 0}, {s, 0, c}};
        std::copy(&r[0][0], &r[0][0] + 9, &m[0][0]);
    };
    auto multiply = [](const float a[3][3], const float b[3][3], float out[3][3])
    {
        // The output is written while the inputs are still being read, so it must not be the same
        // array as either; hence the separate zx and m.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                out[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    };
    // Listener angles are in degrees, while the sine and cosine calls take radians.
    const float toRadians = kPi / 180.0f;
    float z[3][3], x[3][3], y[3][3], zx[3][3], m[3][3];
    rz(l.angles.z * toRadians, z);
    rx(l.angles.x * toRadians, x);
    ry(l.angles.y * toRadians, y);
    multiply(z, x, zx);
    multiply(zx, y, m);
    listener3D->SetOrientation(m[0][2], m[1][2], m[2][2], m[0][1], m[1][1], m[2][1], DS3D_DEFERRED);
}
