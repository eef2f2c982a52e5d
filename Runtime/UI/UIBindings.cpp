/*
 * Lets managed code call the native canvas, canvas group, canvas renderer and rect transform
 * classes through free functions. A call turns its managed references into native objects,
 * forwards to one method and converts the result back. The object a property or method is called
 * on must exist, or an exception is raised; references passed as arguments may be null, and the
 * native side decides what that means. The vertex calls do more, reading the managed array in
 * place and limiting the count to its length. The table at the end gathers the bindings for
 * registration.
 */
#include "Runtime/UI/UIBindings.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Player/RectTransform.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/RectTransformUtility.h"

#include <algorithm>

// The result can be null. CanvasOrThrow turns that into an exception, while the pixel-adjust calls
// pass it on and get their point or rectangle back unchanged.
UI::Canvas* GetCanvasFromScriptingObject(ScriptingObjectPtr canvas)
{
    return ScriptingObjectToObject<UI::Canvas>(canvas);
}

namespace
{
UI::Canvas& CanvasOrThrow(ScriptingObjectPtr self)
{
    UI::Canvas* canvas = GetCanvasFromScriptingObject(self);
    // The raise must not return, since the next statement dereferences the pointer.
    if (canvas == nullptr)
        RaiseNullReferenceException(nullptr);
    return *canvas;
}

// RectTransform has its own pair type for anchors, position, size and pivot; these two helpers
// convert at the boundary, component by component.
Vector2f PairToVector(RectTransform::Pair pair) { return Vector2f(pair.x, pair.y); }
RectTransform::Pair VectorToPair(const Vector2f& value) { return RectTransform::Pair{value.x, value.y}; }

// The 60-byte managed UIVertex is read in place: the layouts match.
const UI::UIVertex* VertexElements(ScriptingArrayPtr array)
{
    // Takes the address of element 0, so the array needs at least one element; SetVerticesClamped
    // calls this only after checking that.
    return static_cast<const UI::UIVertex*>(ScriptingArrayElementAddress(array, 0, sizeof(UI::UIVertex)));
}

// Uses the smaller of count and the array's length: a count of 8 on an array of 4 passes 4
// vertices. A null array has length 0. A negative count becomes 0 and so empties the renderer,
// whereas CanvasRenderer::SetVertices would ignore a negative count and keep the old vertices.
// Both callers pass a 32-bit count, so the narrowing cast below loses nothing.
void SetVerticesClamped(UI::CanvasRenderer& renderer, ScriptingArrayPtr items, int64_t count)
{
    const int64_t length = items != nullptr ? static_cast<int64_t>(ScriptingArrayLength(items)) : 0;
    const int64_t used = std::min(count, length);
    if (used <= 0)
    {
        renderer.SetVertices(nullptr, 0);
        return;
    }
    renderer.SetVertices(VertexElements(items), static_cast<int>(used));
}
}  // namespace

