/*
 * Computes sizes and positions for automatic GUI layout over a tree of entries and groups. Widths
 * come first: CalcWidth gathers minimum and maximum widths from the leaves up, then SetHorizontal
 * hands real widths down; CalcHeight and SetVertical repeat this for heights. The order matters,
 * because wrapped text takes its height from the width it was given, and a scroll group learns in
 * SetHorizontal whether a horizontal scrollbar takes away height. Both axes share MeasureGroup and
 * PlaceGroup, which reach the right fields through LayoutAxis. Outside measuring, GetNext hands a
 * group's entries out in the order they were added.
 */
#include "Scripts/Engine/IMGUI/GUILayoutEntries.h"

#include "Platform/Dorvan/Exceptions.h"
#include "Scripts/Engine/IMGUI/Event.h"
#include "Scripts/Engine/IMGUI/GUILayoutUtility.h"
#include "Scripts/Engine/IMGUI/GUIStyle.h"
#include "Scripts/Engine/Math/EngineMathClasses.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace VornaEngine
{
// Spaces before the current line of a ToString dump; shared by nested groups, so each one has to
// undo what it adds.
int32_t LayoutEntry::s_Indent = 0;

namespace
{
// The minimum is tested first, so it wins for a value below both limits when the minimum exceeds
// the maximum.
float ClampLayout(float value, float minimum, float maximum)
{
    if (value < minimum)
        return minimum;
    if (value > maximum)
        return maximum;
    return value;
}

float OptionFloat(GUILayoutOption* option)
{
    return dorvan::UnboxValue<float>(option->m_Value);
}

int32_t OptionInt(GUILayoutOption* option)
{
    return dorvan::UnboxValue<int32_t>(option->m_Value);
}

// Spaces are recognised by the identity of the shared space style, not by their class; they have
// no margins to collapse.
bool IsSpaceEntry(LayoutEntry* entry)
{
    return entry->m_Style == GUILayoutUtility::GetSpaceStyle();
}

// Measures along the axis a group stacks on (widths of a horizontal group, heights of a vertical one) or
// across it; the two axes differ only in which entry fields and margin sides they read.
struct LayoutAxis
{
    bool horizontal;

    // Min, Max, Stretch and the child totals return references, so the shared code can assign
    // through them: axis.Min(group) = 5 writes m_MinWidth or m_MinHeight.
    float& Min(LayoutEntry* e) const { return horizontal ? e->m_MinWidth : e->m_MinHeight; }
    float& Max(LayoutEntry* e) const { return horizontal ? e->m_MaxWidth : e->m_MaxHeight; }
    int32_t& Stretch(LayoutEntry* e) const { return horizontal ? e->m_StretchWidth : e->m_StretchHeight; }
    int32_t Near(RectOffset* o) const { return horizontal ? o->GetLeft() : o->GetTop(); }
    int32_t Far(RectOffset* o) const { return horizontal ? o->GetRight() : o->GetBottom(); }
    void SetNear(RectOffset* o, int32_t v) const { horizontal ? o->SetLeft(v) : o->SetTop(v); }
    void SetFar(RectOffset* o, int32_t v) const { horizontal ? o->SetRight(v) : o->SetBottom(v); }
    int32_t Sum(RectOffset* o) const { return horizontal ? o->GetHorizontal() : o->GetVertical(); }
    float& ChildMin(LayoutGroup* g) const { return horizontal ? g->m_ChildMinWidth : g->m_ChildMinHeight; }
    float& ChildMax(LayoutGroup* g) const { return horizontal ? g->m_ChildMaxWidth : g->m_ChildMaxHeight; }
    int32_t& StretchCount(LayoutGroup* g) const { return horizontal ? g->m_StretchableCountX : g->m_StretchableCountY; }
    bool UserSized(LayoutGroup* g) const { return horizontal ? g->m_UserSizedA : g->m_UserSizedB; }
    bool StyleStretches(GUIStyle* s) const { return horizontal ? s->GetStretchWidth() : s->GetStretchHeight(); }
    float StyleFixed(GUIStyle* s) const { return horizontal ? s->GetFixedWidth() : s->GetFixedHeight(); }
    // Calls back into the child, which for a group leads to MeasureGroup again; this is how the
    // whole tree is walked.
    void Measure(LayoutEntry* e) const { horizontal ? e->CalcWidth() : e->CalcHeight(); }
    void Place(LayoutEntry* e, float position, float size) const
    {
        horizontal ? e->SetHorizontal(position, size) : e->SetVertical(position, size);
    }
};

// Works out a group's minimum, maximum and stretch weight on one axis from its children. Limits
// already set on the group, by options for example, are respected; a maximum of 0 means that none
// was set.
void MeasureGroup(LayoutGroup* group, const LayoutAxis& axis)
{
    dorvan::List<LayoutEntry*>* entries = group->m_Entries;
    RectOffset* padding = group->m_Style->GetPadding();
    if (entries->Count() == 0)
    {
        // With no children the padding alone is the size: 4 and 6 give 10. The child totals and
        // the stretch count keep their old values.
        axis.Min(group) = axis.Max(group) = float(axis.Sum(padding));
        return;
    }
    int32_t nearMargin = 0;
    int32_t farMargin = 0;
    axis.ChildMin(group) = 0.0f;
    axis.ChildMax(group) = 0.0f;
    axis.StretchCount(group) = 0;
    bool first = true;
    // True when children follow each other on this axis: heights of a vertical group, widths of a
    // horizontal one.
    const bool stacks = group->m_IsVertical != axis.horizontal;
    if (!stacks)
    {
        // Across: the largest child decides.
        for (int32_t i = 0; i < entries->Count(); ++i)
        {
            LayoutEntry* child = entries->Get(i);
            axis.Measure(child);
            RectOffset* margin = child->GetMargin();
            if (!IsSpaceEntry(child))
            {
                if (first)
                {
                    nearMargin = axis.Near(margin);
                    farMargin = axis.Far(margin);
                    first = false;
                }
                else
                {
                    // The smallest margins on each side are what all the children have in common,
                    // and they can be moved out to the group.
                    nearMargin = std::min(axis.Near(margin), nearMargin);
                    farMargin = std::min(axis.Far(margin), farMargin);
                }
                if (axis.horizontal)
                {
                    // Widths are compared with margins included, and the common margins come off
                    // after the loop. Children of 100 with margins 4/4 and 98 with margins 10/10
                    // give 108 and 118; less the common 4 + 4, the group needs 110, as the second
                    // child must sit 6 further in on each side.
                    axis.ChildMin(group) = std::max(axis.Min(child) + float(axis.Sum(margin)), axis.ChildMin(group));
                    axis.ChildMax(group) = std::max(axis.Max(child) + float(axis.Sum(margin)), axis.ChildMax(group));
                }
                else
                {
                    // Heights across a horizontal group are compared without margins, so nothing
                    // is taken off after the loop either.
                    axis.ChildMin(group) = std::max(axis.Min(child), axis.ChildMin(group));
                    axis.ChildMax(group) = std::max(axis.Max(child), axis.ChildMax(group));
                }
            }
            // Spaces count here too, although they were left out of the sizes.
            axis.StretchCount(group) += axis.Stretch(child);
        }
        if (axis.horizontal)
        {
            axis.ChildMin(group) -= float(nearMargin + farMargin);
            axis.ChildMax(group) -= float(nearMargin + farMargin);
        }
    }
    else
    {
        // Along: children follow each other; neighbouring margins collapse to the larger one.
        int32_t lastMargin = 0;
        for (int32_t i = 0; i < entries->Count(); ++i)
        {
            LayoutEntry* child = entries->Get(i);
            axis.Measure(child);
            RectOffset* margin = child->GetMargin();
            if (IsSpaceEntry(child))
            {
                // A space adds its bare size. It leaves lastMargin as it is, so the margin before
                // the space still collapses with the one after it.
                axis.ChildMin(group) += axis.Min(child);
                axis.ChildMax(group) += axis.Max(child);
                axis.StretchCount(group) += axis.Stretch(child);
                continue;
            }
            int32_t gap = 0;
            if (first)
                first = false;
            else
                gap = std::max(lastMargin, axis.Near(margin));
            // Heights 20 and 30 with a bottom margin of 4, a top margin of 6 and spacing 2 add up
            // to 20 + 2, then 6 + 30 + 2, which is 60; taking off the last spacing below leaves
            // 58.
            axis.ChildMin(group) += float(gap) + axis.Min(child) + group->m_Spacing;
            axis.ChildMax(group) += float(gap) + axis.Max(child) + group->m_Spacing;
            lastMargin = axis.Far(margin);
            axis.StretchCount(group) += axis.Stretch(child);
        }
        axis.ChildMin(group) -= group->m_Spacing;
        axis.ChildMax(group) -= group->m_Spacing;
        // The outer margins were not added to the totals: the first child's near margin and the
        // last one's far margin belong to the group's edge.
        nearMargin = axis.Near(entries->Get(0)->GetMargin());
        farMargin = lastMargin;
    }
    float nearPadding = 0.0f;
    float farPadding = 0.0f;
    if (group->m_Style != GUIStyle::GetNone() || axis.UserSized(group))
    {
        // Padding and edge margin overlap instead of adding up: padding 10 and margin 4 keep 10
        // free.
        nearPadding = float(std::max(axis.Near(padding), nearMargin));
        farPadding = float(std::max(axis.Far(padding), farMargin));
    }
    else
    {
        // A group without a style has no edge of its own, so its children's edge margins become
        // its own margin and can collapse with its neighbours'.
        axis.SetNear(group->m_GroupMargin, nearMargin);
        axis.SetFar(group->m_GroupMargin, farMargin);
    }
    // The children may raise a minimum that was set earlier, but never lower it.
    axis.Min(group) = std::max(axis.Min(group), axis.ChildMin(group) + nearPadding + farPadding);
    if (axis.Max(group) == 0.0f)
    {
        // With no maximum set, the group takes on its children's stretch weights, so its parent
        // gives a group of three stretching children a larger share than a single one.
        axis.Stretch(group) += axis.StretchCount(group) + (axis.StyleStretches(group->m_Style) ? 1 : 0);
        axis.Max(group) = axis.ChildMax(group) + nearPadding + farPadding;
    }
    else
        axis.Stretch(group) = 0;
    // Keeps minimum <= maximum, even if the children need more than the maximum that was set.
    axis.Max(group) = std::max(axis.Max(group), axis.Min(group));
    const float fixedSize = axis.StyleFixed(group->m_Style);
    // A fixed size in the style overrides everything computed above, including limits from
    // options; 0 means not fixed.
    if (fixedSize != 0.0f)
    {
        axis.Max(group) = axis.Min(group) = fixedSize;
        axis.Stretch(group) = 0;
    }
}

// Divides the given position and size among the children on one axis. It needs the totals that
// MeasureGroup left in the group, so measuring on the same axis has to come first.
void PlaceGroup(LayoutGroup* group, const LayoutAxis& axis, float position, float size)
{
    // Children are then placed relative to the group's own origin, while the group's rectangle
    // keeps its outer position.
    if (group->m_ResetCoords)
        position = 0.0f;
    dorvan::List<LayoutEntry*>* entries = group->m_Entries;
    RectOffset* padding = group->m_Style->GetPadding();
    const bool stacks = group->m_IsVertical != axis.horizontal;
    const int32_t count = entries->Count();
    if (!stacks)
    {
        if (group->m_Style != GUIStyle::GetNone())
        {
            for (int32_t i = 0; i < count; ++i)
            {
                LayoutEntry* child = entries->Get(i);
                RectOffset* margin = child->GetMargin();
                // Each child keeps the larger of its margin and the padding. In a size of 200,
                // margins of 4 and padding of 10 leave 180; a child without stretch whose maximum
                // is 100 gets 100.
                const float nearSide = float(std::max(axis.Near(margin), axis.Near(padding)));
                const float farSide = float(std::max(axis.Far(margin), axis.Far(padding)));
                const float childSize = size - farSide - nearSide;
                axis.Place(child, position + nearSide,
                           axis.Stretch(child) != 0 ? childSize
                                                    : ClampLayout(childSize, axis.Min(child), axis.Max(child)));
            }
        }
        else
        {
            // Takes back the common margins that MeasureGroup moved out to the group, so that each
            // child can apply its own in full. With group margins 4/4, position 4 and size 192
            // become 0 and 200, and a child with margins 10/10 lands at 10 with 180.
            const float basePosition = position - float(axis.Near(group->m_GroupMargin));
            const float baseSize = size + float(axis.Sum(group->m_GroupMargin));
            for (int32_t i = 0; i < count; ++i)
            {
                LayoutEntry* child = entries->Get(i);
                RectOffset* margin = child->GetMargin();
                const float childSize = baseSize - float(axis.Sum(margin));
                axis.Place(child, basePosition + float(axis.Near(margin)),
                           axis.Stretch(child) != 0 ? childSize
                                                    : ClampLayout(childSize, axis.Min(child), axis.Max(child)));
            }
        }
        return;
    }
    if (group->m_Style != GUIStyle::GetNone())
    {
        float nearSide = float(axis.Near(padding));
        float farSide = float(axis.Far(padding));
        if (count != 0)
        {
            // The same overlap of padding and edge margin as in measuring, so the space left for
            // the children matches what was asked for.
            nearSide = std::max(nearSide, float(axis.Near(entries->Get(0)->GetMargin())));
            farSide = std::max(farSide, float(axis.Far(entries->Get(count - 1)->GetMargin())));
        }
        position += nearSide;
        size -= farSide + nearSide;
    }
    size -= group->m_Spacing * float(count - 1);
    const float childMin = axis.ChildMin(group);
    const float childMax = axis.ChildMax(group);
    float t = 0.0f;
    // t tells how far each child grows from minimum to maximum. With totals 100 and 200 and a size
    // of 150 it is 0.5, and a child ranging from 40 to 80 gets 60. Equal totals leave t at 0,
    // which avoids a division by zero; too small a size also gives 0, and the children overflow at
    // their minimum.
    if (childMin != childMax)
        t = ClampLayout((size - childMin) / (childMax - childMin), 0.0f, 1.0f);
    float share = 0.0f;
    // Space beyond all the maximums goes to stretching children by weight: size 260, maximum 200
    // and a stretch count of 3 give 20 for each unit. Without stretching children it stays empty.
    if (size > childMax && axis.StretchCount(group) > 0)
        share = (size - childMax) / float(axis.StretchCount(group));
    int32_t lastMargin = 0;
    bool first = true;
    for (int32_t i = 0; i < count; ++i)
    {
        LayoutEntry* child = entries->Get(i);
        const float childSize =
            axis.Min(child) + (axis.Max(child) - axis.Min(child)) * t + share * float(axis.Stretch(child));
        if (!IsSpaceEntry(child))
        {
            RectOffset* margin = child->GetMargin();
            int32_t nearMargin = axis.Near(margin);
            if (first)
            {
                // The first child's near margin was already dealt with at the group's edge, so it
                // must not push the child in again.
                nearMargin = 0;
                first = false;
            }
            position += float(std::max(lastMargin, nearMargin));
            lastMargin = axis.Far(margin);
        }
        // Only the placed values are rounded; the running position keeps its fraction, so errors
        // do not pile up. Three children of 33.4 start at 0, 33 and 67.
        axis.Place(child, RoundLayoutValue(position), RoundLayoutValue(childSize));
        position += childSize + group->m_Spacing;
    }
}

std::string LayoutRangeText(float a, float b)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%g-%g", double(a), double(b));
    return text;
}

// Builds one line of the debug dump. A trailing "+" marks a stretching axis, so a width of 10 to
// 50 that stretches reads "10-50+".
std::string LayoutEntryLine(LayoutEntry* entry)
{
    std::string line(size_t(std::max(LayoutEntry::s_Indent, 0)), ' ');
    line += entry->m_Style != nullptr ? dorvan::ToUtf8(entry->m_Style->GetName()) : "NULL style";
    line += " " + entry->GetClass()->name;
    line += " x: " + LayoutRangeText(entry->m_Rect.x, entry->m_Rect.x + entry->m_Rect.width);
    line += " y: " + LayoutRangeText(entry->m_Rect.y, entry->m_Rect.y + entry->m_Rect.height);
    line += "   w: " + LayoutRangeText(entry->m_MinWidth, entry->m_MaxWidth) + (entry->m_StretchWidth != 0 ? "+" : "");
    line += "   h: " + LayoutRangeText(entry->m_MinHeight, entry->m_MaxHeight) +
            (entry->m_StretchHeight != 0 ? "+" : "");
    return line;
}
}  // namespace

