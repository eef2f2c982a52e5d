#pragma once

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Objects/PPtr.h"

#include <cstdint>

class ChannelAssignments;
class Material;
class MaterialPropertyBlock;

// Renderer kind codes, stored in every renderer.
enum RendererType : uint8_t
{
    kRendererUnknown = 0,
    kRendererMesh = 1,
    kRendererSkinnedMesh = 2,
    kRendererCloth = 3,
    kRendererSprite = 4,
    kRendererParticle = 5,
    kRendererTrail = 6,
    kRendererLine = 7,
    kRendererParticleSystem = 8,
    kRendererIntermediate = 9,
};

// What culling copies from a renderer: the matrix it is drawn with, its boxes, the inverse of its
// uniform scale and its transform kind (TransformKind bits).
struct TransformInfo
{
    Matrix4x4f worldMatrix;
    AABB worldAABB = kEmptyAABB;
    AABB localAABB = kEmptyAABB;
    float invScale = 1.0f;
    int transformType = 0;
};

// The render loops' view of everything that can be drawn: component renderers and per-frame renderers
// alike present these fields and operations.
class BaseRenderer
{
public:
    static constexpr uint8_t kNoLightmap = 255;

    explicit BaseRenderer(uint8_t rendererType);
    virtual ~BaseRenderer() = default;
    BaseRenderer(const BaseRenderer&) = delete;
    BaseRenderer& operator=(const BaseRenderer&) = delete;

    // Draws one subset with the channels of a shader pass.
    virtual void Render(int subsetIndex, const ChannelAssignments& channels) = 0;
    // Recomputes the transform info; run by GetTransformInfo while a dirty flag is set.
    virtual void UpdateTransformInfo() = 0;
    virtual void BecameVisible() { m_IsVisible = true; }
    virtual void BecameInvisible() { m_IsVisible = false; }
    virtual int GetLayer() const = 0;
    virtual float GetSortingFudge() const { return 0.0f; }
    virtual int GetMaterialCount() const = 0;
    virtual PPtr<Material> GetMaterial(int index) const = 0;
    virtual int GetSubsetIndex(int index) const { return index; }
    virtual int GetStaticBatchIndex() const { return 0; }
    virtual uint32_t GetMeshSortKey() const { return 0; }
    virtual int GetCustomSortingOrder() const { return 0; }

    // Refreshes the transform info when it is dirty, writes the world bounds into the slot (the
    // renderer scene's bounds array; may be null) and hands the info out.
    const TransformInfo& GetTransformInfo(AABB* boundsSlot = nullptr);
    const TransformInfo& GetCachedTransformInfo() const { return m_TransformInfo; }

    // -1 stores none; anything else above 255 is reported and stores none.
    void SetLightmapIndex(int index);
    uint8_t GetLightmapIndex() const { return m_LightmapIndex; }
    int GetLightmapIndexInt() const { return m_LightmapIndex == kNoLightmap ? -1 : m_LightmapIndex; }
    bool IsLightmapped() const { return m_LightmapIndex < 254; }
    bool HasLightmapIndex() const { return m_LightmapIndex != kNoLightmap; }
    const Vector4f& GetLightmapTilingOffset() const { return m_LightmapTilingOffset; }
    void SetLightmapTilingOffset(const Vector4f& value) { m_LightmapTilingOffset = value; }

    uint8_t GetRendererType() const { return m_RendererType; }
    bool GetCastShadows() const { return m_CastShadows; }
    void SetCastShadows(bool value) { m_CastShadows = value; }
    bool GetReceiveShadows() const { return m_ReceiveShadows; }
    void SetReceiveShadows(bool value) { m_ReceiveShadows = value; }
    bool IsVisibleInScene() const { return m_IsVisible; }
    bool IsTransformDirty() const { return m_TransformDirty; }
    bool IsBoundsDirty() const { return m_BoundsDirty; }
    bool GetNeedsForward() const { return m_NeedsForward; }
    void SetNeedsForward(bool value) { m_NeedsForward = value; }

    // The per-renderer material property overrides (owned by the renderer that set them) and the
    // hash of their values.
    MaterialPropertyBlock* GetCustomProperties() const { return m_CustomProperties; }
    uint32_t GetCustomPropertiesHash() const { return m_CustomPropertiesHash; }
    // Queues the property block for the device's next draw, which applies it over the pass's
    // material values and forgets it after that draw; without a block the device's queue is emptied,
    // so that no other renderer's values reach this renderer's draw. Every draw of this renderer,
    // alone or as the first of a batch of renderers with equal blocks, calls it right before.
    void ApplyCustomProperties() const;
    // Low 16 bits the sorting layer value, high 16 bits the sorting order.
    int32_t GetSortingKey() const { return m_SortingKey; }

protected:
    Vector4f m_LightmapTilingOffset;
    uint8_t m_RendererType;
    uint8_t m_LightmapIndex = kNoLightmap;
    bool m_CastShadows = true;
    bool m_ReceiveShadows = true;
    bool m_IsVisible = false;
    bool m_TransformDirty = true;
    bool m_BoundsDirty = true;
    bool m_NeedsForward = false;
    TransformInfo m_TransformInfo;
    MaterialPropertyBlock* m_CustomProperties = nullptr;
    uint32_t m_CustomPropertiesHash = 0;
    int32_t m_SortingKey = 0;
};
