#pragma once

// Lays the children of its object out in cells of one size, line by line, in the container's local
// space. Laying out is deferred: a request (repositionNow, enabling) is served once in the next frame
// and the grid then disables itself. The static comparisons order children by name (ordinal), by
// local x or by local y; every child list is sorted stably, so equal keys keep the children's order.

#include "Platform/Dorvan/CoreLibrary/Delegate.h"
#include "Platform/Dorvan/CoreLibrary/List.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Kit/Interaction/UIButton.h"

namespace Kiru
{
class UIPanel;

class UIGrid : public UIWidgetContainer
{
    DORVAN_CLASS(UIGrid)
public:
    using Transform = VornaEngine::Transform;
    using TransformList = dorvan::List<Transform*>;
    using OnReposition = dorvan::DelegateOf<void()>;
    using CustomSort = dorvan::DelegateOf<int32_t(Transform*, Transform*)>;

    enum class Arrangement : int32_t
    {
        Horizontal = 0,
        Vertical = 1,
    };

    // Shared by the grid and the table; a value outside 0..3 behaves as Custom.
    enum class Sorting : int32_t
    {
        None = 0,
        Alphabetic = 1,
        Horizontal = 2,
        Vertical = 3,
        Custom = 4,
    };

    Arrangement arrangement;
    Sorting sorting;
    int32_t pivot;
    int32_t maxPerLine;
    float cellWidth;
    float cellHeight;
    bool animateSmoothly;
    bool hideInactive;
    bool keepWithinPanel;
    OnReposition* onReposition;
    CustomSort* onCustomSort;
    bool sorted;  // older data: becomes Alphabetic sorting at the next layout

    bool m_Reposition;
    UIPanel* m_Panel;
    bool m_Initialized;

    void Ctor();

    void SetRepositionNow(bool value);
    // Outside play mode a change of settings lays the container out again.
    void OnValidate();
    TransformList* GetChildList();
    Transform* GetChild(int32_t index);
    int32_t GetIndex(Transform* transform);
    void AddChild(Transform* transform) { AddChild(transform, true); }
    void AddChild(Transform* transform, bool sort);
    bool RemoveChild(Transform* transform);
    void ConstrainWithinPanel();
    void ResetPosition(TransformList* list);

    virtual void Init();
    virtual void Start();
    virtual void Update();
    virtual void Sort(TransformList* list);
    virtual void Reposition();

    static int32_t SortByName(Transform* a, Transform* b);
    static int32_t SortHorizontal(Transform* a, Transform* b);
    static int32_t SortVertical(Transform* a, Transform* b);

    // The grid's sorted child list for the object, or null when the object has no grid or its grid does not
    // sort: what centring pages through.
    static TransformList* SortedChildrenOf(VornaEngine::GameObject* gridObject);
    // The children of the transform in child order, without inactive ones when asked.
    static TransformList* CollectChildren(Transform* parent, bool hideInactive);
    // Orders the list by the setting; false for Custom without a comparison (the caller's own Sort runs).
    static bool SortList(TransformList* list, Sorting sorting, CustomSort* custom);
    static void StableSort(TransformList* list, int32_t (*compare)(Transform*, Transform*));
    static void StableSort(TransformList* list, CustomSort* compare);
    // Moves every child by (-fx, -fy): its spring's target when it has a position spring, else its
    // local position.
    static void ShiftChildren(Transform* parent, float fx, float fy);
};
}  // namespace Kiru

DORVAN_DECLARE_ENUM(Kiru::UIGrid::Arrangement)
DORVAN_DECLARE_ENUM(Kiru::UIGrid::Sorting)
