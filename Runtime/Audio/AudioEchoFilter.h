#pragma once

#include "Runtime/Audio/AudioClassList.h"
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Serialize/ObjectTransfer.h"

#include <cstdint>

// The echo effect: delay (ms), decay ratio, dry and wet mix written to the unit's parameters 0, 1, 3 and
// 4 (parameter 2 is left alone).
class AudioEchoFilter : public AudioFilter
{
public:
    VORNA_ENGINE_CLASS(AudioEchoFilter)

    explicit AudioEchoFilter(MemoryLabel label);
    ~AudioEchoFilter() override {}
    int GetClassID() const override { return kClassID; }
    // The delay is compared as a signed number: stored values of 2^31 and above come out as 10.
    void CheckConsistency() override;
    void ResetToDefaults() override;
    void Update() override;

    static void AddToClassRegistry();
    static void RegisterClass();

    DECLARE_OBJECT_TRANSFER()

    uint32_t GetDelay() const { return m_Delay; }
    void SetDelay(uint32_t milliseconds) { m_Delay = milliseconds; Update(); }
    float GetDecayRatio() const { return m_DecayRatio; }
    void SetDecayRatio(float ratio) { m_DecayRatio = ratio; Update(); }
    float GetWetMix() const { return m_WetMix; }
    void SetWetMix(float mix) { m_WetMix = mix; Update(); }
    float GetDryMix() const { return m_DryMix; }
    void SetDryMix(float mix) { m_DryMix = mix; Update(); }

private:
    uint32_t m_Delay = 500;
    float m_DecayRatio = 0.5f;
    float m_WetMix = 1.0f;
    float m_DryMix = 1.0f;
};
