/*
 * Checks what mesh cooking hands to the physics kit and what the kit makes of it. Most tests build
 * a small mesh, run it through Cook, which calls the module's CookMesh and reads points and
 * triangles back from the stream, and compare them with hand-worked values. Others go on to create
 * kit meshes from a mesh or a stream. Streams and kit meshes obtained straight from the module
 * belong to the test, which has to release them.
 */
#include "tests/Runtime/Physics/MeshPhysicsTestSupport.h"

#include "Runtime/Physics/MeshCooking.h"
#include "tests/Runtime/Meshes/MeshTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using Triangle = std::array<uint32_t, 3>;

class MeshCookingTest : public MeshPhysicsTest
{
};

TEST_F(MeshCookingTest, OneTriangleIsCookedTwice)
{
    Mesh& mesh = MakeMesh({{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}, {{kPrimitiveTriangles, {0, 1, 2}}});
    bool result = false;
    const CookedTriangles cooked = Cook(mesh, Identity(), 0, &result);
    ASSERT_TRUE(result);
    // A mesh with a single triangle comes out with that triangle listed twice, in the same winding
    // both times.
    EXPECT_EQ(cooked.triangles, (std::vector<Triangle>{{0, 1, 2}, {0, 1, 2}}));
    const CookedMesh created = Module().CookAndCreateMesh(mesh, false, Identity(), 0);
    ASSERT_NE(created.triangle, nullptr);
    EXPECT_EQ(created.triangle->GetTriangleCount(), 2u);
    // No collider or shared entry owns this mesh, so the test gives it back itself.
    Module().ReleaseTriangleMesh(*created.triangle);
}

// A strip cooks the triangles of the equivalent list (every other one flipped, degenerates dropped), and
// duplicated positions are welded into one point.
TEST_F(MeshCookingTest, StripCooksAsTheEquivalentListWithDuplicatesWelded)
{
    const std::vector<Vector3f> positions = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {1, 0, 1}, {2, 0, 0}, {2, 0, 0}};
    // Six strip indices make four triangles: (0, 1, 2), then (1, 2, 3) flipped to (2, 1, 3), then
    // (2, 3, 3) and (3, 3, 4), which repeat an index and are dropped. The list below spells out
    // the two that remain.
    Mesh& strip = MakeMesh(positions, {{kPrimitiveTriangleStrip, {0, 1, 2, 3, 3, 4}}});
    Mesh& list = MakeMesh(positions, {{kPrimitiveTriangles, {0, 1, 2, 2, 1, 3}}});
    bool stripResult = false, listResult = false;
    const CookedTriangles fromStrip = Cook(strip, Identity(), 0, &stripResult);
    const CookedTriangles fromList = Cook(list, Identity(), 0, &listResult);
    ASSERT_TRUE(stripResult);
    ASSERT_TRUE(listResult);
    EXPECT_EQ(fromStrip.triangles, fromList.triangles);
    EXPECT_EQ(fromStrip.triangles, (std::vector<Triangle>{{0, 1, 2}, {2, 1, 3}}));
    // Six positions, two of them equal: five points.
    EXPECT_EQ(fromStrip.points.size(), 5u);
}

TEST_F(MeshCookingTest, MeshesThatCannotBeCookedAreRefused)
{
    // One line submesh is enough to refuse the whole mesh, although the first submesh holds a
    // valid triangle.
    Mesh& lines = MakeMesh({{0, 0, 0}, {0, 0, 1}, {1, 0, 0}},
                           {{kPrimitiveTriangles, {0, 1, 2}}, {kPrimitiveLines, {0, 1}}});
    // Starts as true, so the first false must come from the cook.
    bool result = true;
    Cook(lines, Identity(), 0, &result);
    EXPECT_FALSE(result);
    EXPECT_EQ(reports.CountReports("Failed to extract collision data: non-triangle mesh."), 1);
    EXPECT_FALSE(Module().CookAndCreateMesh(lines, true, Identity(), 0));

    // Emptying the capture lets the next checks see only the reports of the next cook.
    reports.Clear();
    // The non-readable state is reached through serialized bytes read into a new mesh; the
    // assertion on IsReadable confirms it before the cook is tried.
    const std::vector<uint8_t> bytes = UnreadableMeshBytes(Square(1.0f));
    ASSERT_FALSE(bytes.empty());
    Mesh& unreadable = *Produce<Mesh>();
    ReadObjectFromBytes(unreadable, bytes);
    ASSERT_FALSE(unreadable.IsReadable());
    Cook(unreadable, Identity(), 0, &result);
    EXPECT_FALSE(result);
    const std::vector<ConsoleCapture::Report> refused = reports.Reports();
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].message,
              "CollisionMeshData couldn't be created because the mesh has been marked as non-accessible");
    EXPECT_EQ(refused[0].instanceID, unreadable.GetInstanceID());

    reports.Clear();
    Mesh& empty = *Produce<Mesh>();
    Cook(empty, Identity(), 0, &result);
    EXPECT_FALSE(result);
    EXPECT_TRUE(reports.Reports().empty()) << "an empty mesh fails silently";

    // The stream of a failed cook is still handed out, and makes no mesh.
    MemoryStream* stream = Module().CookMeshToMemoryStream(empty, false);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->GetLength(), 0u);
    EXPECT_FALSE(Module().CreateMeshFromStream(false, *stream));
    Module().ReleaseKitObject(stream);
    Module().ReleaseKitObject(nullptr);
}

