/*
 * Keeps mesh vertices and indices in GL buffers, or in client memory for small dynamic data, and
 * draws them with OpenGL ES 2.0. SetVertexData and SetIndexData store the data and choose the
 * place; both draw entry points then run PrepareDraw, which turns the channel layout into
 * attribute pointers, before the shared Draw issues the GL call. Dynamic vertices have three
 * buffers: MapVertexStream moves m_CurrentBuffer to the next one, UnmapVertexStream completes the
 * write, and later draws read from it. After a lost context, RebuildBuffers drops the old names
 * and uploads again from the memory still held. The free functions build and apply attribute
 * records and draw long runs of quads in parts.
 */
#include "Runtime/GfxDevice/GLES20/VBOGLES20.h"

#include "Runtime/Core/GfxKernels/DynamicVBO.h"
#include "Runtime/Core/Memory/MemoryFunctions.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/GfxDevice/GLES/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/GLES20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/GLES30/DataBufferGLES30.h"
#include "Runtime/Graphics/Device/ChannelAssignments.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <algorithm>
#include <chrono>
#include <cstring>

namespace
{
// Shader input n feeds this GL attribute location (-1: none).
int LocationForInput(int input)
{
    // Inputs 1 to 3 become locations 0 to 2, and 5 to 12 become 3 to 10. Input 4 has no location,
    // so the numbering closes up by one after it: input 5 gives 5 - 2 = 3.
    if (input >= 1 && input <= 3)
        return input - 1;
    if (input >= 5 && input <= 12)
        return input - 2;
    return -1;
}

} // namespace

// GL buffers are in the allocation registry with the size of the storage last specified.
const void* GLES2VBO::RecordKey(uint32_t name) const
{
    // Buffer names are unique only within a context, so the key joins the context number to the
    // name. A record is found again only while that number is the same as when it was registered.
    return GLBufferRecordKey(m_Device.GetContextState().GetContextNumber(), name);
}

void GLES2VBO::RecordStorage(uint32_t name, size_t size)
{
    // The old record goes first, so a buffer whose storage is specified again keeps one record
    // with the new size instead of gaining a second.
    UnregisterAllocationSite(RecordKey(name), "", __LINE__);
    RegisterAllocationSite(RecordKey(name), size, this, "", __LINE__);
}

// Takes the name by reference and sets it to zero, so a second call does nothing and the other
// methods can read zero as "no buffer".
void GLES2VBO::DeleteBuffer(uint32_t& name)
{
    if (name == 0)
        return;
    glDeleteBuffers(1, &name);
    UnregisterAllocationSite(RecordKey(name), "", __LINE__);
    name = 0;
}

uint32_t GetGLTypeForChannelFormat(int format)
{
    switch (format)
    {
        case kChannelFormatFloat: return GL_FLOAT;
        case kChannelFormatFloat16: return gGraphicsCapsGLES.halfVertexType;
        case kChannelFormatColor: return GL_UNSIGNED_BYTE;
        case kChannelFormatByte: return GL_BYTE;
        default: return 0;
    }
}

// Quads have no GL mode and would fall into the default; the Draw method turns them into triangle
// indices before a mode is needed.
uint32_t GetGLPrimitiveMode(int topology)
{
    switch (topology)
    {
        case kPrimitiveTriangleStrip: return GL_TRIANGLE_STRIP;
        case kPrimitiveLines: return GL_LINES;
        case kPrimitiveLineStrip: return GL_LINE_STRIP;
        case kPrimitivePoints: return GL_POINTS;
        default: return GL_TRIANGLES;
    }
}