float RoundLayoutValue(float value)
{
    // Rounds halves to the even neighbour in the default rounding mode: 2.5 becomes 2 and 3.5
    // becomes 4.
    return std::nearbyint(value);
}

// The value must be boxed as the type ApplyOptions unboxes: a float for types 0 to 5, an int32_t
// for 6, 7 and 13.
GUILayoutOption* GUILayoutOption::New(int32_t type, dorvan::Object* value)
{
    GUILayoutOption* option = dorvan::New<GUILayoutOption>();
    option->m_Type = type;
    option->m_Value = value;
    return option;
}

DORVAN_DEFINE_CLASS(GUILayoutOption, "VornaEngine", "GUILayoutOption", kEngineAssemblyName, dorvan::Object)
{
    c.Field("type", &GUILayoutOption::m_Type, dorvan::kFieldPrivate);
    c.Field("value", &GUILayoutOption::m_Value, dorvan::kFieldPrivate);
}

void LayoutEntry::Ctor(float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle* style)
{
    m_Rect = Rect(0.0f, 0.0f, 0.0f, 0.0f);
    m_Style = GUIStyle::GetNone();
    m_MinWidth = minWidth;
    m_MaxWidth = maxWidth;
    m_MinHeight = minHeight;
    m_MaxHeight = maxHeight;
    // A null style is replaced here, whereas the overload with options passes it on to a null
    // check.
    SetStyle(style != nullptr ? style : GUIStyle::GetNone());
}

