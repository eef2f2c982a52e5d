/*
 * Turns blocks of interleaved float samples into filtered, echoed, distorted, chorused or
 * reverberated ones. MakeBuiltInEffect builds the unit for a type, SetBuiltInDefaults fills its
 * parameter array, and BuiltInEffectRead hands that array and the block to the unit's Process.
 * Parameters are clamped afresh for each block, while delay lines, positions and filter memory
 * live on between blocks, so blocks must come in order. RoomReverb needs Configure before Process
 * and adds to the output, where the units overwrite it.
 */
#include "Platform/Audio/AudioSystemState.h"

// The built-in units other than the low-pass (high-pass, echo, distortion, chorus, SFX reverb) and the
// room reverb that the SFX reverb unit and the 3D reverbs share.

namespace audio
{
namespace
{
constexpr double kTwoPi = 6.283185307179586;

// The coefficient a of the one-pole low-pass y = (1 - a) x + a y[-1] whose amplitude gain at the
// frequency (a fraction of the sample rate) is `gain`; 0 (no filtering) for a gain of about 1.
float OnePoleCoefficient(float gain, float frequency)
{
    // A NaN gain fails this comparison too and gives 0. Letting only gains below 0.9999 through
    // also keeps the divisor 1 - power above zero.
    if (!(gain < 0.9999f))
        return 0.0f;
    const double power = std::max(double(gain) * gain, 1e-6);
    const double cosine = std::cos(kTwoPi * std::clamp(double(frequency), 0.0, 0.49));
    // Setting the squared gain (1 - a)^2 / (1 - 2a cos w + a^2) equal to power gives a quadratic
    // in a whose roots multiply to 1. The smaller root is taken because the filter is stable only
    // with a below 1. For a gain of 0.5 at a quarter of the sample rate, power is 0.25, cosine 0,
    // root about 0.661 and a about 0.451.
    const double root = std::sqrt(std::max(2.0 * power * (1.0 - cosine) - power * power * (1.0 - cosine * cosine), 0.0));
    return float(std::clamp((1.0 - power * cosine - root) / (1.0 - power), 0.0, 0.9999));
}

// Rounds to the nearest frame: 0.0032 s at 48000 Hz is 153.6, so 154. Seconds must not be
// negative, as the result is unsigned.
uint32_t FramesOf(double seconds, int sampleRate) { return uint32_t(std::lround(seconds * sampleRate)); }

// Second-order high-pass at parameter 0 Hz with resonance parameter 1, per channel, keeping its memory
// from block to block.
class HighPass final : public BuiltInEffect
{
public:
    explicit HighPass(int sampleRate) : m_SampleRate(sampleRate) {}
    void Process(const float* parameters, const float* in, float* out, uint32_t frames, int channels) override
    {
        // Staying below half the sample rate keeps w0 under pi, so alpha is positive and a0 above
        // 1. At 44100 Hz a cutoff of 22000 comes down to 21609.
        const float cutoff = std::min(ClampParameter(parameters[0], 10.0f, 22000.0f, 5000.0f), 0.49f * float(m_SampleRate));
        const float q = ClampParameter(parameters[1], 1.0f, 10.0f, 1.0f);
        const double w0 = kTwoPi * cutoff / m_SampleRate;
        const double alpha = std::sin(w0) / (2.0 * q), cosine = std::cos(w0), a0 = 1.0 + alpha;
        const float b0 = float((1.0 + cosine) / 2.0 / a0), b1 = float(-(1.0 + cosine) / a0), b2 = b0;
        const float a1 = float(-2.0 * cosine / a0), a2 = float((1.0 - alpha) / a0);
        for (int channel = 0; channel < channels; ++channel)
        {
            // m_History has rows for kOutputChannels channels only; a further channel would index
            // past its end, so it is copied instead.
            if (channel >= kOutputChannels)
            {
                for (uint32_t frame = 0; frame < frames; ++frame)
                    out[size_t(frame) * channels + channel] = in[size_t(frame) * channels + channel];
                continue;
            }
            float x1 = m_History[channel][0], x2 = m_History[channel][1];
            float y1 = m_History[channel][2], y2 = m_History[channel][3];
            for (uint32_t frame = 0; frame < frames; ++frame)
            {
                const size_t at = size_t(frame) * channels + channel;
                const float x = in[at];
                const float y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
                x2 = x1;
                x1 = x;
                y2 = y1;
                y1 = y;
                out[at] = y;
            }
            // A NaN or infinity that got in would stay in the memory for ever.
            if (!std::isfinite(y1) || !std::isfinite(y2))
                x1 = x2 = y1 = y2 = 0.0f;
            m_History[channel][0] = x1;
            m_History[channel][1] = x2;
            m_History[channel][2] = y1;
            m_History[channel][3] = y2;
        }
    }

private:
    int m_SampleRate;
    // Per channel the last two inputs, then the last two outputs, the newer first in each pair.
    float m_History[kOutputChannels][4] = {};
};

// Copies the channels past the first two unchanged.
void PassExtraChannels(const float* in, float* out, uint32_t frames, int channels)
{
    for (int channel = kOutputChannels; channel < channels; ++channel)
        for (uint32_t frame = 0; frame < frames; ++frame)
            out[size_t(frame) * channels + channel] = in[size_t(frame) * channels + channel];
}

// A ring of stereo frames; reading `delay` frames back from the write position.
class StereoRing
{
public:
    // The zeroed memory makes reads before the first full delay return silence. If the allocation
    // fails the capacity stays 0, which HasMemory reports.
    bool Allocate(uint32_t capacity)
    {
        if (!m_Data.Resize(size_t(capacity) * kOutputChannels))
            return false;
        std::memset(m_Data.Data(), 0, m_Data.Count() * sizeof(float));
        m_Capacity = capacity;
        return true;
    }
    bool HasMemory() const { return m_Capacity > 0; }
    uint32_t Capacity() const { return m_Capacity; }
    float* Frame(uint32_t index) { return m_Data.Data() + size_t(index) * kOutputChannels; }
    // The index `delay` frames before `position` (delay below the capacity).
    uint32_t Back(uint32_t position, uint32_t delay) const
    {
        // A plain unsigned subtraction past the start would wrap to a huge index, so the capacity
        // is added: position 3, delay 5 and capacity 10 give 8.
        return position >= delay ? position - delay : position + m_Capacity - delay;
    }

private:
    FloatBuffer m_Data{kMemoryTypeDSPBuffer};
    uint32_t m_Capacity = 0;
};

// out = dry x + wet w, where the line b = x + decay b[-delay] and w = b[-delay]: an impulse comes back
// after the delay at the wet level, then every delay again times the decay ratio.
class Echo final : public BuiltInEffect
{
public:
    // One frame more than the longest delay of 5000 ms: at 48000 Hz the ring holds 240001 frames
    // and the delay reaches 240000.
    explicit Echo(int sampleRate) : m_SampleRate(sampleRate) { m_Line.Allocate(FramesOf(5.0, sampleRate) + 1); }
    void Process(const float* parameters, const float* in, float* out, uint32_t frames, int channels) override
    {
        if (!m_Line.HasMemory())
        {
            std::memcpy(out, in, size_t(frames) * channels * sizeof(float));
            return;
        }
        const float delayMs = ClampParameter(parameters[0], 10.0f, 5000.0f, 500.0f);
        // At least 1, since a delay of 0 would read the slot this frame is about to overwrite,
        // which is a whole ring old.
        const uint32_t delay = std::clamp<uint32_t>(FramesOf(delayMs / 1000.0, m_SampleRate), 1, m_Line.Capacity() - 1);
        const float decay = ClampParameter(parameters[1], 0.0f, 1.0f, 0.5f);
        const float dry = ClampParameter(parameters[3], 0.0f, 1.0f, 1.0f);
        const float wet = ClampParameter(parameters[4], 0.0f, 1.0f, 1.0f);
        const int used = std::min(channels, kOutputChannels);
        uint32_t position = m_Position;
        for (uint32_t frame = 0; frame < frames; ++frame)
        {
            float* write = m_Line.Frame(position);
            const float* read = m_Line.Frame(m_Line.Back(position, delay));
            const float* x = in + size_t(frame) * channels;
            float* y = out + size_t(frame) * channels;
            for (int channel = 0; channel < used; ++channel)
            {
                // With a decay of 0.5 and a wet level of 1, an impulse of 1 returns as 1, 0.5,
                // 0.25 and so on, one delay apart. At a decay of 1 the echoes never fade.
                const float delayed = read[channel];
                write[channel] = x[channel] + decay * delayed;
                y[channel] = dry * x[channel] + wet * delayed;
            }
            // Clears what an earlier stereo block left on the right, so that it isn't heard if the
            // unit goes back to stereo.
            if (used == 1)
                write[1] = 0.0f;
            if (++position == m_Line.Capacity())
                position = 0;
        }
        m_Position = position;
        PassExtraChannels(in, out, frames, channels);
    }

private:
    int m_SampleRate;
    StereoRing m_Line;
    uint32_t m_Position = 0;
};

// A waveshaper without memory: each sample is bent on its own, so all channels are processed, not
// just the first two. Small samples grow by up to 1 + k, while -1, 0 and 1 map to themselves. At
// level 0, k is 0 and the signal is unchanged; at level 0.5, k is 2 and a sample of 0.25 becomes
// 0.75 / 1.5 = 0.5.
class Distortion final : public BuiltInEffect
{
public:
    void Process(const float* parameters, const float* in, float* out, uint32_t frames, int channels) override
    {
        // The curve's steepness grows without bound towards level 1; it stops at a hard clip.
        const float level = ClampParameter(parameters[0], 0.0f, 0.99999f, 0.5f);
        const float k = 2.0f * level / (1.0f - level);
        const size_t count = size_t(frames) * channels;
        for (size_t i = 0; i < count; ++i)
        {
            const float x = in[i];
            out[i] = (1.0f + k) * x / (1.0f + k * std::fabs(x));
        }
    }
};

// Three taps read the input back at delay x (1 + depth sin(phase + i x 90 degrees)), with a sine of the
// rate; out = dry x + the taps' wet mixes.
class Chorus final : public BuiltInEffect
{
public:
    explicit Chorus(int sampleRate) : m_SampleRate(sampleRate)
    {
        // A power of two, so that a read index wraps by a mask: every index stays inside the ring.
        uint32_t capacity = 1;
        // The longest delay is 100 ms and a depth of 1 doubles it to 0.2 s; the 4 extra frames
        // cover rounding and the interpolation's second frame. At 48000 Hz, 9604 frames are needed
        // and the capacity becomes 16384.
        while (capacity < FramesOf(0.2, sampleRate) + 4)
            capacity <<= 1;
        if (m_Line.Resize(size_t(capacity) * kOutputChannels))
        {
            std::memset(m_Line.Data(), 0, m_Line.Count() * sizeof(float));
            m_Mask = capacity - 1;
        }
    }
    void Process(const float* parameters, const float* in, float* out, uint32_t frames, int channels) override
    {
        if (m_Line.Data() == nullptr)
        {
            std::memcpy(out, in, size_t(frames) * channels * sizeof(float));
            return;
        }
        const float dry = ClampParameter(parameters[0], 0.0f, 1.0f, 0.5f);
        const float wet[3] = {ClampParameter(parameters[1], 0.0f, 1.0f, 0.5f), ClampParameter(parameters[2], 0.0f, 1.0f, 0.5f),
                              ClampParameter(parameters[3], 0.0f, 1.0f, 0.5f)};
        const float delay = float(double(ClampParameter(parameters[4], 0.1f, 100.0f, 40.0f)) * m_SampleRate / 1000.0);
        const float rate = ClampParameter(parameters[5], 0.0f, 20.0f, 0.8f);
        const float depth = delay * ClampParameter(parameters[6], 0.0f, 1.0f, 0.03f);
        // The sine by rotation from the block's start phase: no drift past one block.
        const double step = kTwoPi * rate / m_SampleRate;
        const float stepCos = float(std::cos(step)), stepSin = float(std::sin(step));
        float sine = float(std::sin(m_Phase)), cosine = float(std::cos(m_Phase));
        const bool stereo = channels >= kOutputChannels;
        float* line = m_Line.Data();
        const uint32_t mask = m_Mask;
        uint32_t position = m_Position;
        for (uint32_t frame = 0; frame < frames; ++frame)
        {
            const float* x = in + size_t(frame) * channels;
            float* y = out + size_t(frame) * channels;
            const float left = x[0], right = stereo ? x[1] : 0.0f;
            // Written before the taps read, so that a distance of less than one frame finds the
            // current input and not the oldest one.
            line[position * 2] = left;
            line[position * 2 + 1] = right;
            const float modulation[3] = {sine, cosine, -sine};
            float sumLeft = 0.0f, sumRight = 0.0f;
            for (int tap = 0; tap < 3; ++tap)
            {
                // At most twice the delay back (a depth of 1), well inside the ring.
                const float back = std::max(delay + depth * modulation[tap], 0.0f);
                const uint32_t whole = uint32_t(back);
                const float fraction = back - float(whole);
                // The subtraction may wrap below zero; the mask still gives the right slot because
                // the capacity is a power of two. A distance of 100.25 frames mixes 0.75 of the
                // frame 100 back with 0.25 of the one 101 back.
                const float* a = line + size_t((position - whole) & mask) * 2;
                const float* b = line + size_t((position - whole - 1) & mask) * 2;
                sumLeft += wet[tap] * (a[0] + (b[0] - a[0]) * fraction);
                sumRight += wet[tap] * (a[1] + (b[1] - a[1]) * fraction);
            }
            y[0] = dry * left + sumLeft;
            if (stereo)
                y[1] = dry * right + sumRight;
            // Angle addition turns the pair by one step. The new sine is held aside because the
            // cosine's update still needs the old one.
            const float nextSine = sine * stepCos + cosine * stepSin;
            cosine = cosine * stepCos - sine * stepSin;
            sine = nextSine;
            position = (position + 1) & mask;
        }
        m_Position = position;
        // Moves the stored phase on by the block's length, so the next block starts where this one
        // ended even if the rate changes in between.
        m_Phase = std::fmod(m_Phase + step * frames, kTwoPi);
        PassExtraChannels(in, out, frames, channels);
    }

private:
    int m_SampleRate;
    FloatBuffer m_Line{kMemoryTypeDSPBuffer};  // stereo frames
    uint32_t m_Mask = 0;
    uint32_t m_Position = 0;
    double m_Phase = 0.0;
};

// The room reverb with a dry path at parameter 0 (millibels).
class SFXReverb final : public BuiltInEffect
{
public:
    explicit SFXReverb(int sampleRate) : m_Reverb(sampleRate) {}
    void Process(const float* parameters, const float* in, float* out, uint32_t frames, int channels) override
    {
        const float dry = MillibelsToGain(ClampParameter(parameters[0], -10000.0f, 0.0f, 0.0f));
        const size_t count = size_t(frames) * channels;
        // The dry signal must be written first, because m_Reverb adds its output to `out`. The
        // reverb reads `in` afterwards, so the two must be different buffers.
        for (size_t i = 0; i < count; ++i)
            out[i] = in[i] * dry;
        m_Reverb.Configure(ClampedReverbSettings(parameters));
        m_Reverb.Process(in, channels, out, channels, frames, 1.0f);
    }

private:
    RoomReverb m_Reverb;
};
}  // namespace

bool IsBuiltInDSPType(int type)
{
    return type == kDSPTypeLowPass || type == kDSPTypeHighPass || type == kDSPTypeEcho || type == kDSPTypeDistortion ||
           type == kDSPTypeChorus || type == kDSPTypeSFXReverb;
}

void SetBuiltInDefaults(int type, float* parameters)
{
    // Slots that a type doesn't set stay 0, as do all of them for an unknown type. For the units
    // in this namespace the defaults below also stand as the last arguments of their
    // ClampParameter calls; keep the two in step.
    std::fill(parameters, parameters + kDSPParameterCount, 0.0f);
    switch (type)
    {
    case kDSPTypeLowPass:
    case kDSPTypeHighPass:
        parameters[0] = 5000.0f;
        parameters[1] = 1.0f;
        break;
    case kDSPTypeEcho:
        parameters[0] = 500.0f;
        parameters[1] = 0.5f;
        parameters[3] = 1.0f;
        parameters[4] = 1.0f;
        break;
    case kDSPTypeDistortion: parameters[0] = 0.5f; break;
    case kDSPTypeChorus:
    {
        const float defaults[] = {0.5f, 0.5f, 0.5f, 0.5f, 40.0f, 0.8f, 0.03f};
        std::copy(std::begin(defaults), std::end(defaults), parameters);
        break;
    }
    case kDSPTypeSFXReverb:
    {
        // Ordered as ClampedReverbSettings reads them. Room and reflections start at -10000
        // millibels (-100 dB), so a new unit gives practically the dry signal alone.
        const float defaults[] = {0.0f,     -10000.0f, 0.0f,  1.0f,   0.5f,    -10000.0f, 0.02f,
                                  0.0f,     0.04f,     100.0f, 100.0f, 5000.0f, 0.0f,      250.0f};
        std::copy(std::begin(defaults), std::end(defaults), parameters);
        break;
    }
    default: break;
    }
}

// Null means that there is no effect object for the type: an unknown one, but also the low-pass,
// which IsBuiltInDSPType accepts. The caller owns the result.
std::unique_ptr<BuiltInEffect> MakeBuiltInEffect(int type, int sampleRate)
{
    switch (type)
    {
    case kDSPTypeHighPass: return std::make_unique<HighPass>(sampleRate);
    case kDSPTypeEcho: return std::make_unique<Echo>(sampleRate);
    case kDSPTypeDistortion: return std::make_unique<Distortion>();
    case kDSPTypeChorus: return std::make_unique<Chorus>(sampleRate);
    case kDSPTypeSFXReverb: return std::make_unique<SFXReverb>(sampleRate);
    default: return nullptr;
    }
}

Status BuiltInEffectRead(DSP* unit, const float* in, float* out, uint32_t frames, int channels, void*)
{
    // The cast isn't checked, so the unit must be a DSPState. Channel counts of 0 or less are
    // turned away before the effects multiply them into unsigned sizes.
    DSPState& dsp = *static_cast<DSPState*>(unit);
    if (dsp.effect == nullptr || channels <= 0)
        return StatusCode::kInvalidOperation;
    dsp.effect->Process(dsp.parameters, in, out, frames, channels);
    return StatusCode::kOk;
}

// --- The room reverb -------------------------------------------------------------------------------------

ReverbSettings ClampedReverbSettings(const ReverbProperties& p)
{
    // Puts the fields in the SFX reverb's parameter order, so that both forms share one set of
    // limits. Slot 0 is that unit's dry level, which the other overload doesn't read.
    float parameters[kDSPParameterCount] = {0.0f,
                                            float(p.room),
                                            float(p.roomHF),
                                            p.decayTime,
                                            p.decayHFRatio,
                                            float(p.reflections),
                                            p.reflectionsDelay,
                                            float(p.reverb),
                                            p.reverbDelay,
                                            p.diffusion,
                                            p.density,
                                            p.hfReference,
                                            float(p.roomLF),
                                            p.lfReference};
    return ClampedReverbSettings(parameters);
}

ReverbSettings ClampedReverbSettings(const float* p)
{
    ReverbSettings s;
    s.room = ClampParameter(p[1], -10000.0f, 0.0f, -10000.0f);
    s.roomHF = ClampParameter(p[2], -10000.0f, 0.0f, 0.0f);
    s.decayTime = ClampParameter(p[3], 0.1f, 20.0f, 1.0f);
    s.decayHFRatio = ClampParameter(p[4], 0.1f, 2.0f, 0.5f);
    s.reflections = ClampParameter(p[5], -10000.0f, 1000.0f, -10000.0f);
    // The upper limits of this delay and of reverbDelay are built into kLongestPreDelay. If they
    // were raised here alone, Configure would cut long delays to the buffer's size.
    s.reflectionsDelay = ClampParameter(p[6], 0.0f, 0.3f, 0.02f);
    s.reverb = ClampParameter(p[7], -10000.0f, 2000.0f, 0.0f);
    s.reverbDelay = ClampParameter(p[8], 0.0f, 0.1f, 0.04f);
    s.diffusion = ClampParameter(p[9], 0.0f, 100.0f, 100.0f);
    s.density = ClampParameter(p[10], 0.0f, 100.0f, 100.0f);
    s.hfReference = ClampParameter(p[11], 20.0f, 20000.0f, 5000.0f);
    s.roomLF = ClampParameter(p[12], -10000.0f, 0.0f, 0.0f);
    s.lfReference = ClampParameter(p[13], 20.0f, 1000.0f, 250.0f);
    return s;
}

namespace
{
// Seconds after the reflections delay at which the early taps read, and their gains (left, right,
// left, right).
constexpr float kTapOffsets[] = {0.0f, 0.0043f, 0.0097f, 0.0151f};
constexpr float kTapGains[] = {1.0f, 0.85f, 0.7f, 0.55f};
constexpr float kAllPassSeconds[] = {0.0032f, 0.0024f};
// The tail's line lengths at full density; lower density shortens them to 60%.
constexpr float kLineSeconds[] = {0.0313f, 0.0379f, 0.0419f, 0.0457f};
constexpr float kLongestPreDelay = 0.3f + 0.1f + 0.0151f;
}

// The buffers share one allocation, summed up first and then carved in the same order: pre-delay,
// all-passes, lines. The pointers lead into m_Memory, so it must not be resized later; Process and
// Clear ask HasMemory before using them. The rate is at least 1 because Configure divides by it.
RoomReverb::RoomReverb(int sampleRate) : m_SampleRate(std::max(sampleRate, 1))
{
    m_PreCapacity = FramesOf(kLongestPreDelay, m_SampleRate) + 2;
    size_t total = m_PreCapacity;
    for (int i = 0; i < kAllPasses; ++i)
    {
        // At least 1: Process tests for the wrap after the increment and would never match a
        // length of 0.
        m_AllPassLength[i] = std::max<uint32_t>(FramesOf(kAllPassSeconds[i], m_SampleRate), 1);
        total += m_AllPassLength[i];
    }
    for (int i = 0; i < kLines; ++i)
    {
        // The 2 extra frames keep capacity - 1 at 1 or more, so the clamp in Configure has a valid
        // range, and keep the read slot off the write slot at full length.
        m_Lines[i].capacity = FramesOf(kLineSeconds[i], m_SampleRate) + 2;
        total += m_Lines[i].capacity;
    }
    if (!m_Memory.Resize(total))
        return;
    float* next = m_Memory.Data();
    std::memset(next, 0, total * sizeof(float));
    m_Pre = next;
    next += m_PreCapacity;
    for (int i = 0; i < kAllPasses; ++i)
    {
        m_AllPass[i] = next;
        next += m_AllPassLength[i];
    }
    for (Line& line : m_Lines)
    {
        line.data = next;
        next += line.capacity;
    }
}

void RoomReverb::Clear()
{
    if (!HasMemory())
        return;
    std::memset(m_Memory.Data(), 0, m_Memory.Count() * sizeof(float));
    m_LowState = m_HighState = 0.0f;
    for (Line& line : m_Lines)
        line.state = 0.0f;
}

void RoomReverb::Configure(const ReverbSettings& settings)
{
    // Skips the pow and exp work for unchanged settings. m_Configured covers the first call, whose
    // settings might equal the initial m_Settings. The buffers aren't cleared, so a tail rings on
    // through a change.
    if (m_Configured && settings == m_Settings)
        return;
    m_Settings = settings;
    m_Configured = true;
    const float rate = float(m_SampleRate);
    m_RoomGain = MillibelsToGain(settings.room);
    m_LowGain = MillibelsToGain(settings.roomLF);
    m_LowCoefficient = float(std::exp(-kTwoPi * std::min(settings.lfReference / rate, 0.49f)));
    m_HighCoefficient = OnePoleCoefficient(MillibelsToGain(settings.roomHF), settings.hfReference / rate);
    m_ReflectionsGain = MillibelsToGain(settings.reflections);
    m_LateGain = MillibelsToGain(settings.reverb) * 0.5f;
    for (int tap = 0; tap < kTaps; ++tap)
    {
        // A delay of the full capacity would read the newest frame instead of the oldest, hence
        // the limit.
        m_TapDelays[tap] = std::min(FramesOf(settings.reflectionsDelay + kTapOffsets[tap], m_SampleRate), m_PreCapacity - 1);
        m_TapGains[tap] = kTapGains[tap];
    }
    m_LateDelay = std::min(FramesOf(settings.reflectionsDelay + settings.reverbDelay, m_SampleRate), m_PreCapacity - 1);
    // At most 0.7, as the all-passes' own feedback must stay below 1 to die away. At diffusion 0
    // they are plain delays.
    m_AllPassCoefficient = 0.7f * settings.diffusion / 100.0f;
    const float scale = 0.6f + 0.4f * settings.density / 100.0f;
    for (int i = 0; i < kLines; ++i)
    {
        Line& line = m_Lines[i];
        // Density moves only the read distance; the capacity is fixed. At density 50 the scale is
        // 0.8 and the first line is 1202 frames long at 48000 Hz.
        line.length = std::clamp<uint32_t>(FramesOf(kLineSeconds[i] * scale, m_SampleRate), 1, line.capacity - 1);
        // 60 dB in the decay time: each pass through the line loses its share of it.
        const float passSeconds = float(line.length) / rate;
        // 60 dB is a factor of 10^-3. A pass of 0.0313 s with a decay time of 1 s gives
        // 10^-0.0939, about 0.806.
        line.feedback = std::pow(10.0f, -3.0f * passSeconds / settings.decayTime);
        line.damping = 0.0f;
        // The low-pass can only shorten the highs, so a ratio of 1 or more leaves the line
        // undamped. Below 1 the filter supplies just the quotient, since the feedback is applied
        // as well: their product is highFeedback at the reference frequency.
        if (settings.decayHFRatio < 1.0f)
        {
            const float highFeedback = std::pow(10.0f, -3.0f * passSeconds / (settings.decayTime * settings.decayHFRatio));
            line.damping = OnePoleCoefficient(highFeedback / line.feedback, settings.hfReference / rate);
        }
    }
}

void RoomReverb::Process(const float* in, int inChannels, float* out, int outChannels, uint32_t frames, float gain)
{
    if (!HasMemory() || !m_Configured || inChannels <= 0 || outChannels <= 0)
        return;
    // The gain scales the output and not the input, so a change acts at once on a tail that is
    // already ringing.
    const float reflections = m_ReflectionsGain * gain, late = m_LateGain * gain;
    for (uint32_t frame = 0; frame < frames; ++frame)
    {
        const float* x = in + size_t(frame) * inChannels;
        float input = inChannels > 1 ? 0.5f * (x[0] + x[1]) : x[0];
        input *= m_RoomGain;
        m_LowState = m_LowState * m_LowCoefficient + (1.0f - m_LowCoefficient) * input;
        // A low shelf: well below the reference m_LowState follows the input, and the sum comes to
        // m_LowGain times it; well above, the state is near 0 and the input stays as it is. A gain
        // of 1 adds nothing.
        input += (m_LowGain - 1.0f) * m_LowState;
        m_HighState = (1.0f - m_HighCoefficient) * input + m_HighCoefficient * m_HighState;
        input = m_HighState;

        // Written before the reads, so a delay of 0 gives this frame's input. The position may
        // move on only after the last call of pre.
        m_Pre[m_PrePosition] = input;
        auto pre = [&](uint32_t delay) {
            return m_Pre[m_PrePosition >= delay ? m_PrePosition - delay : m_PrePosition + m_PreCapacity - delay];
        };
        const float earlyLeft = m_TapGains[0] * pre(m_TapDelays[0]) + m_TapGains[2] * pre(m_TapDelays[2]);
        const float earlyRight = m_TapGains[1] * pre(m_TapDelays[1]) + m_TapGains[3] * pre(m_TapDelays[3]);
        float diffused = pre(m_LateDelay);
        if (++m_PrePosition == m_PreCapacity)
            m_PrePosition = 0;

        for (int i = 0; i < kAllPasses; ++i)
        {
            // Holds v from one all-pass length ago, which both v and the output need before the
            // new v replaces it. The pair of formulas passes all frequencies at equal level but
            // smears an impulse into a train of echoes.
            float& stored = m_AllPass[i][m_AllPassPosition[i]];
            const float v = diffused - m_AllPassCoefficient * stored;
            diffused = stored + m_AllPassCoefficient * v;
            stored = v;
            if (++m_AllPassPosition[i] == m_AllPassLength[i])
                m_AllPassPosition[i] = 0;
        }

        // The lines' outputs, damped and scaled, mixed by a Householder reflection (energy-preserving),
        // with the diffused input added to every line.
        float taken[kLines];
        float sum = 0.0f;
        // All lines are read before any is written, because what goes into each depends on the sum
        // over all of them.
        for (int i = 0; i < kLines; ++i)
        {
            Line& line = m_Lines[i];
            const uint32_t read = line.position >= line.length ? line.position - line.length
                                                               : line.position + line.capacity - line.length;
            const float output = line.data[read];
            line.state = (1.0f - line.damping) * output + line.damping * line.state;
            taken[i] = line.state;
            sum += line.feedback * line.state;
        }
        // With four lines the reflection subtracts 2/4 of the sum from each. Scaled outputs of 1,
        // 0, 0, 0 become 0.5, -0.5, -0.5, -0.5, whose squares still add up to 1.
        const float householder = 0.5f * sum;
        for (int i = 0; i < kLines; ++i)
        {
            Line& line = m_Lines[i];
            line.data[line.position] = line.feedback * taken[i] - householder + diffused;
            if (++line.position == line.capacity)
                line.position = 0;
        }
        float* y = out + size_t(frame) * outChannels;
        // Added to what `out` already holds, so the caller must have filled it. A mono output gets
        // the left side alone.
        y[0] += reflections * earlyLeft + late * (taken[0] + taken[2]);
        if (outChannels > 1)
            y[1] += reflections * earlyRight + late * (taken[1] + taken[3]);
    }
    // A NaN or infinity that got in would ring for ever.
    if (!std::isfinite(m_LowState) || !std::isfinite(m_HighState) || !std::isfinite(m_Lines[0].state))
        Clear();
}
}
