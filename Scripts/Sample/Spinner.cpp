/*
 * Logs one line at start, then multiplies a small z rotation onto the local rotation in each
 * Update, so the angle builds up in the transform and no count is kept here.
 */
#include "Scripts/Sample/Spinner.h"

#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Engine/Math/Quaternion.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Sample/SampleAssembly.h"

namespace VornaSample
{
void Spinner::Start()
{
    VornaEngine::Debug::Log(dorvan::NewStringUtf8(kStartMessage));
}

void Spinner::Update()
{
    VornaEngine::Transform* transform = dorvan::NullCheck(GetTransform());
    const VornaEngine::Quaternion step = VornaEngine::Quaternion::Euler(0.0f, 0.0f, kDegreesPerFrame);
    // The step is on the right, so it turns about the object's own z axis; 72 updates of 5 degrees
    // make a full turn.
    transform->SetLocalRotation(transform->GetLocalRotation() * step);
}

DORVAN_DEFINE_CLASS(Spinner, "VornaSample", "Spinner", kSampleAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&Spinner::Ctor>();
    c.Method<&Spinner::Start>("Start");
    c.Method<&Spinner::Update>("Update");
}
}  // namespace VornaSample
