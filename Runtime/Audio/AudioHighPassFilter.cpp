/*
 * Implements a high-pass effect component: the constructor fixes the unit type in AudioFilter, and
 * Update copies the two fields into the unit through WriteParameter. CheckConsistency brings the
 * fields into range, while reading, resetting and writing them are separate steps.
 */
#include "Runtime/Audio/AudioHighPassFilter.h"

#include "Runtime/Core/Objects/ClassRegistry.h"

#include <algorithm>

AudioHighPassFilter::AudioHighPassFilter(MemoryLabel label) : AudioFilter(label, audio::kDSPTypeHighPass) {}

void AudioHighPassFilter::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &AudioHighPassFilter::RegisterClass, nullptr, nullptr, nullptr);
}

void AudioHighPassFilter::RegisterClass()
{
    RegisterClassAfterBase<AudioHighPassFilter, AudioFilter>(&ProduceObjectOfClass<AudioHighPassFilter>, false);
}

IMPLEMENT_OBJECT_TRANSFER(AudioHighPassFilter)

template<class TransferFunction>
void AudioHighPassFilter::TransferFields(TransferFunction& transfer)
{
    AudioFilter::TransferFields(transfer);
    transfer.Transfer(m_CutoffFrequency, "m_CutoffFrequency");
    transfer.Transfer(m_HighpassResonanceQ, "m_HighpassResonanceQ");
}

void AudioHighPassFilter::CheckConsistency()
{
    AudioFilter::CheckConsistency();
    // A stored cutoff of 30000 becomes 22000 and one of 0 becomes 10.
    m_CutoffFrequency = std::clamp(m_CutoffFrequency, 10.0f, 22000.0f);
    m_HighpassResonanceQ = std::clamp(m_HighpassResonanceQ, 1.0f, 10.0f);
}

void AudioHighPassFilter::ResetToDefaults()
{
    AudioFilter::ResetToDefaults();
    // The same values as the member initialisers in the header; change both together.
    m_CutoffFrequency = 5000.0f;
    m_HighpassResonanceQ = 1.0f;
}

void AudioHighPassFilter::Update()
{
    WriteParameter(0, m_CutoffFrequency);
    WriteParameter(1, m_HighpassResonanceQ);
}
