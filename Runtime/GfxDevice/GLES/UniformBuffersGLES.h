#pragma once
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

// The uniform blocks of the OpenGL ES 3.0 programs: one GL uniform buffer per constant buffer (name id
// and size), with a CPU copy that is compared before it is changed, so that only changed buffers are
// uploaded at Commit.
class UniformBuffersGLES
{
public:
    // Binding points whose bound buffer is remembered; higher binding points are bound at every Commit.
    static constexpr int kRecordedBindings = 16;

    // Makes the buffer of (nameId, size) unless it exists.
    void Create(int nameId, int size);
    // The index of the buffer, -1 when there is none; a bindingIndex of 0 or more becomes its binding.
    int Find(int nameId, int bindingIndex, int size);
    // Every buffer unbound (its binding forgotten).
    void ResetBindings();
    // Someone else bound uniform buffers: the next Commit binds every buffer again.
    void ForgetBoundBuffers() { std::fill(std::begin(m_BoundBuffers), std::end(m_BoundBuffers), 0u); }
    // Writes bytes into the copy; the buffer goes up at the next Commit when they differ. Writes outside
    // the buffer are refused.
    bool Update(int index, int offset, const void* bytes, int length);
    // Uploads changed buffers and binds every buffer to its binding point.
    void Commit();
    // Deletes every buffer.
    void Clear();
    int GetBufferCount() const { return int(m_Keys.size()); }
    uint32_t GetGLBuffer(int index) const { return m_Buffers[size_t(index)].name; }
    // The number of the context the buffers are made in, for their allocation records.
    void SetContextNumber(uint32_t number) { m_ContextNumber = number; }

private:
    struct Entry
    {
        std::vector<uint8_t> copy;
        uint32_t name = 0;
        int16_t binding = -1;
        bool dirty = true;
    };
    static uint32_t Key(int nameId, int size) { return (uint32_t(nameId) & 0xFFFFu) | (uint32_t(size) << 16); }

    std::vector<uint32_t> m_Keys;
    std::vector<Entry> m_Buffers;
    uint32_t m_BoundBuffers[kRecordedBindings] = {};
    uint32_t m_ContextNumber = 0;
};
