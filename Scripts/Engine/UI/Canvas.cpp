/*
 * Connects the script side of UI drawing to the engine: canvases, groups that answer raycasts and
 * renderers that take vertices are mostly thin wrappers over internal calls looked up by managed
 * signature. Little state lives on this side: one static chain of handlers, run by
 * SendWillRenderCanvases, and the default vertex values. Vertex lists and arrays pass a limit
 * check on their way to the engine; above the limit a warning is logged and no vertices are sent.
 * The tables at the end give the names under which the types and methods are registered.
 */
#include "Scripts/Engine/UI/Canvas.h"

#include "Platform/Dorvan/InternalCall.h"
#include "Scripts/Engine/Assets/Materials.h"
#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Engine/Math/EngineMathClasses.h"
#include "Scripts/Engine/Math/StringFormat.h"
#include "Scripts/Engine/Rendering/Camera.h"
#include "Scripts/Engine/Sprites/Sprite.h"

namespace VornaEngine
{
using dorvan::InternalCall;

namespace
{
// One placeholder: the limit.
constexpr const char* kTooManyVerticesTemplate = "Number of vertices set exceeds the limit of {0}.";
}  // namespace

// Null while no handler is registered, which SendWillRenderCanvases tests for. One chain serves
// all canvases.
WillRenderCanvasesHandler* Canvas::s_WillRenderCanvases = nullptr;

// Adjacent literals join into the signature, so "get_renderMode" gives
// "VornaEngine.Canvas::get_renderMode()"; the last argument must therefore be a string literal.
// Each expansion is a separate method with its own static call object. It suits getters without
// parameters, as the parentheses in the signature are empty.
#define VORNA_CANVAS_GETTER(Type, Method, name)                                                      \
    Type Canvas::Method()                                                                            \
    {                                                                                                \
        static InternalCall<Type(Canvas*)> s_Call("VornaEngine.Canvas::" name "()");                \
        return s_Call(this);                                                                         \
    }
// The first argument must be the type the engine call returns, since it becomes both the method's
// and the call's return type. The render mode comes back as a plain int32_t.
VORNA_CANVAS_GETTER(int32_t, GetRenderMode, "get_renderMode")
VORNA_CANVAS_GETTER(bool, GetIsRootCanvas, "get_isRootCanvas")
VORNA_CANVAS_GETTER(Camera*, GetWorldCamera, "get_worldCamera")
VORNA_CANVAS_GETTER(float, GetScaleFactor, "get_scaleFactor")
VORNA_CANVAS_GETTER(float, GetReferencePixelsPerUnit, "get_referencePixelsPerUnit")
VORNA_CANVAS_GETTER(bool, GetPixelPerfect, "get_pixelPerfect")
VORNA_CANVAS_GETTER(int32_t, GetRenderOrder, "get_renderOrder")
VORNA_CANVAS_GETTER(int32_t, GetSortingOrder, "get_sortingOrder")
VORNA_CANVAS_GETTER(int32_t, GetCachedSortingLayerValue, "get_cachedSortingLayerValue")
#undef VORNA_CANVAS_GETTER

void Canvas::SetScaleFactor(float value)
{
    // The parameter type is part of the signature string, so a setter cannot use the getter macro
    // above.
    static InternalCall<void(Canvas*, float)> s_Call("VornaEngine.Canvas::set_scaleFactor(System.Single)");
    s_Call(this, value);
}

void Canvas::SetReferencePixelsPerUnit(float value)
{
    static InternalCall<void(Canvas*, float)> s_Call("VornaEngine.Canvas::set_referencePixelsPerUnit(System.Single)");
    s_Call(this, value);
}

// Takes no canvas: the material is not tied to one instance.
Material* Canvas::GetDefaultCanvasMaterial()
{
    static InternalCall<Material*()> s_Call("VornaEngine.Canvas::GetDefaultCanvasMaterial()");
    return s_Call();
}

Material* Canvas::GetDefaultCanvasTextMaterial()
{
    static InternalCall<Material*()> s_Call("VornaEngine.Canvas::GetDefaultCanvasTextMaterial()");
    return s_Call();
}

void Canvas::AddWillRenderCanvasesHandler(WillRenderCanvasesHandler* handler)
{
    // Combine returns the resulting chain, so it has to be stored back; without the assignment the
    // new handler would be lost.
    s_WillRenderCanvases = dorvan::Combine(s_WillRenderCanvases, handler);
}

void Canvas::RemoveWillRenderCanvasesHandler(WillRenderCanvasesHandler* handler)
{
    // As with Combine, the handler is gone only once the returned chain replaces the static.
    s_WillRenderCanvases = dorvan::Remove(s_WillRenderCanvases, handler);
}

// Does nothing when no handler is registered. The chain is read once into a local, so the pointer
// that was tested is the one invoked, even if a handler adds or removes handlers and so replaces
// the static while the call runs.
void Canvas::SendWillRenderCanvases()
{
    if (WillRenderCanvasesHandler* handler = s_WillRenderCanvases)
        handler->Invoke();
}

// Same scheme as the canvas macro, with the return type fixed to bool.
#define VORNA_CANVAS_GROUP_GETTER(Method, name)                                                      \
    bool CanvasGroup::Method()                                                                       \
    {                                                                                                \
        static InternalCall<bool(CanvasGroup*)> s_Call("VornaEngine.CanvasGroup::" name "()");      \
        return s_Call(this);                                                                         \
    }
VORNA_CANVAS_GROUP_GETTER(GetInteractable, "get_interactable")
VORNA_CANVAS_GROUP_GETTER(GetBlocksRaycasts, "get_blocksRaycasts")
VORNA_CANVAS_GROUP_GETTER(GetIgnoreParentGroups, "get_ignoreParentGroups")
#undef VORNA_CANVAS_GROUP_GETTER

bool CanvasGroup::AcceptsRaycastLocation(Vector2, Camera*)
{
    // The point and the camera are ignored: the group gives the same answer for the whole screen,
    // taken from its blocksRaycasts setting at the time of the call.
    return GetBlocksRaycasts();
}

// The engine takes the colour by reference; the by-value parameter provides an address without
// exposing the caller's colour.
void CanvasRenderer::SetColor(Color color)
{
    static InternalCall<void(CanvasRenderer*, Color*)> s_Call(
        "VornaEngine.CanvasRenderer::INTERNAL_CALL_SetColor(VornaEngine.CanvasRenderer,VornaEngine.Color&)");
    s_Call(this, &color);
}

Color CanvasRenderer::GetColor()
{
    static InternalCall<Color(CanvasRenderer*)> s_Call("VornaEngine.CanvasRenderer::GetColor()");
    return s_Call(this);
}

void CanvasRenderer::SetIsMask(bool value)
{
    static InternalCall<void(CanvasRenderer*, bool)> s_Call("VornaEngine.CanvasRenderer::set_isMask(System.Boolean)");
    s_Call(this, value);
}

void CanvasRenderer::SetMaterial(Material* material, Texture* texture)
{
    static InternalCall<void(CanvasRenderer*, Material*, Texture*)> s_Call(
        "VornaEngine.CanvasRenderer::SetMaterial(VornaEngine.Material,VornaEngine.Texture)");
    s_Call(this, material, texture);
}

// Passes the list on as a plain object and checks neither its type nor its size. SetVerticesList
// does the null and limit checks first, so callers should go through it.
void CanvasRenderer::SetVerticesInternal(dorvan::Object* vertices)
{
    static InternalCall<void(CanvasRenderer*, dorvan::Object*)> s_Call(
        "VornaEngine.CanvasRenderer::SetVerticesInternal(System.Object)");
    s_Call(this, vertices);
}

void CanvasRenderer::SetVerticesInternalArray(dorvan::Array<UIVertex>* vertices, int32_t size)
{
    static InternalCall<void(CanvasRenderer*, dorvan::Array<UIVertex>*, int32_t)> s_Call(
        "VornaEngine.CanvasRenderer::SetVerticesInternalArray(VornaEngine.UIVertex[],System.Int32)");
    s_Call(this, vertices, size);
}

void CanvasRenderer::Clear()
{
    static InternalCall<void(CanvasRenderer*)> s_Call("VornaEngine.CanvasRenderer::Clear()");
    s_Call(this);
}

int32_t CanvasRenderer::GetAbsoluteDepth()
{
    static InternalCall<int32_t(CanvasRenderer*)> s_Call("VornaEngine.CanvasRenderer::get_absoluteDepth()");
    return s_Call(this);
}

// Fills {0} with kMaxVertices, so the message follows the constant if it changes. The renderer is
// passed along with the text to the log call.
void CanvasRenderer::WarnTooManyVertices()
{
    const std::string text = StringFormat::Format(kTooManyVerticesTemplate, {StringFormat::Argument(kMaxVertices)});
    Debug::LogLevel1(dorvan::NewStringUtf8(text), this);
}

// A count equal to kMaxVertices is still accepted; one more empties the list. The clearing happens
// in the caller's own list, so its vertices are gone after the call. A list obtained from
// TextGenerator::get_vertices then stays empty until it is fetched again after a new generation.
void CanvasRenderer::SetVerticesList(dorvan::List<UIVertex>* vertices)
{
    // Has to precede Count, which would otherwise be called on a null list.
    dorvan::NullCheck(vertices);
    if (vertices->Count() > kMaxVertices)
    {
        WarnTooManyVertices();
        vertices->Clear();
    }
    // Runs after an overflow too, so the engine is handed the emptied list rather than not being
    // called.
    SetVerticesInternal(vertices);
}

// size says how many vertices to use and is compared with the limit only, so the caller must keep
// it within the array. On overflow just the local size becomes 0: unlike SetVerticesList, the
// caller's vertices are left untouched.
void CanvasRenderer::SetVerticesArray(dorvan::Array<UIVertex>* vertices, int32_t size)
{
    if (size > kMaxVertices)
    {
        WarnTooManyVertices();
        size = 0;
    }
    SetVerticesInternalArray(vertices, size);
}

const Color32 UIVertexDefaults::kDefaultColor(255, 255, 255, 255);
const Vector4 UIVertexDefaults::kDefaultTangent(1.0f, 0.0f, 0.0f, -1.0f);
// Built once by a lambda that runs during static initialisation. The white colour and the tangent
// repeat the values of the two constants above, so a change to one place has to be made in the
// other as well.
const UIVertex UIVertex::defaultVertex = [] {
    UIVertex vertex;
    vertex.position = Vector3(0, 0, 0);
    vertex.normal = Vector3(0, 0, -1);
    vertex.color = Color32(255, 255, 255, 255);
    vertex.uv0 = Vector2(0, 0);
    vertex.uv1 = Vector2(0, 0);
    vertex.tangent = Vector4(1.0f, 0.0f, 0.0f, -1.0f);
    return vertex;
}();

DORVAN_DEFINE_CLASS(Canvas, "VornaEngine", "Canvas", kEngineAssemblyName, Behaviour)
{
    c.StaticField("s_WillRenderCanvases", &Canvas::s_WillRenderCanvases, dorvan::kFieldPrivate);
    c.Method<&Canvas::GetRenderMode>("get_renderMode");
    c.Method<&Canvas::GetIsRootCanvas>("get_isRootCanvas");
    c.Method<&Canvas::GetWorldCamera>("get_worldCamera");
    c.Method<&Canvas::GetScaleFactor>("get_scaleFactor");
    c.Method<&Canvas::SetScaleFactor>("set_scaleFactor");
    c.Method<&Canvas::GetReferencePixelsPerUnit>("get_referencePixelsPerUnit");
    c.Method<&Canvas::SetReferencePixelsPerUnit>("set_referencePixelsPerUnit");
    c.Method<&Canvas::GetPixelPerfect>("get_pixelPerfect");
    c.Method<&Canvas::GetRenderOrder>("get_renderOrder");
    c.Method<&Canvas::GetSortingOrder>("get_sortingOrder");
    c.Method<&Canvas::GetCachedSortingLayerValue>("get_cachedSortingLayerValue");
    c.Method<&Canvas::GetDefaultCanvasMaterial>("GetDefaultCanvasMaterial");
    c.Method<&Canvas::GetDefaultCanvasTextMaterial>("GetDefaultCanvasTextMaterial");
    c.Method<&Canvas::AddWillRenderCanvasesHandler>("AddWillRenderCanvasesHandler");
    c.Method<&Canvas::RemoveWillRenderCanvasesHandler>("RemoveWillRenderCanvasesHandler");
    c.Method<&Canvas::SendWillRenderCanvases>("SendWillRenderCanvases");
    c.Method<&Canvas::ForceUpdateCanvases>("ForceUpdateCanvases");
}
// Only the signature is declared here; CanvasGroup lists this interface and supplies the method as
// virtual, so the two signatures have to stay the same.
DORVAN_DEFINE_INTERFACE(RaycastLocationFilter, "VornaEngine", "RaycastLocationFilter", kEngineAssemblyName)
{
    c.AbstractMethod<bool(Vector2, Camera*)>("AcceptsRaycastLocation");
}
DORVAN_DEFINE_CLASS(CanvasGroup, "VornaEngine", "CanvasGroup", kEngineAssemblyName, Behaviour)
{
    c.Implements<RaycastLocationFilter>();
    c.Method<&CanvasGroup::GetInteractable>("get_interactable");
    c.Method<&CanvasGroup::GetBlocksRaycasts>("get_blocksRaycasts");
    c.Method<&CanvasGroup::GetIgnoreParentGroups>("get_ignoreParentGroups");
    c.Method<&CanvasGroup::AcceptsRaycastLocation>("AcceptsRaycastLocation", dorvan::kMethodVirtual);
}
DORVAN_DEFINE_CLASS(CanvasRenderer, "VornaEngine", "CanvasRenderer", kEngineAssemblyName, Component)
{
    c.Method<&CanvasRenderer::SetColor>("SetColor");
    c.Method<&CanvasRenderer::GetColor>("GetColor");
    c.Method<&CanvasRenderer::SetIsMask>("set_isMask");
    c.Method<&CanvasRenderer::SetMaterial>("SetMaterial");
    // Both C++ methods are registered under the single name SetVertices and are told apart by
    // their parameters: a list alone, or an array with a size.
    c.Method<&CanvasRenderer::SetVerticesList>("SetVertices");
    c.Method<&CanvasRenderer::SetVerticesArray>("SetVertices");
    c.Method<&CanvasRenderer::Clear>("Clear");
    c.Method<&CanvasRenderer::GetAbsoluteDepth>("get_absoluteDepth");
}

// The sum is 12 for position, 12 for normal, 4 for colour, 8 for each of the two uv sets and 16
// for the tangent: 60. Padding or an added field would change the stride of the vertex arrays
// handed to the engine, so it stops the build.
static_assert(sizeof(UIVertex) == 60, "packed 60-byte canvas vertices");

DORVAN_DEFINE_VALUE_TYPE(UIVertex, "VornaEngine", "UIVertex", kEngineAssemblyName)
{
    c.Field("position", &UIVertex::position);
    c.Field("normal", &UIVertex::normal);
    c.Field("color", &UIVertex::color);
    c.Field("uv0", &UIVertex::uv0);
    c.Field("uv1", &UIVertex::uv1);
    c.Field("tangent", &UIVertex::tangent);
}
}  // namespace VornaEngine
