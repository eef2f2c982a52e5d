#pragma once

// The kit's widget base: a rectangle of whole-unit width and height around a pivot, with a colour, a
// depth ordering it within its panel and a geometry that derived widgets fill (OnFill). Holds the
// size rules (minimum, aspect lock), anchor application, cumulative alpha and the per-frame geometry
// pass the panel drives. Main thread only.

#include "Scripts/Engine/Assets/Materials.h"
#include "Scripts/Engine/Math/Color.h"
#include "Scripts/Engine/Math/Matrix4x4.h"
#include "Scripts/Kit/Drawing/UIDrawCall.h"
#include "Scripts/Kit/Drawing/UIMeshGeometry.h"
#include "Scripts/Kit/Elements/UIRectBase.h"
#include "Scripts/Kit/Tools/KiruMathUtil.h"

namespace Kiru
{
class UIDrawCall;
class UIPanel;

class UIElement : public UIRectBase
{
    DORVAN_CLASS(UIElement)
public:
    using Color = VornaEngine::Color;
    using Color32 = VornaEngine::Color32;
    using Vector2 = VornaEngine::Vector2;
    using Vector4 = VornaEngine::Vector4;
    using Matrix4x4 = VornaEngine::Matrix4x4;
    // Managed callers know it as UIElement.Pivot; the layout helpers share it.
    using Pivot = Kiru::Pivot;

    enum AspectLock : int32_t
    {
        Free = 0,
        FromWidth = 1,
        FromHeight = 2,
    };

    // Called when the frame's transform check finds the widget moved or resized.
    using OnDimensionsChanged = dorvan::DelegateOf<void()>;
    // Derived widgets call it right after their fill, with the vertex offset their fill started at.
    using OnPostFillCallback = dorvan::DelegateOf<void(UIElement*, int32_t, BufferList<Vector3>*,
                                                       BufferList<Vector2>*, BufferList<Color32>*)>;
    // A hit on the widget at the world point counts only when this answers true.
    using HitFilter = dorvan::DelegateOf<bool(Vector3)>;

    // The fields a panel's frame update reads of every widget come first (see UIRectBase): an unchanged
    // frame then touches few cache lines per widget.
    UIPanel* panel;
    // The parent rectangle last found alive, and the rectangles' life epoch then: while no rectangle was
    // disabled or destroyed since, it needs no new engine query (see CalculateCumulativeAlpha).
    UIRectBase* m_LiveParent;
    int32_t m_LiveParentEpoch;
    int32_t m_AlphaFrame;
    float m_LastAlpha;
    bool m_IsVisibleByAlpha;
    bool m_IsInFront;
    bool m_Moved;
    Color m_Color;
    Pivot m_Pivot;
    int32_t m_Width;
    int32_t m_Height;
    int32_t m_Depth;
    OnDimensionsChanged* onDimensionsChanged;
    OnPostFillCallback* onPostFill;
    UIDrawCall::OnRenderCallback* m_OnRender;
    bool autoResizeCollider;
    bool hideWhenClipped;
    AspectLock aspectLock;
    float aspectRatio;
    HitFilter* hitFilter;
    UIMeshGeometry* geometry;
    bool fillGeometry;
    bool m_PlayMode;
    Vector4 m_DrawRegion;
    Matrix4x4 m_LocalToPanel;
    bool m_IsVisibleByPanel;
    UIDrawCall* drawCall;
    dorvan::Array<Vector3>* m_Corners;
    int32_t m_MatrixFrame;
    Vector3 m_LastPanelMin;
    Vector3 m_LastPanelMax;
    // Where the widget's vertices went in its draw call's last fill: that fill's generation, the first
    // vertex and the count.
    int32_t m_FillGeneration;
    int32_t m_FillStart;
    int32_t m_FillCount;

    void Ctor();

    Color GetColor() { return m_Color; }
    void SetColor(Color value);
    float GetAlpha() override { return m_Color.a; }
    void SetAlpha(float value) override;
    Pivot GetPivot() { return m_Pivot; }
    void SetPivot(Pivot value);
    void SetRawPivot(Pivot value);
    Vector2 GetPivotOffset();
    int32_t GetWidth() { return m_Width; }
    void SetWidth(int32_t value);
    int32_t GetHeight() { return m_Height; }
    void SetHeight(int32_t value);
    int32_t GetDepth() { return m_Depth; }
    void SetDepth(int32_t value);
    int32_t GetRaycastDepth();
    Vector4 GetDrawRegion() { return m_DrawRegion; }
    void SetDrawRegion(Vector4 value);
    bool GetHasVertices() { return geometry != nullptr && geometry->GetHasVertices(); }

