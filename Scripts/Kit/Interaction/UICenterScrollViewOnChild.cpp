/*
 * Picks a child of this object and springs the surrounding scroll view's panel until that child
 * sits in the middle of the clip region. Recenter is the main path: it finds and hooks up the
 * scroll view once, chooses a child by distance or by a page step, and hands it to the private
 * CenterOn, which stores the centred object, starts the spring and reports through onCenter.
 * Start, a finished drag and a later enabling lead into Recenter. The public CenterOn skips the
 * choice but needs the scroll view that Recenter stored. The click component uses it when a
 * centring component exists above, and otherwise moves the panel itself.
 */
#include "Scripts/Kit/Interaction/UICenterScrollViewOnChild.h"

#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Kit/Drawing/UIPanel.h"
#include "Scripts/Kit/Input/UICamera.h"
#include "Scripts/Kit/Interaction/UIGrid.h"
#include "Scripts/Kit/Interaction/UIProgress.h"
#include "Scripts/Kit/Interaction/UIScrollView.h"
#include "Scripts/Kit/KitAssembly.h"
#include "Scripts/Kit/Tools/KiruMathUtil.h"
#include "Scripts/Kit/Tools/KiruTools.h"

#include <cfloat>
#include <cmath>

namespace Kiru
{
namespace
{
using VornaEngine::Vector3;

constexpr const char* kCenterNoScrollViewMiddle = " requires a ";
constexpr const char* kCenterNoScrollViewEnd = " in its parents; the component is disabled.";
constexpr const char* kCenterNoSortedGrid =
    "Paging to the next item needs a sorted grid on the same object; centring on the nearest item instead.";

// Callers pass pointers that may not have been set yet as well as ones whose object may be gone.
bool CenterAlive(VornaEngine::Object* object)
{
    return VornaEngine::Object::IsAlive(object);
}
}  // namespace

void UICenterScrollViewOnChild::Ctor()
{
    VornaEngine::ScriptBehaviour::Ctor();
    springStrength = 8.0f;
}

void UICenterScrollViewOnChild::Start()
{
    Recenter();
}

// Does nothing until a Recenter has stored a scroll view; the first lookup is left to Start. On a
// later enabling it restores the link that OnDisable cleared.
void UICenterScrollViewOnChild::OnEnable()
{
    if (CenterAlive(m_ScrollView))
    {
        m_ScrollView->centerOnChild = this;
        Recenter();
    }
}

// Clears just the back link. The scroll view stays stored for the next enabling, and the drag
// handlers stay hooked up, which is why OnDragFinished checks the enabled state.
void UICenterScrollViewOnChild::OnDisable()
{
    if (CenterAlive(m_ScrollView))
        m_ScrollView->centerOnChild = nullptr;
}

// Recenter compares the threshold with both signs of the swipe, so it has to be positive: -40
// becomes 40. Zero switches paging off.
void UICenterScrollViewOnChild::OnValidate()
{
    nextPageThreshold = std::fabs(nextPageThreshold);
}

void UICenterScrollViewOnChild::OnDragFinished()
{
    if (GetEnabled())
        Recenter();
}

void UICenterScrollViewOnChild::Recenter()
{
    // The lookup and the hooking up happen just while no live scroll view is stored, so repeated
    // calls do not bind the handlers again.
    if (!CenterAlive(m_ScrollView))
    {
        m_ScrollView = KiruTools::FindInParents<UIScrollView>(GetGameObject());
        if (!CenterAlive(m_ScrollView))
        {
            dorvan::String* text = dorvan::Concat(KiruTools::GetTypeName<UICenterScrollViewOnChild>(),
                                                  dorvan::NewStringUtf8(kCenterNoScrollViewMiddle));
            text = dorvan::Concat(text, KiruTools::GetTypeName<UIScrollView>());
            text = dorvan::Concat(text, dorvan::NewStringUtf8(kCenterNoScrollViewEnd));
            VornaEngine::Debug::LogLevel1(text, this);
            // Without this, later drags or enablings could repeat the search and the message.
            SetEnabled(false);
            return;
        }
        m_ScrollView->centerOnChild = this;
        // One delegate serves the view and both scroll bars, so dragging a bar recentres too.
        // Assigning it replaces a handler set there before.
        UIScrollView::OnDragNotification* finished =
            UIScrollView::OnDragNotification::Bind<&UICenterScrollViewOnChild::OnDragFinished>(this);
        m_ScrollView->onDragFinished = finished;
        if (CenterAlive(m_ScrollView->horizontalScrollBar))
            m_ScrollView->horizontalScrollBar->onDragFinished = finished;
        if (CenterAlive(m_ScrollView->verticalScrollBar))
            m_ScrollView->verticalScrollBar->onDragFinished = finished;
    }
    UIPanel* panel = m_ScrollView->GetPanel();
    if (!CenterAlive(panel))
        return;
    Transform* trans = GetTransform();
    const int32_t count = trans->GetChildCount();
    // With no children the method leaves without calling onCenter and keeps the centred object,
    // unlike the case below where children exist but none is active.
    if (count == 0)
        return;
    const Vector3* corners = panel->GetWorldCorners()->Data();
    // Corners 0 and 2 are diagonal, so their mean is the middle: (0, 0) and (200, 100) give (100,
    // 50).
    const Vector3 panelCenter = (corners[0] + corners[2]) * 0.5f;

    // Where the content is heading: the picking point leads against the motion by 1% of the projected travel.
    Vector3 velocity = m_ScrollView->GetCurrentMomentum() * m_ScrollView->momentumAmount;
    const Vector3 travel = KiruMathUtil::SpringDampen(velocity, 9.0f, 2.0f);
    // A travel of (500, 0) moves the point 5 units to the left of the centre, which favours items
    // about to come in from that side.
    const Vector3 pickingPoint = panelCenter - travel * 0.01f;

    float best = FLT_MAX;
    Transform* closest = nullptr;
    for (int32_t i = 0; i < count; ++i)
    {
        Transform* t = trans->GetChild(i);
        if (!t->GetGameObject()->GetActiveInHierarchy())
            continue;
        // Squared distances order the same way as distances and need no root. The strict
        // comparison below keeps the earlier child on a tie.
        const float d = Vector3::SqrMagnitude(t->GetPosition() - pickingPoint);
        if (d < best)
        {
            best = d;
            closest = t;
        }
    }

    UICameraInputSource* touch = UICamera::currentSource;
    // Paging applies just when the nearest child is still the one already centred. If the drag has
    // carried another child closer, that child is taken and no step is added.
    if (nextPageThreshold > 0.0f && touch != nullptr && CenterAlive(m_CenteredObject) && closest != nullptr &&
        m_CenteredObject == closest->GetGameObject())
    {
        const VornaEngine::Vector2 total = touch->totalDelta;
        float delta;
        if (m_ScrollView->movement == UIScrollView::Horizontal)
            delta = total.x;
        else if (m_ScrollView->movement == UIScrollView::Vertical)
            delta = total.y;
        else
            delta = std::sqrt(total.x * total.x + total.y * total.y);
        if (std::fabs(delta) > nextPageThreshold)
        {
            dorvan::List<Transform*>* sorted = UIGrid::SortedChildrenOf(GetGameObject());
            if (sorted != nullptr && sorted->Count() > 0)
            {
                // The step is taken from the centred child's place in the grid's order, which need not be its
                // place among the transform's children; a child the grid leaves out keeps the nearest.
                int32_t at = sorted->IndexOf(closest);
                if (at >= 0)
                {
                    // Both steps stop at the ends of the list. With a horizontal view, five items,
                    // index 2 and threshold 40, a swipe of 60 gives index 1 and one of -60 gives
                    // 3; at index 4, -60 stays at 4.
                    if (delta > nextPageThreshold)
                        at = at > 0 ? at - 1 : 0;
                    else if (delta < -nextPageThreshold)
                        at = at < sorted->Count() - 1 ? at + 1 : sorted->Count() - 1;
                    closest = sorted->Get(at);
                }
            }
            else
                VornaEngine::Debug::LogLevel1(dorvan::NewStringUtf8(kCenterNoSortedGrid), this);
        }
    }
    // The child is null when none was active; CenterOn then clears the centred object and still
    // notifies.
    CenterOn(closest, panelCenter);
}

// The centred object is stored before onCenter runs, so a handler that asks for it sees the new
// one. onCenter fires as the spring starts, while onFinished is handed to the spring.
void UICenterScrollViewOnChild::CenterOn(Transform* target, Vector3 panelCenter)
{
    UIPanel* panel = CenterAlive(m_ScrollView) ? m_ScrollView->GetPanel() : nullptr;
    if (CenterAlive(target) && CenterAlive(panel))
    {
        Transform* panelTrans = panel->GetCachedTransform();
        m_CenteredObject = target->GetGameObject();
        // Both points are taken into the panel's space, so the difference is the distance to move:
        // an item at x 120 and a centre at x 20 give 100, and a panel at x -50 heads for -150.
        Vector3 offset = panelTrans->InverseTransformPoint(target->GetPosition()) - panelTrans->InverseTransformPoint(panelCenter);
        if (!m_ScrollView->GetCanMoveHorizontally())
            offset.x = 0.0f;
        if (!m_ScrollView->GetCanMoveVertically())
            offset.y = 0.0f;
        offset.z = 0.0f;
        SpringPanel::Begin(panel->GetCachedGameObject(), panelTrans->GetLocalPosition() - offset, springStrength)->onFinished =
            onFinished;
    }
    else
        m_CenteredObject = nullptr;
    if (onCenter != nullptr)
        onCenter->Invoke(m_CenteredObject);
}

// Returns silently, without onCenter, while no scroll view is stored.
void UICenterScrollViewOnChild::CenterOn(Transform* target)
{
    if (!CenterAlive(m_ScrollView) || !CenterAlive(m_ScrollView->GetPanel()))
        return;
    const Vector3* corners = m_ScrollView->GetPanel()->GetWorldCorners()->Data();
    CenterOn(target, (corners[0] + corners[2]) * 0.5f);
}

void UICenterScrollViewOnClick::OnClick()
{
    UICenterScrollViewOnChild* center = KiruTools::FindInParents<UICenterScrollViewOnChild>(GetGameObject());
    UIPanel* panel = KiruTools::FindInParents<UIPanel>(GetGameObject());
    // A centring component above the item decides alone: if it is disabled, the click does nothing
    // and the panel path below is not tried.
    if (CenterAlive(center))
    {
        if (center->GetEnabled())
            center->CenterOn(GetTransform());
        return;
    }
    if (!CenterAlive(panel) || panel->GetClipping() == UIPanel::None)
        return;
    // A clipping panel without a scroll view has nothing that could be centred: nothing moves.
    UIScrollView* sv = panel->GetGameObject()->GetComponent<UIScrollView>();
    if (!CenterAlive(sv))
        return;
    VornaEngine::Transform* panelTrans = panel->GetCachedTransform();
    // The negated item position becomes the panel's goal: an item at (120, -40) in the panel sends
    // it to (-120, 40). An axis that cannot scroll keeps its current value.
    Vector3 target = panelTrans->InverseTransformPoint(GetTransform()->GetPosition()) * -1.0f;
    const Vector3 current = panelTrans->GetLocalPosition();
    if (!sv->GetCanMoveHorizontally())
        target.x = current.x;
    if (!sv->GetCanMoveVertically())
        target.y = current.y;
    SpringPanel::Begin(panel->GetCachedGameObject(), target, 6.0f);
}

DORVAN_DEFINE_CLASS(UICenterScrollViewOnChild, "", "UICenterScrollViewOnChild", kKitAssemblyName,
                    VornaEngine::ScriptBehaviour)
{
    c.Field("springStrength", &UICenterScrollViewOnChild::springStrength);
    c.Field("nextPageThreshold", &UICenterScrollViewOnChild::nextPageThreshold);
    c.Field("onFinished", &UICenterScrollViewOnChild::onFinished);
    c.Field("onCenter", &UICenterScrollViewOnChild::onCenter);
    // Registered under names that differ from the members' and not serialized, so a loaded
    // component finds its scroll view again through Recenter.
    c.Field("mScrollView", &UICenterScrollViewOnChild::m_ScrollView, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("mCenteredObject", &UICenterScrollViewOnChild::m_CenteredObject,
            dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Constructor<&UICenterScrollViewOnChild::Ctor>();
    c.Method<&UICenterScrollViewOnChild::GetCenteredObject>("get_centeredObject");
    c.Method<&UICenterScrollViewOnChild::Recenter>("Recenter");
    // The cast picks the one-argument overload; the private one with the panel centre is not
    // registered.
    c.Method<static_cast<void (UICenterScrollViewOnChild::*)(VornaEngine::Transform*)>(&UICenterScrollViewOnChild::CenterOn)>(
        "CenterOn");
    c.Method<&UICenterScrollViewOnChild::Start>("Start", dorvan::kMethodPrivate);
    c.Method<&UICenterScrollViewOnChild::OnEnable>("OnEnable", dorvan::kMethodPrivate);
    c.Method<&UICenterScrollViewOnChild::OnDisable>("OnDisable", dorvan::kMethodPrivate);
    c.Method<&UICenterScrollViewOnChild::OnValidate>("OnValidate", dorvan::kMethodPrivate);
    c.Method<&UICenterScrollViewOnChild::OnDragFinished>("OnDragFinished", dorvan::kMethodPrivate);
}

DORVAN_DEFINE_CLASS(UICenterScrollViewOnClick, "", "UICenterScrollViewOnClick", kKitAssemblyName,
                    VornaEngine::ScriptBehaviour)
{
    c.Method<&UICenterScrollViewOnClick::OnClick>("OnClicked", dorvan::kMethodPrivate);
}
}  // namespace Kiru
