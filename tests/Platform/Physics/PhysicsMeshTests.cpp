// Cooked meshes of the physics kit: cooking, reading cooked data back (damaged data refused), triangle
// and convex mesh shapes in the world, rays against triangles, and the meshes' lifetime under shapes.

#include "Platform/Physics/PhysicsKit.h"
#include "tests/support/StatusRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace physics;

namespace
{

// An in-memory Stream that serves both directions: StoreBuffer appends at the end of bytes,
// ReadBuffer consumes from position. Writing leaves position alone, so a stream that has just been
// cooked into is read from its first byte without a rewind.
class BytesStream : public Stream
{
public:
    BytesStream() = default;
    // Starts with given contents and position 0, which lets a test hand over damaged or shortened
    // data directly. Being explicit, it keeps a plain byte vector from turning into a stream by
    // accident.
    explicit BytesStream(std::vector<uint8_t> bytes) : bytes(std::move(bytes)) {}
    platform::Status ReadBuffer(void* destination, uint64_t n) override
    {
        // Comparing n with what is left avoids position + n, which could wrap for a huge n. The
        // subtraction itself cannot wrap, because position advances only after this check. A short
        // read returns before anything is copied, so destination and position stay as they were.
        if (n > bytes.size() - position)
            return platform::StatusCode::kEndOfData;
        std::memcpy(destination, bytes.data() + position, n);
        position += n;
        return platform::Status::Ok();
    }
    Stream& StoreBuffer(const void* source, uint64_t n) override
    {
        const auto* begin = static_cast<const uint8_t*>(source);
        bytes.insert(bytes.end(), begin, begin + n);
        return *this;
    }
    std::vector<uint8_t> bytes;
    size_t position = 0;
};

// A square floor of side 2·half at height 0, facing up, as two triangles.
const std::vector<Vec3> kFloorPoints = {{-10, 0, -10}, {10, 0, -10}, {10, 0, 10}, {-10, 0, 10}};
// The winding decides the side a triangle faces. For (0, 2, 1) the edges from point 0 are (20, 0,
// 20) and (20, 0, 0), whose cross product is (0, 400, 0), so it points up. The second triangle
// gives the same result.
const std::vector<uint16_t> kFloorTriangles = {0, 2, 1, 0, 3, 2};

// The corners of a unit cube around the origin and its centre (not on the hull).
const std::vector<Vec3> kCubePoints = {{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, -0.5f},
                                       {-0.5f, 0.5f, -0.5f},  {-0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, 0.5f},
                                       {0.5f, 0.5f, 0.5f},    {-0.5f, 0.5f, 0.5f},  {0, 0, 0}};

// Cooks the floor and hands back the stream, ready for reading from byte 0. It uses EXPECT_TRUE
// because the ASSERT macros return without a value and so do not compile in a function that
// returns one; after a failed cook the caller still gets a stream.
BytesStream CookedFloor(bool flip = false)
{
    TriangleMeshDesc desc;
    desc.pointCount = uint32_t(kFloorPoints.size());
    desc.points = kFloorPoints.data();
    // Three indices make a triangle, so the six entries count as 2.
    desc.triangleCount = uint32_t(kFloorTriangles.size() / 3);
    desc.triangles = kFloorTriangles.data();
    desc.flipNormals = flip;
    BytesStream stream;
    EXPECT_TRUE(CookTriangleMesh(desc, stream).IsOk());
    return stream;
}

// Member order matters here: scene is a reference obtained from sdk in the constructor's
// initialiser, so sdk has to be declared before it. output comes first, which means it exists
// before sdk is built and is destroyed after it.
class PhysicsMeshTest : public ::testing::Test
{
protected:
    PhysicsMeshTest() : scene(*sdk.CreateScene())
    {
        scene.SetGravity(Vec3{0, -9.81f, 0});
        scene.SetTiming(SceneTiming{1.0f, 8, true});
    }
    // Builds a one-shape actor. A dynamic one gets a body of mass 1, a static one a null body
    // pointer. The descriptor points at the local body, which lives until CreateActor has
    // returned. The result is null when the scene refuses the shape, so tests that expect success
    // check it.
    Actor* AddActor(const ShapeDesc& shape, Vec3 position, bool dynamic)
    {
        BodyDesc body;
        body.mass = 1.0f;
        ActorDesc desc;
        desc.shapes.push_back(shape);
        desc.body = dynamic ? &body : nullptr;
        desc.globalPose.position = position;
        return scene.CreateActor(desc);
    }
    // Advances the world in steps of 0.02 seconds, fetching the results of one step before the
    // next begins. Step(150) therefore covers 3 seconds.
    void Step(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            scene.Simulate(0.02f);
            scene.FetchResults();
        }
    }

