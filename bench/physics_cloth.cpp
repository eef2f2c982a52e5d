// One step of a 32 × 32 cloth pinned along one edge to a static box, through the physics kit (its step
// and the write of positions, normals and indices into the receive buffers), and through the engine's
// interactive cloth with its renderer (the fixed step, the world's step, the drawn-data update and the
// upload into the renderer's vertex buffer on a recording device), beside the same soft body stepped in
// a bare soft-rigid world.
#include <benchmark/benchmark.h>

#include <cstring>
#include <set>
#include <vector>

#include <BulletSoftBody/btSoftBody.h>
#include <BulletSoftBody/btSoftBodyRigidBodyCollisionConfiguration.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>
#include <btBulletDynamicsCommon.h>

#include "Platform/Physics/PhysicsKit.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Graphics/Device/ChannelAssignments.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/ClothRenderer.h"
#include "Runtime/Physics/InteractiveCloth.h"
#include "Runtime/Physics/PhysicsClasses.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Player/AddComponent.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/ManagerContext.h"
#include "Runtime/Player/PlayerManagerClasses.h"
#include "Runtime/Player/TagManager.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Serialize/FieldRenames.h"
#include "tests/support/RecordingGfxDevice.h"

namespace
{
// The grid has 32 points a side, so 1024 points and 31 * 31 * 2 = 1922 triangles, and its largest
// index, 1023, fits the 16-bit indices used below.
const int kSide = 32;
// All three benchmarks advance by this same 0.02 s, so their times per iteration compare like with
// like.
const float kClothStep = 1.0f / 50.0f;

// The flat unit square that all three benchmarks start from, at y = 2 with points stored row by
// row: the point at (row, column) has index row * kSide + column.
struct Grid
{
    std::vector<physics::Vec3> points;
    std::vector<uint16_t> triangles;
    Grid()
    {
        // Row 0 comes first and lies at z = 0, along the bar; the bare benchmark relies on this
        // when it pins nodes 0 to 31 by index. Dividing by kSide - 1 puts the last row and column
        // exactly at 1.
        for (int row = 0; row < kSide; ++row)
            for (int column = 0; column < kSide; ++column)
                points.push_back(physics::Vec3{float(column) / (kSide - 1), 2.0f, float(row) / (kSide - 1)});
        // Each cell needs a following row and column, so both loops stop one short of the edge.
        for (int row = 0; row + 1 < kSide; ++row)
            for (int column = 0; column + 1 < kSide; ++column)
            {
                // Row 1, column 2 gives a = 34 and the triangles (34, 66, 35) and (35, 66, 67).
                // This winding makes the face normals point up, along +y.
                const uint16_t a = uint16_t(row * kSide + column);
                triangles.insert(triangles.end(), {a, uint16_t(a + kSide), uint16_t(a + 1), uint16_t(a + 1),
                                                   uint16_t(a + kSide), uint16_t(a + kSide + 1)});
            }
    }
};

// A stream held in memory: writes append at the end while reads advance from their own position,
// so cooked data can be read back without rewinding.
class BytesStream : public physics::Stream
{
public:
    platform::Status ReadBuffer(void* destination, uint64_t n) override
    {
        // Comparing with the bytes that remain avoids the wrap-around that position + n could
        // have. A request that is too long copies nothing and leaves the position where it was.
        if (n > bytes.size() - position)
            return platform::StatusCode::kEndOfData;
        std::memcpy(destination, bytes.data() + position, n);
        position += n;
        return platform::Status::Ok();
    }
    Stream& StoreBuffer(const void* source, uint64_t n) override
    {
        // Growing the vector may move its storage; position is an index rather than a pointer, so
        // it stays valid.
        bytes.insert(bytes.end(), static_cast<const uint8_t*>(source), static_cast<const uint8_t*>(source) + n);
        return *this;
    }
    std::vector<uint8_t> bytes;
    size_t position = 0;
};

void BM_KitClothStep(benchmark::State& state)
{
    const Grid grid;
    physics::PhysicsSDK sdk;
    physics::Scene& scene = *sdk.CreateScene();
    scene.SetGravity(physics::Vec3{0, -9.81f, 0});
    scene.SetTiming(physics::SceneTiming{kClothStep, 8, true});
    physics::ShapeDesc bar;
    // Half extents: centred at x = 0.5 the bar spans -0.1 to 1.1, wider than the cloth. In z it
    // reaches only 0.02, while the second row of points is at 1/31, about 0.032, so only row 0
    // lies inside it.
    bar.halfExtents = {0.6f, 0.02f, 0.02f};
    physics::ActorDesc barDesc;
    barDesc.shapes.push_back(bar);
    barDesc.globalPose.position = {0.5f, 2.0f, 0.0f};
    physics::Actor* barActor = scene.CreateActor(barDesc);
    physics::ClothMeshDesc meshDesc;
    // The description borrows the grid's arrays, so the grid must stay alive while the mesh is
    // cooked.
    meshDesc.pointCount = uint32_t(grid.points.size());
    meshDesc.points = grid.points.data();
    meshDesc.triangleCount = uint32_t(grid.triangles.size() / 3);
    meshDesc.triangles = grid.triangles.data();
    BytesStream stream;
    if (!physics::CookClothMesh(meshDesc, stream).IsOk())
        state.SkipWithError("cooking failed");
    physics::ClothMesh* mesh = sdk.CreateClothMesh(stream);
    // One position and one normal for each grid point, and one slot for each triangle index.
    std::vector<physics::Vec3> positions(grid.points.size()), normals(grid.points.size());
    std::vector<uint16_t> indices(grid.triangles.size());
    uint32_t vertexCount = 0, indexCount = 0;
    physics::ClothDesc desc;
    desc.clothMesh = mesh;
    desc.flags = physics::kClothGravity | physics::kClothBending | physics::kClothDamping;
    // The kit gets raw pointers to these vectors and counters, so none of them may be resized or
    // destroyed while the scene is stepped.
    desc.meshData = physics::ClothMeshData{positions.data(), normals.data(), uint32_t(positions.size()), &vertexCount,
                                           indices.data(), uint32_t(indices.size()), &indexCount};
    physics::Cloth* cloth = scene.CreateCloth(desc);
    if (cloth == nullptr)
        state.SkipWithError("no cloth");
    cloth->AttachToShape(*barActor->GetShape(0), 0);
    for (auto _ : state)
    {
        // Both halves of a step are timed: running the simulation and collecting its results.
        scene.Simulate(kClothStep);
        scene.FetchResults();
    }
    // The last point is the corner farthest from the pinned edge.
    benchmark::DoNotOptimize(positions.back());
}
BENCHMARK(BM_KitClothStep)->Unit(benchmark::kMicrosecond);

// The engine with the physics world started: a time manager and a physics manager in their slots.
struct ClothWorld
{
    RecordingGfxDevice device;
    PhysicsManager* manager = nullptr;
    Vorna::InteractiveCloth* cloth = nullptr;
    ClothRenderer* renderer = nullptr;

