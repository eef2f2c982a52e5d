/*
 * Declares the records that describe how a widget looks in each visual state, and the base class
 * that Slider and Toggle build on. A derived widget calls the base Ctor, OnEnable and OnDisable
 * from its own, and asks CanInteract together with IsActive before it acts on input. The four
 * neighbour lookups are virtual so that a widget can keep one axis of arrows for itself. A change
 * in the canvas groups above leads to RefreshGroupPermission, and a change made by an animation
 * leads to ApplyState.
 */
#pragma once

// The base of every interactive widget: the list of enabled selectables that navigation walks, the
// pointer and selection flags and the visual state derived from them, the transition that shows that
// state (a tint of the target graphic or a sprite swap on the target image), the permission given by the
// canvas groups above, and the search for the nearest neighbour in a direction.

#include "Platform/Dorvan/CoreLibrary/List.h"
#include "Scripts/Engine/Math/Color.h"
#include "Scripts/Engine/Math/Vector.h"
#include "Scripts/Engine/UI/Canvas.h"
#include "Scripts/Engine/UI/RectTransform.h"
#include "Scripts/UI/EventSystem/Receivers.h"
#include "Scripts/UI/EventSystem/UiBehaviourBase.h"
#include "Scripts/UI/Graphics/RawImage.h"
#include "Scripts/UI/Graphics/UiGraphic.h"

namespace VornaEngine
{
class Sprite;
}

namespace VornaEngine
{
class Animator;
}

namespace VornaEngine::UI
{
enum class VisualState : int32_t
{
    // The numbers are written out, so reordering the names cannot change the values registered for
    // them.
    Normal = 0,
    Highlighted = 1,
    Pressed = 2,
    Disabled = 3,
};

enum class TransitionKind : int32_t
{
    None = 0,
    Color = 1,
    Sprite = 2,
    Animation = 3,
};
}  // namespace VornaEngine::UI

// The namespace is closed before these two lines, so the macros expand at global scope and need
// the full enum names.
DORVAN_DECLARE_ENUM(VornaEngine::UI::VisualState)
DORVAN_DECLARE_ENUM(VornaEngine::UI::TransitionKind)

namespace VornaEngine::UI
{
class Image;

struct StateColors
{
    DORVAN_CLASS(StateColors)
public:
    // As fractions, the default bytes 245, 200 and 128 come to about 0.961, 0.784 and 0.502.
    Color m_NormalColor;
    Color m_HighlightedColor;
    Color m_PressedColor;
    Color m_DisabledColor;
    float m_TintScale;
    float m_FadeDuration;

    // White, 245, 200 and 200 at alpha 128 (bytes over 255), a tint scale of 1 and a fade of 0.1 s.
    static StateColors Defaults();
    bool operator==(const StateColors& other) const;
};

struct StateSprites
{
    DORVAN_CLASS(StateSprites)
public:
    // Three sprites stand against four visual states: Normal has no field of its own here.
    Sprite* m_HighlightedSprite;
    Sprite* m_PressedSprite;
    Sprite* m_DisabledSprite;

    bool operator==(const StateSprites& other) const;
};

// Unlike the colour and sprite records, which are plain structs, this is a heap object held by
// pointer, so New and Ctor are needed to make one.
class StateTriggers : public dorvan::Object
{
    DORVAN_CLASS(StateTriggers)
public:
    dorvan::String* m_NormalTrigger;
    dorvan::String* m_HighlightedTrigger;
    dorvan::String* m_PressedTrigger;
    dorvan::String* m_DisabledTrigger;

