// Script audio filters: a script's OnAudioFilterRead in a source's chain, as a source's sound, on the
// mixer's own thread, and what happens when it throws, is disabled, is destroyed or meets a device reset.

#include "Platform/Dorvan/Exceptions.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioLowPassFilter.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Player/Modules/IAudio.h"
#include "Runtime/Scripting/AttachedThreadTable.h"
#include "tests/Platform/Audio/AudioTestFiles.h"
#include "tests/support/ScriptingSceneTest.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace
{
using dorvan::Array;

class FxObject : public dorvan::EngineObjectWrapper
{
    DORVAN_CLASS(FxObject)
};
class FxComponent : public FxObject
{
    DORVAN_CLASS(FxComponent)
};
class FxScriptBehaviour : public FxComponent
{
    DORVAN_CLASS(FxScriptBehaviour)
};

// What the scripts saw, read by the tests after the mixing thread (if any) has finished.
struct FilterCalls
{
    std::atomic<int> count{0};
    std::atomic<size_t> length{0};
    std::atomic<int> channels{0};
    void Clear()
    {
        count = 0;
        length = 0;
        channels = 0;
    }
};
FilterCalls& Calls()
{
    static FilterCalls calls;
    return calls;
}
void Record(Array<float>* data, int32_t channels)
{
    Calls().count++;
    Calls().length = data->Length();
    Calls().channels = channels;
}
// The source the meddling script calls into from the mixer.
AudioSource*& MeddledSource()
{
    static AudioSource* source = nullptr;
    return source;
}

class Doubler : public FxScriptBehaviour
{
    DORVAN_CLASS(Doubler)
public:
    void OnAudioFilterRead(Array<float>* data, int32_t channels)
    {
        Record(data, channels);
        for (size_t i = 0; i < data->Length(); ++i)
            (*data)[i] *= 2.0f;
    }
};
class Generator : public FxScriptBehaviour
{
    DORVAN_CLASS(Generator)
public:
    void OnAudioFilterRead(Array<float>* data, int32_t channels)
    {
        Record(data, channels);
        for (size_t i = 0; i < data->Length(); ++i)
            (*data)[i] = 0.3f;
    }
};
class Thrower : public FxScriptBehaviour
{
    DORVAN_CLASS(Thrower)
public:
    void OnAudioFilterRead(Array<float>* data, int32_t channels)
    {
        Record(data, channels);
        (*data)[0] = 9.0f;
        dorvan::Raise<dorvan::ArgumentException>("the filter broke");
    }
};
class Meddler : public FxScriptBehaviour
{
    DORVAN_CLASS(Meddler)
public:
    void OnAudioFilterRead(Array<float>* data, int32_t channels)
    {
        Record(data, channels);
        if (MeddledSource() != nullptr)
            MeddledSource()->SetVolume(0.1f);
        for (size_t i = 0; i < data->Length(); ++i)
            (*data)[i] *= 2.0f;
    }
};
class NoFilter : public FxScriptBehaviour
{
    DORVAN_CLASS(NoFilter)
public:
    void Update() {}
};

DORVAN_DEFINE_CLASS(FxObject, "VornaEngine", "Object", "VornaEngine", dorvan::Object) {}
DORVAN_DEFINE_CLASS(FxComponent, "VornaEngine", "Component", "VornaEngine", FxObject) {}
DORVAN_DEFINE_CLASS(FxScriptBehaviour, "VornaEngine", "ScriptBehaviour", "VornaEngine", FxComponent) {}
DORVAN_DEFINE_CLASS(Doubler, "Game", "Doubler", "Game", FxScriptBehaviour)
{
    c.Method<&Doubler::OnAudioFilterRead>("OnAudioFilterRead");
}
DORVAN_DEFINE_CLASS(Generator, "Game", "Generator", "Game", FxScriptBehaviour)
{
    c.Method<&Generator::OnAudioFilterRead>("OnAudioFilterRead");
}
DORVAN_DEFINE_CLASS(Thrower, "Game", "Thrower", "Game", FxScriptBehaviour)
{
    c.Method<&Thrower::OnAudioFilterRead>("OnAudioFilterRead");
}
DORVAN_DEFINE_CLASS(Meddler, "Game", "Meddler", "Game", FxScriptBehaviour)
{
    c.Method<&Meddler::OnAudioFilterRead>("OnAudioFilterRead");
}
DORVAN_DEFINE_CLASS(NoFilter, "Game", "NoFilter", "Game", FxScriptBehaviour)
{
    c.Method<&NoFilter::Update>("Update");
}

class AudioScriptFilterTest : public ScriptingSceneTest
{
protected:
    void SetUp() override
    {
        setenv("SDL_AUDIODRIVER", "vorna-no-device", 1);
        // The module's class registration joins the program's list, which the scene's set-up runs.
        AudioModule::Register();
        ScriptingSceneTest::SetUp();
        audioManager = Install<AudioManager>(kAudioManager);
        audioManager->PostLoad(0);
        Calls().Clear();
        MeddledSource() = nullptr;
    }
    void TearDown() override
    {
        // Components and clips first, while the audio system they hold handles of still exists.
        std::vector<Object*> live;
        FindObjectsOfClass(kClassIDObject, &live, false);
        for (Object* object : live)
            if (object != audioManager && object->GetClassID() != DorvanManager::kClassID)
                DestroySingleObject(object);
        DestroySingleObject(audioManager);
        SetManagerInContext(kAudioManager, nullptr);
        AudioModule::Unregister();
        ScriptingSceneTest::TearDown();
        unsetenv("SDL_AUDIODRIVER");
    }
    void RegisterManagedClasses() override
    {
        dorvan::RegisterClasses({&FxObject::StaticClass, &FxComponent::StaticClass, &FxScriptBehaviour::StaticClass,
                                 &Doubler::StaticClass, &Generator::StaticClass, &Thrower::StaticClass,
                                 &Meddler::StaticClass, &NoFilter::StaticClass});
    }

    template<class T>
    ScriptBehaviour* AddScriptOf(GameObject** gameObject, bool active = true)
    {
        return AddScript(dorvan::ClassOf<T>(), gameObject, active);
    }
    template<class T>
    T& AddComponent(GameObject& gameObject)
    {
        return *static_cast<T*>(AddComponentWithScriptClass(gameObject, T::kClassID));
    }
    AudioClip& ConstantClip(float value, int frames)
    {
        AudioClip& clip = *Produce<AudioClip>();
        const std::vector<uint8_t> bytes =
            audiotest::Encode(audiotest::FileKind::kWavFloat, std::vector<float>(size_t(frames), value), 1, 44100);
        clip.SetAudioData(bytes.data(), bytes.size(), false, false, AudioClip::kDecompressOnLoad, 0, 0);
        return clip;
    }
    std::vector<float> Mix(uint32_t frames)
    {
        std::vector<float> out(size_t(frames) * 2, -99.0f);
        EXPECT_EQ(audioManager->GetSystem()->MixOffline(out.data(), frames), audio::StatusCode::kOk);
        return out;
    }
    std::vector<float> MixOnAnotherThread(uint32_t frames)
    {
        std::vector<float> out;
        std::thread mixer([&] { out = Mix(frames); });
        mixer.join();
        return out;
    }
    // A source on the game object playing a constant of 0.25.
    AudioSource& PlayConstant(GameObject& gameObject)
    {
        AudioSource& source = AddComponent<AudioSource>(gameObject);
        source.SetClip(&ConstantClip(0.25f, 44100));
        source.Play(0.0);
        audioManager->Update();
        return source;
    }
    static bool Bypassed(audio::DSP* unit)
    {
        bool bypass = false;
        EXPECT_EQ(unit->GetBypass(&bypass), audio::StatusCode::kOk);
        return bypass;
    }

    AudioManager* audioManager = nullptr;
};

// Only an active script component whose script has OnAudioFilterRead gets a filter; a new filter's unit
// is bypassed until its component is enabled, and follows the component's enabled state.
TEST_F(AudioScriptFilterTest, FiltersAreMadeForActiveScriptsWithTheMethod)
{
    GameObject* holder = nullptr;
    ScriptBehaviour* noFilter = AddScriptOf<NoFilter>(&holder);
    EXPECT_EQ(noFilter->GetOrCreateAudioCustomFilter(), nullptr);
    EXPECT_EQ(noFilter->GetAudioCustomFilter(), nullptr);
    ScriptBehaviour* inactive = AddScriptOf<Doubler>(&holder, false);
    EXPECT_EQ(inactive->GetOrCreateAudioCustomFilter(), nullptr);
    EXPECT_EQ(inactive->GetAudioCustomFilter(), nullptr);

    ScriptBehaviour* doubler = AddScriptOf<Doubler>(&holder);
    ASSERT_NE(doubler->GetAudioCustomFilter(), nullptr);
    audio::DSP* unit = doubler->GetAudioCustomFilterDSP();
    ASSERT_NE(unit, nullptr);
    EXPECT_FALSE(Bypassed(unit));
    doubler->SetEnabled(false);
    EXPECT_TRUE(Bypassed(unit));
    doubler->SetEnabled(true);
    EXPECT_FALSE(Bypassed(unit));

    AudioCustomFilter* fresh = GetIAudio()->CreateAudioCustomFilter(doubler);
    ASSERT_NE(fresh, nullptr);
    ASSERT_NE(fresh->GetDSP(), nullptr);
    EXPECT_TRUE(Bypassed(fresh->GetDSP()));
    GetIAudio()->DestroyAudioCustomFilter(fresh);
}

// In a source's chain the script gets each stereo block of 1024 frames as 2048 floats with channel count 2
// and doubles it; a script that calls audio from inside the mixer gets an error report, not a deadlock.
TEST_F(AudioScriptFilterTest, ScriptDoublesEachBlockOfTheSourcesChain)
{
    GameObject* holder = nullptr;
    AddScriptOf<Doubler>(&holder);
    PlayConstant(*holder);
    std::vector<float> out = Mix(1024);
    EXPECT_EQ(Calls().count.load(), 1);
    EXPECT_EQ(Calls().length.load(), 2048u);
    EXPECT_EQ(Calls().channels.load(), 2);
    for (float sample : out)
        ASSERT_FLOAT_EQ(sample, 0.5f);

    GameObject* meddling = nullptr;
    AddScriptOf<Meddler>(&meddling);
    MeddledSource() = &PlayConstant(*meddling);
    Reports().Clear();
    out = Mix(1024);
    EXPECT_FLOAT_EQ(out[0], 0.5f + 0.5f);
    EXPECT_TRUE(Reports().Contains("cannot be called from inside its own mixer callbacks")) << Reports().Text();
}

// On the mixer's own thread the filter attaches to the managed runtime for the block; when every
// attachment is held by other threads, the block passes through unchanged.
TEST_F(AudioScriptFilterTest, MixerThreadAttachesOrPassesThrough)
{
    GameObject* holder = nullptr;
    AddScriptOf<Doubler>(&holder);
    PlayConstant(*holder);
    std::vector<float> out = MixOnAnotherThread(1024);
    EXPECT_EQ(Calls().count.load(), 1);
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    EXPECT_FLOAT_EQ(out[2047], 0.5f);

    std::mutex lock;
    std::condition_variable changed;
    int attached = 0;
    bool release = false;
    std::vector<std::thread> holders;
    for (int i = 0; i < kMaxAttachedNativeThreads; ++i)
        holders.emplace_back([&] {
            const bool took = AttachNativeThreadToScripting(dorvan_current_domain()) != nullptr;
            std::unique_lock<std::mutex> guard(lock);
            attached += took ? 1 : 0;
            changed.notify_all();
            changed.wait(guard, [&] { return release; });
            guard.unlock();
            if (took)
                DetachNativeThreadFromScripting();
        });
    {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] { return attached == kMaxAttachedNativeThreads; });
    }
    out = MixOnAnotherThread(1024);
    {
        std::lock_guard<std::mutex> guard(lock);
        release = true;
    }
    changed.notify_all();
    for (std::thread& thread : holders)
        thread.join();
    EXPECT_EQ(Calls().count.load(), 1);
    EXPECT_FLOAT_EQ(out[0], 0.25f);
    EXPECT_FLOAT_EQ(out[2047], 0.25f);
}

