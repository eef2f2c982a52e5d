#pragma once

#include "Runtime/Audio/AudioClassList.h"
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Serialize/ObjectTransfer.h"

// The low-pass effect: cutoff (Hz) and resonance written to the unit's parameters 0 and 1. Its level
// curve lets the audio source on the same game object drive the cutoff by the listener's distance.
class AudioLowPassFilter : public AudioFilter
{
public:
    VORNA_ENGINE_CLASS(AudioLowPassFilter)

    explicit AudioLowPassFilter(MemoryLabel label);
    ~AudioLowPassFilter() override {}
    int GetClassID() const override { return kClassID; }
    // Clamps the fields; an empty level curve gets one key of value 1 - cutoff / 22000.
    void CheckConsistency() override;
    void ResetToDefaults() override;
    void Update() override;

    static void AddToClassRegistry();
    static void RegisterClass();

    DECLARE_OBJECT_TRANSFER()

    float GetCutoffFrequency() const { return m_CutoffFrequency; }
    // Stores the cutoff and writes the fields into the unit.
    void SetCutoffFrequency(float cutoff);
    float GetResonanceQ() const { return m_LowpassResonanceQ; }
    void SetResonanceQ(float q);
    AnimationCurve& GetLevelCurve() { return m_LowpassLevelCurve; }

private:
    float m_CutoffFrequency = 5000.0f;
    float m_LowpassResonanceQ = 1.0f;
    AnimationCurve m_LowpassLevelCurve;
};
