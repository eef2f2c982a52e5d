/*
 * Keeps on/off state and passes changes on to sprites, listeners, animations, other components and
 * stored preferences. UIToggle::Set does the work: it switches off the rest of the group, stores
 * the state, updates the sprite, then runs onChange with s_Current pointing at the toggle. The
 * toggled-component, toggled-object and saved-option classes subscribe to onChange and read the
 * new value from s_Current, so their handlers depend on a running notification. Until Start has
 * run in play mode, a toggle merely records its starting state. The volume class follows the same
 * pattern with a slider and UIProgress::current.
 */
#include "Scripts/Kit/Interaction/UIToggle.h"

#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Engine/Application/Application.h"
#include "Scripts/Engine/Prefs/PlayerPrefs.h"
#include "Scripts/Engine/Records/Attributes.h"
#include "Scripts/Kit/Elements/UIElement.h"
#include "Scripts/Kit/Interaction/UIPopupList.h"
#include "Scripts/Kit/Interaction/UIProgress.h"
#include "Scripts/Kit/KitAssembly.h"
#include "Scripts/Kit/Tools/KiruTools.h"
#include "Scripts/Kit/Tween/ActiveAnimation.h"
#include "Scripts/Kit/Tween/TweenColor.h"

#include <type_traits>

namespace Kiru
{
namespace
{
using ToggleObject = VornaEngine::Object;
// Duration handed to TweenAlpha::Begin when a live toggle fades its sprite instead of switching it
// at once.
constexpr float kToggleSpriteFade = 0.15f;
}  // namespace

BufferList<UIToggle*>* UIToggle::s_List = nullptr;
// While this is set, Set skips the notification of whichever toggle it changes, so toggle handlers
// do not nest.
UIToggle* UIToggle::s_Current = nullptr;

void UIToggle::Ctor()
{
    VornaEngine::ScriptBehaviour::Ctor();
    onChange = dorvan::New<EventDelegate::EntryList>();
    functionName = dorvan::NewStringUtf8(kDefaultFunctionName);
    m_IsActive = true;
    // The list exists once the class is in use, also for managed readers before any toggle is enabled.
    GetList();
}

BufferList<UIToggle*>* UIToggle::GetList()
{
    if (s_List == nullptr)
        s_List = BufferList<UIToggle*>::New();
    return s_List;
}

bool UIToggle::GetValue()
{
    // Until Start has run in play mode, m_IsActive need not match the configured starting state,
    // so that one is reported.
    return m_Started ? m_IsActive : startsActive;
}

void UIToggle::SetValue(bool state)
{
    // A started group member refuses false unless optionCanBeNone is set, so OnClick on the active
    // radio button leaves it on; it goes off when another member is set. Set itself has no such
    // check.
    if (!m_Started)
        startsActive = state;
    else if (group == 0 || state || optionCanBeNone)
        Set(state);
}

// Sees only enabled toggles, as OnDisable takes the others off the list. Group 0 finds the first
// active toggle that belongs to no group; the result is null when nothing matches.
UIToggle* UIToggle::GetActiveToggle(int32_t groupNumber)
{
    BufferList<UIToggle*>* list = GetList();
    for (int32_t i = 0; i < list->count; ++i)
    {
        UIToggle* toggle = (*list)[i];
        if (ToggleObject::IsAlive(toggle) && toggle->group == groupNumber && toggle->m_IsActive)
            return toggle;
    }
    return nullptr;
}

void UIToggle::Set(bool state)
{
    // No group exclusion, notification or animation here: in play mode, Start later sends the
    // starting state through the full path.
    if (!m_Started)
    {
        m_IsActive = state;
        startsActive = state;
        if (ToggleObject::IsAlive(activeSprite))
            activeSprite->SetAlpha(state ? 1.0f : 0.0f);
        return;
    }
    // Thanks to this return, a restarted group walk passes over started members that are already
    // off without notifying them again.
    if (state == m_IsActive)
        return;
    if (group != 0 && state)
    {
        // Switching the others off may enable or disable toggles; a change of the list starts the walk over.
        BufferList<UIToggle*>* list = GetList();
        int32_t n = list->count;
        for (int32_t i = 0; i < n;)
        {
            UIToggle* other = (*list)[i];
            // Set is called directly, because SetValue would refuse false for a started group
            // member. A member switched off sends its own notification, unless one is already
            // running, before this toggle turns on.
            if (other != this && ToggleObject::IsAlive(other) && other->group == group)
                other->Set(false);
            if (list->count != n)
            {
                n = list->count;
                i = 0;
            }
            else
            {
                ++i;
            }
        }
    }
    m_IsActive = state;
    // A disabled or inactive toggle gets its end state at once instead of a tween.
    const bool live = GetEnabled() && KiruTools::GetActive(this);
    if (ToggleObject::IsAlive(activeSprite))
    {
        if (!instantTween && live)
            TweenAlpha::Begin(activeSprite->GetGameObject(), kToggleSpriteFade, state ? 1.0f : 0.0f);
        else
            activeSprite->SetAlpha(state ? 1.0f : 0.0f);
    }
    // s_Current is already set when a handler changes a toggle; state, sprite and animation still
    // follow then, and only the notification is dropped.
    if (s_Current == nullptr)
    {
        UIToggle* remembered = s_Current;
        s_Current = this;
        // Resets s_Current when the block ends, also if a handler throws; a pointer left behind
        // would silence later notifications.
        struct Restore
        {
            UIToggle* value;
            ~Restore() { UIToggle::s_Current = value; }
        } restore{remembered};
        if (EventDelegate::IsValid(onChange))
            EventDelegate::Execute(onChange);
        else if (ToggleObject::IsAlive(eventReceiver) && !dorvan::IsNullOrEmpty(functionName))
            eventReceiver->SendMessage(functionName, dorvan::BoxValue(m_IsActive), VornaEngine::SendMessageOptions::DontRequireReceiver);
    }
    if (ToggleObject::IsAlive(activeAnimation))
    {
        ActiveAnimation* driver = ActiveAnimation::Play(activeAnimation, nullptr, state ? Direction::Forward : Direction::Backward,
                                                        EnableCondition::IgnoreInactive, DisableCondition::KeepActive);
        if (driver != nullptr && (instantTween || !live))
            driver->Finish();
    }
}

void UIToggle::OnClick()
{
    if (GetEnabled())
        SetValue(!GetValue());
}

void UIToggle::OnEnable()
{
    GetList()->Add(this);
}

void UIToggle::OnDisable()
{
    GetList()->Remove(this);
}

void UIToggle::Start()
{
    // The legacy flag can only turn the starting state on, and it is cleared so that it acts once.
    if (legacyStartsActive)
    {
        legacyStartsActive = false;
        startsActive = true;
    }
    if (VornaEngine::Application::GetIsPlaying())
    {
        // Set returns early when the state is unchanged, so m_IsActive is first made the opposite:
        // with startsActive true it becomes false, and Set(true) then applies the sprite,
        // notification and animation.
        m_IsActive = !startsActive;
        m_Started = true;
        const bool instant = instantTween;
        // The initial state shows without a fade; the configured setting is put back afterwards.
        instantTween = true;
        Set(startsActive);
        instantTween = instant;
        return;
    }
    // Outside play mode the legacy references move to the current fields, unless those are already
    // filled. m_Started is not set on this path, so SetValue keeps editing startsActive.
    if (ToggleObject::IsAlive(legacySprite) && !ToggleObject::IsAlive(activeSprite))
    {
        activeSprite = legacySprite;
        legacySprite = nullptr;
    }
    if (ToggleObject::IsAlive(legacyAnimation) && !ToggleObject::IsAlive(activeAnimation))
    {
        activeAnimation = legacyAnimation;
        legacyAnimation = nullptr;
    }
    if (EventDelegate::IsValid(onChange))
    {
        eventReceiver = nullptr;
        functionName = nullptr;
    }
}

// ---- toggled components and objects ----

namespace
{
// UIToggledComponents and UIToggledObjects differ only in what their lists hold.
template<class Owner>
void ToggledListsCreate(Owner* owner)
{
    using List = std::remove_pointer_t<decltype(owner->activate)>;
    owner->activate = List::New();
    owner->deactivate = List::New();
}

// A single target becomes the one entry of its list, unless the lists were filled already; then the owner
// follows the toggle on its object.
template<class Owner>
void ToggledListsAwake(Owner* owner)
{
    if (ToggleObject::IsAlive(owner->target))
    {
        // With both lists empty, inverse picks the list: false puts the target in activate, true
        // in deactivate. Otherwise the lists win and target is cleared.
        if (owner->activate->Count() == 0 && owner->deactivate->Count() == 0)
            (owner->inverse ? owner->deactivate : owner->activate)->Add(owner->target);
        else
            owner->target = nullptr;
    }
    UIToggle* toggle = owner->template GetComponent<UIToggle>();
    // The toggle must sit on the same object; without one the null check fails.
    EventDelegate::Add(dorvan::NullCheck(toggle)->onChange, EventDelegate::Callback::Bind<&Owner::Toggle>(owner));
}

// Calls apply(entry, true) for each entry to activate, then apply(entry, false) for each one to deactivate.
template<class Owner, class Apply>
void ToggledListsApply(Owner* owner, Apply&& apply)
{
    for (int32_t i = 0; i < owner->activate->Count(); ++i)
        apply((*owner->activate)[i], true);
    for (int32_t i = 0; i < owner->deactivate->Count(); ++i)
        apply((*owner->deactivate)[i], false);
}
}  // namespace

void UIToggledComponents::Ctor()
{
    VornaEngine::ScriptBehaviour::Ctor();
    ToggledListsCreate(this);
}

void UIToggledComponents::Awake()
{
    ToggledListsAwake(this);
}

void UIToggledComponents::Toggle()
{
    if (!GetEnabled())
        return;
    ToggledListsApply(this, [](VornaEngine::ScriptBehaviour* component, bool activate) {
        // When the toggle is on, activate entries compare true == true and deactivate entries true
        // == false, so the first are enabled and the others disabled; off reverses both. A null
        // entry fails the null check.
        dorvan::NullCheck(component)->SetEnabled(dorvan::NullCheck(UIToggle::s_Current)->GetValue() == activate);
    });
}

void UIToggledObjects::Ctor()
{
    VornaEngine::ScriptBehaviour::Ctor();
    ToggledListsCreate(this);
}

void UIToggledObjects::Awake()
{
    ToggledListsAwake(this);
}

void UIToggledObjects::Toggle()
{
    // Read once before the objects change, and ahead of the enabled check, so a call outside a
    // toggle's notification fails the null check even when this component is disabled.
    const bool value = dorvan::NullCheck(UIToggle::s_Current)->GetValue();
    if (!GetEnabled())
        return;
    ToggledListsApply(this, [this, value](VornaEngine::GameObject* go, bool activate) { Set(go, value == activate); });
}

void UIToggledObjects::Set(VornaEngine::GameObject* go, bool state)
{
    if (ToggleObject::IsAlive(go))
        KiruTools::SetActive(go, state);
}

// ---- saved option ----

dorvan::String* UISavedOption::GetKey()
{
    if (!dorvan::IsNullOrEmpty(keyName))
        return keyName;
    // An object named Music without a keyName is stored under KiruOption:Music; two such objects
    // with the same name share one entry.
    return dorvan::Concat(dorvan::NewStringUtf8(kKeyPrefix), GetGameObject()->GetName());
}

void UISavedOption::Awake()
{
    m_List = GetComponent<UIPopupList>();
    m_Check = GetComponent<UIToggle>();
}

// Restores by what sits on the object: a popup list comes first, then a toggle, and with neither
// the key holds the name of the chosen child toggle's object.
void UISavedOption::OnEnable()
{
    if (ToggleObject::IsAlive(m_List))
        EventDelegate::Add(m_List->onChange, EventDelegate::Callback::Bind<&UISavedOption::SaveSelection>(this));
    if (ToggleObject::IsAlive(m_Check))
        EventDelegate::Add(m_Check->onChange, EventDelegate::Callback::Bind<&UISavedOption::SaveState>(this));
    if (ToggleObject::IsAlive(m_List))
    {
        dorvan::String* saved = VornaEngine::PlayerPrefs::GetString(GetKey());
        if (!dorvan::IsNullOrEmpty(saved))
            m_List->SetValue(saved);
        return;
    }
    if (ToggleObject::IsAlive(m_Check))
    {
        // Without a saved value the default 1 switches the toggle on. A toggle that has not
        // started takes the value as startsActive, and Start applies it.
        m_Check->SetValue(VornaEngine::PlayerPrefs::GetInt(GetKey(), 1) != 0);
        return;
    }
    dorvan::String* saved = VornaEngine::PlayerPrefs::GetString(GetKey());
    // Only a child whose name matches is set on. A started group member without optionCanBeNone
    // ignores the false and goes off through the matching toggle's Set(true).
    if (dorvan::Array<UIToggle*>* toggles = GetGameObject()->GetComponentsInChildren<UIToggle>(true))
        for (size_t i = 0; i < toggles->Length(); ++i)
            (*toggles)[i]->SetValue(dorvan::CompareOrdinal((*toggles)[i]->GetGameObject()->GetName(), saved) == 0);
}

void UISavedOption::OnDisable()
{
    if (ToggleObject::IsAlive(m_List))
        EventDelegate::Remove(m_List->onChange, EventDelegate::Callback::Bind<&UISavedOption::SaveSelection>(this));
    if (ToggleObject::IsAlive(m_Check))
        EventDelegate::Remove(m_Check->onChange, EventDelegate::Callback::Bind<&UISavedOption::SaveState>(this));
    // Popup lists and single toggles are saved as they change, so only the group case is written
    // here.
    if (ToggleObject::IsAlive(m_List) || ToggleObject::IsAlive(m_Check))
        return;
    // The first active toggle wins; with none on, the name saved earlier stays.
    if (dorvan::Array<UIToggle*>* toggles = GetGameObject()->GetComponentsInChildren<UIToggle>(true))
        for (size_t i = 0; i < toggles->Length(); ++i)
            if ((*toggles)[i]->GetValue())
            {
                VornaEngine::PlayerPrefs::SetString(GetKey(), (*toggles)[i]->GetGameObject()->GetName());
                return;
            }
}

void UISavedOption::SaveSelection()
{
    VornaEngine::PlayerPrefs::SetString(GetKey(), dorvan::NullCheck(UIPopupList::s_Current)->GetValue());
}

void UISavedOption::SaveState()
{
    // 1 for on and 0 for off, matching the != 0 test in OnEnable.
    VornaEngine::PlayerPrefs::SetInt(GetKey(), dorvan::NullCheck(UIToggle::s_Current)->GetValue() ? 1 : 0);
}

// ---- sound volume ----

void UISoundVolume::Awake()
{
    m_Slider = GetComponent<UISlider>();
    // The slider takes the current volume before OnChange is subscribed, so this first value is
    // not written back.
    dorvan::NullCheck(m_Slider)->SetValue(KiruTools::GetSoundVolume());
    EventDelegate::Add(m_Slider->onChange, EventDelegate::Callback::Bind<&UISoundVolume::OnChange>(this));
}

void UISoundVolume::OnChange()
{
    KiruTools::SetSoundVolume(dorvan::NullCheck(UIProgress::current)->GetValue());
}

DORVAN_DEFINE_CLASS(UIToggle, "", "UIToggle", kKitAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Field("group", &UIToggle::group);
    c.Field("activeSprite", &UIToggle::activeSprite);
    c.Field("activeAnimation", &UIToggle::activeAnimation);
    c.Field("startsActive", &UIToggle::startsActive);
    c.Field("instantTween", &UIToggle::instantTween);
    c.Field("optionCanBeNone", &UIToggle::optionCanBeNone);
    c.Field("onChange", &UIToggle::onChange);
    c.Field("legacySprite", &UIToggle::legacySprite).Attribute<VornaEngine::HideInInspector>();
    c.Field("legacyAnimation", &UIToggle::legacyAnimation).Attribute<VornaEngine::HideInInspector>();
    c.Field("eventReceiver", &UIToggle::eventReceiver).Attribute<VornaEngine::HideInInspector>();
    c.Field("functionName", &UIToggle::functionName).Attribute<VornaEngine::HideInInspector>();
    c.Field("legacyStartsActive", &UIToggle::legacyStartsActive).Attribute<VornaEngine::HideInInspector>();
    // Not serialized: startsActive is the saved setting, and Start derives the running state from
    // it.
    c.Field("isActive", &UIToggle::m_IsActive, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("started", &UIToggle::m_Started, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.StaticField("list", &UIToggle::s_List);
    c.StaticField("current", &UIToggle::s_Current);
    c.Constructor<&UIToggle::Ctor>();
    c.Method<&UIToggle::GetValue>("get_value");
    c.Method<&UIToggle::SetValue>("set_value");
    // isChecked is a second property name for the same accessors as value.
    c.Method<&UIToggle::GetValue>("get_isChecked");
    c.Method<&UIToggle::SetValue>("set_isChecked");
    c.Method<&UIToggle::Set>("Set");
    c.Method<&UIToggle::GetActiveToggle>("GetActiveToggle");
    c.Method<&UIToggle::OnClick>("OnClicked", dorvan::kMethodPrivate);
    c.Method<&UIToggle::OnEnable>("OnEnable", dorvan::kMethodPrivate);
    c.Method<&UIToggle::OnDisable>("OnDisable", dorvan::kMethodPrivate);
    c.Method<&UIToggle::Start>("Start", dorvan::kMethodPrivate);
}

DORVAN_DEFINE_CLASS(UIToggledComponents, "", "UIToggledComponents", kKitAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Field("activate", &UIToggledComponents::activate);
    c.Field("deactivate", &UIToggledComponents::deactivate);
    c.Field("target", &UIToggledComponents::target).Attribute<VornaEngine::HideInInspector>();
    c.Field("inverse", &UIToggledComponents::inverse).Attribute<VornaEngine::HideInInspector>();
    c.Constructor<&UIToggledComponents::Ctor>();
    c.Method<&UIToggledComponents::Awake>("Awake", dorvan::kMethodPrivate);
    c.Method<&UIToggledComponents::Toggle>("Toggle");
}

DORVAN_DEFINE_CLASS(UIToggledObjects, "", "UIToggledObjects", kKitAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Field("activate", &UIToggledObjects::activate);
    c.Field("deactivate", &UIToggledObjects::deactivate);
    c.Field("target", &UIToggledObjects::target).Attribute<VornaEngine::HideInInspector>();
    c.Field("inverse", &UIToggledObjects::inverse).Attribute<VornaEngine::HideInInspector>();
    c.Constructor<&UIToggledObjects::Ctor>();
    c.Method<&UIToggledObjects::Awake>("Awake", dorvan::kMethodPrivate);
    c.Method<&UIToggledObjects::Toggle>("Toggle");
    c.Method<&UIToggledObjects::Set>("Set");
}

DORVAN_DEFINE_CLASS(UISavedOption, "", "UISavedOption", kKitAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Field("keyName", &UISavedOption::keyName);
    c.Field("list", &UISavedOption::m_List, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("toggle", &UISavedOption::m_Check, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Method<&UISavedOption::GetKey>("get_key");
    c.Method<&UISavedOption::Awake>("Awake", dorvan::kMethodPrivate);
    c.Method<&UISavedOption::OnEnable>("OnEnable", dorvan::kMethodPrivate);
    c.Method<&UISavedOption::OnDisable>("OnDisable", dorvan::kMethodPrivate);
    c.Method<&UISavedOption::SaveSelection>("SaveSelection");
    c.Method<&UISavedOption::SaveState>("SaveState");
}
DORVAN_DEFINE_CLASS(UISoundVolume, "", "UISoundVolume", kKitAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Field("slider", &UISoundVolume::m_Slider, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Method<&UISoundVolume::Awake>("Awake", dorvan::kMethodPrivate);
    c.Method<&UISoundVolume::OnChange>("OnChange");
}
}  // namespace Kiru
