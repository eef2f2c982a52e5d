#pragma once

#include "Runtime/Scripting/ScriptingApi.h"

#include <cstddef>

// The managed float arrays that script audio filters fill, owned by the audio manager: a general array
// of 4096 elements and the filter array of one mixer block (DSP buffer length x channels). Each is
// pinned by a handle while the buffers live. Main thread and mixer thread (the filters' callbacks) ask
// for them; only the audio manager makes and frees them.
class AudioScriptBuffers
{
public:
    enum Buffer
    {
        kGeneral,
        kFilter,
        kBufferCount
    };
    static constexpr size_t kGeneralLength = 4096;

    // Null arrays when the managed float class cannot be found (no managed runtime).
    explicit AudioScriptBuffers(size_t filterLength);
    ~AudioScriptBuffers();
    AudioScriptBuffers(const AudioScriptBuffers&) = delete;
    AudioScriptBuffers& operator=(const AudioScriptBuffers&) = delete;

    // The stored array when it has `length` elements; otherwise a new array of `length` elements that
    // starts with a copy of the stored elements (as many as both have). The stored array stays.
    ScriptingArrayPtr Get(Buffer buffer, size_t length) const;
    ScriptingArrayPtr GetStored(Buffer buffer) const;

private:
    ScriptingGCHandle m_Handles[kBufferCount] = {};
};