// Builds the attribute record without calling GL. An input is left out when the shader does not
// ask for it, when it has no location the GPU offers, or when its source channel is absent from
// the layout.
VertexAttribStateGLES MakeVertexAttribStateGLES(const ChannelAssignments& channels, const VertexChannelsGLES& layout,
                                                AttribNormalizationGLES normalization)
{
    VertexAttribStateGLES record;
    record.perChannelBuffers = layout.perChannelBuffers;
    const auto add = [&](int location, int channel, GLint size, GLenum type, bool normalized) {
        record.Set(location, layout.perChannelBuffers ? layout.buffers[channel] : 0, layout.pointers[channel], type,
                   size, normalized, layout.strides[channel]);
    };
    const uint32_t targets = channels.GetTargetMask();
    for (int input = 1; input <= 12; ++input)
    {
        if (((targets >> input) & 1) == 0)
            continue;
        const int location = LocationForInput(input);
        const uint8_t source = channels.GetSourceForTarget(input);
        if (location < 0 || location >= gGraphicsCapsGLES.maxVertexAttribs || source >= 6 ||
            layout.dimensions[source] == 0)
            continue;
        const GLenum type = layout.types[source];
        // Unsigned bytes are taken as a packed colour: four components are read whatever dimension
        // the layout gives.
        const bool color = type == GL_UNSIGNED_BYTE;
        // With kEveryByteInput, signed and unsigned bytes are normalised everywhere but at
        // location 0. Otherwise location 1 is normalised whatever its type, which GL ignores for
        // floats, and from location 2 on only signed bytes are. Unsigned bytes at location 4 thus
        // arrive as 0 to 1 in the first mode and as 0 to 255 in the second.
        const bool normalized = normalization == AttribNormalizationGLES::kEveryByteInput
                                    ? location != 0 && (color || type == GL_BYTE)
                                    : location == 1 || (location >= 2 && type == GL_BYTE);
        add(location, source, color ? 4 : layout.dimensions[source], type != 0 ? type : GL_FLOAT, normalized);
        if (input == kVertexCompColor)
            record.colorFed = true;
    }
    // Generated texture coordinates read the position or the normal through the unit's coordinate input.
    const auto feedTexGen = [&](uint32_t units, int input, int channel) {
        // The unit is fed only if the position or normal is really bound from its own channel; a
        // remapped source would generate coordinates from the wrong data.
        if (units == 0 || ((targets >> input) & 1) == 0 || channels.GetSourceForTarget(input) != channel ||
            layout.dimensions[channel] == 0)
            return;
        for (int unit = 0; unit < 8; ++unit)
        {
            // Unit n reads location 3 + n, the same place LocationForInput gives to input 5 + n. A
            // mask of binary 101 therefore feeds locations 3 and 5.
            const int location = 3 + unit;
            if (((units >> unit) & 1) == 0 || location >= gGraphicsCapsGLES.maxVertexAttribs)
                continue;
            const GLenum type = layout.types[channel] != 0 ? layout.types[channel] : GL_FLOAT;
            // On OpenGL ES 3.0 every location but the position's reads bytes normalised, these too.
            const bool bytes = type == GL_UNSIGNED_BYTE || type == GL_BYTE;
            add(location, channel, layout.dimensions[channel], type,
                normalization == AttribNormalizationGLES::kEveryByteInput && bytes);
        }
    };
    feedTexGen(layout.texGenFromPosition, kVertexCompVertex, kChannelVertex);
    feedTexGen(layout.texGenFromNormal, kVertexCompNormal, kChannelNormal);
    return record;
}

// Sends a record to GL. Without per-channel buffers, the pointers refer to whatever the caller has
// bound to GL_ARRAY_BUFFER, so that binding must be in place before the call.
void ApplyVertexAttribStateGLES(ContextStateGLES& state, const VertexAttribStateGLES& record)
{
    uint32_t boundBuffer = 0;
    // Brings the GL binding in line with boundBuffer, which starts at zero. Without it, a channel
    // with buffer 0 would skip the bind below and take its pointer from a buffer left over from
    // earlier.
    if (record.perChannelBuffers)
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    for (int location = 0; location < VertexAttribStateGLES::kLocationCount; ++location)
    {
        if (((record.enabled >> location) & 1) == 0)
            continue;
        // glVertexAttribPointer captures the current array buffer, so the bind has to come before
        // it. Neighbouring locations that share a buffer need only one bind.
        if (record.perChannelBuffers && record.buffers[location] != boundBuffer)
        {
            boundBuffer = record.buffers[location];
            glBindBuffer(GL_ARRAY_BUFFER, boundBuffer);
        }
        glVertexAttribPointer(GLuint(location), record.counts[location], record.types[location],
                              record.normalized[location] ? GL_TRUE : GL_FALSE, GLsizei(record.strides[location]),
                              record.pointers[location]);
    }
    // Passes the whole mask, so locations that an earlier draw enabled and this record does not
    // use can be switched off as well.
    state.SetEnabledVertexAttribs(record.enabled);
}

