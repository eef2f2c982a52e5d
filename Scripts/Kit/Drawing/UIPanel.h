#pragma once

// A group of widgets turned into draw calls. Every widget belongs to the nearest panel on its transform
// or above; panels form a tree through their transforms. A panel may clip its contents to a rectangle
// with soft edges, and clipping accumulates down the tree. All initialised panels stand in one list
// ordered by depth; once per frame the first panel to get its late update refreshes every panel in that
// order (widget pass, rebuild or refill of the draw calls) and numbers the draw calls' render queues
// from 3000 upwards. Main thread only.

#include "Scripts/Engine/Math/Matrix4x4.h"
#include "Scripts/Kit/Drawing/UIDrawCall.h"
#include "Scripts/Engine/Math/Bounds.h"
#include "Scripts/Kit/Elements/UIRectBase.h"

namespace Kiru
{
class UIElement;

class UIPanel : public UIRectBase
{
    DORVAN_CLASS(UIPanel)
public:
    using Vector2 = VornaEngine::Vector2;
    using Vector4 = VornaEngine::Vector4;
    using Matrix4x4 = VornaEngine::Matrix4x4;
    using OnGeometryChanged = dorvan::DelegateOf<void()>;
    using OnClipMoved = dorvan::DelegateOf<void(UIPanel*)>;

    // Stored as numbers; 1 and 2 are not used.
    enum ClipMode : int32_t
    {
        None = 0,
        Soft = 3,
        ConstrainOnly = 4,
    };

    enum QueueMode : int32_t
    {
        Automatic = 0,
        FromBase = 1,
        Fixed = 2,
    };

    static constexpr int32_t kFirstRenderQueue = 3000;

    OnGeometryChanged* onGeometryChanged;
    OnClipMoved* onClipMoved;

    // Stored settings.
    bool writeNormals;
    bool staticWidgets;
    bool cullDuringDrag;
    bool keepOnScreen;
    bool offsetByPosition;
    bool padBySoftness;
    int32_t queueMode;
    int32_t baseRenderQueue;
    float m_Alpha;
    int32_t m_Clipping;
    Vector4 m_BaseClipRegion;
    Vector2 m_ClipSoftness;
    int32_t m_Depth;
    int32_t m_SortingOrder;
    Vector2 m_ClipOffset;

    // Run-time state.
    BufferList<UIElement*>* widgets;
    BufferList<UIDrawCall*>* drawCalls;
    // Widgets whose geometry changed this frame in place (same draw call, same vertex count): rewritten
    // into their draw call's last fill instead of refilling it.
    BufferList<UIElement*>* m_Patches;
    Matrix4x4 worldToPanel;
    Vector4 shaderClipRange;
    bool rebuildPending;
    bool regionChanged;
    float clipMoveTime;
    float lastUpdateTime;
    int32_t matrixFrame;
    int32_t alphaFrame;
    int32_t layer;
    Vector2 clipMin;
    Vector2 clipMax;
    bool m_HalfPixel;
    bool sortPending;
    bool scrollSyncPending;
    UIPanel* m_ParentPanel;
    UIDrawCall::OnRenderCallback* renderCallbacks;
    bool forceVisible;

    static BufferList<UIPanel*>* s_PanelList;
    static dorvan::Array<float>* s_Temp;
    static dorvan::Array<Vector3>* s_Corners;
    static int32_t s_LastUpdateFrame;
    static int32_t s_FillGeneration;

    void Ctor();
    static BufferList<UIPanel*>* GetPanelList();

