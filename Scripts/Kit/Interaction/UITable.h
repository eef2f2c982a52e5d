#pragma once

// Lays the children of its object out in rows and columns whose sizes follow the widgets inside each
// child: every cell of a column starts where the column's box starts, and every cell sits in the middle
// of its row's height. Deferred like the grid: a request is served in the next frame.

#include "Scripts/Kit/Interaction/UIGrid.h"

namespace Kiru
{
class UITable : public UIWidgetContainer
{
    DORVAN_CLASS(UITable)
public:
    using Transform = VornaEngine::Transform;
    using TransformList = UIGrid::TransformList;
    using OnReposition = UIGrid::OnReposition;
    using CustomSort = UIGrid::CustomSort;

    enum class Direction : int32_t
    {
        Down = 0,
        Up = 1,
    };

    int32_t columns;
    Direction direction;
    UIGrid::Sorting sorting;
    int32_t pivot;
    bool hideInactive;
    bool keepWithinPanel;
    VornaEngine::Vector2 padding;
    OnReposition* onReposition;
    CustomSort* onCustomSort;

    UIPanel* m_Panel;
    bool m_Initialized;
    bool m_Reposition;

    void Ctor();

    void SetRepositionNow(bool value);
    // Outside play mode a change of settings lays the container out again.
    void OnValidate();
    TransformList* GetChildList();
    void RepositionVariableSize(TransformList* children);

    virtual void Sort(TransformList* list);
    virtual void Start();
    virtual void Init();
    virtual void LateUpdate();
    virtual void Reposition();
};
}  // namespace Kiru

DORVAN_DECLARE_ENUM(Kiru::UITable::Direction)
