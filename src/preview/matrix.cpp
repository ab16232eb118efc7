/*
 * Builds and combines row-vector matrices, in which the fourth row holds the translation.
 */
#include "preview/matrix.h"

#include <cmath>

namespace velmora {

Matrix MatrixIdentity()
{
    return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
}

Matrix MatrixTranslation(float x, float y, float z)
{
    Matrix t = MatrixIdentity();
    t.m[3][0] = x;
    t.m[3][1] = y;
    t.m[3][2] = z;
    return t;
}

Matrix MatrixRotationZ(float angle)
{
    float c = std::cos(angle);
    float s = std::sin(angle);
    Matrix r = MatrixIdentity();
    // At a quarter turn c is 0 and s is 1, so the point (1, 0) goes to (0, 1).
    r.m[0][0] = c;
    r.m[0][1] = s;
    r.m[1][0] = -s;
    r.m[1][1] = c;
    return r;
}

Matrix MatrixMultiply(const Matrix& a, const Matrix& b)
{
    Matrix out{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a.m[i][k] * b.m[k][j];
            out.m[i][j] = sum;
        }
    return out;
}

Point2 TransformPoint(const Matrix& m, float x, float y)
{
    // Row 2 drops out because z is 0, and row 3 is added whole because w is 1.
    return {x * m.m[0][0] + y * m.m[1][0] + m.m[3][0], x * m.m[0][1] + y * m.m[1][1] + m.m[3][1]};
}

} // namespace velmora