bool SetupVertexAttribsGLES(ContextStateGLES& state, const ChannelAssignments& channels,
                            const VertexChannelsGLES& layout, AttribNormalizationGLES normalization)
{
    const VertexAttribStateGLES record = MakeVertexAttribStateGLES(channels, layout, normalization);
    ApplyVertexAttribStateGLES(state, record);
    return record.colorFed;
}

// Each quad of four vertices becomes two triangles that share its first vertex: quad 1 starts at
// vertex 4 and gives 5, 6, 4 and 6, 7, 4. Indices are 16 bits wide, so the pattern can address at
// most 16384 quads, or 65536 vertices.
std::vector<uint16_t> MakeQuadIndexPatternGLES(uint32_t quads)
{
    std::vector<uint16_t> pattern(size_t(quads) * 6);
    for (uint32_t quad = 0; quad < quads; ++quad)
    {
        const uint16_t v = uint16_t(quad * 4);
        const uint16_t indices[6] = {uint16_t(v + 1), uint16_t(v + 2), v, uint16_t(v + 2), uint16_t(v + 3), v};
        std::copy(indices, indices + 6, pattern.begin() + ptrdiff_t(quad) * 6);
    }
    return pattern;
}

// Draws more quads than one index pattern covers by moving the vertex pointers instead of the
// indices. The caller must have set the attributes for the first part and bound an index buffer
// holding the pattern for maxQuads quads. maxQuads must be above zero, since the loop advances by
// it.
void DrawQuadsInPartsGLES(ContextStateGLES& state, const ChannelAssignments& channels, const VertexChannelsGLES& layout,
                          uint32_t stride, uint32_t totalQuads, uint32_t maxQuads, AttribNormalizationGLES normalization)
{
    for (uint32_t drawn = 0; drawn < totalQuads;)
    {
        const uint32_t quads = std::min(totalQuads - drawn, maxQuads);
        if (drawn != 0)
        {
            // Shifts from the original layout every time, so offsets do not add up. With a stride
            // of 24 and 16384 quads drawn, the pointers move by 16384 * 4 * 24 = 1572864 bytes.
            // One stride serves all channels, so they must be interleaved.
            VertexChannelsGLES shifted = layout;
            for (int channel = 0; channel < kShaderChannelCount; ++channel)
                if (shifted.dimensions[channel] != 0)
                    shifted.pointers[channel] += size_t(drawn) * 4 * stride;
            SetupVertexAttribsGLES(state, channels, shifted, normalization);
        }
        glDrawElements(GL_TRIANGLES, GLsizei(quads * 6), GL_UNSIGNED_SHORT, nullptr);
        drawn += quads;
    }
}

GLES2VBO::GLES2VBO(GfxDeviceGLES20& device) : m_Device(device) {}

GLES2VBO::~GLES2VBO() { DeleteDeviceBuffers(); }

