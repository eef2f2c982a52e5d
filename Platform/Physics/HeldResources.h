#pragma once

// How the SDK keeps the resources that shapes and cloths share (meshes, height fields, CCD skeletons):
// each kind in its own list, owned there until it is released while nothing uses it.

#include "Platform/Base/Status.h"
#include "Platform/Physics/PhysicsSDK.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace physics
{
template<class Resource>
bool HoldsResource(const std::vector<std::unique_ptr<Resource>>& held, const Resource* resource)
{
    return std::any_of(held.begin(), held.end(), [resource](const auto& entry) { return entry.get() == resource; });
}

// Membership first: a resource of another (or a gone) SDK must not be read. Each refusal is reported
// with its message and answered with its code.
template<class Resource>
platform::Status ReleaseHeldResource(const PhysicsSDK& sdk, std::vector<std::unique_ptr<Resource>>& held,
                                     Resource& resource, const char* notHeldMessage, const char* inUseMessage)
{
    const auto found =
        std::find_if(held.begin(), held.end(), [&resource](const auto& entry) { return entry.get() == &resource; });
    if (found == held.end())
    {
        sdk.Report(platform::StatusCode::kInvalidArgument, notHeldMessage);
        return platform::StatusCode::kInvalidArgument;
    }
    if (resource.GetReferenceCount() > 0)
    {
        sdk.Report(platform::StatusCode::kInvalidOperation, inUseMessage);
        return platform::StatusCode::kInvalidOperation;
    }
    held.erase(found);
    return platform::Status::Ok();
}
}  // namespace physics
