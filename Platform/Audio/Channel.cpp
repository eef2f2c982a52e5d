/*
 * Carries out operations on a playing sound or unit through a handle that owns nothing: the state
 * lives in a ChannelSlot of the system. Each method passes a small operation to WithSlot, which
 * takes the system's lock, looks the handle up and runs the operation on the slot it finds.
 * Setters store into the slot under that lock and getters copy out of it, so a call never sees a
 * half-made change by another method here. When the handle no longer resolves, the operation does
 * not run and the caller's outputs stay unwritten.
 */
#include "Platform/Audio/Channel.h"

#include "Platform/Audio/AudioSystemState.h"

namespace audio
{
namespace
{
// Runs an operation on a live channel's slot under the system's lock.
template<class Operation>
Status WithSlot(const Channel& channel, System* system, Operation operation)
{
    // A default-constructed handle has no system, so there is no lock to take and nothing to look
    // up.
    if (system == nullptr)
        return StatusCode::kInvalidHandle;
    SystemState& state = system->State();
    AUDIO_STATE_LOCK(state);
    // The lookup has to follow the lock, and the pointer must not be kept after it: Stop and
    // DSP::Release free slots under the same lock, so a slot found earlier could already be gone.
    ChannelSlot* slot = state.Find(channel);
    if (slot == nullptr)
        return StatusCode::kInvalidHandle;
    return operation(state, *slot);
}
}

Status Channel::SetPaused(bool paused)
{
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) { slot.paused = paused; return StatusCode::kOk; });
}
Status Channel::GetPaused(bool* paused) const
{
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) { *paused = slot.paused; return StatusCode::kOk; });
}
Status Channel::IsPlaying(bool* playing) const
{
    // Reaching the operation is itself the answer. False is never written: for a channel that has
    // ended, the caller learns it from kInvalidHandle and *playing keeps its old value.
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot&) { *playing = true; return StatusCode::kOk; });
}
Status Channel::Stop()
{
    // Once the slot is freed, later calls through this handle or its copies are meant to fail in
    // WithSlot, so stopping twice does no harm to another channel.
    return WithSlot(*this, m_System, [&](SystemState& state, ChannelSlot& slot) { state.FreeSlot(slot); return StatusCode::kOk; });
}
Status Channel::SetChannelGroup(ChannelGroup* group)
{
    return WithSlot(*this, m_System, [&](SystemState& state, ChannelSlot& slot) {
        // Null means the master group. A non-null pointer is looked up first, so a group the
        // system does not know is refused and the channel stays where it was.
        GroupState* found = group != nullptr ? state.FindGroup(group) : state.master;
        if (found == nullptr)
            return StatusCode::kInvalidArgument;
        slot.group = found;
        return StatusCode::kOk;
    });
}
Status Channel::GetChannelGroup(ChannelGroup** group) const
{
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) { *group = slot.group; return StatusCode::kOk; });
}
Status Channel::SetUserData(void* userData)
{
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) { slot.userData = userData; return StatusCode::kOk; });
}
Status Channel::GetUserData(void** userData) const
{
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) { *userData = slot.userData; return StatusCode::kOk; });
}
Status Channel::SetVolume(float volume)
{
    // This check needs no slot, so it comes before the lock, and a bad value answers
    // kInvalidArgument even on a dead handle. It is needed because std::clamp passes a NaN through
    // unchanged.
    if (!std::isfinite(volume))
        return StatusCode::kInvalidArgument;
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) {
        slot.volume = std::clamp(volume, 0.0f, 1.0f);
        return StatusCode::kOk;
    });
}
Status Channel::GetVolume(float* volume) const
{
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) { *volume = slot.volume; return StatusCode::kOk; });
}
Status Channel::SetFrequency(float frequency)
{
    if (!std::isfinite(frequency))
        return StatusCode::kInvalidArgument;
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) {
        // Negative rates become 0 and are not refused; there is no upper limit here, so 96000 is
        // stored as given.
        slot.frequency = std::max(frequency, 0.0f);
        return StatusCode::kOk;
    });
}
Status Channel::GetFrequency(float* frequency) const
{
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) { *frequency = slot.frequency; return StatusCode::kOk; });
}
Status Channel::SetPan(float pan)
{
    if (!std::isfinite(pan))
        return StatusCode::kInvalidArgument;
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) {
        slot.pan = std::clamp(pan, -1.0f, 1.0f);
        return StatusCode::kOk;
    });
}
Status Channel::SetMute(bool mute)
{
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) { slot.mute = mute; return StatusCode::kOk; });
}
Status Channel::SetPriority(int priority)
{
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) {
        // Out-of-range priorities are pulled to the nearest end: -5 is stored as 0 and 300 as 256.
        slot.priority = std::clamp(priority, 0, 256);
        return StatusCode::kOk;
    });
}
Status Channel::SetMode(uint32_t mode)
{
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) {
        slot.mode = WithLoopAndDimensions(slot.mode, mode);
        // The custom rolloff bit is copied from the argument in both directions, so a call that
        // leaves it out switches custom rolloff off. Callers that only want to change looping must
        // pass the bit again to keep it.
        slot.mode = (slot.mode & ~kMode3DCustomRolloff) | (mode & kMode3DCustomRolloff);
        return StatusCode::kOk;
    });
}
Status Channel::GetMode(uint32_t* mode) const
{
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) { *mode = slot.mode; return StatusCode::kOk; });
}
Status Channel::SetPosition(uint32_t position, TimeUnit unit)
{
    return WithSlot(*this, m_System, [&](SystemState& state, ChannelSlot& slot) {
        // Only a sound has a length and a sample rate to seek by, so a channel without one, such
        // as one playing a DSP unit, cannot be positioned.
        if (slot.sound == nullptr)
            return StatusCode::kInvalidArgument;
        // Positions are kept in frames, with a fraction: 500 ms at 44100 Hz is frame 22050, and 1
        // ms is frame 44.1.
        double frame = unit == kTimeUnitMilliseconds ? position * (slot.sound->layout.sampleRate / 1000.0) : double(position);
        if (unit != kTimeUnitMilliseconds && unit != kTimeUnitPCM)
            return StatusCode::kInvalidArgument;
        // The end itself is out of range: with 1000 frames, 999 is the last valid position. A
        // length of 0 or less sets no limit, so the check is skipped then.
        if (slot.sound->layout.lengthFrames > 0 && frame >= double(slot.sound->layout.lengthFrames))
            return StatusCode::kInvalidArgument;
        if (slot.sound->stream)
        {
            SoundState& sound = *slot.sound;
            // The decoder moves first, so a failed seek returns before the window fields and the
            // slot's position are changed.
            if (!sound.decoder->Seek(int64_t(frame)))
                return StatusCode::kSeekFailed;
            // The decoded window is restarted empty at the new frame, or samples decoded before
            // the seek would be taken for the new place. The end flag is cleared too, because a
            // stream that had run out can have data again after seeking back.
            sound.windowStart = int64_t(frame);
            sound.windowFrames = 0;
            sound.decoderEnded = false;
        }
        slot.position = frame;
        return StatusCode::kOk;
    });
}
Status Channel::GetPosition(uint32_t* position, TimeUnit unit) const
{
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) {
        double frame = slot.position;
        // The slot's position may lie past the sound's length, so it is wrapped into one pass:
        // frame 60000 of a 48000-frame sound reads as 12000.
        if (slot.sound != nullptr && slot.sound->layout.lengthFrames > 0)
            frame = std::fmod(frame, double(slot.sound->layout.lengthFrames));
        // The conversion follows the wrap because the length is in frames. At 48000 Hz, frame
        // 12000 gives 250 ms; the cast below drops any fraction.
        if (unit == kTimeUnitMilliseconds && slot.sound != nullptr && slot.sound->layout.sampleRate > 0)
            frame = frame * 1000.0 / slot.sound->layout.sampleRate;
        *position = static_cast<uint32_t>(frame);
        return StatusCode::kOk;
    });
}
Status Channel::SetDelay(DelayType type, uint32_t clockHigh, uint32_t clockLow)
{
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) {
        // The high half is widened before the shift, since shifting a 32-bit value by 32 is
        // undefined. High 1 and low 5 give 4294967301.
        const uint64_t clock = (uint64_t(clockHigh) << 32) | clockLow;
        if (type == kDelayDSPClockStart)
            slot.startClock = clock;
        else if (type == kDelayDSPClockEnd)
            slot.endClock = clock;
        else
            return StatusCode::kInvalidArgument;
        return StatusCode::kOk;
    });
}
Status Channel::GetDelay(DelayType type, uint32_t* clockHigh, uint32_t* clockLow) const
{
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) {
        const uint64_t clock = type == kDelayDSPClockStart ? slot.startClock : slot.endClock;
        *clockHigh = uint32_t(clock >> 32);
        *clockLow = uint32_t(clock);
        return StatusCode::kOk;
    });
}
Status Channel::SetReverbProperties(const ReverbChannelProperties& properties)
{
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) { slot.reverb = properties; return StatusCode::kOk; });
}
Status Channel::GetReverbProperties(ReverbChannelProperties* properties) const
{
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) { *properties = slot.reverb; return StatusCode::kOk; });
}
Status Channel::Set3DAttributes(const Vector3* position, const Vector3* velocity)
{
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) {
        // A null pointer leaves that attribute as it was, so position and velocity can be updated
        // separately.
        if (position != nullptr)
            slot.position3D = *position;
        if (velocity != nullptr)
            slot.velocity = *velocity;
        return StatusCode::kOk;
    });
}
Status Channel::Get3DAttributes(Vector3* position, Vector3* velocity) const
{
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) {
        if (position != nullptr)
            *position = slot.position3D;
        if (velocity != nullptr)
            *velocity = slot.velocity;
        return StatusCode::kOk;
    });
}
Status Channel::Set3DMinMaxDistance(float minimum, float maximum)
{
    // The comparisons are written negated so that a NaN, which fails every ordering test, is
    // refused too. Equal distances are allowed.
    if (!(minimum >= 0.0f) || !(maximum >= minimum))
        return StatusCode::kInvalidArgument;
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) {
        slot.minDistance = minimum;
        slot.maxDistance = maximum;
        return StatusCode::kOk;
    });
}
Status Channel::Set3DConeSettings(float insideAngle, float outsideAngle, float outsideVolume)
{
    // The inner cone may equal the outer one but not exceed it: 90 and 180 pass, 180 and 90 do
    // not. The outside volume is clamped further down instead of being refused.
    if (!(insideAngle >= 0.0f && insideAngle <= 360.0f && outsideAngle >= insideAngle && outsideAngle <= 360.0f))
        return StatusCode::kInvalidArgument;
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) {
        slot.coneInside = insideAngle;
        slot.coneOutside = outsideAngle;
        slot.coneOutsideVolume = std::clamp(outsideVolume, 0.0f, 1.0f);
        return StatusCode::kOk;
    });
}
Status Channel::Set3DConeOrientation(const Vector3& orientation)
{
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) { slot.coneOrientation = orientation; return StatusCode::kOk; });
}
Status Channel::Set3DSpread(float degrees)
{
    if (!(degrees >= 0.0f && degrees <= 360.0f))
        return StatusCode::kInvalidArgument;
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) { slot.spread = degrees; return StatusCode::kOk; });
}
Status Channel::Set3DPanLevel(float level)
{
    if (!(level >= 0.0f && level <= 1.0f))
        return StatusCode::kInvalidArgument;
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) { slot.panLevel = level; return StatusCode::kOk; });
}
Status Channel::Set3DDopplerLevel(float level)
{
    if (!(level >= 0.0f && level <= 5.0f))
        return StatusCode::kInvalidArgument;
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) { slot.dopplerLevel = level; return StatusCode::kOk; });
}
Status Channel::GetCurrentSound(Sound** sound) const
{
    // Success can come with a null sound, when the slot holds none, so callers must test the
    // pointer as well as the status.
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) { *sound = slot.sound; return StatusCode::kOk; });
}
}