    void Ctor();
    static StateTriggers* New();
};

bool operator==(const Navigation& a, const Navigation& b);

class Selectable : public UiBehaviourBase,
                   public IMoveReceiver,
                   public IPointerDownReceiver,
                   public IPointerUpReceiver,
                   public IPointerEnterReceiver,
                   public IPointerExitReceiver,
                   public ISelectReceiver,
                   public IDeselectReceiver
{
    DORVAN_CLASS(Selectable)
public:
    // The managed names of the two enums are nested in the selectable's.
    using VisualState = UI::VisualState;
    using TransitionKind = UI::TransitionKind;
    // Slider reads the mode in here directly to decide whether an arrow may leave the widget.
    Navigation m_Navigation;
    TransitionKind m_Transition;
    StateColors m_Colors;
    StateSprites m_SpriteState;
    StateTriggers* m_AnimationTriggers;
    // Read it through allowInteraction(), which passes the stored byte through StoredBool, as
    // derived widgets do with their own stored flags.
    bool m_AllowInteraction;
    UiGraphic* m_HighlightGraphic;
    bool m_GroupPermission;
    VisualState m_CurrentState;
    dorvan::List<CanvasGroup*>* m_GroupBuffer;
    bool pointerInside;
    bool pointerHeld;
    bool selected;

    // One list for the whole program, not one per widget.
    static dorvan::List<Selectable*>* s_Selectables;

    void Ctor();
    static dorvan::List<Selectable*>* ActiveSelectables();

    // Returns a copy, as do colors() and spriteState(): editing the result changes nothing until
    // it is handed back through the setter.
    Navigation navigation() const { return m_Navigation; }
    void set_navigation(Navigation value);
    TransitionKind transition() const { return m_Transition; }
    void set_transition(TransitionKind value);
    StateColors colors() const { return m_Colors; }
    void set_colors(StateColors value);
    StateSprites spriteState() const { return m_SpriteState; }
    void set_spriteState(StateSprites value);
    // Returns the shared object itself, so edits made through this pointer take effect without
    // passing through set_animationTriggers.
    StateTriggers* animationTriggers() const { return m_AnimationTriggers; }
    void set_animationTriggers(StateTriggers* value);
    UiGraphic* highlightGraphic() const { return m_HighlightGraphic; }
    void set_highlightGraphic(UiGraphic* value);
    bool allowInteraction() const { return StoredBool(m_AllowInteraction); }
    void set_allowInteraction(bool value);
    Image* targetImage();
    // The animator on this object, looked up at every call.
    Animator* animatorComponent();
    void set_targetImage(Image* value);
    VisualState currentState() const { return m_CurrentState; }

    // Slider and Toggle test this before a press, drag, arrow or flip changes their value, so an
    // override also decides whether they accept input.
    virtual bool CanInteract();
    virtual void ResetToNormalNow();
    virtual void ShowState(VisualState state, bool instant);
    // May return null, which Slider does for left and right when it is horizontal and navigation
    // is automatic.
    virtual Selectable* NeighbourLeft();
    virtual Selectable* NeighbourRight();
    virtual Selectable* NeighbourUp();
    virtual Selectable* NeighbourDown();

    void TakeSelection();
    Selectable* FindNeighbour(Vector3 direction);
    static Vector3 EdgePointInDirection(RectTransform* rect, Vector2 direction);
    void MoveSelectionTo(AxisEventInfo* eventData, Selectable* target);
    void ApplyState(bool instant);
    void RefreshState(EventDataBase* eventData);
    void RecomputeState(EventDataBase* eventData);
    bool ComputePressed();
    // Kept for callers that still pass an event; the argument is ignored and the call goes to the
    // overload without one.
    [[deprecated("Is Pressed no longer requires eventData")]] bool ComputePressed(EventDataBase*) { return ComputePressed(); }
    bool ComputeHighlighted(EventDataBase* eventData);
    void TintTarget(Color color, bool instant);
    void SwapSprite(Sprite* sprite);
    void FireTrigger(dorvan::String* name);
    void RefreshGroupPermission();

    void HandleMove(AxisEventInfo* eventData) override;
    void HandlePointerDown(PointerEventInfo* eventData) override;
    void HandlePointerUp(PointerEventInfo* eventData) override;
    void HandlePointerEnter(PointerEventInfo* eventData) override;
    void HandlePointerExit(PointerEventInfo* eventData) override;
    void HandleSelect(EventDataBase* eventData) override;
    void HandleDeselect(EventDataBase* eventData) override;

    void Awake() override;
    // Slider and Toggle call this before their own enabling work, and call OnDisable after their
    // own clean-up.
    void OnEnable() override;
    void OnDisable() override;
    void OnCanvasGroupChanged() override { RefreshGroupPermission(); }
    // Passes false for instant, so an animated property change asks for the ordinary transition
    // instead of a jump.
    void OnDidApplyAnimationProperties() override { ApplyState(false); }
};
}  // namespace VornaEngine::UI
