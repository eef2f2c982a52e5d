/*
 * Lets an item be picked up by a touch, carried and dropped into a container. A pick-up starts
 * from OnDragStart or, for a held press, from Update; both go through StartDragging, which drags
 * the item itself or a copy. OnDragDropStart detaches the item and records its touch and home
 * parent, OnDrag moves it, and StopDragging leads to OnDragDropRelease, which reparents it or
 * destroys the copy. m_Dragging guards the sequence, and m_TouchId ties the drag to one touch. The
 * static root, set by UIDragAndDropRoot, is where items hang while they travel.
 */
#include "Scripts/Kit/Interaction/UIDragAndDrop.h"

#include "Scripts/Engine/Coroutines/YieldInstructions.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Engine/Records/Attributes.h"
#include "Scripts/Kit/Elements/UIRectBase.h"
#include "Scripts/Kit/Input/UICamera.h"
#include "Scripts/Kit/Interaction/UIButton.h"
#include "Scripts/Kit/Interaction/UIGrid.h"
#include "Scripts/Kit/Interaction/UIScrollView.h"
#include "Scripts/Kit/Interaction/UITable.h"
#include "Scripts/Kit/KitAssembly.h"
#include "Scripts/Kit/Tools/EndOfFrameStep.h"
#include "Scripts/Kit/Tools/KiruTools.h"
#include "Scripts/Kit/Tools/RealTime.h"
#include "Scripts/Kit/Tween/SpringPosition.h"
#include "Scripts/Kit/Tween/TweenPosition.h"
#include "Scripts/Kit/UI/UIRootScaler.h"

#include <cmath>

