#pragma once

// The LZMA decoder of compressed web archives: made from the 5 property bytes of the archive's LZMA
// header, then fed input and asked for output piece by piece, keeping its state between calls.
//
// A dictionary of exactly kSharedLzmaDictionarySize bytes (the archive builder's default) is taken from
// one process-wide buffer while no other decoder holds it, so that a series of downloads does not
// allocate 8 MiB each time; every other size, and a second decoder while the buffer is held, allocate
// their own (label "File"). A dictionary that cannot be allocated is the library's memory error. The size
// comes from the downloaded archive: one above kMaxLzmaDictionarySize is refused before anything is
// allocated, so that a damaged or hostile header cannot make the player ask for up to 4 GiB.

#include <cstddef>
#include <cstdint>

constexpr uint32_t kSharedLzmaDictionarySize = 8388608;
// Far above what the archive builder uses (8 MiB) and what a phone can spare for one download.
constexpr uint32_t kMaxLzmaDictionarySize = 134217728;

class LzmaDecoder
{
public:
    LzmaDecoder() = default;
    ~LzmaDecoder() { Free(); }
    LzmaDecoder(const LzmaDecoder&) = delete;
    LzmaDecoder& operator=(const LzmaDecoder&) = delete;

    // The results, in the numbering archive tools print for them: a damaged stream, memory that could
    // not be had, properties the decoder does not take, a call out of order, any other failure.
    enum Result
    {
        kOk = 0,
        kErrorData = 1,
        kErrorMemory = 2,
        kErrorUnsupported = 4,
        kErrorParameter = 5,
        kErrorFail = 11
    };

    // How a call may end the stream: kFinishAny decodes what the input allows; kFinishEnd tells the
    // decoder that the stream ends where this call's output room ends, so that once the room is full only
    // an end marker may follow (or more input be needed), else the data error.
    enum EndMode
    {
        kFinishAny,
        kFinishEnd
    };

    // Allocates and initialises the decoder from the 5 property bytes; kOk on success, else an error of the
    // list above (the memory error for a dictionary larger than kMaxLzmaDictionarySize, as for one that
    // cannot be had).
    int Allocate(const uint8_t properties[5]);
    // Decodes from *inputSize bytes of input into at most *outputSize bytes of output; on return both
    // hold the bytes consumed and produced. kOk on success (also when more input is needed, and when an
    // end marker ends the stream, wherever it comes), else an error of the list above. A call with no
    // output room in kFinishEnd still makes the end check with the input given. After an end marker
    // nothing more is read or produced.
    int Decode(uint8_t* output, size_t* outputSize, const uint8_t* input, size_t* inputSize, EndMode endMode);
    void Free();

    bool IsAllocated() const { return m_State != nullptr; }
    bool UsesSharedDictionary() const;

private:
    struct State;
    State* m_State = nullptr;
};

// Whether some decoder holds the shared dictionary buffer now.
bool IsSharedLzmaDictionaryInUse();
