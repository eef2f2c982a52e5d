#pragma once

// The base of every drawable UI element: tint colour, material choice, the cached rect transform,
// canvas renderer and canvas, the dirty flags that queue it on the canvas update queue, the rebuild that
// hands vertices, material and texture to the canvas renderer, its registration per canvas, the hit test
// of the graphic raycaster and the colour cross-fades. Quads are four vertices: bottom-left, top-left,
// top-right, bottom-right.

#include "Platform/Dorvan/CoreLibrary/Delegate.h"
#include "Platform/Dorvan/CoreLibrary/List.h"
#include "Scripts/Engine/Math/Color.h"
#include "Scripts/Engine/Math/Rect.h"
#include "Scripts/Engine/UI/Canvas.h"
#include "Scripts/UI/EventSystem/UiBehaviourBase.h"
#include "Scripts/UI/Rendering/CanvasUpdateQueue.h"
#include "Scripts/UI/Tween/ColorTween.h"
#include "Scripts/UI/Utility/InstancePool.h"

namespace VornaEngine
{
class Camera;
class Canvas;
class CanvasRenderer;
class Material;
class RectTransform;
class Texture;
class Texture2D;
}  // namespace VornaEngine

namespace VornaEngine::UI
{
using VertexList = dorvan::List<UIVertex>;
using DirtyAction = dorvan::DelegateOf<void()>;

class IRenderMaterialModifier
{
    DORVAN_CLASS(IRenderMaterialModifier)
public:
    virtual ~IRenderMaterialModifier() = default;
    virtual Material* ModifyMaterial(Material* baseMaterial) = 0;
};

class IVertexListModifier
{
    DORVAN_CLASS(IVertexListModifier)
public:
    virtual ~IVertexListModifier() = default;
    virtual void ModifyVertices(VertexList* vertices) = 0;
};

class ISiblingGraphicListener
{
    DORVAN_CLASS(ISiblingGraphicListener)
public:
    virtual ~ISiblingGraphicListener() = default;
    virtual void SiblingGraphicToggled() = 0;
};

class UiGraphic : public UiBehaviourBase, public IRebuildElement
{
    DORVAN_CLASS(UiGraphic)
public:
    static constexpr int32_t kPooledVertexCapacity = 300;

    Material* customMaterial;  // the custom material; null or destroyed: the default
    Color color;
    RectTransform* cachedRectTransform;
    CanvasRenderer* cachedCanvasRenderer;
    Canvas* cachedCanvas;
    bool verticesDirty;
    bool materialDirty;
    DirtyAction* onLayoutDirty;
    DirtyAction* onVerticesDirty;
    DirtyAction* onMaterialDirty;
    TweenDriver<ColorTweenInfo>* colorTweenDriver;

    void Ctor();

    static Material* DefaultUiMaterial();
    // Lists of at least 300 vertices' capacity, given back empty.
    static InstancePool<VertexList>* VertexListPool();
    static VertexList* TakeVertexList();
    static void GiveVertexList(VertexList* list);
    static Texture2D* WhiteTexture() { return s_WhiteTexture; }
    // Forgets the cached default material and white texture, for an engine whose objects were all
    // destroyed and whose instance IDs start again (test scenes).
    static void ForgetSharedAssets()
    {
        s_DefaultUiMaterial = nullptr;
        s_WhiteTexture = nullptr;
    }

    virtual void MarkAllDirty();
    virtual void MarkLayoutDirty();
    virtual void MarkVerticesDirty();
    virtual void MarkMaterialDirty();
    virtual Material* get_defaultMaterial();
    virtual Material* get_material();
    virtual void set_material(Material* value);
    virtual Material* get_renderMaterial();
    virtual Texture* get_mainTexture();
    void Rebuild(RebuildStage stage) override;
    virtual void RebuildGeometry();
    virtual void RebuildMaterial();
    virtual void FillVertices(VertexList* vertices);
    virtual void SizeToContent() {}
    virtual bool HitTest(Vector2 screenPoint, Camera* eventCamera);

    Color get_color() const { return color; }
    void set_color(Color value);
    int32_t get_depth();
    RectTransform* get_rectTransform();
    CanvasRenderer* get_canvasRenderer();
    Canvas* get_canvas();
    Rect GetSnappedRect();
    Vector2 SnapPointToPixels(Vector2 point);

    void AddLayoutDirtyListener(DirtyAction* action);
    void RemoveLayoutDirtyListener(DirtyAction* action);
    void AddVerticesDirtyListener(DirtyAction* action);
    void RemoveVerticesDirtyListener(DirtyAction* action);
    void AddMaterialDirtyListener(DirtyAction* action);
    void RemoveMaterialDirtyListener(DirtyAction* action);

    Transform* GetTransform() override { return Component::GetTransform(); }
    bool IsDead() override { return !VornaEngine::Object::IsAlive(this); }
    std::string RebuildText() override { return dorvan::ToUtf8(ToString()); }

    void FadeColor(Color target, float duration, bool ignoreTimeScale, bool useAlpha);
    void FadeColor(Color target, float duration, bool ignoreTimeScale, bool useAlpha, bool useRgb);
    void FadeAlpha(float alpha, float duration, bool ignoreTimeScale);

    void OnEnable() override;
    void OnDisable() override;
    void OnRectTransformDimensionsChange() override;
    void OnBeforeTransformParentChanged() override;
    void OnTransformParentChanged() override;
    void OnDidApplyAnimationProperties() override { MarkAllDirty(); }
    void OnCanvasHierarchyChanged() override;

    // One vertex of the plain template with this position, colour and uv0.
    static UIVertex MakeVertex(float x, float y, Color32 color, Vector2 uv0);

protected:
    void FindCanvas();
    void TellSiblings();

private:
    static DirtyAction* CombineAction(DirtyAction* current, DirtyAction* action, bool add);
    static void PrepareVertexList(VertexList* list);
    static void EmptyVertexList(VertexList* list);

    static Material* s_DefaultUiMaterial;
    static Texture2D* s_WhiteTexture;
    static InstancePool<VertexList>* s_VertexListPool;
};
}  // namespace VornaEngine::UI
