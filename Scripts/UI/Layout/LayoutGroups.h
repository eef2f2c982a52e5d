#pragma once

// Layout groups: behaviours that size and place the child rect transforms of their game object, in a
// row, a column or a grid of equal cells, and report the totals upwards as a size source. Positions on
// axis 1 are measured downwards from the parent's top edge.

#include "Scripts/Engine/Math/Vector.h"
#include "Scripts/Engine/UI/RectTransform.h"
#include "Scripts/UI/Layout/LayoutCore.h"
#include "Scripts/UI/Utility/PropertySetter.h"

namespace VornaEngine
{
class RectOffset;
}

namespace VornaEngine::UI
{
class LayoutGroupBase : public UiBehaviourBase, public ILayoutSizeSource, public ILayoutGroupDriver
{
    DORVAN_CLASS(LayoutGroupBase)
public:
    RectOffset* m_Margins;
    int32_t m_ChildAnchor;  // 0 upper left ... 8 lower right: column = value mod 3, row = value div 3
    RectTransform* m_OwnRect;
    DrivenPropertyTracker m_DrivenRecord;
    Vector2 m_TotalsMin;
    Vector2 m_TotalsPreferred;
    Vector2 m_TotalsFlexible;
    dorvan::List<RectTransform*>* m_LaidOutChildren;

    void Ctor();

    RectOffset* margins() const { return m_Margins; }
    void SetMargins(RectOffset* value);
    int32_t childAnchor() const { return m_ChildAnchor; }
    void SetChildAnchor(int32_t value);
    RectTransform* rectTransform();

    void MarkDirty();
    void ComputeHorizontalSizes() override;
    float WidthMin() override { return m_TotalsMin.x; }
    float WidthPreferred() override { return m_TotalsPreferred.x; }
    float WidthFlexible() override { return m_TotalsFlexible.x; }
    float HeightMin() override { return m_TotalsMin.y; }
    float HeightPreferred() override { return m_TotalsPreferred.y; }
    float HeightFlexible() override { return m_TotalsFlexible.y; }
    int32_t SizePriority() override { return 0; }

    float AxisTotalMin(int32_t axis) { return m_TotalsMin[axis]; }
    float AxisTotalPreferred(int32_t axis) { return m_TotalsPreferred[axis]; }
    float AxisTotalFlexible(int32_t axis) { return m_TotalsFlexible[axis]; }
    void SetTotals(float min, float preferred, float flexible, int32_t axis);
    // Margins on the axis (left + right, or top + bottom); 0 without a margins record.
    float MarginTotal(int32_t axis);
    float MarginStart(int32_t axis);
    // Offset from the start edge at which a block of `required` (margins excluded) begins.
    float AlignedStart(int32_t axis, float required);
    void PlaceChild(RectTransform* rect, int32_t axis, float position, float size);
    bool IsRootGroup();

    void OnEnable() override;
    void OnDisable() override;
    void OnDidApplyAnimationProperties() override { MarkDirty(); }
    void OnRectTransformDimensionsChange() override;
    void OnTransformChildrenChanged() { MarkDirty(); }

    // Stores a changed value and marks the layout dirty. References compare as the set-if-changed setter
    // does, values by their own equality (for floats NaN equals NaN; a Vector2 by exact x and y).
    template<class T>
    void SetField(T& field, T value)
    {
        bool changed;
        if constexpr (std::is_pointer_v<T>)
            changed = PropertySetter::SetReference(field, value);
        else if constexpr (std::is_same_v<T, Vector2>)
        {
            changed = !field.Equals(value);
            if (changed)
                field = value;
        }
        else
            changed = PropertySetter::SetValue(field, value);
        if (changed)
            MarkDirty();
    }
};

class LinearLayoutGroup : public LayoutGroupBase
{
    DORVAN_CLASS(LinearLayoutGroup)
public:
    float m_Gap;
    bool m_ExpandChildWidth;
    bool m_ExpandChildHeight;
    // The children's (min, preferred, flexible) per axis as the last size pass of that axis read them,
    // handed to the placement of the same axis in the same rebuild instead of asking every child again.
    dorvan::Array<float>* m_ChildSizesWidth;
    dorvan::Array<float>* m_ChildSizesHeight;
    int32_t m_ChildSizesCount[2];  // children covered; -1 when the axis has no valid entries

