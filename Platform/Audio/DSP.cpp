/*
 * Controls DSP units and holds the built-in low-pass filter. A DSP is the public face of a
 * DSPState, which keeps the parameters, flags, user data, read callback and filter memory. Setters
 * change that state under the system's lock, and Process runs the callback under the same lock, so
 * a block is filtered with settings that stay put throughout.
 */
#include "Platform/Audio/DSP.h"

#include "Platform/Audio/AudioSystemState.h"

namespace audio
{
// The built-in low-pass unit: a second-order (biquad) low-pass at parameter 0 Hz with resonance
// parameter 1, per channel, keeping its memory from block to block.
Status LowPassRead(DSP* unit, const float* in, float* out, uint32_t frames, int channels, void*)
{
    DSPState& dsp = *static_cast<DSPState*>(unit);
    const float nyquistGuard = 0.49f * float(dsp.sampleRate);
    // The cutoff must stay below half the sample rate: beyond it sin(w0) turns negative and the
    // feedback would grow instead of dying away. At 22050 Hz the guard caps it at 10804.5 Hz; at
    // 48000 Hz the 22000 limit applies first.
    const float cutoff = std::min(ClampParameter(dsp.parameters[0], 1.0f, 22000.0f, 5000.0f), nyquistGuard);
    const float q = ClampParameter(dsp.parameters[1], 0.1f, 100.0f, 1.0f);
    const double w0 = 2.0 * 3.14159265358979323846 * cutoff / dsp.sampleRate;
    const double alpha = std::sin(w0) / (2.0 * q), cosine = std::cos(w0), a0 = 1.0 + alpha;
    // Dividing by a0 here saves a division per sample. With the cutoff at a quarter of the sample
    // rate and q 1, alpha is 0.5 and a0 1.5, giving b0 1/3, b1 2/3, a1 0 and a2 1/3; a constant
    // input then settles at its own level.
    const float b0 = float((1.0 - cosine) / 2.0 / a0), b1 = float((1.0 - cosine) / a0), b2 = b0;
    const float a1 = float(-2.0 * cosine / a0), a2 = float((1.0 - alpha) / a0);
    for (int channel = 0; channel < channels && channel < kOutputChannels; ++channel)
    {
        // These are references into the unit, so the last two inputs and outputs carry over to the
        // next block without a click at the seam.
        float& x1 = dsp.history[channel][0];
        float& x2 = dsp.history[channel][1];
        float& y1 = dsp.history[channel][2];
        float& y2 = dsp.history[channel][3];
        for (uint32_t frame = 0; frame < frames; ++frame)
        {
            const size_t at = size_t(frame) * channels + channel;
            // The input is copied before out is written, so in and out may be the same buffer.
            const float x = in[at];
            const float y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            // The older value must be moved on before the newer one is overwritten, or both would
            // hold the current sample.
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            out[at] = y;
        }
    }
    return StatusCode::kOk;
}

Status DSP::Release()
{
    SystemState& state = m_System->State();
    AUDIO_STATE_LOCK(state);
    DSPState* self = static_cast<DSPState*>(this);
    // The unit leaves its chain and the channels playing it are freed before it is destroyed
    // below, so neither keeps a pointer to it.
    state.RemoveDSPFromGroup(self);
    for (ChannelSlot& slot : state.channels)
        if (slot.inUse && slot.dsp == self)
            state.FreeSlot(slot);
    auto& dsps = state.dsps;
    dsps.erase(std::remove_if(dsps.begin(), dsps.end(), [&](const auto& owned) { return owned.get() == self; }),
               dsps.end());
    return StatusCode::kOk;
}
Status DSP::Remove()
{
    SystemState& state = m_System->State();
    AUDIO_STATE_LOCK(state);
    // The unit only leaves its chain here and lives on, with its parameters, until Release.
    state.RemoveDSPFromGroup(static_cast<DSPState*>(this));
    return StatusCode::kOk;
}
Status DSP::SetActive(bool active)
{
    AUDIO_STATE_LOCK(m_System->State());
    static_cast<DSPState*>(this)->active = active;
    return StatusCode::kOk;
}
Status DSP::GetActive(bool* active) const
{
    AUDIO_STATE_LOCK(m_System->State());
    *active = static_cast<const DSPState*>(this)->active;
    return StatusCode::kOk;
}
Status DSP::SetBypass(bool bypass)
{
    AUDIO_STATE_LOCK(m_System->State());
    static_cast<DSPState*>(this)->bypass = bypass;
    return StatusCode::kOk;
}
Status DSP::GetBypass(bool* bypass) const
{
    AUDIO_STATE_LOCK(m_System->State());
    *bypass = static_cast<const DSPState*>(this)->bypass;
    return StatusCode::kOk;
}
Status DSP::SetUserData(void* userData)
{
    AUDIO_STATE_LOCK(m_System->State());
    static_cast<DSPState*>(this)->userData = userData;
    return StatusCode::kOk;
}
Status DSP::GetUserData(void** userData) const
{
    AUDIO_STATE_LOCK(m_System->State());
    *userData = static_cast<const DSPState*>(this)->userData;
    return StatusCode::kOk;
}
Status DSP::SetParameter(int index, float value)
{
    if (index < 0 || index >= kDSPParameterCount)
        return StatusCode::kInvalidArgument;
    AUDIO_STATE_LOCK(m_System->State());
    // The value is stored unclamped, so GetParameter returns exactly what was set. The low-pass
    // works out its coefficients on each call, so a change is heard from its next block.
    static_cast<DSPState*>(this)->parameters[index] = value;
    return StatusCode::kOk;
}
Status DSP::GetParameter(int index, float* value) const
{
    if (index < 0 || index >= kDSPParameterCount || value == nullptr)
        return StatusCode::kInvalidArgument;
    AUDIO_STATE_LOCK(m_System->State());
    *value = static_cast<const DSPState*>(this)->parameters[index];
    return StatusCode::kOk;
}
}

namespace audio
{
Status DSP::Process(const float* in, float* out, uint32_t frames, int channels)
{
    if (in == nullptr || out == nullptr || channels <= 0 || channels > kMaxInputChannels)
        return StatusCode::kInvalidArgument;
    DSPState& self = *static_cast<DSPState*>(this);
    AUDIO_STATE_LOCK(m_System->State());
    if (self.read == nullptr)
        return StatusCode::kInvalidOperation;
    // Each call advances the unit's memory, so consecutive blocks of one signal must be passed in
    // order. The active and bypass flags are not consulted here.
    return self.read(this, in, out, frames, channels, self.userData);
}
}
