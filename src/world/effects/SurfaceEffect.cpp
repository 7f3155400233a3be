// The impact burst of a surface: its particles belong to the world's particle
// system, so the burst is thrown from here.

#include "Tessaro3/Base/Random.h"
#include "render/textures/SurfaceManager.h"
#include "world/effects/ParticleSystem.h"

#include <cmath>

namespace
{
constexpr float DEGREES_TO_RADIANS = float(M_PI) / 180.0f;
constexpr uint32_t LONG_LIVED_LIFETIME_FACTOR = 13;
} // namespace

void CSurfaceEffect::Spawn(const FVEC3& position, const FVEC3& direction, int32_t) const
{
    CParticleSystem* system = g_pParticleSystem;
    if (!system || m_ImageCount <= 0)
        return;
    // Equal bounds skip the random call, which would otherwise get a range of 0.
    int32_t count =
        m_MinCount == m_MaxCount ? m_MinCount : m_MinCount + RandomIntBelow(m_MaxCount - m_MinCount);
    FVEC3 angles;
    GetDirectionAngles(direction, angles);
    // Caps the random index even if the stored count is larger; one index picks both image and
    // colour.
    const int32_t images = m_ImageCount < MAX_IMAGES ? m_ImageCount : int32_t(MAX_IMAGES);
    // Frames are stored relative to this: with first frame 30, image 34 becomes 4.
    const int32_t firstFrame = system->GetTypeDef(PT_SURFACECHUNK).firstFrame;
    for (; count > 0; --count)
    {
        CParticle* p = system->Spawn(position, PT_SURFACECHUNK, nullptr);
        // A refused particle ends the whole burst; those already thrown stay.
        if (!p)
            return;
        const int32_t j = RandomIntBelow(images);
        // An image the sheet does not name keeps the type's own sprite.
        if (m_ImageIds[j] >= 0)
            p->m_Sprite.frame = float(m_ImageIds[j] - firstFrame);
        FVEC3 turned = angles;
        turned.x += RandomFloatRange(-45.0f, 45.0f);
        turned.y += RandomFloatRange(-45.0f, 45.0f);
        DirectionFromAngles(turned, p->m_Direction);
        // Doubling the angle gives about m_SpeedStraight when turned.x is 0 or 90 degrees and
        // m_Speed45 at 45; 30 degrees lands halfway.
        p->m_Speed = m_Speed45 +
                     (m_SpeedStraight - m_Speed45) * std::fabs(FastCos(2.0f * turned.x * DEGREES_TO_RADIANS));
        p->SetSize(RandomFloatRange(m_SizeLow, m_SizeHigh));
        p->SetColour(m_ImageColours[j]);
        // Bit 0x2 wins when both are set, so the ballistic flags are not added here.
        if (m_Flags & 0x2)
        {
            p->SetLifetime(p->m_Lifetime * LONG_LIVED_LIFETIME_FACTOR);
            p->m_Flags |= PF_FLUTTERING;
        }
        else if (m_Flags & 0x1)
            p->m_Flags |= PF_BALLISTIC | PF_MOVING;
    }
}
