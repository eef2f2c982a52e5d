/*
 * Switches a flag on and off, fades a checkmark to match, and lets a group keep its members
 * exclusive. Clicks and submits go through Flip to SetOn; a toggle that turns on notifies its
 * group, which calls SetOn(false) on the others. Toggles join the group's list when enabled and
 * leave it when disabled, so the group deals only with registered members. SetOn stores the flag
 * before it notifies the group, and the exclusion depends on that order.
 */
#include "Scripts/UI/Widgets/Toggle.h"

#include "Platform/Dorvan/CoreLibrary/Enumerator.h"
#include "Platform/Dorvan/Exceptions.h"
#include "Scripts/Engine/Records/Attributes.h"
#include "Scripts/Engine/UI/RectTransform.h"

namespace VornaEngine::UI
{
ToggleValueChangedEvent* ToggleValueChangedEvent::New()
{
    auto* event = dorvan::New<ToggleValueChangedEvent>();
    event->Ctor();
    return event;
}

void Toggle::Ctor()
{
    // Set by hand because Fade is 1 and not the zero value.
    m_ShowMode = ToggleShowMode::Fade;
    m_Changed = ToggleValueChangedEvent::New();
    Selectable::Ctor();
}

void Toggle::set_ownerGroup(ToggleGroup* value)
{
    m_OwnerGroup = value;
    JoinGroup(value, true);
    ShowState(true);
}

void Toggle::SetOn(bool value, bool notify)
{
    // Also stops the round of calls within a group, as members that are already off return here.
    if (value == StoredBool(m_On))
        return;
    // Stored before the group is told: when B turns on and A is then switched off, A's AnyOn check
    // finds B on and lets A stay off.
    m_On = value;
    if (m_OwnerGroup != nullptr && IsActive())
    {
        if (m_On)
            m_OwnerGroup->NotifyOn(this);
        else if (!m_OwnerGroup->AnyOn() && !m_OwnerGroup->allowNone())
        {
            // The last toggle on in a group that does not allow none cannot be turned off, so the
            // flag goes back.
            m_On = true;
            m_OwnerGroup->NotifyOn(this);
        }
    }
    ShowState(m_ShowMode == ToggleShowMode::Snap);
    // Reports the stored flag and not the argument: a refused switch-off tells listeners true.
    if (notify)
        m_Changed->Invoke(StoredBool(m_On));
}

// Shows the checkmark only, apart from the base's ShowState, which takes a visual state. Without a
// checkmark it does nothing.
void Toggle::ShowState(bool instant)
{
    if (m_Checkmark == nullptr)
        return;
    m_Checkmark->FadeAlpha(StoredBool(m_On) ? 1.0f : 0.0f, instant ? 0.0f : 0.1f, true);
}

void Toggle::Flip()
{
    if (!IsActive() || !CanInteract())
        return;
    SetOn(!StoredBool(m_On), true);
}

void Toggle::JoinGroup(ToggleGroup* group, bool store)
{
    // Kept because m_OwnerGroup may be overwritten below, and the last test needs to know whether
    // the group is new.
    ToggleGroup* old = m_OwnerGroup;
    if (m_OwnerGroup != nullptr)
        m_OwnerGroup->Unregister(this);
    // With store false the toggle keeps its group, so one that was disabled can join again when
    // enabled.
    if (store)
        m_OwnerGroup = group;
    // OnDisable also passes through here with the group still stored; the IsActive test is what
    // keeps the toggle from registering again.
    if (m_OwnerGroup != nullptr && IsActive())
        m_OwnerGroup->Register(this);
    // Joining a new group while on switches the other members off. OnEnable passes the group
    // already held, so enabling does not do this.
    if (group != nullptr && group != old && StoredBool(m_On) && IsActive())
        m_OwnerGroup->NotifyOn(this);
}

void Toggle::HandlePointerClick(PointerEventInfo* eventData)
{
    if (eventData->button != PointerButton::Left)
        return;
    Flip();
}

void Toggle::HandleSubmit(EventDataBase*)
{
    Flip();
}

void Toggle::OnEnable()
{
    Selectable::OnEnable();
    JoinGroup(m_OwnerGroup, false);
    // Shown at once, so an enabled toggle does not start by fading.
    ShowState(true);
}

void Toggle::OnDisable()
{
    JoinGroup(nullptr, false);
    Selectable::OnDisable();
}

void ToggleGroup::Ctor()
{
    m_Members = dorvan::List<Toggle*>::New();
    ScriptBehaviour::Ctor();
}

void ToggleGroup::Register(Toggle* toggle)
{
    // Keeps each toggle in the list once, so a single Remove is enough to take it out.
    if (!m_Members->Contains(toggle))
        m_Members->Add(toggle);
}

void ToggleGroup::Unregister(Toggle* toggle)
{
    m_Members->Remove(toggle);
}

// Raises an ArgumentException for null and for a toggle that has not registered; null is named as
// such in the message.
void ToggleGroup::CheckMember(Toggle* toggle)
{
    if (toggle == nullptr || !m_Members->Contains(toggle))
    {
        const std::string toggleName = toggle == nullptr ? "null" : dorvan::ToUtf8(toggle->ToString());
        const std::string message = "Toggle " + toggleName + " is not part of ToggleGroup " + dorvan::ToUtf8(ToString());
        dorvan::Raise<dorvan::ArgumentException>(message.c_str());
    }
}

void ToggleGroup::NotifyOn(Toggle* toggle)
{
    // Checked before the loop, so a stranger cannot switch the members off.
    CheckMember(toggle);
    for (int32_t i = 0; i < m_Members->Count(); ++i)
    {
        Toggle* member = (*m_Members)[i];
        if (VornaEngine::Object::CompareBaseObjects(member, toggle))
            continue;
        // Notifies, so each member that really turns off tells its own listeners.
        member->SetOn(false, true);
    }
}

// The search ends at the first member that is on; an empty group gives false.
bool ToggleGroup::AnyOn()
{
    for (int32_t i = 0; i < m_Members->Count(); ++i)
    {
        Toggle* member = (*m_Members)[i];
        if (member->switchedOn())
            return VornaEngine::Object::IsAlive(member);
    }
    return false;
}

// Nothing is searched here; each MoveNext looks for the next member that is on.
ToggleOnEnumerator* ToggleGroup::MembersOn()
{
    ToggleOnEnumerator* enumerator = dorvan::New<ToggleOnEnumerator>();
    enumerator->Ctor(this);
    return enumerator;
}

bool ToggleOnEnumerator::MoveNext()
{
    dorvan::List<Toggle*>* members = dorvan::NullCheck(m_Group)->m_Members;
    // The index moves before the test, so it has to start one before the first member. With off,
    // on, off, on, the calls stop at 1, then 3, then return false.
    while (++m_Index < members->Count())
    {
        if ((*members)[m_Index]->switchedOn())
        {
            m_Current = (*members)[m_Index];
            return true;
        }
    }
    // Pins the index at the end, so repeated calls do not push it ever higher: with four members
    // it goes from 4 to 5 and back to 4, still returning false.
    m_Index = members->Count();
    m_Current = nullptr;
    return false;
}

void ToggleGroup::SwitchAllOff()
{
    const bool allowed = StoredBool(m_AllowNone);
    // Without this, the last member on would put itself back on inside SetOn.
    m_AllowNone = true;
    for (int32_t i = 0; i < m_Members->Count(); ++i)
        (*m_Members)[i]->SetOn(false, true);
    // Puts back the group's own setting once all members have been switched off.
    m_AllowNone = allowed;
}

DORVAN_DEFINE_CLASS(ToggleValueChangedEvent, "VornaEngine.UI", "Toggle.ValueChangedEvent", kUIAssemblyName, SerializedEventOf<bool>)
{
    c.Flags(dorvan::kTypeSerializable);
    c.Constructor<&ToggleValueChangedEvent::Ctor>();
}

DORVAN_DEFINE_CLASS(Toggle, "VornaEngine.UI", "Toggle", kUIAssemblyName, Selectable)
{
    RequiresComponentAttribute::Declare(c.GetClass(), {RectTransform::StaticClass()});
    c.Implements<IPointerClickReceiver>();
    c.Implements<ISubmitReceiver>();
    c.Implements<IRebuildElement>();
    c.Field("m_ShowMode", &Toggle::m_ShowMode, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("m_Checkmark", &Toggle::m_Checkmark, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("m_OwnerGroup", &Toggle::m_OwnerGroup, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("m_Changed", &Toggle::m_Changed, dorvan::kFieldPrivate).Attribute<SerializeField>();
    // The former name lets data saved under m_IsActive load into this field.
    c.Field("m_On", &Toggle::m_On, dorvan::kFieldPrivate).Attribute<SerializeField>().FormerName("m_IsActive");
    c.Constructor<&Toggle::Ctor>();
    c.Method<&Toggle::HandlePointerClick>("HandlePointerClick", dorvan::kMethodVirtual);
    c.Method<&Toggle::HandleSubmit>("HandleSubmit", dorvan::kMethodVirtual);
}

DORVAN_DEFINE_CLASS(ToggleGroup, "VornaEngine.UI", "ToggleGroup", kUIAssemblyName, UiBehaviourBase)
{
    c.Field("m_AllowNone", &ToggleGroup::m_AllowNone, dorvan::kFieldPrivate).Attribute<SerializeField>();
    // Not marked for saving: the toggles fill the list again as they are enabled.
    c.Field("m_Members", &ToggleGroup::m_Members, dorvan::kFieldPrivate);
    c.Constructor<&ToggleGroup::Ctor>();
}

DORVAN_DEFINE_CLASS(ToggleOnEnumerator, "VornaEngine.UI", "ToggleGroup.ToggleOnEnumerator", kUIAssemblyName, dorvan::Object)
{
    c.Implements<dorvan::IEnumerator>();
    // The registered names drop the m_ prefix of the C++ fields, so a lookup by name must use
    // these.
    c.Field("group", &ToggleOnEnumerator::m_Group, dorvan::kFieldPrivate);
    c.Field("index", &ToggleOnEnumerator::m_Index, dorvan::kFieldPrivate);
    c.Field("current", &ToggleOnEnumerator::m_Current, dorvan::kFieldPrivate);
    c.Method<&ToggleOnEnumerator::MoveNext>("MoveNext", dorvan::kMethodVirtual);
    c.Method<&ToggleOnEnumerator::GetCurrent>("get_Current", dorvan::kMethodVirtual);
    c.Method<&ToggleOnEnumerator::Reset>("Reset", dorvan::kMethodVirtual);
}
}  // namespace VornaEngine::UI

DORVAN_DEFINE_ENUM(VornaEngine::UI::ToggleShowMode, "VornaEngine.UI", "Toggle.ShowMode", VornaEngine::UI::kUIAssemblyName)
{
    // Snap is the mode that SetOn treats as instant; Fade takes 0.1 s.
    c.Constant("Snap", 0, dorvan::kFieldPublic);
    c.Constant("Fade", 1, dorvan::kFieldPublic);
}
