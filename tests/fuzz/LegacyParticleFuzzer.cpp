// A legacy particle effect read from its stored bytes, as a bundle gives it: an ellipsoid or mesh emitter
// (with the mesh it emits from), an animator, a world collider over a floor and a renderer, checked, put
// on one game object, run for a few frames and drawn in every stretch mode on the recording device, then
// written back. Malformed input must end in corrected values and an effect that is safe to run and draw.
//
// Input: see LegacyParticleFuzzing.h.

#include "tests/fuzz/FuzzObjectSystem.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/LegacyParticleFuzzing.h"
#include "tests/support/RecordingGfxDevice.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Player/AddComponent.h"
#include "Runtime/Particles/EllipsoidParticleEmitter.h"
#include "Runtime/Particles/LegacyParticleClasses.h"
#include "Runtime/Particles/MeshParticleEmitter.h"
#include "Runtime/Particles/ParticleAnimator.h"
#include "Runtime/Particles/ParticleRenderer.h"
#include "Runtime/Particles/WorldParticleCollider.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/ManagerContext.h"
#include "Runtime/Player/Modules/IRaycast.h"
#include "Runtime/Player/ObjectDestruction.h"
#include "Runtime/Player/PlayerManagerClasses.h"
#include "Runtime/Player/TagManager.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Serialize/FieldRenames.h"

#include <cstddef>
#include <cstdint>

namespace
{
// The plane y = 0 below everything.
class FuzzFloor : public IRaycast
{
public:
    // Solves origin.y + t * direction.y = 0 for t. From a height of 1 with a direction y of -0.5,
    // t is 2, so the ray hits if distance is at least 2. On a miss, hit is left untouched.
    bool Raycast(const Ray& ray, uint32_t, RaycastServiceHit& hit, float distance) override
    {
        // Level and rising rays miss, which also keeps the division below away from zero. Written
        // as a negation so that a NaN direction is a miss too.
        if (!(ray.m_Direction.y < 0.0f))
            return false;
        const float t = -ray.m_Origin.y / ray.m_Direction.y;
        // A negative t means the ray starts below the floor. NaN in t or distance fails the
        // comparison and counts as a miss.
        if (!(t >= 0.0f && t <= distance))
            return false;
        hit.point = ray.GetPoint(t);
        hit.normal = Vector3f(0, 1, 0);
        hit.colliderInstanceID = 0;
        hit.bodyInstanceID = 0;
        return true;
    }
};

bool FuzzCamera(LegacyParticleCamera& camera)
{
    // Starts from defaults so that fields not set below do not keep the caller's values.
    camera = LegacyParticleCamera();
    camera.farPlaneWorldWidth = 40.0f;
    camera.farClip = 100.0f;
    camera.velocity = Vector3f(1, 0, 0);
    camera.forward = Vector3f(0, -0.5f, 0.8f);
    return true;
}

FuzzFloor gFloor;
RecordingGfxDevice* gDevice = nullptr;

// T must be the component's concrete class, since the read goes through that type. An empty part
// skips the read and leaves the values the component was created with, but the owner and
// consistency steps still run.
template<class T>
void ReadComponentPart(T& component, const fuzz::LegacyParticlePart& part, GameObject& owner)
{
    if (part.size > 0)
        fuzz::ReadObject(component, part.data, part.size);
    // The stored game-object reference is the file's; the component stays on this game object.
    component.SetGameObjectInternal(&owner);
    // Has to follow the read, because the stored values arrive unchecked.
    component.CheckConsistency();
}
}

