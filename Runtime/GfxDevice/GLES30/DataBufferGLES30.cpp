/*
 * Wraps GL buffer objects and recycles them through a pool. A buffer is taken with Get, filled by
 * Upload, Update or Map, stamped by MarkUsed when a draw reads it, and handed back by Release. The
 * pool's frame counter is the shared clock: the stamps come from it, and they decide when a
 * returned buffer may be lent again and when an idle one is deleted. AdvanceFrame therefore has to
 * run for a busy buffer to become reusable.
 */
#include "Runtime/GfxDevice/GLES30/DataBufferGLES30.h"

#include "Runtime/Core/Memory/MemoryFunctions.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/GfxDevice/GLES/GraphicsCapsGLES.h"

#include <GLES3/gl3.h>
#include <algorithm>
#include <cstring>

namespace
{
struct BindingGL
{
    GLenum target;
    GLenum usage;
};
// Indexed by the binding value, so the rows must keep the order of DataBufferBindingGLES30, and
// their number is the 7 that the binding checks and free lists use.
const BindingGL kBindings[] = {
    {GL_ARRAY_BUFFER, GL_STATIC_DRAW},
    {GL_ARRAY_BUFFER, GL_DYNAMIC_DRAW},
    {GL_TRANSFORM_FEEDBACK_BUFFER, GL_STATIC_COPY},
    {GL_ELEMENT_ARRAY_BUFFER, GL_STATIC_DRAW},
    {GL_ELEMENT_ARRAY_BUFFER, GL_DYNAMIC_DRAW},
    {GL_UNIFORM_BUFFER, GL_STATIC_DRAW},
    {GL_UNIFORM_BUFFER, GL_DYNAMIC_DRAW},
};
} // namespace

const void* GLBufferRecordKey(uint32_t contextNumber, uint32_t name, uint32_t tag)
{
    return reinterpret_cast<const void*>((uintptr_t(contextNumber) << 32) | uintptr_t(name | tag));
}

DataBufferGLES30::DataBufferGLES30(DataBufferPoolGLES30& pool, uint32_t size, uint32_t binding)
    : m_Pool(&pool), m_Size(size), m_Binding(binding)
{
    if (binding < 7)
    {
        m_Target = kBindings[binding].target;
        m_Usage = kBindings[binding].usage;
    }
    else
    {
        // The buffer still works with an unknown binding, on the copy-write target, but the pool
        // deletes it after use instead of recycling it.
        PrintConsole("ERROR: Invalid DataBufferGLES30 binding: %d", int(binding));
        PrintConsole("ERROR: Invalid DataBufferGLES30 usage: %d", int(binding));
        m_Target = GL_COPY_WRITE_BUFFER;
        m_Usage = GL_DYNAMIC_DRAW;
    }
    // Only the name is made here. m_Size already holds the requested size, but there is no storage
    // until the first Upload, which is what m_StorageSpecified tells apart.
    glGenBuffers(1, &m_Name);
}

DataBufferGLES30::~DataBufferGLES30()
{
    // Holders may delete a lent buffer themselves (after a lost context): the pool stops tracking it.
    if (m_Pool != nullptr)
        m_Pool->m_Lent.erase(this);
    if (m_Name != 0)
        glDeleteBuffers(1, &m_Name);
    Unregister();
}

void DataBufferGLES30::Unregister()
{
    // The key was saved at registration, so the record can still be found after Forget has set the
    // name to 0.
    if (m_RecordKey != nullptr)
        UnregisterAllocationSite(m_RecordKey, "", __LINE__);
    m_RecordKey = nullptr;
}

void DataBufferGLES30::Upload(uint32_t size, const void* data)
{
    glBindBuffer(m_Target, m_Name);
    glBufferData(m_Target, GLsizeiptr(size), data, m_Usage);
    glBindBuffer(m_Target, 0);
    m_Size = size;
    m_StorageSpecified = true;
    m_StorageFrame = Frame();
    // The old record goes first, because a repeated upload registers the same key again with the
    // new size.
    Unregister();
    if (m_Name != 0 && m_Pool != nullptr)
    {
        m_RecordKey = GLBufferRecordKey(m_Pool->m_ContextNumber, m_Name);
        RegisterAllocationSite(m_RecordKey, size, this, "", __LINE__);
    }
}

