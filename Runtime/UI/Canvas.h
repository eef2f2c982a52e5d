#pragma once

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Player/Behaviour.h"
#include "Runtime/UI/CanvasBatching.h"
#include "Runtime/UI/UIClassList.h"

#include <cstdint>
#include <vector>

class Camera;
class Material;
class RectTransform;
class Transform;

namespace UI
{
class CanvasRenderer;

enum CanvasRenderMode
{
    kRenderModeOverlay = 0,
    kRenderModeCamera = 1,
    kRenderModeWorld = 2
};

// The root of a tree of UI elements. The canvas renderers below it contribute geometry, which the canvas
// batches (CanvasBatching.h) and draws over the screen after the cameras (overlay), on a plane in front
// of one camera (camera) or as an object of the world (world). A canvas below another active canvas is
// drawn inside its parent's batch order unless it overrides sorting.
class Canvas : public Behaviour
{
public:
    VORNA_ENGINE_CLASS(Canvas)

    explicit Canvas(MemoryLabel label);
    ~Canvas() override;
    int GetClassID() const override { return kClassID; }
    void PostLoad(int awakeMode) override;
    void CheckConsistency() override;
    void ResetToDefaults() override;

    // Own (stored) values.
    int GetRenderMode() const { return m_RenderMode; }
    void SetRenderMode(int mode) { m_RenderMode = mode; }
    void SetCamera(Camera* camera);
    Camera* GetCamera() const;
    float GetPlaneDistance() const { return m_PlaneDistance; }
    void SetPlaneDistance(float distance) { m_PlaneDistance = distance; }
    bool GetPixelPerfect() const { return m_PixelPerfect; }
    void SetPixelPerfect(bool value) { m_PixelPerfect = value; }
    bool GetOverridePixelPerfect() const { return m_OverridePixelPerfect; }
    void SetOverridePixelPerfect(bool value) { m_OverridePixelPerfect = value; }
    bool GetReceivesEvents() const { return m_ReceivesEvents; }
    bool GetOverrideSorting() const { return m_OverrideSorting; }
    void SetOverrideSorting(bool value) { m_OverrideSorting = value; }
    int16_t GetSortingOrder() const { return m_SortingOrder; }
    void SetSortingOrder(int16_t order) { m_SortingOrder = order; }
    uint32_t GetSortingLayerID() const { return m_SortingLayerID; }
    void SetSortingLayerID(uint32_t id);
    int16_t GetCachedSortingLayerValue() const { return m_CachedSortingLayerValue; }

    // Derived values.
    Canvas* GetParentCanvas() const { return m_ParentCanvas; }
    bool IsRootCanvas() const { return m_ParentCanvas == nullptr; }
    Canvas& GetRootCanvas();
    // The root's mode; a root in camera mode whose camera does not resolve counts as overlay.
    int GetEffectiveRenderMode();
    bool GetEffectivePixelPerfect();
    Camera* GetRootCamera();
    float GetScaleFactor();
    float GetReferencePixelsPerUnit();
    Canvas& GetSortingCanvas();
    // Forwarded to the root. Below 0.0001 clamps; NaN or unchanged does nothing; otherwise lays out
    // (placing a camera canvas) and tells the hierarchy "OnRectTransformDimensionsChange".
    void SetScaleFactor(float factor);
    // Forwarded to the root; at least 0.0001; NaN or unchanged does nothing.
    void SetReferencePixelsPerUnit(float pixelsPerUnit);

    // Layout of the canvas's rect transform (size, scale, position) for the screen or its camera, then
    // of its nested canvases. place: put a camera canvas in front of its camera.
    void LayoutCanvas(bool place);
    // Places a root camera canvas in front of its camera; answers the change flags, announcing nothing.
    int PlaceInFrontOfCamera();

    // The message handlers.
    void TransformChanged(int mask);
    void HierarchyChanged();

    // Drawing.
    void RenderOverlay();
    void QueueForCameras(Camera* camera, uint16_t& counter);
    // The union of the batch meshes' bounds of this canvas and its nested canvases.
    AABB GetRootBounds();
    void SetBoundsDirtyUpwards();

    // The records and batches (CanvasBatching.cpp).
    CanvasElementList& GetElementList() { return m_Elements; }
    CanvasBatchSets& GetBatchSets() { return m_BatchSets; }
    std::vector<Canvas*>& GetNestedCanvases() { return m_NestedCanvases; }
    float GetPlaceholderOrder() const { return m_PlaceholderOrder; }
    void SetPlaceholderOrder(float order) { m_PlaceholderOrder = order; }
    // The canvas-group alpha of the canvas, its parents' included.
    float ComputeAlpha();
    int GetBatchCount() const;
    void DestroyBatches();
    RectTransform* GetRectTransform() const;

    // Default materials of canvas geometry ("UI/Default") and text ("UI/Default Font").
    static Material* GetDefaultCanvasMaterial();
    static Material* GetDefaultCanvasTextMaterial();
    static void RenderOverlayCanvases();

    static void AddToClassRegistry();
    static void RegisterClass();
    static void InitializeClass();
    static void CleanupClass();

    DECLARE_OBJECT_TRANSFER()

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    void ResolveParentCanvas();
    void RecomputeWorldToLocal();
    void FlagRenderersMoved();

    int32_t m_RenderMode = kRenderModeWorld;
    PPtr<Camera> m_Camera;
    CanvasElementList m_Elements;
    CanvasBatchSets m_BatchSets;
    Canvas* m_ParentCanvas = nullptr;
    float m_PlaceholderOrder = 0.0f;
    float m_ScaleFactor = 1.0f;
    float m_ReferencePixelsPerUnit = 100.0f;
    bool m_PixelPerfect = false;
    bool m_OverridePixelPerfect = false;
    bool m_ReceivesEvents = true;
    float m_PlaneDistance = 100.0f;
    uint32_t m_SortingLayerID = 0;
    int16_t m_SortingOrder = 0;
    bool m_OverrideSorting = false;
    AABB m_CachedBounds;
    bool m_BoundsDirty = true;
    int16_t m_CachedSortingLayerValue = 0;
    std::vector<Canvas*> m_NestedCanvases;
};

// The nearest canvas on the game object of transform or above it (any, active or not), or null.
Canvas* FindCanvasInParents(Transform* transform);
}  // namespace UI
