// The buffer pool of the OpenGL ES 3.0 device on a Mesa context: reuse by size, the two-frame busy
// rule, pruning of idle buffers and the contents that reach GL.

#include "Runtime/GfxDevice/GLES30/DataBufferGLES30.h"

#include "Platform/Host/GLContext.h"
#include "Runtime/Core/Memory/MemoryFunctions.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/GLTestSupport.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Exercises the buffer pool against a real OpenGL ES 3 context, with a new context and pool for
// each test. Buffers are lent by Get and come back through Release, which puts them in a pending
// list while a recent draw may still use them, or in a free list for their binding. The frame
// counter, moved by AdvanceTo, decides when pending buffers become free and when idle ones are
// pruned. The tests follow buffers by pointer, list counts, GL names and the bytes read back from
// GL.
class DataBufferGLES30Test : public testing::Test
{
protected:
    void SetUp() override
    {
        host::GLContextParams params;
        params.version = host::GLESVersion::kGLES3;
        params.width = params.height = 4;
        platform::Status error;
        m_Context = host::CreateHeadlessGLContext(params, &error);
        // A fatal failure here skips the test body, while TearDown still runs and resets two empty
        // pointers.
        ASSERT_TRUE(m_Context) << error.Text();
        m_Pool = std::make_unique<DataBufferPoolGLES30>();
    }
    void TearDown() override
    {
        // The pool goes first because it deletes its GL buffers, which needs the context to be
        // alive.
        m_Pool.reset();
        m_Context.reset();
    }
    // Steps one frame at a time and never backwards; a frame already reached does nothing.
    void AdvanceTo(uint32_t frame)
    {
        while (m_Pool->GetFrame() < frame)
            m_Pool->AdvanceFrame();
    }
    // Reads the buffer back through the array binding, whatever target it was made for, and leaves
    // that binding at zero. The size must lie within the buffer's storage. If mapping fails the
    // result stays all zero, so a comparison with other contents fails.
    static std::vector<uint8_t> Contents(DataBufferGLES30& buffer, uint32_t size)
    {
        std::vector<uint8_t> bytes(size);
        glBindBuffer(GL_ARRAY_BUFFER, buffer.GetName());
        const void* mapped = glMapBufferRange(GL_ARRAY_BUFFER, 0, size, GL_MAP_READ_BIT);
        if (mapped != nullptr)
            std::memcpy(bytes.data(), mapped, size);
        glUnmapBuffer(GL_ARRAY_BUFFER);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        return bytes;
    }

    std::unique_ptr<host::GLContext> m_Context;
    std::unique_ptr<DataBufferPoolGLES30> m_Pool;
};

TEST_F(DataBufferGLES30Test, ReuseTakesTheSmallestFitBelowTwiceTheRequest)
{
    // A buffer never drawn counts as drawn at frame 0, so from frame 2 on a release goes straight
    // to the free list, which this test needs.
    AdvanceTo(2);
    DataBufferGLES30* large = m_Pool->Get(300, kDataBufferVertexDynamic);
    DataBufferGLES30* small = m_Pool->Get(150, kDataBufferVertexDynamic);
    large->Allocate(300);
    small->Allocate(150);
    large->Release();
    small->Release();
    EXPECT_EQ(m_Pool->GetFreeCount(kDataBufferVertexDynamic), 2u);
    // A request for 100 takes sizes below 200. The buffer of 150 bytes fits and the one of 300
    // does not, although it was released first.
    EXPECT_EQ(m_Pool->Get(100, kDataBufferVertexDynamic), small);
    // Another binding does not share the list; 300 is not below twice 100.
    DataBufferGLES30* other = m_Pool->Get(100, kDataBufferIndexDynamic);
    EXPECT_NE(other, large);
    DataBufferGLES30* fresh = m_Pool->Get(100, kDataBufferVertexDynamic);
    EXPECT_NE(fresh, large);
    // A new buffer only knows its requested size; GL storage comes with the first Allocate or
    // Update.
    EXPECT_FALSE(fresh->HasStorage());
    for (DataBufferGLES30* buffer : {small, other, fresh})
        buffer->Release();
}

TEST_F(DataBufferGLES30Test, BuffersDrawnInTheLastTwoFramesWaitInThePendingList)
{
    AdvanceTo(5);
    DataBufferGLES30* drawn = m_Pool->Get(64, kDataBufferVertexStatic);
    drawn->MarkUsed();
    AdvanceTo(6); // released one frame after its draw
    drawn->Release();
    // Drawn at frame 5 and released at 6, the buffer is one frame old and must wait. At frame 7
    // the difference is two and it becomes free.
    EXPECT_EQ(m_Pool->GetPendingCount(), 1u);
    EXPECT_EQ(m_Pool->GetFreeCount(kDataBufferVertexStatic), 0u);
    AdvanceTo(7);
    EXPECT_EQ(m_Pool->GetPendingCount(), 0u);
    EXPECT_EQ(m_Pool->GetFreeCount(kDataBufferVertexStatic), 1u);

    DataBufferGLES30* later = m_Pool->Get(64, kDataBufferVertexStatic);
    EXPECT_EQ(later, drawn);
    later->MarkUsed();
    // The last draw was at frame 7, and 9 - 7 = 2 already satisfies the rule at release.
    AdvanceTo(9); // two frames later: straight to the free list
    later->Release();
    EXPECT_EQ(m_Pool->GetPendingCount(), 0u);
    EXPECT_EQ(m_Pool->GetFreeCount(kDataBufferVertexStatic), 1u);
}

