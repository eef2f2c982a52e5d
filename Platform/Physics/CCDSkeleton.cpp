/*
 * Copies a caller's triangle mesh into a skeleton the SDK owns, refusing bad input on the way.
 * Points and triangles are read through the caller's strides and checked one by one, then a convex
 * hull is built from the points alone; the triangles are kept for GetTriangles. The finished
 * skeleton moves into m_CCDSkeletons, and the caller gets a plain pointer to it that
 * ReleaseCCDSkeleton takes back.
 */
#include "Platform/Physics/CCDSkeleton.h"

#include "Platform/Physics/HeldResources.h"
#include "Platform/Physics/PhysicsMeshes.h"
#include "Platform/Physics/PhysicsNative.h"

#include <algorithm>
#include <cstring>

namespace physics
{
CCDSkeleton::CCDSkeleton() : m_Native(std::make_unique<Native>()) {}
CCDSkeleton::~CCDSkeleton() = default;

// Everything is built in a local unique_ptr, so a refusal at any point frees the half-made
// skeleton, returns null and leaves m_CCDSkeletons as it was.
CCDSkeleton* PhysicsSDK::CreateCCDSkeleton(const SimpleTriangleMesh& mesh)
{
    const auto refuse = [this](const char* message) -> CCDSkeleton* {
        Report(platform::StatusCode::kInvalidArgument, message);
        return nullptr;
    };
    if (mesh.flags != 0)
        return refuse("The CCD skeleton mesh has flags that are not supported");
    if (mesh.numVertices == 0 || mesh.numTriangles == 0 || mesh.points == nullptr || mesh.triangles == nullptr)
        return refuse("The CCD skeleton mesh has no triangles");
    // Both minimums are 12 bytes, the size of three floats or three 32-bit indices; a larger
    // stride steps over other data between the entries.
    if (mesh.pointStrideBytes < 3 * sizeof(float) || mesh.triangleStrideBytes < 3 * sizeof(uint32_t))
        return refuse("The CCD skeleton mesh's strides are too small");
    std::unique_ptr<CCDSkeleton> skeleton(new CCDSkeleton());
    skeleton->m_Vertices.resize(mesh.numVertices);
    for (uint32_t i = 0; i < mesh.numVertices; ++i)
    {
        // The caller's stride need not keep the floats aligned.
        float point[3];
        std::memcpy(point, static_cast<const char*>(mesh.points) + size_t(i) * mesh.pointStrideBytes, sizeof(point));
        const Vec3 vertex{point[0], point[1], point[2]};
        if (!IsValid(vertex))
            return refuse("The CCD skeleton mesh has a point that is not finite");
        skeleton->m_Vertices[i] = vertex;
    }
    skeleton->m_Triangles.resize(size_t(mesh.numTriangles) * 3);
    for (uint32_t i = 0; i < mesh.numTriangles; ++i)
    {
        uint32_t* triangle = &skeleton->m_Triangles[size_t(i) * 3];
        std::memcpy(triangle, static_cast<const char*>(mesh.triangles) + size_t(i) * mesh.triangleStrideBytes,
                    3 * sizeof(uint32_t));
        if (std::any_of(triangle, triangle + 3, [&](uint32_t index) { return index >= mesh.numVertices; }))
            return refuse("The CCD skeleton mesh has an index past its points");
    }
    auto hull = std::make_unique<btConvexHullShape>();
    // Passing false puts off the hull's local box, which is then worked out once after the loop
    // instead of again for each point.
    for (const Vec3& vertex : skeleton->m_Vertices)
        hull->addPoint(ToBt(vertex), false);
    hull->recalcLocalAabb();
    // The sweep finds the skeleton's own surface, not one grown by the solver's margin.
    hull->setMargin(0.0f);
    skeleton->m_Native->hull = std::move(hull);
    m_CCDSkeletons.push_back(std::move(skeleton));
    return m_CCDSkeletons.back().get();
}

bool PhysicsSDK::OwnsCCDSkeleton(const CCDSkeleton* skeleton) const { return HoldsResource(m_CCDSkeletons, skeleton); }

platform::Status PhysicsSDK::ReleaseCCDSkeleton(CCDSkeleton& skeleton)
{
    return ReleaseHeldResource(*this, m_CCDSkeletons, skeleton, "The CCD skeleton does not belong to this SDK",
                               "A CCD skeleton cannot be released while shapes use it");
}
}
