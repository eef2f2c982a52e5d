#pragma once

// On/off state and stored choices: the toggle (radio buttons when grouped), the components and objects
// that follow a toggle, and the option kept in the player preferences. Main thread only, inside engine
// callbacks and the event camera's notifications.

#include "Scripts/Engine/Animation/Animation.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Kit/Events/EventDelegate.h"
#include "Scripts/Kit/Tools/BufferList.h"

namespace Kiru
{
class UIElement;
class UIPopupList;
class UISlider;

class UIToggle : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(UIToggle)
public:
    // The message sent to an older event receiver when no change entry is set.
    static constexpr const char* kDefaultFunctionName = "OnActivate";

    int32_t group;
    UIElement* activeSprite;
    VornaEngine::Animation* activeAnimation;
    bool startsActive;
    bool instantTween;
    bool optionCanBeNone;
    EventDelegate::EntryList* onChange;
    UIElement* legacySprite;
    VornaEngine::Animation* legacyAnimation;
    VornaEngine::GameObject* eventReceiver;
    dorvan::String* functionName;
    bool legacyStartsActive;
    bool m_IsActive;
    bool m_Started;

    // Every enabled toggle, in the order they were enabled.
    static BufferList<UIToggle*>* s_List;
    // The toggle whose change notification is running.
    static UIToggle* s_Current;

    void Ctor();
    static BufferList<UIToggle*>* GetList();

    bool GetValue();
    void SetValue(bool state);
    // Changes the state with all its effects: group exclusion, sprite, notification and animation.
    void Set(bool state);
    static UIToggle* GetActiveToggle(int32_t group);

    void OnClick();
    void OnEnable();
    void OnDisable();
    void Start();
};

// Enables and disables script components as the toggle on the same object changes.
class UIToggledComponents : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(UIToggledComponents)
public:
    dorvan::List<VornaEngine::ScriptBehaviour*>* activate;
    dorvan::List<VornaEngine::ScriptBehaviour*>* deactivate;
    VornaEngine::ScriptBehaviour* target;
    bool inverse;

    void Ctor();
    void Awake();
    void Toggle();
};

// Activates and deactivates game objects as the toggle on the same object changes.
class UIToggledObjects : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(UIToggledObjects)
public:
    dorvan::List<VornaEngine::GameObject*>* activate;
    dorvan::List<VornaEngine::GameObject*>* deactivate;
    VornaEngine::GameObject* target;
    bool inverse;

    void Ctor();
    void Awake();
    void Toggle();
    void Set(VornaEngine::GameObject* go, bool state);
};

// Keeps the choice of a popup list, a toggle or a group of child toggles in the player preferences.
class UISavedOption : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(UISavedOption)
public:
    // The key of an option without a key name: this prefix, then the object's name.
    static constexpr const char* kKeyPrefix = "KiruOption:";

    dorvan::String* keyName;
    UIPopupList* m_List;
    UIToggle* m_Check;

    dorvan::String* GetKey();
    void Awake();
    void OnEnable();
    void OnDisable();
    void SaveSelection();
    void SaveState();
};
// Binds the slider on its object to the kit's interface sound volume.
class UISoundVolume : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(UISoundVolume)
public:
    UISlider* m_Slider;

    void Awake();
    void OnChange();
};
}  // namespace Kiru
