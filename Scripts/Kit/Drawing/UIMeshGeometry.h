#pragma once

// A widget's triangles. The widget's fill writes quads (four vertices each) into verts, uvs and cols in
// widget space; ApplyTransform keeps a copy of the vertices in the panel's space, and WriteToBuffers
// appends that copy to a draw call's lists. Clearing keeps the arrays for the next fill. Main thread only.

#include "Scripts/Engine/Math/Color.h"
#include "Scripts/Engine/Math/Matrix4x4.h"
#include "Scripts/Engine/Math/Vector.h"
#include "Scripts/Kit/Tools/BufferList.h"

namespace Kiru
{
class UIMeshGeometry : public dorvan::Object
{
    DORVAN_CLASS(UIMeshGeometry)
public:
    using Vector2 = VornaEngine::Vector2;
    using Vector3 = VornaEngine::Vector3;
    using Vector4 = VornaEngine::Vector4;
    using Color32 = VornaEngine::Color32;

    BufferList<Vector3>* verts;
    BufferList<Vector2>* uvs;
    BufferList<Color32>* cols;
    BufferList<Vector3>* transformedVerts;
    Vector3 transformedNormal;
    Vector4 transformedTangent;

    static UIMeshGeometry* New();
    void Ctor();

    bool GetHasVertices();
    bool GetHasTransformed();
    void Clear();
    void ApplyTransform(VornaEngine::Matrix4x4 widgetToPanel);
    // Normals and tangents are appended only when a normal list is given; the tangent list must
    // then be given too.
    void WriteToBuffers(BufferList<Vector3>* v, BufferList<Vector2>* u, BufferList<Color32>* c,
                        BufferList<Vector3>* n, BufferList<Vector4>* t);
};
}  // namespace Kiru
