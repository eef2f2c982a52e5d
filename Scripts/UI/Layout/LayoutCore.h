#pragma once

// The automatic layout core: size sources answer size questions, drivers set rect transforms; a change
// is reported through LayoutRebuildEntry::MarkForRebuild, which queues the root of the layout it belongs
// to, and the layout stage rebuilds that tree in four passes (horizontal sizes, widths, vertical sizes,
// heights). Sizes are floats in canvas units; axis 0 is horizontal, axis 1 vertical.

#include "Scripts/UI/EventSystem/UiBehaviourBase.h"
#include "Scripts/UI/Rendering/CanvasUpdateQueue.h"

namespace VornaEngine
{
class RectTransform;
}

namespace VornaEngine::UI
{
// A negative size states nothing and is skipped when sizes are merged. The compute operation of an axis
// runs before that axis's getters are read.
class ILayoutSizeSource
{
    DORVAN_CLASS(ILayoutSizeSource)
public:
    virtual ~ILayoutSizeSource() = default;
    virtual void ComputeHorizontalSizes() = 0;
    virtual void ComputeVerticalSizes() = 0;
    virtual float WidthMin() = 0;
    virtual float WidthPreferred() = 0;
    virtual float WidthFlexible() = 0;
    virtual float HeightMin() = 0;
    virtual float HeightPreferred() = 0;
    virtual float HeightFlexible() = 0;
    virtual int32_t SizePriority() = 0;
};

class ILayoutDriver
{
    DORVAN_CLASS(ILayoutDriver)
public:
    virtual ~ILayoutDriver() = default;
    virtual void DriveHorizontal() = 0;
    virtual void DriveVertical() = 0;
};

// Drives its children.
class ILayoutGroupDriver : public ILayoutDriver
{
    DORVAN_CLASS(ILayoutGroupDriver)
};

// Drives its own rect transform.
class ILayoutSelfDriver : public ILayoutDriver
{
    DORVAN_CLASS(ILayoutSelfDriver)
};

class ILayoutExclusion
{
    DORVAN_CLASS(ILayoutExclusion)
public:
    virtual ~ILayoutExclusion() = default;
    virtual bool ExcludedFromLayout() = 0;
};

// The queued rebuild of one layout root. There is one entry object per root, so the queue's set of
// entries holds each root once.
class LayoutRebuildEntry : public dorvan::Object, public IRebuildElement
{
    DORVAN_CLASS(LayoutRebuildEntry)
public:
    RectTransform* m_Root;
    int32_t m_RootHash;

    // The one entry point for reporting a layout change of rect.
    static void MarkForRebuild(RectTransform* rect);
    // Registered once with the engine's re-apply event of rect transforms.
    static void OnReapplyDrivenProperties(RectTransform* driven);

    void Rebuild(RebuildStage stage) override;
    Transform* GetTransform() override;
    bool IsDead() override;
    std::string RebuildText() override;
    int32_t GetHashCode() const { return m_RootHash; }

    // A rect transform (not null) with an enabled component of the interface.
    static bool IsValidLayoutGroup(RectTransform* rect);
    static bool HasValidDriver(RectTransform* rect);
    // Strips behaviours that are not enabled, or not active and enabled.
    static void StripDisabled(dorvan::List<Component*>* components);

private:
    static LayoutRebuildEntry* EntryFor(RectTransform* root);
    static void EnsureReapplyHandler();

    static dorvan::Dictionary<RectTransform*, LayoutRebuildEntry*>* s_Entries;
    static int32_t s_PruneAt;
    static bool s_ReapplyRegistered;
};

class LayoutElement : public UiBehaviourBase, public ILayoutSizeSource, public ILayoutExclusion
{
    DORVAN_CLASS(LayoutElement)
public:
    bool m_ExcludeFromLayout;
    float m_WidthMin;
    float m_HeightMin;
    float m_WidthPreferred;
    float m_HeightPreferred;
    float m_WidthFlexible;
    float m_HeightFlexible;

    void Ctor();

    bool GetExcludeFromLayout() { return StoredBool(m_ExcludeFromLayout); }
    void SetExcludeFromLayout(bool value);
    void SetWidthMin(float value);
    void SetHeightMin(float value);
    void SetWidthPreferred(float value);
    void SetHeightPreferred(float value);
    void SetWidthFlexible(float value);
    void SetHeightFlexible(float value);

    bool ExcludedFromLayout() override { return GetExcludeFromLayout(); }
    void ComputeHorizontalSizes() override {}
    void ComputeVerticalSizes() override {}
    float WidthMin() override { return m_WidthMin; }
    float WidthPreferred() override { return m_WidthPreferred; }
    float WidthFlexible() override { return m_WidthFlexible; }
    float HeightMin() override { return m_HeightMin; }
    float HeightPreferred() override { return m_HeightPreferred; }
    float HeightFlexible() override { return m_HeightFlexible; }
    int32_t SizePriority() override { return 1; }

    void MarkDirty();
    void OnEnable() override;
    void OnDisable() override;
    void OnTransformParentChanged() override { MarkDirty(); }
    void OnBeforeTransformParentChanged() override { MarkDirty(); }
    void OnDidApplyAnimationProperties() override { MarkDirty(); }

private:
    void SetSize(float& field, float value);
};

using LayoutPropertySelector = float (*)(ILayoutSizeSource* source);

// Merges the answers of all size sources on one rect transform: the highest priority that states a size
// wins, among equal priorities the largest value; no statement gives the default.
struct LayoutUtility
{
    static float SizeMin(RectTransform* rect, int32_t axis);
    static float SizePreferred(RectTransform* rect, int32_t axis);
    static float SizeFlexible(RectTransform* rect, int32_t axis);
    static float WidthMin(RectTransform* rect);
    static float WidthPreferred(RectTransform* rect);
    static float WidthFlexible(RectTransform* rect);
    static float HeightMin(RectTransform* rect);
    static float HeightPreferred(RectTransform* rect);
    static float HeightFlexible(RectTransform* rect);
    // 0 (not the default) for a null rect.
    static float ReadProperty(RectTransform* rect, LayoutPropertySelector selector, float defaultValue,
                              ILayoutSizeSource** source = nullptr);
};
}  // namespace VornaEngine::UI
