// The screen-fit components' arithmetic: the fit factor by mode, the projection it makes, the scaler's
// stretch by mode and the edge anchor's nine points.

#include "Scripts/Engine/Math/Matrix4x4.h"
#include "Scripts/Game/Fit/ScreenFit.h"

#include <gtest/gtest.h>

namespace
{
using FarmGame::ScreenEdgeAnchor;
using FarmGame::ScreenFitCamera;
using FarmGame::ScreenFitScaler;
using VornaEngine::Vector2;
using VornaEngine::Vector3;

// In mode 0 the side that differs more from the reference is found in pixels, not by ratio. For
// 1060x740 against 960x640 both sides differ by 100, so it is a tie and the height decides,
// although the ratios 1.104 and 1.156 are unequal. Mode 1 uses the height and mode 2 the width. A
// reference side of 0 on the side used gives 1.0 instead of a division by zero.
TEST(ScreenFit, FactorByMode)
{
    const struct
    {
        int32_t mode;
        float width, height, refWidth, refHeight;
        float factor;
    } cases[] = {
        {0, 1136, 640, 960, 640, 1136.0f / 960.0f},  // the width differs more
        {0, 960, 768, 960, 640, 1.2f},               // the height differs more
        {0, 1060, 740, 960, 640, 740.0f / 640.0f},   // a tie takes the height
        {0, 1136, 640, 0, 640, 1.0f},
        {0, 1136, 640, 960, 0, 1.0f},
        {1, 1136, 768, 960, 640, 1.2f},
        {1, 1136, 768, 960, 0, 1.0f},
        {2, 1136, 768, 960, 640, 1136.0f / 960.0f},
        {2, 1136, 768, 0, 640, 1.0f},
        {7, 1136, 768, 960, 640, 0.75f},  // other modes keep the current factor
    };
    // The current factor passed in, 0.75, is no other row's expected result, so a mode that
    // wrongly fell through to it would show.
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(ScreenFitCamera::FitFactor(c.mode, c.width, c.height, c.refWidth, c.refHeight, 0.75f), c.factor)
            << "mode " << c.mode << " screen " << c.width << "x" << c.height;
}

TEST(ScreenFit, ProjectionShowsThePixelsOverTheFactor)
{
    // Factor 2 halves what is visible: 568 of the 1136 pixels span the clip range of 2, hence
    // 2/1136 * 2. The depth scale takes the difference of the planes, 100.5 - 0.5 = 100.
    const VornaEngine::Matrix4x4 m = ScreenFitCamera::Projection(1136, 640, 0.5f, 100.5f, 2.0f, false);
    EXPECT_FLOAT_EQ(m.m00, 2.0f / 1136.0f * 2.0f);
    EXPECT_FLOAT_EQ(m.m11, 2.0f / 640.0f * 2.0f);
    EXPECT_FLOAT_EQ(m.m22, -2.0f / 100.0f);
    EXPECT_FLOAT_EQ(m.m23, -1.0f);
    EXPECT_FLOAT_EQ(m.m33, 1.0f);
    // With the bottom row at 0, 0, 0, 1 the projection has no perspective divide.
    for (float entry : {m.m01, m.m02, m.m03, m.m10, m.m12, m.m13, m.m20, m.m21, m.m30, m.m31, m.m32})
        EXPECT_EQ(entry, 0.0f);
    EXPECT_FLOAT_EQ(ScreenFitCamera::Projection(1136, 640, 0.5f, 100.5f, 2.0f, true).m23, 0.0f);
}

TEST(ScreenFit, ScalerStretchByMode)
{
    const Vector2 view(1136, 640);
    const Vector2 reference(960, 640);
    const Vector3 base(1, 1, 1);
    const Vector3 current(5, 6, 7);
    const struct
    {
        int32_t mode;
        Vector3 scale;
    } cases[] = {
        {0, {1136.0f / 960.0f, 1, 1}},
        {1, {1, 1, 1}},
        {2, {1136.0f / 960.0f, 1, 1}},
        {3, {640.0f / 960.0f, 1, 1}},
        {4, {5, 6, 7}},
    };
    for (const auto& c : cases)
    {
        const Vector3 scale = ScreenFitScaler::StretchedScale(c.mode, view, base, reference, 1.0f, current);
        EXPECT_FLOAT_EQ(scale.x, c.scale.x) << "mode " << c.mode;
        EXPECT_FLOAT_EQ(scale.y, c.scale.y) << "mode " << c.mode;
        EXPECT_FLOAT_EQ(scale.z, c.scale.z) << "mode " << c.mode;
    }
    // Here the view, base and factor all matter: x is 2 * 960/960 / 2 = 1 and y is 1 * 1280/640 /
    // 2 = 1. The depth scale stays at the base's 3, so neither the stretch nor the factor may
    // reach z.
    const Vector3 halved = ScreenFitScaler::StretchedScale(2, Vector2(960, 1280), Vector3(2, 1, 3), reference, 2.0f, current);
    EXPECT_FLOAT_EQ(halved.x, 1.0f);
    EXPECT_FLOAT_EQ(halved.y, 1.0f);
    EXPECT_FLOAT_EQ(halved.z, 3.0f);
}

TEST(ScreenFit, EdgeAnchorsAtTheNinePoints)
{
    const Vector2 offset(-20, -20);
    // The origin is the screen's centre, so the edges lie at ±568 and ±320 before the offset is
    // added. Sides 0 to 7 go clockwise from the bottom left: side 0 is -568 - 20 and -320 - 20,
    // side 4 is 568 - 20 and 320 - 20. Side 8 is the centre. Other values give the bare offset and
    // drop the depth to 0.
    const struct
    {
        int32_t side;
        float x, y, z;
    } cases[] = {
        {0, -588, -340, 4}, {1, -588, -20, 4}, {2, -588, 300, 4}, {3, -20, 300, 4},  {4, 548, 300, 4},
        {5, 548, -20, 4},   {6, 548, -340, 4}, {7, -20, -340, 4}, {8, -20, -20, 4}, {9, -20, -20, 0},
        {-1, -20, -20, 0},
    };
    for (const auto& c : cases)
    {
        const Vector3 p = ScreenEdgeAnchor::AnchoredPosition(c.side, 1136, 640, 1.0f, offset, 4.0f);
        EXPECT_FLOAT_EQ(p.x, c.x) << "side " << c.side;
        EXPECT_FLOAT_EQ(p.y, c.y) << "side " << c.side;
        EXPECT_FLOAT_EQ(p.z, c.z) << "side " << c.side;
    }
    // A factor of 2 halves the distance to the edges, 568 / 2 and 320 / 2, to match a projection
    // that shows half the pixels.
    const Vector3 scaled = ScreenEdgeAnchor::AnchoredPosition(4, 1136, 640, 2.0f, Vector2(), 0.0f);
    EXPECT_FLOAT_EQ(scaled.x, 284.0f);
    EXPECT_FLOAT_EQ(scaled.y, 160.0f);
}
}  // namespace
