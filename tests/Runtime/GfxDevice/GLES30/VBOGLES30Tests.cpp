// Vertex buffers of the OpenGL ES devices over GL buffers, drawn on Mesa: the ES 3.0 buffers over the
// buffer pool (streams, indices, mapping, transform-feedback output, lost context), the ES 3.0 chunk
// buffer and immediate batches, and CPU skinning into the buffers of both devices.

#include "tests/Runtime/GfxDevice/GLES20/GLES20TestFixture.h"

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/GLES30/DataBufferGLES30.h"
#include "Runtime/GfxDevice/GLES30/DynamicVBOGLES30.h"
#include "Runtime/GfxDevice/GLES30/VBOGLES30.h"
#include "Runtime/Graphics/Device/ChannelAssignments.h"
#include "Runtime/Graphics/Device/SkinningJobData.h"
#include "Runtime/Meshes/SkinningJob.h"
#include "tests/support/GLTestSupport.h"

#include <GLES3/gl3.h>
#include <cstring>

namespace
{
// Four tightly packed bytes, so an array of these can be copied straight into a colour stream of
// stride 4 or into the colour field of a 16-byte interleaved vertex.
struct Rgba
{
    uint8_t r, g, b, a;
};

ChannelAssignments PositionAndColor()
{
    ChannelAssignments channels;
    channels.Bind(kChannelVertex, kVertexCompVertex);
    channels.Bind(kChannelColor, kVertexCompColor);
    return channels;
}

// Positions in stream 0, colours in stream 1 of one byte block.
struct TwoStreamMesh
{
    // The same 64 bytes in two forms: the typed vectors stay readable for the tests (skinning
    // reads its source from positions), while bytes is the block handed to the buffer.
    std::vector<float> positions;
    std::vector<Rgba> colors;
    std::vector<uint8_t> bytes;

    TwoStreamMesh(float x0, float x1, Rgba color)
    {
        // Four corners over the full height, from x0 to x1, in the order bottom left, top left,
        // top right, bottom right. Both the quad draws and kQuadTriangles count on this order.
        positions = {x0, -1, 0, x0, 1, 0, x1, 1, 0, x1, -1, 0};
        colors.assign(4, color);
        // 12 floats give 48 bytes of positions, then 4 colours give 16 more. Layout's offset of 48
        // for stream 1 must follow if the vertex count or position size changes.
        bytes.resize(positions.size() * 4 + colors.size() * 4);
        std::memcpy(bytes.data(), positions.data(), positions.size() * 4);
        std::memcpy(bytes.data() + positions.size() * 4, colors.data(), colors.size() * 4);
    }
    // The result points into bytes instead of owning a copy, so the mesh has to stay alive while
    // the returned layout is read.
    VertexBufferData Layout() const
    {
        VertexBufferData data;
        data.channels[kChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
        data.channels[kChannelColor] = ChannelInfo{1, 0, kChannelFormatColor, 1};
        data.streams[0].channelMask = 1u << kChannelVertex;
        data.streams[0].stride = 12;
        data.streams[1].channelMask = 1u << kChannelColor;
        // Each stream is contiguous in the block: stream 1 starts after 4 positions of 12 bytes,
        // and both channels sit at offset 0 within their own stream.
        data.streams[1].offset = 48;
        data.streams[1].stride = 4;
        data.data = bytes.data();
        data.dataSize = uint32_t(bytes.size());
        data.vertexCount = 4;
        return data;
    }
};

// Two triangles sharing the diagonal from corner 0 to corner 2, which together cover the quad of
// TwoStreamMesh.
const uint16_t kQuadTriangles[6] = {0, 1, 2, 0, 2, 3};

// Runs its tests on an ES 3.0 device and lets them switch buffer mapping on or off. The capability
// is global, so TearDown puts it back before the base class tears down the device.
class GLES30BufferTest : public GLES20DeviceTest
{
protected:
    host::GLESVersion DeviceVersion() const override { return host::GLESVersion::kGLES3; }