// Gives the effective mode, the same value that pixel snapping tests to leave world canvases
// alone.
int32_t Canvas_Get_Custom_PropRenderMode(ScriptingObjectPtr self) { return CanvasOrThrow(self).GetEffectiveRenderMode(); }
bool Canvas_Get_Custom_PropIsRootCanvas(ScriptingObjectPtr self) { return CanvasOrThrow(self).IsRootCanvas(); }
ScriptingObjectPtr Canvas_Get_Custom_PropWorldCamera(ScriptingObjectPtr self)
{
    return GetOrCreateScriptingWrapper(CanvasOrThrow(self).GetRootCamera());
}
float Canvas_Get_Custom_PropScaleFactor(ScriptingObjectPtr self) { return CanvasOrThrow(self).GetScaleFactor(); }
// The factor is forwarded without a check. While the canvas reports a factor of 0, the
// pixel-adjust calls return their input unsnapped.
void Canvas_Set_Custom_PropScaleFactor(ScriptingObjectPtr self, float factor) { CanvasOrThrow(self).SetScaleFactor(factor); }
float Canvas_Get_Custom_PropReferencePixelsPerUnit(ScriptingObjectPtr self)
{
    return CanvasOrThrow(self).GetReferencePixelsPerUnit();
}
void Canvas_Set_Custom_PropReferencePixelsPerUnit(ScriptingObjectPtr self, float pixelsPerUnit)
{
    CanvasOrThrow(self).SetReferencePixelsPerUnit(pixelsPerUnit);
}
bool Canvas_Get_Custom_PropPixelPerfect(ScriptingObjectPtr self) { return CanvasOrThrow(self).GetEffectivePixelPerfect(); }
int32_t Canvas_Get_Custom_PropRenderOrder(ScriptingObjectPtr self)
{
    UI::Canvas& canvas = CanvasOrThrow(self);
    UI::CanvasManager* manager = UI::GetCanvasManagerPtr();
    // A canvas that is not listed gets the length of the list, so with three listed canvases 3
    // means not listed. Without a manager the answer is 0, the same as for the first canvas.
    return manager != nullptr ? manager->GetRenderOrder(&canvas) : 0;
}
int32_t Canvas_Get_Custom_PropSortingOrder(ScriptingObjectPtr self) { return CanvasOrThrow(self).GetSortingOrder(); }
int32_t Canvas_Get_Custom_PropCachedSortingLayerValue(ScriptingObjectPtr self)
{
    return CanvasOrThrow(self).GetCachedSortingLayerValue();
}
// The default materials belong to the class and not to one canvas, so these two calls take no
// object and cannot fail on a missing one.
ScriptingObjectPtr Canvas_CUSTOM_GetDefaultCanvasMaterial()
{
    return GetOrCreateScriptingWrapper(UI::Canvas::GetDefaultCanvasMaterial());
}
ScriptingObjectPtr Canvas_CUSTOM_GetDefaultCanvasTextMaterial()
{
    return GetOrCreateScriptingWrapper(UI::Canvas::GetDefaultCanvasTextMaterial());
}

bool CanvasGroup_Get_Custom_PropInteractable(ScriptingObjectPtr self)
{
    // The helper returns a reference and raises by itself when there is no native object, so the
    // group, renderer and rect transform calls need no null check of their own.
    return ScriptingObjectToObjectOrThrow<UI::CanvasGroup>(self).GetInteractable();
}
bool CanvasGroup_Get_Custom_PropBlocksRaycasts(ScriptingObjectPtr self)
{
    return ScriptingObjectToObjectOrThrow<UI::CanvasGroup>(self).GetBlocksRaycasts();
}
bool CanvasGroup_Get_Custom_PropIgnoreParentGroups(ScriptingObjectPtr self)
{
    return ScriptingObjectToObjectOrThrow<UI::CanvasGroup>(self).GetIgnoreParentGroups();
}