    StatusRecorder output;
    PhysicsSDK sdk;
    Scene& scene;
};

TEST_F(PhysicsMeshTest, BodiesRestOnACookedFloorAndRaysFindItsTriangles)
{
    BytesStream cooked = CookedFloor();
    TriangleMesh* floor = sdk.CreateTriangleMesh(cooked);
    ASSERT_NE(floor, nullptr);
    EXPECT_EQ(floor->GetVertexCount(), 4u);
    EXPECT_EQ(floor->GetTriangleCount(), 2u);

    ShapeDesc floorShape;
    floorShape.type = kShapeTriangleMesh;
    floorShape.triangleMesh = floor;
    floorShape.meshFlags = kMeshSmoothSphereCollisions;
    Actor* ground = AddActor(floorShape, Vec3{0, 1, 0}, false);
    ASSERT_NE(ground, nullptr);
    // The count covers shapes that use the mesh, not its creation: it is 1 with one ground shape
    // and returns to 0 once that actor is released.
    EXPECT_EQ(floor->GetReferenceCount(), 1);
    EXPECT_EQ(ground->GetShape(0)->GetTriangleMesh(), floor);
    EXPECT_EQ(ground->GetShape(0)->GetMeshFlags(), uint32_t(kMeshSmoothSphereCollisions));

    ShapeDesc sphere;
    sphere.type = kShapeSphere;
    sphere.radius = 0.5f;
    // The ball falls 2.5 units from y = 4, which takes about 0.7 seconds, so the 3 seconds
    // simulated leave time to settle. It should stop at the floor's height 1 plus its radius 0.5.
    Actor* ball = AddActor(sphere, Vec3{2, 4, 3}, true);
    Step(150);
    EXPECT_NEAR(ball->GetGlobalPosition().y, 1.5f, 0.03f);

    // Straight down onto the second triangle (x < z half of the square) from above.
    RaycastHit hit;
    // The actor stands at y = 1 and the ray starts at y = 10, hence the distance of 9. The actor
    // is not shifted in x and z, so the hit is at (-5, 5) on the mesh; x is less than z there,
    // which selects the second triangle, index 1.
    Shape* found = scene.RaycastClosestShape(Ray{{-5, 10, 5}, {0, -1, 0}}, kAllShapes, hit, 0xFFFFFFFF, 100.0f);
    ASSERT_EQ(found, ground->GetShape(0));
    EXPECT_NEAR(hit.distance, 9.0f, 1e-3f);
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-3f);
    EXPECT_EQ(hit.faceIndex, 1u);
    // The hit on triangle (0, 3, 2) as (1 - u - v) · p0 + u · p3 + v · p2.
    EXPECT_NEAR(hit.u, 0.5f, 1e-4f);
    // Worked through for the hit at x = -5, z = 5: x gives -10 + 20v = -5, so v = 0.25, and z
    // gives -10 + 20u + 20v = 5, so u = 0.5. Swapping the two weights would fail here because they
    // differ.
    EXPECT_NEAR(hit.v, 0.25f, 1e-4f);

    // The refused release must leave the mesh intact, since the ground's shape still refers to it.
    // Releasing the actor first drops the last reference, and the same call then succeeds.
    EXPECT_EQ(sdk.ReleaseTriangleMesh(*floor), platform::StatusCode::kInvalidOperation) << "still used by the ground";
    EXPECT_FALSE(output.Reports().empty());
    scene.ReleaseActor(*ground);
    EXPECT_EQ(floor->GetReferenceCount(), 0);
    EXPECT_TRUE(sdk.ReleaseTriangleMesh(*floor).IsOk());
    EXPECT_EQ(sdk.GetTriangleMeshCount(), 0u);
}

