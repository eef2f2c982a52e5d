// Cooked meshes: the kit's own cooked form, written by the cooking functions and read back by the SDK.
//
//   "VTRI" | version 1 | point count | triangle count | points (3 floats each) | indices (3 x uint32 each)
//   "VCVX" | version 1 | point count | hull points (3 floats each)
//
// Values are in the processor's byte order. A triangle mesh is stored with its final winding; a convex
// mesh with the points of its hull only.

#include "Platform/Physics/HeldResources.h"
#include "Platform/Physics/PhysicsMeshes.h"

#include <BulletCollision/CollisionShapes/btShapeHull.h>
#include <LinearMath/btConvexHullComputer.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace physics
{
namespace
{
// Exactly four characters with no terminator, so they are compared with memcmp over 4 bytes and
// not as strings.
constexpr char kTriangleMagic[4] = {'V', 'T', 'R', 'I'};
constexpr char kConvexMagic[4] = {'V', 'C', 'V', 'X'};
// ReadHeader accepts this number only, so a change to the stored layout needs a new value here,
// and meshes cooked before it must be cooked again.
constexpr uint32_t kCookedVersion = 1;
// Bounds the allocations of a reader of cooked data: 16-bit indices never address more points, and a
// mesh of more triangles than this is not one this engine makes.
constexpr uint32_t kMaxPoints = 65536;
// 1u << 22 is 4,194,304 triangles, so triangleCount * 3 stays at or below 12,582,912 and cannot
// overflow the uint32_t loop bound.
constexpr uint32_t kMaxTriangles = 1u << 22;
// Bullet's hulls stay fast with up to a few hundred points; the solver wants no more.
constexpr uint32_t kMaxHullPoints = 255;

bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

void StoreU32(Stream& stream, uint32_t value) { stream.StoreBuffer(&value, sizeof(value)); }

bool ReadU32(Stream& stream, uint32_t& value) { return stream.ReadBuffer(&value, sizeof(value)).IsOk(); }

// The && chain stops at the first failure, so the version is read only after the magic matched.
// Nothing rewinds the stream when the header is refused.
bool ReadHeader(Stream& stream, const char (&magic)[4])
{
    char found[4] = {};
    uint32_t version = 0;
    return stream.ReadBuffer(found, 4).IsOk() && std::memcmp(found, magic, 4) == 0 && ReadU32(stream, version) &&
           version == kCookedVersion;
}

platform::Status NoValidMesh(const char* what) { return platform::Status(platform::StatusCode::kInvalidArgument, what); }

// Whether the points span a volume: a tetrahedron of them (grown greedily from the first point) has one.
bool SpansAVolume(const std::vector<btVector3>& points)
{
    // Needs at least one point; CookConvexMesh calls this with four or more.
    const btVector3& a = points[0];
    // The strict comparison from 0 means that when no point measures above zero the result is
    // index 0 with value 0, which fails the test at the end.
    auto farthest = [&](auto measure) {
        size_t best = 0;
        btScalar bestValue = 0;
        for (size_t i = 0; i < points.size(); ++i)
            if (const btScalar value = measure(points[i]); value > bestValue)
                bestValue = value, best = i;
        return std::pair{best, bestValue};
    };
    // Each search builds on the last: farthest point from a, then farthest from the line ab, then
    // farthest from the plane abc. For a unit cube seen from corner (0,0,0), b is (1,1,1) with
    // length 1.73, area is 1.41 and volume is 1, far above the thresholds. A flat square ends with
    // volume 0.
    const auto [bi, length] = farthest([&](const btVector3& p) { return (p - a).length(); });
    const btVector3 b = points[bi];
    // The cross product's length is twice the triangle's area. It grows with the square of the
    // size, hence the comparison with length squared.
    const auto [ci, area] = farthest([&](const btVector3& p) { return (b - a).cross(p - a).length(); });
    const btVector3 normal = (b - a).cross(points[ci] - a);
    const auto [di, volume] = farthest([&](const btVector3& p) { return btFabs(normal.dot(p - a)); });
    (void)di;
    // Relative to the size of the point cloud, so that small and large meshes are judged alike.
    return length > 0 && area > 1e-6f * length * length && volume > 1e-6f * length * length * length;
}

// Expects tightly packed x, y, z triples. The first point seeds both corners, so the loop starts
// at 1; a count of 0 gives a box collapsed at the origin.
void BoxOfPoints(const float* xyz, size_t count, btVector3& minimum, btVector3& maximum)
{
    minimum = maximum = count > 0 ? btVector3(xyz[0], xyz[1], xyz[2]) : btVector3(0, 0, 0);
    for (size_t i = 1; i < count; ++i)
    {
        const btVector3 p(xyz[i * 3], xyz[i * 3 + 1], xyz[i * 3 + 2]);
        minimum.setMin(p);
        maximum.setMax(p);
    }
}
}

// All checks run before the first write, so a refused mesh adds nothing to the stream.
platform::Status CookTriangleMesh(const TriangleMeshDesc& desc, Stream& stream)
{
    if (desc.pointCount == 0 || desc.pointCount > kMaxPoints || desc.points == nullptr || desc.triangleCount == 0 ||
        desc.triangleCount > kMaxTriangles || desc.triangles == nullptr)
        return NoValidMesh("The triangle mesh has no points or triangles, or too many");
    for (uint32_t i = 0; i < desc.pointCount; ++i)
        if (!Finite(desc.points[i]))
            return NoValidMesh("The triangle mesh has a point that is not finite");
    // The comparison is >= because indices start at 0: with 3 points, 0 to 2 pass and 3 is
    // refused.
    for (uint32_t i = 0; i < desc.triangleCount * 3; ++i)
        if (desc.triangles[i] >= desc.pointCount)
            return NoValidMesh("The triangle mesh has an index past its points");
    stream.StoreBuffer(kTriangleMagic, 4);
    StoreU32(stream, kCookedVersion);
    StoreU32(stream, desc.pointCount);
    StoreU32(stream, desc.triangleCount);
    for (uint32_t i = 0; i < desc.pointCount; ++i)
    {
        // Copied into three plain floats so that the stored layout does not depend on how Vec3 is
        // laid out.
        const float xyz[3] = {desc.points[i].x, desc.points[i].y, desc.points[i].z};
        stream.StoreBuffer(xyz, sizeof(xyz));
    }
    for (uint32_t t = 0; t < desc.triangleCount; ++t)
    {
        const uint16_t* source = desc.triangles + t * 3;
        // Swapping the last two corners reverses the winding: (0, 1, 2) becomes (0, 2, 1). The
        // flip is baked in here, so the reader needs no flag. The 16-bit indices are widened to 32
        // bits as well.
        const uint32_t triangle[3] = {source[0], desc.flipNormals ? source[2] : source[1],
                                      desc.flipNormals ? source[1] : source[2]};
        stream.StoreBuffer(triangle, sizeof(triangle));
    }
    return platform::Status::Ok();
}

// Stores the hull's points without faces. As with triangle meshes, nothing is written until every
// check has passed.
platform::Status CookConvexMesh(const ConvexMeshDesc& desc, Stream& stream)
{
    if (desc.pointCount < 4 || desc.pointCount > kMaxPoints || desc.points == nullptr)
        return NoValidMesh("The convex mesh has fewer than four points, or too many");
    std::vector<float> coordinates;
    coordinates.reserve(size_t(desc.pointCount) * 3);
    for (uint32_t i = 0; i < desc.pointCount; ++i)
    {
        if (!Finite(desc.points[i]))
            return NoValidMesh("The convex mesh has a point that is not finite");
        coordinates.insert(coordinates.end(), {desc.points[i].x, desc.points[i].y, desc.points[i].z});
    }
    btConvexHullComputer hull;
    // The two zeros ask for no shrinking, so the hull keeps the full extent of the points. Four
    // input points may still leave fewer hull vertices, for example when they coincide, so the
    // count is tested again.
    if (hull.compute(coordinates.data(), sizeof(float) * 3, int(desc.pointCount), 0.0f, 0.0f) < 0 ||
        hull.vertices.size() < 4)
        return NoValidMesh("The convex mesh's points have no hull");
    std::vector<btVector3> points;
    for (int i = 0; i < hull.vertices.size(); ++i)
        points.push_back(hull.vertices[i]);
    // Four or more vertices can still lie in one plane, which the count alone does not reveal.
    if (!SpansAVolume(points))
        return NoValidMesh("The convex mesh's hull is flat");
    // A hull of exactly 255 points is stored as it is; simplifying starts at 256.
    if (points.size() > kMaxHullPoints)
    {
        // Too many hull points for the solver: keep a simplified hull of the same shape.
        btConvexHullShape full(&points[0].x(), int(points.size()), sizeof(btVector3));
        btShapeHull simplified(&full);
        simplified.buildHull(full.getMargin());
        // The simplified hull holds its own vertices, so overwriting the points it was made from
        // is fine here.
        points.assign(simplified.getVertexPointer(), simplified.getVertexPointer() + simplified.numVertices());
    }
    stream.StoreBuffer(kConvexMagic, 4);
    StoreU32(stream, kCookedVersion);
    StoreU32(stream, uint32_t(points.size()));
    for (const btVector3& point : points)
    {
        const float xyz[3] = {float(point.x()), float(point.y()), float(point.z())};
        stream.StoreBuffer(xyz, sizeof(xyz));
    }
    return platform::Status::Ok();
}

// The SDK keeps ownership in m_TriangleMeshes; the caller gets a plain pointer, or null after a
// report.
TriangleMesh* PhysicsSDK::CreateTriangleMesh(Stream& stream)
{
    uint32_t pointCount = 0, triangleCount = 0;
    // Both counts are bounded before they size a buffer, so a damaged header cannot ask for a huge
    // allocation.
    if (!ReadHeader(stream, kTriangleMagic) || !ReadU32(stream, pointCount) || !ReadU32(stream, triangleCount) ||
        pointCount == 0 || pointCount > kMaxPoints || triangleCount == 0 || triangleCount > kMaxTriangles)
    {
        Report(platform::StatusCode::kInvalidArgument, "The stream holds no cooked triangle mesh");
        return nullptr;
    }
    std::unique_ptr<TriangleMesh> mesh(new TriangleMesh());
    TriangleMesh::Native& native = *mesh->m_Native;
    native.vertices.resize(size_t(pointCount) * 3);
    native.indices.resize(size_t(triangleCount) * 3);
    // Read as unsigned first, so that the range check comes before the conversion to the int
    // indices handed to Bullet.
    std::vector<uint32_t> indices(native.indices.size());
    bool valid = stream.ReadBuffer(native.vertices.data(), native.vertices.size() * sizeof(float)).IsOk() &&
                 stream.ReadBuffer(indices.data(), indices.size() * sizeof(uint32_t)).IsOk();
    for (size_t i = 0; valid && i < native.vertices.size(); ++i)
        valid = std::isfinite(native.vertices[i]);
    // The loop ends at the first bad index, and the half-filled mesh is then freed by its
    // unique_ptr on return.
    for (size_t i = 0; valid && i < indices.size(); ++i)
    {
        valid = indices[i] < pointCount;
        native.indices[i] = int(indices[i]);
    }
    if (!valid)
    {
        Report(platform::StatusCode::kInvalidArgument, "The cooked triangle mesh is damaged");
        return nullptr;
    }
    BoxOfPoints(native.vertices.data(), pointCount, native.minimum, native.maximum);
    // Bullet keeps pointers into these two vectors instead of copying them, so they must not be
    // resized or freed while the array or the tree is in use. Both strides are 12 bytes.
    native.array = std::make_unique<btTriangleIndexVertexArray>(int(triangleCount), native.indices.data(),
                                                                int(sizeof(int) * 3), int(pointCount),
                                                                native.vertices.data(), int(sizeof(float) * 3));
    // Built last because it reads the vertices and indices through the array; true selects the
    // quantized, more compact tree.
    native.tree = std::make_unique<btBvhTriangleMeshShape>(native.array.get(), true);
    m_TriangleMeshes.push_back(std::move(mesh));
    return m_TriangleMeshes.back().get();
}

// Takes the stored points as they stand and computes no hull again, relying on CookConvexMesh for
// that. Ownership works as in CreateTriangleMesh.
ConvexMesh* PhysicsSDK::CreateConvexMesh(Stream& stream)
{
    uint32_t pointCount = 0;
    if (!ReadHeader(stream, kConvexMagic) || !ReadU32(stream, pointCount) || pointCount < 4 ||
        pointCount > kMaxPoints)
    {
        Report(platform::StatusCode::kInvalidArgument, "The stream holds no cooked convex mesh");
        return nullptr;
    }
    std::vector<float> coordinates(size_t(pointCount) * 3);
    bool valid = stream.ReadBuffer(coordinates.data(), coordinates.size() * sizeof(float)).IsOk();
    for (size_t i = 0; valid && i < coordinates.size(); ++i)
        valid = std::isfinite(coordinates[i]);
    if (!valid)
    {
        Report(platform::StatusCode::kInvalidArgument, "The cooked convex mesh is damaged");
        return nullptr;
    }
    std::unique_ptr<ConvexMesh> mesh(new ConvexMesh());
    ConvexMesh::Native& native = *mesh->m_Native;
    for (uint32_t i = 0; i < pointCount; ++i)
        native.points.emplace_back(coordinates[i * 3], coordinates[i * 3 + 1], coordinates[i * 3 + 2]);
    BoxOfPoints(coordinates.data(), pointCount, native.minimum, native.maximum);
    m_ConvexMeshes.push_back(std::move(mesh));
    return m_ConvexMeshes.back().get();
}

// The helper gets the list that owns the mesh and a text for each refusal: a mesh from elsewhere,
// or one that shapes still use.
platform::Status PhysicsSDK::ReleaseTriangleMesh(TriangleMesh& mesh)
{
    return ReleaseHeldResource(*this, m_TriangleMeshes, mesh, "The mesh does not belong to this SDK",
                               "A mesh cannot be released while shapes use it");
}

platform::Status PhysicsSDK::ReleaseConvexMesh(ConvexMesh& mesh)
{
    return ReleaseHeldResource(*this, m_ConvexMeshes, mesh, "The mesh does not belong to this SDK",
                               "A mesh cannot be released while shapes use it");
}
}
