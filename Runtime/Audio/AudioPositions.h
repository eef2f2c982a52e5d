#pragma once

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"

class Transform;

// World position and rotation of a transform, composed from the local values up the hierarchy
// (parent rotation and scale applied to the child's position). What the audio components hand to the
// audio library each update.
Vector3f GetAudioWorldPosition(const Transform& transform);
Quaternionf GetAudioWorldRotation(const Transform& transform);
