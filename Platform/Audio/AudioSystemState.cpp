/*
 * Turns playing channels into blocks of interleaved stereo output. Play claims a slot, and Mix
 * cuts a request into blocks for MixBlock, which clears the group buffers, lets MixChannel add
 * each unpaused channel to its group, folds the groups into the master and adds the reverbs. The
 * slots, the mixer clock, scratch and the reverb send buffer are shared between these steps, so
 * their order within a block matters. Nothing here takes the state's lock.
 */
#include "Platform/Audio/AudioSystemState.h"

namespace audio
{
// A channelIndex of zero or more takes that slot even if it is playing; a negative one takes the
// first free slot and never steals a busy one. The handle is written through channel without a
// check, so it must not be null.
Status SystemState::Play(int channelIndex, SoundState* sound, DSPState* dsp, bool paused, Channel* channel)
{
    if (!initialized)
        return StatusCode::kNotInitialized;
    uint32_t index = 0;
    if (channelIndex >= 0)
    {
        if (size_t(channelIndex) >= channels.size())
            return StatusCode::kInvalidArgument;
        index = uint32_t(channelIndex);
        // Freeing raises the slot's generation, so handles to the earlier play stop matching in
        // Find.
        if (channels[index].inUse)
            FreeSlot(channels[index]);
    }
    else
    {
        auto free = std::find_if(channels.begin(), channels.end(), [](const ChannelSlot& slot) { return !slot.inUse; });
        if (free == channels.end())
            return StatusCode::kNoFreeChannel;
        index = uint32_t(free - channels.begin());
    }
    // If the seek fails, the stream's earlier play has already ended and the new slot stays free.
    if (sound != nullptr && sound->stream)
    {
        // A stream has one read position: a new play takes it over from the start.
        if (ChannelSlot* previous = Find(sound->playingOn))
            FreeSlot(*previous);
        if (!sound->decoder->Seek(0))
            return StatusCode::kSeekFailed;
        // The window must be emptied along with the seek, or old frames would be read as the
        // start. Setting rewound makes a looping stream without data end instead of seeking
        // forever.
        sound->windowStart = 0;
        sound->windowFrames = 0;
        sound->decoderEnded = false;
        sound->rewound = true;
    }
    ChannelSlot& slot = channels[index];
    // A free slot already holds the defaults, because FreeSlot resets it; only fields that differ
    // are set.
    slot.inUse = true;
    slot.sound = sound;
    slot.dsp = dsp;
    slot.group = master;
    slot.paused = paused;
    slot.frequency = sound != nullptr ? float(sound->layout.sampleRate) : float(sampleRate);
    if (sound != nullptr)
        slot.mode = sound->mode & (kModeLoopOff | kModeLoopNormal | kMode2D | kMode3D | kMode3DCustomRolloff);
    *channel = HandleOf(index);
    // FreeSlot and the next Play find the slot that reads this stream through playingOn.
    if (sound != nullptr && sound->stream)
        sound->playingOn = *channel;
    return StatusCode::kOk;
}

// --- The mixer -----------------------------------------------------------------------------------------

void SystemState::Mix(float* out, uint32_t frames)
{
    // Callbacks below run on this thread under the lock: calls they make into this state are refused.
    const SystemState* outer = tMixingState;
    // The earlier marker is restored at the end, so a callback of one system that mixes another
    // still counts as inside the first afterwards.
    tMixingState = this;
    while (frames > 0)
    {
        // With a buffer length of 1024, 2500 frames become blocks of 1024, 1024 and 452. Channel
        // gains, pitch and reverb weights stay constant within a block. dspBufferLength must be
        // above zero for the loop to advance.
        const uint32_t block = std::min(frames, dspBufferLength);
        MixBlock(out, block);
        out += size_t(block) * kOutputChannels;
        frames -= block;
    }
    tMixingState = outer;
}

bool SystemState::WeighReverbs()
{
    bool heard = false;
    for (const auto& reverb : reverbs)
    {
        // An inactive reverb keeps this zero, so the second loop clears its tail as if it were out
        // of range.
        reverb->weight = 0.0f;
        if (!reverb->active)
            continue;
        const float distance = Length(Sub(listenerPosition, reverb->position));
        const float inner = reverb->minDistance, outer = reverb->maxDistance;
        // Weight falls linearly: with distances 10 and 30, a listener at 15 gets (30 - 15) / 20 =
        // 0.75. If both distances are equal, one of the outer cases applies and nothing is divided
        // by zero.
        if (distance <= inner)
            reverb->weight = 1.0f;
        else if (distance < outer)
            reverb->weight = (outer - distance) / (outer - inner);
        heard = heard || reverb->weight > 0.0f;
    }
    // A reverb that falls silent forgets its tail rather than resuming it when heard again.
    for (const auto& reverb : reverbs)
    {
        // Until the line below updates it, heard still tells about the previous block.
        if (reverb->heard && reverb->weight == 0.0f)
            reverb->engine.Clear();
        reverb->heard = reverb->weight > 0.0f;
    }
    return heard;
}

// Every heard reverb reads the same send buffer and adds to the master's mix. This runs after the
// group tree, so group effects do not process the reverb output.
void SystemState::MixReverbs(float* mix, uint32_t frames)
{
    for (const auto& reverb : reverbs)
        if (reverb->weight > 0.0f)
        {
            reverb->engine.Configure(ClampedReverbSettings(reverb->properties));
            reverb->engine.Process(reverbSend.Data(), kOutputChannels, mix, kOutputChannels, frames, reverb->weight);
        }
}

// Decodes until the window covers lastFrame or the data ends. False means only that the window
// could not grow; at the end of the data it returns true with a shorter window, which the caller
// must expect.
bool SystemState::EnsureStreamFrames(SoundState& sound, int64_t lastFrame, bool loop)
{
    const int channelCount = sound.layout.channels;
    // Frames before the oldest one still needed are dropped; the caller passes its first frame through
    // windowStart before asking.
    while (sound.windowStart + sound.windowFrames <= lastFrame && !sound.decoderEnded)
    {
        // Small gaps are rounded up: a window of 500 frames from 1000, asked for frame 1600, lacks
        // 101 frames but requests 1024.
        const int64_t wanted = std::max<int64_t>(lastFrame + 1 - (sound.windowStart + sound.windowFrames), 1024);
        const size_t needed = size_t(sound.windowFrames + wanted) * size_t(channelCount);
        if (sound.window.Count() < needed && !sound.window.Resize(needed))
            return false;
        const int64_t read = sound.decoder->Read(sound.window.Data() + sound.windowFrames * channelCount, wanted);
        sound.windowFrames += read;
        if (read > 0)
            sound.rewound = false;
        // A short read counts as the end. A looping stream of 300 frames delivers 300, seeks, and
        // appends its second pass as frames 300 to 599.
        if (read < wanted)
        {
            // End of the data: a looping stream starts over (its frames run on past the length), unless
            // a whole pass from the start gave nothing.
            if (!loop || (read == 0 && sound.rewound) || !sound.decoder->Seek(0))
                sound.decoderEnded = true;
            else
                sound.rewound = true;
        }
    }
    return true;
}

// Adds one channel's part of the block to its group's mix. The slot is freed when the channel
// ends, which resets its fields, so each path returns right after FreeSlot.
void SystemState::MixChannel(uint32_t index, ChannelSlot& slot, uint32_t frames)
{
    const uint64_t blockStart = clock;
    uint32_t first = 0;
    // A start inside the block is exact to the frame: start 5000 in a block from 4096 gives first
    // = 904. Until then the read position does not move.
    if (slot.startClock > blockStart)
    {
        if (slot.startClock - blockStart >= frames)
            return;
        first = uint32_t(slot.startClock - blockStart);
    }
    uint32_t last = frames;
    bool endsHere = false;
    if (slot.endClock != 0)
    {
        // An end at or before the first audible frame frees the channel unheard. An endClock of 0
        // means no scheduled end.
        if (slot.endClock <= blockStart + first)
        {
            FreeSlot(slot);
            return;
        }
        // An end exactly on the block's last boundary plays the whole block; the check above frees
        // the channel in the next one.
        if (slot.endClock - blockStart < frames)
        {
            last = uint32_t(slot.endClock - blockStart);
            endsHere = true;
        }
    }

    // Gains and pitch for the block.
    float gain = slot.mute ? 0.0f : slot.volume;
    float pan = slot.pan;
    float pitch = 1.0f;
    if ((slot.mode & kMode3D) != 0)
    {
        const Vector3 offset = Sub(slot.position3D, listenerPosition);
        const float distance = Length(offset);
        float distanceGain;
        if ((slot.mode & kMode3DCustomRolloff) != 0 && rolloff != nullptr)
            distanceGain = rolloff(HandleOf(index), slot.userData, distance);
        else
        {
            // With minDistance 1 and rolloffScale 1, distance 4 gives 1 / (1 + 3) = 0.25. Past
            // maxDistance the gain stops falling rather than reaching zero.
            const float clamped = std::min(distance, slot.maxDistance);
            distanceGain = clamped <= slot.minDistance
                               ? 1.0f
                               : slot.minDistance / (slot.minDistance + rolloffScale * (clamped - slot.minDistance));
        }
        // The callback may return anything: NaN and infinity become silence, and values above 1
        // cannot amplify.
        distanceGain = std::isfinite(distanceGain) ? std::clamp(distanceGain, 0.0f, 1.0f) : 0.0f;
        float coneGain = 1.0f;
        const float coneLength = Length(slot.coneOrientation);
        if (slot.coneOutside < 360.0f && coneLength > 0.0f && distance > 0.0f)
        {
            const Vector3 toListener{-offset.x / distance, -offset.y / distance, -offset.z / distance};
            const float cosine = std::clamp(Dot(slot.coneOrientation, toListener) / coneLength, -1.0f, 1.0f);
            // Doubling the off-axis angle matches cones given as full openings: 90 degrees off
            // axis is 180 here. With inside 90, outside 180 and outside volume 0.2, an angle of
            // 135 gives 1 - 0.8 * 45 / 90 = 0.6.
            const float angle = std::acos(cosine) * 360.0f / kPi;  // the cone's full angle at this direction
            if (angle > slot.coneOutside)
                coneGain = slot.coneOutsideVolume;
            else if (angle > slot.coneInside)
                coneGain = 1.0f + (slot.coneOutsideVolume - 1.0f) * (angle - slot.coneInside) /
                                      std::max(slot.coneOutside - slot.coneInside, 1e-6f);
        }
        float pan3D = 0.0f;
        if (distance > 0.0f)
        {
            // With the default up (0,1,0) and forward (0,0,1), right is +x, so an offset of
            // (3,0,4) pans to 0.6. Parallel up and forward vectors leave the sound centred.
            const Vector3 right = Cross(listenerUp, listenerForward);
            const float rightLength = Length(right);
            if (rightLength > 0.0f)
                pan3D = std::clamp(Dot(offset, right) / (rightLength * distance), -1.0f, 1.0f);
            pan3D *= 1.0f - slot.spread / 360.0f;
            const float speed = kSpeedOfSound * distanceFactor;
            const float scale = dopplerScale * slot.dopplerLevel;
            const Vector3 direction{offset.x / distance, offset.y / distance, offset.z / distance};
            const float listenerSpeed = Dot(listenerVelocity, direction) * scale;
            const float sourceSpeed = Dot(slot.velocity, direction) * scale;
            // Direction points from listener to source, so a source receding at 34 against 340
            // gives 340 / 374, about 0.91. The floor under the divisor keeps it positive when a
            // source approaches at the speed of sound or faster.
            pitch = std::clamp((speed + listenerSpeed) / std::max(speed + sourceSpeed, speed * 0.1f), 0.1f, 10.0f);
        }
        // A panLevel of 0 keeps the plain volume and pan, 1 uses the full 3D values; pitch is not
        // blended.
        const float level = slot.panLevel;
        gain *= 1.0f + level * (distanceGain * coneGain - 1.0f);
        pan = pan + level * (pan3D - pan);
    }
    // Panning only lowers the far side: pan 0.5 gives left 0.5 and right 1, and the centre keeps
    // both at full gain.
    const float leftGain = gain * std::min(1.0f, 1.0f - pan);
    const float rightGain = gain * std::min(1.0f, 1.0f + pan);
    float* mix = (slot.group != nullptr ? slot.group : master)->mix.Data();
    const uint32_t count = last - first;
    // The channel's reverb send: what it adds to its group, at its room level, also into the reverbs.
    const float sendGain = feedingReverbs ? MillibelsToGain(float(slot.reverb.room)) : 0.0f;
    float* send = sendGain > 0.0f ? reverbSend.Data() : nullptr;

    if (slot.dsp != nullptr)
    {
        // The first half is the unit's silent input, the second its output. Zeroing both means an
        // inactive or bypassed unit is silent. Such a channel has no length, so only its end clock
        // ends it here.
        scratch.assign(size_t(count) * kOutputChannels * 2, 0.0f);
        // A unit whose processing fails renders silence for the block.
        if (slot.dsp->read != nullptr && slot.dsp->active && !slot.dsp->bypass &&
            !slot.dsp->read(slot.dsp, scratch.data(), scratch.data() + size_t(count) * kOutputChannels, count,
                            kOutputChannels, slot.dsp->userData)
                 .IsOk())
            std::fill(scratch.begin() + size_t(count) * kOutputChannels, scratch.end(), 0.0f);
        const float* rendered = scratch.data() + size_t(count) * kOutputChannels;
        for (uint32_t i = 0; i < count; ++i)
        {
            mix[(first + i) * 2] += rendered[i * 2] * leftGain;
            mix[(first + i) * 2 + 1] += rendered[i * 2 + 1] * rightGain;
        }
        if (send != nullptr)
            for (uint32_t i = 0; i < count; ++i)
            {
                send[(first + i) * 2] += rendered[i * 2] * leftGain * sendGain;
                send[(first + i) * 2 + 1] += rendered[i * 2 + 1] * rightGain * sendGain;
            }
        if (endsHere)
            FreeSlot(slot);
        return;
    }

    SoundState& sound = *slot.sound;
    const int channelCount = sound.layout.channels;
    const bool loop = (slot.mode & kModeLoopNormal) != 0;
    // At most 16 source frames per output frame, so that one block reads a bounded stretch of the sound.
    const double step = std::min(double(slot.frequency) * pitch / double(sampleRate), 16.0);
    const float* data;
    int64_t base, available;
    bool wraps = false;
    int64_t length = sound.layout.lengthFrames;
    if (sound.stream)
    {
        // Keep from the frame under the read position on; decode up to the last frame this block reads.
        const int64_t keepFrom = int64_t(slot.position);
        // Dropping must come before decoding, which appends behind windowStart. At position
        // 1500.5, a window of 800 frames from 1000 drops 500 and keeps 300.
        if (keepFrom > sound.windowStart)
        {
            const int64_t drop = std::min(keepFrom - sound.windowStart, sound.windowFrames);
            std::memmove(sound.window.Data(), sound.window.Data() + drop * channelCount,
                         size_t(sound.windowFrames - drop) * channelCount * sizeof(float));
            sound.windowStart += drop;
            sound.windowFrames -= drop;
        }
        // The extra frames cover the right-hand neighbour that interpolation needs, plus a margin.
        const int64_t lastNeeded = int64_t(slot.position + step * count) + 2;
        if (!EnsureStreamFrames(sound, lastNeeded, loop))
        {
            FreeSlot(slot);
            return;
        }
        data = sound.window.Data();
        base = sound.windowStart;
        available = sound.windowFrames;
    }
    else
    {
        data = sound.samples.Data();
        base = 0;
        available = length;
        // Only samples wrap by modulo; a looping stream's frame numbers keep growing with the
        // decoder's passes.
        wraps = loop && length > 0;
    }

    double position = slot.position;
    bool ended = false;
    // Past the data it yields zero, so a sound's last frame interpolates towards silence, while a
    // looping sample blends into its first frame.
    auto frameAt = [&](int64_t frame, int channel) -> float {
        if (wraps)
            frame %= length;
        const int64_t relative = frame - base;
        if (relative < 0 || relative >= available)
            return 0.0f;
        return data[relative * channelCount + channel];
    };
    for (uint32_t i = first; i < last; ++i)
    {
        int64_t frame = int64_t(position);
        // Dividing removes several passes at once: position 2500.5 in a 1000-frame sample becomes
        // 500.5.
        if (wraps && frame >= length)
        {
            position -= double(length) * double(frame / length);
            frame = int64_t(position);
        }
        if (frame - base >= available)
        {
            ended = true;
            break;
        }
        const float fraction = float(position - double(frame));
        float left, right;
        const int64_t relative = frame - base;
        // Fast path when both neighbours are in the buffer; the edges go through frameAt.
        if (relative >= 0 && relative + 1 < available)
        {
            const float* a = data + relative * channelCount;
            const float* b = a + channelCount;
            left = a[0] + (b[0] - a[0]) * fraction;
            right = channelCount > 1 ? a[1] + (b[1] - a[1]) * fraction : left;
        }
        else
        {
            const float a0 = frameAt(frame, 0), b0 = frameAt(frame + 1, 0);
            left = a0 + (b0 - a0) * fraction;
            if (channelCount > 1)
            {
                const float a1 = frameAt(frame, 1), b1 = frameAt(frame + 1, 1);
                right = a1 + (b1 - a1) * fraction;
            }
            else
                right = left;
        }
        mix[i * 2] += left * leftGain;
        mix[i * 2 + 1] += right * rightGain;
        if (send != nullptr)
        {
            send[i * 2] += left * leftGain * sendGain;
            send[i * 2 + 1] += right * rightGain * sendGain;
        }
        position += step;
    }
    slot.position = position;
    if (ended || endsHere)
        FreeSlot(slot);
}

// Children are finished first, effects included, and then added at their own volume. The volume of
// the group passed in is left to the caller, and the tree must have no cycles.
void SystemState::MixGroupTree(GroupState* group, uint32_t frames)
{
    float* mix = group->mix.Data();
    for (GroupState* child : group->children)
    {
        MixGroupTree(child, frames);
        const float* childMix = child->mix.Data();
        const float volume = child->volume;
        for (uint32_t i = 0; i < frames * kOutputChannels; ++i)
            mix[i] += childMix[i] * volume;
    }
    // Units run in list order, each reading the previous one's output. A unit that fails leaves
    // the mix as it was. Scratch is free for use here because the recursion above has finished.
    for (DSPState* dsp : group->dsps)
    {
        if (dsp->read == nullptr || !dsp->active || dsp->bypass)
            continue;
        scratch.resize(size_t(frames) * kOutputChannels);
        if (dsp->read(dsp, mix, scratch.data(), frames, kOutputChannels, dsp->userData) == StatusCode::kOk)
            std::memcpy(mix, scratch.data(), scratch.size() * sizeof(float));
    }
}

void SystemState::MixBlock(float* out, uint32_t frames)
{
    const size_t samples = size_t(frames) * kOutputChannels;
    for (const auto& group : groups)
    {
        // Without memory the block is silent, but the clock still advances so that scheduled
        // starts and ends keep their time.
        if (group->mix.Count() < samples && !group->mix.Resize(samples))
        {
            std::memset(out, 0, samples * sizeof(float));
            clock += frames;
            return;
        }
        std::memset(group->mix.Data(), 0, samples * sizeof(float));
    }
    // This must be settled before the channels run, since MixChannel reads feedingReverbs. If the
    // send buffer cannot grow, only the reverb is lost.
    feedingReverbs = WeighReverbs() && (reverbSend.Count() >= samples || reverbSend.Resize(samples));
    if (feedingReverbs)
        std::memset(reverbSend.Data(), 0, samples * sizeof(float));
    for (uint32_t index = 0; index < channels.size(); ++index)
    {
        ChannelSlot& slot = channels[index];
        // A paused channel's end clock is not looked at either; an end that passed meanwhile takes
        // effect once it is resumed.
        if (slot.inUse && !slot.paused)
            MixChannel(index, slot, frames);
    }
    if (master != nullptr)
    {
        MixGroupTree(master, frames);
        if (feedingReverbs)
            MixReverbs(master->mix.Data(), frames);
        const float* mix = master->mix.Data();
        for (size_t i = 0; i < samples; ++i)
            out[i] = mix[i] * master->volume;
    }
    else
        std::memset(out, 0, samples * sizeof(float));
    // Advanced last, because MixChannel takes clock as the block's first frame.
    clock += frames;
}
}
