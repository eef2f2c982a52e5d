/*
 * Keeps a CPU copy of each uniform block and sends it to GL only when its bytes have changed.
 * Create makes a buffer, Find looks it up and gives it a binding point, Update edits the copy, and
 * Commit uploads and binds. m_Keys and m_Buffers run in parallel, so an index found in one is
 * valid in the other.
 */
#include "Runtime/GfxDevice/GLES/UniformBuffersGLES.h"

#include "Runtime/Core/Memory/MemoryFunctions.h"
#include "Runtime/Core/Utilities/LogAssert.h"

#include <GLES3/gl3.h>
#include <algorithm>
#include <cstring>
#include "Runtime/GfxDevice/GLES30/DataBufferGLES30.h"

void UniformBuffersGLES::Create(int nameId, int size)
{
    // The size must fit 16 bits because Key puts it in the upper half: name id 5 with size 256
    // gives 0x01000005.
    if (size <= 0 || size > 0xFFFF)
    {
        ReportError("Uniform buffer size out of range", __LINE__);
        return;
    }
    const uint32_t key = Key(nameId, size);
    if (std::find(m_Keys.begin(), m_Keys.end(), key) != m_Keys.end())
        return;
    Entry entry;
    entry.copy.assign(size_t(size), 0);
    glGenBuffers(1, &entry.name);
    glBindBuffer(GL_UNIFORM_BUFFER, entry.name);
    glBufferData(GL_UNIFORM_BUFFER, size, nullptr, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
    RegisterAllocationSite(GLBufferRecordKey(m_ContextNumber, entry.name, kUniformBufferRecordTag), size_t(size), this,
                           "", __LINE__);
    m_Keys.push_back(key);
    m_Buffers.push_back(std::move(entry));
}

int UniformBuffersGLES::Find(int nameId, int bindingIndex, int size)
{
    const auto found = std::find(m_Keys.begin(), m_Keys.end(), Key(nameId, size));
    if (found == m_Keys.end())
        return -1;
    const int index = int(found - m_Keys.begin());
    // Capped to fit the 16-bit field; a negative bindingIndex leaves the earlier binding in place.
    if (bindingIndex >= 0)
        m_Buffers[size_t(index)].binding = int16_t(std::min(bindingIndex, 0x7FFF));
    return index;
}

void UniformBuffersGLES::ResetBindings()
{
    // m_BoundBuffers stays as it is, since GL still holds those buffers; Commit merely skips an
    // entry until Find gives it a binding again.
    for (Entry& entry : m_Buffers)
        entry.binding = -1;
}

bool UniformBuffersGLES::Update(int index, int offset, const void* bytes, int length)
{
    if (index < 0 || size_t(index) >= m_Buffers.size() || offset < 0 || length < 0 || bytes == nullptr)
        return false;
    Entry& entry = m_Buffers[size_t(index)];
    if (size_t(offset) + size_t(length) > entry.copy.size())
        return false;
    if (std::memcmp(entry.copy.data() + offset, bytes, size_t(length)) == 0)
        return true;
    std::memcpy(entry.copy.data() + offset, bytes, size_t(length));
    entry.dirty = true;
    return true;
}

void UniformBuffersGLES::Commit()
{
    for (Entry& entry : m_Buffers)
    {
        // A new entry starts dirty, so its zeros are uploaded even without an Update.
        if (entry.dirty)
        {
            glBindBuffer(GL_UNIFORM_BUFFER, entry.name);
            glBufferData(GL_UNIFORM_BUFFER, GLsizeiptr(entry.copy.size()), entry.copy.data(), GL_DYNAMIC_DRAW);
            entry.dirty = false;
        }
        if (entry.binding < 0)
            continue;
        // Only the first binding points have a record; a buffer on a higher one is bound every time.
        if (entry.binding < kRecordedBindings)
        {
            if (m_BoundBuffers[entry.binding] == entry.name)
                continue;
            m_BoundBuffers[entry.binding] = entry.name;
        }
        glBindBufferBase(GL_UNIFORM_BUFFER, GLuint(entry.binding), entry.name);
    }
}

void UniformBuffersGLES::Clear()
{
    // GL may hand out a deleted name again; a stale record would make Commit take the new buffer
    // for one already bound.
    std::fill(std::begin(m_BoundBuffers), std::end(m_BoundBuffers), 0u);
    for (Entry& entry : m_Buffers)
    {
        UnregisterAllocationSite(GLBufferRecordKey(m_ContextNumber, entry.name, kUniformBufferRecordTag), "", __LINE__);
        glDeleteBuffers(1, &entry.name);
    }
    m_Buffers.clear();
    m_Keys.clear();
}
