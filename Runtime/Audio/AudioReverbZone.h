#pragma once

#include "Platform/Audio/AudioSystem.h"
#include "Runtime/Audio/AudioClassList.h"
#include "Runtime/Core/Utilities/IntrusiveList.h"
#include "Runtime/Player/Behaviour.h"
#include "Runtime/Serialize/ObjectTransfer.h"

#include <cstdint>

// A 3D reverb of the audio library at the game object's position: fully heard by a listener within the
// minimum distance, not at all from the maximum on. A preset 0 to 26 decides the room (the fields then
// only show it); any other preset takes the room from the fields. Enabled zones are in the audio
// manager's list, which moves them each frame and makes their reverbs again after a device reset.
class AudioReverbZone : public Behaviour
{
public:
    VORNA_ENGINE_CLASS(AudioReverbZone)

    explicit AudioReverbZone(MemoryLabel label);
    ~AudioReverbZone() override;
    int GetClassID() const override { return kClassID; }
    void PostLoad(int awakeMode) override;
    void CheckConsistency() override;
    void ResetToDefaults() override;
    // Gives the reverb the current position and the two distances.
    void Update() override;

    static void AddToClassRegistry();
    static void RegisterClass();

    DECLARE_OBJECT_TRANSFER()

    // The record the library gets: the preset's row, or the fields for any other preset.
    audio::ReverbProperties GetProperties() const;
    // Copies GetProperties into the room fields and sets the rolloff factor to 0.
    void ApplyPresetToFields();
    // Makes the library reverb when there is none, activates it and gives it the properties.
    void Init();
    // Position, distances and properties to the reverb, when there is one.
    void UpdateProperties();
    // Releases the library reverb (the audio system closes).
    void ReleaseReverb();
    audio::Reverb* GetReverb() const { return m_LibraryReverb; }
    IntrusiveListNode<AudioReverbZone>& ListNode() { return m_Node; }

    float GetMinDistance() const { return m_MinDistance; }
    float GetMaxDistance() const { return m_MaxDistance; }
    void SetDistances(float minDistance, float maxDistance)
    {
        m_MinDistance = minDistance;
        m_MaxDistance = maxDistance;
        UpdateProperties();
    }
    int GetReverbPreset() const { return m_ReverbPreset; }
    void SetReverbPreset(int preset)
    {
        m_ReverbPreset = preset;
        UpdateProperties();
    }
    int GetRoom() const { return m_Room; }
    void SetRoom(int room)
    {
        m_Room = room;
        UpdateProperties();
    }
    float GetRoomRolloffFactor() const { return m_RoomRolloffFactor; }
    // Stored and clamped only: the library takes no rolloff.
    void SetRoomRolloffFactor(float factor) { m_RoomRolloffFactor = factor; }
    float GetDecayTime() const { return m_DecayTime; }
    void SetDecayTime(float seconds)
    {
        m_DecayTime = seconds;
        UpdateProperties();
    }

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    float m_MinDistance = 10.0f;
    float m_MaxDistance = 15.0f;
    int32_t m_ReverbPreset = 1;
    int32_t m_Room = 0;
    int32_t m_RoomHF = 0;
    float m_DecayTime = 1.0f;
    float m_DecayHFRatio = 0.5f;
    int32_t m_Reflections = 0;
    float m_ReflectionsDelay = 0.0f;
    int32_t m_Reverb = 0;
    float m_ReverbDelay = 0.0f;
    float m_HFReference = 5000.0f;
    float m_RoomRolloffFactor = 0.0f;
    float m_Diffusion = 100.0f;
    float m_Density = 100.0f;
    float m_LFReference = 250.0f;
    int32_t m_RoomLF = 0;

    audio::Reverb* m_LibraryReverb = nullptr;
    IntrusiveListNode<AudioReverbZone> m_Node{this};
};
