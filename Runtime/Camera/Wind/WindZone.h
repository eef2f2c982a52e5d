#pragma once

// Wind for vegetation and particles: a directional zone blows along its forward axis everywhere, a
// spherical one outwards from its position, fading to nothing at its radius. Active zones form one
// global list; the terrain asks for the summed force over a box, the particles' external forces read
// the zones themselves.

#include "Runtime/Camera/CameraClassList.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Utilities/IntrusiveList.h"
#include "Runtime/Player/Behaviour.h"
#include "Runtime/Serialize/ObjectTransfer.h"

#include <cstdint>

// Wind x, y, z and turbulence.
struct WindForce
{
    float x = 0.0f, y = 0.0f, z = 0.0f, turbulence = 0.0f;
};

class WindZone : public Behaviour
{
public:
    VORNA_ENGINE_CLASS(WindZone)

    enum Mode : int32_t
    {
        kModeDirectional = 0,
        kModeSpherical = 1, // every value other than 0
    };

    explicit WindZone(MemoryLabel label) : Behaviour(label), m_Node(this) {}
    ~WindZone() override;
    int GetClassID() const override { return kClassID; }

    static void AddToClassRegistry();
    static void RegisterClass();

    DECLARE_OBJECT_TRANSFER()

    void AddToManager() override;
    void RemoveFromManager() override;

    // The wind of this zone for the box at time t (seconds since the level was loaded).
    WindForce ComputeWindForce(const AABB& box, float t);

    int32_t GetMode() const { return m_Mode; }
    void SetMode(int32_t mode) { m_Mode = mode; }
    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius) { m_Radius = radius; }
    float GetWindMain() const { return m_WindMain; }
    void SetWindMain(float value) { m_WindMain = value; }
    float GetWindTurbulence() const { return m_WindTurbulence; }
    void SetWindTurbulence(float value) { m_WindTurbulence = value; }
    float GetWindPulseMagnitude() const { return m_WindPulseMagnitude; }
    void SetWindPulseMagnitude(float value) { m_WindPulseMagnitude = value; }
    float GetWindPulseFrequency() const { return m_WindPulseFrequency; }
    void SetWindPulseFrequency(float value) { m_WindPulseFrequency = value; }

    IntrusiveListNode<WindZone>& GetListNode() { return m_Node; }

private:
    int32_t m_Mode = kModeDirectional;
    float m_Radius = 20.0f;
    float m_WindMain = 1.0f;
    float m_WindTurbulence = 1.0f;
    float m_WindPulseMagnitude = 0.5f;
    float m_WindPulseFrequency = 0.01f;
    IntrusiveListNode<WindZone> m_Node;
};

class WindZoneList : public IntrusiveList<WindZone>
{
public:
    WindZoneList& Self() { return *this; }
};

// The active zones. New zones go to the front; walks go from the back, so they meet the zones from
// the least recently added to the most recently added (ForEachWindZone).
WindZoneList& GetWindZoneList();

template<class Visit>
void ForEachWindZone(Visit visit)
{
    WindZoneList& list = GetWindZoneList();
    for (WindZoneList::Node* node = list.Back(); node != nullptr; node = list.Before(*node))
        visit(*node->GetOwner());
}

// The summed wind of every listed zone for the box, at the time since the current level was loaded.
WindForce ComputeWindForce(WindZoneList& list, const AABB& box);

namespace PerlinNoise
{
// Improved gradient noise in the plane z = 0, mirrored about both axes; 0 for coordinates that are not
// finite.
float Noise2D(float x, float y);
}