// Deletes through DeleteBuffer, which also removes the allocation records, so the context that
// owns the names must still be current. ForgetDeviceBuffers is the counterpart for a lost context.
void GLES2VBO::DeleteDeviceBuffers()
{
    for (uint32_t& name : m_VertexBuffers)
        DeleteBuffer(name);
    DeleteBuffer(m_IndexBuffer);
    m_VertexBufferSize = m_IndexBufferSize = 0;
    m_CurrentBuffer = 0;
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// Both setters ask this before they choose client memory, because GL reads such memory at the draw
// call and not when the data is set.
bool GLES2VBO::NotThreaded()
{
    return GetGfxThreadingMode() != kGfxThreadingThreaded;
}

void GLES2VBO::SetVertexData(const VertexBufferData& data)
{
    std::copy(std::begin(data.streams), std::end(data.streams), m_Streams);
    // The copy holds every stream; check the layout against the bytes given before copying.
    size_t needed = 0;
    // The furthest end of any used stream decides. With 100 vertices, a stream at offset 0 with
    // stride 24 ends at 2400, and one at offset 2400 with stride 8 ends at 3200, so 3200 bytes are
    // needed.
    for (const StreamInfo& stream : data.streams)
        if (stream.channelMask != 0)
            needed = std::max(needed, size_t(stream.offset) + size_t(stream.stride) * size_t(data.vertexCount));
    if (data.data != nullptr && needed > data.dataSize)
    {
        ReportError("Vertex data is smaller than its layout", __LINE__);
        ReleaseBuffer();
        return;
    }
    const uint32_t storedSize = m_VertexBufferSize;
    UpdateVertexDataGLES2(data);
    const bool dynamic = HasStreamWithMode(kStreamModeDynamic);
    const uint32_t size = GetData() != nullptr ? uint32_t(GetUsedSize()) : 0;
    // Small dynamic data is drawn straight from the copy where the driver prefers client arrays.
    m_UsesVertexBuffers = !(dynamic && NotThreaded() && gGraphicsCapsGLES.useClientDynamicGeometry &&
                            !gGraphicsCapsGLES.forceBufferObjects && size <= kClientVertexBytes);
    // Every buffer in use is about to receive the same data, so the rotation can start again at
    // the first.
    m_CurrentBuffer = 0;
    if (!m_UsesVertexBuffers)
    {
        for (uint32_t& name : m_VertexBuffers)
            DeleteBuffer(name);
        m_VertexBufferSize = 0;
        return;
    }
    // A dynamic buffer has three names, a static one a single name; storage is specified anew for new
    // names and when the data grew, otherwise the data goes into the storage there is.
    bool respecify = false;
    if (m_VertexBuffers[0] == 0)
    {
        glGenBuffers(dynamic ? 3 : 1, m_VertexBuffers);
        respecify = true;
    }
    else if (dynamic && m_VertexBuffers[1] == 0)
    {
        // Data that was static becomes dynamic: only the two missing names are made, but all three
        // buffers get new storage, so they match in size and usage.
        glGenBuffers(2, m_VertexBuffers + 1);
        respecify = true;
    }
    else
    {
        if (!dynamic)
            for (int extra = 1; extra < 3; ++extra)
                DeleteBuffer(m_VertexBuffers[extra]);
        // Smaller data reuses the larger storage. With 4096 bytes stored, 3000 new bytes go in by
        // glBufferSubData and m_VertexBufferSize stays 4096, so a later 4000 still fits.
        respecify = size > storedSize;
    }
    for (int i = 0; i < (dynamic ? 3 : 1); ++i)
        WriteVertexBuffer(m_VertexBuffers[i], respecify, dynamic);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (respecify || gGraphicsCapsGLES.avoidBufferSubData)
        m_VertexBufferSize = size;
    // Data the CPU does not write again lives in the GL buffers alone.
    if (!HasStreamWithMode(kStreamModeWritePersist) && !dynamic)
        ReleaseBuffer();
}

// Copies the whole CPU copy into one buffer and leaves that buffer bound; the callers unbind it.
// The upload is counted per buffer, so dynamic data counts three times when it is set.
void GLES2VBO::WriteVertexBuffer(uint32_t name, bool respecify, bool dynamic)
{
    const uint32_t size = GetData() != nullptr ? uint32_t(GetUsedSize()) : 0;
    glBindBuffer(GL_ARRAY_BUFFER, name);
    if (respecify || gGraphicsCapsGLES.avoidBufferSubData)
    {
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(size), size != 0 ? GetData() : nullptr,
                     dynamic ? GL_STREAM_DRAW : GL_STATIC_DRAW);
        RecordStorage(name, size);
    }
    else if (size != 0)
        glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(size), GetData());
    m_Device.GetFrameStats().AddVertexUpload(size);
}

void GLES2VBO::SetIndexData(const IndexBufferData& data)
{
    // Only the pointer is kept, so the caller's indices must outlive this object's use of them:
    // quad draws and RebuildBuffers read them again even when a GL index buffer exists.
    m_Indices = data.indices;
    m_IndexCount = data.indices != nullptr ? data.count : 0;
    // A few dynamic indices are drawn straight from the caller's memory.
    m_UsesIndexBuffer = !(IsIndexDataDynamic() && NotThreaded() && gGraphicsCapsGLES.useClientDynamicGeometry &&
                          m_IndexCount <= kClientIndexCount);
    if (m_UsesIndexBuffer)
        UploadIndices();
    else
    {
        DeleteBuffer(m_IndexBuffer);
        m_IndexBufferSize = 0;
    }
}

