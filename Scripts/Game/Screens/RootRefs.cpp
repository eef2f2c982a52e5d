/*
 * Collects the interface root objects in Awake, then uses Start to play the main music and call
 * the main view's hook.
 */
#include "Scripts/Game/Screens/RootRefs.h"

#include "Scripts/Engine/Prefs/PlayerPrefs.h"
#include "Scripts/Game/GameAssembly.h"
#include "Scripts/Game/GameLiterals.h"
#include "Scripts/Game/Screens/ScreenLookup.h"
#include "Scripts/Game/Sound/SoundManager.h"

namespace FarmGame
{
RootRefs* RootRefs::Instance = nullptr;
void (*RootRefs::s_MainViewInit)() = nullptr;

void RootRefs::Awake()
{
    Instance = this;
    ownObject = GetGameObject();
    uiRoot = FindUiRoot();
    // Searched below uiRoot, so the root has to be found first.
    rootChild = FindChild(uiRoot, Literals::kRootChildName);
}

void RootRefs::Start()
{
    // Reads the key the settings panel saves; with nothing saved, the music plays at 1.0.
    const float volume = VornaEngine::PlayerPrefs::GetFloat(dorvan::NewStringUtf8(Literals::kMusicVolumeKey), 1.0f);
    // A missing sound manager raises here, and then the hook below is not called.
    dorvan::NullCheck(SoundManager::Instance)->PlayMusicSafe(dorvan::NewStringUtf8(Literals::kMainMusicClip), true, volume);
    if (s_MainViewInit != nullptr)
        s_MainViewInit();
}

DORVAN_DEFINE_CLASS(RootRefs, "", "RootRefs", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&RootRefs::Ctor>();
    c.StaticField("Instance", &RootRefs::Instance);
    c.Field("uiRoot", &RootRefs::uiRoot);
    c.Field("ownObject", &RootRefs::ownObject);
    c.Field("rootChild", &RootRefs::rootChild);
    c.Method<&RootRefs::Awake>("Awake");
    c.Method<&RootRefs::Start>("Start");
}
}  // namespace FarmGame
