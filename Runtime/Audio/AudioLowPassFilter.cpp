/*
 * Implements a low-pass effect component whose cutoff and resonance go to its unit through
 * WriteParameter, and which also stores a level curve. CheckConsistency makes sure that the curve
 * has a key, deriving it from the cutoff when it is empty.
 */
#include "Runtime/Audio/AudioLowPassFilter.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Serialize/CurveTransfer.h"

#include <algorithm>

AudioLowPassFilter::AudioLowPassFilter(MemoryLabel label) : AudioFilter(label, audio::kDSPTypeLowPass) {}

void AudioLowPassFilter::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &AudioLowPassFilter::RegisterClass, nullptr, nullptr, nullptr);
}

void AudioLowPassFilter::RegisterClass()
{
    RegisterClassAfterBase<AudioLowPassFilter, AudioFilter>(&ProduceObjectOfClass<AudioLowPassFilter>, false);
}

IMPLEMENT_OBJECT_TRANSFER(AudioLowPassFilter)

template<class TransferFunction>
void AudioLowPassFilter::TransferFields(TransferFunction& transfer)
{
    AudioFilter::TransferFields(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_CutoffFrequency, "m_CutoffFrequency");
    transfer.Transfer(m_LowpassResonanceQ, "m_LowpassResonanceQ");
    SerializedFloatCurve level{m_LowpassLevelCurve};
    transfer.Transfer(level, "lowpassLevelCustomCurve");
}

void AudioLowPassFilter::CheckConsistency()
{
    AudioFilter::CheckConsistency();
    m_CutoffFrequency = std::clamp(m_CutoffFrequency, 10.0f, 22000.0f);
    m_LowpassResonanceQ = std::clamp(m_LowpassResonanceQ, 1.0f, 10.0f);
    // Runs after the clamp, so the key's value stays between 0 and just under 1. A cutoff of 5000
    // gives 1 - 5000 / 22000, about 0.77; 22000 gives 0.
    if (m_LowpassLevelCurve.GetKeyCount() == 0)
    {
        m_LowpassLevelCurve.AddKey(Keyframe(0.0f, 1.0f - m_CutoffFrequency / 22000.0f));
        m_LowpassLevelCurve.InvalidateCache();
    }
}

void AudioLowPassFilter::ResetToDefaults()
{
    AudioFilter::ResetToDefaults();
    m_CutoffFrequency = 5000.0f;
    m_LowpassResonanceQ = 1.0f;
    // Left empty here; the next CheckConsistency fills in a key that matches the cutoff of that
    // moment. The cache has to be invalidated because the keys are changed directly.
    m_LowpassLevelCurve.m_Curve.clear();
    m_LowpassLevelCurve.InvalidateCache();
}

void AudioLowPassFilter::Update()
{
    WriteParameter(0, m_CutoffFrequency);
    WriteParameter(1, m_LowpassResonanceQ);
}

void AudioLowPassFilter::SetCutoffFrequency(float cutoff)
{
    m_CutoffFrequency = cutoff;
    Update();
}

void AudioLowPassFilter::SetResonanceQ(float q)
{
    m_LowpassResonanceQ = q;
    Update();
}
