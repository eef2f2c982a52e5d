/*
 * Tracks how a UI control is being interacted with and shows that as a tint, a sprite or an
 * animator trigger. Pointer and selection handlers set three flags; RefreshState turns them into
 * m_CurrentState, and ApplyState passes that state, or Disabled when interaction is off, to
 * ShowState. Setters that change the look call ApplyState directly, since the flags have not
 * changed. Enabled controls sit in one static list from OnEnable to OnDisable, and directional
 * moves search that list for the next control to select. The blocks at the end register the types,
 * fields and methods with the runtime.
 */
#include "Scripts/UI/Widgets/Selectable.h"

#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Engine/Animation/Animator.h"
#include "Scripts/Engine/Math/Quaternion.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Engine/Records/Attributes.h"
#include "Scripts/Engine/Sprites/Sprite.h"
#include "Scripts/UI/EventSystem/EventSystem.h"
#include "Scripts/UI/Graphics/Image.h"
#include "Scripts/UI/Utility/PropertySetter.h"

#include <cmath>
#include <limits>

namespace VornaEngine::UI
{
// Null until the first call of ActiveSelectables, so read it through that method. OnEnable adds to
// it and OnDisable removes from it.
dorvan::List<Selectable*>* Selectable::s_Selectables = nullptr;

namespace
{
// Compares exactly, without a tolerance, so the smallest difference in one channel counts as a
// change.
bool SameColor(const Color& a, const Color& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}
}  // namespace

// The tints multiply the graphic's colour, so white leaves it as it is. Pressed darkens to
// 200/255, about 0.78, and Disabled adds an alpha of 128/255, about one half.
StateColors StateColors::Defaults()
{
    StateColors colors{};
    colors.m_NormalColor = Color(1.0f, 1.0f, 1.0f, 1.0f);
    colors.m_HighlightedColor = Color(245.0f / 255.0f, 245.0f / 255.0f, 245.0f / 255.0f, 1.0f);
    colors.m_PressedColor = Color(200.0f / 255.0f, 200.0f / 255.0f, 200.0f / 255.0f, 1.0f);
    colors.m_DisabledColor = Color(200.0f / 255.0f, 200.0f / 255.0f, 200.0f / 255.0f, 128.0f / 255.0f);
    colors.m_TintScale = 1.0f;
    colors.m_FadeDuration = 0.1f;
    return colors;
}

bool StateColors::operator==(const StateColors& other) const
{
    return SameColor(m_NormalColor, other.m_NormalColor) && SameColor(m_HighlightedColor, other.m_HighlightedColor) &&
           SameColor(m_PressedColor, other.m_PressedColor) && SameColor(m_DisabledColor, other.m_DisabledColor) &&
           m_TintScale == other.m_TintScale && m_FadeDuration == other.m_FadeDuration;
}

// Sprites are compared by pointer, so two sprites with equal content still count as different.
bool StateSprites::operator==(const StateSprites& other) const
{
    return m_HighlightedSprite == other.m_HighlightedSprite && m_PressedSprite == other.m_PressedSprite &&
           m_DisabledSprite == other.m_DisabledSprite;
}

// Targets are compared by identity, and all four count even when the mode does not use them.
bool operator==(const Navigation& a, const Navigation& b)
{
    return a.navMode == b.navMode && a.upTarget == b.upTarget && a.downTarget == b.downTarget && a.leftTarget == b.leftTarget &&
           a.rightTarget == b.rightTarget;
}

// FireTrigger hands these names to the animator, so its controller needs triggers with the same
// names to react.
void StateTriggers::Ctor()
{
    m_NormalTrigger = dorvan::NewString(u"Normal");
    m_HighlightedTrigger = dorvan::NewString(u"Highlighted");
    m_PressedTrigger = dorvan::NewString(u"Pressed");
    m_DisabledTrigger = dorvan::NewString(u"Disabled");
}

StateTriggers* StateTriggers::New()
{
    auto* triggers = dorvan::New<StateTriggers>();
    triggers->Ctor();
    return triggers;
}

// Group permission starts as true, so a control under no CanvasGroup can be used without
// RefreshGroupPermission having run. The group buffer is allocated once here and reused by every
// later walk up the parents.
void Selectable::Ctor()
{
    m_Navigation = Navigation::standard();
    m_Transition = TransitionKind::Color;
    m_Colors = StateColors::Defaults();
    m_SpriteState = StateSprites{};
    m_AnimationTriggers = StateTriggers::New();
    m_AllowInteraction = true;
    m_GroupPermission = true;
    m_CurrentState = VisualState::Normal;
    m_GroupBuffer = dorvan::List<CanvasGroup*>::New();
    ScriptBehaviour::Ctor();
}

// Creates the list on first use, so callers never receive null.
dorvan::List<Selectable*>* Selectable::ActiveSelectables()
{
    if (s_Selectables == nullptr)
    {
        StaticClass();
        s_Selectables = dorvan::List<Selectable*>::New();
    }
    return s_Selectables;
}

// As in the setters below, the state is shown again only when the stored value really changed.
// Passing false lets a colour transition fade instead of jump.
void Selectable::set_navigation(Navigation value)
{
    if (PropertySetter::SetValue(m_Navigation, value))
        ApplyState(false);
}

void Selectable::set_transition(TransitionKind value)
{
    if (PropertySetter::SetValue(m_Transition, value))
        ApplyState(false);
}

void Selectable::set_colors(StateColors value)
{
    if (PropertySetter::SetValue(m_Colors, value))
        ApplyState(false);
}

void Selectable::set_spriteState(StateSprites value)
{
    if (PropertySetter::SetValue(m_SpriteState, value))
        ApplyState(false);
}

void Selectable::set_animationTriggers(StateTriggers* value)
{
    if (PropertySetter::SetReference(m_AnimationTriggers, value))
        ApplyState(false);
}

void Selectable::set_highlightGraphic(UiGraphic* value)
{
    if (PropertySetter::SetReference(m_HighlightGraphic, value))
        ApplyState(false);
}

// SetValue works on a local bool because the field is read through StoredBool. The result must be
// written back before ApplyState, which reads the field again through CanInteract.
void Selectable::set_allowInteraction(bool value)
{
    bool stored = StoredBool(m_AllowInteraction);
    if (PropertySetter::SetValue(stored, value))
    {
        m_AllowInteraction = stored;
        ApplyState(false);
    }
}

// Gives null when the graphic is of another kind than Image; SwapSprite relies on this to skip
// such graphics.
Image* Selectable::targetImage()
{
    return dorvan::As<Image>(m_HighlightGraphic);
}

// Stores the image without calling ApplyState, unlike set_highlightGraphic, so the image takes on
// the current state's look only when the state is next applied.
void Selectable::set_targetImage(Image* value)
{
    m_HighlightGraphic = value;
}

// The control's own switch and the permission from its parent groups must both be on; either one
// alone can disable it.
bool Selectable::CanInteract()
{
    return m_GroupPermission && StoredBool(m_AllowInteraction);
}

// Does nothing while the event system is already changing the selection, so a selection handler
// that calls this cannot start a nested change.
void Selectable::TakeSelection()
{
    EventSystem* system = EventSystem::current();
    if (system == nullptr || system->get_selectionInProgress())
        return;
    system->SelectObject(GetGameObject(), system->get_sharedEventData());
}

// Finds, in the rectangle's local space, the border point lying in the given direction. The
// direction is scaled until its larger component is 1: (0.6, 0.8) becomes (0.75, 1), which on a
// 100 by 40 rectangle centred on zero gives (37.5, 20). A zero direction gives the centre, and a
// dead rectangle gives the local origin.
Vector3 Selectable::EdgePointInDirection(RectTransform* rect, Vector2 direction)
{
    if (!VornaEngine::Object::IsAlive(rect))
        return Vector3(0.0f, 0.0f, 0.0f);
    // A zero direction must skip the scaling, which would divide by zero.
    if (direction.x != 0.0f || direction.y != 0.0f)
    {
        const float larger = std::max(std::fabs(direction.x), std::fabs(direction.y));
        direction = Vector2(direction.x / larger, direction.y / larger);
    }
    const Rect area = rect->GetRect();
    const Vector2 centre = area.center();
    return Vector3(centre.x + area.width * direction.x * 0.5f, centre.y + area.height * direction.y * 0.5f, 0.0f);
}

// Scans the enabled controls for the best one in a world-space direction, measured from this
// control's edge to each candidate's centre. Returns null when none lies ahead.
Selectable* Selectable::FindNeighbour(Vector3 direction)
{
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    // A direction too short to normalise becomes zero; every dot product below is then zero, so no
    // candidate is accepted.
    const Vector3 d = length > 1e-5f ? Vector3(direction.x / length, direction.y / length, direction.z / length) : Vector3(0, 0, 0);
    Transform* transform = GetTransform();
    // The edge point is worked out in local space, so the world direction is first turned back by
    // the inverse rotation. TransformPoint then brings the point back to world space, where the
    // candidates are compared.
    const Vector3 local = Quaternion::Inverse(transform->GetRotation()) * d;
    const Vector3 origin = transform->TransformPoint(EdgePointInDirection(dorvan::As<RectTransform>(transform), Vector2(local.x, local.y)));
    Selectable* best = nullptr;
    float bestScore = -std::numeric_limits<float>::infinity();
    dorvan::List<Selectable*>* all = ActiveSelectables();
    for (int32_t i = 0; i < all->Count(); ++i)
    {
        Selectable* candidate = (*all)[i];
        if (candidate == this || candidate == nullptr)
            continue;
        // Controls that are disabled or have navigation switched off are passed over, so a move
        // can land on one further away.
        if (!candidate->CanInteract() || candidate->m_Navigation.navMode == NavigationMode::None)
            continue;
        Transform* candidateTransform = candidate->GetTransform();
        Vector3 centre(0.0f, 0.0f, 0.0f);
        // A candidate without a RectTransform is measured at its transform's own origin.
        if (auto* rect = dorvan::As<RectTransform>(candidateTransform))
        {
            const Vector2 c = rect->GetRect().center();
            centre = Vector3(c.x, c.y, 0.0f);
        }
        const Vector3 at = candidateTransform->TransformPoint(centre);
        const Vector3 v(at.x - origin.x, at.y - origin.y, at.z - origin.z);
        const float dot = d.x * v.x + d.y * v.y + d.z * v.z;
        // Drops candidates behind or exactly beside the edge point. The negated test also drops
        // NaN, and a positive dot means v is not zero when it is used as divisor below.
        if (!(dot > 0.0f))
            continue;
        // Dividing by the squared distance gives the cosine of the angle over the distance,
        // favouring near and well-aligned controls. One 100 units straight ahead scores 100/10000
        // = 0.01; one 60 ahead and 30 aside scores 60/4500, about 0.013, and wins.
        const float score = dot / (v.x * v.x + v.y * v.y + v.z * v.z);
        // The strict comparison lets the earlier list entry win a tie.
        if (score > bestScore)
        {
            bestScore = score;
            best = candidate;
        }
    }
    return best;
}

namespace
{
// Explicit targets are stored as UiBehaviourBase; one that is not a Selectable comes out as null,
// which means no neighbour.
Selectable* AsSelectable(UiBehaviourBase* target)
{
    return dorvan::As<Selectable>(target);
}
}  // namespace

// Explicit mode returns the stored target even when it is null and never falls back to a search.
// Otherwise bit 1 of the mode permits horizontal searching. The direction is turned by the
// control's rotation, so a rotated control searches towards its own left.
Selectable* Selectable::NeighbourLeft()
{
    if (m_Navigation.navMode == NavigationMode::Explicit)
        return AsSelectable(m_Navigation.leftTarget);
    if ((static_cast<int32_t>(m_Navigation.navMode) & 1) == 0)
        return nullptr;
    return FindNeighbour(GetTransform()->GetRotation() * Vector3(-1.0f, 0.0f, 0.0f));
}

Selectable* Selectable::NeighbourRight()
{
    if (m_Navigation.navMode == NavigationMode::Explicit)
        return AsSelectable(m_Navigation.rightTarget);
    if ((static_cast<int32_t>(m_Navigation.navMode) & 1) == 0)
        return nullptr;
    return FindNeighbour(GetTransform()->GetRotation() * Vector3(1.0f, 0.0f, 0.0f));
}

// Works like the horizontal pair, but bit 2 of the mode permits vertical searching.
Selectable* Selectable::NeighbourUp()
{
    if (m_Navigation.navMode == NavigationMode::Explicit)
        return AsSelectable(m_Navigation.upTarget);
    if ((static_cast<int32_t>(m_Navigation.navMode) & 2) == 0)
        return nullptr;
    return FindNeighbour(GetTransform()->GetRotation() * Vector3(0.0f, 1.0f, 0.0f));
}

Selectable* Selectable::NeighbourDown()
{
    if (m_Navigation.navMode == NavigationMode::Explicit)
        return AsSelectable(m_Navigation.downTarget);
    if ((static_cast<int32_t>(m_Navigation.navMode) & 2) == 0)
        return nullptr;
    return FindNeighbour(GetTransform()->GetRotation() * Vector3(0.0f, -1.0f, 0.0f));
}

// A missing, dead or inactive target leaves the selection where it is; no other neighbour is
// tried.
void Selectable::MoveSelectionTo(AxisEventInfo* eventData, Selectable* target)
{
    if (VornaEngine::Object::IsAlive(target) && target->IsActive())
        eventData->SetSelection(target->GetGameObject());
}

// Disabled is put in a local and never written to m_CurrentState, so the pointer state reappears
// once interaction is allowed again.
void Selectable::ApplyState(bool instant)
{
    VisualState state = m_CurrentState;
    if (IsActive() && !CanInteract())
        state = VisualState::Disabled;
    ShowState(state, instant);
}

// While inactive the handlers still change their flags, but the state is neither recomputed nor
// shown; OnEnable sets it afresh.
void Selectable::RefreshState(EventDataBase* eventData)
{
    if (!IsActive())
        return;
    RecomputeState(eventData);
    ApplyState(false);
}

// The order matters: a selected control under a held pointer counts as Pressed, not Highlighted.
void Selectable::RecomputeState(EventDataBase* eventData)
{
    if (ComputePressed())
        m_CurrentState = VisualState::Pressed;
    else if (ComputeHighlighted(eventData))
        m_CurrentState = VisualState::Highlighted;
    else
        m_CurrentState = VisualState::Normal;
}

// Dragging a held pointer off the control ends Pressed, and dragging it back restores it, because
// pointerHeld stays set until the release.
bool Selectable::ComputePressed()
{
    return IsActive() && pointerInside && pointerHeld;
}

// Selection alone is enough to highlight. For a pointer event, so is a press begun here and
// dragged outside, or a pointer inside that is not held, provided the press target is this object
// or null. Dragging over this control from a press on another one therefore does not highlight it.
// Other events, such as deselection, carry no press target, so being inside is enough.
bool Selectable::ComputeHighlighted(EventDataBase* eventData)
{
    if (!IsActive() || ComputePressed())
        return false;
    bool highlighted = selected;
    if (auto* pointer = dorvan::As<PointerEventInfo>(eventData))
    {
        GameObject* pressed = pointer->get_pressTarget();
        GameObject* self = GetGameObject();
        const bool pressedHere = VornaEngine::Object::CompareBaseObjects(pressed, self);
        highlighted = highlighted || (pointerHeld && !pointerInside && pressedHere) || (!pointerHeld && pointerInside && pressedHere) ||
                      (!pointerHeld && pointerInside && pressed == nullptr);
    }
    else
        highlighted = highlighted || pointerInside;
    return highlighted;
}

// Picks the colour, sprite and trigger for the state first, then uses only the one the transition
// calls for. The triggers object must exist whatever the transition, since it is null-checked up
// front.
void Selectable::ShowState(VisualState state, bool instant)
{
    Color color;
    Sprite* sprite = nullptr;
    dorvan::String* trigger = nullptr;
    StateTriggers* triggers = dorvan::NullCheck(m_AnimationTriggers);
    switch (state)
    {
    // The sprite stays null here, so a sprite transition clears the substitute image.
    case VisualState::Normal:
        color = m_Colors.m_NormalColor;
        trigger = triggers->m_NormalTrigger;
        break;
    case VisualState::Highlighted:
        color = m_Colors.m_HighlightedColor;
        sprite = m_SpriteState.m_HighlightedSprite;
        trigger = triggers->m_HighlightedTrigger;
        break;
    case VisualState::Pressed:
        color = m_Colors.m_PressedColor;
        sprite = m_SpriteState.m_PressedSprite;
        trigger = triggers->m_PressedTrigger;
        break;
    case VisualState::Disabled:
        color = m_Colors.m_DisabledColor;
        sprite = m_SpriteState.m_DisabledSprite;
        trigger = triggers->m_DisabledTrigger;
        break;
    default:
        color = Color(0.0f, 0.0f, 0.0f, 1.0f);
        trigger = dorvan::NewString(u"");
        break;
    }
    // A control inactive in the hierarchy is left untouched. ResetToNormalNow calls the same
    // helpers directly and so does not pass this check.
    if (!GetGameObject()->GetActiveInHierarchy())
        return;
    switch (m_Transition)
    {
    case TransitionKind::Color: TintTarget(color * m_Colors.m_TintScale, instant); break;
    case TransitionKind::Sprite: SwapSprite(sprite); break;
    case TransitionKind::Animation: FireTrigger(trigger); break;
    default: break;
    }
}

// Clears the flags so that nothing from before a disable carries over to the next enable. The tint
// goes to plain white at once, not to m_NormalColor, which removes the control's tint from the
// graphic. m_CurrentState is left alone because OnEnable assigns it.
void Selectable::ResetToNormalNow()
{
    pointerInside = false;
    pointerHeld = false;
    selected = false;
    StateTriggers* triggers = dorvan::NullCheck(m_AnimationTriggers);
    switch (m_Transition)
    {
    case TransitionKind::Color: TintTarget(Color(1.0f, 1.0f, 1.0f, 1.0f), true); break;
    case TransitionKind::Sprite: SwapSprite(nullptr); break;
    case TransitionKind::Animation: FireTrigger(triggers->m_NormalTrigger); break;
    default: break;
    }
}

// An instant change is a fade of zero duration.
void Selectable::TintTarget(Color color, bool instant)
{
    if (!VornaEngine::Object::IsAlive(m_HighlightGraphic))
        return;
    m_HighlightGraphic->FadeColor(color, instant ? 0.0f : m_Colors.m_FadeDuration, true, true, true);
}

void Selectable::SwapSprite(Sprite* sprite)
{
    Image* image = targetImage();
    if (image == nullptr)
        return;
    image->set_substituteSprite(sprite);
}

Animator* Selectable::animatorComponent()
{
    return GetComponent<Animator>();
}

// Does nothing unless the animator is alive, enabled and has a controller, and the name is not
// empty.
void Selectable::FireTrigger(dorvan::String* name)
{
    Animator* animator = animatorComponent();
    if (!VornaEngine::Object::IsAlive(animator) || !animator->GetEnabled() || !animator->GetIsActiveAndEnabled() ||
        !VornaEngine::Object::IsAlive(animator->GetRuntimeAnimatorController()) || dorvan::IsNullOrEmpty(name))
        return;
    StateTriggers* triggers = m_AnimationTriggers;
    // All four triggers are reset before the new one is set, so one still pending from an earlier
    // state cannot fire as well. Resetting afterwards would cancel the new trigger too.
    animator->ResetTriggerString(triggers->m_NormalTrigger);
    animator->ResetTriggerString(triggers->m_PressedTrigger);
    animator->ResetTriggerString(triggers->m_HighlightedTrigger);
    animator->ResetTriggerString(triggers->m_DisabledTrigger);
    animator->SetTriggerString(name);
}

// Walks from this object up through its parents and combines the CanvasGroups found. With an
// interactable group that ignores its parents on the parent, and a non-interactable group on the
// grandparent, the walk ends at the parent and the control stays usable.
void Selectable::RefreshGroupPermission()
{
    bool allow = true;
    Transform* transform = GetTransform();
    while (transform != nullptr)
    {
        // One buffer serves every level, so it must be emptied before each object's groups are
        // collected.
        m_GroupBuffer->Clear();
        transform->GetGameObject()->GetComponents<CanvasGroup>(m_GroupBuffer);
        bool stop = false;
        for (int32_t i = 0; i < m_GroupBuffer->Count(); ++i)
        {
            CanvasGroup* group = (*m_GroupBuffer)[i];
            const bool interactable = group->GetInteractable();
            if (!interactable)
                allow = false;
            // A forbidding group settles the answer, and a group that ignores its parents cuts off
            // those above. The remaining groups on the same object are still read before the walk
            // ends.
            if (!interactable || group->GetIgnoreParentGroups())
                stop = true;
        }
        if (stop)
            break;
        transform = transform->GetParent();
    }
    // The state is reapplied only when the permission flips, so repeated calls do not restart
    // fades.
    if (allow != m_GroupPermission)
    {
        m_GroupPermission = allow;
        ApplyState(false);
    }
}

void Selectable::HandleMove(AxisEventInfo* eventData)
{
    switch (eventData->moveDir)
    {
    case MoveDir::Left: MoveSelectionTo(eventData, NeighbourLeft()); break;
    case MoveDir::Up: MoveSelectionTo(eventData, NeighbourUp()); break;
    case MoveDir::Right: MoveSelectionTo(eventData, NeighbourRight()); break;
    case MoveDir::Down: MoveSelectionTo(eventData, NeighbourDown()); break;
    default: break;
    }
}

// Only the left button counts. A control that cannot interact, or has navigation off, is not
// selected, yet the press is still recorded; ApplyState shows Disabled over it if interaction is
// off.
void Selectable::HandlePointerDown(PointerEventInfo* eventData)
{
    if (eventData->button != PointerButton::Left)
        return;
    if (CanInteract() && m_Navigation.navMode != NavigationMode::None)
        dorvan::NullCheck(EventSystem::current())->SelectObject(GetGameObject(), eventData);
    pointerHeld = true;
    RefreshState(eventData);
}

// The same button filter as for the press keeps a right-button release from ending a left-button
// hold.
void Selectable::HandlePointerUp(PointerEventInfo* eventData)
{
    if (eventData->button != PointerButton::Left)
        return;
    pointerHeld = false;
    RefreshState(eventData);
}

// The flag must change before RefreshState, which computes the state from it; the exit and
// selection handlers keep the same order.
void Selectable::HandlePointerEnter(PointerEventInfo* eventData)
{
    pointerInside = true;
    RefreshState(eventData);
}

void Selectable::HandlePointerExit(PointerEventInfo* eventData)
{
    pointerInside = false;
    RefreshState(eventData);
}

void Selectable::HandleSelect(EventDataBase* eventData)
{
    selected = true;
    RefreshState(eventData);
}

void Selectable::HandleDeselect(EventDataBase* eventData)
{
    selected = false;
    RefreshState(eventData);
}

// Uses the graphic on the same object only when none has been assigned.
void Selectable::Awake()
{
    if (m_HighlightGraphic == nullptr)
        m_HighlightGraphic = GetComponent<UiGraphic>();
}

// Registers the control for navigation and shows its state without a fade, so it does not blend in
// from an old look.
void Selectable::OnEnable()
{
    ActiveSelectables()->Add(this);
    m_CurrentState = selected ? VisualState::Highlighted : VisualState::Normal;
    ApplyState(true);
}

// Mirrors OnEnable: each enable adds one entry and each disable removes one, which keeps disabled
// controls out of FindNeighbour.
void Selectable::OnDisable()
{
    ActiveSelectables()->Remove(this);
    ResetToNormalNow();
}

// Field names are given as strings, separately from the C++ members, so renaming a member does not
// change the registered name. FormerName adds further names for the same field.
DORVAN_DEFINE_VALUE_TYPE(StateColors, "VornaEngine.UI", "StateColors", kUIAssemblyName)
{
    c.Flags(dorvan::kTypeSerializable);
    c.Field("m_NormalColor", &StateColors::m_NormalColor, dorvan::kFieldPrivate).Attribute<SerializeField>().FormerName("normalColor");
    c.Field("m_HighlightedColor", &StateColors::m_HighlightedColor, dorvan::kFieldPrivate)
        .Attribute<SerializeField>()
        .FormerName("m_SelectedColor")
        .FormerName("highlightedColor");
    c.Field("m_PressedColor", &StateColors::m_PressedColor, dorvan::kFieldPrivate).Attribute<SerializeField>().FormerName("pressedColor");
    c.Field("m_DisabledColor", &StateColors::m_DisabledColor, dorvan::kFieldPrivate).Attribute<SerializeField>().FormerName("disabledColor");
    c.Field("m_TintScale", &StateColors::m_TintScale, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("m_FadeDuration", &StateColors::m_FadeDuration, dorvan::kFieldPrivate).Attribute<SerializeField>().FormerName("fadeDuration");
}

DORVAN_DEFINE_VALUE_TYPE(StateSprites, "VornaEngine.UI", "StateSprites", kUIAssemblyName)
{
    c.Flags(dorvan::kTypeSerializable);
    c.Field("m_HighlightedSprite", &StateSprites::m_HighlightedSprite, dorvan::kFieldPrivate)
        .Attribute<SerializeField>()
        .FormerName("m_SelectedSprite")
        .FormerName("highlightedSprite");
    c.Field("m_PressedSprite", &StateSprites::m_PressedSprite, dorvan::kFieldPrivate).Attribute<SerializeField>().FormerName("pressedSprite");
    c.Field("m_DisabledSprite", &StateSprites::m_DisabledSprite, dorvan::kFieldPrivate).Attribute<SerializeField>().FormerName("disabledSprite");
}

// A reference type, unlike the colours and sprites above. It is therefore created through New, can
// be null, and is compared by reference in its setter.
DORVAN_DEFINE_CLASS(StateTriggers, "VornaEngine.UI", "StateTriggers", kUIAssemblyName, dorvan::Object)
{
    c.Flags(dorvan::kTypeSerializable);
    c.Field("m_NormalTrigger", &StateTriggers::m_NormalTrigger, dorvan::kFieldPrivate).Attribute<SerializeField>().FormerName("normalTrigger");
    c.Field("m_HighlightedTrigger", &StateTriggers::m_HighlightedTrigger, dorvan::kFieldPrivate)
        .Attribute<SerializeField>()
        .FormerName("m_SelectedTrigger")
        .FormerName("highlightedTrigger");
    c.Field("m_PressedTrigger", &StateTriggers::m_PressedTrigger, dorvan::kFieldPrivate).Attribute<SerializeField>().FormerName("pressedTrigger");
    c.Field("m_DisabledTrigger", &StateTriggers::m_DisabledTrigger, dorvan::kFieldPrivate).Attribute<SerializeField>().FormerName("disabledTrigger");
    c.Constructor<&StateTriggers::Ctor>();
}

DORVAN_DEFINE_CLASS(Selectable, "VornaEngine.UI", "Selectable", kUIAssemblyName, UiBehaviourBase)
{
    c.Implements<IMoveReceiver>();
    c.Implements<IPointerDownReceiver>();
    c.Implements<IPointerUpReceiver>();
    c.Implements<IPointerEnterReceiver>();
    c.Implements<IPointerExitReceiver>();
    c.Implements<ISelectReceiver>();
    c.Implements<IDeselectReceiver>();
    c.Field("m_Navigation", &Selectable::m_Navigation, dorvan::kFieldPrivate).Attribute<SerializeField>().FormerName("navigation");
    c.Field("m_Transition", &Selectable::m_Transition, dorvan::kFieldPrivate).Attribute<SerializeField>().FormerName("transition");
    c.Field("m_Colors", &Selectable::m_Colors, dorvan::kFieldPrivate).Attribute<SerializeField>().FormerName("colors");
    c.Field("m_SpriteState", &Selectable::m_SpriteState, dorvan::kFieldPrivate).Attribute<SerializeField>().FormerName("spriteState");
    c.Field("m_AnimationTriggers", &Selectable::m_AnimationTriggers, dorvan::kFieldPrivate)
        .Attribute<SerializeField>()
        .FormerName("animationTriggers");
    c.Field("m_AllowInteraction", &Selectable::m_AllowInteraction, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("m_HighlightGraphic", &Selectable::m_HighlightGraphic, dorvan::kFieldPrivate)
        .Attribute<SerializeField>()
        .FormerName("highlightGraphic")
        .FormerName("m_HighlightGraphic");
    // From here on the instance fields carry no SerializeField: they hold running state set by the
    // constructor, the event handlers and the group walk.
    c.Field("m_GroupPermission", &Selectable::m_GroupPermission, dorvan::kFieldPrivate);
    c.Field("m_CurrentState", &Selectable::m_CurrentState, dorvan::kFieldPrivate);
    c.Field("m_GroupBuffer", &Selectable::m_GroupBuffer, dorvan::kFieldPrivate);
    c.Field("pointerInside", &Selectable::pointerInside, dorvan::kFieldPrivate);
    c.Field("pointerHeld", &Selectable::pointerHeld, dorvan::kFieldPrivate);
    c.Field("selected", &Selectable::selected, dorvan::kFieldPrivate);
    c.StaticField("s_Selectables", &Selectable::s_Selectables, dorvan::kFieldPrivate);
    c.Constructor<&Selectable::Ctor>();
    // These methods are registered as virtual under their names; Scrollbar, for one, overrides the
    // neighbour, move and pointer press methods.
    c.Method<&Selectable::CanInteract>("CanInteract", dorvan::kMethodVirtual);
    c.Method<&Selectable::ResetToNormalNow>("ResetToNormalNow", dorvan::kMethodVirtual);
    c.Method<&Selectable::ShowState>("ShowState", dorvan::kMethodVirtual);
    c.Method<&Selectable::NeighbourLeft>("NeighbourLeft", dorvan::kMethodVirtual);
    c.Method<&Selectable::NeighbourRight>("NeighbourRight", dorvan::kMethodVirtual);
    c.Method<&Selectable::NeighbourUp>("NeighbourUp", dorvan::kMethodVirtual);
    c.Method<&Selectable::NeighbourDown>("NeighbourDown", dorvan::kMethodVirtual);
    c.Method<&Selectable::HandleMove>("HandleMove", dorvan::kMethodVirtual);
    c.Method<&Selectable::HandlePointerDown>("HandlePointerDown", dorvan::kMethodVirtual);
    c.Method<&Selectable::HandlePointerUp>("HandlePointerUp", dorvan::kMethodVirtual);
    c.Method<&Selectable::HandlePointerEnter>("HandlePointerEnter", dorvan::kMethodVirtual);
    c.Method<&Selectable::HandlePointerExit>("HandlePointerExit", dorvan::kMethodVirtual);
    c.Method<&Selectable::HandleSelect>("HandleSelect", dorvan::kMethodVirtual);
    c.Method<&Selectable::HandleDeselect>("HandleDeselect", dorvan::kMethodVirtual);
}
}  // namespace VornaEngine::UI

// The numbers are written out by hand and have to agree with the C++ enum, so change both
// together.
DORVAN_DEFINE_ENUM(VornaEngine::UI::VisualState, "VornaEngine.UI", "Selectable.VisualState", VornaEngine::UI::kUIAssemblyName)
{
    c.Constant("Normal", 0, dorvan::kFieldPublic);
    c.Constant("Highlighted", 1, dorvan::kFieldPublic);
    c.Constant("Pressed", 2, dorvan::kFieldPublic);
    c.Constant("Disabled", 3, dorvan::kFieldPublic);
}

// m_Transition is a serialized field of this type, so renumbering would also change what stored
// values mean.
DORVAN_DEFINE_ENUM(VornaEngine::UI::TransitionKind, "VornaEngine.UI", "Selectable.TransitionKind", VornaEngine::UI::kUIAssemblyName)
{
    c.Constant("None", 0, dorvan::kFieldPublic);
    c.Constant("Color", 1, dorvan::kFieldPublic);
    c.Constant("Sprite", 2, dorvan::kFieldPublic);
    c.Constant("Animation", 3, dorvan::kFieldPublic);
}
