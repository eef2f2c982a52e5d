/*
 * Drives the cloth simulation through a real scene: hanging, falling, sleeping, limits on
 * particles, tearing, attachments and self-collision. The fixture cooks a square mesh into a
 * memory stream, loads it back, and describes a cloth whose results go into buffers owned by the
 * fixture; tests then advance time with Step and read those buffers or the cloth itself. Since
 * Desc refills the same buffers on each call, a test keeps one living cloth at a time. Release
 * runs from cloth to mesh, because a mesh in use refuses to go.
 */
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
constexpr float kClothStep = 1.0f / 50.0f;

// Memory stream in which writes append at the end and reads advance from the front. A freshly
// cooked mesh can therefore be read back without rewinding, but only once per stream.
class ClothStream : public Stream
{
public:
    platform::Status ReadBuffer(void* destination, uint64_t n) override
    {
        // Comparing n with what is left, rather than adding it to position, cannot overflow, as
        // position never passes the size. A read that is too long copies nothing and leaves
        // position where it was.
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

// A horizontal square of side 1 from (0, 0, 0) to (1, 0, 1), n × n particles, and a cloth made of it with
// receive buffers.
class PhysicsClothTest : public ::testing::Test
{
protected:
    // The scene comes from the SDK, so sdk has to stay declared above scene: members are
    // initialised in the order of their declaration.
    PhysicsClothTest() : scene(*sdk.CreateScene())
    {
        scene.SetGravity(Vec3{0, -9.81f, 0});
        scene.SetTiming(SceneTiming{kClothStep, 8, true});
    }

    // Particles are numbered row by row along z. With n = 9, 0 to 8 form the edge at z = 0, 40 is
    // the centre and 80 the corner at (1, 0, 1); the tests rely on these numbers. n must be at
    // least 2, for the division by n - 1, and at most 256 for the 16-bit indices.
    ClothMesh* Mesh(int n = 9)
    {
        std::vector<Vec3> points;
        std::vector<uint16_t> triangles;
        for (int row = 0; row < n; ++row)
            for (int column = 0; column < n; ++column)
                points.push_back(Vec3{float(column) / float(n - 1), 0, float(row) / float(n - 1)});
        for (int row = 0; row + 1 < n; ++row)
            for (int column = 0; column + 1 < n; ++column)
            {
                // Corners a and b lie on one row, c and d on the next: for n = 9 the first square
                // is 0, 1, 9, 10. Both triangles run the same way round, with normals towards +y,
                // and share the diagonal from b to c.
                const uint16_t a = uint16_t(row * n + column);
                const uint16_t b = uint16_t(a + 1), c = uint16_t(a + n), d = uint16_t(a + n + 1);
                triangles.insert(triangles.end(), {a, c, b, b, c, d});
            }
        ClothMeshDesc desc;
        desc.pointCount = uint32_t(points.size());
        desc.points = points.data();
        desc.triangleCount = uint32_t(triangles.size() / 3);
        desc.triangles = triangles.data();
        desc.flags = kClothMesh16BitIndices | kClothMeshTearable;
        ClothStream stream;
        EXPECT_TRUE(CookClothMesh(desc, stream).IsOk());
        return sdk.CreateClothMesh(stream);
    }

    // Gives a descriptor that CreateCloth accepts, for tests to alter. The buffers hold twice the
    // mesh's particles and indices, 162 and 768 for n = 9, which leaves spare room for particles
    // added by tearing. Another call resets the buffers and may move them, so release an earlier
    // cloth first. The mesh is dereferenced here and must not be null.
    ClothDesc Desc(ClothMesh* mesh, float height = 2.0f)
    {
        ClothDesc desc;
        desc.clothMesh = mesh;
        desc.globalPose.position = Vec3{0, height, 0};
        desc.thickness = 0.02f;
        desc.flags = kClothGravity | kClothBending | kClothDamping;
        positions.assign(mesh->GetPointCount() * 2, Vec3{});
        normals.assign(positions.size(), Vec3{});
        indices.assign(mesh->GetTriangles().size() * 2, 0);
        desc.meshData.positions = positions.data();
        desc.meshData.normals = normals.data();
        desc.meshData.maxVertices = uint32_t(positions.size());
        desc.meshData.numVertices = &vertexCount;
        desc.meshData.indices = indices.data();
        desc.meshData.maxIndices = uint32_t(indices.size());
        desc.meshData.numIndices = &indexCount;
        return desc;
    }

    Shape* StaticBox(Vec3 center, Vec3 half)
    {
        ShapeDesc shape;
        shape.halfExtents = half;
        ActorDesc desc;
        desc.shapes.push_back(shape);
        desc.globalPose.position = center;
        return scene.CreateActor(desc)->GetShape(0);
    }

    void Step(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            // Each Simulate is paired with a FetchResults before the next one starts. One step is
            // 0.02 s, so a count of 50 is one second.
            scene.Simulate(kClothStep);
            scene.FetchResults();
        }
    }

    float LowestY(const Cloth& cloth) const
    {
        float lowest = 1e9f;
        for (uint32_t i = 0; i < cloth.GetNumberOfParticles(); ++i)
            lowest = std::min(lowest, cloth.GetPosition(i).y);
        return lowest;
    }

    PhysicsSDK sdk;
    Scene& scene;
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;
    std::vector<uint16_t> indices;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
};

TEST_F(PhysicsClothTest, HangsFromAStaticBoxAndFillsItsBuffers)
{
    ClothMesh* mesh = Mesh();
    // A thin bar along the cloth's edge at z = 0.
    Shape* bar = StaticBox(Vec3{0.5f, 2, 0}, Vec3{0.6f, 0.05f, 0.05f});
    Cloth* cloth = scene.CreateCloth(Desc(mesh));
    ASSERT_NE(cloth, nullptr);
    EXPECT_EQ(scene.GetClothCount(), 1u);
    EXPECT_EQ(mesh->GetReferenceCount(), 1);
    EXPECT_EQ(vertexCount, 81u) << "written at creation";
    EXPECT_EQ(indexCount, 8u * 8u * 6u);
    // The buffers hold world positions: the mesh lies at y = 0 and the pose lifts it to 2.
    EXPECT_EQ(positions[80].x, 1.0f);
    EXPECT_EQ(positions[80].y, 2.0f);
    // The bar covers z from -0.05 to 0.05 and the rows are 0.125 apart, so only particles 0 to 8
    // lie inside it and become pinned.
    cloth->AttachToShape(*bar, 0);
    Step(100);
    for (uint32_t i = 0; i < 9; ++i)
        EXPECT_NEAR(cloth->GetPosition(i).y, 2.0f, 1e-4f) << "the pinned edge stays";
    EXPECT_LT(cloth->GetPosition(80).y, 1.4f) << "the free edge hangs below the bar";
    EXPECT_LT(std::fabs(cloth->GetPosition(80).z), 0.3f) << "under it";
    EXPECT_EQ(vertexCount, 81u);
    EXPECT_EQ(positions[80].y, cloth->GetPosition(80).y) << "the buffers hold the last step";
    EXPECT_EQ(std::vector<uint16_t>(indices.begin(), indices.begin() + indexCount), mesh->GetTriangles());
    const Vec3 n = normals[40];
    EXPECT_NEAR(std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z), 1.0f, 1e-3f);