void LayoutEntry::Ctor(float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle* style,
                       GUILayoutOptions* options)
{
    m_Rect = Rect(0.0f, 0.0f, 0.0f, 0.0f);
    m_Style = GUIStyle::GetNone();
    m_MinWidth = minWidth;
    m_MaxWidth = maxWidth;
    m_MinHeight = minHeight;
    m_MaxHeight = maxHeight;
    SetStyle(style);
    // Options come after the style, because applying a style resets both stretch values and would
    // wipe out what an option had set.
    ApplyOptions(options);
}

LayoutEntry* LayoutEntry::New(float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle* style,
                              GUILayoutOptions* options)
{
    LayoutEntry* entry = dorvan::New<LayoutEntry>();
    entry->Ctor(minWidth, maxWidth, minHeight, maxHeight, style, options);
    return entry;
}

void LayoutEntry::SetStyle(GUIStyle* style)
{
    m_Style = style;
    ApplyStyleSettings(style);
}

RectOffset* LayoutEntry::GetMargin()
{
    return dorvan::NullCheck(m_Style)->GetMargin();
}

void LayoutEntry::SetHorizontal(float x, float width)
{
    m_Rect.x = x;
    m_Rect.width = width;
}

void LayoutEntry::SetVertical(float y, float height)
{
    m_Rect.y = y;
    m_Rect.height = height;
}