void GLES2VBO::UploadIndices()
{
    // The name is kept between uploads, but the storage is specified anew each time, so a change
    // in count needs no size check.
    if (m_IndexBuffer == 0)
        glGenBuffers(1, &m_IndexBuffer);
    const uint32_t bytes = m_IndexCount * 2;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_IndexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(bytes), bytes != 0 ? m_Indices : nullptr,
                 IsIndexDataDynamic() ? GL_STREAM_DRAW : GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    RecordStorage(m_IndexBuffer, bytes);
    m_IndexBufferSize = bytes;
    m_Device.GetFrameStats().AddIndexUpload(bytes);
}

// m_IndexBufferSize is left as it was on purpose of the rebuild: RebuildBuffers reads a size above
// zero as the sign that indices were in a GL buffer.
void GLES2VBO::ForgetDeviceBuffers()
{
    // The context is gone: the names are forgotten, not deleted, and so are their records.
    for (uint32_t* name : {&m_VertexBuffers[0], &m_VertexBuffers[1], &m_VertexBuffers[2], &m_IndexBuffer})
    {
        if (*name != 0)
            UnregisterAllocationSite(RecordKey(*name), "", __LINE__);
        *name = 0;
    }
    // Client-memory data is set again by its owner, into GL buffers until it says otherwise.
    if (!m_UsesVertexBuffers)
    {
        ReleaseBuffer();
        m_UsesVertexBuffers = true;
    }
    m_UsesIndexBuffer = true;
    m_CurrentBuffer = 0;
}

// Vertices come back only if the CPU copy still exists. Static data released after its upload
// leaves the names at zero, and PrepareDraw refuses to draw until SetVertexData is called again.
void GLES2VBO::RebuildBuffers()
{
    ForgetDeviceBuffers();
    if (GetData() != nullptr && GetUsedSize() > 0)
    {
        const bool dynamic = HasStreamWithMode(kStreamModeDynamic);
        glGenBuffers(dynamic ? 3 : 1, m_VertexBuffers);
        for (int i = 0; i < (dynamic ? 3 : 1); ++i)
            WriteVertexBuffer(m_VertexBuffers[i], true, dynamic);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        m_VertexBufferSize = uint32_t(GetUsedSize());
    }
    if (m_IndexBufferSize > 0)
        UploadIndices();
}

// Sets up everything a draw needs except the indices. Returns false when there is no buffer, no
// client copy or no vertex, and the callers then skip the draw.
bool GLES2VBO::PrepareDraw(const ChannelAssignments& channels, int topology)
{
    const uint32_t buffer = m_UsesVertexBuffers ? m_VertexBuffers[m_CurrentBuffer] : 0;
    if ((m_UsesVertexBuffers && buffer == 0) || (!m_UsesVertexBuffers && GetData() == nullptr) ||
        GetVertexCount() == 0)
        return false;
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    // The GL buffer holds the packed copy: the attributes are offsets into it, or addresses in the copy
    // when it is drawn from client memory.
    uint32_t offsets[kShaderChannelCount];
    uint32_t strides[kShaderChannelCount];
    GetChannelOffsetsAndStrides(offsets, strides);
    // A null base makes each attribute place a plain byte offset into the bound buffer; otherwise
    // it is a real address inside the copy.
    const uint8_t* base = buffer != 0 ? nullptr : GetData();
    VertexChannelsGLES layout;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        const ChannelInfo& info = GetChannel(channel);
        if (info.dimension == 0 || info.stream >= kMaxVertexStreams)
            continue;
        uint32_t type = GetGLTypeForChannelFormat(info.format);
        if (type == 0)
        {
            ReportError("Vertex channel has invalid type for GLES", 0);
            type = GL_FLOAT;
        }
        layout.pointers[channel] = VertexAttributePlace(base, offsets[channel]);
        layout.strides[channel] = strides[channel];
        layout.dimensions[channel] = info.dimension;
        layout.types[channel] = type;
    }
    m_Device.SetPrimitiveType(topology);
    // Has to come before the attributes are set up, because MakeVertexAttribStateGLES reads the
    // texture generation masks from the layout and nothing else here provides them.
    m_Device.SetTexGenSources(layout);
    const bool colorFed = SetupVertexAttribsGLES(m_Device.GetContextState(), channels, layout, AttribNormalizationGLES::kColorAndSignedBytes);
    // Tells the device whether the mesh supplies colours, before BeforeDrawCall makes the last
    // preparations for the draw.
    m_Device.SetVertexColorsAvailableGLES(colorFed);
    m_Device.BeforeDrawCall();
    return true;
}

