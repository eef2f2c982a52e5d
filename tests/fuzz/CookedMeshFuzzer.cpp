// Cooked collision meshes read by the physics kit, as a triangle mesh and as a convex mesh; a mesh that
// loads becomes a shape in a scene, is stepped against a falling sphere and hit by a ray, then released.
// The same bytes are read as a cooked cloth mesh, whose triangles must then name its points. Malformed
// input must end in a refused mesh, never a fault.

#include "Platform/Base/StatusSink.h"
#include "Platform/Physics/PhysicsKit.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{

class InputStream : public physics::Stream
{
public:
    explicit InputStream(const std::vector<uint8_t>& bytes) : m_Bytes(bytes) {}
    platform::Status ReadBuffer(void* destination, uint64_t n) override
    {
        if (n > m_Bytes.size() - m_Position)
            return platform::StatusCode::kEndOfData;
        std::memcpy(destination, m_Bytes.data() + m_Position, n);
        m_Position += n;
        return platform::Status::Ok();
    }
    Stream& StoreBuffer(const void*, uint64_t) override { return *this; }

private:
    const std::vector<uint8_t>& m_Bytes;
    size_t m_Position = 0;
};

void Exercise(physics::PhysicsSDK& sdk, physics::ShapeDesc shape)
{
    physics::Scene& scene = *sdk.CreateScene();
    physics::ActorDesc ground;
    ground.shapes.push_back(shape);
    physics::Actor* actor = scene.CreateActor(ground);
    physics::ShapeDesc sphere;
    sphere.type = physics::kShapeSphere;
    physics::BodyDesc body;
    body.mass = 1.0f;
    physics::ActorDesc ball;
    ball.shapes.push_back(sphere);
    ball.body = &body;
    ball.globalPose.position = physics::Vec3{0.1f, 2.0f, 0.1f};
    scene.CreateActor(ball);
    for (int i = 0; i < 5; ++i)
    {
        scene.Simulate(0.02f);
        scene.FetchResults();
    }
    physics::RaycastHit hit;
    scene.RaycastClosestShape(physics::Ray{{0.2f, 10.0f, 0.3f}, {0, -1, 0}}, physics::kAllShapes, hit, ~0u, 100.0f);
    if (actor != nullptr)
        scene.ReleaseActor(*actor);
    sdk.ReleaseScene(scene);
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of exactly the input's size, so that a read past its end is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    const ScopedInstall<platform::StatusSink> quiet(platform::gStatusSink, [](const platform::Status&, const char*, int) {});
    physics::PhysicsSDK sdk;
    InputStream triangles(bytes);
    if (physics::TriangleMesh* mesh = sdk.CreateTriangleMesh(triangles))
    {
        physics::ShapeDesc shape;
        shape.type = physics::kShapeTriangleMesh;
        shape.triangleMesh = mesh;
        Exercise(sdk, shape);
        if (!sdk.ReleaseTriangleMesh(*mesh).IsOk())
            __builtin_trap();
    }
    InputStream convex(bytes);
    if (physics::ConvexMesh* mesh = sdk.CreateConvexMesh(convex))
    {
        physics::ShapeDesc shape;
        shape.type = physics::kShapeConvex;
        shape.convexMesh = mesh;
        Exercise(sdk, shape);
        if (!sdk.ReleaseConvexMesh(*mesh).IsOk())
            __builtin_trap();
    }
    InputStream cloth(bytes);
    if (physics::ClothMesh* mesh = sdk.CreateClothMesh(cloth))
    {
        for (uint16_t index : mesh->GetTriangles())
            if (index >= mesh->GetPointCount())
                __builtin_trap();
        if (mesh->GetTriangles().size() != size_t(mesh->GetTriangleCount()) * 3 || !sdk.ReleaseClothMesh(*mesh).IsOk())
            __builtin_trap();
    }
    return 0;
}
