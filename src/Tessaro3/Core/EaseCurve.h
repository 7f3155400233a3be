#pragma once
// The envelope that eases a value in and out over a normalised time: it rises
// smoothly from 0 to 1, holds 1, and falls smoothly back to 0 at t = 1. Each
// ease is constant acceleration, constant speed, then constant deceleration,
// the shares of the first and last given per ease.

struct EaseCurve
{
    float easeInEnd = 0.4f;
    float easeOutStart = 0.6f;
    float easeInAccel = 0.3f;
    float easeInDecel = 0.3f;
    float easeOutAccel = 0.3f;
    float easeOutDecel = 0.3f;

    float Evaluate(float t) const;
};