// Nine points go in and eight have to come out, as the centre lies inside the hull. The cooked
// hull is then dropped onto a box to show that it also collides with its proper size.
TEST_F(PhysicsMeshTest, ConvexHullKeepsTheHullPointsAndABodyOfItRestsOnTheGround)
{
    ConvexMeshDesc desc;
    desc.pointCount = uint32_t(kCubePoints.size());
    desc.points = kCubePoints.data();
    BytesStream cooked;
    ASSERT_TRUE(CookConvexMesh(desc, cooked).IsOk());
    ConvexMesh* cube = sdk.CreateConvexMesh(cooked);
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->GetVertexCount(), 8u) << "the centre is not on the hull";

    ShapeDesc ground;
    ground.type = kShapeBox;
    ground.halfExtents = Vec3{10, 0.5f, 10};
    // A box with half height 0.5 centred at y = -0.5 has its top at 0. A unit cube resting flat on
    // it has its centre at 0.5, the height expected after the fall.
    AddActor(ground, Vec3{0, -0.5f, 0}, false);
    ShapeDesc hull;
    hull.type = kShapeConvex;
    hull.convexMesh = cube;
    Actor* body = AddActor(hull, Vec3{0, 3, 0}, true);
    ASSERT_NE(body, nullptr);
    EXPECT_NEAR(body->GetMass(), 1.0f, 1e-5f);
    Step(150);
    EXPECT_NEAR(body->GetGlobalPosition().y, 0.5f, 0.05f);
}

TEST_F(PhysicsMeshTest, FlippedMeshesStoreTheReversedWinding)
{
    const std::vector<uint8_t> plain = CookedFloor(false).bytes;
    const std::vector<uint8_t> flipped = CookedFloor(true).bytes;
    ASSERT_EQ(plain.size(), flipped.size());
    // The indices are the last part of the cooked data and are stored as 32-bit values although
    // the source is 16-bit: 6 indices take 24 bytes. The equal sizes asserted above allow one
    // offset to serve both byte vectors.
    const size_t indicesAt = plain.size() - kFloorTriangles.size() * 4;
    auto index = [&](const std::vector<uint8_t>& bytes, size_t i) {
        uint32_t value = 0;
        // Copied out with memcpy because the offset within the byte vector need not be aligned for
        // a uint32_t.
        std::memcpy(&value, bytes.data() + indicesAt + i * 4, 4);
        return value;
    };
    // Reversing a winding keeps the first corner and exchanges the other two, so (0, 2, 1) in one
    // form is (0, 1, 2) in the other.
    for (size_t t = 0; t < kFloorTriangles.size() / 3; ++t)
    {
        EXPECT_EQ(index(flipped, t * 3), index(plain, t * 3));
        EXPECT_EQ(index(flipped, t * 3 + 1), index(plain, t * 3 + 2));
        EXPECT_EQ(index(flipped, t * 3 + 2), index(plain, t * 3 + 1));
    }
}

