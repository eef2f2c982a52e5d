#include "Runtime/Meshes/Renderers/LocalRendererBounds.h"

#include "Runtime/Graphics/GeometryUtilities.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/Renderers/Renderer.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Transform.h"

bool CalculateLocalRendererBounds(GameObject& gameObject, AABB& box)
{
    auto* renderer = static_cast<Renderer*>(gameObject.FindComponentDerivedFrom(Renderer::kClassID));
    Transform* transform = gameObject.GetTransform();
    if (renderer != nullptr && transform != nullptr && gameObject.IsActiveInHierarchy() && renderer->GetEnabled())
    {
        // Recomputed here when stale; the stale flags are cleared.
        const TransformInfo& info = renderer->GetTransformInfo();
        Matrix4x4f toObject = transform->GetWorldToLocalMatrix();
        toObject *= info.worldMatrix;
        TransformAABB(info.localAABB, toObject, box);
        return true;
    }
    if (auto* filter = static_cast<MeshFilter*>(gameObject.FindComponentOfExactClass(MeshFilter::kClassID)))
    {
        if (Mesh* mesh = filter->GetSharedMeshReference())
        {
            box = mesh->GetBounds();
            return true;
        }
    }
    box = kEmptyAABB;
    return false;
}

bool CalculateRendererWorldBounds(GameObject& gameObject, Vector3f& centre, Vector3f& extents)
{
    AABB box;
    const bool found = CalculateLocalRendererBounds(gameObject, box);
    centre = found ? box.m_Center : Vector3f(0, 0, 0);
    extents = found ? box.m_Extents : Vector3f(0, 0, 0);
    return found;
}

bool CalculateLocalRendererBounds(GameObject* gameObject, Vector3f& centre, Vector3f& extents)
{
    if (gameObject == nullptr)
    {
        centre = extents = Vector3f(0, 0, 0);
        return false;
    }
    return CalculateRendererWorldBounds(*gameObject, centre, extents);
}