void CanvasRenderer_CUSTOM_INTERNAL_CALL_SetColor(ScriptingObjectPtr self, const ColorRGBAf* color)
{
    // The colour comes in by address and is read without a check, so the caller must pass a valid
    // pointer; the getter below returns it by value.
    ScriptingObjectToObjectOrThrow<UI::CanvasRenderer>(self).SetColor(*color);
}
ColorRGBAf CanvasRenderer_CUSTOM_GetColor(ScriptingObjectPtr self)
{
    return ScriptingObjectToObjectOrThrow<UI::CanvasRenderer>(self).GetColor();
}
void CanvasRenderer_Set_Custom_PropIsMask(ScriptingObjectPtr self, bool isMask)
{
    // Setting the value it already has does nothing, as SetIsMask returns early; a real change
    // rebuilds the stencil materials and the element list.
    ScriptingObjectToObjectOrThrow<UI::CanvasRenderer>(self).SetIsMask(isMask);
}
void CanvasRenderer_CUSTOM_SetMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material, ScriptingObjectPtr texture)
{
    UI::CanvasRenderer& renderer = ScriptingObjectToObjectOrThrow<UI::CanvasRenderer>(self);
    // Only the renderer has to exist. A null material or texture is stored as ID 0, which means
    // none.
    renderer.SetMaterial(ScriptingObjectToObject<Material>(material), ScriptingObjectToObject<Texture>(texture));
}
void CanvasRenderer_CUSTOM_SetVerticesInternal(ScriptingObjectPtr self, ScriptingObjectPtr vertices)
{
    UI::CanvasRenderer& renderer = ScriptingObjectToObjectOrThrow<UI::CanvasRenderer>(self);
    // A null list is a request for no vertices and not an error, unlike an object that is not a
    // list, which raises below.
    if (vertices == nullptr)
    {
        renderer.SetVertices(nullptr, 0);
        return;
    }
    // The items field is looked up on the object's actual class, and its offset is where the two
    // raw reads below start.
    ScriptingFieldPtr itemsField = ScriptingGenericListItemsField(ScriptingObjectGetClass(vertices));
    if (itemsField == nullptr)
        RaiseArgumentException("The vertices must be a list of UIVertex");
    // The list's fields follow one another: items (a reference), then size (32-bit).
    const char* fields = static_cast<const char*>(vertices) + ScriptingFieldGetOffset(itemsField);
    ScriptingArrayPtr items = *reinterpret_cast<const ScriptingArrayPtr*>(fields);
    // Size is read one pointer width after items, so this depends on the managed list keeping the
    // two fields next to each other in this order.
    const int32_t size = *reinterpret_cast<const int32_t*>(fields + sizeof(void*));
    // The array behind a list is often longer than the list: with 5 vertices in an array of 8,
    // size limits the copy to 5.
    SetVerticesClamped(renderer, items, size);
}
void CanvasRenderer_CUSTOM_SetVerticesInternalArray(ScriptingObjectPtr self, ScriptingArrayPtr vertices, int32_t size)
{
    SetVerticesClamped(ScriptingObjectToObjectOrThrow<UI::CanvasRenderer>(self), vertices, size);
}
void CanvasRenderer_CUSTOM_Clear(ScriptingObjectPtr self) { ScriptingObjectToObjectOrThrow<UI::CanvasRenderer>(self).Clear(); }
int32_t CanvasRenderer_Get_Custom_PropAbsoluteDepth(ScriptingObjectPtr self)
{
    // Gives -1 while the renderer has no record in a canvas, for example before the first rebuild.
    return ScriptingObjectToObjectOrThrow<UI::CanvasRenderer>(self).GetAbsoluteDepth();
}