TEST_F(PhysicsMeshTest, InvalidMeshesAreNotCooked)
{
    // The floor has four points, so 3 is the highest valid index and 4 is the first one past the
    // end.
    const std::vector<uint16_t> pastTheEnd = {0, 1, 4};
    // Four distinct points that share y = 0 enclose no volume, so there are enough of them but no
    // hull can be made.
    const std::vector<Vec3> flat = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}};
    BytesStream stream;
    TriangleMeshDesc triangles;
    triangles.pointCount = uint32_t(kFloorPoints.size());
    triangles.points = kFloorPoints.data();
    triangles.triangleCount = 1;
    triangles.triangles = pastTheEnd.data();
    EXPECT_EQ(CookTriangleMesh(triangles, stream), platform::StatusCode::kInvalidArgument);
    // A count of zero takes the bad index out of the described range, leaving the missing
    // triangles as the reason for refusal.
    triangles.triangleCount = 0;
    EXPECT_EQ(CookTriangleMesh(triangles, stream), platform::StatusCode::kInvalidArgument);
    ConvexMeshDesc convex;
    convex.pointCount = uint32_t(flat.size());
    convex.points = flat.data();
    EXPECT_EQ(CookConvexMesh(convex, stream), platform::StatusCode::kInvalidArgument);
    // The three refused calls share this stream, so its being empty shows that none of them wrote
    // a partial result before failing.
    EXPECT_TRUE(stream.bytes.empty());
}

TEST_F(PhysicsMeshTest, DamagedCookedDataIsRefusedWithAReport)
{
    const std::vector<uint8_t> good = CookedFloor().bytes;
    // Returns a copy of the good data with four bytes replaced at offset, so the damage of one
    // case does not carry over to the next.
    auto withU32 = [&](size_t offset, uint32_t value) {
        std::vector<uint8_t> bytes = good;
        std::memcpy(bytes.data() + offset, &value, 4);
        return bytes;
    };
    // The patched offsets follow the header: magic at 0, version at 4, point count at 8 and
    // triangle count at 12. The last four bytes hold the final index, where 4 is one more than the
    // floor's highest point index.
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"truncated", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"other magic", withU32(0, 0x58564356)},
        {"newer version", withU32(4, 2)},
        {"no points", withU32(8, 0)},
        {"huge triangle count", withU32(12, 0x7FFFFFFF)},
        {"index past the points", withU32(good.size() - 4, 4)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so the count of 1 below means exactly one report for this piece
        // of data and not a running total.
        output.Clear();
        BytesStream stream(c.bytes);
        EXPECT_EQ(sdk.CreateTriangleMesh(stream), nullptr);
        EXPECT_EQ(output.Count(), 1u);
    }
    // Undamaged data of the wrong kind: the convex reader has to tell it apart from its own format
    // instead of reading the triangle mesh as a hull.
    BytesStream triangleData(good);
    EXPECT_EQ(sdk.CreateConvexMesh(triangleData), nullptr) << "a triangle mesh is no convex mesh";
    EXPECT_EQ(sdk.GetTriangleMeshCount(), 0u);
    EXPECT_EQ(sdk.GetConvexMeshCount(), 0u);
}

// The shape names a mesh type but its mesh pointer is not set. Creation has to return null in both
// the static triangle case and the dynamic convex case, and leave a report.
TEST_F(PhysicsMeshTest, MeshShapesNeedTheirMesh)
{
    ShapeDesc shape;
    shape.type = kShapeTriangleMesh;
    EXPECT_EQ(AddActor(shape, Vec3{}, false), nullptr);
    shape.type = kShapeConvex;
    EXPECT_EQ(AddActor(shape, Vec3{}, true), nullptr);
    EXPECT_FALSE(output.Reports().empty());
}
} // namespace

namespace
{
// A 3 x 3 height field with a raised centre: rays straight down hit the surface the two triangles of each
// cell make (split from (row, column) to (row + 1, column + 1)); bodies rest on a field; the field cannot go
// while a shape uses it, and invalid descriptions are refused.
TEST_F(PhysicsMeshTest, HeightFieldsAnswerRaysOnTheirTrianglesAndHoldBodies)
{
    const int16_t heights[3][3] = {{0, 0, 0}, {0, 100, 0}, {0, 0, 40}};
    std::vector<uint32_t> samples;
    // The low 16 bits of a sample hold the height. The cast to uint16_t keeps a negative height
    // from being sign-extended over the upper bits. A height of 100 (0x64) becomes 0x800064, the
    // value read back below.
    for (const auto& row : heights)
        for (int16_t h : row)
            samples.push_back(0x800000u | uint16_t(h));
    HeightFieldDesc desc;
    desc.rows = 3;
    desc.columns = 3;
    desc.samples = samples.data();
    HeightField* field = sdk.CreateHeightField(desc);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->GetSample(1, 1), 0x800064u);

