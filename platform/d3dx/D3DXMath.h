#pragma once
// The matrix, vector and quaternion helpers of the D3DX maths library, written
// to its left-handed, row-vector conventions. Each returns its output pointer
// (null where stated) and accepts an output that aliases an input.

#include "platform/d3d9/D3D9Types.h"

struct D3DXVECTOR3 : D3DVECTOR
{
    D3DXVECTOR3() = default;
    constexpr D3DXVECTOR3(float xIn, float yIn, float zIn) : D3DVECTOR{xIn, yIn, zIn} {}
};
static_assert(sizeof(D3DXVECTOR3) == 12);

struct D3DXMATRIX : D3DMATRIX
{
};
static_assert(sizeof(D3DXMATRIX) == 64);

struct D3DXQUATERNION
{
    float x, y, z, w;
};
static_assert(sizeof(D3DXQUATERNION) == 16);

// out = m1 x m2: the transform of m1 followed by that of m2.
D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* m1, const D3DXMATRIX* m2);
// Null (out untouched) when m is singular; the determinant goes to determinant when given.
D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* m);
D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                               const D3DXVECTOR3* up);
D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovY, float aspect, float zNear, float zFar);
// Rotation and scale of m only: (x, y, z, 0) x m.
D3DXVECTOR3* D3DXVec3TransformNormal(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m);
// Along the shorter arc between q1 and q2.
D3DXQUATERNION* D3DXQuaternionSlerp(D3DXQUATERNION* out, const D3DXQUATERNION* q1, const D3DXQUATERNION* q2,
                                    float t);
// The rotation q1 followed by q2 (the product q2 q1).
D3DXQUATERNION* D3DXQuaternionMultiply(D3DXQUATERNION* out, const D3DXQUATERNION* q1,
                                       const D3DXQUATERNION* q2);
