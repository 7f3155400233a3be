// The textures of a soldier's profile: the portrait the interface shows and
// the face his model wears.

#include "anim/AnimInstance.h"
#include "records/StatRecords.h"
#include "render/textures/TextureManager.h"
#include "render/textures/TexturePage.h"
#include "units/soldier/HLOGrunt.h"
#include "world/WorldGlobals.h"

namespace
{
// Texture manager options: a portrait page, and a face page of the
// character catalog with mipmaps.
constexpr uint32_t PROFILE_TEXTURE_OPTIONS = 1040;
constexpr uint32_t FACE_TEXTURE_OPTIONS = 17;
} // namespace

void CHLOGrunt::LoadProfileTextures()
{
    if (!profile || !g_pTextureManager)
        return;
    if (profile->profileTextureName[0] && !profile->profileTexture)
        profile->profileTexture =
            g_pTextureManager->AddTexture(profile->profileTextureName, PROFILE_TEXTURE_OPTIONS);
    // The face is the texture his skin is drawn with; a model without a
    // skin texture has no face to change.
    CAnimInstance* body = GetAnimInstance();
    CTexturePage* current = body ? body->GetTexture() : nullptr;
    if (!profile->faceTextureName[0] || !current)
        return;
    CTexturePage* face = g_pTextureManager->AddTexture(profile->faceTextureName, FACE_TEXTURE_OPTIONS);
    if (!face)
        return;
    if (face == current)
    {
        face->AddOptions(CTexturePage::OPTION_CHARACTER_CATALOG);
        g_pTextureManager->RemoveTexture(face);
        return;
    }
    // The model's own skin texture is shared with every soldier of the
    // model: only a face this soldier took before is released.
    if (body->m_pOverrideTexture)
        g_pTextureManager->RemoveTexture(body->m_pOverrideTexture);
    g_pTextureManager->EnsureLoaded(face);
    body->SetTexture(face);
}