    EXPECT_FALSE(sdk.ReleaseClothMesh(*mesh).IsOk()) << "in use";
    scene.ReleaseCloth(*cloth);
    EXPECT_EQ(mesh->GetReferenceCount(), 0);
    EXPECT_TRUE(sdk.ReleaseClothMesh(*mesh).IsOk());
}

TEST_F(PhysicsClothTest, FallsOntoAFloorAndSleepsAndMovesByItsFlags)
{
    ClothMesh* mesh = Mesh();
    // The top of the floor is at -0.5 + 0.5 = 0. Falling 0.5 m takes about a third of a second, so
    // 60 steps, or 1.2 s, leave time to settle.
    StaticBox(Vec3{0.5f, -0.5f, 0.5f}, Vec3{5, 0.5f, 5});
    Cloth* cloth = scene.CreateCloth(Desc(mesh, 0.5f));
    ASSERT_NE(cloth, nullptr);
    Step(60);
    EXPECT_GT(LowestY(*cloth), -0.05f) << "it lies on the floor";
    EXPECT_LT(LowestY(*cloth), 0.1f);

    // Asleep or static, it keeps its place.
    const Vec3 before = cloth->GetPosition(40);
    cloth->SetFlags(cloth->GetFlags() & ~uint32_t(kClothGravity));
    // With gravity off, an upward pull of 5 would lift an active cloth, so an unchanged height
    // shows that sleep, and later the static flag, stops it. Sleep is set last so that the result
    // does not hang on whether the setters wake the cloth.
    cloth->SetExternalAcceleration(Vec3{0, 5, 0});
    cloth->PutToSleep();
    EXPECT_TRUE(cloth->IsSleeping());
    Step(10);
    EXPECT_EQ(cloth->GetPosition(40).y, before.y);
    cloth->WakeUp(0.4f);
    cloth->SetFlags(cloth->GetFlags() | kClothStatic);
    Step(10);
    EXPECT_EQ(cloth->GetPosition(40).y, before.y);
    // Awake, without gravity, the external acceleration lifts it.
    cloth->SetFlags(cloth->GetFlags() & ~uint32_t(kClothStatic));
    // Free motion over 0.4 s at an acceleration of 5 gives 0.5 * 5 * 0.16 = 0.4 m; half of that is
    // asked for, which leaves room for damping.
    Step(20);
    EXPECT_GT(cloth->GetPosition(40).y, before.y + 0.2f);
}

