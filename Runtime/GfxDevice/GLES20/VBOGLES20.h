#pragma once
#include "Runtime/Graphics/Device/VBO.h"
#include "Runtime/Shaders/BufferedVBO.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class ChannelAssignments;
class ContextStateGLES;
class GfxDeviceGLES20;

// Where each vertex channel of a draw lies for GL: a base address (client memory, or a byte offset in
// the bound GL buffer), its stride, component count and GL type; a channel with 0 components is absent.
// With perChannelBuffers each channel's pointer is an offset in buffers[channel] (0: client memory),
// bound for its attribute; otherwise the caller has bound the one array buffer of every channel.
// A vertex attribute's place for glVertexAttribPointer: an address in client memory or, with a buffer
// bound (no base), the offset into that buffer, which GL takes in a pointer's place. The offset becomes
// a pointer from the integer: arithmetic on a null pointer is undefined.
inline const uint8_t* VertexAttributePlace(const uint8_t* base, size_t offset)
{
    return base != nullptr ? base + offset : reinterpret_cast<const uint8_t*>(offset);
}

struct VertexChannelsGLES
{
    const uint8_t* pointers[6] = {};
    uint32_t strides[6] = {};
    int dimensions[6] = {};
    uint32_t types[6] = {};
    uint32_t buffers[6] = {};
    bool perChannelBuffers = false;
    // Texture units (bit per unit) whose generated coordinates are computed from the position or the
    // normal: their coordinate inputs are fed from that channel (GfxDeviceGLES20::SetTexGenSources).
    uint32_t texGenFromPosition = 0;
    uint32_t texGenFromNormal = 0;
};
// Which inputs read their values normalised: the OpenGL ES 2.0 buffers normalise the colour and the
// signed bytes of the other inputs, the 3.0 buffers the bytes (signed or not) of every input but the
// position. The position is never normalised.
enum class AttribNormalizationGLES
{
    kColorAndSignedBytes,
    kEveryByteInput,
};
// The attribute arrays of one draw, built for it: the enabled locations (bit = location) and, for each,
// its GL buffer (with per-channel buffers; 0: client memory), its pointer or offset in that buffer, GL
// type, component count, normalisation and stride; and whether the colour input is fed.
struct VertexAttribStateGLES
{
    static constexpr int kLocationCount = 11;
    uint32_t enabled = 0;
    uint32_t buffers[kLocationCount] = {};
    const uint8_t* pointers[kLocationCount] = {};
    uint32_t types[kLocationCount] = {};
    uint8_t counts[kLocationCount] = {};
    bool normalized[kLocationCount] = {};
    uint32_t strides[kLocationCount] = {};
    bool perChannelBuffers = false;
    bool colorFed = false;

    // Enables the location with these values.
    void Set(int location, uint32_t buffer, const uint8_t* pointer, uint32_t type, int count, bool normalise,
             uint32_t stride)
    {
        enabled |= 1u << location;
        buffers[location] = buffer;
        pointers[location] = pointer;
        types[location] = type;
        counts[location] = uint8_t(count);
        normalized[location] = normalise;
        strides[location] = stride;
    }
};
// The attribute of every shader input the assignments feed from a present channel, and the coordinate
// inputs of the units whose generated coordinates read the position or the normal.
VertexAttribStateGLES MakeVertexAttribStateGLES(const ChannelAssignments& channels, const VertexChannelsGLES& layout,
                                                AttribNormalizationGLES normalization);
// Points and enables the record's attributes and disables the rest; with per-channel buffers the array
// buffer binding starts at 0 and changes only between locations of different buffers.
void ApplyVertexAttribStateGLES(ContextStateGLES& state, const VertexAttribStateGLES& record);
// Points and enables the attribute of every shader input the assignments feed from a present channel
// and disables the rest. Answers whether the colour input is fed.
bool SetupVertexAttribsGLES(ContextStateGLES& state, const ChannelAssignments& channels,
                            const VertexChannelsGLES& layout, AttribNormalizationGLES normalization);
// The indices that draw quads (v, v+1, v+2, v+3) as the triangles (v+1, v+2, v) and (v+2, v+3, v).
std::vector<uint16_t> MakeQuadIndexPatternGLES(uint32_t quads);
// Draws totalQuads quads with the quad index pattern bound to the element buffer (maxQuads quads long),
// in parts, the attributes pointed at each part's first vertex.
void DrawQuadsInPartsGLES(ContextStateGLES& state, const ChannelAssignments& channels, const VertexChannelsGLES& layout,
                          uint32_t stride, uint32_t totalQuads, uint32_t maxQuads, AttribNormalizationGLES normalization);
