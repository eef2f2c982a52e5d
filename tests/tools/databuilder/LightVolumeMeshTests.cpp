// The light-volume meshes the bundle builder makes for the built-in resource file: closed, wound as the
// engine's meshes are, and enclosing the shape they stand for.

#include "tools/databuilder/FieldValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace
{
// Turns the field description of a generated light-volume mesh back into points and triangles and
// checks its geometry. ReadVolume unpacks the JSON fields, ExpectClosed checks the surface by its
// vertex indices, and FacePlane gives the normal and distance that show which way a face is wound.
// The shape tests check the index count before any geometry, since both helpers index the arrays
// without bounds checks.
struct VolumePoint
{
    double x, y, z;
};

struct VolumeMesh
{
    std::vector<VolumePoint> positions;
    std::vector<int> indices;
};

// Each vertex takes six floats, of which the first three are the position and the rest are
// skipped. The checks are EXPECT because gtest's ASSERT macros cannot be used in a function that
// returns a value, so a mismatch is reported and reading goes on.
VolumeMesh ReadVolume(const nlohmann::json& fields)
{
    VolumeMesh mesh;
    const nlohmann::json& data = fields["m_VertexData"]["m_DataSize"]["float32"];
    EXPECT_EQ(fields["m_VertexData"]["m_CurrentChannels"], 3);
    EXPECT_EQ(data.size(), size_t(fields["m_VertexData"]["m_VertexCount"].get<int>()) * 6);
    for (size_t i = 0; i + 5 < data.size(); i += 6)
        mesh.positions.push_back({data[i].get<double>(), data[i + 1].get<double>(), data[i + 2].get<double>()});
    for (const nlohmann::json& index : fields["m_IndexBuffer"]["uint16"])
        mesh.indices.push_back(index.get<int>());
    EXPECT_EQ(fields["m_SubMeshes"][0]["indexCount"].get<size_t>(), mesh.indices.size());
    return mesh;
}

// Outward face normal (the cross product's direction for the engine's winding) and the plane's distance
// from the point.
std::pair<VolumePoint, double> FacePlane(const VolumeMesh& mesh, size_t face, const VolumePoint& from)
{
    // For a = (0, 0, 1), b = (1, 0, 1), c = (0, 1, 1), seen from the origin, the normal is (0, 0,
    // 1) and the distance 1. Swapping b and c makes the distance -1, so a positive result means
    // the face points away from the given point.
    const VolumePoint& a = mesh.positions[size_t(mesh.indices[face * 3])];
    const VolumePoint& b = mesh.positions[size_t(mesh.indices[face * 3 + 1])];
    const VolumePoint& c = mesh.positions[size_t(mesh.indices[face * 3 + 2])];
    const VolumePoint u{b.x - a.x, b.y - a.y, b.z - a.z}, v{c.x - a.x, c.y - a.y, c.z - a.z};
    VolumePoint n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    const double length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    n = {n.x / length, n.y / length, n.z / length};
    return {n, n.x * (a.x - from.x) + n.y * (a.y - from.y) + n.z * (a.z - from.z)};
}

// Every edge is shared by exactly two faces that run it in opposite directions.
void ExpectClosed(const VolumeMesh& mesh)
{
    // Keys are directed edges: triangle 0, 1, 2 adds 0-1, 1-2 and 2-0. Corners match by index, not
    // position, so duplicated vertices along a seam would count as an open edge.
    std::map<std::pair<int, int>, int> edges;
    for (size_t i = 0; i < mesh.indices.size(); i += 3)
        for (int k = 0; k < 3; ++k)
            ++edges[{mesh.indices[i + size_t(k)], mesh.indices[i + size_t((k + 1) % 3)]}];
    for (const auto& [edge, count] : edges)
    {
        EXPECT_EQ(count, 1) << edge.first << "-" << edge.second;
        EXPECT_EQ(edges.count({edge.second, edge.first}), 1u) << edge.first << "-" << edge.second;
    }
}

TEST(LightVolumeMeshTest, SpheresAreClosedWoundOutwardAndEncloseTheUnitSphere)
{
    const std::pair<const char*, size_t> shapes[] = {{"icosahedron", 20}, {"icosphere", 80}};
    for (const auto& [shape, faces] : shapes)
    {
        SCOPED_TRACE(shape);
        const VolumeMesh mesh = ReadVolume(LightVolumeMeshFields(shape, "builtins[0].shape"));
        ASSERT_EQ(mesh.indices.size(), faces * 3);
        ExpectClosed(mesh);
        double nearest = 1e30;
        for (size_t face = 0; face < faces; ++face)
        {
            const auto [normal, distance] = FacePlane(mesh, face, {0, 0, 0});
            EXPECT_GT(distance, 0.0) << face;
            nearest = std::min(nearest, distance);
        }
        // A light's range sphere fits inside, with no more slack than the faceting needs.
        EXPECT_NEAR(nearest, 1.0, 1e-5);
        // With the nearest face plane at 1, a regular icosahedron's corners lie about 1.258 out,
        // just under its limit; the 80-face shape is rounder and gets a tighter one.
        for (const VolumePoint& p : mesh.positions)
            EXPECT_LT(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), faces == 20 ? 1.26 : 1.08);
    }
}

TEST(LightVolumeMeshTest, PyramidHasItsApexAtTheOriginAndItsBaseAtOne)
{
    const VolumeMesh mesh = ReadVolume(LightVolumeMeshFields("pyramid", "builtins[0].shape"));
    ASSERT_EQ(mesh.indices.size(), 18u);
    ExpectClosed(mesh);
    // The viewpoint must lie strictly inside: the origin is the apex, on the side planes, where
    // the distance would be 0.
    for (size_t face = 0; face < 6; ++face)
        EXPECT_GT(FacePlane(mesh, face, {0, 0, 0.75}).second, 0.0) << face;
    int apex = 0, base = 0;
    for (const VolumePoint& p : mesh.positions)
    {
        if (p.x == 0 && p.y == 0 && p.z == 0)
            ++apex;
        else if (p.z == 1 && std::fabs(p.x) == 1 && std::fabs(p.y) == 1)
            ++base;
    }
    EXPECT_EQ(apex, 1);
    EXPECT_EQ(base, 4);
}

TEST(LightVolumeMeshTest, UnknownShapeIsRefusedWithItsPath)
{
    try
    {
        LightVolumeMeshFields("cube", "builtins[3].shape");
        // Reached only when the call returns without throwing.
        FAIL() << "no error";
    }
    catch (const DescriptionError& error)
    {
        EXPECT_NE(std::string(error.what()).find("builtins[3].shape"), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("unknown shape 'cube'"), std::string::npos) << error.what();
    }
}
}