// A throwing script is logged once per block and its block passes through; a disabled script's block
// passes through without a call; a destroyed script leaves the chain.
TEST_F(AudioScriptFilterTest, ThrowingDisabledAndDestroyedScriptsPassTheSoundThrough)
{
    GameObject* holder = nullptr;
    ScriptBehaviour* thrower = AddScriptOf<Thrower>(&holder);
    PlayConstant(*holder);
    Reports().Clear();
    const std::vector<float> thrown = Mix(4096);
    EXPECT_EQ(Calls().count.load(), 4);
    EXPECT_EQ(Reports().Lines().size(), 4u) << Reports().Text();
    for (float sample : thrown)
        ASSERT_FLOAT_EQ(sample, 0.25f);

    thrower->SetEnabled(false);
    GameObject* other = nullptr;
    ScriptBehaviour* doubler = AddScriptOf<Doubler>(&other);
    PlayConstant(*other);
    // Disabled, with its unit forced to run: the callback itself passes the block through.
    doubler->SetEnabled(false);
    ASSERT_EQ(doubler->GetAudioCustomFilterDSP()->SetBypass(false), audio::StatusCode::kOk);
    Calls().Clear();
    EXPECT_FLOAT_EQ(Mix(1024)[0], 0.25f + 0.25f);
    EXPECT_EQ(Calls().count.load(), 0);

    DestroyComponent(doubler);
    DestroyComponent(thrower);
    EXPECT_FLOAT_EQ(Mix(1024)[0], 0.5f);
}