// The rect transform getters write through the pointer and return nothing; the object is resolved
// first, so on an exception the target is left unwritten.
void RectTransform_CUSTOM_INTERNAL_get_rect(ScriptingObjectPtr self, Rectf* value)
{
    *value = ScriptingObjectToObjectOrThrow<RectTransform>(self).GetRect();
}
void RectTransform_CUSTOM_INTERNAL_get_anchorMin(ScriptingObjectPtr self, Vector2f* value)
{
    *value = PairToVector(ScriptingObjectToObjectOrThrow<RectTransform>(self).GetAnchorMin());
}
void RectTransform_CUSTOM_INTERNAL_set_anchorMin(ScriptingObjectPtr self, const Vector2f* value)
{
    ScriptingObjectToObjectOrThrow<RectTransform>(self).SetAnchorMin(VectorToPair(*value));
}
void RectTransform_CUSTOM_INTERNAL_get_anchorMax(ScriptingObjectPtr self, Vector2f* value)
{
    *value = PairToVector(ScriptingObjectToObjectOrThrow<RectTransform>(self).GetAnchorMax());
}
void RectTransform_CUSTOM_INTERNAL_set_anchorMax(ScriptingObjectPtr self, const Vector2f* value)
{
    ScriptingObjectToObjectOrThrow<RectTransform>(self).SetAnchorMax(VectorToPair(*value));
}
void RectTransform_CUSTOM_INTERNAL_get_anchoredPosition(ScriptingObjectPtr self, Vector2f* value)
{
    *value = PairToVector(ScriptingObjectToObjectOrThrow<RectTransform>(self).GetAnchoredPosition());
}
void RectTransform_CUSTOM_INTERNAL_set_anchoredPosition(ScriptingObjectPtr self, const Vector2f* value)
{
    ScriptingObjectToObjectOrThrow<RectTransform>(self).SetAnchoredPosition(VectorToPair(*value));
}
void RectTransform_CUSTOM_INTERNAL_get_sizeDelta(ScriptingObjectPtr self, Vector2f* value)
{
    *value = PairToVector(ScriptingObjectToObjectOrThrow<RectTransform>(self).GetSizeDelta());
}
void RectTransform_CUSTOM_INTERNAL_set_sizeDelta(ScriptingObjectPtr self, const Vector2f* value)
{
    ScriptingObjectToObjectOrThrow<RectTransform>(self).SetSizeDelta(VectorToPair(*value));
}
void RectTransform_CUSTOM_INTERNAL_get_pivot(ScriptingObjectPtr self, Vector2f* value)
{
    *value = PairToVector(ScriptingObjectToObjectOrThrow<RectTransform>(self).GetPivot());
}
void RectTransform_CUSTOM_INTERNAL_set_pivot(ScriptingObjectPtr self, const Vector2f* value)
{
    ScriptingObjectToObjectOrThrow<RectTransform>(self).SetPivot(VectorToPair(*value));
}

bool RectTransformUtility_CUSTOM_INTERNAL_CALL_RectangleContainsScreenPoint(ScriptingObjectPtr rect,
                                                                           const Vector2f* screenPoint,
                                                                           ScriptingObjectPtr camera)
{
    // A null rect transform makes the answer true, and a null camera selects the test in the
    // screen plane, so neither may be turned into an exception here.
    return RectTransformUtility::RectangleContainsScreenPoint(*screenPoint, ScriptingObjectToObject<RectTransform>(rect),
                                                              ScriptingObjectToObject<Camera>(camera));
}

void RectTransformUtility_CUSTOM_INTERNAL_CALL_PixelAdjustPoint(const Vector2f* point, ScriptingObjectPtr element,
                                                                ScriptingObjectPtr canvas, Vector2f* result)
{
    *result = RectTransformUtility::PixelAdjustPoint(*point, ScriptingObjectToObject<Transform>(element),
                                                     GetCanvasFromScriptingObject(canvas));
}

Rectf RectTransformUtility_CUSTOM_PixelAdjustRect(ScriptingObjectPtr rect, ScriptingObjectPtr canvas)
{
    // A null rect transform gives the rectangle (0, 0, 0, 0); a null canvas gives the element's
    // own rectangle without snapping.
    return RectTransformUtility::PixelAdjustRect(ScriptingObjectToObject<RectTransform>(rect),
                                                 GetCanvasFromScriptingObject(canvas));
}

ScriptingObjectPtr AnimationInfo_CUSTOM_ClipInstanceToScriptingObject(int32_t instanceID)
{
    // ID 0 stands for no object and is answered with null before anything is resolved.
    return instanceID != 0 ? GetOrCreateScriptingWrapper(PPtr<Object>::Resolve(instanceID)) : nullptr;
}

namespace
{
// The rows come from the included list, so a function added above can be called from managed code
// only once it has a row there.
const InternalCallBinding kUICalls[] = {
#include "Runtime/UI/UIBindings.calls.inc"
};
}  // namespace

// constinit makes the compiler reject an initialiser that would have to run at startup, so the
// table can be read even during the dynamic initialisation of other globals. It refers to the
// array above, which has static lifetime.
constinit const InternalCallBindings kUIInternalCalls = kUICalls;