    void Ctor();

    float spacing() const { return m_Gap; }
    void SetSpacing(float value) { SetField(m_Gap, value); }
    bool expandChildWidth() const { return m_ExpandChildWidth; }
    void SetExpandChildWidth(bool value) { SetField(m_ExpandChildWidth, value); }
    bool expandChildHeight() const { return m_ExpandChildHeight; }
    void SetExpandChildHeight(bool value) { SetField(m_ExpandChildHeight, value); }

    void ChildSizes(RectTransform* child, int32_t axis, float& min, float& preferred, float& flexible);
    void ComputeHorizontalSizesLinear(bool vertical);
    dorvan::Array<float>*& ChildSizeCache(int32_t axis) { return axis == 0 ? m_ChildSizesWidth : m_ChildSizesHeight; }
    void SizeAlongAxis(int32_t axis, bool vertical);
    void PlaceAlongAxis(int32_t axis, bool vertical);
};

class HorizontalLayoutGroup : public LinearLayoutGroup
{
    DORVAN_CLASS(HorizontalLayoutGroup)
public:
    void ComputeHorizontalSizes() override;
    void ComputeVerticalSizes() override { SizeAlongAxis(1, false); }
    void DriveHorizontal() override { PlaceAlongAxis(0, false); }
    void DriveVertical() override { PlaceAlongAxis(1, false); }
};

class VerticalLayoutGroup : public LinearLayoutGroup
{
    DORVAN_CLASS(VerticalLayoutGroup)
public:
    void ComputeHorizontalSizes() override;
    void ComputeVerticalSizes() override { SizeAlongAxis(1, true); }
    void DriveHorizontal() override { PlaceAlongAxis(0, true); }
    void DriveVertical() override { PlaceAlongAxis(1, true); }
};

enum class GridCorner : int32_t
{
    TopLeft = 0,
    TopRight = 1,
    BottomLeft = 2,
    BottomRight = 3,
};

enum class GridAxis : int32_t
{
    Horizontal = 0,
    Vertical = 1,
};

enum class GridCountRule : int32_t
{
    Free = 0,
    FixedColumns = 1,
    FixedRows = 2,
};
}  // namespace VornaEngine::UI

DORVAN_DECLARE_ENUM(VornaEngine::UI::GridCorner)
DORVAN_DECLARE_ENUM(VornaEngine::UI::GridAxis)
DORVAN_DECLARE_ENUM(VornaEngine::UI::GridCountRule)

namespace VornaEngine::UI
{
class GridLayoutGroup : public LayoutGroupBase
{
    DORVAN_CLASS(GridLayoutGroup)
public:
    // The managed names of the three enums are nested in the group's.
    using Corner = GridCorner;
    using Axis = GridAxis;
    using CountRule = GridCountRule;
    GridCorner m_FirstCorner;
    GridAxis m_FillAxis;
    Vector2 m_Cell;
    Vector2 m_Gap;
    GridCountRule m_CountRule;
    int32_t m_FixedCount;

    void Ctor();

    void SetFirstCorner(GridCorner value) { SetField(m_FirstCorner, value); }
    void SetFillAxis(GridAxis value) { SetField(m_FillAxis, value); }
    void SetCellSize(Vector2 value) { SetField(m_Cell, value); }
    void SetSpacing(Vector2 value) { SetField(m_Gap, value); }
    void SetCountRule(GridCountRule value) { SetField(m_CountRule, value); }
    // Raised to at least 1.
    void SetFixedCount(int32_t value);
    int32_t fixedCount() const { return m_FixedCount; }

    void ComputeHorizontalSizes() override;
    void ComputeVerticalSizes() override;
    void DriveHorizontal() override { PlaceCells(0); }
    void DriveVertical() override { PlaceCells(1); }
    void PlaceCells(int32_t axis);

    // A stored count below 1 would divide by zero: it is raised to 1 after load, as the setter does.
    void OnBeforeSerialize() {}
    void OnAfterDeserialize();

private:
    int32_t FixedCount() const { return m_FixedCount < 1 ? 1 : m_FixedCount; }
};
}  // namespace VornaEngine::UI
