#include "Runtime/Serialize/WebArchive/LzmaDecoder.h"

#include <lzma.h>

#include <new>

#include "Runtime/Core/Memory/MemoryFunctions.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/StartupCallbacks.h"

namespace
{
// Some library versions ask for a few hundred bytes beyond the dictionary size; the shared buffer has
// room for that, and a request in this range counts as the dictionary.
constexpr size_t kSharedDictionaryCapacity = kSharedLzmaDictionarySize + 4096;

Mutex gSharedDictionaryMutex;
void* gSharedDictionary = nullptr;
bool gSharedDictionaryInUse = false;

void FreeSharedDictionary()
{
    Mutex::AutoLock lock(gSharedDictionaryMutex);
    // A stream that left the registry early may still be decoding into it; then it is left to the exit.
    if (gSharedDictionaryInUse)
        return;
    FreeWithLabel(gSharedDictionary, kMemFile);
    gSharedDictionary = nullptr;
    gSharedDictionaryInUse = false;
}

struct RegisterSharedDictionaryShutdown
{
    RegisterSharedDictionaryShutdown()
    {
        RegisterStartupAndShutdownCallbacks(this, nullptr, &FreeSharedDictionary, 0);
    }
} gRegisterSharedDictionaryShutdown;
}

struct LzmaDecoder::State
{
    lzma_stream stream = LZMA_STREAM_INIT;
    lzma_allocator allocator = {};
    lzma_filter filters[2] = {};
    uint32_t dictionarySize = 0;
    bool holdsSharedDictionary = false;
    bool ended = false;  // an end marker has ended the stream

    static void* Allocate(void* opaque, size_t count, size_t size);
    static void Release(void* opaque, void* pointer);
};

void* LzmaDecoder::State::Allocate(void* opaque, size_t count, size_t size)
{
    State* state = static_cast<State*>(opaque);
    if (size != 0 && count > SIZE_MAX / size)
        return nullptr;
    size_t bytes = count * size;
    if (state->dictionarySize == kSharedLzmaDictionarySize && bytes >= kSharedLzmaDictionarySize &&
        bytes <= kSharedDictionaryCapacity && !state->holdsSharedDictionary)
    {
        Mutex::AutoLock lock(gSharedDictionaryMutex);
        if (!gSharedDictionaryInUse)
        {
            if (gSharedDictionary == nullptr)
                gSharedDictionary = AllocateWithLabel(kSharedDictionaryCapacity, 16, kMemFile, kAllocateMayFail, "", __LINE__);
            if (gSharedDictionary != nullptr)
            {
                gSharedDictionaryInUse = true;
                state->holdsSharedDictionary = true;
                return gSharedDictionary;
            }
        }
    }
    return AllocateWithLabel(bytes, 16, kMemFile, kAllocateMayFail, "", __LINE__);
}

void LzmaDecoder::State::Release(void* opaque, void* pointer)
{
    if (pointer == nullptr)
        return;
    State* state = static_cast<State*>(opaque);
    if (state->holdsSharedDictionary)
    {
        Mutex::AutoLock lock(gSharedDictionaryMutex);
        if (pointer == gSharedDictionary)
        {
            // The buffer is kept for the next decoder until shutdown.
            gSharedDictionaryInUse = false;
            state->holdsSharedDictionary = false;
            return;
        }
    }
    FreeWithLabel(pointer, kMemFile);
}

namespace
{
int ResultOf(lzma_ret result)
{
    switch (result)
    {
        case LZMA_OK:
        case LZMA_STREAM_END: return LzmaDecoder::kOk;
        case LZMA_DATA_ERROR:
        case LZMA_FORMAT_ERROR: return LzmaDecoder::kErrorData;
        case LZMA_MEM_ERROR:
        case LZMA_MEMLIMIT_ERROR: return LzmaDecoder::kErrorMemory;
        case LZMA_OPTIONS_ERROR:
        case LZMA_UNSUPPORTED_CHECK: return LzmaDecoder::kErrorUnsupported;
        case LZMA_PROG_ERROR: return LzmaDecoder::kErrorParameter;
        default: return LzmaDecoder::kErrorFail;
    }
}
}  // namespace