TEST_F(PhysicsClothTest, RefusesWhatItCannotSimulate)
{
    StatusRecorder statuses;
    ClothMesh* mesh = Mesh(3);
    PhysicsSDK other;
    struct Case
    {
        const char* name;
        void (*breakIt)(ClothDesc&);
    };
    // Each entry spoils one field of a fresh, valid descriptor, so a refusal can be put down to
    // that field. The lambdas capture nothing, which lets them convert to plain function pointers.
    const Case cases[] = {
        {"no mesh", [](ClothDesc& d) { d.clothMesh = nullptr; }},
        {"no thickness", [](ClothDesc& d) { d.thickness = 0; }},
        {"no density", [](ClothDesc& d) { d.density = 0; }},
        {"stretching above 1", [](ClothDesc& d) { d.stretchingStiffness = 1.5f; }},
        {"negative pressure", [](ClothDesc& d) { d.pressure = -1; }},
        {"tear factor 1", [](ClothDesc& d) { d.tearFactor = 1; }},
        {"group 32", [](ClothDesc& d) { d.collisionGroup = 32; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClothDesc desc = Desc(mesh);
        c.breakIt(desc);
        EXPECT_EQ(scene.CreateCloth(desc), nullptr);
    }
    // A mesh of another SDK.
    ClothStream stream;
    Mesh(3);
    // Built on a mesh of this SDK so that the buffers and the other fields are valid. Swapping in
    // the other SDK's mesh below then leaves its owner as the only thing to refuse.
    ClothDesc foreign = Desc(mesh);
    {
        std::vector<Vec3> points = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
        std::vector<uint16_t> triangle = {0, 1, 2};
        ClothMeshDesc small;
        small.pointCount = 3;
        small.points = points.data();
        small.triangleCount = 1;
        small.triangles = triangle.data();
        ASSERT_TRUE(CookClothMesh(small, stream).IsOk());
        foreign.clothMesh = other.CreateClothMesh(stream);
        ASSERT_NE(foreign.clothMesh, nullptr);
    }
    EXPECT_EQ(scene.CreateCloth(foreign), nullptr);
    EXPECT_EQ(scene.GetClothCount(), 0u);

    Cloth* cloth = scene.CreateCloth(Desc(mesh));
    ASSERT_NE(cloth, nullptr);
    // Clearing makes sure that only the five refused setters are counted, not the refused
    // creations before them. NaN needs its own care among these values: it fails every ordered
    // comparison, so a plain test for below zero would let it pass.
    statuses.Clear();
    cloth->SetThickness(-1);
    cloth->SetStretchingStiffness(0);
    cloth->SetBendingStiffness(2);
    cloth->SetFriction(std::nanf(""));
    cloth->SetGroup(40);
    EXPECT_EQ(statuses.Count(), 5u);
    EXPECT_EQ(cloth->GetThickness(), 0.02f) << "a refused value keeps the previous one";
    EXPECT_EQ(cloth->GetStretchingStiffness(), 1.0f);
    EXPECT_EQ(cloth->GetBendingStiffness(), 1.0f);
    cloth->SetThickness(0.05f);
    cloth->SetDampingCoefficient(0.3f);
    EXPECT_EQ(cloth->GetThickness(), 0.05f);
    EXPECT_EQ(cloth->GetDampingCoefficient(), 0.3f);
}

TEST_F(PhysicsClothTest, AttachedToABodyItLetsGoWhenTheBodyGoes)
{
    for (const uint32_t attachment : {uint32_t(kClothAttachmentTwoWay), 0u})
    {
        SCOPED_TRACE(testing::Message() << "attachment " << attachment);
        ClothMesh* mesh = Mesh();
        ShapeDesc shape;
        shape.halfExtents = {0.6f, 0.05f, 0.05f};
        BodyDesc body;
        body.mass = 1.0f;
        body.flags = kBodyKinematic;
        ActorDesc desc;
        desc.shapes.push_back(shape);
        desc.body = &body;
        desc.globalPose.position = Vec3{0.5f, 2, 0};
        Actor* holder = scene.CreateActor(desc);
        Cloth* cloth = scene.CreateCloth(Desc(mesh));
        cloth->AttachToShape(*holder->GetShape(0), attachment);
        // The holder moves up; the pinned edge goes with it (one way, exactly).
        holder->SetGlobalPosition(Vec3{0.5f, 3, 0});
        Step(10);
        // Particle 4 is the middle of the pinned edge. A one-way attachment puts it where the body
        // is, while a two-way one may lag a little, hence the wider tolerance of 0.05.
        EXPECT_NEAR(cloth->GetPosition(4).y, 3.0f, attachment == 0 ? 1e-4f : 0.05f);
        // The body goes while the cloth is still attached to it, so its release has to undo the
        // attachment. Half a second of free fall is about 1.2 m; ending below 2.9 is enough to
        // show that nothing holds the edge.
        scene.ReleaseActor(*holder);
        Step(25);
        EXPECT_LT(cloth->GetPosition(4).y, 2.9f) << "free, it falls";
        scene.ReleaseCloth(*cloth);
        EXPECT_TRUE(sdk.ReleaseClothMesh(*mesh).IsOk());
    }
}

TEST_F(PhysicsClothTest, ParticlesKeepTheirConstraints)
{
    ClothMesh* mesh = Mesh();
    Cloth* cloth = scene.CreateCloth(Desc(mesh));
    ASSERT_NE(cloth, nullptr);
    const uint32_t count = cloth->GetNumberOfParticles();
    std::vector<Vec3> anchors(count), up(count, Vec3{0, 1, 0});
    for (uint32_t i = 0; i < count; ++i)
        anchors[i] = cloth->GetPosition(i);
    struct Case
    {
        const char* name;
        ClothConstraintCoefficient coefficient;
    };
    const Case cases[] = {{"a maximum distance", {0.1f, 0, 0, 0}}, {"a collision sphere under each particle", {0, 0, 1.0f, 0}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<ClothConstraintCoefficient> coefficients(count, c.coefficient);
        cloth->SetConstraintPositions(anchors.data(), count);
        cloth->SetConstraintNormals(up.data(), count);
        cloth->SetConstraintCoefficients(coefficients.data(), count);
        Step(50);
        for (uint32_t i = 0; i < count; ++i)
        {
            const Vec3 p = positions[i];
            if (c.coefficient.maxDistance > 0)
            {
                const float dx = p.x - anchors[i].x, dy = p.y - anchors[i].y, dz = p.z - anchors[i].z;
                EXPECT_LE(std::sqrt(dx * dx + dy * dy + dz * dz), 0.1f + 1e-4f) << i;
            }
            else
            {
                // The sphere has radius 1 and touches the anchor from below, with its centre one
                // unit down the normal: an anchor at y = 2 gives a centre at y = 1. The particle
                // may slide over the surface but not enter.
                const float dy = p.y - (anchors[i].y - 1.0f);
                const float dx = p.x - anchors[i].x, dz = p.z - anchors[i].z;
                EXPECT_GE(std::sqrt(dx * dx + dy * dy + dz * dz), 1.0f - 1e-4f) << i;
            }
        }
        // Back where they started for the next case.
        scene.ReleaseCloth(*cloth);
        cloth = scene.CreateCloth(Desc(mesh));
    }
    // Without limits it falls freely; refused values keep the old limits.
    StatusRecorder statuses;
    // One bad entry among 81 must refuse the whole array with a single status. The cloth was
    // created anew after the last case and has no limits, so in 0.5 s it falls about 1.2 m, from 2
    // to near 0.8.
    std::vector<ClothConstraintCoefficient> broken(count);
    broken[3].maxDistance = std::nanf("");
    cloth->SetConstraintCoefficients(broken.data(), count);
    EXPECT_EQ(statuses.Count(), 1u);
    Step(25);
    EXPECT_LT(cloth->GetPosition(40).y, 1.2f);
}
}

// A cloth held by a bar along one edge and pulled away from it hard.
TEST_F(PhysicsClothTest, TearsWhereItIsStretchedWithinItsSpareRoom)
{
    struct Case
    {
        bool tearable;
        uint32_t room;
    };
    // The mesh allows tearing in all three cases, so the flag on the cloth alone decides. A room
    // of 162 leaves 81 spare particles, a room of 84 only three, which tests the stop at a full
    // buffer.
    for (const Case& test : {Case{false, 162}, Case{true, 162}, Case{true, 84}})
    {
        SCOPED_TRACE(testing::Message() << "tearable " << test.tearable << ", room " << test.room);
        ClothMesh* mesh = Mesh();
        Shape* bar = StaticBox(Vec3{0.5f, 2, 0}, Vec3{0.6f, 0.05f, 0.05f});
        ClothDesc desc = Desc(mesh);
        if (test.tearable)
            desc.flags |= kClothTearable;
        desc.flags &= ~uint32_t(kClothGravity);
        desc.tearFactor = 1.1f;
        // The filler 0xffff is no valid parent here, so an entry left unwritten fails the checks
        // below.
        std::vector<uint16_t> parents(positions.size(), 0xffff);
        uint32_t parentCount = 0;
        desc.meshData.maxVertices = test.room;
        desc.meshData.parentIndices = parents.data();
        desc.meshData.maxParentIndices = uint32_t(parents.size());
        desc.meshData.numParentIndices = &parentCount;
        Cloth* cloth = scene.CreateCloth(desc);
        ASSERT_NE(cloth, nullptr);
        EXPECT_EQ(parentCount, 81u);
        cloth->AttachToShape(*bar, 0);
        cloth->SetExternalAcceleration(Vec3{0, 0, 1000});
        Step(30);
        if (!test.tearable)
        {
            EXPECT_EQ(vertexCount, 81u);
            EXPECT_EQ(parentCount, 81u);
        }
        else
        {
            EXPECT_GT(vertexCount, 81u) << "the stretched cloth tore";
            EXPECT_LE(vertexCount, test.room) << "within the spare room";
            if (test.room < 100)
            {
                EXPECT_EQ(vertexCount, test.room) << "until the spare room is full";
            }
        }
        EXPECT_EQ(cloth->GetNumberOfParticles(), vertexCount);
        EXPECT_EQ(parentCount, vertexCount) << "a parent for every particle";
        for (uint32_t i = 0; i < parentCount; ++i)
        {
            if (i < 81)
                EXPECT_EQ(parents[i], i) << "the mesh's particles are their own parents";
            else
                EXPECT_LT(parents[i], i) << "a torn particle's parent is an older particle";
            EXPECT_TRUE(std::isfinite(positions[i].x) && std::isfinite(positions[i].y) && std::isfinite(positions[i].z));
        }
        // Tearing gives a triangle's corner a new number and keeps the triangle, so the count
        // stays at 384 while some indices pass 80.
        ASSERT_EQ(indexCount, 8u * 8u * 6u) << "the triangles are rewritten, not added";
        bool usesNew = false;
        for (uint32_t i = 0; i < indexCount; ++i)
        {
            EXPECT_LT(indices[i], vertexCount);
            usesNew |= indices[i] >= 81;
        }
        EXPECT_EQ(usesNew, test.tearable) << "torn triangles use the new particles";
        for (uint32_t i = 0; i < 9; ++i)
            EXPECT_NEAR(cloth->GetPosition(i).z, 0.0f, 1e-4f) << "the held edge stays";
        float farthest = 0.0f;
        for (uint32_t i = 0; i < vertexCount; ++i)
            farthest = std::max(farthest, positions[i].z);
        // Largest distance between a torn particle and its parent. With only three spare particles
        // the tear may stay too small for a piece to come off, so just the larger room is held to
        // a minimum.
        float gap = 0.0f;
        for (uint32_t i = 81; i < vertexCount; ++i)
        {
            const Vec3 a = positions[i], b = positions[parents[i]];
            gap = std::max(gap, std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z)));
        }
        if (!test.tearable)
            EXPECT_LT(farthest, 2.0f) << "whole, the cloth only stretches";
        else if (test.room > 100)
        {
            EXPECT_GT(farthest, 3.0f) << "a torn-off piece flies away";
            EXPECT_GT(gap, 0.2f) << "torn particles part from their parents";
        }
        scene.ReleaseCloth(*cloth);
        scene.ReleaseActor(bar->GetActor());
        EXPECT_TRUE(sdk.ReleaseClothMesh(*mesh).IsOk());
    }
}

