#pragma once
// The render modes every drawing path selects with CRenderDevice::SetRenderMode
// before it draws, named for what each sets up. The numbers are the ones data
// files and level scripts store, so they never change.

#include <cstdint>

enum RenderMode : int32_t
{
    RENDERMODE_NONE = 0,
    // One texture stage.
    RENDERMODE_TEXTURE_ALPHA = 1,          // texture x diffuse, the texture's alpha, blended
    RENDERMODE_OPAQUE_ALPHA = 2,           // texture x diffuse, alpha stage off
    RENDERMODE_MODULATE = 3,               // texture x diffuse in colour and alpha, blended
    RENDERMODE_ADDITIVE_TEXTURE_ALPHA = 4, // as 1, added onto the frame
    RENDERMODE_DARKEN = 5,                 // frame x (1 - source colour)
    RENDERMODE_TEXTURE_ONLY = 6,           // the texture alone, no diffuse
    RENDERMODE_DIFFUSE_SPECULAR = 7,       // diffuse colour, texture x diffuse alpha, specular on
    RENDERMODE_STENCIL_MARK = 8,           // writes stencil 1, no colour or depth
    RENDERMODE_SHADOW_VOLUME_FRONT = 9,    // front faces raise the stencil
    RENDERMODE_SHADOW_VOLUME_BACK = 10,    // back faces lower the stencil (after 9)
    RENDERMODE_DIFFUSE_TEXTURE_ALPHA = 11, // diffuse colour, texture alpha
    RENDERMODE_ADDITIVE = 12,              // as 3, added onto the frame
    RENDERMODE_ADDITIVE_DIFFUSE = 13,      // diffuse colour, texture x diffuse alpha, added
    // Two or three texture stages.
    RENDERMODE_TWO_TEXTURE_MODULATE = 14,      // second texture x first, second texture's alpha
    RENDERMODE_TWO_TEXTURE_COMPLEMENT = 15,    // as 14 with both textures' colours inverted
    RENDERMODE_TWO_TEXTURE_DIFFUSE_BLEND = 16, // second texture over the first by diffuse alpha
    RENDERMODE_TWO_TEXTURE_ADD = 17,           // second texture added to the first
    RENDERMODE_TWO_TEXTURE_FACTOR_LIT = 18,    // textures blended by factor alpha, then x diffuse
    RENDERMODE_TWO_TEXTURE_LIT = 19,           // both textures x diffuse
    RENDERMODE_TWO_TEXTURE_MODULATE2X = 20,    // second texture x 2, tinted by the factor
    RENDERMODE_TWO_TEXTURE_ADD_LIT = 21,       // first + second texture, then x diffuse
    RENDERMODE_TWO_TEXTURE_SUBTRACT_LIT = 22,  // second - first texture, then x diffuse
    RENDERMODE_TWO_TEXTURE_FACTOR_BLEND = 23,  // textures blended by factor alpha
    RENDERMODE_KEEP_STAGES = 24,               // the common states only
    RENDERMODE_FACTOR_MODULATE = 25,           // as 3, tinted by the factor (mode 3 without it)
    RENDERMODE_ADDITIVE_FACTOR_MODULATE = 26,  // as 12, tinted by the factor
    RENDERMODE_DIFFUSE_THEN_TEXTURE = 27,      // diffuse, then x the second stage's texture
    RENDERMODE_TWO_LAYER_SCROLL = 28,          // two layers with the animated texture matrices
    RENDERMODE_FACTOR_BLEND_DIFFUSE = 29,      // texture and diffuse blended by factor alpha
    RENDERMODE_SHADER = 30,                    // the dot3 shader path: shaders stay bound
    RENDERMODE_COUNT = 31,
};
