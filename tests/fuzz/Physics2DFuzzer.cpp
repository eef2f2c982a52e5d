// The 2D physics settings or a box, circle or edge collider read from its stored bytes, repaired and
// awoken, then stepped: the settings with a small scene of falling shapes on an edge floor, a collider
// on a body of its own falling onto that floor beside a static copy. Malformed input must end in
// clamped values, skipped shapes or an error report, never a fault (Box2D's own checks abort).

#include "tests/Runtime/Physics2D/Physics2DEngineStartup.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/Physics2DFuzzScene.h"
#include "tests/fuzz/Physics2DFuzzing.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{
Physics2DSettings* gFuzzSettings = nullptr;

// The objects on the edge floor, stepped and interpolated.
void StepScene(std::vector<GameObject*>& scene)
{
    fuzz::StepOnEdgeFloor(scene, [](int step) {
        GetTimeManager()->SetFrameTime(step * 0.02 + 0.01);
        GetPhysics2DManager()->DynamicUpdate();
    });
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::SilenceEngineReports();
    gFuzzSettings = &StartPhysics2DEngine(0.02f);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t* bytes = data + 1;
    const size_t length = size - 1;
    std::vector<GameObject*> scene;
    const int kind = data[0] % fuzz::kFuzzPhysics2DKinds;
    if (kind == fuzz::kFuzzPhysics2DSettings)
    {
        fuzz::ReadRepaired(*gFuzzSettings, bytes, length);
        // The iteration counts are the file's choice; the fuzzer holds them small so that a step of
        // a billion iterations does not pass for a hang.
        gFuzzSettings->SetIterations(std::min(gFuzzSettings->GetVelocityIterations(), 64),
                                     std::min(gFuzzSettings->GetPositionIterations(), 64));
        gFuzzSettings->PostLoad(0);
        const int classes[3] = {BoxCollider2D::kClassID, CircleCollider2D::kClassID, EdgeCollider2D::kClassID};
        for (int i = 0; i < 3; ++i)
        {
            GameObject& shape = fuzz::MakePhysics2DObject("shape", Vector3f(i - 1.0f, 2.0f + i, 0));
            fuzz::AddPhysics2DComponent(shape, Rigidbody2D::kClassID);
            fuzz::AddPhysics2DComponent(shape, classes[i]);
            scene.push_back(&shape);
        }
        StepScene(scene);
        gFuzzSettings->ResetToDefaults();
        gFuzzSettings->PostLoad(0);
        return 0;
    }
    const int classID = kind == fuzz::kFuzzBoxCollider2D      ? BoxCollider2D::kClassID
                        : kind == fuzz::kFuzzCircleCollider2D ? CircleCollider2D::kClassID
                                                              : EdgeCollider2D::kClassID;
    fuzz::AddReadColliderPair(scene, classID, bytes, length);
    StepScene(scene);
    return 0;
}
