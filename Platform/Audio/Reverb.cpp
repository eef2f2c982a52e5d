/*
 * Lets a caller switch, place and tune a 3D reverb or remove it from its system. The values live
 * in the ReverbState that each Reverb really is, reached by a downcast, and are read and written
 * under the system's state lock. After Release the object is gone and must not be used.
 */
#include "Platform/Audio/Reverb.h"

#include "Platform/Audio/AudioSystemState.h"

namespace audio
{
Status Reverb::Release()
{
    SystemState& state = m_System->State();
    AUDIO_STATE_LOCK(state);
    auto& reverbs = state.reverbs;
    // Erasing the owning pointer destroys this object, so from here on only the local references
    // are used, not m_System.
    reverbs.erase(std::remove_if(reverbs.begin(), reverbs.end(), [&](const auto& owned) { return owned.get() == this; }),
                  reverbs.end());
    return StatusCode::kOk;
}
Status Reverb::SetActive(bool active)
{
    AUDIO_STATE_LOCK(m_System->State());
    static_cast<ReverbState*>(this)->active = active;
    return StatusCode::kOk;
}
Status Reverb::GetActive(bool* active) const
{
    if (active == nullptr)
        return StatusCode::kInvalidArgument;
    AUDIO_STATE_LOCK(m_System->State());
    *active = static_cast<const ReverbState*>(this)->active;
    return StatusCode::kOk;
}
Status Reverb::Set3DAttributes(const Vector3* position, float minDistance, float maxDistance)
{
    // NaN passes a plain `< 0` test, hence the finite checks. They come before any store, so a
    // refused call changes nothing.
    if (!std::isfinite(minDistance) || !std::isfinite(maxDistance) || minDistance < 0.0f ||
        (position != nullptr && !(std::isfinite(position->x) && std::isfinite(position->y) && std::isfinite(position->z))))
        return StatusCode::kInvalidArgument;
    AUDIO_STATE_LOCK(m_System->State());
    ReverbState& self = *static_cast<ReverbState*>(this);
    if (position != nullptr)
        self.position = *position;
    self.minDistance = minDistance;
    // A minimum of 10 with a maximum of 5 is stored as 10 and 10.
    self.maxDistance = std::max(maxDistance, minDistance);
    return StatusCode::kOk;
}
Status Reverb::Get3DAttributes(Vector3* position, float* minDistance, float* maxDistance) const
{
    AUDIO_STATE_LOCK(m_System->State());
    const ReverbState& self = *static_cast<const ReverbState*>(this);
    if (position != nullptr)
        *position = self.position;
    if (minDistance != nullptr)
        *minDistance = self.minDistance;
    if (maxDistance != nullptr)
        *maxDistance = self.maxDistance;
    return StatusCode::kOk;
}
Status Reverb::SetProperties(const ReverbProperties& properties)
{
    AUDIO_STATE_LOCK(m_System->State());
    // Stored as given, so GetProperties returns the same values; the limits are in
    // ClampedReverbSettings.
    static_cast<ReverbState*>(this)->properties = properties;
    return StatusCode::kOk;
}
Status Reverb::GetProperties(ReverbProperties* properties) const
{
    if (properties == nullptr)
        return StatusCode::kInvalidArgument;
    AUDIO_STATE_LOCK(m_System->State());
    *properties = static_cast<const ReverbState*>(this)->properties;
    return StatusCode::kOk;
}
}