void LayoutEntry::ApplyStyleSettings(GUIStyle* style)
{
    dorvan::NullCheck(style);
    // Stretching needs both a style that allows it and no fixed size; a fixed size of 0 means not
    // fixed.
    m_StretchWidth = style->GetFixedWidth() == 0.0f && style->GetStretchWidth() ? 1 : 0;
    m_StretchHeight = style->GetFixedHeight() == 0.0f && style->GetStretchHeight() ? 1 : 0;
    m_Style = style;
}

// Applies options in array order, so where two conflict the later one wins. Null options change
// nothing, but a null element fails the null check.
void LayoutEntry::ApplyOptions(GUILayoutOptions* options)
{
    if (options == nullptr)
        return;
    for (size_t i = 0; i < options->Length(); ++i)
    {
        GUILayoutOption* option = dorvan::NullCheck(options->Data()[i]);
        switch (option->m_Type)
        {
        case 0:
            // An exact size is a range of zero length, and it ends stretching.
            m_MinWidth = m_MaxWidth = OptionFloat(option);
            m_StretchWidth = 0;
            break;
        case 1:
            m_MinHeight = m_MaxHeight = OptionFloat(option);
            m_StretchHeight = 0;
            break;
        case 2:
            m_MinWidth = OptionFloat(option);
            // A minimum above the maximum pushes it up: maximum 80 followed by minimum 120 gives
            // 120 to 120.
            if (m_MaxWidth < m_MinWidth)
                m_MaxWidth = m_MinWidth;
            break;
        case 3:
            m_MaxWidth = OptionFloat(option);
            // The reverse case: minimum 120 followed by maximum 80 gives 80 to 80. A maximum also
            // stops stretching, which would otherwise go past it.
            if (m_MinWidth > m_MaxWidth)
                m_MinWidth = m_MaxWidth;
            m_StretchWidth = 0;
            break;
        case 4:
            m_MinHeight = OptionFloat(option);
            if (m_MaxHeight < m_MinHeight)
                m_MaxHeight = m_MinHeight;
            break;
        case 5:
            m_MaxHeight = OptionFloat(option);
            if (m_MinHeight > m_MaxHeight)
                m_MinHeight = m_MaxHeight;
            m_StretchHeight = 0;
            break;
        case 6:
            m_StretchWidth = OptionInt(option);
            break;
        case 7:
            m_StretchHeight = OptionInt(option);
            break;
        default:
            break;
        }
    }
    // Repairs ranges that came in reversed, such as 50 to 20, which becomes 50 to 50. A maximum of
    // 0 means not set and is left for measuring to fill in.
    if (m_MaxWidth != 0.0f && m_MaxWidth < m_MinWidth)
        m_MaxWidth = m_MinWidth;
    if (m_MaxHeight != 0.0f && m_MaxHeight < m_MinHeight)
        m_MaxHeight = m_MinHeight;
}

