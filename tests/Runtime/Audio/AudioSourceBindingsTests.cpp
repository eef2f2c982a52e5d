#include "Runtime/Audio/AudioSourceBindings.h"
#include "tests/Runtime/Audio/AudioTestSupport.h"

#include "Platform/Dorvan/DorvanApi.h"
#include "Platform/Dorvan/Runtime.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Scripting/EngineInternalCalls.h"

#include <gtest/gtest.h>

#include <limits>

namespace audiobindingstest
{
class SourceWrapper : public dorvan::EngineObjectWrapper
{
    DORVAN_CLASS(SourceWrapper)
};
DORVAN_DEFINE_CLASS(SourceWrapper, "Test", "SourceWrapper", "Test.Audio", dorvan::Object) {}

namespace
{
class AudioSourceBindingsTest : public AudioTest
{
protected:
    void SetUp() override
    {
        dorvan_start_runtime("DORVAN Root Domain");
        AudioTest::SetUp();
    }
    // A managed object standing for the engine object, found through its instance ID.
    ScriptingObjectPtr WrapperOf(Object& object)
    {
        SourceWrapper* wrapper = dorvan::New<SourceWrapper>();
        wrapper->m_InstanceID = object.GetInstanceID();
        return wrapper;
    }
};

TEST_F(AudioSourceBindingsTest, CallsReachTheSourceBehindTheManagedObject)
{
    AudioSource& source = Add<AudioSource>(MakeGameObject("source"));
    AudioClip& clip = ConstantClip(0.5f, 44100);
    ScriptingObjectPtr self = WrapperOf(source);
    AudioSource_Set_Custom_PropVolume(self, 0.5f);
    EXPECT_FLOAT_EQ(AudioSource_Get_Custom_PropVolume(self), 0.5f);
    AudioSource_Set_Custom_PropLoop(self, true);
    EXPECT_TRUE(source.GetLoop());
    AudioSource_Set_Custom_PropClip(self, WrapperOf(clip));
    EXPECT_EQ(source.GetClip(), &clip);
    AudioSource_CUSTOM_PlayOneShot(self, nullptr, 1.0f);
    EXPECT_EQ(source.GetOneShotCount(), 0u);
    AudioSource_CUSTOM_PlayOneShot(self, WrapperOf(clip), 1.0f);
    EXPECT_EQ(source.GetOneShotCount(), 1u);
    AudioSource_CUSTOM_Stop(self);
    EXPECT_EQ(source.GetOneShotCount(), 0u);
    AudioSource_Set_Custom_PropClip(self, nullptr);
    EXPECT_EQ(source.GetClip(), nullptr);
}

// A NaN or infinite pitch from script is a script warning, not the engine's error, and changes nothing.
TEST_F(AudioSourceBindingsTest, NonFinitePitchFromScriptIsAWarning)
{
    AudioSource& source = Add<AudioSource>(MakeGameObject("source"));
    ScriptingObjectPtr self = WrapperOf(source);
    AudioSource_Set_Custom_PropPitch(self, 2.0f);
    AudioSource_Set_Custom_PropPitch(self, std::numeric_limits<float>::quiet_NaN());
    AudioSource_Set_Custom_PropPitch(self, -std::numeric_limits<float>::infinity());
    EXPECT_FLOAT_EQ(source.GetPitch(), 2.0f);
    const std::vector<ConsoleCapture::Report> entries = reports.Reports();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].message, "Attempt to set pitch to NaN value from script ignored!");
    EXPECT_EQ(entries[1].message, "Attempt to set pitch to infinite value from script ignored!");
    for (const ConsoleCapture::Report& entry : entries)
    {
        EXPECT_EQ(entry.mode, uint32_t(kLogModeWarning | kLogModeDontAddFileLine));
        EXPECT_EQ(entry.instanceID, source.GetInstanceID());
    }
}

// Play with a delay of 44100 samples starts one second after the clock and warns once per call.
TEST_F(AudioSourceBindingsTest, DelayedPlayIsDeprecatedAndStartsOneSecondLater)
{
    AudioSource& source = Add<AudioSource>(MakeGameObject("source"));
    source.SetClip(&ConstantClip(0.5f, 44100));
    ScriptingObjectPtr self = WrapperOf(source);
    Mix(300);
    AudioSource_CUSTOM_Play(self, 44100);
    Frame();
    EXPECT_EQ(reports.CountReports("Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!"),
              1);
    uint32_t high = 0, low = 0;
    ASSERT_EQ(source.GetChannel().GetDelay(audio::kDelayDSPClockStart, &high, &low), audio::StatusCode::kOk);
    EXPECT_EQ(low, 300u + 44100u);
}