// The device, the floor and the camera callback are installed once and shared by all inputs, so
// they must outlive each run.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::SilenceEngineReports();
    fuzz::StartObjectSystem([] {
        RegisterMeshClasses();
        RegisterLegacyParticleClasses();
    });
    CreateTagAndLayerTables();
    gDevice = new RecordingGfxDevice;
    SetGfxDevice(gDevice);
    SetRaycastInterface(&gFloor);
    gLegacyParticleCamera.Install(&FuzzCamera);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The parts point into data without copying and are valid only during this call. Input shorter
    // than the header gives an ellipsoid emitter and five empty parts, and the effect still runs.
    const fuzz::LegacyParticleInput input = fuzz::SplitLegacyParticleInput(data, size);
    const char* emitterClass = input.meshEmitter ? "MeshParticleEmitter" : "EllipsoidParticleEmitter";
    GameObject* effect = CreateGameObjectWithFlags("effect", false, 0,
                                                   {"Transform", emitterClass, "ParticleAnimator",
                                                    "WorldParticleCollider", "ParticleRenderer"});
    // One unit above the floor, so falling particles can reach it.
    effect->GetTransform()->SetPosition(Vector3f(0, 1, 5));
    // Looked up by base class because the input decides which emitter was added; the other three
    // are looked up by exact class.
    auto* emitter = static_cast<ParticleEmitter*>(effect->FindComponentDerivedFrom(ParticleEmitter::kClassID));
    auto* animator = static_cast<ParticleAnimator*>(effect->FindComponentOfExactClass(ParticleAnimator::kClassID));
    auto* collider = static_cast<WorldParticleCollider*>(effect->FindComponentOfExactClass(WorldParticleCollider::kClassID));
    auto* renderer = static_cast<ParticleRenderer*>(effect->FindComponentOfExactClass(ParticleRenderer::kClassID));
    // The casts are valid because the same flag chose the class name above.
    if (input.meshEmitter)
        ReadComponentPart(*static_cast<MeshParticleEmitter*>(emitter), input.parts[0], *effect);
    else
        ReadComponentPart(*static_cast<EllipsoidParticleEmitter*>(emitter), input.parts[0], *effect);
    ReadComponentPart(*animator, input.parts[1], *effect);
    ReadComponentPart(*collider, input.parts[2], *effect);
    ReadComponentPart(*renderer, input.parts[3], *effect);

    Mesh* mesh = nullptr;
    // For an ellipsoid emitter the fifth part is ignored.
    if (input.meshEmitter)
    {
        mesh = static_cast<Mesh*>(ProduceObject(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        if (input.parts[4].size > 0)
            fuzz::ReadObject(*mesh, input.parts[4].data, input.parts[4].size);
        mesh->PostLoad(3);
        // Comes after the emitter was read, so it replaces whatever mesh reference the stored
        // bytes held.
        static_cast<MeshParticleEmitter*>(emitter)->SetMesh(PPtr<Mesh>(mesh));
    }
    // Waits until the parts are read and checked and the mesh is set, so the effect does not go
    // active on half-loaded values.
    effect->Activate();
    renderer->PostLoad(0);

    // The steps grow from 0.02 to 0.5, 0.87 in total, so both smooth and very coarse updates are
    // run.
    for (float dt : {0.02f, 0.1f, 0.25f, 0.5f})
        emitter->UpdateEmitter(dt);
    // The particles have just moved, so bounds are refreshed before anything is drawn.
    Renderer::UpdateAllSceneBounds();
    renderer->BoundsChanged();
    renderer->GetTransformInfo();
    ChannelAssignments channels;
    for (int mode : {0, 1, 2, 3, 4, 5, 7})
    {
        renderer->SetStretchMode(mode);
        renderer->Render(0, channels);
        // The device lives as long as the process; without this its recorded calls would pile up
        // over modes and inputs.
        gDevice->ClearCalls();
    }

    // The bytes are not compared with the input, since the consistency checks may have changed
    // values. This only exercises the writers.
    DynamicArray<uint8_t> written;
    fuzz::WriteObject(*emitter, written);
    fuzz::WriteObject(*animator, written);
    fuzz::WriteObject(*collider, written);
    fuzz::WriteObject(*renderer, written);
    // The mesh is not a component of the effect, so it needs its own destruction, or each mesh
    // input would leave one behind. It goes second, after the emitter that refers to it.
    DestroyObjectImmediate(effect);
    if (mesh != nullptr)
        DestroyObjectImmediate(mesh);
    return 0;
}