    ClothWorld()
    {
        // This thread is declared the main thread before any engine object is made.
        Thread::SetMainThreadID(Thread::GetCurrentThreadID());
        CreateObjectRegistries();
        CreateObjectEventPool();
        CreateFieldRenameRegistry();
        // Classes are registered before they are initialized, and both come before ProduceObject,
        // which makes objects by class ID.
        RegisterAllClasses();
        RegisterGameObjectClasses();
        RegisterPlayerManagerClasses();
        RegisterMeshClasses();
        RegisterPhysicsClasses();
        InitializeEngineClasses();
        CreateMessageHandler();
        CallClassInitializeHooks();
        BuildMessageHandlerTables();
        InitializeManagerContext();
        CreateTagAndLayerTables();
        SetGfxDevice(&device);
        auto* time = static_cast<TimeManager*>(ProduceObject(TimeManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        time->SetFixedDeltaTime(kClothStep);
        SetManagerInContext(kTimeManager, time);
        manager = static_cast<PhysicsManager*>(ProduceObject(PhysicsManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInContext(kPhysicsManager, manager);

        const Grid grid;
        GameObject* bar = CreateGameObjectWithFlags("bar", true, 0, {"Transform", "BoxCollider"});
        bar->GetTransform()->SetPosition(Vector3f(0.5f, 2.0f, 0.0f));
        // The collider takes full sizes: 1.2 x 0.04 x 0.04 is the same box as the kit benchmark's
        // half extents of 0.6, 0.02 and 0.02.
        static_cast<BoxCollider*>(bar->FindComponentOfExactClass(BoxCollider::kClassID))
            ->SetSize(Vector3f(1.2f, 0.04f, 0.04f));
        auto* mesh = static_cast<Mesh*>(ProduceObject(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        // The normals all point up, which agrees with the winding of the grid's triangles.
        std::vector<Vector3f> positions, normals(grid.points.size(), Vector3f(0, 1, 0));
        for (const physics::Vec3& p : grid.points)
            positions.emplace_back(p.x, p.y, p.z);
        mesh->SetVertices(positions.data(), uint32_t(positions.size()));
        mesh->SetNormals(normals.data(), uint32_t(normals.size()));
        mesh->SetTriangles(grid.triangles.data(), uint32_t(grid.triangles.size()), 0, kPrimitiveTriangles, kIndices16Bit);
        GameObject* sheet = CreateGameObjectWithFlags("sheet", true, 0, {"Transform"});
        std::string error;
        cloth = static_cast<Vorna::InteractiveCloth*>(AddComponent(*sheet, Vorna::InteractiveCloth::kClassID, error));
        cloth->SetMesh(mesh->GetInstanceID());
        // The bare body's settings: bending, damping 0.5, thickness 0.01.
        cloth->SetBendingStiffness(1.0f);
        cloth->SetDamping(0.5f);
        cloth->SetThickness(0.01f);
        // The mesh, the settings and the collider to hang from are all in place before PostLoad is
        // called on the cloth.
        cloth->GetAttachedColliders().push_back(
            {PPtr<Collider>(static_cast<Collider*>(bar->FindComponentOfExactClass(BoxCollider::kClassID))), false, false});
        cloth->PostLoad(0);
        renderer = static_cast<ClothRenderer*>(AddComponent(*sheet, ClothRenderer::kClassID, error));
        renderer->PostLoad(0);
    }
};

void BM_InteractiveClothStepAndUpload(benchmark::State& state)
{
    // The library may call this function several times while it settles on an iteration count. The
    // static world is built once, so the engine's registries are not created again, and the cloth
    // carries on from its last state.
    static ClothWorld world;
    // The component alone is not enough: without a kit cloth behind it there would be nothing to
    // step.
    if (world.cloth == nullptr || world.cloth->GetKitCloth() == nullptr || world.renderer == nullptr)
        state.SkipWithError("no cloth");
    // Only positions and normals are bound, so the mask requests just those two channels.
    ChannelAssignments channels;
    channels.Bind(kChannelVertex, kVertexCompNone);
    channels.Bind(kChannelNormal, kVertexCompNone);
    for (auto _ : state)
    {
        world.cloth->FixedUpdate();
        world.manager->FixedStep();
        world.renderer->UpdateClothData();
        world.renderer->UploadVertices(channels.GetSourceMask());
        // Emptying the record in each iteration keeps the device's list of calls from growing with
        // the length of the run.
        world.device.ClearCalls();
    }
    benchmark::DoNotOptimize(world.cloth->GetParticlePositions().back());
}
BENCHMARK(BM_InteractiveClothStepAndUpload)->Unit(benchmark::kMicrosecond);

void BM_BareSoftBodyStep(benchmark::State& state)
{
    const Grid grid;
    btSoftBodyRigidBodyCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btSoftRigidDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
    world.setGravity(btVector3(0, -9.81f, 0));
    // Soft bodies take their gravity from the world info and not from the world's own setting, so
    // it has to be set in both places.
    world.getWorldInfo().m_gravity = btVector3(0, -9.81f, 0);
    btBoxShape barShape(btVector3(0.6f, 0.02f, 0.02f));
    btCollisionObject bar;
    bar.setCollisionShape(&barShape);
    bar.getWorldTransform().setOrigin(btVector3(0.5f, 2.0f, 0.0f));
    world.addCollisionObject(&bar);
    std::vector<btVector3> x;
    for (const physics::Vec3& p : grid.points)
        x.emplace_back(p.x, p.y, p.z);
    // These masses are placeholders: setTotalMass replaces them below.
    const std::vector<btScalar> m(x.size(), 1.0f);
    btSoftBody body(&world.getWorldInfo(), int(x.size()), x.data(), m.data());
    // Neighbouring triangles share an edge but run along it in opposite directions. Storing the
    // smaller index first makes both the same key: in the first cell, 32 to 1 and 1 to 32 both
    // become (1, 32), and only the first insertion adds a link. The grid gets 2945 links this way.
    std::set<std::pair<int, int>> edges;
    for (size_t t = 0; t < grid.triangles.size(); t += 3)
    {
        const int c[3] = {grid.triangles[t], grid.triangles[t + 1], grid.triangles[t + 2]};
        for (int e = 0; e < 3; ++e)
            if (edges.insert({std::min(c[e], c[(e + 1) % 3]), std::max(c[e], c[(e + 1) % 3])}).second)
                body.appendLink(c[e], c[(e + 1) % 3]);
        body.appendFace(c[0], c[1], c[2]);
    }
    // This joins nodes two links apart, working from the links already present, so it must follow
    // the loop above.
    body.generateBendingConstraints(2, body.appendMaterial());
    // The total of 1 is shared out by face area, so the faces must exist by now.
    body.setTotalMass(1.0f, true);
    // The kit's settings for the same description: damping 0.5, friction 0.5, contact hardness 0.2,
    // attachments held fast, thickness 0.01.
    body.m_cfg.piterations = 4;
    body.m_cfg.kDP = 0.05f;
    body.m_cfg.kDF = 0.5f;
    body.m_cfg.kCHR = 0.2f;
    body.m_cfg.kAHR = 1.0f;
    // Zero turns pose matching off, so nothing pulls the sheet back to its starting shape.
    body.m_cfg.kMT = 0.0f;
    body.getCollisionShape()->setMargin(0.01f);
    // Zero mass makes a node immovable, which pins row 0 without an anchor to the bar. It must
    // come after setTotalMass, which would give these nodes mass again.
    for (int i = 0; i < kSide; ++i)
        body.setMass(i, 0.0f);
    world.addSoftBody(&body);
    // With 0 as the maximum of substeps, Bullet takes exactly one step of the length given, with
    // no time carried over.
    for (auto _ : state)
        world.stepSimulation(kClothStep, 0);
    benchmark::DoNotOptimize(body.m_nodes[int(x.size()) - 1].m_x);
    // The world does not own the body or the bar, and both are destroyed before it, so they are
    // taken out first.
    world.removeSoftBody(&body);
    world.removeCollisionObject(&bar);
}
BENCHMARK(BM_BareSoftBodyStep)->Unit(benchmark::kMicrosecond);
}