    // Settings.
    int32_t GetDepth() { return m_Depth; }
    void SetDepth(int32_t value);
    int32_t GetSortingOrder() { return m_SortingOrder; }
    void SetSortingOrder(int32_t value);
    float GetAlpha() override { return m_Alpha; }
    void SetAlpha(float value) override;
    int32_t GetClipping() { return m_Clipping; }
    void SetClipping(int32_t value);
    Vector2 GetClipOffset() { return m_ClipOffset; }
    void SetClipOffset(Vector2 value);
    Vector4 GetBaseClipRegion() { return m_BaseClipRegion; }
    void SetBaseClipRegion(Vector4 value);
    Vector4 GetFinalClipRegion();
    [[deprecated("Use 'finalClipRegion' or 'baseClipRegion' instead")]] Vector4 GetClipRegion() { return m_BaseClipRegion; }
    [[deprecated("Use 'finalClipRegion' or 'baseClipRegion' instead")]] void SetClipRegion(Vector4 value)
    {
        SetBaseClipRegion(value);
    }
    [[deprecated("Use 'hasClipping' or 'hasCumulativeClipping' instead")]] bool GetClipsContent()
    {
        return GetHasCumulativeClipping();
    }
    Vector2 GetClipSoftness() { return m_ClipSoftness; }
    void SetClipSoftness(Vector2 value);
    int32_t GetClipCount();
    bool GetHasClipping() { return m_Clipping == Soft; }
    bool GetHasCumulativeClipping() { return GetClipCount() != 0; }
    bool GetCanBeAnchored() override { return m_Clipping != None; }
    float GetWidth() { return GetVisibleSize().x; }
    float GetHeight() { return GetVisibleSize().y; }
    bool GetHalfPixel() { return m_HalfPixel; }
    bool GetIsOrthoUI();
    Vector3 GetHalfPixelShift();
    UIPanel* GetParentPanel() { return m_ParentPanel; }

    Vector2 GetVisibleSize();
    Vector2 GetScaledScreenSize();
    dorvan::Array<Vector3>* GetLocalCorners();
    dorvan::Array<Vector3>* GetWorldCorners();
    dorvan::Array<Vector3>* GetSides(Transform* relativeTo) override;
    void Invalidate(bool includeChildren) override;
    // Final and inline for the widgets' frame update, which asks it of the panel for each widget directly
    // under it.
    float CalculateFinalAlpha(int32_t frame) final
    {
        return alphaFrame == frame ? finalAlpha : UpdateFinalAlpha(frame);
    }
    void SetRect(float x, float y, float width, float height);
    void UpdateClipBounds();
    bool IsVisible(Vector3 a, Vector3 b, Vector3 c, Vector3 d);
    bool IsVisible(Vector3 worldPos);
    bool IsVisible(UIElement* widget);
    bool ClipsWidget(UIElement* widget);
    void InvalidateClipRegion();
    virtual Vector3 ComputeConstrainOffset(Vector2 min, Vector2 max);
    // Moves target so that bounds (in panel space) lie inside the clip region: at once, or through a
    // SpringPosition on the target. Immediate moves shift bounds along with the target.
    bool ConstrainToClip(Transform* target, VornaEngine::Bounds& bounds, bool immediate);
    bool ConstrainToClip(Transform* target, bool immediate);

    static UIPanel* Find(Transform* trans) { return Find(trans, false, -1); }
    static UIPanel* Find(Transform* trans, bool createIfMissing) { return Find(trans, createIfMissing, -1); }
    static UIPanel* Find(Transform* trans, bool createIfMissing, int32_t layer);
    static int32_t GetNextFreeDepth();
    static int32_t CompareFunc(UIPanel* a, UIPanel* b);

    // Widgets and draw calls.
    void AddWidget(UIElement* widget);
    void RemoveWidget(UIElement* widget);
    void SortWidgets();
    void RebuildAllDrawCalls() { rebuildPending = true; }
    void MarkDrawCallsDirty();
    void Refresh();
    void LateUpdate();
    void UpdatePanel();
    void UpdateWidgetStates();
    void BuildAllDrawCalls();
    bool RefillDrawCall(UIDrawCall* dc);
    UIDrawCall* JoinDrawCall(UIElement* widget);
    void SyncLayer();
    void UpdateDrawCallPlacement();

    // Life cycle.
    void Awake();
    void OnEnable() override;
    void OnDisable() override;
    void OnInit() override;
    void OnStart() override;
    void OnAnchor() override;
    void ParentHasChanged() override;

private:
    // CalculateFinalAlpha's computation, at most once a frame.
    float UpdateFinalAlpha(int32_t frame);
    void FindParentPanel();
    void TouchClipMoveTime();
    void FinishDrawCall(UIDrawCall* dc, int32_t count);
    void WriteWidget(UIElement* widget, UIDrawCall* dc);
    bool QueuePatch(UIElement* widget);
    bool PatchDrawCall(UIDrawCall* dc);
    static void SortPanelList();
};
}  // namespace Kiru
