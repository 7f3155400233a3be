#pragma once
// Element-by-element comparison of a 4x4 matrix (any type with m[4][4]: the
// engine's _MATRIX, D3DMATRIX, D3DXMATRIX) with sixteen values in row order.

#include <gtest/gtest.h>

template <class Matrix>
void ExpectMatrixNear(const Matrix& actual, const float (&expected)[16], float tolerance = 1e-5f)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.m[i / 4][i % 4], expected[i], tolerance)
            << "element [" << i / 4 << "][" << i % 4 << "]";
}
