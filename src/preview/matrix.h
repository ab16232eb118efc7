// The 4 x 4 matrices of the sprite transform. Points are row vectors (point x matrix), so in
// Multiply(a, b) the transform a is applied first.
#pragma once

namespace velmora {

struct Matrix
{
    float m[4][4];
};

struct Point2
{
    float x = 0;
    float y = 0;
};

Matrix MatrixIdentity();
Matrix MatrixTranslation(float x, float y, float z);
// Turns counter-clockwise in a y-up frame, clockwise on screen (y down); angle in radians.
Matrix MatrixRotationZ(float angle);
Matrix MatrixMultiply(const Matrix& a, const Matrix& b);

// The point (x, y, 0, 1) through m.
Point2 TransformPoint(const Matrix& m, float x, float y);

} // namespace velmora
