/*
 * Finds the UI graphics of one canvas under the pointer and reports them, greatest depth first.
 * GraphicRegistry maps each canvas to its graphics; CollectGraphicHits takes that list, keeps the
 * graphics that contain the point and sorts them. Raycast surrounds this with checks: it rejects
 * pointers outside the view, finds the nearest blocking collider, and then drops graphics that
 * face away, lie behind the ray's start or are not nearer than the blocker. A null result from
 * rayCamera is a normal case, in which positions are taken straight from the screen and distances
 * are 0. The working lists are reused between calls, so their contents hold for one call only.
 */
#include "Scripts/UI/Graphics/GraphicRaycaster.h"

#include "Scripts/Engine/Assets/Resources.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Engine/Physics/PhysicsObjects.h"
#include "Scripts/Engine/Records/Attributes.h"
#include "Scripts/Engine/Rendering/Camera.h"
#include "Scripts/Engine/UI/Canvas.h"
#include "Scripts/Engine/UI/RectTransform.h"
#include "Scripts/UI/Graphics/UiGraphic.h"
#include "Scripts/UI/Utility/BoundedSort.h"

#include <algorithm>
#include <cfloat>
#include <climits>

namespace VornaEngine::UI
{
GraphicRegistry* GraphicRegistry::s_Instance = nullptr;
// One list shared by all canvases without graphics, so whoever receives it must not add to it.
IndexedList<UiGraphic>* GraphicRegistry::s_EmptyList = nullptr;
dorvan::List<UiGraphic*>* GraphicRaycaster::sortedGraphics = nullptr;
dorvan::Array<UiGraphic*>* GraphicRaycaster::s_SortScratch = nullptr;

namespace
{
constexpr int32_t kRenderModeOverlay = 0;
constexpr int32_t kRenderModeCamera = 1;

// Greatest depth first.
int32_t CompareGraphicDepths(UiGraphic* a, UiGraphic* b)
{
    const int32_t da = a->get_depth();
    const int32_t db = b->get_depth();
    // Depths 7 and 3 give -1, which puts 7 first; equal depths give 0.
    return db < da ? -1 : (db > da ? 1 : 0);
}

// Rotates the unit z axis by the transform's rotation, giving the direction it faces in world
// space.
Vector3 ForwardOf(Transform* transform)
{
    return transform->GetRotation() * Vector3(0.0f, 0.0f, 1.0f);
}
}  // namespace

// --- registry

GraphicRegistry* GraphicRegistry::get_Instance()
{
    if (s_Instance == nullptr)
    {
        StaticClass();
        auto* registry = dorvan::New<GraphicRegistry>();
        registry->graphicsByCanvas = dorvan::Dictionary<Canvas*, IndexedList<UiGraphic>*>::New();
        // Made before s_Instance is set, so once an instance exists the empty list exists too;
        // GraphicsOf relies on this.
        s_EmptyList = IndexedList<UiGraphic>::New();
        s_Instance = registry;
    }
    return s_Instance;
}

void GraphicRegistry::AddGraphic(Canvas* canvas, UiGraphic* graphic)
{
    if (!VornaEngine::Object::IsAlive(canvas))
        return;
    GraphicRegistry* registry = get_Instance();
    IndexedList<UiGraphic>* graphics = nullptr;
    // The first graphic of a canvas creates its list; later ones join it.
    if (!registry->graphicsByCanvas->TryGetValue(canvas, graphics))
    {
        graphics = IndexedList<UiGraphic>::New();
        registry->graphicsByCanvas->Add(canvas, graphics);
    }
    graphics->Add(graphic);
}

void GraphicRegistry::RemoveGraphic(Canvas* canvas, UiGraphic* graphic)
{
    if (!VornaEngine::Object::IsAlive(canvas))
        return;
    IndexedList<UiGraphic>* graphics = nullptr;
    // A canvas that was never registered is ignored. A list that becomes empty stays in the map
    // and is used again by the next AddGraphic.
    if (get_Instance()->graphicsByCanvas->TryGetValue(canvas, graphics))
        graphics->Remove(graphic);
}

IndexedList<UiGraphic>* GraphicRegistry::GraphicsOf(Canvas* canvas)
{
    // Called even for a null canvas, because this is what creates the empty list returned below.
    GraphicRegistry* registry = get_Instance();
    IndexedList<UiGraphic>* graphics = nullptr;
    if (canvas != nullptr && registry->graphicsByCanvas->TryGetValue(canvas, graphics))
        return graphics;
    return s_EmptyList;
}

// --- raycaster

void GraphicRaycaster::Ctor()
{
    // By default graphics facing away are skipped and no collider blocks; the layer mask of -1
    // admits every layer once a blocking mode is set.
    ignoreReversed = true;
    blockingMode = BlockingObjectsMode::None;
    blockerLayers = -1;
    hitGraphics = dorvan::List<UiGraphic*>::New();
    ScriptBehaviour::Ctor();
}

Canvas* GraphicRaycaster::canvas()
{
    // Looks the canvas up again when the cached one is missing or destroyed; the result is null if
    // the object has none.
    if (!VornaEngine::Object::IsAlive(cachedCanvas))
        cachedCanvas = GetComponent<Canvas>();
    return cachedCanvas;
}

Camera* GraphicRaycaster::rayCamera()
{
    // Needs a live canvas, which Raycast checks before calling.
    Canvas* own = canvas();
    const int32_t mode = own->GetRenderMode();
    if (mode == kRenderModeOverlay)
        return nullptr;
    Camera* world = own->GetWorldCamera();
    // Without an assigned camera this mode is handled like an overlay, through a null camera, and
    // does not fall back to the main camera.
    if (mode == kRenderModeCamera && world == nullptr)
        return nullptr;
    // Reached in camera mode with a camera assigned and in the remaining modes, where a missing
    // camera is replaced by the main one.
    return VornaEngine::Object::IsAlive(world) ? world : Camera::GetMain();
}

int32_t GraphicRaycaster::sortOrderPriority()
{
    // INT32_MIN is also what the base class returns, so canvases that are not overlays claim no
    // priority of their own.
    return canvas()->GetRenderMode() == kRenderModeOverlay ? canvas()->GetSortingOrder() : INT32_MIN;
}

int32_t GraphicRaycaster::renderOrderPriority()
{
    return canvas()->GetRenderMode() == kRenderModeOverlay ? canvas()->GetRenderOrder() : INT32_MIN;
}

void GraphicRaycaster::CollectGraphicHits(Canvas* canvas, Camera* eventCamera, Vector2 pointerPosition,
                                          dorvan::List<UiGraphic*>* results)
{
    if (sortedGraphics == nullptr)
    {
        StaticClass();
        sortedGraphics = dorvan::List<UiGraphic*>::New();
    }
    // The list is shared by all graphic raycasters and still holds the graphics of the previous
    // call.
    sortedGraphics->Clear();
    IndexedList<UiGraphic>* graphics = GraphicRegistry::GraphicsOf(canvas);
    for (int32_t i = 0; i < graphics->Count(); ++i)
    {
        UiGraphic* graphic = graphics->Get(i);
        if (graphic->get_depth() == -1)
            continue;
        // HitTest runs only for points within the graphic's rectangle, so it can narrow that area
        // but not extend it.
        if (!RectTransformUtility::RectangleContainsScreenPoint(graphic->get_rectTransform(), pointerPosition, eventCamera))
            continue;
        if (!graphic->HitTest(pointerPosition, eventCamera))
            continue;
        sortedGraphics->Add(graphic);
    }
    const int32_t count = sortedGraphics->Count();
    if (count > 1)
    {
        if (s_SortScratch == nullptr || s_SortScratch->Length() < static_cast<size_t>(count))
            s_SortScratch = dorvan::NewArrayOf<UiGraphic*>(static_cast<size_t>(count) * 2);
        // Sorts the list's backing array directly; the count is passed because that array can be
        // longer than the list.
        BoundedSort(sortedGraphics->m_Items->Data(), count, s_SortScratch->Data(), &CompareGraphicDepths);
    }
    // Appends without clearing, so the caller has to empty the results first, as Raycast does.
    for (int32_t i = 0; i < count; ++i)
        results->Add((*sortedGraphics)[i]);
}

void GraphicRaycaster::Raycast(PointerEventInfo* eventData, dorvan::List<RaycastInfo>* results)
{
    Canvas* own = canvas();
    if (!VornaEngine::Object::IsAlive(own))
        return;
    Camera* eventCamera = rayCamera();
    const Vector2 position = eventData->position;
    Vector2 viewport;
    // Without a camera the pixel position is divided by the screen size: (960, 540) on a 1920 by
    // 1080 screen gives (0.5, 0.5).
    if (eventCamera == nullptr)
        viewport = Vector2(position.x / static_cast<float>(Screen::GetWidth()), position.y / static_cast<float>(Screen::GetHeight()));
    else
    {
        const Vector3 v = eventCamera->ScreenToViewportPoint(Vector3(position.x, position.y, 0.0f));
        viewport = Vector2(v.x, v.y);
    }
    // Stated as a negated range so that NaN, which fails every comparison, is rejected along with
    // points outside 0 to 1.
    if (!(viewport.x >= 0.0f && viewport.x <= 1.0f && viewport.y >= 0.0f && viewport.y <= 1.0f))
        return;

    // With no blocker found, this limit lets every ordinary distance pass the test in the loop
    // below.
    float hitDistance = FLT_MAX;
    Ray ray{};
    if (eventCamera != nullptr)
        ray = eventCamera->ScreenPointToRay(Vector3(position.x, position.y, 0.0f));

    // Colliders in front of the canvas keep the pointer from it. The test needs the camera's ray and clip
    // range, so without an event camera nothing blocks. With both kinds the nearer collider blocks.
    const BlockingObjectsMode mode = blockingMode;
    if (own->GetRenderMode() != kRenderModeOverlay && mode != BlockingObjectsMode::None &&
        VornaEngine::Object::IsAlive(eventCamera))
    {
        const float dist = eventCamera->GetFarClipPlane() - eventCamera->GetNearClipPlane();
        if (mode == BlockingObjectsMode::Colliders3D || mode == BlockingObjectsMode::All)
        {
            RaycastHit hit;
            if (Physics::Raycast(ray, hit, dist, blockerLayers))
                hitDistance = hit.m_Distance;
        }
        if (mode == BlockingObjectsMode::Colliders2D || mode == BlockingObjectsMode::All)
        {
            const RaycastHit2D hit = Physics2D::Raycast(Vector2(ray.origin.x, ray.origin.y),
                                                        Vector2(ray.direction.x, ray.direction.y), dist, blockerLayers);
            // The fraction is scaled by the cast length to compare with the 3D distance: 0.25 of
            // 1000 is 250, which replaces a 3D hit at 300 but not one at 200.
            if (hit.m_Collider != nullptr)
                hitDistance = std::min(hitDistance, hit.m_Fraction * dist);
        }
    }

    hitGraphics->Clear();
    CollectGraphicHits(own, eventCamera, position, hitGraphics);
    const bool overlay = own->GetRenderMode() == kRenderModeOverlay;
    for (int32_t i = 0; i < hitGraphics->Count(); ++i)
    {
        UiGraphic* graphic = (*hitGraphics)[i];
        GameObject* go = graphic->GetGameObject();
        Transform* transform = graphic->GetTransform();
        const Vector3 forward = ForwardOf(transform);
        if (get_ignoreReversed())
        {
            const Vector3 viewer = eventCamera == nullptr ? Vector3(0.0f, 0.0f, 1.0f) : ForwardOf(eventCamera->GetTransform());
            // A positive product means the graphic faces the same way as the viewer. Turned half
            // round, its forward is (0, 0, -1) against a viewer of (0, 0, 1), giving -1, and it is
            // skipped; an edge-on graphic gives 0 and is skipped too.
            if (!(Vector3::Dot(viewer, forward) > 0.0f))
                continue;
        }
        float distance = 0.0f;
        if (eventCamera != nullptr && !overlay)
        {
            const Vector3 toGraphic = transform->GetPosition() - ray.origin;
            // Distance along the ray to the plane of the graphic. With forward (0, 0, 1), a
            // graphic 10 units ahead in z and a ray direction of (0.6, 0, 0.8), this is 10 / 0.8 =
            // 12.5.
            distance = Vector3::Dot(forward, toGraphic) / Vector3::Dot(forward, ray.direction);
            // A negative distance puts the plane behind the start of the ray.
            if (distance < 0.0f)
                continue;
        }
        // A graphic exactly as far away as the blocker is dropped as well. So is a NaN distance,
        // which arises as 0 / 0 when the ray runs within the graphic's plane.
        if (!(distance < hitDistance))
            continue;
        RaycastInfo hit{};
        hit.gameObject = go;
        hit.module = this;
        hit.distance = distance;
        // Continues the numbering of the shared list, so the depth order found above is kept in
        // the indices.
        hit.index = static_cast<float>(results->Count());
        hit.depth = graphic->get_depth();
        hit.sortingLayer = own->GetCachedSortingLayerValue();
        hit.sortingOrder = own->GetSortingOrder();
        hit.screenPosition = position;
        results->Add(hit);
    }
}

DORVAN_DEFINE_CLASS(GraphicRegistry, "VornaEngine.UI", "GraphicRegistry", kUIAssemblyName, dorvan::Object)
{
    c.Flags(dorvan::kTypeSealed);
    c.Field("graphicsByCanvas", &GraphicRegistry::graphicsByCanvas, dorvan::kFieldPrivate);
    c.StaticField("s_Instance", &GraphicRegistry::s_Instance, dorvan::kFieldPrivate);
    c.StaticField("s_EmptyList", &GraphicRegistry::s_EmptyList, dorvan::kFieldPrivate);
}

DORVAN_DEFINE_CLASS(GraphicRaycaster, "VornaEngine.UI", "GraphicRaycaster", kUIAssemblyName, RaycasterBase)
{
    // canvas() searches this same object, so the component it needs is declared as required.
    RequiresComponentAttribute::Declare(c.GetClass(), {Canvas::StaticClass()});
    c.Field("ignoreReversed", &GraphicRaycaster::ignoreReversed, dorvan::kFieldPrivate)
        .Attribute<SerializeField>()
        .FormerName("ignoreReversedGraphics");
    c.Field("blockingMode", &GraphicRaycaster::blockingMode, dorvan::kFieldPrivate)
        .Attribute<SerializeField>()
        .FormerName("blockingObjects");
    c.Field("blockerLayers", &GraphicRaycaster::blockerLayers, dorvan::kFieldFamily).Attribute<SerializeField>();
    // Not marked for serialization, since canvas() finds the component again when needed.
    c.Field("cachedCanvas", &GraphicRaycaster::cachedCanvas, dorvan::kFieldPrivate);
    c.Field("hitGraphics", &GraphicRaycaster::hitGraphics, dorvan::kFieldPrivate);
    c.StaticField("sortedGraphics", &GraphicRaycaster::sortedGraphics, dorvan::kFieldPrivate);
    c.StaticField("s_SortScratch", &GraphicRaycaster::s_SortScratch, dorvan::kFieldPrivate);
    c.Constructor<&GraphicRaycaster::Ctor>();
}
}  // namespace VornaEngine::UI

DORVAN_DEFINE_ENUM(VornaEngine::UI::BlockingObjectsMode, "VornaEngine.UI", "BlockingObjectsMode", VornaEngine::UI::kUIAssemblyName)
{
    c.Constant("None", 0, dorvan::kFieldPublic);
    c.Constant("Colliders2D", 1, dorvan::kFieldPublic);
    c.Constant("Colliders3D", 2, dorvan::kFieldPublic);
    // Raycast runs both collider tests for All, and the nearer hit then blocks.
    c.Constant("All", 3, dorvan::kFieldPublic);
}
