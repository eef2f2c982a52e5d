#pragma once

// The canvas UI core as scripts see it: canvases, canvas groups and canvas renderers, and the static
// will-render event that the engine raises by name ("SendWillRenderCanvases") before canvases draw.

#include "Platform/Dorvan/CoreLibrary/Delegate.h"
#include "Platform/Dorvan/CoreLibrary/List.h"
#include "Scripts/Engine/Math/Color.h"
#include "Scripts/Engine/Math/Vector.h"
#include "Scripts/Engine/Objects/EngineObject.h"

namespace VornaEngine
{
// One vertex of canvas geometry (60 bytes).
struct UIVertex
{
    DORVAN_CLASS(UIVertex)
public:
    Vector3 position;
    Vector3 normal;
    Color32 color;
    Vector2 uv0;
    Vector2 uv1;
    Vector4 tangent;

    // Position (0, 0, 0), normal (0, 0, -1), opaque white, uv0 and uv1 (0, 0), tangent (1, 0, 0, -1).
    static const UIVertex defaultVertex;
};

class Camera;
class Material;
class Texture;

using WillRenderCanvasesHandler = dorvan::DelegateOf<void()>;

class Canvas : public Behaviour
{
    DORVAN_CLASS(Canvas)
public:
    int32_t GetRenderMode();
    bool GetIsRootCanvas();
    Camera* GetWorldCamera();
    float GetScaleFactor();
    void SetScaleFactor(float value);
    float GetReferencePixelsPerUnit();
    void SetReferencePixelsPerUnit(float value);
    bool GetPixelPerfect();
    int32_t GetRenderOrder();
    int32_t GetSortingOrder();
    int32_t GetCachedSortingLayerValue();
    static Material* GetDefaultCanvasMaterial();
    static Material* GetDefaultCanvasTextMaterial();

    static void AddWillRenderCanvasesHandler(WillRenderCanvasesHandler* handler);
    static void RemoveWillRenderCanvasesHandler(WillRenderCanvasesHandler* handler);
    // A handler's exception leaves the later handlers unrun and leaves this call (the engine's hook
    // logs it and the frame goes on).
    static void SendWillRenderCanvases();
    // Runs the canvases' pre-render update now: the will-render event, which runs the canvas update queue.
    static void ForceUpdateCanvases() { SendWillRenderCanvases(); }

    static WillRenderCanvasesHandler* s_WillRenderCanvases;
};

// Asked by the UI library, for each component of a hit object, whether the screen point may hit it.
class RaycastLocationFilter
{
    DORVAN_CLASS(RaycastLocationFilter)
public:
    virtual ~RaycastLocationFilter() = default;
    virtual bool AcceptsRaycastLocation(Vector2 screenPoint, Camera* eventCamera) = 0;
};

class CanvasGroup : public Behaviour, public RaycastLocationFilter
{
    DORVAN_CLASS(CanvasGroup)
public:
    bool GetInteractable();
    bool GetBlocksRaycasts();
    bool GetIgnoreParentGroups();
    // The point and the camera do not matter: a group that blocks raycasts accepts them all.
    bool AcceptsRaycastLocation(Vector2 screenPoint, Camera* eventCamera) override;
};

class CanvasRenderer : public Component
{
    DORVAN_CLASS(CanvasRenderer)
public:
    // At most this many vertices per renderer; more is a warning and leaves the renderer empty.
    static constexpr int32_t kMaxVertices = 65535;

    void SetColor(Color color);
    Color GetColor();
    void SetIsMask(bool value);
    void SetMaterial(Material* material, Texture* texture);
    // A null list raises; a list over the limit is emptied (after the warning) and sets no vertices.
    void SetVerticesList(dorvan::List<UIVertex>* vertices);
    void SetVerticesArray(dorvan::Array<UIVertex>* vertices, int32_t size);
    void SetVerticesInternal(dorvan::Object* vertices);
    void SetVerticesInternalArray(dorvan::Array<UIVertex>* vertices, int32_t size);
    void Clear();
    int32_t GetAbsoluteDepth();

private:
    void WarnTooManyVertices();
};

// UIVertex's class data beside its default vertex: opaque white and the tangent (1, 0, 0, -1).
struct UIVertexDefaults
{
    static const Color32 kDefaultColor;
    static const Vector4 kDefaultTangent;
};
}  // namespace VornaEngine
