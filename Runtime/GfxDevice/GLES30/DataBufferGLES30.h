#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <unordered_set>
#include <vector>

class DataBufferPoolGLES30;

// The allocation registry holds each GL buffer under its name with bits 30 and 31 set (uniform buffers:
// or-ed with 0xB0000000). Names repeat from one GL context to another, so the buffers of a context that
// starts while another one lives carry that context's number above bit 31 as well (the first live context
// has number 0; ContextStateGLES).
constexpr uint32_t kBufferRecordTag = 0xC0000000u;
constexpr uint32_t kUniformBufferRecordTag = 0xB0000000u;
const void* GLBufferRecordKey(uint32_t contextNumber, uint32_t name, uint32_t tag = kBufferRecordTag);

// Binding kinds; each fixes the GL target and usage of a buffer for its whole life.
enum DataBufferBindingGLES30 : uint32_t
{
    kDataBufferVertexStatic = 0,
    kDataBufferVertexDynamic = 1,
    kDataBufferTransformFeedback = 2,
    kDataBufferIndexStatic = 3,
    kDataBufferIndexDynamic = 4,
    kDataBufferUniformStatic = 5,
    kDataBufferUniformDynamic = 6,
};

// One GL buffer object of the OpenGL ES 3.0 device, taken from and handed back to the pool of the
// device's context. Every operation binds the buffer to its target for the call and unbinds it
// afterwards. A buffer still held when its pool goes is cut loose: it has no GL name any more and
// Release deletes it.
class DataBufferGLES30
{
public:
    DataBufferGLES30(DataBufferPoolGLES30& pool, uint32_t size, uint32_t binding);
    ~DataBufferGLES30();
    DataBufferGLES30(const DataBufferGLES30&) = delete;
    DataBufferGLES30& operator=(const DataBufferGLES30&) = delete;

    // glBufferData with the data (null: storage only); the buffer's size becomes `size`.
    void Upload(uint32_t size, const void* data);
    void Allocate(uint32_t size) { Upload(size, nullptr); }
    // Allocates when there is no storage yet or it is smaller than `size`.
    void EnsureStorage(uint32_t size);
    void Update(uint32_t offset, uint32_t size, const void* data);
    // Null when GL refuses the mapping.
    void* Map(uint32_t offset, uint32_t size, uint32_t access);
    void FlushRange(uint32_t offset, uint32_t size);
    void Unmap();
    void MarkUpdated();
    void MarkUsed();
    // Drawn in this frame or the one before: the GPU may still read it. Never drawn or cut loose: not
    // busy.
    bool IsBusy() const;
    // Hands the buffer back to its pool (deletes it once cut loose); the caller forgets it.
    void Release();
    // The context is lost: the GL name is dropped without a GL call.
    void Forget() { m_Name = 0; }

    uint32_t GetName() const { return m_Name; }
    uint32_t GetSize() const { return m_Size; }
    uint32_t GetBinding() const { return m_Binding; }
    uint32_t GetTarget() const { return m_Target; }
    uint32_t GetUsage() const { return m_Usage; }
    bool HasStorage() const { return m_StorageSpecified; }
    uint32_t GetLastUsedFrame() const { return m_LastUsedFrame; }

private:
    friend class DataBufferPoolGLES30;
    // The pool's frame; 0 once cut loose.
    uint32_t Frame() const;
    // Drops the allocation record of the storage last specified.
    void Unregister();

    DataBufferPoolGLES30* m_Pool;
    uint32_t m_Name = 0;
    uint32_t m_Size = 0;
    uint32_t m_Binding = 0;
    uint32_t m_Target = 0;
    uint32_t m_Usage = 0;
    bool m_StorageSpecified = false;
    uint32_t m_StorageFrame = 0;
    uint32_t m_UpdateFrame = 0;
    uint32_t m_LastUsedFrame = 0;
    const void* m_RecordKey = nullptr; // where the allocation record of the storage is kept, null: none
};

// Recycles the GL buffers of one context by binding and size (each device's ContextStateGLES holds
// one). A buffer handed back waits until the GPU can no longer read it (two frames after its last
// draw); free buffers left idle are deleted, large ones sooner. The pool knows the buffers it has
// lent, so that when it goes (with its device) none is left pointing at it.
class DataBufferPoolGLES30
{
public:
    DataBufferPoolGLES30() = default;
    ~DataBufferPoolGLES30();
    DataBufferPoolGLES30(const DataBufferPoolGLES30&) = delete;
    DataBufferPoolGLES30& operator=(const DataBufferPoolGLES30&) = delete;

    // A free buffer of the binding with at least `size` bytes and less than twice that, else a new one.
    DataBufferGLES30* Get(uint32_t size, uint32_t binding);
    void Release(DataBufferGLES30* buffer);
    // Once per frame, at the device's end of frame.
    void AdvanceFrame();
    // The context is lost: every pooled buffer is freed without GL calls.
    void ForgetAll();
    // The context is going away: every pooled buffer is deleted, and every lent one loses its GL
    // buffer and is cut loose from the pool.
    void Clear();

    uint32_t GetFrame() const { return m_Frame; }
    size_t GetPendingCount() const { return m_Pending.size(); }
    size_t GetFreeCount(uint32_t binding) const { return binding < 7 ? m_Free[binding].size() : 0; }
    size_t GetLentCount() const { return m_Lent.size(); }
    // The number of the context whose buffers the pool holds, for their allocation records.
    void SetContextNumber(uint32_t number) { m_ContextNumber = number; }

private:
    friend class DataBufferGLES30;
    void Prune();

    uint32_t m_Frame = 0;
    uint32_t m_ContextNumber = 0;
    std::vector<DataBufferGLES30*> m_Pending;
    std::multimap<uint32_t, DataBufferGLES30*> m_Free[7];
    std::unordered_set<DataBufferGLES30*> m_Lent;
};
