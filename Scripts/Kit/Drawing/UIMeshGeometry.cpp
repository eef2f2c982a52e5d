/*
 * Keeps one widget's quads in two spaces and appends them to a draw call. ApplyTransform derives
 * transformedVerts from verts, together with a single normal and tangent for the whole widget, and
 * WriteToBuffers then pairs those positions with the uvs and cols of the same index. After each
 * new fill ApplyTransform has to run before WriteToBuffers, which looks at the transformed list
 * alone to decide whether and how much to write.
 */
#include "Scripts/Kit/Drawing/UIMeshGeometry.h"

#include <cmath>

namespace Kiru
{
namespace
{
VornaEngine::Vector3 GeometryUnitOrZero(const VornaEngine::Vector3& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // The negated test also catches a NaN length, for which every comparison is false, so the
    // result is zero instead of NaN. A vector (3, 0, 4) has length 5 and gives (0.6, 0, 0.8).
    if (!(length > 1e-5f))
        return VornaEngine::Vector3(0, 0, 0);
    return VornaEngine::Vector3(v.x / length, v.y / length, v.z / length);
}
}  // namespace

UIMeshGeometry* UIMeshGeometry::New()
{
    UIMeshGeometry* geometry = dorvan::New<UIMeshGeometry>();
    geometry->Ctor();
    return geometry;
}

void UIMeshGeometry::Ctor()
{
    // Clear and ApplyTransform use these lists without a null test, so an object must have gone
    // through Ctor first, as New ensures.
    verts = BufferList<Vector3>::New();
    uvs = BufferList<Vector2>::New();
    cols = BufferList<Color32>::New();
    transformedVerts = BufferList<Vector3>::New();
}

bool UIMeshGeometry::GetHasVertices()
{
    return verts != nullptr && verts->count > 0;
}

bool UIMeshGeometry::GetHasTransformed()
{
    // Only the counts are compared: 4 transformed vertices against 8 raw ones give false.
    return transformedVerts != nullptr && transformedVerts->count > 0 && verts != nullptr &&
           transformedVerts->count == verts->count;
}

void UIMeshGeometry::Clear()
{
    verts->Clear();
    uvs->Clear();
    cols->Clear();
    transformedVerts->Clear();
}

void UIMeshGeometry::ApplyTransform(VornaEngine::Matrix4x4 widgetToPanel)
{
    const int32_t n = verts->count;
    transformedVerts->Clear();
    // The transformed list is already empty here, which WriteToBuffers takes as nothing to write;
    // the normal and tangent keep their last values.
    if (n == 0)
        return;
    const Vector3* source = verts->items->Data();
    for (int32_t i = 0; i < n; ++i)
        transformedVerts->Add(widgetToPanel.MultiplyPoint3x4(source[i]));
    // A direction must not pick up the matrix's translation, and a scale in the matrix would
    // change its length, hence MultiplyVector and the division to unit length.
    transformedNormal = GeometryUnitOrZero(widgetToPanel.MultiplyVector(Vector3(0, 0, -1)));
    const Vector3 tangent = GeometryUnitOrZero(widgetToPanel.MultiplyVector(Vector3(1, 0, 0)));
    transformedTangent = Vector4(tangent.x, tangent.y, tangent.z, -1);
}

void UIMeshGeometry::WriteToBuffers(BufferList<Vector3>* v, BufferList<Vector2>* u, BufferList<Color32>* c,
                                    BufferList<Vector3>* n, BufferList<Vector4>* t)
{
    if (transformedVerts == nullptr || transformedVerts->count == 0)
        return;
    // Both checks come before the first append, so a refused call leaves the draw call's lists at
    // equal lengths.
    if (v == nullptr || u == nullptr || c == nullptr || (n != nullptr && t == nullptr))
        dorvan::Raise<dorvan::NullReferenceException>("WriteToBuffers needs its vertex, coordinate and colour lists, "
                                                      "and a tangent list with the normal list.");
    const int32_t count = transformedVerts->count;
    // The fill writes one coordinate and one colour per vertex; a fill that wrote fewer is a fault of
    // the widget, refused here rather than read past the lists.
    if (uvs->count < count || cols->count < count)
        dorvan::Raise<dorvan::InvalidOperationException>("The geometry holds fewer texture coordinates or colours "
                                                         "than vertices.");
    const Vector3* points = transformedVerts->items->Data();
    const Vector2* coords = uvs->items->Data();
    const Color32* colours = cols->items->Data();
    v->AddRange(points, count);
    u->AddRange(coords, count);
    c->AddRange(colours, count);
    if (n != nullptr)
    {
        // One copy per vertex keeps these lists in step with the positions.
        n->AddRepeated(transformedNormal, count);
        t->AddRepeated(transformedTangent, count);
    }
}

DORVAN_DEFINE_CLASS(UIMeshGeometry, "", "UIMeshGeometry", kKitAssemblyName, dorvan::Object)
{
    c.Field("verts", &UIMeshGeometry::verts);
    c.Field("uvs", &UIMeshGeometry::uvs);
    c.Field("cols", &UIMeshGeometry::cols);
    c.Field("transformedVerts", &UIMeshGeometry::transformedVerts);
    c.Field("transformedNormal", &UIMeshGeometry::transformedNormal);
    c.Field("transformedTangent", &UIMeshGeometry::transformedTangent);
    c.Constructor<&UIMeshGeometry::Ctor>();
    c.Method<&UIMeshGeometry::GetHasVertices>("get_hasVertices");
    c.Method<&UIMeshGeometry::GetHasTransformed>("get_hasTransformed");
    c.Method<&UIMeshGeometry::Clear>("Clear");
    c.Method<&UIMeshGeometry::ApplyTransform>("ApplyTransform");
    c.Method<&UIMeshGeometry::WriteToBuffers>("WriteToBuffers");
}
}  // namespace Kiru
