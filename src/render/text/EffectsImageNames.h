#pragma once
// The image names of the effects sprite sheet ("Effects.img"): the names the
// surface table's impact bursts give their images by, each with its sprite id.

struct IdNameEntry;

// Ended by the entry whose name is null.
extern const IdNameEntry g_EffectsImageNames[];
