/*
 * Allocates the managed float arrays for script filters, keeps them alive through garbage
 * collector handles and lends them out by length. A request for another length gets a temporary
 * array that no handle here holds.
 */
#include "Runtime/Audio/AudioScriptBuffers.h"

#include <algorithm>
#include <cstring>

namespace
{
ScriptingArrayPtr NewFloatArray(size_t length)
{
    ScriptingClassPtr floatClass = ScriptingClassFromName("mscorlib", "System", "Single");
    return floatClass != nullptr ? ScriptingArrayNew(floatClass, sizeof(float), length) : nullptr;
}
}

AudioScriptBuffers::AudioScriptBuffers(size_t filterLength)
{
    const size_t lengths[kBufferCount] = {kGeneralLength, filterLength};
    // A failed allocation leaves the handle 0, which GetStored reports as null and the destructor
    // skips.
    for (int buffer = 0; buffer < kBufferCount; ++buffer)
        if (ScriptingArrayPtr array = NewFloatArray(lengths[buffer]))
            m_Handles[buffer] = ScriptingGCHandleNew(array);
}

AudioScriptBuffers::~AudioScriptBuffers()
{
    for (ScriptingGCHandle handle : m_Handles)
        if (handle != 0)
            ScriptingGCHandleFree(handle);
}

ScriptingArrayPtr AudioScriptBuffers::GetStored(Buffer buffer) const
{
    return m_Handles[buffer] != 0 ? ScriptingObjectToArray(ScriptingGCHandleGetTarget(m_Handles[buffer])) : nullptr;
}

ScriptingArrayPtr AudioScriptBuffers::Get(Buffer buffer, size_t length) const
{
    ScriptingArrayPtr stored = GetStored(buffer);
    const size_t storedLength = stored != nullptr ? ScriptingArrayLength(stored) : 0;
    if (stored != nullptr && storedLength == length)
        return stored;
    ScriptingArrayPtr made = NewFloatArray(length);
    // With 4096 stored elements and 1024 asked for, 1024 are copied; with 8192 asked for, 4096
    // are. Without a stored array the count is 0 and the copy is skipped.
    const size_t copied = std::min(length, storedLength);
    if (made != nullptr && copied > 0)
        std::memcpy(ScriptingArrayElementAddress(made, 0, sizeof(float)),
                    ScriptingArrayElementAddress(stored, 0, sizeof(float)), copied * sizeof(float));
    return made;
}