    void TearDown() override
    {
        gGraphicsCapsGLES.useBufferMapping = m_SavedMapping;
        GLES20DeviceTest::TearDown();
    }

    // Sets up a quad with positions in stream 0 and colours in stream 1, colorMode applying to the
    // colour stream alone. The downcast holds because DeviceVersion asks for an ES 3.0 device. The
    // tests hand the result back through Device().DeleteVBO.
    GLES3VBO* MakeBuffer(const TwoStreamMesh& mesh, uint8_t colorMode = kStreamModeStatic)
    {
        VBO* buffer = Device().CreateVBO();
        buffer->SetStreamMode(1, colorMode);
        buffer->SetVertexData(mesh.Layout());
        IndexBufferData indices;
        indices.indices = kQuadTriangles;
        indices.count = 6;
        buffer->SetIndexData(indices);
        return static_cast<GLES3VBO*>(buffer);
    }

    // The four counters are running totals of the frame statistics, so a test takes a value before
    // the draw and checks the difference.
    int64_t Triangles() { return Device().GetFrameStats().GetDrawStats().triangles; }
    int64_t Primitives() { return Device().GetFrameStats().GetDrawStats().primitives; }
    int64_t GpuCallTicks() { return Device().GetFrameStats().GetDrawStats().gpuCallTicks; }
    int64_t Calls() { return Device().GetFrameStats().GetDrawStats().calls; }

