#pragma once

// The automatic layout's tree: during the layout event every automatically placed control and group
// adds an entry; at the end of that event the tree is measured bottom-up (widths, then heights) and
// placed top-down; later events of the same owner read the rectangles back in the same order.
// Positions and sizes are rounded to the nearest integer, exact halves to the even neighbour.

#include "Platform/Dorvan/CoreLibrary/List.h"
#include "Platform/Dorvan/Runtime.h"
#include "Scripts/Engine/Math/Rect.h"

namespace VornaEngine
{
class GUIContent;
class GUIStyle;
class RectOffset;

// Kinds: 0 fixed width, 1 fixed height, 2 min width, 3 max width, 4 min height, 5 max height (boxed
// floats), 6 stretch width, 7 stretch height (boxed ints, 0 or a weight), 13 spacing of a group (boxed
// int); 8-12 are not read here.
class GUILayoutOption : public dorvan::Object
{
    DORVAN_CLASS(GUILayoutOption)
public:
    int32_t m_Type;
    dorvan::Object* m_Value;

    static GUILayoutOption* New(int32_t type, dorvan::Object* value);
};

using GUILayoutOptions = dorvan::Array<GUILayoutOption*>;

class LayoutEntry : public dorvan::Object
{
    DORVAN_CLASS(LayoutEntry)
public:
    float m_MinWidth;
    float m_MaxWidth;
    float m_MinHeight;
    float m_MaxHeight;
    Rect m_Rect;
    int32_t m_StretchWidth;  // 0 fixed; otherwise a weight in sharing spare space
    int32_t m_StretchHeight;
    GUIStyle* m_Style;  // never null: GUIStyle.none when none was given

    static constexpr Rect kDummyRect{0.0f, 0.0f, 1.0f, 1.0f};
    static int32_t s_Indent;

    // A null style becomes GUIStyle.none; the options (may be null) are applied after the style.
    void Ctor(float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle* style);
    void Ctor(float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle* style,
              GUILayoutOptions* options);
    static LayoutEntry* New(float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle* style,
                            GUILayoutOptions* options);

    GUIStyle* GetStyle() { return m_Style; }
    void SetStyle(GUIStyle* style);

    virtual RectOffset* GetMargin();
    virtual void CalcWidth() {}
    virtual void CalcHeight() {}
    virtual void SetHorizontal(float x, float width);
    virtual void SetVertical(float y, float height);
    virtual void ApplyStyleSettings(GUIStyle* style);
    virtual void ApplyOptions(GUILayoutOptions* options);
    virtual dorvan::String* ToString();
};

class LayoutGroup : public LayoutEntry
{
    DORVAN_CLASS(LayoutGroup)
public:
    dorvan::List<LayoutEntry*>* m_Entries;
    bool m_IsVertical;
    bool m_ResetCoords;  // children are placed from 0 instead of the group's own position
    float m_Spacing;
    bool m_SameSize;
    bool m_IsWindow;
    int32_t m_WindowID;
    int32_t m_Cursor;  // the next entry a non-layout event reads
    int32_t m_StretchableCountX;
    int32_t m_StretchableCountY;
    // Set crosswise by the options: a height option makes the width pass treat the group as sized by
    // the user (A), a width option the height pass (B).
    bool m_UserSizedA;
    bool m_UserSizedB;
    float m_ChildMinWidth;
    float m_ChildMaxWidth;
    float m_ChildMinHeight;
    float m_ChildMaxHeight;
    RectOffset* m_GroupMargin;

    // Sizes 0, GUIStyle.none, vertical.
    virtual void InitGroup();
    static LayoutGroup* New();

    void Add(LayoutEntry* entry);
    // Raises ArgumentException past the last entry.
    LayoutEntry* GetNext();
    void ResetCursor() { m_Cursor = 0; }

    RectOffset* GetMargin() override { return m_GroupMargin; }
    void CalcWidth() override;
    void CalcHeight() override;
    void SetHorizontal(float x, float width) override;
    void SetVertical(float y, float height) override;
    void ApplyStyleSettings(GUIStyle* style) override;
    void ApplyOptions(GUILayoutOptions* options) override;
    dorvan::String* ToString() override;
};

class ScrollLayoutGroup : public LayoutGroup
{
    DORVAN_CLASS(ScrollLayoutGroup)
public:
    float m_CalcMinWidth;
    float m_CalcMaxWidth;
    float m_CalcMinHeight;
    float m_CalcMaxHeight;
    float m_ClientWidth;
    float m_ClientHeight;
    bool m_AllowHorizontalScroll;
    bool m_AllowVerticalScroll;
    bool m_NeedsHorizontalScrollbar;
    bool m_NeedsVerticalScrollbar;
    GUIStyle* m_HorizontalScrollbar;
    GUIStyle* m_VerticalScrollbar;

    void InitGroup() override;

    void CalcWidth() override;
    void SetHorizontal(float x, float width) override;
    void CalcHeight() override;
    void SetVertical(float y, float height) override;
};

class WordWrapEntry : public LayoutEntry
{
    DORVAN_CLASS(WordWrapEntry)
public:
    GUIContent* m_Content;
    float m_ForcedMinHeight;
    float m_ForcedMaxHeight;

    void Ctor(GUIStyle* style, GUIContent* content, GUILayoutOptions* options);
    static WordWrapEntry* New(GUIStyle* style, GUIContent* content, GUILayoutOptions* options);

    void CalcWidth() override;
    void CalcHeight() override;
};

// Round to nearest, exact halves to the even neighbour.
float RoundLayoutValue(float value);

}  // namespace VornaEngine
