// A polygon collider or a 2D joint read from its stored bytes, repaired and built in a world: the
// polygon on a body of its own falling onto an edge floor beside a static copy, a joint between two
// bodies (its stored connected body may name either or none) and stepped. Stored paths and joint
// settings are outside data: malformed input must end in skipped paths or pieces, no joint or an error
// report, never a fault (Box2D's own checks abort).

#include "tests/Runtime/Physics2D/Physics2DEngineStartup.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/Physics2DFuzzScene.h"
#include "tests/fuzz/Physics2DFuzzing.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{
// The objects on the edge floor, with a ray and a point query after every step.
void StepShapes(std::vector<GameObject*>& scene)
{
    std::vector<RaycastHit2D> hits;
    std::vector<Collider2D*> found;
    fuzz::StepOnEdgeFloor(scene, [&](int) {
        Physics2DManager* manager = GetPhysics2DManager();
        manager->RaycastAll(Vector2f(-5, 1), Vector2f(1, 0), -1, hits, INFINITY, -INFINITY, INFINITY);
        manager->OverlapPointAll(Vector2f(0, 1), -1, -INFINITY, INFINITY, found);
    });
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::SilenceEngineReports();
    StartPhysics2DEngine(0.02f);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t* bytes = data + 1;
    const size_t length = size - 1;
    const int kind = data[0] % fuzz::kFuzzPhysics2DShapeKinds;
    const int classID = fuzz::Physics2DShapeClassID(kind);
    std::vector<GameObject*> scene;
    if (kind == fuzz::kFuzzPolygonCollider2D)
    {
        fuzz::AddReadColliderPair(scene, classID, bytes, length);
        StepShapes(scene);
        return 0;
    }
    // Two bodies; the joint goes on the first, connected to the other, to itself or to the ground.
    GameObject& first = fuzz::MakePhysics2DObject("first", Vector3f(0, 3, 0));
    fuzz::AddPhysics2DComponent(first, Rigidbody2D::kClassID);
    fuzz::AddPhysics2DComponent(first, CircleCollider2D::kClassID);
    GameObject& second = fuzz::MakePhysics2DObject("second", Vector3f(1, 4, 0));
    auto& secondBody = static_cast<Rigidbody2D&>(fuzz::AddPhysics2DComponent(second, Rigidbody2D::kClassID));
    fuzz::AddPhysics2DComponent(second, BoxCollider2D::kClassID);
    scene.push_back(&first);
    scene.push_back(&second);
    auto* joint = static_cast<Joint2D*>(ProduceObject(classID, 0, kMemBaseObject, kCreateObjectDefault));
    fuzz::ReadRepaired(*joint, bytes, length);
    const int target = length > 0 ? bytes[length - 1] % 3 : 0;
    joint->SetConnectedRigidbody(target == 0   ? &secondBody
                                 : target == 1 ? static_cast<Rigidbody2D*>(first.FindComponentOfExactClass(Rigidbody2D::kClassID))
                                               : nullptr);
    first.AddComponentInternal(joint);
    joint->Recreate(false);
    // Moved from outside: the joint is made again at the new pose.
    second.GetTransform()->SetPosition(Vector3f(-1, 5, 0));
    StepShapes(scene);
    return 0;
}