// The GL draw of a topology: mode and index count (quads are drawn as triangles from converted indices).
uint32_t GetGLPrimitiveMode(int topology);
// The GL component type of a channel format (ChannelFormat); 0 for an unknown format.
uint32_t GetGLTypeForChannelFormat(int format);

// A mesh's vertex and index buffer on the OpenGL ES 2.0 device. Its buffered base keeps a CPU copy of
// the vertex streams, packed, which is what the GL buffers hold; the copy goes once the GL buffers hold
// data the CPU does not write again (every stream of mode 0), and when a stream is mapped in GL memory.
// Small dynamic data is drawn from the copy itself, and a few dynamic indices from the caller's memory,
// where the driver prefers client arrays and the device is not threaded; the index data stays the
// caller's memory either way.
class GLES2VBO : public BufferedVBO
{
public:
    // Dynamic vertex data up to this size, and dynamic index data up to this count, may be drawn from
    // client memory.
    static constexpr uint32_t kClientVertexBytes = 1024;
    static constexpr uint32_t kClientIndexCount = 512;

    explicit GLES2VBO(GfxDeviceGLES20& device);
    ~GLES2VBO() override;

    void SetVertexData(const VertexBufferData& data) override;
    void SetIndexData(const IndexBufferData& data) override;
    // A GL buffer is expected and there is none (after a lost context): the owner sets the data again.
    bool HasLostVertexBuffer() const override { return m_UsesVertexBuffers && m_VertexBuffers[m_CurrentBuffer] == 0; }
    bool HasLostIndexBuffer() const override { return m_UsesIndexBuffer && m_IndexBuffer == 0; }
    bool DrawsVerticesFromClientMemory() const override { return m_VertexBuffers[0] == 0; }
    bool DrawsIndicesFromClientMemory() const override { return m_IndexBuffer == 0; }
    // Forgets the names of a lost context; data drawn from client memory loses its copy and is expected
    // in GL buffers again, as the indices are.
    void ForgetDeviceBuffers() override;
    void DeleteDeviceBuffers() override;
    // Forgets, then makes the vertex buffers again from the copy where it is still held, and the index
    // buffer from the caller's indices.
    void RebuildBuffers() override;
    void Draw(const ChannelAssignments& channels, uint32_t firstIndexByte, uint32_t indexCount, int topology,
              uint32_t firstVertex, uint32_t vertexCount) override;
    void DrawWithIndices(const ChannelAssignments& channels, const uint16_t* indices, uint32_t indexCount,
                         int topology, uint32_t firstVertex, uint32_t endVertex, uint32_t vertexCount) override;
    // Moves a buffer with a dynamic stream on to the next buffer of its ring, then maps the stream in that
    // GL buffer where the driver can (a range, or the whole buffer for a stream that covers it), else
    // hands out the stream in the CPU copy, which unmapping uploads whole.
    bool MapVertexStream(VertexStreamMapping& mapping, int stream) override;
    void UnmapVertexStream(int stream) override;

    uint32_t GetVertexBufferName() const { return m_VertexBuffers[m_CurrentBuffer]; }
    // One of the three vertex buffer names (0 where there is none).
    uint32_t GetVertexBufferName(int index) const { return m_VertexBuffers[index]; }
    uint32_t GetIndexBufferName() const { return m_IndexBuffer; }

private:
    static bool NotThreaded();
    // Writes the copy into the GL buffer: new storage when respecify (or when sub-data is to be avoided),
    // else into the storage there is; counts the upload.
    void WriteVertexBuffer(uint32_t name, bool respecify, bool dynamic);
    void UploadIndices();
    const void* RecordKey(uint32_t name) const;
    void RecordStorage(uint32_t name, size_t size);
    // Deletes the GL buffer and its allocation record; the name becomes 0.
    void DeleteBuffer(uint32_t& name);
    // Binds the vertex buffer and points the attributes; false when nothing can be drawn.
    bool PrepareDraw(const ChannelAssignments& channels, int topology);
    void Draw(int topology, const uint16_t* indices, uint32_t indexCount, uint32_t vertexCount, bool fromBuffer,
              uint32_t firstIndexByte);

    GfxDeviceGLES20& m_Device;
    const uint16_t* m_Indices = nullptr;
    uint32_t m_IndexCount = 0;
    // Dynamic streams rotate among three GL buffers so a write never waits for a draw in flight.
    uint32_t m_VertexBuffers[3] = {};
    int m_CurrentBuffer = 0;
    uint32_t m_VertexBufferSize = 0;
    uint32_t m_IndexBuffer = 0;
    uint32_t m_IndexBufferSize = 0;
    bool m_UsesVertexBuffers = false;
    bool m_UsesIndexBuffer = false;
    // The mapped stream lies in GL memory, unmapped through GL.
    bool m_MappedThroughGL = false;
    std::vector<uint16_t> m_QuadIndices; // quads converted to triangles, reused
};