dorvan::String* LayoutEntry::ToString()
{
    return dorvan::NewStringUtf8(LayoutEntryLine(this));
}

DORVAN_DEFINE_CLASS(LayoutEntry, "VornaEngine", "LayoutEntry", kEngineAssemblyName, dorvan::Object)
{
    c.Field("minWidth", &LayoutEntry::m_MinWidth);
    c.Field("maxWidth", &LayoutEntry::m_MaxWidth);
    c.Field("minHeight", &LayoutEntry::m_MinHeight);
    c.Field("maxHeight", &LayoutEntry::m_MaxHeight);
    c.Field("rect", &LayoutEntry::m_Rect);
    c.Field("stretchWidth", &LayoutEntry::m_StretchWidth);
    c.Field("stretchHeight", &LayoutEntry::m_StretchHeight);
    c.Field("m_Style", &LayoutEntry::m_Style, dorvan::kFieldPrivate);
    c.StaticField("indent", &LayoutEntry::s_Indent, dorvan::kFieldPrivate);
    c.Method<&LayoutEntry::ToString>("ToString", dorvan::kMethodVirtual);
}

// Sets a new group's state. The values of 100 are only placeholders; measuring replaces them once
// the group has children.
void LayoutGroup::InitGroup()
{
    m_Entries = dorvan::List<LayoutEntry*>::New();
    m_IsVertical = true;
    m_ResetCoords = false;
    m_Spacing = 0.0f;
    m_SameSize = true;
    m_IsWindow = false;
    m_WindowID = -1;
    m_Cursor = 0;
    m_StretchableCountX = 100;
    m_StretchableCountY = 100;
    m_UserSizedA = false;
    m_UserSizedB = false;
    m_ChildMinWidth = 100.0f;
    m_ChildMaxWidth = 100.0f;
    m_ChildMinHeight = 100.0f;
    m_ChildMaxHeight = 100.0f;
    // Made before the base constructor runs, since the group's ApplyStyleSettings writes into
    // m_GroupMargin.
    RectOffset* margin = dorvan::New<RectOffset>();
    margin->Ctor();
    m_GroupMargin = margin;
    LayoutEntry::Ctor(0.0f, 0.0f, 0.0f, 0.0f, GUIStyle::GetNone());
}

LayoutGroup* LayoutGroup::New()
{
    LayoutGroup* group = dorvan::New<LayoutGroup>();
    group->InitGroup();
    return group;
}

void LayoutGroup::Add(LayoutEntry* entry)
{
    m_Entries->Add(entry);
}

// Hands out entries in the order they were added, one for each call. The controls therefore have
// to ask in the same order and number as when the entries were made; one request too many raises
// ArgumentException.
LayoutEntry* LayoutGroup::GetNext()
{
    if (m_Cursor < m_Entries->Count())
        return m_Entries->Get(m_Cursor++);
    Event* current = Event::GetCurrent();
    const std::string message = "Getting control " + std::to_string(m_Cursor) + "'s position in a group with only " +
                                std::to_string(m_Entries->Count()) + " controls when doing " +
                                (current != nullptr ? EventTypeName(current->GetRawType()) : std::string("no event")) +
                                "\nAborting";
    dorvan::Raise<dorvan::ArgumentException>(message.c_str());
}

void LayoutGroup::CalcWidth()
{
    MeasureGroup(this, LayoutAxis{true});
}