void DataBufferGLES30::EnsureStorage(uint32_t size)
{
    if (!m_StorageSpecified || m_Size < size)
        Allocate(size);
}

void DataBufferGLES30::Update(uint32_t offset, uint32_t size, const void* data)
{
    if (!m_StorageSpecified)
    {
        // A first update that covers the whole buffer specifies storage and contents in one call;
        // a partial one needs the storage allocated first.
        if (offset == 0 && size == m_Size)
        {
            Upload(size, data);
            m_UpdateFrame = Frame();
            return;
        }
        Allocate(m_Size);
    }
    // Added in 64 bits so that the sum cannot wrap: offset 0xFFFFFFF0 plus size 0x20 would be 0x10
    // in 32 bits and pass the check.
    if (uint64_t(offset) + size > m_Size)
    {
        ReportError("DataBufferGLES30: update beyond the end of the buffer", __LINE__);
        return;
    }
    glBindBuffer(m_Target, m_Name);
    if (gGraphicsCapsGLES.avoidBufferSubData)
    {
        void* mapped = glMapBufferRange(m_Target, offset, size,
                                        GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_BUFFER_BIT | GL_MAP_WRITE_BIT);
        if (mapped != nullptr)
        {
            std::memcpy(mapped, data, size);
            glUnmapBuffer(m_Target);
        }
    }
    else
        glBufferSubData(m_Target, offset, size, data);
    glBindBuffer(m_Target, 0);
    m_UpdateFrame = Frame();
}

void* DataBufferGLES30::Map(uint32_t offset, uint32_t size, uint32_t access)
{
    if (!m_StorageSpecified)
        Allocate(m_Size);
    glBindBuffer(m_Target, m_Name);
    void* mapped = glMapBufferRange(m_Target, offset, size, access);
    // The mapping belongs to the buffer and not to the binding point, so it outlives the
    // unbinding; FlushRange and Unmap bind the buffer again to reach it.
    glBindBuffer(m_Target, 0);
    return mapped;
}

void DataBufferGLES30::FlushRange(uint32_t offset, uint32_t size)
{
    glBindBuffer(m_Target, m_Name);
    // GL counts this offset from the start of the mapped range, not of the buffer, and accepts the
    // call only for a mapping made with GL_MAP_FLUSH_EXPLICIT_BIT.
    glFlushMappedBufferRange(m_Target, offset, size);
    glBindBuffer(m_Target, 0);
}

void DataBufferGLES30::Unmap()
{
    glBindBuffer(m_Target, m_Name);
    glUnmapBuffer(m_Target);
    glBindBuffer(m_Target, 0);
    m_UpdateFrame = Frame();
}

void DataBufferGLES30::MarkUpdated()
{
    m_UpdateFrame = Frame();
}

void DataBufferGLES30::MarkUsed()
{
    m_LastUsedFrame = Frame();
}

uint32_t DataBufferGLES30::Frame() const
{
    return m_Pool != nullptr ? m_Pool->GetFrame() : 0;
}

bool DataBufferGLES30::IsBusy() const
{
    // A buffer last drawn in frame 10 is busy in frames 10 and 11 and idle from 12. The unsigned
    // difference stays right when the frame counter wraps.
    return m_Pool != nullptr && Frame() - m_LastUsedFrame < 2u;
}

void DataBufferGLES30::Release()
{
    if (m_Pool != nullptr)
        m_Pool->Release(this);
    else
        delete this;
}

DataBufferPoolGLES30::~DataBufferPoolGLES30()
{
    Clear();
}