namespace Kiru
{
using VornaEngine::Vector2;
using VornaEngine::Vector3;

// Shared by the items; while it is null, a dragged item stays under its home parent.
VornaEngine::Transform* UIDragAndDropRoot::root = nullptr;

namespace
{
// The cast gives null both for a null pointer and for an object that is not an engine object, so
// one test covers the different pointer types used here.
bool DragDropAlive(dorvan::Object* object)
{
    return VornaEngine::Object::IsAlive(dynamic_cast<VornaEngine::Object*>(object));
}

void DragDropDisable(VornaEngine::Behaviour* behaviour)
{
    if (DragDropAlive(behaviour))
        behaviour->SetEnabled(false);
}
}  // namespace

void UIDragAndDropItem::Ctor()
{
    VornaEngine::ScriptBehaviour::Ctor();
    pressAndHoldDelay = 1.0f;
    // OnDragStart refuses to begin while this holds a touch, so it has to start out as no touch.
    m_TouchId = kNoTouch;
    m_PressTouchId = kNoTouch;
}

// Collects the components the drag works with. It also gets called directly from StartDragging and
// OnDragDropStart, so it may run more than once; a repeat just looks the same things up again.
void UIDragAndDropItem::Start()
{
    m_Transform = GetTransform();
    VornaEngine::GameObject* self = GetGameObject();
    m_Collider = self->GetComponent<VornaEngine::Collider>();
    m_Collider2D = self->GetComponent<VornaEngine::Collider2D>();
    m_Button = self->GetComponent<UIButton>();
    m_DragScrollView = self->GetComponent<UIDragScrollView>();
}

// Searches upwards from the home parent, not from the item's current parent, so m_HomeParent has
// to be set first. With no home parent both layouts become null and RepositionLayout does nothing.
void UIDragAndDropItem::FindLayout()
{
    m_Grid = m_HomeParent != nullptr ? KiruTools::FindInParents<UIGrid>(m_HomeParent) : nullptr;
    m_Table = m_HomeParent != nullptr ? KiruTools::FindInParents<UITable>(m_HomeParent) : nullptr;
}

void UIDragAndDropItem::RepositionLayout()
{
    if (DragDropAlive(m_Table))
        m_Table->SetRepositionNow(true);
    if (DragDropAlive(m_Grid))
        m_Grid->SetRepositionNow(true);
}

void UIDragAndDropItem::OnPress(bool pressed)
{
    if (pressed)
    {
        // Holds the moment the pick-up becomes due, not the press time: a press at 10.0 with a
        // delay of 1.0 gives 11.0, and Update starts the drag once the time is past that. A
        // release before then clears m_Pressed and cancels it.
        m_DragStartTime = RealTime::GetTime() + pressAndHoldDelay;
        m_PressTouchId = UICamera::currentSourceId;
    }
    m_Pressed = pressed;
}

void UIDragAndDropItem::Update()
{
    if (restriction == PressAndHold && m_Pressed && !m_Dragging && m_DragStartTime < RealTime::GetTime())
    {
        // Update runs outside the event camera's dispatch, where its current touch is not the holding one;
        // the drag is the pressing touch's, or its moves and its release would never reach the item.
        const int32_t dispatching = UICamera::currentSourceId;
        // OnDragDropStart takes m_TouchId from this shared value, so it is swapped for the call
        // and put back afterwards for other users of the event camera.
        UICamera::currentSourceId = m_PressTouchId;
        StartDragging();
        UICamera::currentSourceId = dispatching;
    }
}

void UIDragAndDropItem::OnDragStart()
{
    // The second test ignores a further touch while the item is already held by one.
    if (!GetEnabled() || m_TouchId != kNoTouch)
        return;
    if (restriction != None)
    {
        // Without a current source the movement counts as zero, which passes both direction tests.
        const Vector2 moved = UICamera::currentSource != nullptr ? UICamera::currentSource->totalDelta : Vector2();
        // A total of (3, 10) is mostly vertical and starts nothing here, while (10, 3) does. Equal
        // amounts pass under either direction.
        if (restriction == Horizontal && std::fabs(moved.x) < std::fabs(moved.y))
            return;
        if (restriction == Vertical && std::fabs(moved.x) > std::fabs(moved.y))
            return;
        // A held press picks the item up in Update, not on a drag.
        if (restriction == PressAndHold)
            return;
    }
    StartDragging();
}

// Sets m_Dragging before OnDragDropStart runs. With cloneOnDrag the flag and the touch are set on
// the copy, and the original's own m_Dragging and m_TouchId stay as they were.
void UIDragAndDropItem::StartDragging()
{
    if (m_Dragging)
        return;
    if (!cloneOnDrag)
    {
        m_Dragging = true;
        OnDragDropStart();
        return;
    }
    VornaEngine::GameObject* self = GetGameObject();
    VornaEngine::Transform* parent = GetTransform()->GetParent();
    VornaEngine::GameObject* copy =
        KiruTools::AddChild(parent != nullptr ? parent->GetGameObject() : nullptr, self);
    if (!DragDropAlive(copy))
        return;
    VornaEngine::Transform* from = GetTransform();
    VornaEngine::Transform* to = copy->GetTransform();
    // The copy shares the original's parent, so equal local values place it exactly over the
    // original.
    to->SetLocalPosition(from->GetLocalPosition());
    to->SetLocalRotation(from->GetLocalRotation());
    to->SetLocalScale(from->GetLocalScale());
    UITintButton* copyTint = copy->GetComponent<UITintButton>();
    UITintButton* ownTint = self->GetComponent<UITintButton>();
    if (DragDropAlive(copyTint) && DragDropAlive(ownTint))
        copyTint->SetDefaultColor(ownTint->GetDefaultColor());
    // The drag goes on with the copy: the event camera sends it the rest of this touch's drag.
    if (UICamera::currentSource != nullptr)
        UICamera::currentSource->dragTarget = copy;
    UIDragAndDropItem* item = copy->GetComponent<UIDragAndDropItem>();
    if (!DragDropAlive(item))
        return;
    item->m_Dragging = true;
    // Fills the copy's cached components straight away, since OnDragDropStart uses them in the
    // next step.
    item->Start();
    item->OnDragDropStart();
}

void UIDragAndDropItem::OnDrag(Vector2 delta)
{
    // The touch test drops moves from other fingers that reach the item during the drag.
    if (!m_Dragging || !GetEnabled() || m_TouchId != UICamera::currentSourceId)
        return;
    // Without a root above the item a drag step moves by its own pixels.
    const float factor = DragDropAlive(m_Root) ? m_Root->GetPixelSizeFactor() : 1.0f;
    // The step is scaled from pixels to the root's units: a delta of (10, -4) with a factor of 1.5
    // moves the item by (15, -6).
    OnDragDropMove(delta * factor);
}

void UIDragAndDropItem::OnDragEnd()
{
    if (!GetEnabled() || m_TouchId != UICamera::currentSourceId)
        return;
    // The item's own input is off during the drag, so the hit object is the surface below it and
    // can lead to a container.
    StopDragging(UICamera::hitObject);
}

void UIDragAndDropItem::StopDragging(GameObject* surface)
{
    if (!m_Dragging)
        return;
    // Cleared before the release runs, so a second call during or after it returns at once.
    m_Dragging = false;
    OnDragDropRelease(surface);
}

// Switches the first of button, collider and 2D collider that is alive and leaves the others
// alone. Start and release go through the same choice, so the one switched off is the one switched
// on again.
void UIDragAndDropItem::SetInputEnabled(bool enabled)
{
    if (DragDropAlive(m_Button))
        m_Button->SetIsEnabled(enabled);
    else if (DragDropAlive(m_Collider))
        m_Collider->SetEnabled(enabled);
    else if (DragDropAlive(m_Collider2D))
        m_Collider2D->SetEnabled(enabled);
}

void UIDragAndDropItem::OnDragDropStart()
{
    if (m_Transform == nullptr)
        Start();
    // A drag that carries the item must not also scroll the list it came from.
    DragDropDisable(m_DragScrollView);
    // The item is no target while it travels, so the touch finds what lies below it.
    SetInputEnabled(false);
    m_TouchId = UICamera::currentSourceId;
    // Recorded before the item moves under the drag root. The layouts, the pixel factor and the
    // way back after a failed drop depend on this parent.
    m_HomeParent = m_Transform->GetParent();
    m_Root = m_HomeParent != nullptr ? KiruTools::FindInParents<UIRootScaler>(m_HomeParent) : nullptr;
    FindLayout();
    if (UIDragAndDropRoot::root != nullptr && DragDropAlive(UIDragAndDropRoot::root))
        m_Transform->SetParent(UIDragAndDropRoot::root, true);
    Vector3 local = m_Transform->GetLocalPosition();
    // Flattens the item into the plane of its new parent; the moves that follow leave z untouched.
    local.z = 0.0f;
    m_Transform->SetLocalPosition(local);
    VornaEngine::GameObject* self = GetGameObject();
    // A running tween or spring would go on writing the position and pull against the drag.
    DragDropDisable(self->GetComponent<TweenPosition>());
    DragDropDisable(self->GetComponent<SpringPosition>());
    KiruTools::MarkParentAsChanged(self);
    // The container it left closes the gap.
    RepositionLayout();
}

void UIDragAndDropItem::OnDragDropMove(Vector2 delta)
{
    m_Transform->SetLocalPosition(m_Transform->GetLocalPosition() + Vector3(delta.x, delta.y, 0.0f));
}

// Puts the item into the container found above the surface, or back under its home parent if there
// is none. Input comes back on before that, and the end hook runs last, when parent and layouts
// are settled. The cloning path returns early and skips that hook.
void UIDragAndDropItem::OnDragDropRelease(GameObject* surface)
{
    if (cloneOnDrag)
    {
        // The copy that followed the touch goes; the item itself never moved.
        KiruTools::Destroy(GetGameObject());
        return;
    }
    m_TouchId = kNoTouch;
    SetInputEnabled(true);
    UIDragAndDropContainer* container =
        DragDropAlive(surface) ? KiruTools::FindInParents<UIDragAndDropContainer>(surface) : nullptr;
    if (container != nullptr)
    {
        // The target is tested again because the container's Start may not have filled it in yet.
        VornaEngine::Transform* into =
            DragDropAlive(container->reparentTarget) ? container->reparentTarget : container->GetTransform();
        m_Transform->SetParent(into, true);
        Vector3 local = m_Transform->GetLocalPosition();
        local.z = 0.0f;
        m_Transform->SetLocalPosition(local);
    }
    else
        m_Transform->SetParent(m_HomeParent, true);
    // The landing place becomes the new home, so the layouts are looked up from there and a later
    // failed drop returns the item here.
    m_HomeParent = m_Transform->GetParent();
    FindLayout();
    // Scrolling by the item was switched off at the pick-up. It is restored through a coroutine
    // step rather than at once, so it stays off while the release is handled.
    if (DragDropAlive(m_DragScrollView))
        StartCoroutine(UIDragAndDropItemReenable::New(m_DragScrollView));
    KiruTools::MarkParentAsChanged(GetGameObject());
    // The container it landed in takes it into its layout.
    RepositionLayout();
    OnDragDropEnd();
}

UIDragAndDropItemReenable* UIDragAndDropItemReenable::New(UIDragScrollView* target)
{
    UIDragAndDropItemReenable* step = dorvan::New<UIDragAndDropItemReenable>();
    step->m_Target = target;
    return step;
}

// The target is tested when the step runs, since it may have been destroyed after the coroutine
// was started.
bool UIDragAndDropItemReenable::MoveNext()
{
    return AdvanceEndOfFrameStep(*this, [this] {
        if (DragDropAlive(m_Target))
            m_Target->SetEnabled(true);
    });
}

// A target set beforehand is kept; otherwise dropped items become children of the container
// itself.
void UIDragAndDropContainer::Start()
{
    if (!DragDropAlive(reparentTarget))
        reparentTarget = GetTransform();
}

void UIDragAndDropRoot::OnEnable()
{
    root = GetTransform();
}

// Clears the root just if it is still this one. When B is enabled after A and A is then disabled,
// B stays the root.
void UIDragAndDropRoot::OnDisable()
{
    if (root == GetTransform())
        root = nullptr;
}

DORVAN_DEFINE_CLASS(UIDragAndDropItem, "", "UIDragAndDropItem", kKitAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Field("restriction", &UIDragAndDropItem::restriction);
    c.Field("cloneOnDrag", &UIDragAndDropItem::cloneOnDrag);
    // Stays a public, serialized field but is hidden in the inspector.
    c.Field("pressAndHoldDelay", &UIDragAndDropItem::pressAndHoldDelay).Attribute<VornaEngine::HideInInspector>();
    // The drag state from here down is not serialized; Start, OnPress and OnDragDropStart rebuild
    // it at run time.
    c.Field("m_Transform", &UIDragAndDropItem::m_Transform, dorvan::kFieldFamily | dorvan::kFieldNotSerialized);
    c.Field("m_HomeParent", &UIDragAndDropItem::m_HomeParent, dorvan::kFieldFamily | dorvan::kFieldNotSerialized);
    c.Field("m_Collider", &UIDragAndDropItem::m_Collider, dorvan::kFieldFamily | dorvan::kFieldNotSerialized);
    c.Field("m_Collider2D", &UIDragAndDropItem::m_Collider2D, dorvan::kFieldFamily | dorvan::kFieldNotSerialized);
    c.Field("m_Button", &UIDragAndDropItem::m_Button, dorvan::kFieldFamily | dorvan::kFieldNotSerialized);
    c.Field("m_Root", &UIDragAndDropItem::m_Root, dorvan::kFieldFamily | dorvan::kFieldNotSerialized);
    c.Field("m_DragScrollView", &UIDragAndDropItem::m_DragScrollView, dorvan::kFieldFamily | dorvan::kFieldNotSerialized);
    c.Field("m_Grid", &UIDragAndDropItem::m_Grid, dorvan::kFieldFamily | dorvan::kFieldNotSerialized);
    c.Field("m_Table", &UIDragAndDropItem::m_Table, dorvan::kFieldFamily | dorvan::kFieldNotSerialized);
    c.Field("m_TouchId", &UIDragAndDropItem::m_TouchId, dorvan::kFieldFamily | dorvan::kFieldNotSerialized);
    c.Field("m_DragStartTime", &UIDragAndDropItem::m_DragStartTime, dorvan::kFieldFamily | dorvan::kFieldNotSerialized);
    c.Field("m_Pressed", &UIDragAndDropItem::m_Pressed, dorvan::kFieldFamily | dorvan::kFieldNotSerialized);
    c.Field("pressTouchId", &UIDragAndDropItem::m_PressTouchId, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("m_Dragging", &UIDragAndDropItem::m_Dragging, dorvan::kFieldFamily | dorvan::kFieldNotSerialized);
    c.Constructor<&UIDragAndDropItem::Ctor>();
    c.Method<&UIDragAndDropItem::Start>("Start", dorvan::kMethodPrivate | dorvan::kMethodVirtual);
    c.Method<&UIDragAndDropItem::Update>("Update", dorvan::kMethodPrivate);
    // The event camera's notifications.
    c.Method<&UIDragAndDropItem::OnPress>("OnPressChange", dorvan::kMethodPrivate);
    c.Method<&UIDragAndDropItem::OnDragStart>("OnDragStart", dorvan::kMethodPrivate);
    // Registered as OnDragMove, not under the method's C++ name, so a lookup by name has to use
    // the registered one.
    c.Method<&UIDragAndDropItem::OnDrag>("OnDragMove", dorvan::kMethodPrivate);
    c.Method<&UIDragAndDropItem::OnDragEnd>("OnDragEnd", dorvan::kMethodPrivate);
    c.Method<&UIDragAndDropItem::StopDragging>("StopDragging");
    // This and the drag hooks below are registered as virtual, so a derived item can replace one
    // stage of the drag.
    c.Method<&UIDragAndDropItem::StartDragging>("StartDragging", dorvan::kMethodPrivate | dorvan::kMethodVirtual);
    c.Method<&UIDragAndDropItem::OnDragDropStart>("OnDragDropStart", dorvan::kMethodPrivate | dorvan::kMethodVirtual);
    c.Method<&UIDragAndDropItem::OnDragDropMove>("OnDragDropMove", dorvan::kMethodPrivate | dorvan::kMethodVirtual);
    c.Method<&UIDragAndDropItem::OnDragDropRelease>("OnDragDropRelease", dorvan::kMethodPrivate | dorvan::kMethodVirtual);
    c.Method<&UIDragAndDropItem::OnDragDropEnd>("OnDragDropEnd", dorvan::kMethodPrivate | dorvan::kMethodVirtual);
}

// Registered as a type nested in UIDragAndDropItem under the name ReenableStep, although the C++
// class stands on its own.
DORVAN_DEFINE_CLASS(UIDragAndDropItemReenable, "UIDragAndDropItem", "ReenableStep", kKitAssemblyName, dorvan::Object)
{
    c.Flags(dorvan::kTypeSealed);
    c.Implements<dorvan::IEnumerator>();
    c.Field("m_Target", &UIDragAndDropItemReenable::m_Target, dorvan::kFieldPrivate);
    c.Field("m_Current", &UIDragAndDropItemReenable::m_Current, dorvan::kFieldPrivate);
    c.Field("m_State", &UIDragAndDropItemReenable::m_State, dorvan::kFieldPrivate);
    c.Method<&UIDragAndDropItemReenable::MoveNext>("MoveNext", dorvan::kMethodVirtual);
    c.Method<&UIDragAndDropItemReenable::GetCurrent>("get_Current", dorvan::kMethodVirtual);
    c.Method<&UIDragAndDropItemReenable::Reset>("Reset", dorvan::kMethodVirtual);
    c.Method<&UIDragAndDropItemReenable::Dispose>("Dispose", dorvan::kMethodVirtual);
}

DORVAN_DEFINE_CLASS(UIDragAndDropContainer, "", "UIDragAndDropContainer", kKitAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Field("reparentTarget", &UIDragAndDropContainer::reparentTarget);
    c.Method<&UIDragAndDropContainer::Start>("Start", dorvan::kMethodPrivate);
}

DORVAN_DEFINE_CLASS(UIDragAndDropRoot, "", "UIDragAndDropRoot", kKitAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.StaticField("root", &UIDragAndDropRoot::root);
    c.Method<&UIDragAndDropRoot::OnEnable>("OnEnable", dorvan::kMethodPrivate);
    c.Method<&UIDragAndDropRoot::OnDisable>("OnDisable", dorvan::kMethodPrivate);
}
}  // namespace Kiru

// Stands outside the namespace, so the names are qualified in full. The numbers have to agree with
// the C++ enumerators, since they are repeated here by hand.
DORVAN_DEFINE_ENUM(Kiru::UIDragAndDropItem::Restriction, "UIDragAndDropItem", "Restriction", Kiru::kKitAssemblyName)
{
    c.Constant("None", 0, dorvan::kFieldPublic);
    c.Constant("Horizontal", 1, dorvan::kFieldPublic);
    c.Constant("Vertical", 2, dorvan::kFieldPublic);
    c.Constant("PressAndHold", 3, dorvan::kFieldPublic);
}
