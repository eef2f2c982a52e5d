/*
 * Rebuilds a UI element's picture lazily: changes set dirty flags and queue the graphic, and
 * Rebuild later turns those flags into vertices and a material for the canvas renderer. Other
 * components on the same object can alter both results before they are handed over. Enabling finds
 * the canvas, registers the graphic there and marks everything dirty; disabling takes it out of
 * the registry and the queue again. Colour fades bypass this path and drive the renderer's colour
 * directly. The default material, white texture and vertex list pool are static, shared by all
 * graphics and filled on first need.
 */
#include "Scripts/UI/Graphics/UiGraphic.h"

#include "Scripts/Engine/Assets/Materials.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Engine/Records/Attributes.h"
#include "Scripts/Engine/Rendering/Camera.h"
#include "Scripts/Engine/Rendering/Drawables.h"
#include "Scripts/Engine/UI/Canvas.h"
#include "Scripts/Engine/UI/RectTransform.h"
#include "Scripts/UI/Graphics/GraphicRaycaster.h"
#include "Scripts/UI/Layout/LayoutCore.h"
#include "Scripts/UI/Utility/PropertySetter.h"

namespace VornaEngine::UI
{
// All three start null. The material and texture are engine objects that can be destroyed while
// the pointer stays set, so they are checked with IsAlive and fetched again; the pool needs only a
// null test.
Material* UiGraphic::s_DefaultUiMaterial = nullptr;
Texture2D* UiGraphic::s_WhiteTexture = nullptr;
InstancePool<VertexList>* UiGraphic::s_VertexListPool = nullptr;

namespace
{
using GraphicComponentList = dorvan::List<Component*>;

// Asks for plain Component because the modifier and listener interfaces do not derive from it;
// callers find them with dynamic_cast. The graphic itself is in the list too, so it takes part if
// it implements one of them.
void CollectOwnComponents(GameObject* gameObject, GraphicComponentList* results)
{
    gameObject->GetComponents<Component>(results);
}
}  // namespace

void UiGraphic::Ctor()
{
    color = Color(1.0f, 1.0f, 1.0f, 1.0f);
    ScriptBehaviour::Ctor();
    // An existing driver is kept; Init ties it to this graphic in either case.
    if (colorTweenDriver == nullptr)
        colorTweenDriver = TweenDriver<ColorTweenInfo>::New();
    colorTweenDriver->Init(this);
}

// --- statics

Material* UiGraphic::DefaultUiMaterial()
{
    if (!VornaEngine::Object::IsAlive(s_DefaultUiMaterial))
    {
        StaticClass();
        s_DefaultUiMaterial = Canvas::GetDefaultCanvasMaterial();
    }
    return s_DefaultUiMaterial;
}

void UiGraphic::PrepareVertexList(VertexList* list)
{
    // The new array replaces the old one without copying, so this is done only for an empty list.
    // Example: an empty list with capacity 0 gets room for 300 vertices, while one that has grown
    // to 450 keeps its array.
    if (list->Capacity() < kPooledVertexCapacity && list->Count() == 0)
        list->m_Items = dorvan::NewArrayOf<UIVertex>(kPooledVertexCapacity);
}

void UiGraphic::EmptyVertexList(VertexList* list)
{
    // FillVertices appends, so vertices left in a pooled list would show up in the next graphic
    // that borrows it.
    list->Clear();
}

InstancePool<VertexList>* UiGraphic::VertexListPool()
{
    if (s_VertexListPool == nullptr)
    {
        StaticClass();
        s_VertexListPool = InstancePool<VertexList>::New(InstancePool<VertexList>::ItemAction::Bind<&UiGraphic::PrepareVertexList>(),
                                                         InstancePool<VertexList>::ItemAction::Bind<&UiGraphic::EmptyVertexList>());
    }
    return s_VertexListPool;
}

VertexList* UiGraphic::TakeVertexList()
{
    // Each list taken here must go back through GiveVertexList, as RebuildGeometry does, and must
    // not be used afterwards.
    return VertexListPool()->Get();
}

void UiGraphic::GiveVertexList(VertexList* list)
{
    VertexListPool()->Release(list);
}

UIVertex UiGraphic::MakeVertex(float x, float y, Color32 color, Vector2 uv0)
{
    // Starting from the default vertex gives defined values to the fields that are not set below.
    UIVertex vertex = UIVertex::defaultVertex;
    vertex.position = Vector3(x, y, 0.0f);
    vertex.color = color;
    vertex.uv0 = uv0;
    return vertex;
}

// --- cached references

RectTransform* UiGraphic::get_rectTransform()
{
    // Tests for null only, so a pointer once found is kept; RebuildGeometry checks IsAlive itself
    // before using it.
    if (cachedRectTransform == nullptr)
        cachedRectTransform = GetComponent<RectTransform>();
    return cachedRectTransform;
}

CanvasRenderer* UiGraphic::get_canvasRenderer()
{
    // A destroyed renderer is looked up again, but the result can still be null when the object
    // has none, so callers have to check it.
    if (!VornaEngine::Object::IsAlive(cachedCanvasRenderer))
        cachedCanvasRenderer = GetComponent<CanvasRenderer>();
    return cachedCanvasRenderer;
}

Canvas* UiGraphic::get_canvas()
{
    if (!VornaEngine::Object::IsAlive(cachedCanvas))
        FindCanvas();
    return cachedCanvas;
}

void UiGraphic::FindCanvas()
{
    // The list is borrowed from a pool and must be given back; the first canvas the engine lists
    // becomes the cached one.
    dorvan::List<Canvas*>* canvases = ListPool<Canvas>::Take();
    GetGameObject()->GetComponentsInParent<Canvas>(false, canvases);
    if (canvases->Count() > 0)
        cachedCanvas = (*canvases)[0];
    ListPool<Canvas>::Give(canvases);
}

int32_t UiGraphic::get_depth()
{
    return get_canvasRenderer()->GetAbsoluteDepth();
}

Rect UiGraphic::GetSnappedRect()
{
    Canvas* canvas = get_canvas();
    // IsAlive comes first so that a missing or destroyed canvas is not dereferenced; the
    // unadjusted rect is used then.
    if (VornaEngine::Object::IsAlive(canvas) && canvas->GetPixelPerfect())
        return RectTransformUtility::PixelAdjustRect(get_rectTransform(), canvas);
    return get_rectTransform()->GetRect();
}

Vector2 UiGraphic::SnapPointToPixels(Vector2 point)
{
    Canvas* canvas = get_canvas();
    if (VornaEngine::Object::IsAlive(canvas) && canvas->GetPixelPerfect())
        return RectTransformUtility::PixelAdjustPoint(point, GetTransform(), canvas);
    return point;
}

// --- properties

void UiGraphic::set_color(Color value)
{
    // FillVertices writes the tint into each vertex, so a new colour needs new vertices but leaves
    // the material alone.
    if (PropertySetter::SetColor(color, value))
        MarkVerticesDirty();
}

Material* UiGraphic::get_defaultMaterial()
{
    return DefaultUiMaterial();
}

Material* UiGraphic::get_material()
{
    // The fallback is a virtual call, which is how a subclass such as Text supplies its own
    // default.
    return VornaEngine::Object::IsAlive(customMaterial) ? customMaterial : get_defaultMaterial();
}

void UiGraphic::set_material(Material* value)
{
    if (VornaEngine::Object::CompareBaseObjects(customMaterial, value))
        return;
    customMaterial = value;
    MarkMaterialDirty();
}

Material* UiGraphic::get_renderMaterial()
{
    // Each modifier receives the previous one's result, so component order matters: with modifiers
    // A and then B, the outcome is B(A(base)).
    Material* material = get_material();
    GraphicComponentList* components = ListPool<Component>::Take();
    CollectOwnComponents(GetGameObject(), components);
    for (int32_t i = 0; i < components->Count(); ++i)
        if (auto* modifier = dynamic_cast<IRenderMaterialModifier*>((*components)[i]))
            material = modifier->ModifyMaterial(material);
    ListPool<Component>::Give(components);
    return material;
}

Texture* UiGraphic::get_mainTexture()
{
    // Filled by OnEnable, so it is null until some graphic has been enabled. Subclasses with a
    // texture of their own override this.
    return s_WhiteTexture;
}

// --- dirty marking

void UiGraphic::MarkAllDirty()
{
    // Calls the three virtual marks instead of setting flags, so overrides and the listeners of
    // each kind still run.
    MarkLayoutDirty();
    MarkVerticesDirty();
    MarkMaterialDirty();
}

void UiGraphic::MarkLayoutDirty()
{
    // Marks on an inactive graphic are dropped here and in the two methods below; nothing is lost,
    // because OnEnable marks everything dirty.
    if (!IsActive())
        return;
    // Layout has no dirty flag in this class: it goes to the layout system by rect transform, not
    // through Rebuild.
    LayoutRebuildEntry::MarkForRebuild(get_rectTransform());
    if (onLayoutDirty != nullptr)
        onLayoutDirty->Invoke();
}

void UiGraphic::MarkVerticesDirty()
{
    if (!IsActive())
        return;
    // The flag and the queue entry belong together: without the flag Rebuild would skip the
    // geometry, and without the entry Rebuild would not be called for it.
    verticesDirty = true;
    CanvasUpdateQueue::QueueGraphicRebuild(this);
    if (onVerticesDirty != nullptr)
        onVerticesDirty->Invoke();
}

void UiGraphic::MarkMaterialDirty()
{
    if (!IsActive())
        return;
    materialDirty = true;
    CanvasUpdateQueue::QueueGraphicRebuild(this);
    if (onMaterialDirty != nullptr)
        onMaterialDirty->Invoke();
}

DirtyAction* UiGraphic::CombineAction(DirtyAction* current, DirtyAction* action, bool add)
{
    // Combining and removing return a result instead of changing the current delegate, so callers
    // must store it back. Removing the last listener gives null, which the marks test before
    // invoking.
    dorvan::Delegate* result = add ? dorvan::CombineDelegates(current, action) : dorvan::RemoveDelegates(current, action);
    return result == nullptr ? nullptr : dorvan::Cast<DirtyAction>(result);
}

void UiGraphic::AddLayoutDirtyListener(DirtyAction* action) { onLayoutDirty = CombineAction(onLayoutDirty, action, true); }
void UiGraphic::RemoveLayoutDirtyListener(DirtyAction* action) { onLayoutDirty = CombineAction(onLayoutDirty, action, false); }
void UiGraphic::AddVerticesDirtyListener(DirtyAction* action) { onVerticesDirty = CombineAction(onVerticesDirty, action, true); }
void UiGraphic::RemoveVerticesDirtyListener(DirtyAction* action) { onVerticesDirty = CombineAction(onVerticesDirty, action, false); }
void UiGraphic::AddMaterialDirtyListener(DirtyAction* action) { onMaterialDirty = CombineAction(onMaterialDirty, action, true); }
void UiGraphic::RemoveMaterialDirtyListener(DirtyAction* action) { onMaterialDirty = CombineAction(onMaterialDirty, action, false); }

// --- hooks

void UiGraphic::TellSiblings()
{
    GraphicComponentList* components = ListPool<Component>::Take();
    CollectOwnComponents(GetGameObject(), components);
    for (int32_t i = 0; i < components->Count(); ++i)
        if (auto* listener = dynamic_cast<ISiblingGraphicListener*>((*components)[i]))
            listener->SiblingGraphicToggled();
    ListPool<Component>::Give(components);
}

void UiGraphic::OnEnable()
{
    UiBehaviourBase::OnEnable();
    // Looked up afresh because OnTransformParentChanged returns early on an inactive graphic, so
    // the cached canvas may be out of date. It must come before the registration, which is kept
    // per canvas.
    FindCanvas();
    GraphicRegistry::AddGraphic(get_canvas(), this);
    if (!VornaEngine::Object::IsAlive(s_WhiteTexture))
    {
        StaticClass();
        s_WhiteTexture = Texture2D::get_whiteTexture();
    }
    // Makes up for marks dropped while inactive and queues the first rebuild.
    MarkAllDirty();
    TellSiblings();
}

void UiGraphic::OnDisable()
{
    GraphicRegistry::RemoveGraphic(get_canvas(), this);
    // Removes a pending rebuild, so the queue does not process a graphic that has just been
    // disabled.
    CanvasUpdateQueue::DequeueRebuild(this);
    // Clears what the renderer was given, which would otherwise stay on screen. The renderer may
    // already be destroyed, hence the check.
    if (CanvasRenderer* renderer = get_canvasRenderer(); VornaEngine::Object::IsAlive(renderer))
        renderer->Clear();
    // Called directly because MarkLayoutDirty does nothing once IsActive is false, yet the
    // surrounding layout must still react to the element's leaving.
    LayoutRebuildEntry::MarkForRebuild(get_rectTransform());
    TellSiblings();
    UiBehaviourBase::OnDisable();
}

void UiGraphic::OnRectTransformDimensionsChange()
{
    if (!GetGameObject()->GetActiveInHierarchy())
        return;
    // A size change during a layout pass is usually that pass's own result. Marking layout again
    // would request another pass from inside it, so only the vertices are marked then.
    const bool layoutRunning = CanvasUpdateQueue::IsRebuildingLayout();
    MarkVerticesDirty();
    if (!layoutRunning)
        MarkLayoutDirty();
}

void UiGraphic::OnBeforeTransformParentChanged()
{
    // Runs while the old parent is still in place: the graphic leaves the old canvas and the old
    // surroundings are queued for layout. OnTransformParentChanged then registers it under the new
    // canvas.
    GraphicRegistry::RemoveGraphic(get_canvas(), this);
    LayoutRebuildEntry::MarkForRebuild(get_rectTransform());
}

void UiGraphic::OnTransformParentChanged()
{
    if (!IsActive())
        return;
    FindCanvas();
    GraphicRegistry::AddGraphic(get_canvas(), this);
    MarkAllDirty();
}

void UiGraphic::OnCanvasHierarchyChanged()
{
    if (!IsActive())
        return;
    // FindCanvas overwrites the cached pointer, so the old one is saved to remove the graphic from
    // the canvas it was registered with. If the canvas is the same, the registration stays
    // untouched.
    Canvas* before = cachedCanvas;
    FindCanvas();
    if (VornaEngine::Object::OpInequality(before, cachedCanvas))
    {
        GraphicRegistry::RemoveGraphic(before, this);
        GraphicRegistry::AddGraphic(get_canvas(), this);
    }
}

// --- rebuild

void UiGraphic::Rebuild(RebuildStage stage)
{
    // The other stages are ignored, so geometry and material are built once, just before
    // rendering. The two flags are independent: a colour change alone rebuilds only the vertices.
    if (stage != RebuildStage::BeforeRender)
        return;
    if (verticesDirty)
    {
        RebuildGeometry();
        // Cleared after the work, so code running inside RebuildGeometry cannot ask for another
        // vertex rebuild by marking this graphic; RebuildMaterial follows the same rule.
        verticesDirty = false;
    }
    if (materialDirty)
    {
        RebuildMaterial();
        materialDirty = false;
    }
}

void UiGraphic::RebuildGeometry()
{
    VertexList* vertices = TakeVertexList();
    RectTransform* rect = get_rectTransform();
    if (VornaEngine::Object::IsAlive(rect))
    {
        const Rect area = rect->GetRect();
        // Zero sizes pass but negative ones do not: a width of -10 adds no vertices. The modifiers
        // still run, and the renderer still receives the list, which replaces the earlier
        // geometry.
        if (area.width >= 0.0f && area.height >= 0.0f)
            FillVertices(vertices);
    }
    // Modifiers edit the same list in place, in component order, so each sees the changes of those
    // before it.
    GraphicComponentList* components = ListPool<Component>::Take();
    CollectOwnComponents(GetGameObject(), components);
    for (int32_t i = 0; i < components->Count(); ++i)
        if (auto* modifier = dynamic_cast<IVertexListModifier*>((*components)[i]))
            modifier->ModifyVertices(vertices);
    ListPool<Component>::Give(components);
    // Must come before GiveVertexList, because the list is emptied for the pool and may then be
    // reused by another graphic.
    dorvan::NullCheck(get_canvasRenderer())->SetVerticesList(vertices);
    GiveVertexList(vertices);
}

void UiGraphic::RebuildMaterial()
{
    if (!IsActive())
        return;
    // The texture is passed beside the material, so graphics sharing the default material can
    // still show different textures.
    dorvan::NullCheck(get_canvasRenderer())->SetMaterial(get_renderMaterial(), get_mainTexture());
}

void UiGraphic::FillVertices(VertexList* vertices)
{
    const Rect r = GetSnappedRect();
    const Color32 vertexColor(color);
    // Example: x -50, y -20, width 100, height 40 gives the corners (-50,-20), (-50,20), (50,20)
    // and (50,-20), in the order added below.
    const float x0 = r.x, y0 = r.y, x1 = r.x + r.width, y1 = r.y + r.height;
    vertices->Add(MakeVertex(x0, y0, vertexColor, Vector2(0.0f, 0.0f)));
    vertices->Add(MakeVertex(x0, y1, vertexColor, Vector2(0.0f, 1.0f)));
    vertices->Add(MakeVertex(x1, y1, vertexColor, Vector2(1.0f, 1.0f)));
    vertices->Add(MakeVertex(x1, y0, vertexColor, Vector2(1.0f, 0.0f)));
}

// Climbs from this object to the root and stops at the first filter that rejects the point; with
// no filters the answer is true. Whether the point lies inside the rect is not tested here.
bool UiGraphic::HitTest(Vector2 screenPoint, Camera* eventCamera)
{
    GraphicComponentList* components = ListPool<Component>::Take();
    bool ignoreParentGroups = false;
    bool accepted = true;
    for (Transform* current = GetTransform(); accepted && VornaEngine::Object::IsAlive(current); current = current->GetParent())
    {
        // One list serves every level, so the components of the level below are dropped first.
        components->Clear();
        CollectOwnComponents(current->GetGameObject(), components);
        for (int32_t i = 0; i < components->Count(); ++i)
        {
            auto* filter = dynamic_cast<RaycastLocationFilter*>((*components)[i]);
            if (filter == nullptr)
                continue;
            if (auto* group = dynamic_cast<CanvasGroup*>((*components)[i]))
            {
                // Once a group has asked to ignore its parents, later groups are skipped, but
                // other filters still count. Example: with group A (ignoring) inside group B, A
                // itself is still tested and B is not.
                if (ignoreParentGroups)
                    continue;
                ignoreParentGroups = group->GetIgnoreParentGroups();
            }
            if (!filter->AcceptsRaycastLocation(screenPoint, eventCamera))
            {
                // The break leaves only the inner loop; the flag ends the climb, and the borrowed
                // list is still given back.
                accepted = false;
                break;
            }
        }
    }
    ListPool<Component>::Give(components);
    return accepted;
}

// --- cross-fades

void UiGraphic::FadeColor(Color target, float duration, bool ignoreTimeScale, bool useAlpha)
{
    FadeColor(target, duration, ignoreTimeScale, useAlpha, true);
}

void UiGraphic::FadeColor(Color target, float duration, bool ignoreTimeScale, bool useAlpha, bool useRgb)
{
    CanvasRenderer* renderer = get_canvasRenderer();
    if (!VornaEngine::Object::IsAlive(renderer) || (!useRgb && !useAlpha))
        return;
    // Starts from the colour the renderer shows now, so a fade that interrupts another continues
    // without a jump.
    const Color current = renderer->GetColor();
    // Already there: a fade still running towards another colour would leave the renderer at that colour.
    if (current.r == target.r && current.g == target.g && current.b == target.b && current.a == target.a)
    {
        colorTweenDriver->StopTween();
        return;
    }
    ColorTweenInfo tween{};
    tween.fromColor = current;
    tween.toColor = target;
    tween.duration = duration;
    tween.unscaledTime = ignoreTimeScale;
    // Both flags give All, useAlpha alone AlphaOnly, useRgb alone RgbOnly; neither has already
    // returned above.
    tween.channels = useRgb && useAlpha ? ColorTweenChannels::All : (useAlpha ? ColorTweenChannels::AlphaOnly : ColorTweenChannels::RgbOnly);
    // The tween drives the renderer's colour, not the color field, so a fade needs no vertex
    // rebuild and get_color keeps its value.
    tween.SetChangedHandler(ColorChangedHandler::Bind<&CanvasRenderer::SetColor>(renderer));
    colorTweenDriver->StartTween(tween);
}

void UiGraphic::FadeAlpha(float alpha, float duration, bool ignoreTimeScale)
{
    // The zero red, green and blue are filler: useRgb is false, so the tween is set to AlphaOnly.
    FadeColor(Color(0.0f, 0.0f, 0.0f, alpha), duration, ignoreTimeScale, true, false);
}

// --- registration

DORVAN_DEFINE_INTERFACE(IRenderMaterialModifier, "VornaEngine.UI", "IRenderMaterialModifier", kUIAssemblyName)
{
    c.AbstractMethod<Material*(Material*)>("ModifyMaterial");
}

DORVAN_DEFINE_INTERFACE(IVertexListModifier, "VornaEngine.UI", "IVertexListModifier", kUIAssemblyName)
{
    c.AbstractMethod<void(VertexList*)>("ModifyVertices");
}

DORVAN_DEFINE_INTERFACE(ISiblingGraphicListener, "VornaEngine.UI", "ISiblingGraphicListener", kUIAssemblyName)
{
    c.AbstractMethod<void()>("SiblingGraphicToggled");
}

DORVAN_DEFINE_CLASS(UiGraphic, "VornaEngine.UI", "UiGraphic", kUIAssemblyName, UiBehaviourBase)
{
    c.Flags(dorvan::kTypeAbstract);
    c.Implements<IRebuildElement>();
    // Only customMaterial and color are marked SerializeField. The cached references and dirty
    // flags are run-time state, refilled by the getters, FindCanvas and the marks.
    c.Field("customMaterial", &UiGraphic::customMaterial, dorvan::kFieldFamily).Attribute<SerializeField>().FormerName("m_Mat");
    c.Field("color", &UiGraphic::color, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("cachedRectTransform", &UiGraphic::cachedRectTransform, dorvan::kFieldPrivate);
    c.Field("cachedCanvasRenderer", &UiGraphic::cachedCanvasRenderer, dorvan::kFieldPrivate);
    c.Field("cachedCanvas", &UiGraphic::cachedCanvas, dorvan::kFieldPrivate);
    c.Field("verticesDirty", &UiGraphic::verticesDirty, dorvan::kFieldPrivate);
    c.Field("materialDirty", &UiGraphic::materialDirty, dorvan::kFieldPrivate);
    c.Field("onLayoutDirty", &UiGraphic::onLayoutDirty, dorvan::kFieldFamily);
    c.Field("onVerticesDirty", &UiGraphic::onVerticesDirty, dorvan::kFieldFamily);
    c.Field("onMaterialDirty", &UiGraphic::onMaterialDirty, dorvan::kFieldFamily);
    c.Field("colorTweenDriver", &UiGraphic::colorTweenDriver, dorvan::kFieldPrivate);
    c.StaticField("s_DefaultUiMaterial", &UiGraphic::s_DefaultUiMaterial, dorvan::kFieldFamily);
    c.StaticField("s_WhiteTexture", &UiGraphic::s_WhiteTexture, dorvan::kFieldFamily);
    c.StaticField("s_VertexListPool", &UiGraphic::s_VertexListPool, dorvan::kFieldPrivate);
    c.Constructor<&UiGraphic::Ctor>();
    c.Method<&UiGraphic::MarkAllDirty>("MarkAllDirty", dorvan::kMethodVirtual);
    c.Method<&UiGraphic::MarkLayoutDirty>("MarkLayoutDirty", dorvan::kMethodVirtual);
    c.Method<&UiGraphic::MarkVerticesDirty>("MarkVerticesDirty", dorvan::kMethodVirtual);
    c.Method<&UiGraphic::MarkMaterialDirty>("MarkMaterialDirty", dorvan::kMethodVirtual);
    c.Method<&UiGraphic::get_defaultMaterial>("get_defaultMaterial", dorvan::kMethodVirtual);
    c.Method<&UiGraphic::get_material>("get_material", dorvan::kMethodVirtual);
    c.Method<&UiGraphic::set_material>("set_material", dorvan::kMethodVirtual);
    c.Method<&UiGraphic::get_renderMaterial>("get_renderMaterial", dorvan::kMethodVirtual);
    c.Method<&UiGraphic::get_mainTexture>("get_mainTexture", dorvan::kMethodVirtual);
    c.Method<&UiGraphic::Rebuild>("Rebuild", dorvan::kMethodVirtual);
    c.Method<&UiGraphic::RebuildGeometry>("RebuildGeometry", dorvan::kMethodVirtual);
    c.Method<&UiGraphic::RebuildMaterial>("RebuildMaterial", dorvan::kMethodVirtual);
    c.Method<&UiGraphic::FillVertices>("FillVertices", dorvan::kMethodVirtual);
    c.Method<&UiGraphic::SizeToContent>("SizeToContent", dorvan::kMethodVirtual);
    c.Method<&UiGraphic::HitTest>("HitTest", dorvan::kMethodVirtual);
}
}  // namespace VornaEngine::UI
