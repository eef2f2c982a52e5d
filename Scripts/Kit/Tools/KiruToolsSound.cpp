// KiruTools' interface sounds: the volume kept in the player preferences and one-shot plays through the
// scene's audio listener.

#include "Scripts/Engine/Audio/Audio.h"
#include "Scripts/Engine/Prefs/PlayerPrefs.h"
#include "Scripts/Engine/Rendering/Camera.h"
#include "Scripts/Kit/Tools/KiruTools.h"

namespace Kiru
{
using VornaEngine::Camera;
using EngineObject = VornaEngine::Object;

// Reads the preference on the first call, with 1.0 when nothing is stored, and answers from the
// cached value after that.
float KiruTools::GetSoundVolume()
{
    if (!s_SoundVolumeLoaded)
    {
        s_SoundVolumeLoaded = true;
        s_GlobalSoundVolume = VornaEngine::PlayerPrefs::GetFloat(dorvan::NewStringUtf8(kSoundVolumeKey), 1.0f);
    }
    return s_GlobalSoundVolume;
}

void KiruTools::SetSoundVolume(float volume)
{
    if (volume == s_GlobalSoundVolume)
        return;
    // Marking the value as loaded stops a later GetSoundVolume from replacing it with the stored
    // one.
    s_SoundVolumeLoaded = true;
    s_GlobalSoundVolume = volume;
    VornaEngine::PlayerPrefs::SetFloat(dorvan::NewStringUtf8(kSoundVolumeKey), volume);
}

// Scales the requested volume by the global one and plays nothing at 0.01 or below: 0.1 at a
// global 0.05 gives 0.005, so null is returned. Otherwise the caller gets the source that plays
// the clip.
VornaEngine::AudioSource* KiruTools::PlaySound(VornaEngine::AudioClip* clip, float volume, float pitch)
{
    volume *= GetSoundVolume();
    if (!EngineObject::IsAlive(clip) || !(volume > 0.01f))
        return nullptr;
    // The listener found last time is reused until it dies or goes inactive, which saves a scene
    // search for each sound.
    if (!EngineObject::IsAlive(s_AudioListener) || !GetActive(s_AudioListener))
    {
        s_AudioListener = nullptr;
        auto* listeners = EngineObject::FindObjectsOfType<VornaEngine::AudioListener>();
        if (listeners != nullptr)
            for (VornaEngine::AudioListener* listener : *listeners)
                if (GetActive(listener))
                {
                    s_AudioListener = listener;
                    break;
                }
    }
    if (!EngineObject::IsAlive(s_AudioListener))
    {
        // With no active listener, one is added to the main camera or, failing that, to the first
        // camera found.
        Camera* camera = Camera::GetMain();
        if (!EngineObject::IsAlive(camera))
        {
            auto* cameras = EngineObject::FindObjectsOfType<Camera>();
            camera = cameras != nullptr && cameras->Length() > 0 ? (*cameras)[0] : nullptr;
        }
        if (EngineObject::IsAlive(camera))
            s_AudioListener = camera->GetGameObject()->AddComponent<VornaEngine::AudioListener>();
    }
    // Tested again because a listener added just above has not been through the active check.
    if (EngineObject::IsAlive(s_AudioListener) && s_AudioListener->GetEnabled() &&
        s_AudioListener->GetGameObject()->GetActiveInHierarchy())
    {
        GameObject* holder = s_AudioListener->GetGameObject();
        auto* source = holder->GetComponent<VornaEngine::AudioSource>();
        if (!EngineObject::IsAlive(source))
            source = holder->AddComponent<VornaEngine::AudioSource>();
        source->SetPitch(pitch);
        source->PlayOneShot(clip, volume);
        return source;
    }
    return nullptr;
}
}  // namespace Kiru
