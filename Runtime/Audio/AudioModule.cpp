#include "Runtime/Audio/AudioModule.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioLowPassFilter.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/AudioSourceBindings.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Scripting/EngineInternalCalls.h"

namespace
{
AudioModule gModule;

void RegisterAudioBehaviourClass() { AudioBehaviour::RegisterClass(); }
void RegisterAudioFilterClass() { AudioFilter::RegisterClass(); }
}

void RegisterAudioClasses()
{
    AudioManager::AddToClassRegistry();
    AudioListener::AddToClassRegistry();
    AudioSource::AddToClassRegistry();
    AudioClip::AddToClassRegistry();
    RegisterClassCallbacks(AudioBehaviour::kClassID, &RegisterAudioBehaviourClass, nullptr, nullptr, nullptr);
    AudioLowPassFilter::AddToClassRegistry();
    RegisterClassCallbacks(AudioFilter::kClassID, &RegisterAudioFilterClass, nullptr, nullptr, nullptr);
}

void AudioModule::Register()
{
    AddModuleClassRegistration(&RegisterAudioClasses);
    SetIAudio(&gModule);
}

void AudioModule::Unregister() { SetIAudio(nullptr); }

void InstallAudioModule()
{
    AudioModule::Register();
    AddModuleInternalCallRegistration(&RegisterAudioInternalCalls);
}

void AudioModule::SetPause(bool paused)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->SetPause(paused);
}

void AudioModule::FixedUpdate()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->FixedUpdate();
}

void AudioModule::Update()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->Update();
}

AudioClip* AudioModule::CreateAudioClipFromWWW(WWW&)
{
    ReportError("Audio clips cannot be made from a web request here.", __LINE__);
    return nullptr;
}

AudioClip* AudioModule::CreateAudioClipFromStreamSource(WWW&, bool, bool, int)
{
    ReportError("Audio clips cannot be streamed from a web request here.", __LINE__);
    return nullptr;
}

bool AudioModule::IsAudioFormatSupported(int audioType)
{
    return audioType != audio::kSoundTypeUnknown && audioType != audio::kSoundTypeOggVorbis;
}

void AudioModule::SetDSPBypass(audio::DSP* dsp, bool bypass)
{
    if (dsp != nullptr)
        dsp->SetBypass(bypass);
}

void AudioModule::ApplyAudioManagerSettings()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->PostLoad(0);
}
