#pragma once

#include <cstddef>
#include <cstdint>

// Our procedural-texture kit: a linker that configures and links graphs of procedural packages
// (Package.h) into a linked block, and a renderer that creates a render handle from such a block, takes
// input values and output requests, and computes the outputs on the calling thread. Every call returns
// 0 on success, else one of the error codes below. A context or handle is used by one thread at a time.
struct SubstanceLinkerContext;
struct SubstanceLinkerHandle;
struct SubstanceContext;
struct SubstanceHandle;

enum SubstanceError : unsigned
{
    kSubstanceOK = 0,
    kSubstanceInvalidArgument = 1,
    kSubstanceVersionMismatch = 2,
    kSubstanceInvalidData = 3,
    kSubstanceUnknownUID = 4,
    kSubstanceIndexOutOfRange = 5,
    kSubstanceTypeMismatch = 6,
    kSubstanceUnsupportedFormat = 7,
    kSubstanceOutOfMemory = 8,
    kSubstanceNotAvailable = 9,
};

constexpr unsigned kSubstanceLinkerVersion = 0x10001;
constexpr unsigned kSubstanceLinkerPlatform = 19;
constexpr unsigned kSubstanceRendererVersion = 0x10003;

// Output pixel formats the renderer writes.
constexpr uint8_t kSubstanceFormatRGBA8 = 0; // 4 bytes a pixel: R, G, B, A
constexpr uint8_t kSubstanceFormatPVRTC4 = 7; // 4 bits a pixel, PVRTCEncoder.h

struct SubstanceOutputData
{
    void* pixels; // every mip level, largest first, tightly packed
    uint16_t width;
    uint16_t height;
    uint8_t pixelFormat;
    uint8_t channelOrder; // 0: R, G, B, A
    uint8_t mipCount;
    uint8_t reserved;
};
static_assert(sizeof(SubstanceOutputData) == 16);

// An image request: the kit fills the request fields, the engine the output part.
struct SubstanceImageDescription
{
    SubstanceOutputData image;
    uint32_t requestedWidth;
    uint32_t requestedHeight;
    uint8_t formatCode;
    uint8_t mipCount;
    uint8_t reserved[6];
};
static_assert(sizeof(SubstanceImageDescription) == 32);

struct SubstanceResourceRecord
{
    uint8_t reserved0[4];
    uint8_t processorUsage[32]; // a usage code per processor
    uint8_t reserved1[36];
    uint64_t budget; // bytes; 0 = none
    uint8_t reserved2[32];
};
static_assert(sizeof(SubstanceResourceRecord) == 112);

// Channel c of a formatted output reads channel sourceChannel of output sourceUID; with the record's
// levels flag set it is mapped v -> levelLow + (levelHigh - levelLow) * v.
struct SubstanceChannelSource
{
    uint32_t sourceUID;
    uint32_t sourceChannel;
    float levelLow;
    float levelHigh;
};

struct SubstanceOutputFormat
{
    SubstanceChannelSource channels[4]; // R, G, B, A
    uint32_t levels;
};
static_assert(sizeof(SubstanceOutputFormat) == 68);

struct SubstanceInputDesc
{
    uint32_t uid;
    uint32_t type;
    const char* identifier; // valid while the handle lives
    uint32_t defaultValue[4];
};

struct SubstanceOutputDesc
{
    uint32_t uid;
    uint32_t formatCode;
    const char* identifier;
    uint32_t mipSetting; // 0: the whole chain
};

// Linker callback 4: kind 0 an output, 1 an input renumbered from old to new.
typedef void (*SubstanceLinkerUIDCallback)(SubstanceLinkerHandle* handle, unsigned kind, uint32_t oldUID, uint32_t newUID);
constexpr unsigned kSubstanceLinkerCallbackUID = 4;

unsigned substanceLinkerContextInit(SubstanceLinkerContext** context, unsigned version, unsigned platform);
unsigned substanceLinkerContextSetCallback(SubstanceLinkerContext* context, unsigned slot, void* function);
unsigned substanceLinkerContextRelease(SubstanceLinkerContext* context);
unsigned substanceLinkerHandleInit(SubstanceLinkerHandle** handle, SubstanceLinkerContext* context);
unsigned substanceLinkerHandleRelease(SubstanceLinkerHandle* handle);
// Adds a package's graphs; UIDs already taken in this handle are renumbered through callback 4.
unsigned substanceLinkerHandlePushAssemblyMemory(SubstanceLinkerHandle* handle, const void* data, size_t size);
// Adds a formatted output built from the record's sources; mode must be 2.
unsigned substanceLinkerHandleSetOutputFormat(SubstanceLinkerHandle* handle, uint32_t* newUID, unsigned formatCode,
                                              unsigned mipSetting, unsigned mode, const SubstanceOutputFormat* record);