    ShapeDesc terrain;
    terrain.type = kShapeHeightField;
    terrain.heightField = field;
    terrain.heightScale = 0.01f;  // 100 -> 1 unit
    // Rows run along x and columns along z, so sample (1, 1) lies at local (2, 3) and the field
    // covers 4 by 6 units from the actor's position.
    terrain.rowScale = 2.0f;
    terrain.columnScale = 3.0f;
    Actor* ground = AddActor(terrain, Vec3{10, 0, 20}, false);
    ASSERT_NE(ground, nullptr);
    EXPECT_EQ(field->GetReferenceCount(), 1);

    // (x, z) inside the field, and the height the split triangles give there.
    struct Case
    {
        float x, z, height;
    };
    // The points on the diagonals tell the split direction apart. At (1, 1.5) the other split
    // would average two zero corners and give 0 instead of 0.5; in cell (1, 1) it would likewise
    // give 0 instead of 0.7.
    const Case cases[] = {
        {2.0f, 3.0f, 1.0f},           // the centre sample
        {1.0f, 1.5f, 0.5f},           // on the diagonal of cell (0, 0): halfway to the centre
        {1.5f, 0.75f, 0.25f},         // below that diagonal: from (0,0), (1,0) and (1,1)
        {0.5f, 2.25f, 0.25f},         // above it: from (0,0), (0,1) and (1,1)
        {3.0f, 4.5f, 0.5f + 0.2f},    // centre of cell (1, 1): halfway between 1 and 0.4 on its diagonal
    };
    for (const Case& c : cases)
    {
        RaycastHit hit;
        Shape* found = scene.RaycastClosestShape(Ray{{10 + c.x, 10, 20 + c.z}, {0, -1, 0}}, kAllShapes, hit, ~0u, 100.0f);
        ASSERT_EQ(found, ground->GetShape(0)) << c.x << "," << c.z;
        EXPECT_NEAR(hit.point.y, c.height, 1e-4f) << c.x << "," << c.z;
        EXPECT_GT(hit.normal.y, 0.0f);
    }

    // A body comes to rest on a level field (a sloped one this small would let it roll off its edge).
    std::vector<uint32_t> level(9, 0x800000u | 50u);
    // Takes over the 3 x 3 size, which matches the nine level samples. The shape below reuses the
    // terrain's scales too, so a sample of 50 becomes height 0.5 and the ball of radius 0.25 rests
    // at 0.75.
    HeightFieldDesc levelDesc = desc;
    levelDesc.samples = level.data();
    HeightField* levelField = sdk.CreateHeightField(levelDesc);
    ASSERT_NE(levelField, nullptr);
    ShapeDesc levelShape = terrain;
    levelShape.heightField = levelField;
    Actor* floor = AddActor(levelShape, Vec3{-10, 0, -10}, false);
    ShapeDesc sphere;
    sphere.type = kShapeSphere;
    sphere.radius = 0.25f;
    Actor* ball = AddActor(sphere, Vec3{-8, 3, -7}, true);
    Step(150);
    EXPECT_NEAR(ball->GetGlobalPosition().y, 0.75f, 0.03f);
    // The level floor has to go before its field, because a field still used by a shape cannot be
    // released.
    scene.ReleaseActor(*ball);
    scene.ReleaseActor(*floor);
    EXPECT_TRUE(sdk.ReleaseHeightField(*levelField).IsOk());

