// Vertex buffers, the dynamic buffer and immediate mode of the OpenGL ES 2.0 device, drawn on Mesa.

#include "tests/Runtime/GfxDevice/GLES20/GLES20TestFixture.h"

#include "Runtime/GfxDevice/GLES20/DynamicVBOGLES20.h"
#include "Runtime/GfxDevice/GLES20/VBOGLES20.h"
#include "Runtime/GfxDevice/GLES30/VBOGLES30.h"
#include "Runtime/Core/Memory/MemoryFunctions.h"
#include "Runtime/Graphics/Device/ChannelAssignments.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/GLTestSupport.h"

#include <GLES2/gl2.h>

#include <cstring>

namespace
{
struct ColoredVertex
{
    float x, y, z;
    uint8_t r, g, b, a;
};

IndexBufferData Indices(const uint16_t* indices, uint32_t count)
{
    IndexBufferData data;
    data.indices = indices;
    data.count = count;
    return data;
}

ChannelAssignments PositionAndColor()
{
    ChannelAssignments channels;
    channels.Bind(kChannelVertex, kVertexCompVertex);
    channels.Bind(kChannelColor, kVertexCompColor);
    return channels;
}

class GLES20BufferTest : public GLES20DeviceTest
{
protected:
    VertexBufferData Layout(const std::vector<ColoredVertex>& vertices)
    {
        VertexBufferData data;
        data.channels[kChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
        data.channels[kChannelColor] = ChannelInfo{0, 12, kChannelFormatColor, 1};
        data.streams[0].channelMask = (1u << kChannelVertex) | (1u << kChannelColor);
        data.streams[0].stride = sizeof(ColoredVertex);
        data.data = reinterpret_cast<const uint8_t*>(vertices.data());
        data.dataSize = uint32_t(vertices.size() * sizeof(ColoredVertex));
        data.vertexCount = uint32_t(vertices.size());
        return data;
    }
};

TEST_F(GLES20BufferTest, VertexBufferDrawsIndexedTrianglesAndQuads)
{
    const std::vector<ColoredVertex> vertices = {
        {-1, -1, 0, 255, 0, 0, 255}, {-1, 1, 0, 255, 0, 0, 255}, {1, 1, 0, 255, 0, 0, 255}, {1, -1, 0, 255, 0, 0, 255}};
    const std::vector<uint16_t> triangles = {0, 1, 2, 0, 2, 3};
    VBO* buffer = Device().CreateVBO();
    buffer->SetVertexData(Layout(vertices));
    buffer->SetIndexData(Indices(triangles.data(), uint32_t(triangles.size())));

    ClearTo(0, 0, 0, 1);
    buffer->Draw(PositionAndColor(), 0, 6, kPrimitiveTriangles, 0, 4);
    ExpectNear(Pixel(16, 16), {255, 0, 0, 255});
    EXPECT_EQ(Device().GetFrameStats().GetDrawStats().triangles, 2);

    // Quads are drawn as two triangles each, from indices the caller supplies.
    ClearTo(0, 0, 0, 1);
    const std::vector<uint16_t> twoQuads = {0, 1, 2, 3, 0, 1, 2, 3};
    buffer->DrawWithIndices(PositionAndColor(), twoQuads.data(), 8, kPrimitiveQuads, 0, 4, 4);
    ExpectNear(Pixel(16, 16), {255, 0, 0, 255});
    EXPECT_EQ(Device().GetFrameStats().GetDrawStats().triangles, 6);

    // A range past the index data draws nothing.
    const int64_t calls = Device().GetFrameStats().GetDrawStats().calls;
    buffer->Draw(PositionAndColor(), 8, 6, kPrimitiveTriangles, 0, 4);
    EXPECT_EQ(Device().GetFrameStats().GetDrawStats().calls, calls);

    // Static data lives in its GL buffer alone. After a lost context the buffer says so; the indices
    // are made again from the caller's memory, the vertices only when the owner sets them again.
    EXPECT_EQ(static_cast<GLES2VBO*>(buffer)->GetData(), nullptr);
    buffer->ForgetDeviceBuffers();
    EXPECT_TRUE(buffer->HasLostVertexBuffer());
    EXPECT_TRUE(buffer->HasLostIndexBuffer());
    EXPECT_TRUE(buffer->DrawsVerticesFromClientMemory()) << "no vertex buffer name is left";
    buffer->RebuildBuffers();
    EXPECT_TRUE(buffer->HasLostVertexBuffer());
    EXPECT_FALSE(buffer->HasLostIndexBuffer());
    buffer->SetVertexData(Layout(vertices));
    EXPECT_FALSE(buffer->HasLostVertexBuffer());
    EXPECT_FALSE(buffer->DrawsVerticesFromClientMemory());
    ClearTo(0, 0, 0, 1);
    buffer->Draw(PositionAndColor(), 0, 6, kPrimitiveTriangles, 0, 4);
    ExpectNear(Pixel(16, 16), {255, 0, 0, 255});

    // Deleting the device buffers frees both GL names and their allocation records and leaves neither
    // target bound.
    const size_t recorded = GetRegisteredAllocationSiteBytes();
    ASSERT_GE(recorded, vertices.size() * sizeof(ColoredVertex) + triangles.size() * 2);
    const GLuint vertexName = static_cast<GLES2VBO*>(buffer)->GetVertexBufferName();
    const GLuint indexName = static_cast<GLES2VBO*>(buffer)->GetIndexBufferName();
    ASSERT_TRUE(glIsBuffer(vertexName) && glIsBuffer(indexName));
    glBindBuffer(GL_ARRAY_BUFFER, vertexName);
    buffer->DeleteDeviceBuffers();
    EXPECT_FALSE(glIsBuffer(vertexName));
    EXPECT_FALSE(glIsBuffer(indexName));
    EXPECT_EQ(static_cast<GLES2VBO*>(buffer)->GetVertexBufferName(), 0u);
    EXPECT_EQ(GetRegisteredAllocationSiteBytes(), recorded - vertices.size() * sizeof(ColoredVertex) - triangles.size() * 2);
    GLint bound = -1;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);
    Device().DeleteVBO(buffer);
}

// The GL buffer holds the packed CPU copy, where a stream starts on a 16-byte boundary: the colours that
// follow three positions (36 bytes) are read at 48, and a rewrite of their mapped stream is drawn, whether
// the small dynamic data is drawn from the copy itself, or from GL buffers mapped by range, or from GL
// buffers that cannot map the stream (it does not cover the buffer), whose copy is uploaded.
TEST_F(GLES20BufferTest, StreamsAreDrawnFromTheirPackedCopy)
{
    const struct
    {
        const char* name;
        bool clientGeometry, mapRange, mapWhole;
        bool clientMemory, copyAfterMap;
    } cases[] = {
        {"client memory", true, true, true, true, true},
        {"mapped range", false, true, true, false, false},
        {"copy uploaded", false, false, true, false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScopedGLESCaps caps;
        gGraphicsCapsGLES.useClientDynamicGeometry = c.clientGeometry;
        gGraphicsCapsGLES.hasMapBufferRange = c.mapRange && gGLESFunctions.mapBufferRange != nullptr;
        gGraphicsCapsGLES.hasMapBuffer = c.mapWhole && gGLESFunctions.mapBuffer != nullptr;
        if (c.mapRange)
            ASSERT_TRUE(gGraphicsCapsGLES.hasMapBufferRange) << "the driver maps buffer ranges";
        const float positions[9] = {-1, -1, 0, 3, -1, 0, -1, 3, 0};
        uint8_t bytes[36 + 12];
        std::memcpy(bytes, positions, 36);
        for (int v = 0; v < 3; ++v)
        {
            const uint8_t red[4] = {255, 0, 0, 255};
            std::memcpy(bytes + 36 + 4 * v, red, 4);
        }
        VertexBufferData data;
        data.channels[kChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
        data.channels[kChannelColor] = ChannelInfo{1, 0, kChannelFormatColor, 1};
        data.streams[0] = StreamInfo{1u << kChannelVertex, 0, 0, 12, 0};
        data.streams[1] = StreamInfo{1u << kChannelColor, 36, 0, 4, 0};
        data.data = bytes;
        data.dataSize = sizeof(bytes);
        data.vertexCount = 3;
        auto* buffer = static_cast<GLES2VBO*>(Device().CreateVBO());
        buffer->SetStreamMode(1, kStreamModeDynamic);
        buffer->SetVertexData(data);
        EXPECT_EQ(buffer->GetStream(1).offset, 48u);
        EXPECT_EQ(buffer->DrawsVerticesFromClientMemory(), c.clientMemory);
        const uint16_t triangle[3] = {0, 1, 2};
        buffer->SetIndexData(Indices(triangle, 3));

        ClearTo(0, 0, 0, 1);
        buffer->Draw(PositionAndColor(), 0, 3, kPrimitiveTriangles, 0, 3);
        ExpectNear(Pixel(16, 16), {255, 0, 0, 255});

        VertexStreamMapping mapping;
        ASSERT_TRUE(buffer->MapVertexStream(mapping, 1));
        EXPECT_FALSE(buffer->MapVertexStream(mapping, 1)) << "already mapped";
        EXPECT_EQ(buffer->GetData() != nullptr, c.copyAfterMap);
        EXPECT_EQ(mapping.stride, 4u);
        EXPECT_EQ(mapping.vertexCount, 3u);
        for (int v = 0; v < 3; ++v)
        {
            const uint8_t green[4] = {0, 255, 0, 255};
            std::memcpy(static_cast<uint8_t*>(mapping.address) + 4 * v, green, 4);
        }
        buffer->UnmapVertexStream(1);
        ClearTo(0, 0, 0, 1);
        buffer->Draw(PositionAndColor(), 0, 3, kPrimitiveTriangles, 0, 3);
        ExpectNear(Pixel(16, 16), {0, 255, 0, 255});
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

        // Without its copy the buffer has nothing to make its GL buffers from after a lost context: it
        // stays lost and draws nothing until its owner sets the data again.
        buffer->ReleaseCPUCopy();
        EXPECT_EQ(buffer->GetData(), nullptr);
        buffer->ForgetDeviceBuffers();
        buffer->RebuildBuffers();
        EXPECT_TRUE(buffer->HasLostVertexBuffer());
        ClearTo(0, 0, 0, 1);
        buffer->Draw(PositionAndColor(), 0, 3, kPrimitiveTriangles, 0, 3);
        ExpectNear(Pixel(16, 16), {0, 0, 0, 255});
        buffer->SetVertexData(data);
        EXPECT_FALSE(buffer->HasLostVertexBuffer());
        ClearTo(0, 0, 0, 1);
        buffer->Draw(PositionAndColor(), 0, 3, kPrimitiveTriangles, 0, 3);
        ExpectNear(Pixel(16, 16), {255, 0, 0, 255});
        Device().DeleteVBO(buffer);
    }
}

// A stream that covers the whole buffer is mapped whole where only whole buffers map; a failed map
// leaves the buffer as it was.
TEST_F(GLES20BufferTest, AWholeStreamMapsTheWholeBuffer)
{
    ScopedGLESCaps caps;
    gGraphicsCapsGLES.useClientDynamicGeometry = false;
    gGraphicsCapsGLES.hasMapBufferRange = false;
    gGraphicsCapsGLES.hasMapBuffer = gGLESFunctions.mapBuffer != nullptr;
    ASSERT_TRUE(gGraphicsCapsGLES.hasMapBuffer) << "the driver maps whole buffers";
    std::vector<ColoredVertex> vertices = {
        {-1, -1, 0, 255, 0, 0, 255}, {-1, 3, 0, 255, 0, 0, 255}, {3, -1, 0, 255, 0, 0, 255}};
    auto* buffer = static_cast<GLES2VBO*>(Device().CreateVBO());
    buffer->SetStreamMode(0, kStreamModeDynamic);
    buffer->SetVertexData(Layout(vertices));
    const uint16_t triangle[3] = {0, 1, 2};
    buffer->SetIndexData(Indices(triangle, 3));
    // Each map moves on to the next buffer of the ring.
    const GLuint first = buffer->GetVertexBufferName();
    VertexStreamMapping mapping;
    ASSERT_TRUE(buffer->MapVertexStream(mapping, 0));
    EXPECT_EQ(buffer->GetVertexBufferName(), buffer->GetVertexBufferName(1));
    EXPECT_NE(buffer->GetVertexBufferName(), first);
    EXPECT_EQ(buffer->GetData(), nullptr);
    auto* written = static_cast<ColoredVertex*>(mapping.address);
    for (int v = 0; v < 3; ++v)
        written[v] = {vertices[size_t(v)].x, vertices[size_t(v)].y, 0, 0, 0, 255, 255};
    buffer->UnmapVertexStream(0);
    ClearTo(0, 0, 0, 1);
    buffer->Draw(PositionAndColor(), 0, 3, kPrimitiveTriangles, 0, 3);
    ExpectNear(Pixel(16, 16), {0, 0, 255, 255});
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // Without the copy and without a way to map, there is nothing to hand out.
    gGraphicsCapsGLES.hasMapBuffer = false;
    EXPECT_FALSE(buffer->MapVertexStream(mapping, 0));
    EXPECT_FALSE(buffer->IsStreamMapped(0));
    EXPECT_EQ(buffer->GetVertexBufferName(), buffer->GetVertexBufferName(1)) << "the ring stays where it was";
    Device().DeleteVBO(buffer);
}

// Small dynamic vertex data (up to 1024 bytes) and up to 512 dynamic indices are drawn from client
// memory where the driver prefers client arrays; larger data, static data and a driver that does not
// take client arrays get GL buffers.
TEST_F(GLES20BufferTest, SmallDynamicDataIsDrawnFromClientMemory)
{
    const struct
    {
        const char* name;
        size_t vertexCount;
        uint8_t mode;
        bool clientGeometry, forceBuffers;
        bool clientVertices;
    } cases[] = {
        {"small dynamic", 64, kStreamModeDynamic, true, false, true},   // 1024 bytes
        {"large dynamic", 65, kStreamModeDynamic, true, false, false},  // 1040 bytes
        {"small static", 3, kStreamModeStatic, true, false, false},
        {"no client arrays", 3, kStreamModeDynamic, false, false, false},
        {"buffer objects forced", 3, kStreamModeDynamic, true, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScopedGLESCaps caps;
        gGraphicsCapsGLES.useClientDynamicGeometry = c.clientGeometry;
        gGraphicsCapsGLES.forceBufferObjects = c.forceBuffers;
        std::vector<ColoredVertex> vertices(c.vertexCount, {3, 3, 0, 0, 0, 0, 255}); // off the target
        vertices[0] = {-1, -1, 0, 0, 255, 0, 255};
        vertices[1] = {-1, 3, 0, 0, 255, 0, 255};
        vertices[2] = {3, -1, 0, 0, 255, 0, 255};
        auto* buffer = static_cast<GLES2VBO*>(Device().CreateVBO());
        buffer->SetStreamMode(0, c.mode);
        buffer->SetVertexData(Layout(vertices));
        EXPECT_EQ(buffer->DrawsVerticesFromClientMemory(), c.clientVertices);
        EXPECT_EQ(buffer->GetVertexBufferName(0) == 0, c.clientVertices);
        const uint16_t triangle[3] = {0, 1, 2};
        buffer->SetIndexData(Indices(triangle, 3));
        ClearTo(0, 0, 0, 1);
        buffer->Draw(PositionAndColor(), 0, 3, kPrimitiveTriangles, 0, 3);
        ExpectNear(Pixel(16, 16), {0, 255, 0, 255});
        // A lost context takes the client copy too: the owner sets the data again, into GL buffers.
        buffer->ForgetDeviceBuffers();
        EXPECT_TRUE(buffer->HasLostVertexBuffer());
        if (c.clientVertices)
            EXPECT_EQ(buffer->GetData(), nullptr);
        Device().DeleteVBO(buffer);
    }

    for (const uint32_t count : {512u, 513u})
    {
        ScopedGLESCaps caps;
        gGraphicsCapsGLES.useClientDynamicGeometry = true;
        std::vector<ColoredVertex> vertices = {
            {-1, -1, 0, 0, 255, 0, 255}, {-1, 3, 0, 0, 255, 0, 255}, {3, -1, 0, 0, 255, 0, 255}};
        std::vector<uint16_t> many(count, 0);
        many[0] = 0, many[1] = 1, many[2] = 2;
        for (const bool dynamic : {true, false})
        {
            VBO* buffer = Device().CreateVBO();
            buffer->SetVertexData(Layout(vertices));
            buffer->SetIndexDataDynamic(dynamic);
            buffer->SetIndexData(Indices(many.data(), count));
            EXPECT_EQ(buffer->DrawsIndicesFromClientMemory(), dynamic && count <= 512) << count << " " << dynamic;
            ClearTo(0, 0, 0, 1);
            buffer->Draw(PositionAndColor(), 0, 3, kPrimitiveTriangles, 0, 3);
            ExpectNear(Pixel(16, 16), {0, 255, 0, 255});
            buffer->ForgetDeviceBuffers();
            EXPECT_TRUE(buffer->HasLostIndexBuffer());
            Device().DeleteVBO(buffer);
        }
    }
}

// Every buffer written counts one upload and its bytes; a draw counts its primitives in both counters.
TEST_F(GLES20BufferTest, UploadsAndDrawsAreCounted)
{
    ScopedGLESCaps caps;
    gGraphicsCapsGLES.useClientDynamicGeometry = false;
    std::vector<ColoredVertex> vertices = {
        {-1, -1, 0, 0, 255, 0, 255}, {-1, 3, 0, 0, 255, 0, 255}, {3, -1, 0, 0, 255, 0, 255}};
    const uint16_t triangle[3] = {0, 1, 2};
    const IndexBufferData indices = Indices(triangle, 3);
    const GfxDeviceStats::DrawStats& stats = Device().GetFrameStats().GetDrawStats();
    for (const bool dynamic : {false, true})
    {
        Device().ResetFrameStats();
        VBO* buffer = Device().CreateVBO();
        buffer->SetStreamMode(0, dynamic ? kStreamModeDynamic : kStreamModeStatic);
        buffer->SetVertexData(Layout(vertices));
        buffer->SetIndexData(indices);
        EXPECT_EQ(stats.vertexUploads, dynamic ? 3 : 1);
        EXPECT_EQ(stats.vertexUploadBytes, int64_t(dynamic ? 3 : 1) * int64_t(3 * sizeof(ColoredVertex)));
        EXPECT_EQ(stats.indexUploads, 1);
        EXPECT_EQ(stats.indexUploadBytes, 6);
        buffer->Draw(PositionAndColor(), 0, 3, kPrimitiveTriangles, 0, 3);
        EXPECT_EQ(stats.calls, 1);
        EXPECT_EQ(stats.triangles, 1);
        EXPECT_EQ(stats.primitives, 1);
        EXPECT_EQ(stats.vertices, 3);
        Device().DeleteVBO(buffer);
    }
}

// The OpenGL ES 3.0 attribute record: unsigned and signed bytes reach every input but the position normalised,
// also the coordinate inputs of units whose generated coordinates read the position or the normal.
TEST_F(GLES20BufferTest, TheOpenGLES30RuleNormalisesEveryByteInputButThePosition)
{
    struct Case
    {
        int channel, slot, location;
        uint32_t type;
        int dimension;
        GLint normalized;
    };
    const Case cases[] = {
        {0, 1, 0, GL_BYTE, 3, GL_FALSE},          // position
        {2, 2, 1, GL_UNSIGNED_BYTE, 4, GL_TRUE},  // colour
        {1, 3, 2, GL_BYTE, 3, GL_TRUE},           // normal
        {3, 5, 3, GL_BYTE, 2, GL_TRUE},           // texture coordinate 0
        {4, 6, 4, GL_FLOAT, 2, GL_FALSE},         // texture coordinate 1
        {5, 7, 5, GL_UNSIGNED_BYTE, 4, GL_TRUE},  // texture coordinate 2, unsigned bytes
    };
    static const uint8_t kBytes[64] = {};
    VertexChannelsGLES layout;
    ChannelAssignments channels;
    for (const Case& c : cases)
    {
        channels.Bind(c.channel, c.slot);
        layout.pointers[c.channel] = kBytes;
        layout.strides[c.channel] = 16;
        layout.dimensions[c.channel] = c.dimension;
        layout.types[c.channel] = c.type;
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    ApplyVertexAttribsGLES30(Device().GetContextState(),
                             MakeVertexAttribStateGLES(channels, layout, AttribNormalizationGLES::kEveryByteInput));
    for (const Case& c : cases)
    {
        GLint normalized = -1;
        glGetVertexAttribiv(GLuint(c.location), GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &normalized);
        EXPECT_EQ(normalized, c.normalized) << "location " << c.location;
    }
    layout.texGenFromNormal = 1u << 4;   // location 7, from the signed-byte normals
    layout.texGenFromPosition = 1u << 6; // location 9, from the signed-byte positions
    ApplyVertexAttribsGLES30(Device().GetContextState(),
                             MakeVertexAttribStateGLES(channels, layout, AttribNormalizationGLES::kEveryByteInput));
    for (const GLuint location : {7u, 9u})
    {
        GLint enabled = 0;
        GLint normalized = -1;
        glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &normalized);
        EXPECT_EQ(enabled, GL_TRUE) << "location " << location;
        EXPECT_EQ(normalized, GL_TRUE) << "location " << location;
    }
    Device().GetContextState().DisableAllVertexAttribsGLES();
}

// A buffer whose streams turn dynamic keeps its first name and gains two at once, all holding the data;
// back to static the two extra names go. Data that fits the storage is written into it.
TEST_F(GLES20BufferTest, DynamicStreamsGetThreeBufferNamesAtOnce)
{
    ScopedGLESCaps caps;
    gGraphicsCapsGLES.useClientDynamicGeometry = false; // small dynamic data in GL buffers too
    std::vector<ColoredVertex> vertices = {
        {-1, -1, 0, 0, 0, 255, 255}, {-1, 3, 0, 0, 0, 255, 255}, {3, -1, 0, 0, 0, 255, 255}};
    auto* buffer = static_cast<GLES2VBO*>(Device().CreateVBO());
    buffer->SetVertexData(Layout(vertices));
    const GLuint first = buffer->GetVertexBufferName(0);
    ASSERT_NE(first, 0u);
    EXPECT_EQ(buffer->GetVertexBufferName(1), 0u);

    buffer->SetStreamMode(0, kStreamModeDynamic);
    buffer->SetVertexData(Layout(vertices));
    EXPECT_EQ(buffer->GetVertexBufferName(0), first);
    const GLuint second = buffer->GetVertexBufferName(1), third = buffer->GetVertexBufferName(2);
    ASSERT_TRUE(second != 0 && third != 0);
    for (GLuint name : {first, second, third})
    {
        glBindBuffer(GL_ARRAY_BUFFER, name);
        GLint size = 0;
        glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
        EXPECT_EQ(size, GLint(vertices.size() * sizeof(ColoredVertex))) << name;
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    // Smaller data goes into the storage there is, which keeps its size.
    vertices.pop_back();
    buffer->SetVertexData(Layout(vertices));
    glBindBuffer(GL_ARRAY_BUFFER, second);
    GLint size = 0;
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    EXPECT_EQ(size, GLint(3 * sizeof(ColoredVertex)));

    buffer->SetStreamMode(0, kStreamModeStatic);
    buffer->SetVertexData(Layout(vertices));
    EXPECT_EQ(buffer->GetVertexBufferName(0), first);
    EXPECT_EQ(buffer->GetVertexBufferName(1), 0u);
    EXPECT_FALSE(glIsBuffer(second));
    EXPECT_FALSE(glIsBuffer(third));
    Device().DeleteVBO(buffer);
}

TEST_F(GLES20BufferTest, VertexDataSmallerThanItsLayoutIsRefused)
{
    ConsoleCapture console;
    std::vector<ColoredVertex> vertices(3);
    VertexBufferData data = Layout(vertices);
    data.vertexCount = 1000;
    VBO* buffer = Device().CreateVBO();
    buffer->SetVertexData(data);
    EXPECT_TRUE(console.HasReport("Vertex data is smaller than its layout"));
    // A buffer without indices loses its index buffer with the context all the same: the owner sets both.
    buffer->ForgetDeviceBuffers();
    EXPECT_TRUE(buffer->HasLostIndexBuffer());
    Device().DeleteVBO(buffer);
}

// Which attributes GL reads as 0..1: the colour always, position never, the other inputs only when
// they are signed bytes (unsigned bytes feeding a coordinate stay 0..255).
TEST_F(GLES20BufferTest, OnlyTheColourAndSignedByteInputsAreNormalized)
{
    struct Case
    {
        int channel, input, format;
        GLint location;
        bool normalized;
    } const cases[] = {
        {kChannelVertex, kVertexCompVertex, kChannelFormatByte, 0, false},
        {kChannelColor, kVertexCompColor, kChannelFormatColor, 1, true},
        {kChannelColor, kVertexCompColor, kChannelFormatFloat, 1, true},
        {kChannelNormal, kVertexCompNormal, kChannelFormatByte, 2, true},
        {kChannelNormal, kVertexCompNormal, kChannelFormatFloat, 2, false},
        {kChannelTexCoord0, kVertexCompTexCoord0, kChannelFormatByte, 3, true},
        {kChannelTexCoord0, kVertexCompTexCoord0, kChannelFormatColor, 3, false},
    };
    static const uint8_t bytes[64] = {};
    for (const Case& c : cases)
    {
        VertexChannelsGLES layout;
        layout.pointers[c.channel] = bytes;
        layout.strides[c.channel] = 16;
        layout.dimensions[c.channel] = 2;
        layout.types[c.channel] = GetGLTypeForChannelFormat(c.format);
        ChannelAssignments channels;
        channels.Bind(c.channel, c.input);
        SetupVertexAttribsGLES(Device().GetContextState(), channels, layout,
                               AttribNormalizationGLES::kColorAndSignedBytes);
        GLint normalized = -1;
        glGetVertexAttribiv(GLuint(c.location), GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &normalized);
        EXPECT_EQ(normalized != 0, c.normalized) << "channel " << c.channel << ", format " << c.format;
    }
    SetupVertexAttribsGLES(Device().GetContextState(), ChannelAssignments(), VertexChannelsGLES(),
                           AttribNormalizationGLES::kColorAndSignedBytes);
}

void FillQuadChunk(uint8_t* memory, float x0, float x1, uint8_t red)
{
    // Default layout of position + colour: 12 bytes position, 4 bytes colour.
    const float corners[4][2] = {{x0, -1}, {x0, 1}, {x1, 1}, {x1, -1}};
    for (int i = 0; i < 4; ++i)
    {
        const float position[3] = {corners[i][0], corners[i][1], 0.0f};
        std::memcpy(memory + 16 * i, position, 12);
        const uint8_t color[4] = {red, 0, 255, 255};
        std::memcpy(memory + 16 * i + 12, color, 4);
    }
}

// The stream rings are made unless both chunks and custom indices go through client memory; their
// buffers are in the allocation record while they exist.
TEST_F(GLES20BufferTest, StreamRingsFollowTheClientMemorySettingsAndAreRecorded)
{
    constexpr size_t kRingBytes = 32 * 8096 + 32 * 32768 + 16 * 4096 + 32 * 16384;
    const struct
    {
        bool clientGeometry, clientIndices;
        size_t recorded;
    } cases[] = {
        {true, true, 0},
        {true, false, kRingBytes},
        {false, true, kRingBytes},
        {false, false, kRingBytes},
    };
    const bool savedGeometry = gGraphicsCapsGLES.useClientDynamicGeometry;
    const bool savedIndices = gGraphicsCapsGLES.useClientCustomIndices;
    for (const auto& c : cases)
    {
        gGraphicsCapsGLES.useClientDynamicGeometry = c.clientGeometry;
        gGraphicsCapsGLES.useClientCustomIndices = c.clientIndices;
        const size_t before = GetRegisteredAllocationSiteBytes();
        {
            DynamicGLES2VBO chunkBuffer(Device());
            EXPECT_EQ(GetRegisteredAllocationSiteBytes() - before, c.recorded)
                << c.clientGeometry << " " << c.clientIndices;
            chunkBuffer.RecreateBuffers(); // a lost context: new names, recorded again
            EXPECT_EQ(GetRegisteredAllocationSiteBytes() - before, c.recorded);
        }
        EXPECT_EQ(GetRegisteredAllocationSiteBytes(), before);
    }
    gGraphicsCapsGLES.useClientDynamicGeometry = savedGeometry;
    gGraphicsCapsGLES.useClientCustomIndices = savedIndices;
}

// Temporary vertex or index data goes to client memory while client geometry is on, unless flags bit 0
// asks for a GL buffer; otherwise to the ring of its kind, whose buffer the commit names (by the ring
// choice a small index block lands in a 16384-byte buffer of the large index ring, small vertex data in
// an 8096-byte one of the small vertex ring).
TEST_F(GLES20BufferTest, StreamMemoryTakesClientMemoryOrTheRingOfItsKind)
{
    const struct
    {
        bool clientGeometry, clientIndices;
        uint32_t target, flags;
        bool clientMemory;
        GLint bufferSize; // of the committed buffer, 0 for none
    } cases[] = {
        {true, false, GL_ELEMENT_ARRAY_BUFFER, 0, true, 0},
        {true, false, GL_ELEMENT_ARRAY_BUFFER, 1, false, 16384},
        {true, true, GL_ELEMENT_ARRAY_BUFFER, 1, false, 0}, // no rings were made
        {false, false, GL_ELEMENT_ARRAY_BUFFER, 0, false, 16384},
        {false, false, GL_ARRAY_BUFFER, 0, false, 8096},
        {true, false, GL_ARRAY_BUFFER, 0, true, 0},
    };
    const bool savedGeometry = gGraphicsCapsGLES.useClientDynamicGeometry;
    const bool savedIndices = gGraphicsCapsGLES.useClientCustomIndices;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.clientGeometry << c.clientIndices << " " << c.target << " " << c.flags);
        gGraphicsCapsGLES.useClientDynamicGeometry = c.clientGeometry;
        gGraphicsCapsGLES.useClientCustomIndices = c.clientIndices;
        DynamicGLES2VBO stream(Device());
        const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
        uint8_t* block = stream.AcquireGLES2StreamMemory(c.target, sizeof(indices), c.flags);
        EXPECT_EQ(block != nullptr, c.clientMemory || c.bufferSize != 0);
        if (block != nullptr)
            std::memcpy(block, indices, sizeof(indices));
        const uint32_t buffer = stream.CommitGLES2StreamMemory(0, c.flags);
        GLint size = 0;
        if (buffer != 0)
        {
            glBindBuffer(GLenum(c.target), buffer);
            glGetBufferParameteriv(GLenum(c.target), GL_BUFFER_SIZE, &size);
            glBindBuffer(GLenum(c.target), 0);
        }
        EXPECT_EQ(size, c.bufferSize);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    gGraphicsCapsGLES.useClientDynamicGeometry = savedGeometry;
    gGraphicsCapsGLES.useClientCustomIndices = savedIndices;
}

TEST_F(GLES20BufferTest, DynamicChunksDrawFromClientMemoryAndFromStreamRings)
{
    for (const bool client : {true, false})
    {
        SCOPED_TRACE(client);
        const bool saved = gGraphicsCapsGLES.useClientDynamicGeometry;
        gGraphicsCapsGLES.useClientDynamicGeometry = client;
        DynamicGLES2VBO chunkBuffer(Device());
        gGraphicsCapsGLES.useClientDynamicGeometry = saved;

        const uint32_t mask = (1u << kChannelVertex) | (1u << kChannelColor);
        void* vertices = nullptr;
        void* indices = nullptr;
        ASSERT_TRUE(chunkBuffer.BeginChunk(mask, 4, 12, DynamicVBO::kChunkQuads, &vertices, &indices));
        EXPECT_EQ(indices, nullptr); // quads take no index memory
        FillQuadChunk(static_cast<uint8_t*>(vertices), -1, 1, 255);
        chunkBuffer.EndChunk(4, 0);
        ClearTo(0, 0, 0, 1);
        chunkBuffer.DrawChunk(PositionAndColor());
        ExpectNear(Pixel(16, 16), {255, 0, 255, 255});

        // An indexed chunk.
        ASSERT_TRUE(chunkBuffer.BeginChunk(mask, 4, 6, kPrimitiveTriangles, &vertices, &indices));
        ASSERT_NE(indices, nullptr);
        FillQuadChunk(static_cast<uint8_t*>(vertices), -1, 0, 0);
        const uint16_t triangleIndices[6] = {0, 1, 2, 0, 2, 3};
        std::memcpy(indices, triangleIndices, sizeof(triangleIndices));
        chunkBuffer.EndChunk(4, 6);
        chunkBuffer.DrawChunk(PositionAndColor());
        ExpectNear(Pixel(8, 16), {0, 0, 255, 255});
        ExpectNear(Pixel(24, 16), {255, 0, 255, 255});

        // An indexed chunk without indices draws nothing.
        const int64_t calls = Device().GetFrameStats().GetDrawStats().calls;
        ASSERT_TRUE(chunkBuffer.BeginChunk(mask, 4, 6, kPrimitiveTriangles, &vertices, &indices));
        chunkBuffer.EndChunk(4, 0);
        chunkBuffer.DrawChunk(PositionAndColor());
        EXPECT_EQ(Device().GetFrameStats().GetDrawStats().calls, calls);
    }
}

TEST_F(GLES20BufferTest, QuadChunksLongerThanTheIndexPatternAreDrawnWhole)
{
    const bool saved = gGraphicsCapsGLES.useClientDynamicGeometry;
    gGraphicsCapsGLES.useClientDynamicGeometry = true;
    DynamicGLES2VBO chunkBuffer(Device());
    gGraphicsCapsGLES.useClientDynamicGeometry = saved;
    const uint32_t quads = 16381; // one past the pattern: the last quad must still be drawn
    void* vertices = nullptr;
    void* indices = nullptr;
    const uint32_t mask = (1u << kChannelVertex) | (1u << kChannelColor);
    ASSERT_TRUE(chunkBuffer.BeginChunk(mask, quads * 4, 0, DynamicVBO::kChunkQuads, &vertices, &indices));
    auto* bytes = static_cast<uint8_t*>(vertices);
    for (uint32_t quad = 0; quad < quads; ++quad)
        FillQuadChunk(bytes + size_t(quad) * 64, 2, 3, 0); // off screen
    FillQuadChunk(bytes + size_t(quads - 1) * 64, -1, 1, 255); // only the last quad covers the target
    chunkBuffer.EndChunk(quads * 4, 0);
    ClearTo(0, 0, 0, 1);
    chunkBuffer.DrawChunk(PositionAndColor());
    ExpectNear(Pixel(16, 16), {255, 0, 255, 255});
}

TEST_F(GLES20BufferTest, ImmediateBatchesFlushWithoutLosingPrimitives)
{
    Device().ResetFrameStats();
    Device().ImmediateBegin(kPrimitiveQuads);
    for (int i = 0; i < 2050; ++i)
        Device().ImmediateVertex(2, 2, 0);
    Device().ImmediateEnd();
    EXPECT_EQ(Device().GetFrameStats().GetDrawStats().calls, 2);
    EXPECT_EQ(Device().GetFrameStats().GetDrawStats().triangles, 1022 + 3);

    // A long strip goes on from its last two vertices: every triangle of it is drawn.
    Device().ResetFrameStats();
    Device().ImmediateBegin(kPrimitiveTriangleStrip);
    for (int i = 0; i < 2100; ++i)
        Device().ImmediateVertex(float(i % 2), float(i), 0);
    Device().ImmediateEnd();
    EXPECT_EQ(Device().GetFrameStats().GetDrawStats().calls, 2);
    EXPECT_EQ(Device().GetFrameStats().GetDrawStats().triangles, 2100 - 2);

    // Nothing is drawn for an empty batch.
    Device().ResetFrameStats();
    Device().ImmediateBegin(kPrimitiveTriangles);
    Device().ImmediateEnd();
    EXPECT_EQ(Device().GetFrameStats().GetDrawStats().calls, 0);
}

TEST_F(GLES20BufferTest, ImmediateColourIsClampedAndTexCoordUnitsChecked)
{
    ConsoleCapture console;
    ClearTo(0, 0, 0, 1);
    Device().ImmediateBegin(kPrimitiveTriangles);
    Device().ImmediateColor(1.5f, -0.2f, 0.5f, 1.0f);
    Device().ImmediateTexCoord(8, 0, 0, 0);
    Device().ImmediateVertex(-1, -1, 0);
    Device().ImmediateVertex(3, -1, 0);
    Device().ImmediateVertex(-1, 3, 0);
    Device().ImmediateEnd();
    ExpectNear(Pixel(16, 16), {255, 0, 127, 255}, 1);
    EXPECT_TRUE(console.HasReport("Invalid unit for texcoord"));
}
} // namespace