unsigned substanceLinkerHandleFixInputValue(SubstanceLinkerHandle* handle, uint32_t inputUID, const int32_t value[4]);
// Mode 2 (argument 0) empties the selection; mode 1 adds output uid, which links the formatted outputs
// built from it (the output itself when none is).
unsigned substanceLinkerHandleSelectOutputs(SubstanceLinkerHandle* handle, unsigned mode, uint32_t uid);
// The block stays valid until the handle is released or linked again. With nothing selected every
// formatted output is linked, or every output when none is formatted.
unsigned substanceLinkerHandleLink(SubstanceLinkerHandle* handle, const void** data, size_t* size);

// Renderer callbacks, by slot.
constexpr unsigned kSubstanceCallbackOutputCompleted = 2; // void (SubstanceHandle*, unsigned outputIndex)
constexpr unsigned kSubstanceCallbackBudget = 3; // void (SubstanceHandle*, uint64_t* budget, uint64_t needed)
constexpr unsigned kSubstanceCallbackMalloc = 5; // void* (size_t size, size_t alignment)
constexpr unsigned kSubstanceCallbackFree = 6; // void (void* memory)
constexpr unsigned kSubstanceCallbackInputImage = 9; // void (SubstanceHandle*, unsigned inputIndex, SubstanceImageDescription*)
constexpr unsigned kSubstanceCallbackUserData = 10; // void* (void* value): returns its argument
typedef void (*SubstanceOutputCompletedCallback)(SubstanceHandle* handle, unsigned outputIndex);
typedef void (*SubstanceBudgetCallback)(SubstanceHandle* handle, uint64_t* budget, uint64_t needed);
typedef void* (*SubstanceMallocCallback)(size_t size, size_t alignment);
typedef void (*SubstanceFreeCallback)(void* memory);
typedef void (*SubstanceInputImageCallback)(SubstanceHandle* handle, unsigned inputIndex, SubstanceImageDescription* image);

constexpr unsigned kSubstancePushHint = 0x800;
constexpr unsigned kSubstanceOutputsByUID = 2;

unsigned substanceContextInit(SubstanceContext** context, void* system, unsigned version, unsigned reserved);
unsigned substanceContextSetCallback(SubstanceContext* context, unsigned slot, void* function);
unsigned substanceContextRelease(SubstanceContext* context);
void* substanceContextGetSystem(SubstanceContext* context);

// data must be 4-byte aligned and stay valid while the handle lives.
unsigned substanceHandleInit(SubstanceHandle** handle, SubstanceContext* context, const void* data, size_t size, void* reserved);
unsigned substanceHandleRelease(SubstanceHandle* handle);
SubstanceContext* substanceHandleGetContext(SubstanceHandle* handle);
unsigned substanceHandleGetInputDesc(SubstanceHandle* handle, unsigned index, SubstanceInputDesc* description);
unsigned substanceHandleGetOutputDesc(SubstanceHandle* handle, unsigned index, SubstanceOutputDesc* description);
// flags 0 sets the value (4 x 32 bits, floats or integers by type; for images the address of a
// SubstanceImageDescription, which is only noted: the pixels are asked for through callback 9); 0x800
// is a hint and sets nothing.
unsigned substanceHandlePushSetInput(SubstanceHandle* handle, unsigned flags, unsigned inputIndex, unsigned type,
                                     const void* value, void* reserved);
// flags 2 (or 0x802, a hint) with a list of output UIDs to compute.
unsigned substanceHandlePushOutputs(SubstanceHandle* handle, unsigned flags, const uint32_t* uids, unsigned count,
                                    unsigned reserved);
unsigned substanceHandlePushOptions(SubstanceHandle* handle, unsigned flags, const SubstanceResourceRecord* record,
                                    void* reserved0, unsigned reserved1);
// Computes the queued outputs on the calling thread; each arrives through callback 2 before this returns.
unsigned substanceHandleCompute(SubstanceHandle* handle, unsigned flags);
// Drops queued output requests.
unsigned substanceHandleFlush(SubstanceHandle* handle);
// Hands over a computed output (flags 2, count 1); the caller frees its pixels through callback 6's pair.
unsigned substanceHandleGetOutputs(SubstanceHandle* handle, unsigned flags, uint32_t uid, unsigned count,
                                   SubstanceOutputData* output);
