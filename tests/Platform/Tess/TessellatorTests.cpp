#include "Platform/Tess/Tessellator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
struct Point
{
    float x, y;
    int padding;   // contours are read with the caller's stride
};

double TriangleArea(const float* v, const int* corners)
{
    const float* a = v + corners[0] * 2;
    const float* b = v + corners[1] * 2;
    const float* c = v + corners[2] * 2;
    return 0.5 * std::abs(double(b[0] - a[0]) * (c[1] - a[1]) - double(b[1] - a[1]) * (c[0] - a[0]));
}

double TotalArea(const Tessellator* tess)
{
    double area = 0.0;
    for (int i = 0; i < TessGetElementCount(tess); ++i)
        area += TriangleArea(TessGetVertices(tess), TessGetElements(tess) + i * 3);
    return area;
}

// A square with a square inside, both wound the same way: the odd rule leaves a hole, the non-zero rule
// fills it. Every index refers to the returned vertices.
TEST(Tessellator, WindingRulesAndIndices)
{
    const std::vector<Point> outer = {{0, 0, 7}, {4, 0, 7}, {4, 4, 7}, {0, 4, 7}};
    const std::vector<Point> inner = {{1, 1, 7}, {3, 1, 7}, {3, 3, 7}, {1, 3, 7}};
    const struct
    {
        int rule;
        double area;
    } cases[] = {{kTessWindingOdd, 12.0}, {kTessWindingNonZero, 16.0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.rule);
        Tessellator* tess = TessNew();
        TessAddContour(tess, 2, outer.data(), int(sizeof(Point)), int(outer.size()));
        TessAddContour(tess, 2, inner.data(), int(sizeof(Point)), int(inner.size()));
        ASSERT_TRUE(TessTessellate(tess, c.rule, kTessPolygons, 3, 2, nullptr));
        EXPECT_GE(TessGetVertexCount(tess), 8);
        EXPECT_EQ(TessGetVertices(tess)[2], 4.0f);
        for (int i = 0; i < TessGetElementCount(tess) * 3; ++i)
        {
            EXPECT_GE(TessGetElements(tess)[i], 0);
            EXPECT_LT(TessGetElements(tess)[i], TessGetVertexCount(tess));
        }
        EXPECT_NEAR(TotalArea(tess), c.area, 1e-4);
        TessDelete(tess);
    }
}

// Crossing edges make new vertices, after the contours' own; output the tessellator cannot make is
// refused with nothing to read.
TEST(Tessellator, CrossingsAddVerticesAndUnsupportedOutputIsRefused)
{
    const std::vector<Point> bowtie = {{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 2, 0}};
    Tessellator* tess = TessNew();
    TessAddContour(tess, 2, bowtie.data(), int(sizeof(Point)), int(bowtie.size()));
    ASSERT_TRUE(TessTessellate(tess, kTessWindingNonZero, kTessPolygons, 3, 2, nullptr));
    ASSERT_EQ(TessGetVertexCount(tess), 5);
    EXPECT_FLOAT_EQ(TessGetVertices(tess)[8], 1.0f);
    EXPECT_FLOAT_EQ(TessGetVertices(tess)[9], 1.0f);
    EXPECT_EQ(TessGetElementCount(tess), 2);
    EXPECT_NEAR(TotalArea(tess), 2.0, 1e-4);
    EXPECT_FALSE(TessTessellate(tess, kTessWindingNonZero, kTessPolygons, 6, 2, nullptr));
    EXPECT_EQ(TessGetElementCount(tess), 0);
    TessDelete(tess);

    Tessellator* empty = TessNew();
    EXPECT_TRUE(TessTessellate(empty, kTessWindingNonZero, kTessPolygons, 3, 2, nullptr));
    EXPECT_EQ(TessGetElementCount(empty), 0);
    TessDelete(empty);
}
} // namespace
