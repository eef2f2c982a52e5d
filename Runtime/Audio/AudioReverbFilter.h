#pragma once

#include "Runtime/Audio/AudioClassList.h"
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Serialize/ObjectTransfer.h"

#include <cstdint>

// The SFX reverb effect: levels in millibels, times in seconds, written to the unit's parameters 0 to 13.
// A preset 0 to 26 (the reverb zones' table) overwrites twelve of the fields at every update; any other
// preset (27 by default) leaves the fields as they are.
class AudioReverbFilter : public AudioFilter
{
public:
    VORNA_ENGINE_CLASS(AudioReverbFilter)

    explicit AudioReverbFilter(MemoryLabel label);
    ~AudioReverbFilter() override {}
    int GetClassID() const override { return kClassID; }
    void CheckConsistency() override;
    void ResetToDefaults() override;
    void Update() override;

    static void AddToClassRegistry();
    static void RegisterClass();

    DECLARE_OBJECT_TRANSFER()

    // The float fields, in transfer order.
    enum Field
    {
        kDryLevel,
        kRoom,
        kRoomHF,
        kRoomRolloff,
        kDecayTime,
        kDecayHFRatio,
        kReflectionsLevel,
        kReverbLevel,
        kReverbDelay,
        kDiffusion,
        kDensity,
        kHFReference,
        kRoomLF,
        kLFReference,
        kReflectionsDelay,
        kFieldCount
    };
    float Get(Field field) const { return m_Fields[field]; }
    void Set(Field field, float value) { m_Fields[field] = value; Update(); }
    int GetReverbPreset() const { return m_ReverbPreset; }
    void SetReverbPreset(int preset) { m_ReverbPreset = preset; Update(); }

private:
    float m_Fields[kFieldCount];
    int32_t m_ReverbPreset = 27;
};