DataBufferGLES30* DataBufferPoolGLES30::Get(uint32_t size, uint32_t binding)
{
    if (binding < 7)
    {
        auto& free = m_Free[binding];
        auto found = free.lower_bound(size);
        // lower_bound finds the smallest buffer that fits, and the limit keeps small requests from
        // taking large buffers: a request for 100 bytes accepts 199 but not 200. A request for 0
        // bytes matches nothing and makes a new buffer.
        if (found != free.end() && uint64_t(found->first) < uint64_t(size) * 2)
        {
            DataBufferGLES30* buffer = found->second;
            free.erase(found);
            m_Lent.insert(buffer);
            return buffer;
        }
    }
    DataBufferGLES30* buffer = new DataBufferGLES30(*this, size, binding);
    m_Lent.insert(buffer);
    return buffer;
}

void DataBufferPoolGLES30::Release(DataBufferGLES30* buffer)
{
    if (buffer == nullptr)
        return;
    if (buffer->m_Pool != this)
    {
        ReportError("DataBufferPoolGLES30: a buffer was handed back to a pool it does not come from", __LINE__);
        return;
    }
    m_Lent.erase(buffer);
    // The free list is keyed by the buffer's present size, which an Upload may have changed since
    // Get.
    if (buffer->IsBusy() || buffer->m_Binding >= 7)
    {
        // A buffer of an invalid binding has no free list; it waits here until it is deleted.
        if (buffer->m_Binding >= 7 && !buffer->IsBusy())
        {
            delete buffer;
            return;
        }
        m_Pending.push_back(buffer);
    }
    else
        m_Free[buffer->m_Binding].emplace(buffer->m_Size, buffer);
}

void DataBufferPoolGLES30::AdvanceFrame()
{
    ++m_Frame;
    for (size_t i = 0; i < m_Pending.size();)
    {
        DataBufferGLES30* buffer = m_Pending[i];
        if (buffer->IsBusy())
        {
            ++i;
            continue;
        }
        // The last entry fills the gap and i stays put, so the moved entry is checked next; the
        // order of the list carries no meaning.
        m_Pending[i] = m_Pending.back();
        m_Pending.pop_back();
        if (buffer->m_Binding < 7)
            m_Free[buffer->m_Binding].emplace(buffer->m_Size, buffer);
        else
            delete buffer;
    }
    if (m_Frame % 10 == 0)
        Prune();
}

void DataBufferPoolGLES30::Prune()
{
    for (auto& free : m_Free)
        for (auto it = free.begin(); it != free.end();)
        {
            DataBufferGLES30* buffer = it->second;
            const float idle = float(m_Frame - buffer->m_LastUsedFrame);
            // Size counts as extra age, one frame per 6000 bytes and at most 50. A 60000-byte
            // buffer goes after about 49 idle frames, one of 300000 bytes or more after 9, a tiny
            // one after about 59, each at the next pruning.
            const float sizeAge = std::min(float(buffer->m_Size) * (1.0f / 6000.0f), 50.0f);
            if (idle + sizeAge >= 59.0f)
            {
                delete buffer;
                it = free.erase(it);
            }
            else
                ++it;
        }
}

void DataBufferPoolGLES30::ForgetAll()
{
    for (DataBufferGLES30* buffer : m_Pending)
    {
        // With the name at 0 the destructor makes no GL call but still drops the allocation
        // record. Lent buffers are left to their holders, who must forget them likewise.
        buffer->Forget();
        delete buffer;
    }
    m_Pending.clear();
    for (auto& free : m_Free)
    {
        for (auto& entry : free)
        {
            entry.second->Forget();
            delete entry.second;
        }
        free.clear();
    }
}

void DataBufferPoolGLES30::Clear()
{
    for (DataBufferGLES30* buffer : m_Pending)
        delete buffer;
    m_Pending.clear();
    for (auto& free : m_Free)
    {
        for (auto& entry : free)
            delete entry.second;
        free.clear();
    }
    // Their holders may outlive the pool: the GL buffer goes now, on its own context, and the object
    // stays theirs until they release it.
    for (DataBufferGLES30* buffer : m_Lent)
    {
        if (buffer->m_Name != 0)
            glDeleteBuffers(1, &buffer->m_Name);
        buffer->Unregister();
        buffer->m_Name = 0;
        buffer->m_StorageSpecified = false;
        // Without a pool the buffer is never busy, and its Release deletes it.
        buffer->m_Pool = nullptr;
    }
    m_Lent.clear();
}
