#pragma once

// A 3D reverb of the audio library: a room reverb at a position, fed by every channel's reverb send.
// The mixer weighs its output by the listener's distance d from the position: fully within the minimum
// distance, not at all from the maximum on, linearly between.

#include "Platform/Audio/AudioTypes.h"

namespace audio
{
class System;

class Reverb
{
public:
    Status Release();
    // A new reverb is active; an inactive one adds nothing.
    Status SetActive(bool active);
    Status GetActive(bool* active) const;
    // Null leaves the position as it is; the maximum distance is raised to the minimum.
    Status Set3DAttributes(const Vector3* position, float minDistance, float maxDistance);
    Status Get3DAttributes(Vector3* position, float* minDistance, float* maxDistance) const;
    // Taken by the next mixed block.
    Status SetProperties(const ReverbProperties& properties);
    Status GetProperties(ReverbProperties* properties) const;

protected:
    explicit Reverb(System* system) : m_System(system) {}
    ~Reverb() = default;
    System* m_System;
};
}