TEST_F(AudioSourceBindingsTest, CallOnADestroyedSourceRaisesNullReference)
{
    AudioSource& source = Add<AudioSource>(MakeGameObject("source"));
    ScriptingObjectPtr self = WrapperOf(source);
    GameObject& gameObject = *source.GetGameObjectPtr();
    gameObject.RemoveComponentAtIndex(gameObject.GetComponentIndex(&source));
    DestroySingleObject(&source);
    EXPECT_THROW(AudioSource_Set_Custom_PropVolume(self, 0.5f), dorvan::ManagedThrow);
    EXPECT_THROW(AudioSource_CUSTOM_Play(self, 0), dorvan::ManagedThrow);
}
}
// Installing the module at start-up, before or after the engine's managed calls are registered, leaves
// the audio calls' implementations in place of the engine's stand-ins, and the module in its slot. (Once a
// start in this process has entered the module's record, the engine's registration brings the audio
// calls itself, so whether the stand-in shows before the installation depends on the tests run before.)
TEST_F(AudioSourceBindingsTest, InstalledModuleReplacesTheStandInsOfItsCalls)
{
    const char* kName = "VornaEngine.AudioSource::get_volume";
    const void* audioCall = reinterpret_cast<const void*>(&AudioSource_Get_Custom_PropVolume);
    RegisterEngineInternalCalls();
    ASSERT_NE(dorvan_codegen_resolve_internal_call(kName), nullptr) << "the name resolves to a stand-in at least";
    AudioModule::Register();
    RegisterModuleManagedCalls();
    EXPECT_EQ(dorvan_codegen_resolve_internal_call(kName), audioCall);
    EXPECT_NE(GetIAudio(), nullptr);
    // A later start of the runtime registers the engine's calls again: the module's follow them.
    RegisterEngineInternalCalls();
    EXPECT_EQ(dorvan_codegen_resolve_internal_call(kName), audioCall);
    AudioModule::Unregister();
}
}


namespace audiobindingstest
{
namespace
{
using AudioScriptBuffersTest = AudioSourceBindingsTest;

// The filter array holds one mixer block for the widest input; asking for another length gives a new
// array that starts with the stored elements and leaves the stored one as it was. Closing the system
// frees the buffers; the next request makes them again.
TEST_F(AudioScriptBuffersTest, ArraysOfTheAskedLengthStartWithTheStoredElements)
{
    uint32_t blockLength = 0;
    ASSERT_EQ(manager->GetSystem()->GetDSPBufferSize(&blockLength, nullptr), audio::StatusCode::kOk);
    AudioScriptBuffers& buffers = manager->GetScriptBuffers();
    ScriptingArrayPtr filter = buffers.GetStored(AudioScriptBuffers::kFilter);
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(ScriptingArrayLength(filter), size_t(blockLength) * size_t(audio::kMaxInputChannels));
    ASSERT_NE(buffers.GetStored(AudioScriptBuffers::kGeneral), nullptr);
    EXPECT_EQ(ScriptingArrayLength(buffers.GetStored(AudioScriptBuffers::kGeneral)), 4096u);
    EXPECT_EQ(&manager->GetScriptBuffers(), &buffers);

    float* stored = static_cast<float*>(ScriptingArrayElementAddress(filter, 0, sizeof(float)));
    for (int i = 0; i < 4; ++i)
        stored[i] = float(i + 1);
    EXPECT_EQ(buffers.Get(AudioScriptBuffers::kFilter, ScriptingArrayLength(filter)), filter);
    struct Case
    {
        size_t length;
        std::vector<float> expected;
    } cases[] = {{2, {1, 2}}, {6, {1, 2, 3, 4, 0, 0}}};
    for (const Case& c : cases)
    {
        ScriptingArrayPtr made = buffers.Get(AudioScriptBuffers::kFilter, c.length);
        ASSERT_NE(made, filter);
        ASSERT_EQ(ScriptingArrayLength(made), c.length);
        const float* values = static_cast<const float*>(ScriptingArrayElementAddress(made, 0, sizeof(float)));
        EXPECT_EQ(std::vector<float>(values, values + c.length), c.expected) << c.length;
    }
    EXPECT_EQ(buffers.GetStored(AudioScriptBuffers::kFilter), filter);

    manager->ReloadSounds();
    EXPECT_NE(manager->GetScriptBuffers().GetStored(AudioScriptBuffers::kFilter), nullptr);
}
} // namespace
} // namespace audiobindingstest
