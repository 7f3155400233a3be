#pragma once
// The basic value types shared by the device layer and the maths functions.

struct D3DVECTOR
{
    float x, y, z;
};
static_assert(sizeof(D3DVECTOR) == 12);

// Row-major 4x4: element _RC (row R, column C) is m[R-1][C-1]; points are row
// vectors and the translation sits in the fourth row.
struct D3DMATRIX
{
    union
    {
        struct
        {
            float _11, _12, _13, _14;
            float _21, _22, _23, _24;
            float _31, _32, _33, _34;
            float _41, _42, _43, _44;
        };
        float m[4][4];
    };
};
static_assert(sizeof(D3DMATRIX) == 64);