void GLES2VBO::Draw(int topology, const uint16_t* indices, uint32_t indexCount, uint32_t vertexCount, bool fromBuffer,
                    uint32_t firstIndexByte)
{
    using Clock = std::chrono::steady_clock;
    // Measures the CPU time spent inside the GL call alone, not the index conversion before it nor
    // the work of the GPU.
    const auto timed = [](auto&& draw) {
        const Clock::time_point start = Clock::now();
        draw();
        return int64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count());
    };
    if (topology == kPrimitiveQuads)
    {
        // Conversion happens on the CPU, so quads are read from m_Indices even when the indices
        // are also in a GL buffer. The start is given in bytes and halved to count 16-bit indices.
        const uint16_t* quads = fromBuffer ? m_Indices + firstIndexByte / 2 : indices;
        const uint32_t quadCount = indexCount / 4;
        // Eight quad indices make two quads and room for 12 triangle indices; indices beyond a
        // multiple of four are dropped. The returned end, not the room, sets the count drawn.
        m_QuadIndices.resize(size_t(quadCount) * 6);
        uint16_t* end = ConvertQuadsToTriangleIndices(m_QuadIndices.data(), uint32_t(m_QuadIndices.size() * 2), quads,
                                                      quadCount);
        const GLsizei count = GLsizei(end - m_QuadIndices.data());
        // With an element buffer bound, GL would take the address of m_QuadIndices as an offset
        // into that buffer.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        const int64_t ticks = timed([&] { glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, m_QuadIndices.data()); });
        m_Device.CountDraw(int(quadCount) * 2, int(vertexCount), ticks);
    }
    else
    {
        const uint32_t mode = GetGLPrimitiveMode(topology);
        int64_t ticks = 0;
        if (fromBuffer && m_IndexBuffer != 0)
        {
            // With the index buffer bound, the last argument of glDrawElements is a byte offset:
            // 12 starts at the seventh index.
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_IndexBuffer);
            ticks = timed([&] {
                glDrawElements(mode, GLsizei(indexCount), GL_UNSIGNED_SHORT,
                               reinterpret_cast<const void*>(uintptr_t(firstIndexByte)));
            });
        }
        else
        {
            // Reached for indices passed in by the caller, and for stored ones that have no GL
            // buffer.
            const uint16_t* source = fromBuffer ? m_Indices + firstIndexByte / 2 : indices;
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
            ticks = timed([&] { glDrawElements(mode, GLsizei(indexCount), GL_UNSIGNED_SHORT, source); });
        }
        m_Device.CountDraw(GetPrimitiveCount(indexCount, GfxPrimitiveType(topology)), int(vertexCount), ticks);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void GLES2VBO::Draw(const ChannelAssignments& channels, uint32_t firstIndexByte, uint32_t indexCount, int topology,
                    uint32_t firstVertex, uint32_t vertexCount)
{
    // The sum is made in 64 bits so that large values cannot wrap past the check. With 36 indices,
    // byte 48 is index 24, so a count of 12 is accepted and 13 is refused.
    if (indexCount == 0 || m_Indices == nullptr || uint64_t(firstIndexByte) / 2 + indexCount > m_IndexCount)
        return;
    if (!PrepareDraw(channels, topology))
        return;
    Draw(topology, nullptr, indexCount, vertexCount, true, firstIndexByte);
}

// Draws the stored vertices with indices from the caller's memory, which GL or the quad conversion
// reads before this returns, so they need not be kept afterwards.
void GLES2VBO::DrawWithIndices(const ChannelAssignments& channels, const uint16_t* indices, uint32_t indexCount,
                               int topology, uint32_t, uint32_t, uint32_t vertexCount)
{
    if (indices == nullptr || indexCount == 0)
        return;
    if (!PrepareDraw(channels, topology))
        return;
    Draw(topology, indices, indexCount, vertexCount, false, 0);
}