TEST_F(DataBufferGLES30Test, ABufferNeverDrawnCountsAsDrawnAtFrameZero)
{
    DataBufferGLES30* first = m_Pool->Get(64, kDataBufferVertexStatic);
    first->Release();
    EXPECT_EQ(m_Pool->GetPendingCount(), 1u);
    AdvanceTo(1);
    DataBufferGLES30* second = m_Pool->Get(64, kDataBufferVertexStatic);
    // The first buffer is still pending, and pending buffers are not handed out even when their
    // size matches exactly.
    EXPECT_NE(second, first);
    second->Release();
    EXPECT_EQ(m_Pool->GetPendingCount(), 2u);
    AdvanceTo(2);
    EXPECT_EQ(m_Pool->GetPendingCount(), 0u);
    EXPECT_EQ(m_Pool->GetFreeCount(kDataBufferVertexStatic), 2u);
    // This takes one of the two free buffers, so the count returns to two only if the release
    // skips the pending list.
    DataBufferGLES30* third = m_Pool->Get(64, kDataBufferVertexStatic);
    third->Release();
    EXPECT_EQ(m_Pool->GetFreeCount(kDataBufferVertexStatic), 2u) << "free at once from frame 2 on";
}

TEST_F(DataBufferGLES30Test, IdleFreeBuffersArePrunedSoonerWhenLarge)
{
    AdvanceTo(1);
    DataBufferGLES30* older = m_Pool->Get(64, kDataBufferUniformDynamic);
    older->MarkUsed(); // frame 1
    DataBufferGLES30* large = m_Pool->Get(300000, kDataBufferUniformStatic);
    large->MarkUsed();
    AdvanceTo(2);
    // The older buffer is still lent, so this request makes a second one whose last draw is a
    // frame later.
    DataBufferGLES30* newer = m_Pool->Get(64, kDataBufferUniformDynamic);
    newer->MarkUsed(); // frame 2
    AdvanceTo(4);
    older->Release();
    newer->Release();
    large->Release();
    AdvanceTo(10); // 9 frames since the large buffer's draw, counted with 50 for its size
    EXPECT_EQ(m_Pool->GetFreeCount(kDataBufferUniformStatic), 0u);
    // By now the older small buffer has been idle for 9 frames and gets no addition for its size,
    // so both small ones stay. The large one reached 9 + 50 = 59.
    EXPECT_EQ(m_Pool->GetFreeCount(kDataBufferUniformDynamic), 2u);
    AdvanceTo(60); // 59 frames since frame 1, 58 since frame 2
    // The two small buffers mark the limit: 59 idle frames are enough to be pruned and 58 are not.
    // Age counts from the last draw, not from the release at frame 4.
    EXPECT_EQ(m_Pool->GetFreeCount(kDataBufferUniformDynamic), 1u);
    EXPECT_EQ(m_Pool->Get(64, kDataBufferUniformDynamic), newer);
    newer->Release();
}

TEST_F(DataBufferGLES30Test, UpdatesReachTheGLBuffer)
{
    // Each byte holds its own index, so data written at a wrong offset shows up in the comparison.
    std::vector<uint8_t> bytes(64);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i);
    DataBufferGLES30* whole = m_Pool->Get(64, kDataBufferVertexStatic);
    whole->Update(0, 64, bytes.data()); // one call specifies the storage with the data
    EXPECT_TRUE(whole->HasStorage());
    EXPECT_EQ(Contents(*whole, 64), bytes);

    DataBufferGLES30* part = m_Pool->Get(64, kDataBufferVertexStatic);
    // A partial update of a buffer without storage first needs the full 64 bytes specified. Only
    // bytes 16 to 31 are compared, since the others were never given a value.
    part->Update(16, 16, bytes.data());
    EXPECT_EQ(part->GetSize(), 64u);
    const std::vector<uint8_t> contents = Contents(*part, 64);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 16, contents.begin() + 16));

    ConsoleCapture console;
    // Offset 60 plus 16 bytes ends at 76, past the 64 bytes of storage.
    part->Update(60, 16, bytes.data());
    EXPECT_GT(console.LinesContaining("beyond the end"), 0);

    // The invalidate bit lets GL drop the old contents, so all 64 bytes have to be written before
    // unmapping.
    void* mapped = part->Map(0, 64, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
    ASSERT_NE(mapped, nullptr);
    std::memset(mapped, 7, 64);
    part->Unmap();
    EXPECT_EQ(Contents(*part, 64), std::vector<uint8_t>(64, 7));
    whole->Release();
    part->Release();
}

