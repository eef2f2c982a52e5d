/*
 * Answers questions about a loaded sound from its SoundState, and changes its mode or removes it
 * under the system's state lock. Format, default frequency and length all come from the layout.
 * Release also ends every channel's use of the sound, and the object must not be used after it.
 */
#include "Platform/Audio/Sound.h"

#include "Platform/Audio/AudioSystemState.h"

namespace audio
{
Status Sound::Release()
{
    SystemState& state = m_System->State();
    AUDIO_STATE_LOCK(state);
    // Slots are freed before the erase below destroys the sound, or they would keep a dangling
    // pointer to it.
    for (ChannelSlot& slot : state.channels)
        if (slot.inUse && slot.sound == this)
            state.FreeSlot(slot);
    auto& sounds = state.sounds;
    sounds.erase(std::remove_if(sounds.begin(), sounds.end(), [&](const auto& owned) { return owned.get() == this; }),
                 sounds.end());
    return StatusCode::kOk;
}
Status Sound::GetFormat(SoundType* type, SoundFormat* format, int* channels, int* bits) const
{
    const SoundState& self = static_cast<const SoundState&>(*this);
    if (type != nullptr)
        *type = self.layout.type;
    if (format != nullptr)
        *format = self.layout.format;
    if (channels != nullptr)
        *channels = self.layout.channels;
    if (bits != nullptr)
        *bits = self.layout.bits;
    return StatusCode::kOk;
}
Status Sound::GetDefaults(float* frequency) const
{
    *frequency = float(static_cast<const SoundState&>(*this).layout.sampleRate);
    return StatusCode::kOk;
}
Status Sound::SetMode(uint32_t mode)
{
    SystemState& state = m_System->State();
    AUDIO_STATE_LOCK(state);
    SoundState& self = static_cast<SoundState&>(*this);
    self.mode = WithLoopAndDimensions(self.mode, mode);
    return StatusCode::kOk;
}
Status Sound::GetMode(uint32_t* mode) const
{
    *mode = static_cast<const SoundState&>(*this).mode;
    return StatusCode::kOk;
}
Status Sound::GetLength(uint32_t* length, TimeUnit unit) const
{
    const SoundState& self = static_cast<const SoundState&>(*this);
    // A negative length counts as 0.
    const int64_t frames = std::max<int64_t>(self.layout.lengthFrames, 0);
    // PCM lengths too big for 32 bits are cut to UINT32_MAX. Milliseconds are rounded down, 66150
    // frames at 44100 Hz being 1500, and are 0 without a sample rate.
    if (unit == kTimeUnitPCM)
        *length = uint32_t(std::min<int64_t>(frames, UINT32_MAX));
    else if (unit == kTimeUnitMilliseconds)
        *length = self.layout.sampleRate > 0 ? uint32_t(frames * 1000 / self.layout.sampleRate) : 0;
    else
        return StatusCode::kInvalidArgument;
    return StatusCode::kOk;
}
Status Sound::GetUserData(void** userData) const
{
    *userData = static_cast<const SoundState&>(*this).userData;
    return StatusCode::kOk;
}
}
