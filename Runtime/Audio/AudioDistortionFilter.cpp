/*
 * Adds one stored value, the level, to the filter base, which owns the unit. Transfer, range check
 * and reset run the base's step first, and Update carries the level to the unit.
 */
#include "Runtime/Audio/AudioDistortionFilter.h"

#include "Runtime/Core/Objects/ClassRegistry.h"

#include <algorithm>

AudioDistortionFilter::AudioDistortionFilter(MemoryLabel label) : AudioFilter(label, audio::kDSPTypeDistortion) {}

void AudioDistortionFilter::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &AudioDistortionFilter::RegisterClass, nullptr, nullptr, nullptr);
}

void AudioDistortionFilter::RegisterClass()
{
    RegisterClassAfterBase<AudioDistortionFilter, AudioFilter>(&ProduceObjectOfClass<AudioDistortionFilter>, false);
}

IMPLEMENT_OBJECT_TRANSFER(AudioDistortionFilter)

template<class TransferFunction>
void AudioDistortionFilter::TransferFields(TransferFunction& transfer)
{
    AudioFilter::TransferFields(transfer);
    transfer.Transfer(m_DistortionLevel, "m_DistortionLevel");
}

void AudioDistortionFilter::CheckConsistency()
{
    AudioFilter::CheckConsistency();
    // A stored 1.7 becomes 1 and -0.2 becomes 0.
    m_DistortionLevel = std::clamp(m_DistortionLevel, 0.0f, 1.0f);
}

void AudioDistortionFilter::ResetToDefaults()
{
    AudioFilter::ResetToDefaults();
    m_DistortionLevel = 0.5f;
}

// Does nothing while there is no unit; AddToManager calls it again once one exists.
void AudioDistortionFilter::Update() { WriteParameter(0, m_DistortionLevel); }
