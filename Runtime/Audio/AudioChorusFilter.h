#pragma once

#include "Runtime/Audio/AudioClassList.h"
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Serialize/ObjectTransfer.h"

// The chorus effect: dry mix, the three taps' wet mixes, delay (ms), rate (Hz) and depth written to the
// unit's parameters 0 to 6.
class AudioChorusFilter : public AudioFilter
{
public:
    VORNA_ENGINE_CLASS(AudioChorusFilter)

    explicit AudioChorusFilter(MemoryLabel label);
    ~AudioChorusFilter() override {}
    int GetClassID() const override { return kClassID; }
    void CheckConsistency() override;
    void ResetToDefaults() override;
    void Update() override;

    static void AddToClassRegistry();
    static void RegisterClass();

    DECLARE_OBJECT_TRANSFER()

    enum Field
    {
        kDryMix,
        kWetMix1,
        kWetMix2,
        kWetMix3,
        kDelay,
        kRate,
        kDepth,
        kFieldCount
    };
    float Get(Field field) const { return m_Fields[field]; }
    void Set(Field field, float value) { m_Fields[field] = value; Update(); }

private:
    // In parameter order: m_DryMix, m_WetMix1, m_WetMix2, m_WetMix3, m_Delay, m_Rate, m_Depth.
    float m_Fields[kFieldCount];
};
