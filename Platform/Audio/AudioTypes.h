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

// Built-in DSP unit types (System::CreateDSPByType). Only the low-pass unit is built in: parameter 0 is
// the cutoff in Hz, parameter 1 the resonance (Q).
enum DSPType
{
    kDSPTypeLowPass = 3,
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

// Reverb send of a channel; stored and reported back (this mixer has no reverb).
struct ReverbChannelProperties
{
    int direct = 0;
    int room = 0;
    uint32_t flags = 0;
    void* connectionPoint = nullptr;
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
