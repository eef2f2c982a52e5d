#pragma once

// A cooked triangle mesh of the physics kit.

#include "Platform/Physics/PhysicsTypes.h"

#include <memory>
#include <vector>

namespace physics
{
// Cooked meshes, made by the SDK from a stream and shared by the shapes that use them.
class TriangleMesh
{
public:
    uint32_t GetVertexCount() const;
    uint32_t GetTriangleCount() const;
    // The shapes using the mesh.
    int GetReferenceCount() const { return m_References; }
    // What the solver keeps; opaque outside the kit.
    struct Native;
    Native& GetNative() const { return *m_Native; }

private:
    friend class PhysicsSDK;
    friend class Shape;
    friend struct std::default_delete<TriangleMesh>;
    TriangleMesh();
    ~TriangleMesh();
    int m_References = 0;
    std::unique_ptr<Native> m_Native;
};
}
