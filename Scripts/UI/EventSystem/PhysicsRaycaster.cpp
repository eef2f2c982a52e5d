/*
 * Casts a ray from a camera through the pointer and appends one hit record for each collider it
 * meets. Both Raycast methods get the ray and its length from PointerRay and stop there without a
 * live camera; they then query physics with the mask from effectiveHitLayers. All of these helpers
 * go through rayCamera, which caches the camera found on the object. The 3D version sorts its hits
 * by distance, using a scratch array shared by all instances, while the 2D version keeps the order
 * of the query and adds the sorting keys of the renderers.
 */
#include "Scripts/UI/EventSystem/PhysicsRaycaster.h"

#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Engine/Records/Attributes.h"
#include "Scripts/Engine/Rendering/Camera.h"
#include "Scripts/Engine/Rendering/Drawables.h"
#include "Scripts/UI/Utility/BoundedSort.h"

namespace VornaEngine::UI
{
dorvan::Array<RaycastHit>* PhysicsRaycaster::s_SortScratch = nullptr;

namespace
{
// Nearer hits sort first: distances 2 and 5 give -1, 5 and 2 give 1, and equal distances give 0.
int32_t CompareColliderHitDistances(const RaycastHit& a, const RaycastHit& b)
{
    return a.m_Distance < b.m_Distance ? -1 : (b.m_Distance < a.m_Distance ? 1 : 0);
}
}  // namespace

void PhysicsRaycaster::Ctor()
{
    // -1 has every bit set, so no layer is filtered out until the mask is narrowed.
    hitLayers = -1;
    ScriptBehaviour::Ctor();
}

Camera* PhysicsRaycaster::rayCamera()
{
    // The liveness test also catches a cached camera that has since been destroyed, and the
    // component is then looked up again.
    if (!VornaEngine::Object::IsAlive(m_EventCamera))
        m_EventCamera = GetComponent<Camera>();
    // The main camera is returned but not cached, so a camera added to this object later is still
    // found by the next call.
    return m_EventCamera != nullptr ? m_EventCamera : Camera::GetMain();
}

int32_t PhysicsRaycaster::depth()
{
    Camera* camera = rayCamera();
    // The cast drops the fraction towards zero: 2.7 gives 2 and -1.5 gives -1.
    return VornaEngine::Object::IsAlive(camera) ? static_cast<int32_t>(camera->GetDepth()) : 16777215;
}

int32_t PhysicsRaycaster::effectiveHitLayers()
{
    Camera* camera = rayCamera();
    // A layer must be in both masks: culling mask 0b0111 with hitLayers 0b0101 leaves 0b0101.
    return VornaEngine::Object::IsAlive(camera) ? (camera->GetCullingMask() & hitLayers) : -1;
}

bool PhysicsRaycaster::PointerRay(PointerEventInfo* eventData, Ray& ray, float& length)
{
    Camera* camera = rayCamera();
    if (!VornaEngine::Object::IsAlive(camera))
        return false;
    ray = camera->ScreenPointToRay(Vector3(eventData->position.x, eventData->position.y, 0.0f));
    // A far plane at 1000 and a near plane at 1 give a length of 999.
    length = camera->GetFarClipPlane() - camera->GetNearClipPlane();
    return true;
}

void PhysicsRaycaster::Raycast(PointerEventInfo* eventData, dorvan::List<RaycastInfo>* results)
{
    Ray ray{};
    float length = 0.0f;
    if (!PointerRay(eventData, ray, length))
        return;
    dorvan::Array<RaycastHit>* hits = Physics::RaycastAll(ray, length, effectiveHitLayers());
    if (hits == nullptr)
        return;
    const int32_t count = static_cast<int32_t>(hits->Length());
    if (count > 1)
    {
        if (s_SortScratch == nullptr || s_SortScratch->Length() < static_cast<size_t>(count))
        {
            StaticClass();
            // Room for twice the hits saves a new array each time the count grows a little: 5 hits
            // allocate 10 slots, which last until an 11th hit.
            s_SortScratch = dorvan::NewArrayOf<RaycastHit>(static_cast<size_t>(count) * 2);
        }
        BoundedSort(hits->Data(), count, s_SortScratch->Data(), &CompareColliderHitDistances);
        // The array outlives this call, so the used slots are cleared to drop the collider
        // pointers copied into them.
        for (int32_t i = 0; i < count; ++i)
            s_SortScratch->Data()[i] = RaycastHit{};
    }
    for (int32_t i = 0; i < count; ++i)
    {
        const RaycastHit& found = hits->Data()[i];
        RaycastInfo hit{};
        hit.gameObject = found.m_Collider != nullptr ? found.m_Collider->GetGameObject() : nullptr;
        hit.module = this;
        hit.distance = found.m_Distance;
        // The list may already hold hits of other raycasters: with 3 in it, the first hit added
        // here gets index 3.
        hit.index = static_cast<float>(results->Count());
        hit.depth = 0;
        hit.worldPosition = found.m_Point;
        hit.worldNormal = found.m_Normal;
        hit.screenPosition = eventData->position;
        results->Add(hit);
    }
}

void Physics2DRaycaster::Raycast(PointerEventInfo* eventData, dorvan::List<RaycastInfo>* results)
{
    Ray ray{};
    float length = 0.0f;
    if (!PointerRay(eventData, ray, length))
        return;
    dorvan::Array<RaycastHit2D>* hits = Physics2D::RaycastAll(Vector2(ray.origin.x, ray.origin.y),
                                                              Vector2(ray.direction.x, ray.direction.y), length,
                                                              effectiveHitLayers());
    if (hits == nullptr)
        return;
    // PointerRay returned true, so there is a live camera to take the position from.
    const Vector3 eye = rayCamera()->GetTransform()->GetPosition();
    for (size_t i = 0; i < hits->Length(); ++i)
    {
        const RaycastHit2D& found = hits->Data()[i];
        Collider2D* collider = found.m_Collider;
        GameObject* go = collider != nullptr ? collider->GetGameObject() : nullptr;
        Renderer* renderer = go != nullptr ? dorvan::As<Renderer>(go->GetComponent(TypeOf<Renderer>())) : nullptr;
        Transform* body = found.GetTransform();
        RaycastInfo hit{};
        hit.gameObject = go;
        hit.module = this;
        // Measured from the camera to the position of the hit object, not to the point of contact;
        // a hit without a transform counts as distance 0.
        hit.distance = body != nullptr ? Vector3::Distance(eye, body->GetPosition()) : 0.0f;
        hit.index = static_cast<float>(results->Count());
        hit.depth = 0;
        hit.worldPosition = Vector3(found.m_Point.x, found.m_Point.y, 0.0f);
        hit.worldNormal = Vector3(found.m_Normal.x, found.m_Normal.y, 0.0f);
        hit.screenPosition = eventData->position;
        // Without a live renderer the sorting keys keep the defaults of the new record.
        if (VornaEngine::Object::IsAlive(renderer))
        {
            hit.sortingLayer = renderer->get_sortingLayerID();
            hit.sortingOrder = renderer->get_sortingOrder();
        }
        results->Add(hit);
    }
}

DORVAN_DEFINE_CLASS(PhysicsRaycaster, "VornaEngine.UI", "PhysicsRaycaster", kUIAssemblyName, RaycasterBase)
{
    RequiresComponentAttribute::Declare(c.GetClass(), {Camera::StaticClass()});
    c.Field("m_EventCamera", &PhysicsRaycaster::m_EventCamera, dorvan::kFieldPrivate);
    c.Field("hitLayers", &PhysicsRaycaster::hitLayers, dorvan::kFieldFamily).Attribute<SerializeField>();
    c.StaticField("s_SortScratch", &PhysicsRaycaster::s_SortScratch, dorvan::kFieldPrivate);
    c.Constructor<&PhysicsRaycaster::Ctor>();
}

DORVAN_DEFINE_CLASS(Physics2DRaycaster, "VornaEngine.UI", "Physics2DRaycaster", kUIAssemblyName, PhysicsRaycaster)
{
}
}  // namespace VornaEngine::UI
