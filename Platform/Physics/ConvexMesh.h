#pragma once

// A cooked convex mesh of the physics kit.

#include "Platform/Physics/PhysicsTypes.h"

#include <memory>
#include <vector>

namespace physics
{
class ConvexMesh
{
public:
    uint32_t GetVertexCount() const;
    int GetReferenceCount() const { return m_References; }
    // What the solver keeps; opaque outside the kit.
    struct Native;
    Native& GetNative() const { return *m_Native; }

private:
    friend class PhysicsSDK;
    friend class Shape;
    friend struct std::default_delete<ConvexMesh>;
    ConvexMesh();
    ~ConvexMesh();
    int m_References = 0;
    std::unique_ptr<Native> m_Native;
};
}