// A source without a clip plays its first script filter as its sound; a built-in filter first is refused
// with a warning.
TEST_F(AudioScriptFilterTest, SourceWithoutAClipPlaysItsScriptFilter)
{
    GameObject* holder = nullptr;
    AddScriptOf<Generator>(&holder);
    Reports().Clear();
    // Playing on awake as it is added: no clip, so the script filter is the sound.
    AudioSource& source = AddComponent<AudioSource>(*holder);
    audioManager->Update();
    EXPECT_EQ(Reports().Text(), "");
    ASSERT_NE(source.GetPlayedFilter(), nullptr);
    EXPECT_EQ(source.GetPlayedFilter()->GetPlayingSource(), &source);
    const std::vector<float> out = Mix(1024);
    EXPECT_FLOAT_EQ(out[0], 0.3f);
    EXPECT_FLOAT_EQ(out[2047], 0.3f);
    source.Stop(true);
    EXPECT_EQ(source.GetPlayedFilter(), nullptr);
    EXPECT_FLOAT_EQ(Mix(16)[0], 0.0f);

    GameObject* lowFirst = CreateGameObject("low first", true);
    AddComponent<AudioLowPassFilter>(*lowFirst);
    AudioSource& refused = AddComponent<AudioSource>(*lowFirst);
    Reports().Clear();
    refused.Play(0.0);
    EXPECT_TRUE(Reports().Contains("Only custom filters can be played. Please add a custom filter or an audioclip to the "
                                   "audiosource (low first)."))
        << Reports().Text();
    EXPECT_FALSE(refused.IsPlaying());
}

