/*
 * Implements the reverb filter around one table whose rows give each field's transfer name,
 * default, range and unit parameter. Construction, transfer, range checks, reset and update all
 * loop over that table with the index they use for m_Fields. Update first lets a chosen preset
 * overwrite fields, then writes the values to the filter's unit.
 */
#include "Runtime/Audio/AudioReverbFilter.h"

#include "Runtime/Audio/AudioReverbPresets.h"
#include "Runtime/Core/Objects/ClassRegistry.h"

#include <algorithm>
#include <cmath>

namespace
{
struct ReverbFilterField
{
    const char* name;
    float defaultValue;
    bool clamped;
    float low, high;
    int parameter;  // -1: not written
};
// Row order must match the field constants such as kRoom, because row and value share one index.
// Parameter numbers need not follow it: m_ReflectionsDelay is the last row but writes parameter 6.
constexpr ReverbFilterField kReverbFilterFields[AudioReverbFilter::kFieldCount] = {
    {"m_DryLevel", 0.0f, true, -10000.0f, 0.0f, 0},
    {"m_Room", 0.0f, true, -10000.0f, 0.0f, 1},
    {"m_RoomHF", 0.0f, true, -10000.0f, 0.0f, 2},
    {"m_RoomRolloff", 10.0f, true, 0.0f, 10.0f, -1},
    {"m_DecayTime", 1.0f, true, 0.1f, 20.0f, 3},
    {"m_DecayHFRatio", 0.5f, true, 0.1f, 2.0f, 4},
    {"m_ReflectionsLevel", -10000.0f, true, -10000.0f, 1000.0f, 5},
    {"m_ReverbLevel", 0.0f, true, -10000.0f, 2000.0f, 7},
    {"m_ReverbDelay", 0.04f, true, 0.0f, 0.1f, 8},
    {"m_Diffusion", 100.0f, true, 0.0f, 100.0f, 9},
    {"m_Density", 100.0f, true, 0.0f, 100.0f, 10},
    {"m_HFReference", 5000.0f, true, 20.0f, 20000.0f, 11},
    {"m_RoomLF", 0.0f, true, -10000.0f, 0.0f, 12},
    {"m_LFReference", 250.0f, true, 20.0f, 10000.0f, 13},
    {"m_ReflectionsDelay", 0.0f, false, 0.0f, 0.0f, 6},
};
}

AudioReverbFilter::AudioReverbFilter(MemoryLabel label) : AudioFilter(label, audio::kDSPTypeSFXReverb)
{
    for (int field = 0; field < kFieldCount; ++field)
        m_Fields[field] = kReverbFilterFields[field].defaultValue;
}

void AudioReverbFilter::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &AudioReverbFilter::RegisterClass, nullptr, nullptr, nullptr);
}

void AudioReverbFilter::RegisterClass()
{
    RegisterClassAfterBase<AudioReverbFilter, AudioFilter>(&ProduceObjectOfClass<AudioReverbFilter>, false);
}

IMPLEMENT_OBJECT_TRANSFER(AudioReverbFilter)

template<class TransferFunction>
void AudioReverbFilter::TransferFields(TransferFunction& transfer)
{
    AudioFilter::TransferFields(transfer);
    for (int field = 0; field < kFieldCount; ++field)
        transfer.Transfer(m_Fields[field], kReverbFilterFields[field].name);
    transfer.Transfer(m_ReverbPreset, "m_ReverbPreset");
}

void AudioReverbFilter::CheckConsistency()
{
    AudioFilter::CheckConsistency();
    // A m_DecayTime of 50 becomes 20. m_ReflectionsDelay is marked unclamped, since its 0 to 0
    // range would force every value to 0.
    for (int field = 0; field < kFieldCount; ++field)
        if (kReverbFilterFields[field].clamped)
            m_Fields[field] = std::clamp(m_Fields[field], kReverbFilterFields[field].low, kReverbFilterFields[field].high);
}

void AudioReverbFilter::ResetToDefaults()
{
    AudioFilter::ResetToDefaults();
    for (int field = 0; field < kFieldCount; ++field)
        m_Fields[field] = kReverbFilterFields[field].defaultValue;
    m_ReverbPreset = 27;
}

void AudioReverbFilter::Update()
{
    // A preset replaces twelve of the stored fields themselves, so earlier custom values are lost
    // and the preset's are what a later transfer writes. m_DryLevel, m_RoomRolloff and
    // m_ReflectionsDelay keep their own values. The copied numbers do not pass through
    // CheckConsistency here.
    if (IsReverbPreset(m_ReverbPreset))
    {
        const audio::ReverbProperties& preset = ReverbPresetProperties(m_ReverbPreset);
        m_Fields[kRoom] = float(preset.room);
        m_Fields[kRoomHF] = float(preset.roomHF);
        m_Fields[kDecayTime] = preset.decayTime;
        m_Fields[kDecayHFRatio] = preset.decayHFRatio;
        m_Fields[kReflectionsLevel] = float(preset.reflections);
        m_Fields[kReverbLevel] = float(preset.reverb);
        m_Fields[kReverbDelay] = preset.reverbDelay;
        m_Fields[kDiffusion] = preset.diffusion;
        m_Fields[kDensity] = preset.density;
        m_Fields[kHFReference] = preset.hfReference;
        m_Fields[kRoomLF] = float(preset.roomLF);
        m_Fields[kLFReference] = preset.lfReference;
    }
    // Runs for presets and custom values alike and writes parameters 0 to 13; m_RoomRolloff, with
    // -1, is stored but skipped.
    for (int field = 0; field < kFieldCount; ++field)
        if (kReverbFilterFields[field].parameter >= 0)
            WriteParameter(kReverbFilterFields[field].parameter, m_Fields[field]);
}
