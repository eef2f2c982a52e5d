#include "Scripts/Kit/Tools/KiruTools.h"

#include "Scripts/Engine/Audio/Audio.h"
#include "Scripts/Kit/KitAssembly.h"

// KiruTools' statics and its class as the runtime sees it; the tools themselves are in the KiruTools*.cpp
// files of this folder, one subject each.

namespace Kiru
{
VornaEngine::AudioListener* KiruTools::s_AudioListener = nullptr;
bool KiruTools::s_SoundVolumeLoaded = false;
float KiruTools::s_GlobalSoundVolume = 1.0f;
dorvan::Array<VornaEngine::Vector3>* KiruTools::s_SharedSides = nullptr;

DORVAN_DEFINE_CLASS(KiruTools, "", "KiruTools", kKitAssemblyName, dorvan::Object)
{
    c.Flags(dorvan::kTypeAbstract | dorvan::kTypeSealed);
    c.StaticField("audioListener", &KiruTools::s_AudioListener, dorvan::kFieldPrivate);
    c.StaticField("soundVolumeLoaded", &KiruTools::s_SoundVolumeLoaded, dorvan::kFieldPrivate);
    c.StaticField("globalSoundVolume", &KiruTools::s_GlobalSoundVolume, dorvan::kFieldPrivate);
    c.StaticField("sharedSides", &KiruTools::s_SharedSides, dorvan::kFieldPrivate);
    c.Method<&KiruTools::GetSoundVolume>("get_soundVolume");
    c.Method<&KiruTools::SetSoundVolume>("set_soundVolume");
    c.Method<&KiruTools::PlaySound>("PlaySound");
    c.Method<&KiruTools::Save>("Save");
    c.Method<&KiruTools::Load>("Load");
    c.Method<&KiruTools::RandomRange>("RandomRange");
    c.Method<&KiruTools::GetClipboard>("get_clipboard");
    c.Method<&KiruTools::SetClipboard>("set_clipboard");
}
}  // namespace Kiru
