/*
 * Connects two volume sliders with the saved preferences and the playing audio sources, and
 * handles leaving the game. A slider change calls its handler, which passes the value to
 * SettingsApply; that saves it and sets it on the objects with the matching tag. Start fills the
 * fields that Show and Hide use, so it must run before them. The volume getters and setters are
 * static and work without a panel.
 */
#include "Scripts/Engine/Application/Application.h"
#include "Scripts/Engine/Audio/Audio.h"
#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Engine/Prefs/PlayerPrefs.h"
#include "Scripts/Game/GameAssembly.h"
#include "Scripts/Game/GameLiterals.h"
#include "Scripts/Game/Screens/HubPanel.h"
#include "Scripts/Game/Screens/ScreenLookup.h"
#include "Scripts/Game/Screens/SettingsPanel.h"
#include "Scripts/Game/State/GameData.h"
#include "Scripts/Kit/Events/EventDelegate.h"
#include "Scripts/Kit/Interaction/UIProgress.h"
#include "Scripts/Network/Client/NetManager.h"

#include <algorithm>

namespace FarmGame
{
SettingsPanel* SettingsPanel::Instance = nullptr;

namespace
{
using SettingsClick = dorvan::DelegateOf<void(GameObject*)>;

// Reading a volume for the first time also saves it: a missing key is written as 1.0, so later
// readers of the same key find a value.
float SettingsVolume(const char* key)
{
    dorvan::String* name = dorvan::NewStringUtf8(key);
    if (VornaEngine::PlayerPrefs::HasKey(name))
        return VornaEngine::PlayerPrefs::GetFloat(name);
    VornaEngine::PlayerPrefs::SetFloat(name, 1.0f);
    return 1.0f;
}

void SettingsApply(const char* key, const char* tag, float volume)
{
    // The saved value is kept within 0 and 1, so 1.3 is stored as 1.0. Saving comes before the try
    // block, so the setting is kept even when updating the audio sources fails.
    VornaEngine::PlayerPrefs::SetFloat(dorvan::NewStringUtf8(key), std::clamp(volume, 0.0f, 1.0f));
    try
    {
        dorvan::Array<GameObject*>* objects = GameObject::FindGameObjectsWithTag(dorvan::NewStringUtf8(tag));
        // A null array counts as no objects. A tagged object without an audio source raises and
        // ends the loop, so the objects after it keep their old volume.
        for (size_t i = 0; objects != nullptr && i < objects->Length(); ++i)
            dorvan::NullCheck(objects->Data()[i]->GetComponent<VornaEngine::AudioSource>())->SetVolume(volume);
    }
    catch (const dorvan::ManagedThrow& thrown)
    {
        VornaEngine::Debug::Log(thrown.Get()->GetMessage());
    }
}

// Binds by name: the method and the field must be registered on the panel under exactly these
// strings.
void SettingsBindSlider(SettingsPanel* panel, Kiru::UIProgress* slider, const char* method, const char* field)
{
    Kiru::EventDelegate* entry = Kiru::EventDelegate::New(panel, dorvan::NewStringUtf8(method));
    dorvan::Array<Kiru::EventDelegateParameter*>* parameters = entry->GetParameters();
    // The first parameter is tied to the panel's slider field, which is how the handler receives
    // the slider it reads. A method without parameters is added as it is.
    if (parameters != nullptr && parameters->Length() > 0)
        parameters->Data()[0] = Kiru::EventDelegateParameter::New(panel, dorvan::NewStringUtf8(field));
    Kiru::EventDelegate::Add(dorvan::NullCheck(slider)->onChange, entry);
}
}  // namespace

void SettingsPanel::Start()
{
    namespace L = Literals;
    root = FindUnderUiRoot(L::kSettingsRootPath);
    window = FindChild(root, L::kSettingsWindowPath);
    effectSlider = dorvan::NullCheck(FindChild(root, L::kEffectSliderPath)->GetComponent<Kiru::UIProgress>());
    musicSlider = dorvan::NullCheck(FindChild(root, L::kMusicSliderPath)->GetComponent<Kiru::UIProgress>());
    SettingsBindSlider(this, musicSlider, "OnMusicSliderChanged", "musicSlider");
    SettingsBindSlider(this, effectSlider, "OnEffectSliderChanged", "effectSlider");
    // On a first run the getters store and return 1.0, so both sliders start at full.
    musicSlider->SetValue(GetMusicVolume());
    effectSlider->SetValue(GetEffectVolume());
    leaveButton = FindChild(root, L::kLeaveButtonPath);
    AddClickHandler(leaveButton, SettingsClick::Bind<&SettingsPanel::Leave>(this));
}

void SettingsPanel::Show()
{
    ShowWithTween(root, window);
}

void SettingsPanel::Hide()
{
    dorvan::NullCheck(root)->SetActive(false);
}

// RootRefs::Start reads the same key for the main music, so a volume set here also holds the next
// time that runs.
float SettingsPanel::GetMusicVolume()
{
    return SettingsVolume(Literals::kMusicVolumeKey);
}

float SettingsPanel::GetEffectVolume()
{
    return SettingsVolume(Literals::kEffectVolumeKey);
}

void SettingsPanel::SetMusicVolume(float volume)
{
    SettingsApply(Literals::kMusicVolumeKey, Literals::kMusicTag, volume);
}

// Reaches only objects with kLoopTag. MusicStarter reads the saved effect volume itself when it
// starts.
void SettingsPanel::SetEffectVolume(float volume)
{
    SettingsApply(Literals::kEffectVolumeKey, Literals::kLoopTag, volume);
}

void SettingsPanel::OnMusicSliderChanged(Kiru::UIProgress* slider)
{
    SetMusicVolume(dorvan::NullCheck(slider)->GetValue());
}

void SettingsPanel::OnEffectSliderChanged(Kiru::UIProgress* slider)
{
    SetEffectVolume(dorvan::NullCheck(slider)->GetValue());
}

// The order matters on failure: without a network manager the null check raises, and neither the
// level change nor GameData::Leave happens.
void SettingsPanel::Leave(GameObject*)
{
    VornaEngine::Debug::Log(dorvan::NewStringUtf8(Literals::kLeaveLog));
    dorvan::NullCheck(GameNet::NetManager::s_Instance)->Disconnect();
    VornaEngine::Application::LoadLevel(dorvan::NewStringUtf8(Literals::kStartupLevel));
    GameData::Leave();
}

DORVAN_DEFINE_CLASS(SettingsPanel, "", "SettingsPanel", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&SettingsPanel::Ctor>();
    c.StaticField("Instance", &SettingsPanel::Instance);
    c.Field("root", &SettingsPanel::root);
    c.Field("window", &SettingsPanel::window);
    c.Field("leaveButton", &SettingsPanel::leaveButton);
    c.Field("effectSlider", &SettingsPanel::effectSlider);
    c.Field("musicSlider", &SettingsPanel::musicSlider);
    c.Method<&SettingsPanel::Awake>("Awake");
    c.Method<&SettingsPanel::Start>("Start");
    c.Method<&SettingsPanel::Show>("Show");
    c.Method<&SettingsPanel::Hide>("Hide");
    c.Method<&SettingsPanel::GetMusicVolume>("GetMusicVolume");
    c.Method<&SettingsPanel::GetEffectVolume>("GetEffectVolume");
    c.Method<&SettingsPanel::SetMusicVolume>("SetMusicVolume");
    c.Method<&SettingsPanel::SetEffectVolume>("SetEffectVolume");
    c.Method<&SettingsPanel::OnMusicSliderChanged>("OnMusicSliderChanged");
    c.Method<&SettingsPanel::OnEffectSliderChanged>("OnEffectSliderChanged");
    c.Method<&SettingsPanel::Leave>("Leave");
}
}  // namespace FarmGame