// After a device reset the script filters get new units, bypassed while their component is disabled, and
// a source plays through them again.
TEST_F(AudioScriptFilterTest, DeviceResetRemakesTheUnits)
{
    GameObject* holder = nullptr;
    ScriptBehaviour* doubler = AddScriptOf<Doubler>(&holder);
    GameObject* other = nullptr;
    ScriptBehaviour* disabled = AddScriptOf<Doubler>(&other);
    disabled->SetEnabled(false);
    AudioSource& source = PlayConstant(*holder);
    audioManager->SetSpeakerMode(audio::kSpeakerModeStereo + 1);
    audioManager->PostLoad(0);
    ASSERT_NE(doubler->GetAudioCustomFilterDSP(), nullptr);
    ASSERT_NE(disabled->GetAudioCustomFilterDSP(), nullptr);
    EXPECT_FALSE(Bypassed(doubler->GetAudioCustomFilterDSP()));
    EXPECT_TRUE(Bypassed(disabled->GetAudioCustomFilterDSP()));
    // A clip decoded whole keeps no bytes to make its sound again from: a fresh one plays.
    source.SetClip(&ConstantClip(0.25f, 44100));
    source.Play(0.0);
    audioManager->Update();
    EXPECT_FLOAT_EQ(Mix(1024)[0], 0.5f);
}
}
