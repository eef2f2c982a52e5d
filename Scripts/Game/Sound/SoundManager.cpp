/*
 * Plays clips by name in two ways: short effects through the audio source beside this component,
 * and loops or music on an object per clip that can be found again by name or tag. LoadClips must
 * fill the table before a name can be played; a name not in it is logged, not raised. The play
 * methods end in PlayOneShot or PlayOnObject, and the Safe variants wrap them to log other managed
 * exceptions too. The two flags decide whether a new sound starts, while the switch methods also
 * act on objects already tagged.
 */
#include "Scripts/Game/Sound/SoundManager.h"

#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Engine/Audio/Audio.h"
#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Engine/Prefs/PlayerPrefs.h"
#include "Scripts/Game/GameAssembly.h"
#include "Scripts/Game/GameLiterals.h"

namespace FarmGame
{
using dorvan::String;
using VornaEngine::AudioClip;
using VornaEngine::AudioSource;
using VornaEngine::GameObject;

SoundManager* SoundManager::Instance = nullptr;
String* SoundManager::loopTag = nullptr;
String* SoundManager::musicTag = nullptr;

namespace
{
String* Text(const char* text)
{
    return dorvan::NewStringUtf8(text);
}

String* Joined(const char* prefix, String* name, const char* suffix)
{
    return dorvan::Concat(dorvan::Concat(Text(prefix), name), Text(suffix));
}

// Separates a clip name missing from the table, which the callers log, from other exceptions,
// which they throw on.
bool IsMissingKey(const dorvan::ManagedThrow& thrown)
{
    return dorvan::As<dorvan::KeyNotFoundException>(thrown.Get()) != nullptr;
}
}  // namespace

// The null tests keep the tags already made when another manager is constructed.
void SoundManager::StaticCtor()
{
    if (loopTag == nullptr)
        loopTag = Text(Literals::kLoopTag);
    if (musicTag == nullptr)
        musicTag = Text(Literals::kMusicTag);
}

void SoundManager::Ctor()
{
    ScriptBehaviour::Ctor();
    StaticCtor();
    soundOn = true;
    musicOn = true;
    clipTable = dorvan::Dictionary<String*, AudioClip*>::New();
}

// PlayOnObject names the object with this text and StopLoop searches for it, so both must build it
// here to agree.
String* SoundManager::LoopObjectName(String* name)
{
    return Joined(Literals::kLoopPrefix, name, Literals::kSoundNameSuffix);
}

String* SoundManager::MusicObjectName(String* name)
{
    return Joined(Literals::kMusicPrefix, name, Literals::kSoundNameSuffix);
}

void SoundManager::LoadClips()
{
    if (clips == nullptr)
        return;
    for (size_t i = 0; i < clips->Length(); ++i)
    {
        AudioClip* clip = clips->Data()[i];
        // The key is the clip's own name, which is therefore the name that callers pass to play
        // it. An empty slot in the array fails the null check and ends the loading there.
        dorvan::NullCheck(clipTable)->Set(dorvan::NullCheck(clip)->GetName(), clip);
    }
}

// Plays nothing and logs nothing while soundOn is false. This holds for every caller, so
// PlayEffectAtMusicVolume takes the music's volume but still obeys the sound switch, not musicOn.
void SoundManager::PlayOneShot(String* name, float volume)
{
    if (!soundOn)
        return;
    try
    {
        AudioClip* clip = dorvan::NullCheck(clipTable)->Get(name);
        dorvan::NullCheck(GetComponent<AudioSource>())->PlayOneShot(clip, volume);
    }
    catch (const dorvan::ManagedThrow& thrown)
    {
        // Only the missing key is handled here; the bare throw passes on the same exception for
        // anything else.
        if (!IsMissingKey(thrown))
            throw;
        VornaEngine::Debug::Log(Joined(Literals::kSoundFailurePrefix, name, Literals::kSoundFailureSuffix));
    }
}

void SoundManager::PlayEffect(String* name)
{
    // The volume is 1.0 while the preferences hold none.
    const float volume = VornaEngine::PlayerPrefs::GetFloat(Text(Literals::kEffectVolumeKey), 1.0f);
    PlayOneShot(name, volume);
}

void SoundManager::PlayEffectAtVolume(String* name, float volume)
{
    PlayOneShot(name, volume);
}

void SoundManager::PlayEffectAtMusicVolume(String* name)
{
    const float volume = VornaEngine::PlayerPrefs::GetFloat(Text(Literals::kMusicVolumeKey), 1.0f);
    PlayOneShot(name, volume);
}

// Keeps one object per clip and kind: an earlier object of the same name is destroyed first, so
// starting a clip again restarts it instead of layering a second copy.
void SoundManager::PlayOnObject(String* name, bool loop, float volume, bool music)
{
    String* objectName = music ? MusicObjectName(name) : LoopObjectName(name);
    GameObject* existing = GameObject::Find(objectName);
    if (VornaEngine::Object::IsAlive(existing))
        VornaEngine::Object::Destroy(existing);
    GameObject* made = GameObject::New(objectName);
    AudioSource* source = dorvan::NullCheck(made->AddComponent<AudioSource>());
    try
    {
        // The lookup comes before the tag is set, so after a missing key the new object remains
        // with neither clip nor tag, and the switches do not reach it.
        source->SetClip(dorvan::NullCheck(clipTable)->Get(name));
        if (music)
        {
            made->SetTag(musicTag);
            source->SetVolume(volume);
            source->SetLoop(loop);
        }
        else
        {
            source->SetVolume(volume);
            source->SetLoop(loop);
            made->SetTag(loopTag);
        }
        // The object is made even while its switch is off, with its source stopped, so that
        // SoundOn or MusicOn can later find it by tag and start it.
        if (music ? musicOn : soundOn)
            source->Play();
        else
            source->Stop();
    }
    catch (const dorvan::ManagedThrow& thrown)
    {
        if (!IsMissingKey(thrown))
            throw;
        VornaEngine::Debug::Log(Joined(Literals::kSoundFailurePrefix, name, Literals::kSoundFailureSuffix));
    }
}

void SoundManager::PlayLoop(String* name, bool loop, float volume)
{
    PlayOnObject(name, loop, volume, false);
}

void SoundManager::PlayMusic(String* name, bool loop, float volume)
{
    PlayOnObject(name, loop, volume, true);
}

// Logs any managed exception of the operation with its message. A missing clip does not get this
// far, as PlayOneShot and PlayOnObject have already logged it. The template can be defined in this
// source file because its uses, the four Safe methods, are here as well.
template<class Operation>
void SoundManager::Safely(String* name, Operation operation)
{
    try
    {
        operation();
    }
    catch (const dorvan::ManagedThrow& thrown)
    {
        dorvan::Exception* exception = thrown.Get();
        String* line = dorvan::Concat(Joined(Literals::kSoundSafeFailurePrefix, name, Literals::kSoundSafeFailureSeparator),
                                      exception != nullptr ? exception->GetMessage() : nullptr);
        VornaEngine::Debug::Log(line);
    }
}

void SoundManager::PlayEffectSafe(String* name)
{
    // Capturing by reference is enough, since Safely runs the lambda before it returns.
    Safely(name, [&] { PlayEffect(name); });
}

void SoundManager::PlayLoopSafe(String* name, bool loop, float volume)
{
    Safely(name, [&] { PlayLoop(name, loop, volume); });
}

void SoundManager::PlayEffectAtMusicVolumeSafe(String* name)
{
    Safely(name, [&] { PlayEffectAtMusicVolume(name); });
}

void SoundManager::PlayMusicSafe(String* name, bool loop, float volume)
{
    Safely(name, [&] { PlayMusic(name, loop, volume); });
}

void SoundManager::StopLoop(String* name)
{
    GameObject* found = GameObject::Find(LoopObjectName(name));
    if (VornaEngine::Object::IsAlive(found))
        VornaEngine::Object::Destroy(found);
}

// Uses DestroyImmediate where StopLoop uses Destroy, so the music object is gone when this
// returns.
void SoundManager::StopMusic(String* name)
{
    GameObject* found = GameObject::Find(MusicObjectName(name));
    if (VornaEngine::Object::IsAlive(found))
        VornaEngine::Object::DestroyImmediate(found);
}

// Leaves the objects in place and changes only their sources, so the opposite switch finds the
// same objects again. Each tagged object needs an audio source, or the null check ends the walk.
void SoundManager::SwitchTagged(String* tag, bool play)
{
    dorvan::Array<GameObject*>* tagged = GameObject::FindGameObjectsWithTag(tag);
    if (tagged == nullptr)
        return;
    for (size_t i = 0; i < tagged->Length(); ++i)
    {
        AudioSource* source = dorvan::NullCheck(tagged->Data()[i])->GetComponent<AudioSource>();
        if (play)
            dorvan::NullCheck(source)->Play();
        else
            dorvan::NullCheck(source)->Stop();
    }
}

// Stops the tagged loops; one-shot effects are not on tagged objects of their own, so soundOn
// keeps only new ones from starting.
void SoundManager::SoundOff()
{
    SwitchTagged(loopTag, false);
    VornaEngine::PlayerPrefs::SetInt(Text(Literals::kSoundSwitchKey), 0);
    soundOn = false;
}

// Starts the loops found by tag, including those PlayLoop made while the sound was off.
void SoundManager::SoundOn()
{
    SwitchTagged(loopTag, true);
    VornaEngine::PlayerPrefs::SetInt(Text(Literals::kSoundSwitchKey), 1);
    soundOn = true;
}

// Music has its own tag, preference key and flag, so loops and effects are unaffected.
void SoundManager::MusicOff()
{
    SwitchTagged(musicTag, false);
    VornaEngine::PlayerPrefs::SetInt(Text(Literals::kMusicSwitchKey), 0);
    musicOn = false;
}

void SoundManager::MusicOn()
{
    SwitchTagged(musicTag, true);
    VornaEngine::PlayerPrefs::SetInt(Text(Literals::kMusicSwitchKey), 1);
    musicOn = true;
}

DORVAN_DEFINE_CLASS(SoundManager, "", "SoundManager", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&SoundManager::Ctor>();
    c.StaticField("Instance", &SoundManager::Instance);
    c.StaticField("loopTag", &SoundManager::loopTag);
    c.StaticField("musicTag", &SoundManager::musicTag);
    c.Field("soundOn", &SoundManager::soundOn);
    c.Field("musicOn", &SoundManager::musicOn);
    c.Field("clips", &SoundManager::clips);
    c.Field("clipTable", &SoundManager::clipTable, dorvan::kFieldPrivate);
    c.Method<&SoundManager::Awake>("Awake");
    c.Method<&SoundManager::Update>("Update");
    c.Method<&SoundManager::LoadClips>("LoadClips");
    c.Method<&SoundManager::PlayEffect>("PlayEffect");
    c.Method<&SoundManager::PlayEffectAtVolume>("PlayEffectAtVolume");
    c.Method<&SoundManager::PlayEffectAtMusicVolume>("PlayEffectAtMusicVolume");
    c.Method<&SoundManager::PlayLoop>("PlayLoop");
    c.Method<&SoundManager::PlayMusic>("PlayMusic");
    c.Method<&SoundManager::PlayEffectSafe>("PlayEffectSafe");
    c.Method<&SoundManager::PlayLoopSafe>("PlayLoopSafe");
    c.Method<&SoundManager::PlayEffectAtMusicVolumeSafe>("PlayEffectAtMusicVolumeSafe");
    c.Method<&SoundManager::PlayMusicSafe>("PlayMusicSafe");
    c.Method<&SoundManager::StopLoop>("StopLoop");
    c.Method<&SoundManager::StopMusic>("StopMusic");
    c.Method<&SoundManager::SoundOff>("SoundOff");
    c.Method<&SoundManager::SoundOn>("SoundOn");
    c.Method<&SoundManager::MusicOff>("MusicOff");
    c.Method<&SoundManager::MusicOn>("MusicOn");
}
}  // namespace FarmGame
