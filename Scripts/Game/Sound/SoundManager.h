#pragma once

// The game's one owner of sound: a table of its clips by name, one-shot effects through its own audio
// source, and loops and music each on a game object of their own (named after the clip, tagged as a
// loop or as music) so that a switch stops or restarts them all. Volumes come from the player
// preferences; the two switches start on at every start and are written to the preferences.

#include "Platform/Dorvan/CoreLibrary/Dictionary.h"
#include "Scripts/Engine/Objects/GameObject.h"

namespace VornaEngine
{
class AudioClip;
}

namespace FarmGame
{
class SoundManager : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(SoundManager)
public:
    static SoundManager* Instance;
    static dorvan::String* loopTag;
    static dorvan::String* musicTag;

    bool soundOn;
    bool musicOn;
    dorvan::Array<VornaEngine::AudioClip*>* clips;
    dorvan::Dictionary<dorvan::String*, VornaEngine::AudioClip*>* clipTable;

    void Ctor();
    static void StaticCtor();
    // The clips are entered by the slot field's start (LoadClips).
    void Awake() { Instance = this; }
    void Update() {}

    // A later clip of a name already entered replaces the earlier one.
    void LoadClips();
    void PlayEffect(dorvan::String* name);
    void PlayEffectAtVolume(dorvan::String* name, float volume);
    void PlayEffectAtMusicVolume(dorvan::String* name);
    void PlayLoop(dorvan::String* name, bool loop, float volume);
    void PlayMusic(dorvan::String* name, bool loop, float volume);
    void PlayEffectSafe(dorvan::String* name);
    void PlayLoopSafe(dorvan::String* name, bool loop, float volume);
    void PlayEffectAtMusicVolumeSafe(dorvan::String* name);
    void PlayMusicSafe(dorvan::String* name, bool loop, float volume);
    void StopLoop(dorvan::String* name);
    void StopMusic(dorvan::String* name);
    void SoundOff();
    void SoundOn();
    void MusicOff();
    void MusicOn();

    // The object names of a clip's loop and music.
    static dorvan::String* LoopObjectName(dorvan::String* name);
    static dorvan::String* MusicObjectName(dorvan::String* name);

private:
    void PlayOneShot(dorvan::String* name, float volume);
    void PlayOnObject(dorvan::String* name, bool loop, float volume, bool music);
    static void SwitchTagged(dorvan::String* tag, bool play);
    template<class Operation>
    static void Safely(dorvan::String* name, Operation operation);
};
}  // namespace FarmGame
