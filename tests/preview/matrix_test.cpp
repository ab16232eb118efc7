/*
 * Checks the matrix helpers that place a frame: translation, rotation about z and their product,
 * applied to points. Points are multiplied from the left, so a product reads in the order its
 * steps happen, and swapping factors changes the result.
 */
#include "preview/matrix.h"

#include <gtest/gtest.h>

#include <numbers>

namespace velmora {
namespace {

constexpr float kQuarterTurn = std::numbers::pi_v<float> / 2;

void ExpectPoint(const Point2& p, float x, float y)
{
    EXPECT_NEAR(p.x, x, 1e-4f);
    EXPECT_NEAR(p.y, y, 1e-4f);
}

TEST(MatrixTest, ProductAppliesItsLeftFactorFirst)
{
    Matrix moveThenTurn =
        MatrixMultiply(MatrixTranslation(10, 0, 0), MatrixRotationZ(kQuarterTurn));
    Matrix turnThenMove =
        MatrixMultiply(MatrixRotationZ(kQuarterTurn), MatrixTranslation(10, 0, 0));
    // The origin moves to (10, 0) and is then turned to (0, 10). In the other order (1, 0) turns
    // to (0, 1) and moves to (10, 1).
    ExpectPoint(TransformPoint(moveThenTurn, 0, 0), 0, 10);
    ExpectPoint(TransformPoint(turnThenMove, 0, 0), 10, 0);
    ExpectPoint(TransformPoint(turnThenMove, 1, 0), 10, 1);
}

TEST(MatrixTest, RotationAboutTheFrameCentreKeepsTheCentre)
{
    // A 32 x 40 frame turned a quarter about its centre, then placed at (5, 7).
    Matrix t = MatrixMultiply(
        MatrixMultiply(MatrixTranslation(-16, -20, 0), MatrixRotationZ(kQuarterTurn)),
        MatrixTranslation(5 + 16, 7 + 20, 0));
    ExpectPoint(TransformPoint(t, 16, 20), 21, 27);
    // (0, 0) becomes (-16, -20), turns to (20, -16) and lands at (41, 11) after adding (21, 27).
    ExpectPoint(TransformPoint(t, 0, 0), 41, 11);
    ExpectPoint(TransformPoint(t, 32, 40), 1, 43);
}

TEST(MatrixTest, UnturnedFrameTransformIsAPureTranslation)
{
    Matrix t = MatrixMultiply(
        MatrixMultiply(MatrixTranslation(-16, -20, 0), MatrixRotationZ(0 * 0.017453292f)),
        MatrixTranslation(3 + 16, 4 + 20, 0));
    Matrix expected = MatrixTranslation(3, 4, 0);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_FLOAT_EQ(t.m[i][j], expected.m[i][j]) << i << "," << j;
}

} // namespace
} // namespace velmora