    EXPECT_EQ(sdk.ReleaseHeightField(*field), platform::StatusCode::kInvalidOperation);
    HeightFieldDesc bigger = desc;
    // A single row forms no cells, so reloading is refused just as creating would be.
    bigger.rows = 1;
    EXPECT_EQ(field->LoadFromDesc(bigger), platform::StatusCode::kInvalidArgument);
    scene.ReleaseActor(*ground);
    EXPECT_TRUE(sdk.ReleaseHeightField(*field).IsOk());
    EXPECT_EQ(sdk.GetHeightFieldCount(), 0u);

    // The unary plus turns each captureless lambda into a plain function pointer. Without it the
    // lambdas would have different types and the braced list could not be deduced.
    for (auto broken : {+[](HeightFieldDesc& d) { d.samples = nullptr; }, +[](HeightFieldDesc& d) { d.columns = 1; },
                        +[](HeightFieldDesc& d) { d.sampleFormat = 2; }, +[](HeightFieldDesc& d) { d.sampleStride = 8; }})
    {
        HeightFieldDesc refused = desc;
        broken(refused);
        EXPECT_EQ(sdk.CreateHeightField(refused), nullptr);
    }
}

// A 3 × 3 grid of cloth particles in the x-z plane, two triangles per cell.
struct ClothGrid
{
    std::vector<Vec3> points;
    std::vector<uint16_t> triangles;
    ClothGrid()
    {
        // Stored row by row, so point row * 3 + column lies at (column, 0, row). Point 5 is row 1,
        // column 2, at (2, 0, 1).
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                points.push_back(Vec3{float(column), 0, float(row)});
        for (uint16_t row = 0; row < 2; ++row)
            for (uint16_t column = 0; column < 2; ++column)
            {
                // The cell's corner with the lowest index; its neighbours are a + 1 in the same
                // row and a + 3 and a + 4 in the next. The last cell starts at 4 and reaches index
                // 8, the final point.
                const uint16_t a = row * 3 + column;
                triangles.insert(triangles.end(),
                                 {a, uint16_t(a + 3), uint16_t(a + 1), uint16_t(a + 1), uint16_t(a + 3), uint16_t(a + 4)});
            }
    }
    // The descriptor borrows the grid's vectors, so the grid has to outlive it and must not be
    // resized meanwhile. The 24 indices count as 8 triangles.
    ClothMeshDesc Desc(uint32_t flags = kClothMesh16BitIndices) const
    {
        ClothMeshDesc desc;
        desc.pointCount = uint32_t(points.size());
        desc.points = points.data();
        desc.triangleCount = uint32_t(triangles.size() / 3);
        desc.triangles = triangles.data();
        desc.flags = flags;
        return desc;
    }
};

TEST(PhysicsClothMeshTest, CookedClothReadsBackAndReleases)
{
    const ClothGrid grid;
    BytesStream stream;
    ASSERT_TRUE(CookClothMesh(grid.Desc(kClothMesh16BitIndices | kClothMeshTearable), stream).IsOk());
    PhysicsSDK sdk;
    ClothMesh* mesh = sdk.CreateClothMesh(stream);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetPointCount(), 9u);
    EXPECT_EQ(mesh->GetTriangleCount(), 8u);
    EXPECT_EQ(mesh->GetFlags(), uint32_t(kClothMesh16BitIndices | kClothMeshTearable));
    // Compares the indices in order, so a reader that rearranged triangles or changed their
    // winding would fail.
    EXPECT_EQ(mesh->GetTriangles(), grid.triangles);
    EXPECT_EQ(mesh->GetPoints()[5].x, 2.0f);
    EXPECT_EQ(mesh->GetPoints()[5].z, 1.0f);
    EXPECT_EQ(sdk.GetClothMeshCount(), 1u);
    EXPECT_TRUE(sdk.ReleaseClothMesh(*mesh).IsOk());
    EXPECT_EQ(sdk.GetClothMeshCount(), 0u);
}

