#pragma once

// A CCD skeleton of the physics kit: a small closed triangle mesh in the frame of the shape it is given
// to. A fast body whose shapes carry skeletons sweeps them along each substep's motion and stops where
// they first touch another shape, so that it cannot pass through thin walls between two substeps.

#include "Platform/Physics/PhysicsTypes.h"

#include <memory>
#include <vector>

namespace physics
{
class CCDSkeleton
{
public:
    const std::vector<Vec3>& GetVertices() const { return m_Vertices; }
    // Three vertex indices per triangle.
    const std::vector<uint32_t>& GetTriangles() const { return m_Triangles; }
    // The shapes using the skeleton.
    int GetReferenceCount() const { return m_References; }

    // What the solver keeps; opaque outside the kit.
    struct Native;
    Native& GetNative() const { return *m_Native; }

private:
    friend class PhysicsSDK;
    friend class Shape;
    friend struct std::default_delete<CCDSkeleton>;
    CCDSkeleton();
    ~CCDSkeleton();
    int m_References = 0;
    std::vector<Vec3> m_Vertices;
    std::vector<uint32_t> m_Triangles;
    std::unique_ptr<Native> m_Native;
};
}