    virtual dorvan::Array<Vector3>* GetLocalCorners();
    virtual dorvan::Array<Vector3>* GetWorldCorners();
    Vector2 GetLocalSize();
    virtual Vector3 GetLocalCenter();
    virtual Vector4 GetDrawingDimensions();
    virtual VornaEngine::Material* GetMaterial() { return nullptr; }
    virtual void SetMaterial(VornaEngine::Material* value);
    virtual VornaEngine::Texture* GetMainTexture();
    virtual void SetMainTexture(VornaEngine::Texture* value);
    virtual VornaEngine::Shader* GetShader();
    virtual void SetShader(VornaEngine::Shader* value);
    virtual void MarkAsChanged();
    virtual void UpgradeFromScale();
    virtual void MakePixelPerfect();
    virtual int32_t GetMinWidth() { return 2; }
    virtual int32_t GetMinHeight() { return 2; }
    virtual Vector4 GetBorder() { return Vector4(0, 0, 0, 0); }
    virtual void OnFill(BufferList<Vector3>* verts, BufferList<Vector2>* uvs, BufferList<Color32>* cols) {}

    void SetDimensions(int32_t w, int32_t h);
    void SetRect(float x, float y, float w, float h);
    dorvan::Array<Vector3>* GetSides(Transform* relativeTo) override;
    void Invalidate(bool includeChildren) override;
    // Final: the panel's frame update then reads no widget's type for it, which would cost each widget
    // one more cache line.
    float CalculateFinalAlpha(int32_t frame) final;
    float CalculateCumulativeAlpha(int32_t frame);
    bool UpdateVisibility(bool visibleByAlpha, bool visibleByPanel);
    bool UpdateGeometry(int32_t frame);
    void OnAnchor() override;
    void OnInit() override;
    void OnStart() override;
    void OnUpdate() override;
    void OnDisable() override;
    void OnDestroy();
    void ParentHasChanged() override;

    // Panel membership.
    UIPanel* CreatePanel();
    void RemoveFromPanel();
    void SetDirty();
    void CheckLayer();
    bool UpdateTransform(int32_t frame);
    // The bodies of UpdateTransform and UpdateGeometry (and of CalculateFinalAlpha, which UpdateGeometry
    // asks), in UIElementFrame.h: inline in the panel's loop over its widgets, where most widgets neither
    // changed nor moved.
    [[gnu::always_inline]] inline bool TransformStep(int32_t frame);
    [[gnu::always_inline]] inline bool GeometryStep(int32_t frame);
    [[gnu::always_inline]] inline float FinalAlphaOfFrame(int32_t frame);
    void WriteToBuffers(BufferList<Vector3>* v, BufferList<Vector2>* u, BufferList<Color32>* c,
                        BufferList<Vector3>* n, BufferList<Vector4>* t);
    bool GetIsVisible();
    void Awake();
    void OnApplicationPause(bool paused);

    static int32_t PanelCompareFunc(UIElement* left, UIElement* right);
    static int32_t FullCompareFunc(UIElement* left, UIElement* right);

    // Box colliders and bounds.
    bool GetHasBoxCollider();
    void ResizeCollider();
    VornaEngine::Bounds CalculateBounds(Transform* relativeParent = nullptr);
    Vector3 GetWorldCenter();
    [[deprecated("There is no relative scale anymore. Widgets now have width and height instead")]] Vector2
    GetRelativeSize() { return RelativeSize(); }
    // What the obsolete property answers, under which the runtime registers it.
    Vector2 RelativeSize() { return Vector2(1.0f, 1.0f); }
    UIDrawCall::OnRenderCallback* GetOnRender() { return m_OnRender; }
    void SetOnRender(UIDrawCall::OnRenderCallback* value);

private:
    // Inline: the frame update refreshes every widget's alpha through it.
    [[gnu::always_inline]] inline void UpdateFinalAlpha(int32_t frame);
    // The rarer parts of the frame update, kept out of line so that the widget that neither changed nor
    // moved passes through short functions.
    [[gnu::noinline]] bool CheckLiveParent(UIRectBase* parent);
    [[gnu::noinline]] bool RebuildGeometry(int32_t frame, float alpha);
    [[gnu::noinline]] void TakeTransformChange(int32_t frame);
    [[gnu::noinline]] void NotifyDimensionsChanged();
    // CalculateCumulativeAlpha's body, inline where the widget's own alpha is refreshed.
    [[gnu::always_inline]] inline float CumulativeAlpha(int32_t frame);
    void RefreshLocalToPanel(int32_t frame);
    float RectPivotX();
    float RectPivotY();
};
}  // namespace Kiru

DORVAN_DECLARE_ENUM(Kiru::Pivot)
DORVAN_DECLARE_ENUM(Kiru::UIElement::AspectLock)