// The 3 x 3 part of the matrix scales the points (no translation) when the scale kind says so; the
// mirroring bit reverses the winding.
TEST_F(MeshCookingTest, ScaleAndMirroringAreBakedIn)
{
    Mesh& mesh = Square(1.0f);
    Matrix4x4f matrix;
    matrix.SetScale(Vector3f(-2, 1, 1));
    // This is the x translation. If it were applied, the point at x = 1 would land at -2 + 5 = 3
    // instead of -2.
    matrix.Get(0, 3) = 5.0f;
    const CookedTriangles plain = Cook(mesh, matrix, 0);
    const CookedTriangles scaled = Cook(mesh, matrix, kNonUniformScaleTransform);
    const CookedTriangles mirrored = Cook(mesh, matrix, kNonUniformScaleTransform | kOddNegativeScaleTransform);
    ASSERT_EQ(plain.points.size(), 4u);
    ASSERT_EQ(mirrored.points.size(), 4u);
    EXPECT_EQ(plain.points[2], Vector3f(1, 0, 1)) << "scale kind 0 ignores the matrix";
    EXPECT_EQ(scaled.points[2], Vector3f(-2, 0, 1)) << "no translation";
    // The matrix mirrors x in both cooks, yet the winding stays as it was here: the mirroring bit
    // decides the flip, not the sign of the scale.
    EXPECT_EQ(plain.triangles, scaled.triangles);
    // The last two indices of each triangle are swapped: (0, 1, 2) becomes (0, 2, 1) and (0, 2, 3)
    // becomes (0, 3, 2).
    EXPECT_EQ(mirrored.triangles, (std::vector<Triangle>{{0, 2, 1}, {0, 3, 2}}));
}

TEST_F(MeshCookingTest, CookedStreamsMakeMeshesOfTheirKind)
{
    Mesh& cube = Cube(0.5f);
    MemoryStream* stream = Module().CookMeshToMemoryStream(cube, true);
    // The convex argument has to match the one the stream was cooked with, and it decides which of
    // the two pointers is filled.
    const CookedMesh hull = Module().CreateMeshFromStream(true, *stream);
    // The stream can go as soon as the mesh exists; the hull is still read afterwards.
    Module().ReleaseKitObject(stream);
    ASSERT_NE(hull.convex, nullptr);
    EXPECT_EQ(hull.triangle, nullptr);
    EXPECT_EQ(hull.convex->GetVertexCount(), 8u);
    Module().ReleaseConvexMesh(*hull.convex);

    stream = Module().CookMeshToMemoryStream(cube, false);
    const CookedMesh triangles = Module().CreateMeshFromStream(false, *stream);
    Module().ReleaseKitObject(stream);
    ASSERT_NE(triangles.triangle, nullptr);
    // The box has 36 indices, so 12 triangles.
    EXPECT_EQ(triangles.triangle->GetTriangleCount(), 12u);
    Module().ReleaseTriangleMesh(*triangles.triangle);
    // Both meshes were released above, so a count other than zero means that one of them leaked.
    EXPECT_EQ(GetPhysicsSDK()->GetTriangleMeshCount(), 0u);
    EXPECT_EQ(GetPhysicsSDK()->GetConvexMeshCount(), 0u);
}}