TEST(PhysicsClothMeshTest, CookingRefusesMeshesItCannotStore)
{
    const ClothGrid grid;
    // 65536 is the smallest count that no longer fits in 16 bits itself.
    std::vector<Vec3> many(65536, Vec3{});
    std::vector<uint16_t> pastEnd = grid.triangles;
    // Nine points allow indices 0 to 8, so 9 is the first invalid one. It sits inside the second
    // triangle, which means checking just the first would miss it.
    pastEnd[4] = 9;
    std::vector<Vec3> nan = grid.points;
    nan[3].y = std::nanf("");
    struct Case
    {
        const char* name;
        ClothMeshDesc desc;
    };
    // The stored descriptors point into grid, many, pastEnd and nan, all of which stay alive and
    // unchanged until the loop below has run. desc is rebuilt from the grid before a new fault is
    // put in, so a case has one fault.
    std::vector<Case> cases;
    ClothMeshDesc desc = grid.Desc();
    desc.pointCount = 0;
    cases.push_back({"no points", desc});
    desc = grid.Desc();
    desc.triangleCount = 0;
    cases.push_back({"no triangles", desc});
    desc = grid.Desc();
    desc.points = many.data();
    desc.pointCount = uint32_t(many.size());
    cases.push_back({"65536 points", desc});
    desc = grid.Desc();
    desc.triangles = pastEnd.data();
    cases.push_back({"an index past the points", desc});
    desc = grid.Desc();
    desc.points = nan.data();
    cases.push_back({"a point that is not finite", desc});
    // Leaves out the 16-bit flag while the tearable flag, accepted by the previous test, stays.
    cases.push_back({"32-bit indices", grid.Desc(kClothMeshTearable)});
    cases.push_back({"an unknown flag", grid.Desc(kClothMesh16BitIndices | 1)});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BytesStream stream;
        EXPECT_EQ(CookClothMesh(c.desc, stream).Code(), platform::StatusCode::kInvalidArgument);
        EXPECT_TRUE(stream.bytes.empty()) << "nothing written";
    }
}

TEST(PhysicsClothMeshTest, DamagedCookedClothIsRefused)
{
    const ClothGrid grid;
    BytesStream cooked;
    ASSERT_TRUE(CookClothMesh(grid.Desc(), cooked).IsOk());
    PhysicsSDK sdk;
    StatusRecorder output;
    // Cut short anywhere.
    for (size_t length = 0; length < cooked.bytes.size(); ++length)
    {
        BytesStream cut(std::vector<uint8_t>(cooked.bytes.begin(), cooked.bytes.begin() + std::ptrdiff_t(length)));
        EXPECT_EQ(sdk.CreateClothMesh(cut), nullptr) << length;
    }
    struct Patch
    {
        const char* name;
        size_t offset;
        uint32_t value;
    };
    // The header takes 20 bytes and the nine points 12 bytes each, so the indices begin at 20 +
    // 108 = 128.
    const size_t pointsEnd = 20 + 9 * 12;
    const Patch patches[] = {
        {"version", 4, 2},
        {"flags", 8, 0x100},
        {"no points", 12, 0},
        {"more points than 16-bit indices reach", 12, 65536},
        {"a huge triangle count", 16, 0xFFFFFFFFu},
        {"a point that is not finite", 20, 0x7FC00000u},
        {"an index past the points", pointsEnd, 9},
    };
    for (const Patch& patch : patches)
    {
        SCOPED_TRACE(patch.name);
        BytesStream damaged(cooked.bytes);
        std::memcpy(damaged.bytes.data() + patch.offset, &patch.value, sizeof(patch.value));
        EXPECT_EQ(sdk.CreateClothMesh(damaged), nullptr);
    }
    EXPECT_EQ(sdk.GetClothMeshCount(), 0u);
    // The recorder is not cleared between the cases, so these two checks look for the messages
    // among the reports of both loops.
    EXPECT_TRUE(output.Contains("The cooked cloth mesh is damaged"));
    EXPECT_TRUE(output.Contains("The stream holds no cooked cloth mesh"));
    BytesStream triangleForm = CookedFloor();
    EXPECT_EQ(sdk.CreateClothMesh(triangleForm), nullptr) << "another kind of cooked mesh";
}
}  // namespace