void LayoutGroup::CalcHeight()
{
    MeasureGroup(this, LayoutAxis{false});
}

void LayoutGroup::SetHorizontal(float x, float width)
{
    // Stores the group's own rectangle first; PlaceGroup then only touches the children.
    LayoutEntry::SetHorizontal(x, width);
    PlaceGroup(this, LayoutAxis{true}, x, width);
}

void LayoutGroup::SetVertical(float y, float height)
{
    LayoutEntry::SetVertical(y, height);
    if (m_Entries->Count() == 0)
        return;
    PlaceGroup(this, LayoutAxis{false}, y, height);
}

void LayoutGroup::ApplyStyleSettings(GUIStyle* style)
{
    LayoutEntry::ApplyStyleSettings(style);
    // The numbers are copied into the group's own offset object. MeasureGroup overwrites that
    // object, and sharing the style's would change the margins of everything else that uses the
    // style.
    RectOffset* margin = style->GetMargin();
    m_GroupMargin->SetLeft(margin->GetLeft());
    m_GroupMargin->SetRight(margin->GetRight());
    m_GroupMargin->SetTop(margin->GetTop());
    m_GroupMargin->SetBottom(margin->GetBottom());
}

void LayoutGroup::ApplyOptions(GUILayoutOptions* options)
{
    if (options == nullptr)
        return;
    LayoutEntry::ApplyOptions(options);
    for (size_t i = 0; i < options->Length(); ++i)
    {
        // Needs no null check of its own, as the base call above has already checked each element.
        GUILayoutOption* option = options->Data()[i];
        switch (option->m_Type)
        {
        case 0:
        case 2:
        case 3:
            m_UserSizedB = true;
            break;
        case 1:
        case 4:
        case 5:
            m_UserSizedA = true;
            break;
        case 13:
            // This type means something to groups only; the base class ignores it.
            m_Spacing = float(OptionInt(option));
            break;
        default:
            break;
        }
    }
}

dorvan::String* LayoutGroup::ToString()
{
    std::string text = LayoutEntryLine(this);
    char childText[48];
    std::snprintf(childText, sizeof(childText), " [child min height %g] {\n", double(m_ChildMinHeight));
    text += childText;
    // Children, including nested groups, read the shared indent while they print, so it is raised
    // by 4 around the loop and put back before the closing brace.
    LayoutEntry::s_Indent += 4;
    for (int32_t i = 0; i < m_Entries->Count(); ++i)
        text += dorvan::ToUtf8(m_Entries->Get(i)->ToString()) + "\n";
    LayoutEntry::s_Indent -= 4;
    text += std::string(size_t(std::max(LayoutEntry::s_Indent, 0)), ' ') + "}";
    return dorvan::NewStringUtf8(text);
}

DORVAN_DEFINE_CLASS(LayoutGroup, "VornaEngine", "LayoutGroup", kEngineAssemblyName, LayoutEntry)
{
    c.Field("entries", &LayoutGroup::m_Entries);
    c.Field("isVertical", &LayoutGroup::m_IsVertical);
    c.Field("resetCoords", &LayoutGroup::m_ResetCoords);
    c.Field("spacing", &LayoutGroup::m_Spacing);
    c.Field("sameSize", &LayoutGroup::m_SameSize);
    c.Field("isWindow", &LayoutGroup::m_IsWindow);
    c.Field("windowID", &LayoutGroup::m_WindowID);
    c.Field("m_Cursor", &LayoutGroup::m_Cursor, dorvan::kFieldPrivate);
    c.Field("m_StretchableCountX", &LayoutGroup::m_StretchableCountX, dorvan::kFieldPrivate);
    c.Field("m_StretchableCountY", &LayoutGroup::m_StretchableCountY, dorvan::kFieldPrivate);
    c.Field("m_UserSizedA", &LayoutGroup::m_UserSizedA, dorvan::kFieldPrivate);
    c.Field("m_UserSizedB", &LayoutGroup::m_UserSizedB, dorvan::kFieldPrivate);
    c.Field("m_ChildMinWidth", &LayoutGroup::m_ChildMinWidth, dorvan::kFieldPrivate);
    c.Field("m_ChildMaxWidth", &LayoutGroup::m_ChildMaxWidth, dorvan::kFieldPrivate);
    c.Field("m_ChildMinHeight", &LayoutGroup::m_ChildMinHeight, dorvan::kFieldPrivate);
    c.Field("m_ChildMaxHeight", &LayoutGroup::m_ChildMaxHeight, dorvan::kFieldPrivate);
    // The registered name differs from the C++ member's; lookups by name have to use "m_Margin".
    c.Field("m_Margin", &LayoutGroup::m_GroupMargin, dorvan::kFieldPrivate);
    c.Constructor<&LayoutGroup::InitGroup>();
}

void ScrollLayoutGroup::InitGroup()
{
    LayoutGroup::InitGroup();
    m_AllowHorizontalScroll = true;
    m_AllowVerticalScroll = true;
}