// Gives the caller memory to write one stream into, either GL's own or the CPU copy. A stream that
// is absent, empty or already mapped is refused.
bool GLES2VBO::MapVertexStream(VertexStreamMapping& mapping, int stream)
{
    if (stream < 0 || stream >= kMaxVertexStreams || IsStreamMapped(stream) || GetStream(stream).channelMask == 0 ||
        GetVertexCount() == 0)
        return false;
    const int previous = m_CurrentBuffer;
    // Dynamic data moves on in the order 0, 1, 2, 0, so the write does not have to wait for draws
    // still reading the previous buffer. Both failure paths below put the old index back, so draws
    // keep the buffer they had.
    m_CurrentBuffer = HasStreamWithMode(kStreamModeDynamic) ? (m_CurrentBuffer + 1) % 3 : 0;
    const StreamInfo& info = GetStream(stream);
    const size_t offset = info.offset;
    const size_t length = size_t(info.stride) * size_t(GetVertexCount());
    // True when the stream fills the entire buffer. Plain mapBuffer is used only then, while
    // mapBufferRange can map a part.
    const bool whole = offset == 0 && length == size_t(GetUsedSize());
    const uint32_t buffer = m_VertexBuffers[m_CurrentBuffer];
    if (m_UsesVertexBuffers && buffer != 0 &&
        (gGraphicsCapsGLES.hasMapBufferRange || (whole && gGraphicsCapsGLES.hasMapBuffer)))
    {
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        uint8_t* address = nullptr;
        // The invalidate flags let the driver hand out fresh memory instead of waiting, which
        // leaves the old contents undefined: the caller must write the full range.
        if (gGraphicsCapsGLES.hasMapBufferRange)
            address = static_cast<uint8_t*>(gGLESFunctions.mapBufferRange(
                GL_ARRAY_BUFFER, intptr_t(offset), intptr_t(length),
                GL_MAP_WRITE_BIT_EXT | (whole ? GL_MAP_INVALIDATE_BUFFER_BIT_EXT : GL_MAP_INVALIDATE_RANGE_BIT_EXT)));
        else
        {
            address = static_cast<uint8_t*>(gGLESFunctions.mapBuffer(GL_ARRAY_BUFFER, GL_WRITE_ONLY_OES));
            if (address != nullptr)
                address += offset;
        }
        // A mapping belongs to the buffer and not to the binding point, so it survives the unbind.
        // UnmapVertexStream binds the same buffer again through m_CurrentBuffer.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        if (address == nullptr)
        {
            m_CurrentBuffer = previous;
            return false;
        }
        mapping.address = address;
        mapping.channelMask = info.channelMask;
        mapping.stride = info.stride;
        mapping.vertexCount = uint32_t(GetVertexCount());
        // The GL buffer now holds what the stream will be: the copy would only go stale.
        ReleaseBuffer();
        m_StreamMapped[stream] = 1;
        // Tells UnmapVertexStream that the data is already in GL memory and needs unmapping
        // instead of an upload from the copy.
        m_MappedThroughGL = true;
        return true;
    }
    // Without a GL mapping the caller writes into the CPU copy, and UnmapVertexStream uploads it.
    if (!BufferedVBO::MapVertexStream(mapping, stream))
    {
        m_CurrentBuffer = previous;
        return false;
    }
    return true;
}

void GLES2VBO::UnmapVertexStream(int stream)
{
    if (!IsStreamMapped(stream))
        return;
    BufferedVBO::UnmapVertexStream(stream);
    // Vertices in client memory need no upload, since the next draw reads the copy itself.
    if (!m_UsesVertexBuffers)
        return;
    glBindBuffer(GL_ARRAY_BUFFER, m_VertexBuffers[m_CurrentBuffer]);
    if (m_MappedThroughGL)
        gGLESFunctions.unmapBuffer(GL_ARRAY_BUFFER);
    else if (GetData() != nullptr)
    {
        // Uploads the full copy and not just the mapped stream, because the buffer the rotation
        // arrived at may hold older data for the other streams.
        const GLsizeiptr size = GLsizeiptr(GetUsedSize());
        if (gGraphicsCapsGLES.avoidBufferSubData)
        {
            glBufferData(GL_ARRAY_BUFFER, size, GetData(),
                         HasStreamWithMode(kStreamModeDynamic) ? GL_STREAM_DRAW : GL_STATIC_DRAW);
            RecordStorage(m_VertexBuffers[m_CurrentBuffer], size_t(size));
        }
        else
            glBufferSubData(GL_ARRAY_BUFFER, 0, size, GetData());
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    m_MappedThroughGL = false;
}