int LzmaDecoder::Allocate(const uint8_t properties[5])
{
    Free();
    const uint32_t dictionarySize = uint32_t(properties[1]) | (uint32_t(properties[2]) << 8) |
                                    (uint32_t(properties[3]) << 16) | (uint32_t(properties[4]) << 24);
    if (dictionarySize > kMaxLzmaDictionarySize)
        return kErrorMemory;
    void* storage = AllocateWithLabel(sizeof(State), alignof(State), kMemFile, kAllocateMayFail, "", __LINE__);
    if (storage == nullptr)
        return kErrorMemory;
    m_State = new (storage) State();
    m_State->allocator.alloc = &State::Allocate;
    m_State->allocator.free = &State::Release;
    m_State->allocator.opaque = m_State;
    m_State->stream.allocator = &m_State->allocator;
    m_State->dictionarySize = dictionarySize;

    // The size is not given to the library: an end marker may end the stream anywhere, and the end at the
    // stated size is checked by Decode.
    m_State->filters[0].id = LZMA_FILTER_LZMA1;
    m_State->filters[1].id = LZMA_VLI_UNKNOWN;
    lzma_ret result = lzma_properties_decode(&m_State->filters[0], &m_State->allocator, properties, 5);
    if (result == LZMA_OK)
        result = lzma_raw_decoder(&m_State->stream, m_State->filters);
    if (result != LZMA_OK)
    {
        Free();
        return ResultOf(result);
    }
    return kOk;
}

int LzmaDecoder::Decode(uint8_t* output, size_t* outputSize, const uint8_t* input, size_t* inputSize, EndMode endMode)
{
    if (m_State == nullptr)
        return kErrorParameter;
    const size_t room = *outputSize;
    const size_t available = *inputSize;
    *inputSize = 0;
    *outputSize = 0;
    if (m_State->ended)
        return kOk;
    lzma_stream& stream = m_State->stream;
    stream.next_in = input;
    stream.avail_in = available;
    lzma_ret result = LZMA_OK;
    if (room != 0)
    {
        stream.next_out = output;
        stream.avail_out = room;
        result = lzma_code(&stream, LZMA_RUN);
        *outputSize = room - stream.avail_out;
    }
    // The stream ends where the room ends: with the room full, what input is left may hold only the end
    // marker. A symbol decoded past the room is data beyond the stream's end.
    if (result == LZMA_OK && endMode == kFinishEnd && *outputSize == room && stream.avail_in != 0)
    {
        uint8_t beyond = 0;
        stream.next_out = &beyond;
        stream.avail_out = 1;
        result = lzma_code(&stream, LZMA_RUN);
        if (stream.avail_out == 0)
            result = LZMA_DATA_ERROR;
    }
    *inputSize = available - stream.avail_in;
    if (result == LZMA_STREAM_END)
        m_State->ended = true;
    // A call that could make no progress is not a failure: the caller stops on an empty output.
    if (result == LZMA_BUF_ERROR)
        return kOk;
    return ResultOf(result);
}

void LzmaDecoder::Free()
{
    if (m_State == nullptr)
        return;
    lzma_end(&m_State->stream);
    State::Release(m_State, m_State->filters[0].options);
    m_State->~State();
    FreeWithLabel(m_State, kMemFile);
    m_State = nullptr;
}

bool LzmaDecoder::UsesSharedDictionary() const
{
    return m_State != nullptr && m_State->holdsSharedDictionary;
}

bool IsSharedLzmaDictionaryInUse()
{
    Mutex::AutoLock lock(gSharedDictionaryMutex);
    return gSharedDictionaryInUse;
}
