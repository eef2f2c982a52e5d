#pragma once

// The audio library's shared vocabulary: mode bits, sound types and the small value types that its
// object API (AudioSystem.h) takes. Every call of the library answers a platform Status. The engine relies
// on StatusCode::kInvalidHandle meaning "the channel no longer exists" (it finished or was stopped) and on
// StatusCode::kUnsupportedFormat for "no decoder for this data".

#include "Platform/Base/Status.h"

#include <cstdint>

namespace audio
{
using platform::Status;
using platform::StatusCode;

// Built-in DSP unit types (System::CreateDSPByType) and their parameters. A unit keeps whatever is
// written to a parameter; its processing takes the value clamped into the parameter's range (a NaN
// counts as the default), so no stored value makes it read outside its memory.
enum DSPType
{
    // 0 cutoff (Hz, 10-22000, 5000), 1 resonance Q (1-10, 1).
    kDSPTypeLowPass = 3,
    kDSPTypeHighPass = 5,
    // 0 delay (ms, 10-5000, 500), 1 decay ratio of each repeat (0-1, 0.5), 2 unused, 3 dry mix (0-1, 1),
    // 4 wet mix (0-1, 1). The wet signal repeats the input every delay, each time times the decay ratio.
    kDSPTypeEcho = 6,
    // 0 level (0-1, 0.5): soft clipping, x (1 + k) / (1 + k |x|) with k = 2 level / (1 - level).
    kDSPTypeDistortion = 8,
    // 0 dry mix, 1-3 wet mix of the three taps (0-1, 0.5 each), 4 delay (ms, 0.1-100, 40), 5 modulation
    // rate (Hz, 0-20, 0.8), 6 depth (0-1, 0.03): tap i reads the input delay x (1 + depth sin(phase + i
    // 90 degrees)) back.
    kDSPTypeChorus = 12,
    // The room reverb of ReverbProperties with a dry path, parameters in millibels and seconds:
    // 0 dry level (-10000-0, 0), 1 room (-10000-0, -10000), 2 room HF (-10000-0, 0), 3 decay time
    // (0.1-20, 1), 4 decay HF ratio (0.1-2, 0.5), 5 reflections level (-10000-1000, -10000),
    // 6 reflections delay (0-0.3, 0.02), 7 reverb level (-10000-2000, 0), 8 reverb delay (0-0.1, 0.04),
    // 9 diffusion (%, 0-100, 100), 10 density (%, 0-100, 100), 11 HF reference (Hz, 20-20000, 5000),
    // 12 room LF (-10000-0, 0), 13 LF reference (Hz, 20-1000, 250).
    kDSPTypeSFXReverb = 17,
};
constexpr int kDSPParameterCount = 16;
// The most channels a sound may have; data that claim more are taken for damaged.
constexpr int kMaxInputChannels = 32;


// Mode bits of sounds and channels.
enum : uint32_t
{
    kModeLoopOff = 0x1,
    kModeLoopNormal = 0x2,
    kMode2D = 0x8,
    kMode3D = 0x10,
    kModeSoftware = 0x40,
    kModeCreateStream = 0x80,
    kModeCreateSample = 0x100,
    kModeCreateCompressedSample = 0x200,
    kModeOpenUser = 0x400,
    kModeOpenMemory = 0x800,
    kModeOpenRaw = 0x1000,
    kModeAccurateTime = 0x4000,
    kModeMpegSearch = 0x8000,
    kModeUnicode = 0x1000000,
    kModeIgnoreTags = 0x2000000,
    kMode3DCustomRolloff = 0x4000000,
    kModeOpenMemoryPoint = 0x10000000,
};

// Sound types (suggested on creation, reported by Sound::GetFormat).
enum SoundType : int
{
    kSoundTypeUnknown = 0,
    kSoundTypeIT = 10,
    kSoundTypeMOD = 12,
    kSoundTypeMPEG = 13,
    kSoundTypeOggVorbis = 14,
    kSoundTypeRaw = 16,
    kSoundTypeS3M = 17,
    kSoundTypeWAV = 20,
    kSoundTypeXM = 21,
    kSoundTypeAudioQueue = 24,
};

// Sample formats reported by Sound::GetFormat.
enum SoundFormat : int
{
    kFormatNone = 0,
    kFormatPCM8 = 1,
    kFormatPCM16 = 2,
    kFormatPCM24 = 3,
    kFormatPCM32 = 4,
    kFormatPCMFloat = 5,
};

// Outputs for System::SetOutput. kOutputAuto opens the machine's audio device and falls back to no
// sound; kOutputNoSound and kOutputOffline play into nothing, and only a caller of System::MixOffline
// moves their mixer clock: tests pull the mix block by block.
enum OutputType : int
{
    kOutputAuto = 0,
    kOutputNoSound = 2,
    kOutputOffline = 3,
};

// Speaker modes (System::SetSpeakerMode, System::GetDriverCaps).
enum SpeakerMode : int
{
    kSpeakerModeRaw = 0,
    kSpeakerModeMono = 1,
    kSpeakerModeStereo = 2,
    kSpeakerModeQuad = 3,
    kSpeakerModeSurround = 4,
    kSpeakerMode5Point1 = 5,
    kSpeakerMode7Point1 = 6,
    kSpeakerModeSRS5_1 = 7,
};

// Channel::SetDelay kinds: mixer-clock times at which a channel starts and ends.
enum DelayType : int
{
    kDelayDSPClockStart = 1,
    kDelayDSPClockEnd = 2,
};

// Channel::GetPosition / SetPosition unit.
enum TimeUnit : int
{
    kTimeUnitMilliseconds = 1,
    kTimeUnitPCM = 2,
    kTimeUnitRawBytes = 8,
};

struct Vector3
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

// Reverb send of a channel: room is the level (millibels) at which the channel feeds the 3D reverbs;
// -10000 or below sends nothing. Direct, flags and the connection point are stored and reported back.
struct ReverbChannelProperties
{
    int direct = 0;
    int room = 0;
    uint32_t flags = 0;
    void* connectionPoint = nullptr;
};

// A room reverb's settings, levels in millibels, times in seconds. The mixer's reverb takes room, room HF
// and LF (the input's level at high and low frequencies), decay time and HF ratio (how long the tail
// takes to fall 60 dB, at high frequencies times the ratio), reflections with their delay, reverb
// (the tail's level) with its delay after the reflections, diffusion and density (%) and the HF and LF
// reference frequencies; each is clamped into its range as for kDSPTypeSFXReverb. The other fields are
// stored and reported back.
struct ReverbProperties
{
    int instance = 0;
    int environment = -1;
    float environmentDiffusion = 1.0f;
    int room = -10000;
    int roomHF = 0;
    int roomLF = 0;
    float decayTime = 1.0f;
    float decayHFRatio = 0.5f;
    float decayLFRatio = 1.0f;
    int reflections = -10000;
    float reflectionsDelay = 0.02f;
    int reverb = 0;
    float reverbDelay = 0.04f;
    float modulationTime = 0.25f;
    float modulationDepth = 0.0f;
    float hfReference = 5000.0f;
    float lfReference = 250.0f;
    float diffusion = 100.0f;
    float density = 100.0f;
    uint32_t flags = 0;
};

class Sound;

// Read callbacks of a custom byte source (a download that is still arriving). Handles are the caller's.
// Sizes and positions are 64-bit. A read copies exactly count bytes and answers ok, or copies fewer only
// where the data ends and answers StatusCode::kEndOfData with *bytesRead saying how many; an ok read of
// fewer bytes is taken for a failed read. A failed close is reported through the platform status sink.
struct FileCallbacks
{
    Status (*open)(const void* name, uint64_t* fileSize, void** handle, void** userData) = nullptr;
    Status (*close)(void* handle, void* userData) = nullptr;
    Status (*read)(void* handle, void* buffer, uint64_t count, uint64_t* bytesRead, void* userData) = nullptr;
    Status (*seek)(void* handle, uint64_t position, void* userData) = nullptr;
};

// Extra information for System::CreateSound; the caller sets size to sizeof(CreateSoundInfo) and
// leaves every field it does not use zero.
struct CreateSoundInfo
{
    int size = 0;
    uint32_t length = 0;        // bytes of the data in memory, or of the file region to open
    uint32_t fileOffset = 0;    // start of the region in a file
    int numChannels = 0;        // raw data only
    int defaultFrequency = 0;   // raw data only
    int format = 0;             // raw data only
    uint32_t decodeBufferSize = 0;
    int suggestedSoundType = 0;
    void* userData = nullptr;
    FileCallbacks fileCallbacks;
    int audioQueuePolicy = 0;
};

// Allocation callbacks for the library's own memory (decoded samples, stream windows). The type tells
// what the memory is for (kMemoryType*); without callbacks the library uses the C heap.
enum : uint32_t
{
    kMemoryTypeNormal = 0,
    kMemoryTypeStreamFile = 1,
    kMemoryTypeStreamDecode = 2,
    kMemoryTypeSample = 4,
    kMemoryTypeDSPBuffer = 8,
};
using AllocateCallback = void*(uint32_t size, uint32_t type);
using ReallocateCallback = void*(void* pointer, uint32_t size, uint32_t type);
using FreeCallback = void(void* pointer, uint32_t type);
}
