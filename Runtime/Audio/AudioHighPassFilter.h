/*
 * Holds the two settings of a high-pass filter for code and for serialization. The setters store a
 * value and push both fields into the unit right away, so a change needs no later update pass.
 */
#pragma once

#include "Runtime/Audio/AudioClassList.h"
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Serialize/ObjectTransfer.h"

// The high-pass effect: cutoff (Hz) and resonance written to the unit's parameters 0 and 1.
class AudioHighPassFilter : public AudioFilter
{
public:
    VORNA_ENGINE_CLASS(AudioHighPassFilter)

    explicit AudioHighPassFilter(MemoryLabel label);
    ~AudioHighPassFilter() override {}
    int GetClassID() const override { return kClassID; }
    void CheckConsistency() override;
    void ResetToDefaults() override;
    void Update() override;

    static void AddToClassRegistry();
    static void RegisterClass();

    DECLARE_OBJECT_TRANSFER()

    float GetCutoffFrequency() const { return m_CutoffFrequency; }
    // Stored as given, since the clamp is in CheckConsistency; without a unit the value just waits
    // in the field.
    void SetCutoffFrequency(float cutoff) { m_CutoffFrequency = cutoff; Update(); }
    float GetResonanceQ() const { return m_HighpassResonanceQ; }
    void SetResonanceQ(float q) { m_HighpassResonanceQ = q; Update(); }

private:
    float m_CutoffFrequency = 5000.0f;
    float m_HighpassResonanceQ = 1.0f;
};
