/*
 * Recycles a fixed set of children along one axis of a scroll view. Start collects, sorts and lays
 * out the children through Refill, wraps them once and then hooks the panel's clip callback, so
 * later clip moves reach WrapContent through OnMove. CacheScrollView supplies the transform,
 * panel, scroll view and axis that the other methods read, so it has to succeed before wrapping is
 * useful. An item's index is not stored but derived from its local position, which is why
 * positions are set before UpdateItem is called.
 */
#include "Scripts/Kit/Interaction/UIWrapContent.h"

#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Kit/Drawing/UIPanel.h"
#include "Scripts/Kit/Input/UICamera.h"
#include "Scripts/Kit/Interaction/UIGrid.h"
#include "Scripts/Kit/Interaction/UIScrollViewLink.h"
#include "Scripts/Kit/KitAssembly.h"
#include "Scripts/Kit/Tools/KiruTools.h"

#include <cmath>
#include <limits>
#include <string>

namespace Kiru
{
namespace
{
using VornaEngine::Vector3;

// These are compared with UIScrollViewLink::GetMovement; with any other movement CacheScrollView
// returns false.
constexpr int32_t kWrapHorizontal = 0;
constexpr int32_t kWrapVertical = 1;

// The nearest whole index, halves to the even neighbour; positions beyond the integers (or a zero item
// size) give the lowest index instead of an undefined conversion.
int32_t WrapRoundIndex(float value)
{
    const float rounded = std::nearbyint(value);
    // Written as a negated test so that NaN, as from zero divided by a zero item size, fails it
    // too. The upper bound is exclusive because 2147483647 has no exact float value and 2147483648
    // would overflow the cast.
    if (!(rounded >= -2147483648.0f && rounded < 2147483648.0f))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(rounded);
}

// A destroyed engine object counts as missing, as the runtime's equality with null has it.
template<class T>
T* AliveOrNull(T* object)
{
    return VornaEngine::Object::IsAlive(object) ? object : nullptr;
}
}  // namespace

void UIWrapContent::Ctor()
{
    VornaEngine::ScriptBehaviour::Ctor();
    itemSize = 100;
    cullContent = true;
    m_FirstTime = true;
    m_Children = dorvan::List<Transform*>::New();
}

// Returns false without a scroll view or with a movement that is neither horizontal nor vertical.
// m_Trans, m_Panel and m_Scroll are already overwritten by then, while m_Horizontal keeps its old
// value.
bool UIWrapContent::CacheScrollView()
{
    m_Trans = GetTransform();
    m_Panel = KiruTools::FindInParents<UIPanel>(GetGameObject());
    // Without a panel above this raises the runtime's null-reference error.
    m_Scroll = UIScrollViewLink::Find(dorvan::NullCheck(AliveOrNull(m_Panel))->GetGameObject());
    if (m_Scroll == nullptr)
        return false;
    const int32_t movement = UIScrollViewLink::GetMovement(m_Scroll);
    if (movement == kWrapHorizontal)
        m_Horizontal = true;
    else if (movement == kWrapVertical)
        m_Horizontal = false;
    else
        return false;
    return true;
}

void UIWrapContent::Start()
{
    // Sorting comes first because it fills m_Children and the cached panel that WrapContent reads.
    SortBasedOnScrollMovement();
    WrapContent();
    if (m_Scroll != nullptr)
    {
        UIPanel* panel = m_Scroll->GetGameObject()->GetComponent<UIPanel>();
        if (VornaEngine::Object::IsAlive(panel))
            panel->onClipMoved = UIPanel::OnClipMoved::Bind<&UIWrapContent::OnMove>(this);
    }
    // Cleared only after the first wrap, during which items that stay in place are also passed to
    // UpdateItem and so get their first content.
    m_FirstTime = false;
}

void UIWrapContent::OnValidate()
{
    if (maxIndex < minIndex)
        maxIndex = minIndex;
}

void UIWrapContent::OnMove(UIPanel*)
{
    WrapContent();
}

void UIWrapContent::Refill(bool byName)
{
    // On failure the existing child list and positions stay untouched.
    if (!CacheScrollView())
        return;
    m_Children->Clear();
    const int32_t count = m_Trans->GetChildCount();
    for (int32_t i = 0; i < count; ++i)
        m_Children->Add(m_Trans->GetChild(i));
    // The sort is stable, so children that compare equal keep their sibling order.
    if (byName)
        UIGrid::StableSort(m_Children, &UIGrid::SortByName);
    else
        UIGrid::StableSort(m_Children, m_Horizontal ? &UIGrid::SortHorizontal : &UIGrid::SortVertical);
    ResetChildPositions();
}

void UIWrapContent::SortBasedOnScrollMovement()
{
    Refill(false);
}

void UIWrapContent::SortAlphabetically()
{
    Refill(true);
}

// Places the items in list order, to the right or downwards. With an itemSize of 100 the third
// item lands at x = 200 or at y = -200.
void UIWrapContent::ResetChildPositions()
{
    const int32_t count = m_Children->Count();
    for (int32_t i = 0; i < count; ++i)
    {
        const float offset = static_cast<float>(i * itemSize);
        m_Children->Get(i)->SetLocalPosition(m_Horizontal ? Vector3(offset, 0.0f, 0.0f) : Vector3(0.0f, -offset, 0.0f));
    }
}

void UIWrapContent::UpdateItem(Transform* item, int32_t index)
{
    if (onInitializeItem == nullptr)
        return;
    const Vector3 p = item->GetLocalPosition();
    const bool vertical = UIScrollViewLink::GetMovement(m_Scroll) == kWrapVertical;
    // A vertical list runs downwards, so its indices are zero or negative at first: y = -300 with
    // an itemSize of 100 gives -3. minIndex and maxIndex have to use the same sign.
    const int32_t realIndex = WrapRoundIndex((vertical ? p.y : p.x) / static_cast<float>(itemSize));
    onInitializeItem->Invoke(item->GetGameObject(), index, realIndex);
}

void UIWrapContent::WrapContent()
{
    // A missing panel or own transform raises the runtime's null-reference error here, a missing scroll
    // view once the items are wrapped.
    dorvan::NullCheck(AliveOrNull(m_Panel));
    dorvan::NullCheck(AliveOrNull(m_Trans));
    const int32_t count = m_Children->Count();
    const float size = static_cast<float>(itemSize);
    // Half the length of the whole set, the furthest an item may be from the centre. Five items of
    // size 100 give extents of 250 and a span of 500.
    const float extents = size * static_cast<float>(count) * 0.5f;
    const float span = extents * 2.0f;
    dorvan::Array<Vector3>* world = m_Panel->GetWorldCorners();
    Vector3 corners[4];
    // The corners are brought into this transform's space so that they can be compared with the
    // children's local positions.
    for (int i = 0; i < 4; ++i)
        corners[i] = m_Trans->InverseTransformPoint(world->Data()[i]);
    const Vector3 centre = (corners[0] + corners[2]) * 0.5f;
    const bool horizontal = m_Horizontal;
    const int axis = horizontal ? 0 : 1;
    // Both ends are widened by one item, so an item that is only partly inside the view is not
    // switched off.
    const float lo = (horizontal ? corners[0].x : corners[0].y) - size;
    const float hi = (horizontal ? corners[2].x : corners[2].y) + size;
    const float clip = horizontal ? m_Panel->GetClipOffset().x : m_Panel->GetClipOffset().y;
    const float own = horizontal ? m_Trans->GetLocalPosition().x : m_Trans->GetLocalPosition().y;
    const float middle = horizontal ? centre.x : centre.y;
    bool allWithinRange = true;
    // Returns a reference to the coordinate on the scroll axis, so the same code can read and move
    // it in either direction.
    auto along = [axis](Vector3& v) -> float& { return axis == 0 ? v.x : v.y; };

    for (int32_t i = 0; i < count; ++i)
    {
        Transform* t = m_Children->Get(i);
        Vector3 local = t->GetLocalPosition();
        float d = along(local) - middle;
        // With extents of 250, an item at -260 from the centre moves by +500 to 240, the other end
        // of the set.
        if (d < -extents || d > extents)
        {
            Vector3 p = local;
            along(p) += d < -extents ? span : -span;
            d = along(p) - middle;
            const int32_t realIndex = WrapRoundIndex(along(p) / size);
            // The limits are inclusive, and equal limits mean no limit at all. With 0 and 9, an
            // item due for place 10 stays where it is.
            if (minIndex == maxIndex || (minIndex <= realIndex && realIndex <= maxIndex))
            {
                // The position has to be set first, since UpdateItem works out the real index from
                // it. The name is set last and replaces one given by the handler.
                t->SetLocalPosition(p);
                UpdateItem(t, i);
                t->GetGameObject()->SetName(dorvan::NewStringUtf8(std::to_string(realIndex)));
            }
            else
                allWithinRange = false;
        }
        else if (m_FirstTime)
            UpdateItem(t, i);

        // The item UICamera reports as the press target keeps its active state, so wrapping does
        // not switch it off in the middle of a press.
        if (cullContent && !UICamera::IsPressTarget(t->GetGameObject()))
        {
            // d is a distance from the centre while lo and hi are coordinates, so the clip offset
            // and this transform's own position are applied before comparing.
            const float d2 = d + clip - own;
            KiruTools::SetActive(t->GetGameObject(), d2 > lo && d2 < hi, false);
        }
    }
    // Once an item has been refused a place beyond the limits, the scroll view is told to keep its
    // content within the panel; otherwise it may scroll on.
    UIScrollViewLink::SetRestrictWithinPanel(dorvan::NullCheck(m_Scroll), !allWithinRange);
}

DORVAN_DEFINE_CLASS(UIWrapContent, "", "UIWrapContent", kKitAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Field("itemSize", &UIWrapContent::itemSize);
    c.Field("cullContent", &UIWrapContent::cullContent);
    c.Field("minIndex", &UIWrapContent::minIndex);
    c.Field("maxIndex", &UIWrapContent::maxIndex);
    c.Field("onInitializeItem", &UIWrapContent::onInitializeItem);
    // The fields from here to mChildren are left out of serialization because the constructor,
    // CacheScrollView, Refill and Start set them while running.
    c.Field("mTrans", &UIWrapContent::m_Trans, dorvan::kFieldFamily | dorvan::kFieldNotSerialized);
    c.Field("mPanel", &UIWrapContent::m_Panel, dorvan::kFieldFamily | dorvan::kFieldNotSerialized);
    c.Field("mScroll", &UIWrapContent::m_Scroll, dorvan::kFieldFamily | dorvan::kFieldNotSerialized);
    c.Field("mHorizontal", &UIWrapContent::m_Horizontal, dorvan::kFieldFamily | dorvan::kFieldNotSerialized);
    c.Field("mFirstTime", &UIWrapContent::m_FirstTime, dorvan::kFieldFamily | dorvan::kFieldNotSerialized);
    c.Field("mChildren", &UIWrapContent::m_Children, dorvan::kFieldFamily | dorvan::kFieldNotSerialized);
    c.Constructor<&UIWrapContent::Ctor>();
    c.Method<&UIWrapContent::Start>("Start", dorvan::kMethodPrivate);
    c.Method<&UIWrapContent::OnValidate>("OnValidate", dorvan::kMethodPrivate);
    c.Method<&UIWrapContent::SortBasedOnScrollMovement>("SortBasedOnScrollMovement");
    c.Method<&UIWrapContent::SortAlphabetically>("SortAlphabetically");
    c.Method<&UIWrapContent::WrapContent>("WrapContent");
    // OnMove and UpdateItem are registered as virtual to match the class, where a subclass can
    // override them.
    c.Method<&UIWrapContent::OnMove>("OnMove", dorvan::kMethodVirtual | dorvan::kMethodPrivate);
    c.Method<&UIWrapContent::UpdateItem>("UpdateItem", dorvan::kMethodVirtual | dorvan::kMethodPrivate);
}
}  // namespace Kiru
