#pragma once

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Player/Component.h"
#include "Runtime/UI/CanvasBatching.h"
#include "Runtime/UI/UIClassList.h"

#include <cstdint>

class Material;
class Texture;

namespace UI
{
class Canvas;

// What a renderer's synchronisation refreshes in its elements, in the order it runs.
enum CanvasRendererDirty : uint16_t
{
    kDirtyRect = 0x001,
    kDirtyMatrix = 0x002,
    kDirtyLocalBounds = 0x004,
    kDirtyMaterial = 0x008,
    kDirtyMaskKind = 0x010,
    kDirtyVertices = 0x020,
    kDirtyColor = 0x040,
    kDirtyAlpha = 0x080,
    kDirtyOrder = 0x100,
    kDirtyEvenInactive = 0x200,
    kDirtyGeometryMoved = 0x400,
};

// The geometry of one UI element: quads of UIVertex, a colour, a material and texture and a mask switch.
// It draws nothing itself: it belongs to the nearest canvas above it, owns up to two records of that
// canvas (its own and, for a mask, the one closing the mask's scope) and copies exactly what changed
// into them before the canvas is next updated.
class CanvasRenderer : public Component
{
public:
    VORNA_ENGINE_CLASS(CanvasRenderer)

    explicit CanvasRenderer(MemoryLabel label) : Component(label) {}
    ~CanvasRenderer() override;
    int GetClassID() const override { return kClassID; }
    void PostLoad(int awakeMode) override;
    void CheckConsistency() override;
    void WillDestroyComponent() override;

    // A count below 0 sets no vertices.
    void SetVertices(const UIVertex* vertices, int count);
    void SetColor(const ColorRGBAf& color);
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetMaterial(Material* material, Texture* texture);
    void SetIsMask(bool isMask);
    bool GetIsMask() const { return m_IsMask; }
    void Clear();
    int GetAbsoluteDepth() const { return m_MainSlot.IsAttached() ? m_MainSlot.absoluteDepth : -1; }

    int GetVertexCount() const { return m_VertexCount; }
    const UIVertex* GetVertices() const { return m_Vertices; }
    int GetMaterialID() const { return m_MaterialID; }
    int GetTextureID() const { return m_TextureID; }
    int GetMaskMaterialID() const { return m_MaskMaterialID; }
    int GetEndOfMaskMaterialID() const { return m_EndOfMaskMaterialID; }
    uint16_t GetDirtyFlags() const { return m_DirtyFlags; }
    void AddDirtyFlags(uint16_t flags) { m_DirtyFlags |= flags; }
    // The canvas as last resolved; held by instance ID, so a destroyed canvas reads as none.
    Canvas* GetCanvas() const;
    void SetCanvasMoved() { m_CanvasMoved = true; }
    CanvasElementSlot& GetMainSlot() { return m_MainSlot; }
    CanvasElementSlot& GetEndOfMaskSlot() { return m_EndOfMaskSlot; }

    // Resolves the nearest canvas on the game object or above (any canvas, active or not).
    Canvas* ResolveCanvas();
    // Copies the dirty state into the records (run by the canvas manager).
    void Synchronise();
    void TransformChanged(int mask);
    // Sets the flags and enters the renderer into its canvas's dirty set.
    void MarkDirty(uint16_t flags);

    static void AddToClassRegistry();
    static void RegisterClass();
    static void InitializeClass();

    DECLARE_OBJECT_TRANSFER()

private:
    void CreateStencilMaterials();
    void DestroyStencilMaterials();
    void MarkCanvasHierarchyDirty();
    void FreeVertices();
    // Leaves the canvas: both records detached, the state cleared, out of the dirty set.
    void ReleaseFromCanvas();

    ColorRGBAf m_Color{1.0f, 1.0f, 1.0f, 1.0f};
    UIVertex* m_Vertices = nullptr;
    int32_t m_VertexCount = 0;
    int32_t m_MaterialID = 0;
    int32_t m_MaskMaterialID = 0;
    int32_t m_EndOfMaskMaterialID = 0;
    int32_t m_TextureID = 0;
    uint16_t m_DirtyFlags = 0;
    bool m_IsMask = false;
    int32_t m_CanvasID = 0;
    bool m_CanvasMoved = false;
    CanvasElementSlot m_MainSlot;
    CanvasElementSlot m_EndOfMaskSlot;
};

// Registers the renderer's record of the kind (0 ordinary, 2 end of mask) in the canvas being rebuilt
// when the renderer belongs to it; answers the renderer's canvas.
Canvas* RegisterCanvasRenderer(Canvas& rebuilding, CanvasRenderer& renderer, int kind);
}  // namespace UI
