#pragma once

// Masking over the stencil buffer: a graphic beneath enabled masks draws with a copy of its material
// that passes only where the stencil holds (1 << depth) - 1, depth being the number of enabled masks
// above it (at most 8). The copies are shared and counted in StencilMaterialCache.

#include "Scripts/UI/Graphics/UiGraphic.h"

namespace VornaEngine::UI
{
class IStencilMask
{
    DORVAN_CLASS(IStencilMask)
public:
    virtual ~IStencilMask() = default;
    virtual bool IsMasking() = 0;
};

class IMaskListener
{
    DORVAN_CLASS(IMaskListener)
public:
    virtual ~IMaskListener() = default;
    virtual void OnMaskChanged() = 0;
};

class MaskableUiGraphic : public UiGraphic, public IMaskListener
{
    DORVAN_CLASS(MaskableUiGraphic)
public:
    static constexpr int32_t kMaxStencilDepth = 8;

    bool joinsMasks;
    Material* stencilCopy;  // the stencil copy in use, from the cache
    bool underMask;
    int32_t stencilDepth;    // enabled masks above, 0..8
    bool maskStateStale;

    void Ctor();

    bool get_joinsMasks() const { return StoredBool(joinsMasks); }
    void set_joinsMasks(bool value);
    bool get_underMask() const { return StoredBool(underMask); }
    int32_t get_stencilDepth() const { return stencilDepth; }
    Material* get_stencilCopy() const { return stencilCopy; }

    Material* get_material() override;
    void MarkMaterialDirty() override;
    void OnMaskChanged() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnTransformParentChanged() override;

    // Enabled masks on the ancestors (the first masking one of each), clamped to 8.
    static int32_t StencilDepthAbove(Transform* transform);

private:
    void RecomputeMaskState();
    void ReleaseMaskMaterial();
};

// One shared stencil copy (the cache's entry): the material it copies, the copy, the graphics holding
// it, its reference.
class StencilCopyEntry : public dorvan::Object
{
    DORVAN_CLASS(StencilCopyEntry)
public:
    Material* sourceMaterial;
    Material* stencilMaterial;
    int32_t users;
    int32_t stencilRef;
};

class StencilMaterialCache : public dorvan::Object
{
    DORVAN_CLASS(StencilMaterialCache)
public:
    // Names the UI shaders give their stencil reference and comparison properties.
    static constexpr const char* kStencilReference = "_Stencil";
    static constexpr const char* kStencilComparison = "_StencilComp";
    // The engine's compare-function code for "equal".
    static constexpr int32_t kCompareEqual = 3;
    using Entry = StencilCopyEntry;

    // Null for an id of 0 or less, a null base, or a base without the stencil reference property (that
    // is reported at every call).
    static Material* Acquire(Material* baseMaterial, int32_t stencilId);
    static void Release(Material* copy);
    static dorvan::List<StencilCopyEntry*>* Entries();

private:
    static dorvan::List<StencilCopyEntry*>* s_Entries;
};

struct ObjectDisposal
{
    // Destroys at the end of the frame (at once while not playing); a game object leaves its parent first.
    static void Discard(VornaEngine::Object* object);
    static void DiscardNow(VornaEngine::Object* object);
};
}  // namespace VornaEngine::UI
