#pragma once

// The on/off selectable: a click or a submit flips it, its check-mark graphic fades in or out, and its
// event is told the new state. Toggles of one toggle group keep at most one member on, and exactly one
// unless the group allows all of them off.

#include "Scripts/Engine/Events/SerializedEvent.h"
#include "Scripts/UI/Rendering/CanvasUpdateQueue.h"
#include "Scripts/UI/Widgets/Selectable.h"

namespace VornaEngine::UI
{
enum class ToggleShowMode : int32_t
{
    Snap = 0,
    Fade = 1,
};
}  // namespace VornaEngine::UI

DORVAN_DECLARE_ENUM(VornaEngine::UI::ToggleShowMode)

namespace VornaEngine::UI
{
class ToggleValueChangedEvent : public SerializedEventOf<bool>
{
    DORVAN_CLASS(ToggleValueChangedEvent)
public:
    static ToggleValueChangedEvent* New();
};

class ToggleGroup;

class Toggle : public Selectable, public IPointerClickReceiver, public ISubmitReceiver, public IRebuildElement
{
    DORVAN_CLASS(Toggle)
public:
    using ValueChangedEvent = ToggleValueChangedEvent;
    using ShowMode = ToggleShowMode;
    ToggleShowMode m_ShowMode;
    UiGraphic* m_Checkmark;
    ToggleGroup* m_OwnerGroup;
    ToggleValueChangedEvent* m_Changed;
    bool m_On;

    void Ctor();

    ToggleGroup* ownerGroup() const { return m_OwnerGroup; }
    void set_ownerGroup(ToggleGroup* value);
    bool switchedOn() const { return StoredBool(m_On); }
    void set_switchedOn(bool value) { SetOn(value, true); }
    void SetOn(bool value, bool notify);
    void SetOn(bool value) { SetOn(value, true); }
    // The checkmark shown for the current state, at once or as a fade.
    using Selectable::ShowState;
    void ShowState(bool instant);
    void Flip();
    void JoinGroup(ToggleGroup* group, bool store);

    void HandlePointerClick(PointerEventInfo* eventData) override;
    void HandleSubmit(EventDataBase* eventData) override;
    void OnEnable() override;
    void OnDisable() override;
    void Start() override { ShowState(true); }

    void Rebuild(RebuildStage) override {}
    Transform* GetTransform() override { return Component::GetTransform(); }
    bool IsDead() override { return !VornaEngine::Object::IsAlive(this); }
};

class ToggleGroup : public UiBehaviourBase
{
    DORVAN_CLASS(ToggleGroup)
public:
    bool m_AllowNone;
    dorvan::List<Toggle*>* m_Members;

    void Ctor();

    bool allowNone() const { return StoredBool(m_AllowNone); }
    void set_allowNone(bool value) { m_AllowNone = value; }
    void Register(Toggle* toggle);
    void Unregister(Toggle* toggle);
    void NotifyOn(Toggle* toggle);
    void CheckMember(Toggle* toggle);
    bool AnyOn();
    // The members that are on, in list order, read as the walk goes: a member switched on or off
    // meanwhile is seen as it is when the walk reaches it.
    class ToggleOnEnumerator* MembersOn();
    void SwitchAllOff();
};

class ToggleOnEnumerator : public dorvan::Object
{
    DORVAN_CLASS(ToggleOnEnumerator)
public:
    ToggleGroup* m_Group;
    int32_t m_Index;
    Toggle* m_Current;

    void Ctor(ToggleGroup* group)
    {
        m_Group = group;
        Reset();
    }
    bool MoveNext();
    dorvan::Object* GetCurrent() { return m_Current; }
    void Reset()
    {
        m_Index = -1;
        m_Current = nullptr;
    }
};
}  // namespace VornaEngine::UI