// Measures the content at its natural width, then lets the view itself be smaller. The group's own
// limits are set aside first, so that m_CalcMinWidth and m_CalcMaxWidth record the content alone.
void ScrollLayoutGroup::CalcWidth()
{
    const float minWidth = m_MinWidth;
    const float maxWidth = m_MaxWidth;
    if (m_AllowHorizontalScroll)
    {
        m_MinWidth = 0.0f;
        m_MaxWidth = 0.0f;
    }
    LayoutGroup::CalcWidth();
    m_CalcMinWidth = m_MinWidth;
    m_CalcMaxWidth = m_MaxWidth;
    if (m_AllowHorizontalScroll)
    {
        // Content of at least 300 wide thus asks its parent for only 32, as the rest can be
        // scrolled to. An explicit minimum replaces this, and an explicit maximum also ends
        // stretching.
        if (m_MinWidth > 32.0f)
            m_MinWidth = 32.0f;
        if (minWidth != 0.0f)
            m_MinWidth = minWidth;
        if (maxWidth != 0.0f)
        {
            m_MaxWidth = maxWidth;
            m_StretchWidth = 0;
        }
    }
}

// Places the content in the width left beside a vertical scrollbar, or at its full minimum width
// when that does not fit. In a width of 200, a bar of 15 with margin 1 leaves 184; content that
// needs 300 is laid out at 300 and gets a horizontal scrollbar.
void ScrollLayoutGroup::SetHorizontal(float x, float width)
{
    float clientWidth = width;
    if (m_NeedsVerticalScrollbar)
        clientWidth -= m_VerticalScrollbar->GetFixedWidth() + float(m_VerticalScrollbar->GetMargin()->GetLeft());
    if (m_AllowHorizontalScroll && clientWidth < m_CalcMinWidth)
    {
        m_NeedsHorizontalScrollbar = true;
        m_MinWidth = m_CalcMinWidth;
        m_MaxWidth = m_CalcMaxWidth;
        LayoutGroup::SetHorizontal(x, m_CalcMinWidth);
        // The base call stored the content's width in the rectangle; the visible area keeps the
        // width the parent gave.
        m_Rect.width = width;
        m_ClientWidth = m_CalcMinWidth;
    }
    else
    {
        m_NeedsHorizontalScrollbar = false;
        if (m_AllowHorizontalScroll)
        {
            m_MinWidth = m_CalcMinWidth;
            m_MaxWidth = m_CalcMaxWidth;
        }
        LayoutGroup::SetHorizontal(x, clientWidth);
        m_Rect.width = width;
        m_ClientWidth = clientWidth;
    }
}

// The counterpart of CalcWidth for heights. It must run after SetHorizontal, which decides whether
// a horizontal scrollbar is needed and fixes the widths that wrapped text is measured with.
void ScrollLayoutGroup::CalcHeight()
{
    const float minHeight = m_MinHeight;
    const float maxHeight = m_MaxHeight;
    if (m_AllowVerticalScroll)
    {
        m_MinHeight = 0.0f;
        m_MaxHeight = 0.0f;
    }
    LayoutGroup::CalcHeight();
    m_CalcMinHeight = m_MinHeight;
    m_CalcMaxHeight = m_MaxHeight;
    if (m_NeedsHorizontalScrollbar)
    {
        // Added after the content's height was recorded, so m_CalcMinHeight stays free of the
        // scrollbar.
        const float scrollbar =
            m_HorizontalScrollbar->GetFixedHeight() + float(m_HorizontalScrollbar->GetMargin()->GetTop());
        m_MinHeight += scrollbar;
        m_MaxHeight += scrollbar;
    }
    if (m_AllowVerticalScroll)
    {
        if (m_MinHeight > 32.0f)
            m_MinHeight = 32.0f;
        if (minHeight != 0.0f)
            m_MinHeight = minHeight;
        if (maxHeight != 0.0f)
        {
            m_MaxHeight = maxHeight;
            m_StretchHeight = 0;
        }
    }
}

void ScrollLayoutGroup::SetVertical(float y, float height)
{
    float clientHeight = height;
    if (m_NeedsHorizontalScrollbar)
        clientHeight -= m_HorizontalScrollbar->GetFixedHeight() + float(m_HorizontalScrollbar->GetMargin()->GetTop());
    if (m_AllowVerticalScroll && clientHeight < m_CalcMinHeight)
    {
        // The content turns out too tall while no scrollbar had been allowed for, so a vertical
        // one must now take some width. Widths are placed again in the narrower space, never below
        // the content's minimum, and heights are measured again, since narrower text may wrap onto
        // more lines.
        if (!m_NeedsHorizontalScrollbar && !m_NeedsVerticalScrollbar)
        {
            m_ClientWidth =
                m_Rect.width - m_VerticalScrollbar->GetFixedWidth() - float(m_VerticalScrollbar->GetMargin()->GetLeft());
            if (m_ClientWidth < m_CalcMinWidth)
                m_ClientWidth = m_CalcMinWidth;
            const float outerWidth = m_Rect.width;
            SetHorizontal(m_Rect.x, m_ClientWidth);
            CalcHeight();
            // SetHorizontal narrowed the rectangle as well; the view as a whole, scrollbar
            // included, keeps its outer width.
            m_Rect.width = outerWidth;
        }
        // The content's heights stand in only while the children are placed; the view's own limits
        // come back afterwards.
        const float minHeight = m_MinHeight;
        const float maxHeight = m_MaxHeight;
        m_MinHeight = m_CalcMinHeight;
        m_MaxHeight = m_CalcMaxHeight;
        LayoutGroup::SetVertical(y, m_CalcMinHeight);
        m_MinHeight = minHeight;
        m_MaxHeight = maxHeight;
        m_Rect.height = height;
        m_ClientHeight = m_CalcMinHeight;
    }
    else
    {
        if (m_AllowVerticalScroll)
        {
            m_MinHeight = m_CalcMinHeight;
            m_MaxHeight = m_CalcMaxHeight;
        }
        LayoutGroup::SetVertical(y, clientHeight);
        // Puts back the full height, as the base call stored the height without the scrollbar.
        m_Rect.height = height;
        m_ClientHeight = clientHeight;
    }
}

