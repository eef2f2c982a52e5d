#include "tests/Runtime/Camera/CameraTestSupport.h"

#include "Runtime/Camera/Lights/LightProbes.h"
#include "Runtime/Camera/Settings/LightmapSettings.h"
#include "Runtime/Serialize/BinaryReadTransfer.h"
#include "Runtime/Serialize/BinaryWriteTransfer.h"
#include "Runtime/Serialize/MemoryCacher.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Four probes at the corners of the unit corner tetrahedron (probe 3 at the origin), one inner cell, and
// one outer cell beyond the slanted face, extruded along (1, 1, 1) so the face copies stay parallel.
struct ProbeSetData
{
    std::vector<Vector3f> positions{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
    std::vector<LightProbeCoefficients> coefficients;
    std::vector<Tetrahedron> tetrahedra;
    std::vector<Vector3f> hullRays{{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {-1, -1, -1}};
};

void SetProbeRow(LightProbeMatrix& m, int row, float x, float y, float z, float w)
{
    m.Get(row, 0) = x;
    m.Get(row, 1) = y;
    m.Get(row, 2) = z;
    m.Get(row, 3) = w;
}

// outerKind: -1 for a cubic outer cell, -2 for a quadratic one. Both put the point P between the face
// copies at t0 = ((P - V0) . (1, 1, 1)) / 3.
ProbeSetData MakeProbeSet(int outerKind)
{
    ProbeSetData data;
    for (int probe = 0; probe < 4; ++probe)
    {
        LightProbeCoefficients record;
        for (int i = 0; i < 27; ++i)
            record.sh[i] = static_cast<float>((probe + 1) * 100 + i);
        data.coefficients.push_back(record);
    }
    Tetrahedron inner;
    const int innerIndices[4] = {0, 1, 2, 3};
    const int innerNeighbors[4] = {-1, -1, -1, 1};
    for (int k = 0; k < 4; ++k)
        inner.indices[k] = innerIndices[k], inner.neighbors[k] = innerNeighbors[k];
    // The edges from probe 3 are the unit axes, so the inverse edge matrix is the identity.
    SetProbeRow(inner.matrix, 0, 1, 0, 0, 0);
    SetProbeRow(inner.matrix, 1, 0, 1, 0, 0);
    SetProbeRow(inner.matrix, 2, 0, 0, 1, 0);

    Tetrahedron outer;
    // Wound so that the face normal points back into the hull.
    const int outerIndices[4] = {0, 2, 1, outerKind};
    const int outerNeighbors[4] = {-1, -1, -1, 0};
    for (int k = 0; k < 4; ++k)
        outer.indices[k] = outerIndices[k], outer.neighbors[k] = outerNeighbors[k];
    const float third = 1.0f / 3.0f;
    if (outerKind == -1)
    {
        // (t - t0)(t^2 + 1): a = -t0, b = 1, c = -t0.
        SetProbeRow(outer.matrix, 0, -third, -third, -third, third);
        SetProbeRow(outer.matrix, 1, 0, 0, 0, 1);
        SetProbeRow(outer.matrix, 2, -third, -third, -third, third);
    }
    else
    {
        // 0 t^2 - 3 t + 3 t0.
        SetProbeRow(outer.matrix, 0, 0, 0, 0, 0);
        SetProbeRow(outer.matrix, 1, 0, 0, 0, -3);
        SetProbeRow(outer.matrix, 2, 1, 1, 1, -1);
    }
    data.tetrahedra = {inner, outer};
    return data;
}

class LightProbesTest : public CameraSceneTest
{
protected:
    LightProbes& MakeProbes(ProbeSetData data, const char* name = "Probes")
    {
        auto* probes = Produce<LightProbes>();
        probes->SetName(name);
        probes->SetData(std::move(data.positions), std::move(data.coefficients), std::move(data.tetrahedra),
                        std::move(data.hullRays));
        return *probes;
    }
    // The blend expected for weights over the fixture's probes.
    static float Expected(const float weights[4], int corners, const int* probes, int i)
    {
        float sum = 0.0f;
        for (int k = 0; k < corners; ++k)
            sum += weights[k] * static_cast<float>((probes[k] + 1) * 100 + i);
        return sum;
    }
};

TEST_F(LightProbesTest, InnerPointsBlendTheCornerProbes)
{
    LightProbes& probes = MakeProbes(MakeProbeSet(-1));
    struct Case
    {
        Vector3f position;
        float weights[4];
    } cases[] = {
        {{1, 0, 0}, {1, 0, 0, 0}},
        {{0, 1, 0}, {0, 1, 0, 0}},
        {{0, 0, 0}, {0, 0, 0, 1}},
        {{0.25f, 0.25f, 0.25f}, {0.25f, 0.25f, 0.25f, 0.25f}},
        {{0.1f, 0.2f, 0.3f}, {0.1f, 0.2f, 0.3f, 0.4f}},
    };
    const int corners[4] = {0, 1, 2, 3};
    for (const Case& c : cases)
    {
        float out[27], weights[4];
        int cell = -1;
        probes.GetInterpolatedLightProbe(c.position, nullptr, out, cell, weights);
        EXPECT_EQ(cell, 0);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(weights[k], c.weights[k], 1e-5f) << k;
        for (int i = 0; i < 27; ++i)
            EXPECT_NEAR(out[i], Expected(c.weights, 4, corners, i), 1e-2f) << i;
    }
}

TEST_F(LightProbesTest, PointsOutsideTheHullUseTheFaceProbesOnly)
{
    // Cubic and quadratic outer cells; the walk starts in the inner cell and crosses the face.
    for (int kind : {-1, -2})
    {
        LightProbes& probes = MakeProbes(MakeProbeSet(kind));
        struct Case
        {
            Vector3f position;
            float weights[3];
        } cases[] = {
            {{1, 1, 1}, {1.0f / 3, 1.0f / 3, 1.0f / 3}},
            {{3, 2, 2}, {1, 0, 0}},
            {{2, 2, 3}, {0, 1, 0}},
            // Past the face copies' edge: extrapolated, still summing to one.
            {{4, 1, 1}, {7.0f / 3, -2.0f / 3, -2.0f / 3}},
        };
        const int faceProbes[3] = {0, 2, 1};
        for (const Case& c : cases)
        {
            float out[27], weights[4];
            int cell = 0;
            probes.GetInterpolatedLightProbe(c.position, nullptr, out, cell, weights);
            ASSERT_EQ(cell, 1) << kind;
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(weights[k], c.weights[k], 1e-4f) << kind << " " << k;
            EXPECT_EQ(weights[3], 0.0f);
            for (int i = 0; i < 27; ++i)
                EXPECT_NEAR(out[i], Expected(c.weights, 3, faceProbes, i), 0.05f) << i;
        }
        // From outside back in: the side test sends the walk to the inner cell.
        float out[27], weights[4];
        int cell = 1;
        probes.GetInterpolatedLightProbe(Vector3f(0.2f, 0.2f, 0.2f), nullptr, out, cell, weights);
        EXPECT_EQ(cell, 0);
    }
}

TEST_F(LightProbesTest, CubicCellsTakeTheSpecifiedRootWithoutFaultingOnDegenerateCubics)
{
    // Constant polynomials for the point (1, 1, 1), whose parallel face copy at t holds it for t = 2/3.
    struct Case
    {
        const char* what;
        float a, b, c;
        bool containsPoint;
    } cases[] = {
        // (t - 2/3)(t + 1)(t + 2): three real roots, the trigonometric branch gives the largest.
        {"three roots", 7.0f / 3, 0.0f, -4.0f / 3, true},
        // (t - 2/3)(t^2 + 1): one real root.
        {"one root", -2.0f / 3, 1.0f, -2.0f / 3, true},
        // t^3 + 1: the cube root is 0 and t falls back to -a/3; the weights stay finite.
        {"zero cube root", 0.0f, 0.0f, 1.0f, false},
        // (t - 1)^2 (t + 2): the discriminant is 0 up to rounding.
        {"double root", 0.0f, -3.0f, 2.0f, false},
    };
    for (const Case& c : cases)
    {
        ProbeSetData data = MakeProbeSet(-1);
        LightProbeMatrix& m = data.tetrahedra[1].matrix;
        SetProbeRow(m, 0, 0, 0, 0, c.a);
        SetProbeRow(m, 1, 0, 0, 0, c.b);
        SetProbeRow(m, 2, 0, 0, 0, c.c);
        LightProbes& probes = MakeProbes(std::move(data));
        float weights[4];
        probes.GetWeights(1, Vector3f(1, 1, 1), weights);
        for (float weight : weights)
            EXPECT_TRUE(std::isfinite(weight)) << c.what;
        EXPECT_NEAR(weights[0] + weights[1] + weights[2], 1.0f, 1e-4f) << c.what;
        if (c.containsPoint)
        {
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(weights[k], 1.0f / 3, 1e-4f) << c.what;
        }
    }
}

TEST_F(LightProbesTest, EmptySetIsBlack)
{
    auto* probes = Produce<LightProbes>();
    float out[27], weights[4] = {1, 1, 1, 1};
    std::fill(out, out + 27, 7.0f);
    int cell = 3;
    probes->GetInterpolatedLightProbe(Vector3f(1, 2, 3), nullptr, out, cell, weights);
    EXPECT_EQ(cell, -1);
    for (float value : out)
        EXPECT_EQ(value, 0.0f);
    for (float weight : weights)
        EXPECT_EQ(weight, 0.0f);
}

TEST_F(LightProbesTest, RendererCacheStartsTheWalkAndKeepsItsEnd)
{
    LightProbes& probes = MakeProbes(MakeProbeSet(-2));
    MeshRenderer& renderer = MakeQuad(Vector3f(0, 0, 0));
    struct Case
    {
        int cached;
        Vector3f position;
        int expected;
    } cases[] = {
        // A cell index of an earlier, larger set: the walk starts at cell 0.
        {7, {1, 1, 1}, 1},
        {-5, {0.1f, 0.1f, 0.1f}, 0},
        // In range: the walk starts there and leaves for the cell that holds the point.
        {1, {0.1f, 0.1f, 0.1f}, 0},
        {0, {2, 2, 2}, 1},
    };
    for (const Case& c : cases)
    {
        renderer.SetLightProbeSearchHint(c.cached);
        float out[27], weights[4];
        int cell = -1;
        probes.GetInterpolatedLightProbe(c.position, &renderer, out, cell, weights);
        EXPECT_EQ(cell, c.expected) << c.cached;
        EXPECT_EQ(renderer.GetLightProbeSearchHint(), c.expected);
    }
    // An explicit start wins over the cache.
    renderer.SetLightProbeSearchHint(0);
    float weights[4];
    EXPECT_EQ(probes.FindTetrahedron(1, Vector3f(2, 2, 2), weights), 1);
}

TEST_F(LightProbesTest, CorruptSetsAreRefusedByName)
{
    struct Case
    {
        const char* what;
        void (*damage)(ProbeSetData&);
    } cases[] = {
        {"one coefficient record short", [](ProbeSetData& d) { d.coefficients.pop_back(); }},
        {"one hull ray short", [](ProbeSetData& d) { d.hullRays.pop_back(); }},
        {"one position too many", [](ProbeSetData& d) { d.positions.push_back(Vector3f()); }},
        {"corner past the probes", [](ProbeSetData& d) { d.tetrahedra[0].indices[1] = 4; }},
        {"negative face corner", [](ProbeSetData& d) { d.tetrahedra[1].indices[0] = -1; }},
        {"inner corner 3 past the probes", [](ProbeSetData& d) { d.tetrahedra[0].indices[3] = 9; }},
        {"neighbour past the cells", [](ProbeSetData& d) { d.tetrahedra[0].neighbors[3] = 2; }},
        {"neighbour below -1", [](ProbeSetData& d) { d.tetrahedra[1].neighbors[0] = -2; }},
    };
    for (const Case& c : cases)
    {
        ProbeSetData data = MakeProbeSet(-1);
        c.damage(data);
        reports.Clear();
        auto* probes = Produce<LightProbes>();
        probes->SetName("Broken Probes");
        EXPECT_FALSE(probes->SetData(std::move(data.positions), std::move(data.coefficients),
                                     std::move(data.tetrahedra), std::move(data.hullRays)))
            << c.what;
        ASSERT_EQ(reports.Reports().size(), 1u) << c.what;
        EXPECT_NE(reports.Reports()[0].message.find("\"Broken Probes\""), std::string::npos) << c.what;
        EXPECT_EQ(probes->GetCellCount(), 0) << c.what;
        EXPECT_EQ(probes->GetProbeCount(), 0) << c.what;
        float out[27], weights[4];
        int cell = 0;
        probes->GetInterpolatedLightProbe(Vector3f(0.1f, 0.1f, 0.1f), nullptr, out, cell, weights);
        EXPECT_EQ(cell, -1) << c.what;
    }
    // The intact fixture passes.
    reports.Clear();
    MakeProbes(MakeProbeSet(-1));
    EXPECT_TRUE(reports.Reports().empty());
}

TEST_F(LightProbesTest, WalkEndsOnACyclicSet)
{
    // Two inner cells that each point at the other for a point in neither: the walk stops rather than
    // looping, and the weights belong to the cell returned.
    ProbeSetData data = MakeProbeSet(-2);
    data.tetrahedra[1] = data.tetrahedra[0];
    for (Tetrahedron& cell : data.tetrahedra)
        std::fill(cell.neighbors, cell.neighbors + 4, 0);
    data.tetrahedra[0].neighbors[0] = data.tetrahedra[0].neighbors[1] = data.tetrahedra[0].neighbors[2] =
        data.tetrahedra[0].neighbors[3] = 1;
    LightProbes& probes = MakeProbes(std::move(data));
    float weights[4];
    const int cell = probes.FindTetrahedron(0, Vector3f(-5, 0, 0), weights);
    EXPECT_TRUE(cell == 0 || cell == 1);
    EXPECT_NEAR(weights[0], -5.0f, 1e-5f);
}

TEST_F(LightProbesTest, BinaryFormRoundTripsAndLoadValidates)
{
    auto write = [](LightProbes& probes) {
        DynamicArray<uint8_t> buffer;
        MemoryCacheWriter cacher(buffer);
        BinaryWriteTransfer transfer;
        transfer.Init(0).InitWrite(cacher);
        probes.TransferWrite(transfer);
        EXPECT_TRUE(transfer.GetCachedWriter().CompleteWriting());
        return buffer;
    };
    auto read = [](DynamicArray<uint8_t>& buffer, LightProbes& probes) {
        MemoryCacheReader cacher(buffer);
        BinaryReadTransfer transfer;
        transfer.GetCachedReader().InitRead(cacher, 0, buffer.Size());
        probes.TransferRead(transfer);
        transfer.GetCachedReader().End();
        probes.PostLoad(0);
    };
    LightProbes& source = MakeProbes(MakeProbeSet(-1), "Level Probes");
    DynamicArray<uint8_t> buffer = write(source);
    // Name (4 + 12 + align), four counts, 4 positions, 4 records, 2 cells of 20 values, 4 rays.
    EXPECT_EQ(buffer.Size(), 16u + 4 * 4 + 4 * 12 + 4 * 108 + 2 * 80 + 4 * 12);
    auto* copy = Produce<LightProbes>();
    read(buffer, *copy);
    ASSERT_EQ(copy->GetCellCount(), 2);
    EXPECT_EQ(copy->GetTetrahedra()[1].indices[3], -1);
    EXPECT_EQ(copy->GetTetrahedra()[1].matrix.Get(1, 3), 1.0f);
    EXPECT_EQ(copy->GetCoefficients()[2].sh[26], 326.0f);

    // A stored set whose cell names a missing neighbour loads empty, with the error.
    ProbeSetData bad = MakeProbeSet(-1);
    auto* unchecked = Produce<LightProbes>();
    unchecked->SetName("Level Probes");
    unchecked->SetData(bad.positions, bad.coefficients, bad.tetrahedra, bad.hullRays);
    const_cast<Tetrahedron&>(unchecked->GetTetrahedra()[0]).neighbors[2] = 40;
    DynamicArray<uint8_t> corrupt = write(*unchecked);
    reports.Clear();
    auto* loaded = Produce<LightProbes>();
    read(corrupt, *loaded);
    EXPECT_EQ(loaded->GetCellCount(), 0);
    EXPECT_EQ(reports.Reports().size(), 1u);
}

TEST_F(LightProbesTest, LightmapSettingsResolveTheLevelProbes)
{
    auto* settings = Produce<LightmapSettings>();
    SetManagerInContext(kLightmapSettings, settings);
    EXPECT_EQ(GetLightProbes(), nullptr);
    LightProbes& probes = MakeProbes(MakeProbeSet(-1));
    settings->SetLightProbesReference(PPtr<Object>(probes.GetInstanceID()));
    EXPECT_EQ(GetLightProbes(), &probes);
    // A reference to something else is no probe set.
    settings->SetLightProbesReference(PPtr<Object>(settings->GetInstanceID()));
    EXPECT_EQ(GetLightProbes(), nullptr);
    SetManagerInContext(kLightmapSettings, nullptr);
}
}
