/*
 * Plays one clip as a one-shot effect when the component starts, leaving the sound switch and the
 * clip lookup to the sound manager.
 */
#include "Scripts/Game/Sound/MusicStarter.h"

#include "Scripts/Engine/Prefs/PlayerPrefs.h"
#include "Scripts/Game/GameAssembly.h"
#include "Scripts/Game/GameLiterals.h"
#include "Scripts/Game/Sound/SoundManager.h"

namespace FarmGame
{
void MusicStarter::Ctor()
{
    ScriptBehaviour::Ctor();
    clipName = dorvan::NewStringUtf8(Literals::kChimeClip);
}

void MusicStarter::Start()
{
    if (!GetEnabled())
        return;
    const float volume = VornaEngine::PlayerPrefs::GetFloat(dorvan::NewStringUtf8(Literals::kEffectVolumeKey));
    // SoundManager::Awake must have set Instance by now, and LoadClips must have entered the clip,
    // or the lookup only logs a failure.
    dorvan::NullCheck(SoundManager::Instance)->PlayEffectAtVolume(clipName, volume);
}

DORVAN_DEFINE_CLASS(MusicStarter, "", "MusicStarter", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&MusicStarter::Ctor>();
    c.Field("clipName", &MusicStarter::clipName);
    c.Method<&MusicStarter::Start>("Start");
}
}  // namespace FarmGame
