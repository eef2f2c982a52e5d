/*
 * Builds the scene the kit's tests run in and the probe classes they observe. Probes and test
 * rectangles append a line to one shared call log, which tests read back to check what ran and in
 * what order. Touches come from a second shared list that stands behind the engine's touch calls
 * once those are registered. Both lists and the kit's class-wide state outlive a single test, so
 * set-up resets them. The environment and data folders are prepared before the base scene starts,
 * and the audio manager goes away before that scene is torn down.
 */
#include "tests/Scripts/Kit/KitTestScene.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Physics/PhysicsClasses.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Kit/Drawing/UIPanel.h"
#include "Scripts/Kit/Events/PropertyBinding.h"
#include "Scripts/Kit/Events/UIEventRelay.h"
#include "Scripts/Kit/Input/UICamera.h"
#include "Scripts/Kit/Tools/KiruTools.h"
#include "Scripts/Kit/UI/UIRootScaler.h"
#include "tests/Platform/Audio/AudioTestFiles.h"

#include "Platform/Host/AppContainer.h"
#include "Platform/Host/UserDefaults.h"

#include <cstdlib>

namespace kittest
{
namespace
{
int32_t ScriptedTouchCount()
{
    return static_cast<int32_t>(ScriptedTouches().size());
}

VornaEngine::Touch ScriptedTouch(int32_t index)
{
    // The checked access throws for an index past the end; a negative one becomes a huge unsigned
    // value and throws as well.
    return ScriptedTouches().at(static_cast<size_t>(index));
}
}  // namespace

std::vector<VornaEngine::Touch>& ScriptedTouches()
{
    // Built on first use and handed out by reference, so what a test adds is what the touch calls
    // report.
    static std::vector<VornaEngine::Touch> touches;
    return touches;
}

void RegisterScriptedTouches()
{
    // The casts drop the function types, so the compiler cannot check them: the two functions must
    // keep the signatures that callers of these names expect.
    static const InternalCallBinding kTouches[] = {
        {"VornaEngine.Input::get_touchCount", reinterpret_cast<const void*>(&ScriptedTouchCount)},
        {"VornaEngine.Input::GetTouch", reinterpret_cast<const void*>(&ScriptedTouch)},
    };
    RegisterInternalCalls(kTouches);
}

// A test points this at the list being run, so that RemoveSelf and Append can change it from
// inside a call.
dorvan::List<Kiru::EventDelegate*>* Probe::s_List = nullptr;

std::vector<std::string>& Calls()
{
    static std::vector<std::string> calls;
    return calls;
}

void ProbeBase::Hidden()
{
    Calls().push_back("Hidden");
}

void Probe::Ping()
{
    Calls().push_back("Ping");
}

void Probe::Pong()
{
    Calls().push_back("Pong");
}

void Probe::Take(int32_t value)
{
    Calls().push_back("Take " + std::to_string(value));
}

void Probe::TakeText(dorvan::String* text)
{
    // Null gets its own entry, which keeps it apart from an empty string and avoids converting a
    // null pointer.
    Calls().push_back(text == nullptr ? "TakeText null" : "TakeText " + dorvan::ToUtf8(text));
}

int32_t Probe::Answer()
{
    // Returns a value besides logging, so a test can tell whether the result came through as well
    // as the call.
    Calls().push_back("Answer");
    return 42;
}

void Probe::RemoveSelf()
{
    Calls().push_back("RemoveSelf");
    // Removes by a newly made delegate with the same target and method name, so it depends on
    // Remove comparing those and not the pointer.
    Kiru::EventDelegate::Remove(s_List, Kiru::EventDelegate::New(this, dorvan::NewStringUtf8("RemoveSelf")));
}

void Probe::Append()
{
    Calls().push_back("Append");
    // Adds Pong to the list while that list may be running; the log then shows whether the new
    // entry was called in the same pass.
    Kiru::EventDelegate::Add(s_List, Kiru::EventDelegate::New(this, dorvan::NewStringUtf8("Pong")));
}

void Probe::Fail()
{
    // Logged before the raise, so the log proves the method was entered even though it does not
    // return normally.
    Calls().push_back("Fail");
    dorvan::Raise<dorvan::InvalidOperationException>("the probe failed");
}

DORVAN_DEFINE_CLASS(ProbeBase, "KitTest", "ProbeBase", "KitTest", VornaEngine::ScriptBehaviour)
{
    // Public in C++ but registered as private, which gives tests a method that exists yet is not
    // visible as public.
    c.Method<&ProbeBase::Hidden>("Hidden", dorvan::kMethodPrivate);
}

DORVAN_DEFINE_CLASS(Probe, "KitTest", "Probe", "KitTest", ProbeBase)
{
    // Lookup by name sees these strings, so a renamed member needs its entry changed too.
    c.Field("count", &Probe::count);
    c.Field("ratio", &Probe::ratio);
    c.Field("label", &Probe::label);
    c.Field("m_Title", &Probe::m_Title, dorvan::kFieldPrivate);
    c.StaticField("s_List", &Probe::s_List, dorvan::kFieldPrivate);
    c.Method<&Probe::Ping>("Ping");
    c.Method<&Probe::Pong>("Pong");
    c.Method<&Probe::Take>("Take");
    c.Method<&Probe::TakeText>("TakeText");
    c.Method<&Probe::Answer>("Answer");
    c.Method<&Probe::RemoveSelf>("RemoveSelf");
    c.Method<&Probe::Append>("Append");
    c.Method<&Probe::Fail>("Fail");
    // The title has a getter and a setter, while the level has only a getter and so cannot be
    // written through an accessor.
    c.Method<&Probe::GetTitle>("get_title");
    c.Method<&Probe::SetTitle>("set_title");
    c.Method<&Probe::GetLevel>("get_level");
}

void TestRect::Record(const char* hook)
{
    // An object named Box whose update hook runs logs "Box:update". The hooks only record and do
    // not call the base class.
    Calls().push_back(dorvan::ToUtf8(GetGameObject()->GetName()) + ":" + hook);
}

void TestRect::OnAnchor()
{
    Record("anchor");
}

void TestRect::OnStart()
{
    Record("start");
}

void TestRect::OnUpdate()
{
    Record("update");
}

DORVAN_DEFINE_CLASS(TestRect, "KitTest", "TestRect", "KitTest", Kiru::UIRectBase)
{
    c.Method<&TestRect::OnAnchor>("OnAnchor", dorvan::kMethodVirtual);
    c.Method<&TestRect::OnStart>("OnStart", dorvan::kMethodVirtual);
    c.Method<&TestRect::OnUpdate>("OnUpdate", dorvan::kMethodVirtual);
}

void KitSceneTest::RegisterManagedClasses()
{
    dorvan::RegisterClasses({&ProbeBase::StaticClass, &Probe::StaticClass, &TestRect::StaticClass});
}

void KitSceneTest::RegisterFixtureClasses()
{
    RegisterAudioClasses();
    RegisterMeshClasses();
    RegisterCameraClasses();
    RegisterPhysicsClasses();
    RegisterPhysics2DClasses();
    RegisterTextureClasses();
}

void KitSceneTest::SetUp()
{
    // Must be set before the audio manager is installed below, as SDL reads the variable when it
    // picks its audio driver. The 1 replaces a value already in the environment.
    setenv("SDL_AUDIODRIVER", "vorna-no-device", 1);
    // The container moves into the test's temporary folder first, and the defaults are reopened
    // after it so that they use the new place.
    host::SetAppContainer(folders.PathTo("container"));
    host::ReopenStandardUserDefaults();
    ScriptingSceneTest::SetUp();
    // The built-in tags and layers, as a loaded tag manager gives them.
    TagManager::ResetTagsAndLayers();
    audio = Install<AudioManager>(kAudioManager);
    audio->PostLoad(0);
    // Gives these classes a script asset only where the manager has none, so a class does not end
    // up with two.
    for (dorvan::Class* klass : {Probe::StaticClass(), Kiru::UIEventRelay::StaticClass(), Kiru::UISnapshot::StaticClass(),
                                 Kiru::PropertyBinding::StaticClass()})
        if (manager->FindScriptAssetForClass(klass) == nullptr)
            CreateScriptAssetForClass(klass);
    // The logs are function statics and keep their content from test to test within one process.
    Calls().clear();
    ScriptedTouches().clear();
    Probe::s_List = nullptr;
    ResetKitStatics();
    Kiru::KiruTools::s_AudioListener = nullptr;
    // Reset together with the volume, so neither a loaded flag nor a volume set by one test
    // carries into the next.
    Kiru::KiruTools::s_SoundVolumeLoaded = false;
    Kiru::KiruTools::s_GlobalSoundVolume = 1.0f;
}

// The kit's class-wide lists would otherwise carry objects of an earlier test's scene into the next.
void KitSceneTest::ResetKitStatics()
{
    // Called from both set-up and teardown: a test starts clean even after other code used the
    // kit, and no list keeps pointers to objects about to be freed.
    Kiru::UICamera::ResetShared();
    Kiru::UIPanel::s_PanelList = nullptr;
    Kiru::UIRootScaler::s_RootList = nullptr;
}

void KitSceneTest::TearDown()
{
    // Static references are dropped before the base teardown destroys what they point to.
    Probe::s_List = nullptr;
    ResetKitStatics();
    Kiru::KiruTools::s_AudioListener = nullptr;
    // The mixer closes while the sources' objects are whole: the scene's teardown frees them in any order.
    SetManagerInContext(kAudioManager, nullptr);
    // The context entry is cleared first, so a lookup made during destruction cannot find a
    // half-destroyed manager.
    DestroySingleObject(audio);
    audio = nullptr;
    ScriptingSceneTest::TearDown();
    // Undone only after the base scene is gone, so the whole teardown still runs under the test's
    // audio setting.
    unsetenv("SDL_AUDIODRIVER");
    host::ReopenStandardUserDefaults();
}

VornaEngine::GameObject* KitSceneTest::Make(const char* name, VornaEngine::GameObject* parent)
{
    auto* made = VornaEngine::GameObject::New(dorvan::NewStringUtf8(name));
    // Without a parent the object is left as it was created.
    if (parent != nullptr)
        made->GetTransform()->SetParent(parent->GetTransform(), false);
    return made;
}

std::vector<float> KitSceneTest::Mix(uint32_t frames)
{
    // Two floats per frame, so 4 frames give 8 values. The filler -99 lies far outside normal
    // samples, so a value the mixer did not write stands out. Widening to size_t first keeps the
    // product from wrapping in 32 bits.
    std::vector<float> out(size_t(frames) * 2, -99.0f);
    // A failed mix is reported but does not stop the test, and the buffer is still returned.
    EXPECT_EQ(audio->GetSystem()->MixOffline(out.data(), frames), audio::StatusCode::kOk);
    return out;
}

dorvan::Object* KitSceneTest::ConstantClip(float value, int frames)
{
    AudioClip* clip = Produce<AudioClip>();
    // One sample per frame, encoded as a float WAV in memory: 441 frames at 44100 a second last 10
    // ms. Going through encoded bytes makes the clip load like real audio data.
    const std::vector<uint8_t> bytes =
        audiotest::Encode(audiotest::FileKind::kWavFloat, std::vector<float>(size_t(frames), value), 1, 44100);
    clip->SetAudioData(bytes.data(), bytes.size(), false, false, AudioClip::kDecompressOnLoad, 0, 0);
    return static_cast<dorvan::Object*>(GetOrCreateScriptingWrapper(clip));
}

int KitSceneTest::CountContaining(const std::string& text)
{
    int count = 0;
    // Counts reports, not occurrences: a message holding the text twice adds one, and an empty
    // text matches every report.
    for (const ConsoleCapture::Report& report : Reports().Reports())
        if (report.message.find(text) != std::string::npos)
            ++count;
    return count;
}
}  // namespace kittest