TEST_F(DataBufferGLES30Test, InvalidBindingIsReportedAndStillMade)
{
    ConsoleCapture console;
    // The unknown binding is reported twice, once when the target is chosen and once for the
    // usage. Each choice then falls back to a default, so the caller still gets a buffer it must
    // release.
    DataBufferGLES30* buffer = m_Pool->Get(16, 7);
    EXPECT_EQ(buffer->GetTarget(), uint32_t(GL_COPY_WRITE_BUFFER));
    EXPECT_EQ(buffer->GetUsage(), uint32_t(GL_DYNAMIC_DRAW));
    EXPECT_EQ(console.Lines(), (std::vector<std::string>{"ERROR: Invalid DataBufferGLES30 binding: 7",
                                                          "ERROR: Invalid DataBufferGLES30 usage: 7"}));
    EXPECT_TRUE(console.Reports().empty());
    buffer->Release();
}

TEST_F(DataBufferGLES30Test, StorageIsInTheAllocationRecordUntilTheBufferGoes)
{
    // The record covers the whole program, so the test compares against its starting value and not
    // against zero.
    const size_t before = GetRegisteredAllocationSiteBytes();
    DataBufferGLES30* buffer = m_Pool->Get(100, kDataBufferVertexDynamic);
    EXPECT_EQ(GetRegisteredAllocationSiteBytes(), before); // no storage yet
    buffer->Allocate(100);
    EXPECT_EQ(GetRegisteredAllocationSiteBytes(), before + 100);
    buffer->Allocate(160); // the record follows the storage last specified
    EXPECT_EQ(GetRegisteredAllocationSiteBytes(), before + 160);
    buffer->Release();
    // Released at frame 0, the buffer is only pending and keeps its storage; Clear frees pending
    // buffers as well.
    m_Pool->Clear();
    EXPECT_EQ(GetRegisteredAllocationSiteBytes(), before);

    // Buffers freed after a lost context take their records along too.
    DataBufferGLES30* held = m_Pool->Get(64, kDataBufferIndexStatic);
    held->Allocate(64);
    DataBufferGLES30* lent = m_Pool->Get(32, kDataBufferIndexStatic);
    lent->Allocate(32);
    // Both storages are recorded, 64 + 32 = 96. Forgetting the pool then drops the returned 32
    // bytes, while the lent 64 stay until their holder releases them.
    EXPECT_EQ(GetRegisteredAllocationSiteBytes(), before + 96);
    lent->Release();
    m_Pool->ForgetAll();
    EXPECT_EQ(GetRegisteredAllocationSiteBytes(), before + 64); // still held
    held->Release();
}

TEST_F(DataBufferGLES30Test, LostContextForgetsEveryPooledBuffer)
{
    DataBufferGLES30* buffer = m_Pool->Get(16, kDataBufferIndexStatic);
    buffer->Allocate(16);
    const uint32_t name = buffer->GetName();
    buffer->MarkUsed();
    buffer->Release();
    m_Pool->ForgetAll();
    EXPECT_EQ(m_Pool->GetPendingCount(), 0u);
    EXPECT_TRUE(glIsBuffer(name)); // no GL call was made for it
    // The pool no longer knows this name, so the test has to delete it.
    glDeleteBuffers(1, &name);
}

TEST_F(DataBufferGLES30Test, BuffersStillLentWhenThePoolGoesAreCutLoose)
{
    // The pool goes with its device; a holder that outlives it still holds a valid object, without a
    // GL buffer, which its release deletes.
    DataBufferGLES30* held = m_Pool->Get(64, kDataBufferVertexStatic);
    held->Allocate(64);
    const uint32_t name = held->GetName();
    DataBufferGLES30* returned = m_Pool->Get(32, kDataBufferIndexStatic);
    returned->Release();
    EXPECT_EQ(m_Pool->GetLentCount(), 1u);
    m_Pool.reset();
    EXPECT_EQ(held->GetName(), 0u);
    EXPECT_FALSE(held->HasStorage());
    EXPECT_FALSE(glIsBuffer(name)); // deleted on its own context when the pool went
    EXPECT_FALSE(held->IsBusy());
    held->Release();
}

TEST_F(DataBufferGLES30Test, LentBuffersDeletedByTheirHolderLeaveThePool)
{
    // After a lost context holders delete their buffers themselves; the pool must not keep them.
    DataBufferGLES30* buffer = m_Pool->Get(16, kDataBufferVertexDynamic);
    EXPECT_EQ(m_Pool->GetLentCount(), 1u);
    buffer->Forget();
    // Deleting the object takes it off the lent list without a Release, so the Clear below must
    // not reach it.
    delete buffer;
    EXPECT_EQ(m_Pool->GetLentCount(), 0u);
    m_Pool->Clear();
}
} // namespace
