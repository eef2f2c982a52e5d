/*
 * Connects the engine's audio interface to the audio classes: Register enters two hooks in the
 * module table and installs one static object as the interface. Pause, update, fixed-step and
 * settings calls look up the AudioManager each time and do nothing while there is none. The two
 * clip factories make an empty clip, fill it and destroy it again if filling fails, so a caller
 * gets either a filled clip or null. Custom filter calls forward to the filter object and answer
 * null for a null filter or behaviour.
 */
#include "Runtime/Audio/AudioModule.h"

#include "Runtime/Audio/AudioCallChecks.h"
#include "Runtime/Audio/AudioChorusFilter.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioDistortionFilter.h"
#include "Runtime/Audio/AudioEchoFilter.h"
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioHighPassFilter.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioLowPassFilter.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioReverbFilter.h"
#include "Runtime/Audio/AudioReverbZone.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/AudioSourceBindings.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/WebRequests/WWW.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Video/BaseVideoTexture.h"
#include "Runtime/Video/WebCamTexture.h"

#include <string>

namespace
{
// Static storage keeps the pointer handed to SetIAudio valid until Unregister clears it.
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
    AudioReverbFilter::AddToClassRegistry();
    AudioHighPassFilter::AddToClassRegistry();
    AudioChorusFilter::AddToClassRegistry();
    AudioReverbZone::AddToClassRegistry();
    AudioEchoFilter::AddToClassRegistry();
    AudioLowPassFilter::AddToClassRegistry();
    AudioDistortionFilter::AddToClassRegistry();
    // The list is not in base-first order: AudioFilter is entered after AudioReverbFilter, which
    // names it as its base through RegisterClassAfterBase.
    RegisterClassCallbacks(AudioFilter::kClassID, &RegisterAudioFilterClass, nullptr, nullptr, nullptr);
    // The video texture classes come last.
    WebCamTexture::AddToClassRegistry();
}

namespace
{
void RegisterAudioManagedCalls()
{
    AddModuleInternalCalls(kAudioInternalCalls);
}
}  // namespace

void AudioModule::Register()
{
    RegisterModule({&RegisterAudioClasses, &RegisterAudioManagedCalls});
    SetIAudio(&gModule);
}

// Clears the interface pointer only; the entry that Register made in the module table is not
// removed here.
void AudioModule::Unregister() { SetIAudio(nullptr); }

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

void AudioModule::StopAllVideoTextures()
{
    BaseVideoTexture::StopVideoTextures();
}

void AudioModule::VideoTexturesEndFrame()
{
    BaseVideoTexture::UpdateVideoTextures();
}

void AudioModule::VideoTexturesOnLevelLoad()
{
    BaseVideoTexture::PauseVideoTextures();
}

namespace
{
AudioClip* ProduceAudioClip()
{
    // The downcast holds because the object is requested by AudioClip's own class ID; a null
    // result stays null, which both factories test.
    return static_cast<AudioClip*>(ProduceObject(AudioClip::kClassID, 0, kMemAudio, kCreateObjectDefault));
}

// The last path component of a URL, without its query or fragment.
std::string FileNameOfUrl(const std::string& url)
{
    // The cut comes before the slash search because a query may hold slashes itself:
    // "music/a.ogg?from=x/y" becomes "music/a.ogg", then "a.ogg". With neither mark, find_first_of
    // gives npos and substr keeps the whole string.
    const std::string path = url.substr(0, url.find_first_of("?#"));
    const size_t slash = path.rfind('/');
    // A path that ends in a slash gives an empty name.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
}

AudioClip* AudioModule::CreateAudioClipFromStreamSource(WWW& request)
{
    // Downloaded Ogg Vorbis data, kept compressed in memory: the clip owns a copy of the bytes.
    if (!request.IsDataComplete() || request.GetData() == nullptr || request.GetSize() <= 0)
    {
        ReportError("The audio clip cannot be made before its download is complete.", __LINE__);
        return nullptr;
    }
    AudioClip* clip = ProduceAudioClip();
    if (clip == nullptr)
        return nullptr;
    clip->SetName(FileNameOfUrl(request.GetUrl()).c_str());
    // The size is known to be above zero here, so the cast cannot turn a negative value into a
    // huge count. Type and format are fixed, so the bytes are taken as Ogg Vorbis whatever the
    // URL's extension says.
    if (!clip->SetAudioData(request.GetData(), size_t(request.GetSize()), false, false, AudioClip::kCompressedInMemory,
                            audio::kSoundTypeOggVorbis, audio::kFormatPCM16))
    {
        // No caller has seen the clip yet, so it has to be destroyed here or it would be left
        // behind.
        DestroySingleObject(clip);
        return nullptr;
    }
    return clip;
}

AudioClip* AudioModule::CreateAudioClipFromWWW(WWW& request, bool threeD, bool stream, int audioType)
{
    AudioClip* clip = ProduceAudioClip();
    if (clip == nullptr)
        return nullptr;
    clip->Set3D(threeD);
    // Unlike CreateAudioClipFromStreamSource, this path does not test whether the download is
    // complete, and it gives the clip no name.
    if (!clip->InitStream(&request, stream, false, audioType))
    {
        DestroySingleObject(clip);
        return nullptr;
    }
    return clip;
}

// The leading :: picks the free function; without it the call would find this method and recurse
// without end.
bool AudioModule::IsAudioFormatSupported(const std::string& url) { return ::IsAudioFormatSupported(url); }

audio::DSP* AudioModule::GetOrCreateCustomFilterDSP(AudioCustomFilter* filter)
{
    return filter != nullptr ? filter->GetOrCreateDSP() : nullptr;
}

AudioCustomFilter* AudioModule::CreateAudioCustomFilter(ScriptBehaviour* behaviour)
{
    // The caller owns the new filter and gives it back through DestroyAudioCustomFilter.
    return behaviour != nullptr ? new AudioCustomFilter(behaviour) : nullptr;
}

audio::DSP* AudioModule::GetCustomFilterDSP(AudioCustomFilter* filter)
{
    return filter != nullptr ? filter->GetDSP() : nullptr;
}

void AudioModule::DestroyAudioCustomFilter(AudioCustomFilter* filter) { delete filter; }

void AudioModule::SetDSPBypass(audio::DSP* dsp, bool bypass)
{
    if (dsp != nullptr)
        CheckAudioCall(dsp->SetBypass(bypass), "Bypassing or restoring a filter unit", 0);
}

void AudioModule::ApplyAudioManagerSettings()
{
    // Takes the same path as loading the manager, so a changed speaker mode restarts the audio
    // system and not just the volume is applied.
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->PostLoad(0);
}