    // Read when the fixture is constructed, which is before a test body can change the capability.
    bool m_SavedMapping = gGraphicsCapsGLES.useBufferMapping;
};

TEST_F(GLES30BufferTest, StreamsLiveInBuffersOfTheirOwnAndDrawTogether)
{
    const TwoStreamMesh mesh(-1, 1, {0, 255, 0, 255});
    GLES3VBO* buffer = MakeBuffer(mesh);
    EXPECT_NE(buffer->GetStreamBufferName(0), 0u);
    EXPECT_NE(buffer->GetStreamBufferName(1), 0u);
    EXPECT_NE(buffer->GetStreamBufferName(0), buffer->GetStreamBufferName(1));
    // The layout gives channels to streams 0 and 1 alone, so stream 2 has no buffer and reports
    // name 0.
    EXPECT_EQ(buffer->GetStreamBufferName(2), 0u);
    // 48 bytes of positions, 16 of colours and 6 indices of 2 bytes: the index data counts towards
    // the memory too.
    EXPECT_EQ(buffer->GetMemoryUsed(), 48u + 16u + 12u);
    EXPECT_TRUE(buffer->DrawsIndicesFromClientMemory());

    ClearTo(0, 0, 0, 1);
    const int64_t triangles = Triangles(), primitives = Primitives(), ticks = GpuCallTicks();
    buffer->Draw(PositionAndColor(), 0, 6, kPrimitiveTriangles, 0, 4);
    ExpectNear(Pixel(16, 16), {0, 255, 0, 255});
    // Both primitive counters book the draw, and the time of its GL call is added.
    EXPECT_EQ(Triangles() - triangles, 2);
    EXPECT_EQ(Primitives() - primitives, 2);
    EXPECT_GT(GpuCallTicks(), ticks);

    // Quads are converted from the buffer's own copy of the indices: 8 indices give 4 triangles.
    const uint16_t twoQuads[8] = {0, 1, 2, 3, 0, 1, 2, 3};
    IndexBufferData quadIndices;
    quadIndices.indices = twoQuads;
    quadIndices.count = 8;
    buffer->SetIndexData(quadIndices);
    ClearTo(0, 0, 0, 1);
    buffer->Draw(PositionAndColor(), 0, 8, kPrimitiveQuads, 0, 4);
    ExpectNear(Pixel(16, 16), {0, 255, 0, 255});
    // The base value was taken before the first draw, so this is 2 triangles from that draw plus 4
    // from the two quads.
    EXPECT_EQ(Triangles() - triangles, 6);

    // Caller indices, and a range past the buffer's indices (nothing drawn).
    ClearTo(0, 0, 0, 1);
    buffer->DrawWithIndices(PositionAndColor(), kQuadTriangles, 6, kPrimitiveTriangles, 0, 4, 4);
    ExpectNear(Pixel(16, 16), {0, 255, 0, 255});
    const int64_t calls = Calls();
    // The buffer now holds the 8 quad indices, which this range overruns. The draw has to be
    // dropped before any GL call, which the unchanged call count shows.
    buffer->Draw(PositionAndColor(), 8, 6, kPrimitiveTriangles, 0, 4);
    EXPECT_EQ(Calls(), calls);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    Device().DeleteVBO(buffer);
}

// Follows one buffer through new data, a lost context and deletion, watching the pool's pending
// count. GL buffers used by a draw may still be read by the GPU, so replacing them must yield new
// names while the old ones wait in the pool.
TEST_F(GLES30BufferTest, NewDataLeavesDrawnBuffersToThePoolUntilTheGpuIsDone)
{
    DataBufferPoolGLES30& pool = Device().GetContextState().DataBuffers();
    const TwoStreamMesh red(-1, 1, {255, 0, 0, 255});
    GLES3VBO* buffer = MakeBuffer(red);
    // This draw marks the buffers as used in the current frame. Without it the later upload would
    // have no reason to leave them pending.
    buffer->Draw(PositionAndColor(), 0, 6, kPrimitiveTriangles, 0, 4);
    const size_t pending = pool.GetPendingCount();
    const uint32_t drawnName = buffer->GetStreamBufferName(0);
    const TwoStreamMesh blue(-1, 1, {0, 0, 255, 255});
    buffer->SetVertexData(blue.Layout());
    EXPECT_EQ(pool.GetPendingCount(), pending + 2); // both streams were drawn this frame
    EXPECT_NE(buffer->GetStreamBufferName(0), drawnName);
    ClearTo(0, 0, 0, 1);
    buffer->Draw(PositionAndColor(), 0, 6, kPrimitiveTriangles, 0, 4);
    ExpectNear(Pixel(16, 16), {0, 0, 255, 255});
    // Two frame ends are enough for the two replaced stream buffers to leave the pending list,
    // which brings the count back to its value before the upload.
    Device().EndFrame();
    Device().EndFrame();
    EXPECT_EQ(pool.GetPendingCount(), pending);

    // After a lost context the buffer makes its GL buffers again from its copies: forgetting is part of
    // the rebuild, so that a rebuild on its own keeps no stale name.
    const uint32_t lostName = buffer->GetStreamBufferName(0);
    // Forgetting leaves the reported name in place; it is the rebuild that must come up with a
    // different, non-zero one. The draw afterwards shows blue, so the contents came from the
    // latest data and not from the first red mesh.
    buffer->ForgetDeviceBuffers();
    EXPECT_EQ(buffer->GetStreamBufferName(0), lostName);
    buffer->RebuildBuffers();
    EXPECT_NE(buffer->GetStreamBufferName(0), 0u);
    EXPECT_NE(buffer->GetStreamBufferName(0), lostName);
    ClearTo(0, 0, 0, 1);
    buffer->Draw(PositionAndColor(), 0, 6, kPrimitiveTriangles, 0, 4);
    ExpectNear(Pixel(16, 16), {0, 0, 255, 255});

    // Deleting the device buffers gives every one of them back to the pool.
    const size_t pooled = pool.GetPendingCount();
    buffer->DeleteDeviceBuffers();
    EXPECT_EQ(buffer->GetStreamBufferName(0), 0u);
    EXPECT_EQ(buffer->GetStreamBufferName(1), 0u);
    EXPECT_EQ(buffer->GetMemoryUsed(), 0u);
    EXPECT_EQ(pool.GetPendingCount(), pooled + 3); // two streams and the indices, drawn this frame
    Device().DeleteVBO(buffer);
}

// A dynamic stream rotates through three slots: mapping it after a draw moves it to the next slot,
// so the CPU does not write into a buffer the GPU may still read. The whole sequence has to behave
// the same with GL buffer mapping on and off.
TEST_F(GLES30BufferTest, MappedStreamsMoveOnWhileTheirBufferIsBusy)
{
    for (const bool mapping : {true, false})
    {
        SCOPED_TRACE(mapping);
        gGraphicsCapsGLES.useBufferMapping = mapping;
        const TwoStreamMesh mesh(-1, 1, {255, 0, 0, 255});
        GLES3VBO* buffer = MakeBuffer(mesh, kStreamModeDynamic);
        const uint8_t shades[4] = {40, 80, 120, 160};
        uint32_t names[4] = {};
        for (int round = 0; round < 4; ++round)
        {
            // Makes the current colour buffer busy, so that the mapping below has to move on to
            // another slot.
            buffer->Draw(PositionAndColor(), 0, 6, kPrimitiveTriangles, 0, 4);
            VertexStreamMapping mapped;
            // The mapping describes the colour stream alone: its one channel, a stride of 4 bytes
            // and 4 vertices. A fatal assertion is used because the writes below need a valid
            // address.
            ASSERT_TRUE(buffer->MapVertexStream(mapped, 1));
            EXPECT_EQ(mapped.channelMask, 1u << kChannelColor);
            EXPECT_EQ(mapped.stride, 4u);
            EXPECT_EQ(mapped.vertexCount, 4u);
            VertexStreamMapping again;
            EXPECT_FALSE(buffer->MapVertexStream(again, 1)); // already mapped
            for (int v = 0; v < 4; ++v)
                static_cast<Rgba*>(mapped.address)[v] = {0, shades[round], 0, 255};
            buffer->UnmapVertexStream(1);
            // The name is read after unmapping, so it belongs to the slot just written, which the
            // next draw uses.
            names[round] = buffer->GetStreamBufferName(1);
            // Slots 1, 2, then back to 0 without a busy test, then 1 again.
            EXPECT_EQ(buffer->GetStreamSlot(1), (round + 1) % 3);
            ClearTo(0, 0, 0, 1);
            buffer->Draw(PositionAndColor(), 0, 6, kPrimitiveTriangles, 0, 4);
            ExpectNear(Pixel(16, 16), {0, shades[round], 0, 255});
        }
        // Rounds 0 to 3 write slots 1, 2, 0 and 1. Neighbouring rounds therefore use different
        // buffers, while rounds 0 and 3 share slot 1 and its buffer name.
        EXPECT_NE(names[0], names[1]);
        EXPECT_NE(names[1], names[2]);
        EXPECT_EQ(names[0], names[3]);
        VertexStreamMapping none;
        EXPECT_FALSE(buffer->MapVertexStream(none, 3)); // a stream without channels
        Device().DeleteVBO(buffer);
    }
}

// The transform-feedback buffer takes the place of stream 0's uploaded one. It stays the target
// until a draw has used it; after that a request moves the stream to its next slot.
TEST_F(GLES30BufferTest, TransformFeedbackOutputReplacesTheUploadBuffer)
{
    // From the pool's frame 2 on, a buffer handed back without a draw is free at once.
    for (int frame = 0; frame < 2; ++frame)
        Device().EndFrame();
    const TwoStreamMesh mesh(-1, 1, {255, 0, 0, 255});
    GLES3VBO* buffer = MakeBuffer(mesh);
    const uint32_t uploaded = buffer->GetStreamBufferName(0);
    const uint32_t output = buffer->GetTransformFeedbackBuffer();
    EXPECT_NE(output, 0u);
    EXPECT_NE(output, uploaded);
    EXPECT_EQ(buffer->GetStreamBufferName(0), output);
    // Not drawn yet: asked again, the same buffer receives the output.
    EXPECT_EQ(buffer->GetTransformFeedbackBuffer(), output);
    // Drawing from the output makes it busy, so the next request must give a different buffer, now
    // in slot 1.
    buffer->Draw(PositionAndColor(), 0, 6, kPrimitiveTriangles, 0, 4);
    const uint32_t next = buffer->GetTransformFeedbackBuffer();
    EXPECT_NE(next, output);
    EXPECT_EQ(buffer->GetStreamSlot(0), 1);
    Device().DeleteVBO(buffer);
}

// Writes quads * 4 interleaved vertices, so memory needs room for quads * 64 bytes. All quads
// cover the same area in the same colour; a pixel test thus sees one quad whatever their number.
void FillQuads(uint8_t* memory, int quads, float x0, float x1, Rgba color)
{
    // Default layout of position + colour: 12 bytes position, 4 bytes colour.
    const float corners[4][2] = {{x0, -1}, {x0, 1}, {x1, 1}, {x1, -1}};
    for (int i = 0; i < quads * 4; ++i)
    {
        const float position[3] = {corners[i % 4][0], corners[i % 4][1], 0.0f};
        std::memcpy(memory + 16 * i, position, 12);
        std::memcpy(memory + 16 * i + 12, &color, 4);
    }
}

// The chunk buffer picks its vertex storage by size: small chunks are drawn from client memory,
// larger ones from a pooled GL buffer. Topologies, index counts and empty chunks are then checked
// on the same object, with buffer mapping on and off.
TEST_F(GLES30BufferTest, SmallChunksDrawFromMemoryAndLargeOnesFromPooledBuffers)
{
    const uint32_t mask = (1u << kChannelVertex) | (1u << kChannelColor);
    for (const bool mapping : {true, false})
    {
        SCOPED_TRACE(mapping);
        gGraphicsCapsGLES.useBufferMapping = mapping;
        DynamicGLES3VBO chunks(Device());
        struct Case
        {
            int quads;
            bool inBuffer;
        };
        // 20 vertices of 16 bytes stay below 1024 bytes; 64 vertices reach it.
        for (const Case c : {Case{5, false}, Case{16, true}})
        {
            SCOPED_TRACE(c.quads);
            void* vertices = nullptr;
            void* indices = nullptr;
            ASSERT_TRUE(chunks.BeginChunk(mask, uint32_t(c.quads * 4), 0, DynamicVBO::kChunkQuads, &vertices, &indices));
            // No indices were asked for: a quad chunk hands out vertex memory alone, and the draw
            // still books two triangles for each quad.
            EXPECT_EQ(indices, nullptr);
            FillQuads(static_cast<uint8_t*>(vertices), c.quads, -1, 1, {255, 0, 255, 255});
            chunks.EndChunk(uint32_t(c.quads * 4), 0);
            EXPECT_EQ(chunks.GetChunkVertexBufferName() != 0, c.inBuffer);
            ClearTo(0, 0, 0, 1);
            const int64_t triangles = Triangles(), primitives = Primitives();
            chunks.DrawChunk(PositionAndColor());
            ExpectNear(Pixel(16, 16), {255, 0, 255, 255});
            EXPECT_EQ(Triangles() - triangles, c.quads * 2);
            EXPECT_EQ(Primitives() - primitives, c.quads * 2);
        }

        // Indexed chunks: triangles, then lines and points booked by their index counts.
        void* vertices = nullptr;
        void* indices = nullptr;
        // Room for 10 indices is reserved and 6 are used; EndChunk gives the counts that are
        // really drawn.
        ASSERT_TRUE(chunks.BeginChunk(mask, 4, 10, kPrimitiveTriangles, &vertices, &indices));
        ASSERT_NE(indices, nullptr);
        FillQuads(static_cast<uint8_t*>(vertices), 1, -1, 0, {0, 0, 255, 255});
        std::memcpy(indices, kQuadTriangles, sizeof(kQuadTriangles));
        chunks.EndChunk(4, 6);
        chunks.DrawChunk(PositionAndColor());
        ExpectNear(Pixel(8, 16), {0, 0, 255, 255});
        // There was no clear since the 16-quad case, so the right half still shows its magenta.
        // This proves that the indexed quad stayed within the left half.
        ExpectNear(Pixel(24, 16), {255, 0, 255, 255});
        // The same 10 indices count as 5 primitives when drawn as lines, two indices each, and as
        // 10 when drawn as points.
        for (const auto& [kind, booked] : {std::pair{int(kPrimitiveLines), 5}, std::pair{int(kPrimitivePoints), 10}})
        {
            ASSERT_TRUE(chunks.BeginChunk(mask, 4, 10, kind, &vertices, &indices));
            FillQuads(static_cast<uint8_t*>(vertices), 1, -1, 1, {255, 255, 255, 255});
            const uint16_t list[10] = {0, 1, 1, 2, 2, 3, 3, 0, 0, 2};
            std::memcpy(indices, list, sizeof(list));
            chunks.EndChunk(4, 10);
            const int64_t triangles = Triangles(), primitives = Primitives();
            chunks.DrawChunk(PositionAndColor());
            EXPECT_EQ(Triangles() - triangles, booked);
            EXPECT_EQ(Primitives() - primitives, booked);
        }

        // A kind that names no topology draws nothing.
        ClearTo(0, 0, 0, 1);
        ASSERT_TRUE(chunks.BeginChunk(mask, 4, 6, 7, &vertices, &indices));
        FillQuads(static_cast<uint8_t*>(vertices), 1, -1, 1, {255, 255, 255, 255});
        std::memcpy(indices, kQuadTriangles, sizeof(kQuadTriangles));
        chunks.EndChunk(4, 6);
        chunks.DrawChunk(PositionAndColor());
        ExpectNear(Pixel(16, 16), {0, 0, 0, 255});

        // A chunk without vertices draws nothing.
        ASSERT_TRUE(chunks.BeginChunk(mask, 4, 0, DynamicVBO::kChunkQuads, &vertices, &indices));
        // Space for 4 vertices was reserved, but the chunk ends with none, and the draw must then
        // return without a GL call.
        chunks.EndChunk(0, 0);
        const int64_t calls = Calls();
        chunks.DrawChunk(PositionAndColor());
        EXPECT_EQ(Calls(), calls);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

// Fills an immediate batch to the point where it must still go out as a single draw. 511 quads
// have 2044 vertices, 3066 indices and 1022 triangles.
TEST_F(GLES30BufferTest, DeviceChunkBufferAndLongImmediateBatchesDraw)
{
    EXPECT_NE(dynamic_cast<DynamicGLES3VBO*>(&Device().GetDynamicVBO()), nullptr);
    // 511 quads fill one batch (2044 vertices, held in a pooled buffer): one draw of 3066 indices.
    ClearTo(0, 0, 0, 1);
    const int64_t calls = Calls();
    const int64_t triangles = Triangles();
    Device().ImmediateColor(1, 1, 0, 1);
    Device().ImmediateBegin(kPrimitiveQuads);
    for (int quad = 0; quad < 511; ++quad)
    {
        // Each quad is a strip 2 / 511 wide that starts where the previous one ends, so together
        // they cover the full width. The two pixels tested lie near opposite ends of the row.
        const float x0 = -1.0f + 2.0f * float(quad) / 511.0f, x1 = -1.0f + 2.0f * float(quad + 1) / 511.0f;
        Device().ImmediateVertex(x0, -1, 0);
        Device().ImmediateVertex(x0, 1, 0);
        Device().ImmediateVertex(x1, 1, 0);
        Device().ImmediateVertex(x1, -1, 0);
    }
    Device().ImmediateEnd();
    EXPECT_EQ(Calls() - calls, 1);
    EXPECT_EQ(Triangles() - triangles, 1022);
    ExpectNear(Pixel(1, 16), {255, 255, 0, 255});
    ExpectNear(Pixel(30, 16), {255, 255, 0, 255});
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// CPU skinning writes into the device's own vertex buffers through their mapped streams.
class GLESSkinIntoBufferTest : public GLESDevicePixelTest
{
};

// Gives the generic skinning routine the plain function signature that gSkinningJob stores.
void SkinGeneric(SkinningJobData& job) { SkinVerticesGeneric(job); }

// Skins a quad on the CPU into the vertex buffer it is then drawn from. The visible position shows
// that the skinned data, and not the bind pose uploaded first, reached the draw.
TEST_P(GLESSkinIntoBufferTest, CpuSkinnedVerticesAreDrawn)
{
    ScopedInstall<SkinningJobFunction> job(gSkinningJob, &SkinGeneric);
    for (const bool mapping : {true, false})
    {
        SCOPED_TRACE(mapping);
        // This fixture does not derive from GLES30BufferTest, so the capability is saved and put
        // back within the loop.
        const bool saved = gGraphicsCapsGLES.useBufferMapping;
        gGraphicsCapsGLES.useBufferMapping = mapping;
        // The bind pose covers the left half; one bone moves it to the right half.
        const TwoStreamMesh mesh(-1, 0, {255, 128, 0, 255});
        VBO* buffer = Device().CreateVBO();
        // Stream 0 holds the positions that skinning rewrites, so it is the one made dynamic here.
        buffer->SetStreamMode(0, kStreamModeDynamic);
        buffer->SetVertexData(mesh.Layout());
        IndexBufferData indices;
        indices.indices = kQuadTriangles;
        indices.count = 6;
        buffer->SetIndexData(indices);

        // Each of the 4 vertices has one influence, bone 0. The source is the mesh's own position
        // array, and both strides are the 12 bytes of a bare position.
        const int32_t bones[4] = {0, 0, 0, 0};
        SkinningJobData skin;
        skin.bonesPerVertex = 1;
        skin.boneInfluences = bones;
        skin.boneCount = 1;
        skin.sourceVertices = mesh.positions.data();
        skin.sourceStride = skin.destinationStride = 12;
        skin.vertexCount = 4;
        ASSERT_TRUE(skin.AllocateBuffers());
        Matrix4x4f move;
        move.SetIdentity();
        // Row 0, column 3 is the x translation: corners at x = -1 and 0 move to 0 and 1, so pixel
        // 24 turns orange and pixel 8 keeps the clear colour.
        move.Get(0, 3) = 1.0f;
        std::memcpy(skin.boneMatrices, move.m_Data, sizeof(move.m_Data));
        Device().BeginSkinning(1);
        EXPECT_TRUE(Device().SkinMesh(skin, buffer));
        Device().EndSkinning();

        ClearTo(0, 0, 0, 1);
        buffer->Draw(PositionAndColor(), 0, 6, kPrimitiveTriangles, 0, 4);
        ExpectNear(Pixel(24, 16), {255, 128, 0, 255});
        ExpectNear(Pixel(8, 16), {0, 0, 0, 255});
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        Device().DeleteVBO(buffer);
        gGraphicsCapsGLES.useBufferMapping = saved;
    }
}
// Runs the test on the ES 2.0 and the ES 3.0 device. With the mapping loop inside, four
// combinations are covered.
INSTANTIATE_TEST_SUITE_P(BothDevices, GLESSkinIntoBufferTest,
                         testing::Values(host::GLESVersion::kGLES2, host::GLESVersion::kGLES3), GLESDeviceName);
} // namespace
