/*
 * Keeps the chorus settings in one array whose index is at once the Field value, the row of the
 * table below and the unit's parameter number. Construction, reset, serialization, clamping and
 * parameter writes are therefore the same loop over that index.
 */
#include "Runtime/Audio/AudioChorusFilter.h"

#include "Runtime/Core/Objects/ClassRegistry.h"

#include <algorithm>

namespace
{
struct ChorusField
{
    const char* name;
    float defaultValue, low, high;
};
// Rows must stay in the order of the Field enum: kDelay is 4, so row 4 supplies the name, default
// and range of m_Delay.
constexpr ChorusField kChorusFields[AudioChorusFilter::kFieldCount] = {
    {"m_DryMix", 0.5f, 0.0f, 1.0f},  {"m_WetMix1", 0.5f, 0.0f, 1.0f}, {"m_WetMix2", 0.5f, 0.0f, 1.0f},
    {"m_WetMix3", 0.5f, 0.0f, 1.0f}, {"m_Delay", 40.0f, 0.1f, 100.0f}, {"m_Rate", 0.8f, 0.0f, 20.0f},
    {"m_Depth", 0.03f, 0.0f, 1.0f},
};
}

AudioChorusFilter::AudioChorusFilter(MemoryLabel label) : AudioFilter(label, audio::kDSPTypeChorus)
{
    for (int field = 0; field < kFieldCount; ++field)
        m_Fields[field] = kChorusFields[field].defaultValue;
}

void AudioChorusFilter::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &AudioChorusFilter::RegisterClass, nullptr, nullptr, nullptr);
}

void AudioChorusFilter::RegisterClass()
{
    RegisterClassAfterBase<AudioChorusFilter, AudioFilter>(&ProduceObjectOfClass<AudioChorusFilter>, false);
}

IMPLEMENT_OBJECT_TRANSFER(AudioChorusFilter)

template<class TransferFunction>
void AudioChorusFilter::TransferFields(TransferFunction& transfer)
{
    AudioFilter::TransferFields(transfer);
    for (int field = 0; field < kFieldCount; ++field)
        transfer.Transfer(m_Fields[field], kChorusFields[field].name);
}

void AudioChorusFilter::CheckConsistency()
{
    AudioFilter::CheckConsistency();
    // Pulls loaded values into the table's range: a delay of 250 becomes 100, and a delay of 0
    // becomes 0.1.
    for (int field = 0; field < kFieldCount; ++field)
        m_Fields[field] = std::clamp(m_Fields[field], kChorusFields[field].low, kChorusFields[field].high);
}

void AudioChorusFilter::ResetToDefaults()
{
    AudioFilter::ResetToDefaults();
    for (int field = 0; field < kFieldCount; ++field)
        m_Fields[field] = kChorusFields[field].defaultValue;
}

void AudioChorusFilter::Update()
{
    for (int field = 0; field < kFieldCount; ++field)
        WriteParameter(field, m_Fields[field]);
}