DORVAN_DEFINE_CLASS(ScrollLayoutGroup, "VornaEngine", "ScrollLayoutGroup", kEngineAssemblyName, LayoutGroup)
{
    c.Field("calcMinWidth", &ScrollLayoutGroup::m_CalcMinWidth);
    c.Field("calcMaxWidth", &ScrollLayoutGroup::m_CalcMaxWidth);
    c.Field("calcMinHeight", &ScrollLayoutGroup::m_CalcMinHeight);
    c.Field("calcMaxHeight", &ScrollLayoutGroup::m_CalcMaxHeight);
    c.Field("clientWidth", &ScrollLayoutGroup::m_ClientWidth);
    c.Field("clientHeight", &ScrollLayoutGroup::m_ClientHeight);
    c.Field("allowHorizontalScroll", &ScrollLayoutGroup::m_AllowHorizontalScroll);
    c.Field("allowVerticalScroll", &ScrollLayoutGroup::m_AllowVerticalScroll);
    c.Field("needsHorizontalScrollbar", &ScrollLayoutGroup::m_NeedsHorizontalScrollbar);
    c.Field("needsVerticalScrollbar", &ScrollLayoutGroup::m_NeedsVerticalScrollbar);
    c.Field("horizontalScrollbar", &ScrollLayoutGroup::m_HorizontalScrollbar);
    c.Field("verticalScrollbar", &ScrollLayoutGroup::m_VerticalScrollbar);
    c.Constructor<&ScrollLayoutGroup::InitGroup>();
}

void WordWrapEntry::Ctor(GUIStyle* style, GUIContent* content, GUILayoutOptions* options)
{
    LayoutEntry::Ctor(0.0f, 0.0f, 0.0f, 0.0f, style);
    // The entry holds its own copy, because it is measured later, when the caller may already have
    // put other text into its content object.
    GUIContent* copy = dorvan::New<GUIContent>();
    copy->CtorCopy(content);
    m_Content = copy;
    ApplyOptions(options);
    // Taken after the options: a value other than 0 was asked for explicitly. CalcHeight
    // overwrites m_MinHeight and m_MaxHeight, so without these copies a second run could not tell
    // a forced height from a computed one.
    m_ForcedMinHeight = m_MinHeight;
    m_ForcedMaxHeight = m_MaxHeight;
}

WordWrapEntry* WordWrapEntry::New(GUIStyle* style, GUIContent* content, GUILayoutOptions* options)
{
    WordWrapEntry* entry = dorvan::New<WordWrapEntry>();
    entry->Ctor(style, content, options);
    return entry;
}

// Fills in only the widths still at 0, so limits from options stay, and once both are set later
// calls do no measuring.
void WordWrapEntry::CalcWidth()
{
    if (m_MinWidth != 0.0f && m_MaxWidth != 0.0f)
        return;
    float minimum = 0.0f;
    float maximum = 0.0f;
    m_Style->CalcMinMaxWidth(m_Content, &minimum, &maximum);
    if (m_MinWidth == 0.0f)
        m_MinWidth = minimum;
    if (m_MaxWidth == 0.0f)
        m_MaxWidth = maximum;
}

// Wraps the content to m_Rect.width, so SetHorizontal must have run before. With a forced minimum
// of 40, no forced maximum and text 80 high, the range becomes 40 to 80.
void WordWrapEntry::CalcHeight()
{
    if (m_ForcedMinHeight != 0.0f && m_ForcedMaxHeight != 0.0f)
        return;
    const float height = m_Style->CalcHeight(m_Content, m_Rect.width);
    m_MinHeight = m_ForcedMinHeight != 0.0f ? m_ForcedMinHeight : height;
    m_MaxHeight = m_ForcedMaxHeight != 0.0f ? m_ForcedMaxHeight : height;
}

DORVAN_DEFINE_CLASS(WordWrapEntry, "VornaEngine", "WordWrapEntry", kEngineAssemblyName, LayoutEntry)
{
    c.Field("content", &WordWrapEntry::m_Content, dorvan::kFieldPrivate);
    c.Field("forcedMinHeight", &WordWrapEntry::m_ForcedMinHeight, dorvan::kFieldPrivate);
    c.Field("forcedMaxHeight", &WordWrapEntry::m_ForcedMaxHeight, dorvan::kFieldPrivate);
}
}  // namespace VornaEngine
