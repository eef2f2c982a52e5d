/*
 * Stores the four echo settings in the component and copies them to the unit in Update, on top of
 * the base's transfer, range check and reset.
 */
#include "Runtime/Audio/AudioEchoFilter.h"

#include "Runtime/Core/Objects/ClassRegistry.h"

#include <algorithm>

AudioEchoFilter::AudioEchoFilter(MemoryLabel label) : AudioFilter(label, audio::kDSPTypeEcho) {}

void AudioEchoFilter::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &AudioEchoFilter::RegisterClass, nullptr, nullptr, nullptr);
}

void AudioEchoFilter::RegisterClass()
{
    RegisterClassAfterBase<AudioEchoFilter, AudioFilter>(&ProduceObjectOfClass<AudioEchoFilter>, false);
}

IMPLEMENT_OBJECT_TRANSFER(AudioEchoFilter)

template<class TransferFunction>
void AudioEchoFilter::TransferFields(TransferFunction& transfer)
{
    AudioFilter::TransferFields(transfer);
    transfer.Transfer(m_Delay, "m_Delay");
    transfer.Transfer(m_DecayRatio, "m_DecayRatio");
    transfer.Transfer(m_WetMix, "m_WetMix");
    transfer.Transfer(m_DryMix, "m_DryMix");
}

void AudioEchoFilter::CheckConsistency()
{
    AudioFilter::CheckConsistency();
    // The cast gives std::clamp three arguments of one type, as it requires. A delay of 3 becomes
    // 10 and 9000 becomes 5000.
    m_Delay = uint32_t(std::clamp(static_cast<int32_t>(m_Delay), 10, 5000));
    m_DecayRatio = std::clamp(m_DecayRatio, 0.0f, 1.0f);
    m_WetMix = std::clamp(m_WetMix, 0.0f, 1.0f);
    m_DryMix = std::clamp(m_DryMix, 0.0f, 1.0f);
}

void AudioEchoFilter::ResetToDefaults()
{
    AudioFilter::ResetToDefaults();
    m_Delay = 500;
    m_DecayRatio = 0.5f;
    m_WetMix = 1.0f;
    m_DryMix = 1.0f;
}

void AudioEchoFilter::Update()
{
    WriteParameter(0, float(m_Delay));
    WriteParameter(1, m_DecayRatio);
    // The indices do not follow the order of the calls: wet goes to 4 and dry to 3, and exchanging
    // them would swap the two mixes.
    WriteParameter(4, m_WetMix);
    WriteParameter(3, m_DryMix);
}
