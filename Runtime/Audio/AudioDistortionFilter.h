/*
 * Declares a filter component that keeps its level in a field, so the value exists before the unit
 * does and can be written to it later.
 */
#pragma once

#include "Runtime/Audio/AudioClassList.h"
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Serialize/ObjectTransfer.h"

// The distortion effect: its level written to the unit's parameter 0.
class AudioDistortionFilter : public AudioFilter
{
public:
    VORNA_ENGINE_CLASS(AudioDistortionFilter)

    explicit AudioDistortionFilter(MemoryLabel label);
    ~AudioDistortionFilter() override {}
    int GetClassID() const override { return kClassID; }
    void CheckConsistency() override;
    void ResetToDefaults() override;
    void Update() override;

    static void AddToClassRegistry();
    static void RegisterClass();

    DECLARE_OBJECT_TRANSFER()

    float GetDistortionLevel() const { return m_DistortionLevel; }
    // Takes the level as given, since the range is applied in CheckConsistency, and passes it on
    // at once.
    void SetDistortionLevel(float level) { m_DistortionLevel = level; Update(); }

private:
    float m_DistortionLevel = 0.5f;
};