namespace
{
// Held along its z = 0 edge by a static bar or a kinematic body and pulled along +z: a tearable
// attachment holds under a gentle pull and lets go under a hard one, once the links at the edge stretch
// past the attachment tear factor (a body's anchors give a little under load: once an anchored particle
// strays that far from its anchor). The other attachments hold.
TEST_F(PhysicsClothTest, TearableAttachmentsLetGoUnderStrain)
{
    struct Case
    {
        bool onBody;
        uint32_t attachment;
        bool letsGo;
    };
    for (const Case& test : {Case{false, 0, false}, Case{false, kClothAttachmentTearable, true}, Case{true, 0, false},
                             Case{true, kClothAttachmentTearable, true}, Case{true, kClothAttachmentTwoWay, false},
                             Case{true, kClothAttachmentTwoWay | kClothAttachmentTearable, true}})
    {
        SCOPED_TRACE(testing::Message() << "on a body " << test.onBody << ", attachment " << test.attachment);
        ClothMesh* mesh = Mesh();
        ShapeDesc shape;
        shape.halfExtents = {0.6f, 0.05f, 0.05f};
        BodyDesc bodyDesc;
        bodyDesc.mass = 1.0f;
        bodyDesc.flags = kBodyKinematic;
        ActorDesc actorDesc;
        actorDesc.shapes.push_back(shape);
        actorDesc.body = test.onBody ? &bodyDesc : nullptr;
        actorDesc.globalPose.position = Vec3{0.5f, 2, 0};
        Actor* holder = scene.CreateActor(actorDesc);
        ClothDesc desc = Desc(mesh);
        // The cloth's own tearing flag stays off as well, so a strong pull can only stretch the
        // links or undo the attachment, and the particle count must remain 81.
        desc.flags &= ~uint32_t(kClothGravity);
        desc.attachmentTearFactor = 2.0f;
        Cloth* cloth = scene.CreateCloth(desc);
        ASSERT_NE(cloth, nullptr);
        cloth->AttachToShape(*holder->GetShape(0), test.attachment);
        // The maximum starts at 0, so a particle that moved towards -z counts as 0 and only
        // movement along the pull is measured.
        const auto edge = [cloth] {
            float farthest = 0.0f;
            for (uint32_t i = 0; i < 9; ++i)
                farthest = std::max(farthest, cloth->GetPosition(i).z);
            return farthest;
        };
        // Free, the cloth would travel 0.5 * 10 * 0.36 = 1.8 m in these 0.6 s, so less than 0.2
        // shows that the edge is held. The same cloth then takes the hard pull, where free flight
        // would reach 180 m and 50 is a cautious bound.
        cloth->SetExternalAcceleration(Vec3{0, 0, 10});
        Step(30);
        EXPECT_LT(edge(), 0.2f) << "a gentle pull is held";
        cloth->SetExternalAcceleration(Vec3{0, 0, 1000});
        Step(30);
        if (test.letsGo)
            EXPECT_GT(edge(), 50.0f) << "the edge came loose and flew off";
        else if ((test.attachment & kClothAttachmentTwoWay) == 0)
            EXPECT_LT(edge(), 1e-3f) << "the edge stays pinned";
        else
            EXPECT_LT(edge(), 10.0f) << "the edge stays anchored";
        EXPECT_EQ(vertexCount, 81u) << "the cloth itself does not tear";
        scene.ReleaseCloth(*cloth);
        scene.ReleaseActor(*holder);
        EXPECT_TRUE(sdk.ReleaseClothMesh(*mesh).IsOk());
    }
}

// One mesh of two 0.5 m sheets, 0.3 m apart: the lower one pinned, the upper one falling onto it. With
// self-collision the upper sheet comes to rest on the lower one, the thickness above it; without, it
// falls through. The sheets' own neighbours (0.1 m apart, closer than the thickness) are not pushed.
TEST_F(PhysicsClothTest, SelfCollisionKeepsTheLayersOfAClothApart)
{
    constexpr int n = 6;
    std::vector<Vec3> points;
    std::vector<uint16_t> triangles;
    for (const float height : {0.0f, 0.3f})
    {
        // Taken before the sheet's points are added: 0 for the lower sheet and 36 for the upper.
        // No triangle joins the two, so they belong together only by sharing a mesh.
        const uint16_t first = uint16_t(points.size());
        for (int row = 0; row < n; ++row)
            for (int column = 0; column < n; ++column)
                points.push_back(Vec3{0.1f * float(column), height, 0.1f * float(row)});
        for (int row = 0; row + 1 < n; ++row)
            for (int column = 0; column + 1 < n; ++column)
            {
                const uint16_t a = uint16_t(first + row * n + column);
                const uint16_t b = uint16_t(a + 1), c = uint16_t(a + n), d = uint16_t(a + n + 1);
                triangles.insert(triangles.end(), {a, c, b, b, c, d});
            }
    }
    ClothMeshDesc meshDesc;
    meshDesc.pointCount = uint32_t(points.size());
    meshDesc.points = points.data();
    meshDesc.triangleCount = uint32_t(triangles.size() / 3);
    meshDesc.triangles = triangles.data();
    meshDesc.flags = kClothMesh16BitIndices;
    for (const bool selfCollision : {false, true})
    {
        SCOPED_TRACE(testing::Message() << "self-collision " << selfCollision);
        ClothStream stream;
        ASSERT_TRUE(CookClothMesh(meshDesc, stream).IsOk());
        ClothMesh* mesh = sdk.CreateClothMesh(stream);
        ASSERT_NE(mesh, nullptr);
        // The lower sheet is pinned by a box around it; the cloth does not collide with the box.
        Shape* pin = StaticBox(Vec3{0.25f, 2, 0.25f}, Vec3{0.3f, 0.02f, 0.3f});
        // The box spans y from 1.98 to 2.02: the lower sheet at 2 lies inside and is pinned, the
        // upper one at 2.3 stays free. Collision is off so that the box cannot catch the upper
        // sheet in place of self-collision.
        ClothDesc desc = Desc(mesh);
        desc.flags |= kClothDisableCollision | (selfCollision ? kClothSelfCollision : 0u);
        desc.selfCollisionThickness = 0.1f;
        Cloth* cloth = scene.CreateCloth(desc);
        ASSERT_NE(cloth, nullptr);
        EXPECT_EQ(cloth->GetFlags() & kClothSelfCollision, selfCollision ? uint32_t(kClothSelfCollision) : 0u);
        cloth->AttachToShape(*pin, 0);
        Step(50);
        float lowest = 1e9f, highest = -1e9f;
        // Particles 36 to 71 form the upper sheet. Both extremes are kept because resting needs a
        // bound on either side, 2.05 and 2.2, while falling through needs even the highest
        // particle to be low.
        for (uint32_t i = n * n; i < 2 * n * n; ++i)
        {
            lowest = std::min(lowest, cloth->GetPosition(i).y);
            highest = std::max(highest, cloth->GetPosition(i).y);
        }
        for (uint32_t i = 0; i < n * n; ++i)
            ASSERT_NEAR(cloth->GetPosition(i).y, 2.0f, 1e-4f) << "the lower sheet stays pinned";
        if (selfCollision)
        {
            EXPECT_GT(lowest, 2.0f + 0.05f) << "the upper sheet rests on the lower one";
            EXPECT_LT(highest, 2.0f + 0.2f);
            // Neighbours within a sheet keep their spacing: the sheet is not blown apart.
            const Vec3 a = cloth->GetPosition(n * n), b = cloth->GetPosition(n * n + 1);
            EXPECT_NEAR(std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z)), 0.1f,
                        0.03f);
        }
        else
            EXPECT_LT(highest, 1.5f) << "the upper sheet falls through";
        scene.ReleaseCloth(*cloth);
        scene.ReleaseActor(pin->GetActor());
        EXPECT_TRUE(sdk.ReleaseClothMesh(*mesh).IsOk());
    }
}
}
