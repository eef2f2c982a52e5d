/*
 * Runs a script's audio callback as a unit of the audio library. The main thread makes and
 * releases the unit and keeps the list of live filters, while the mixer thread enters through Read
 * with the filter as its user data and uses the owner, domain and buffers stored there. Init
 * therefore sets the domain and buffers before it creates the unit, and Cleanup clears the buffers
 * only after the release. A filter can outlive its unit: CleanupAll drops the units and
 * GetOrCreateDSP makes a new one.
 */
#include "Runtime/Audio/AudioCustomFilter.h"

#include "Runtime/Audio/AudioCallChecks.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioScriptBuffers.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Scripting/AttachedThreadTable.h"
#include "Runtime/Scripting/ScriptBehaviour.h"
#include "Runtime/Scripting/ScriptMethodCache.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

#include <cstring>

namespace
{
// Every live filter; main thread only.
IntrusiveList<AudioCustomFilter>& LiveCustomFilters()
{
    static IntrusiveList<AudioCustomFilter> filters;
    return filters;
}
}

AudioCustomFilter::AudioCustomFilter(ScriptBehaviour* owner) : m_Owner(owner)
{
    LiveCustomFilters().PushBack(m_Node);
    Init();
}

AudioCustomFilter::~AudioCustomFilter()
{
    // The unit goes first, so the mixer can no longer call Read with this pointer when the members
    // are destroyed.
    Cleanup();
    m_Node.Unlink();
}

void AudioCustomFilter::Init()
{
    // Recorded even when the unit already exists, so a repeated Init still updates the domain that
    // Read attaches to.
    m_Domain = dorvan_current_domain();
    if (m_DSP != nullptr)
        return;
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->GetSystem() == nullptr)
        return;
    // Made here, on the main thread, so that the mixer thread only ever reads them.
    m_Buffers = &manager->GetScriptBuffers();
    // Creation fills a local, so m_DSP stays null after a failure and the next GetOrCreateDSP
    // tries again.
    audio::DSP* made = nullptr;
    if (!manager->CheckAudioResult(manager->GetSystem()->CreateDSP(&AudioCustomFilter::Read, this, &made),
                                   "Audio system failed to create a script filter's unit ... "))
        return;
    m_DSP = made;
    CheckAudioCall(m_DSP->SetBypass(true), "Bypassing a script filter's unit", m_Owner != nullptr ? m_Owner->GetInstanceID() : 0);
}

audio::DSP* AudioCustomFilter::GetOrCreateDSP()
{
    if (m_DSP == nullptr)
        Init();
    return m_DSP;
}

void AudioCustomFilter::Cleanup()
{
    if (m_DSP == nullptr)
        return;
    // The source must stop while the unit still exists, since it may be playing it as its sound.
    if (m_PlayingSource != nullptr)
        m_PlayingSource->Stop(true);
    m_PlayingSource = nullptr;
    const audio::Status released = m_DSP->Release();
    if (released != audio::StatusCode::kOk)
    {
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->CheckAudioResult(released, "Audio system failed to release a script filter's unit ... ");
    }
    // Cleared even when the release failed, so a second Cleanup returns early instead of releasing
    // the same unit twice.
    m_DSP = nullptr;
    m_Buffers = nullptr;
}

void AudioCustomFilter::CleanupAll()
{
    LiveCustomFilters().ForEach([](AudioCustomFilter& filter) { filter.Cleanup(); });
}

AudioCustomFilter* AudioCustomFilter::FromDSP(const audio::DSP* dsp)
{
    AudioCustomFilter* found = nullptr;
    // A filter without a unit holds a null m_DSP, so a null argument would match it if it were not
    // excluded here.
    if (dsp != nullptr)
        LiveCustomFilters().ForEach([&](AudioCustomFilter& filter) {
            if (filter.m_DSP == dsp)
                found = &filter;
        });
    return found;
}

audio::Status AudioCustomFilter::Read(audio::DSP*, const float* in, float* out, uint32_t frames, int channels,
                                      void* userData)
{
    // Every way out below leaves the input in the output: the mixer takes the output of a unit that
    // answers ok.
    const size_t count = size_t(frames) * size_t(channels > 0 ? channels : 0);
    // For 1024 frames of 2 channels, count is 2048 samples; a channel count of zero or less gives
    // 0 and copies nothing.
    std::memcpy(out, in, count * sizeof(float));
    AudioCustomFilter* filter = static_cast<AudioCustomFilter*>(userData);
    ScriptBehaviour* owner = filter != nullptr ? filter->m_Owner : nullptr;
    if (owner == nullptr || !owner->GetEnabled() || filter->m_Buffers == nullptr || count == 0)
        return audio::StatusCode::kOk;
    AttachScriptingThreadIfNotMain attachment(filter->m_Domain);
    if (!attachment.CanRunManagedCode())
        return audio::StatusCode::kOk;
    ScriptingObjectPtr instance = owner->GetInstance();
    ScriptingMethodPtr method = owner->GetMethod(kScriptMethodOnAudioFilterRead);
    if (instance == nullptr || method.IsNull())
        return audio::StatusCode::kOk;
    ScriptingArrayPtr samples = filter->m_Buffers->Get(AudioScriptBuffers::kFilter, count);
    if (samples == nullptr)
        return audio::StatusCode::kOk;
    float* elements = static_cast<float*>(ScriptingArrayElementAddress(samples, 0, sizeof(float)));
    // The script changes this array in place. It is copied to the output only when no exception
    // came back, so a half-changed block is dropped and the input copied above remains.
    std::memcpy(elements, in, count * sizeof(float));
    ScriptingInvocation invocation(method);
    invocation.object = instance;
    invocation.logContext = owner->GetInstanceID();
    invocation.arguments.AddObject(samples);
    invocation.arguments.AddInt(channels);
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
    if (exception == nullptr)
        std::memcpy(out, elements, count * sizeof(float));
    return audio::StatusCode::kOk;
}
