/*
 * Holds the kit's parameters and owns its scenes. Parameters are floats indexed by number and read
 * on demand, so the angular velocity clamp sees a change at its next call. Refused parameters go
 * to the status sink.
 */
#include "Platform/Physics/PhysicsSDK.h"

#include "Platform/Base/StatusSink.h"
#include "Platform/Physics/PhysicsNative.h"

namespace physics
{
PhysicsSDK::PhysicsSDK()
{
    m_Parameters[kParameterSkinWidth] = 0.025f;
    // Stored squared: 0.15 m/s becomes 0.0225.
    m_Parameters[kParameterSleepLinearVelocitySquared] = 0.15f * 0.15f;
    m_Parameters[kParameterSleepAngularVelocitySquared] = 0.14f * 0.14f;
    m_Parameters[kParameterBounceThreshold] = -2.0f;
    // In rad/s; ClampAngularVelocities stops clamping at zero or below.
    m_Parameters[kParameterMaxAngularVelocity] = 7.0f;
}

PhysicsSDK::~PhysicsSDK() = default;

platform::Status PhysicsSDK::SetParameter(int parameter, float value)
{
    if (parameter < 0 || parameter >= kParameterCount || !IsValid(value))
    {
        Report(platform::StatusCode::kInvalidArgument, "Unknown parameter or value");
        return platform::StatusCode::kInvalidArgument;
    }
    m_Parameters[parameter] = value;
    return platform::Status::Ok();
}

float PhysicsSDK::GetParameter(int parameter) const
{
    // An unknown number reads as 0 without a report, just like a parameter left unset.
    return parameter >= 0 && parameter < kParameterCount ? m_Parameters[parameter] : 0.0f;
}

Scene* PhysicsSDK::CreateScene()
{
    m_Scenes.emplace_back(new Scene(*this));
    // The pointer survives growth of the list, which moves only the owning pointers.
    return m_Scenes.back().get();
}

void PhysicsSDK::ReleaseScene(Scene& scene)
{
    // Matches by address, so a scene of another SDK is left alone.
    std::erase_if(m_Scenes, [&](const std::unique_ptr<Scene>& owned) { return owned.get() == &scene; });
}

void PhysicsSDK::Report(platform::StatusCode code, const char* message) const
{
    PLATFORM_REPORT_STATUS(platform::Status(code, message));
}
}
