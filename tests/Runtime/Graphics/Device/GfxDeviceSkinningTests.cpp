/*
 * Checks how a device runs CPU skinning jobs between BeginSkinning and EndSkinning. The tests hand
 * a SkinningJobData to SkinMesh, either with a MappableVBO as destination or with null, so that
 * the job writes through the pointer it carries. The body comes from the global hook gSkinningJob;
 * MarkingJob, the usual one here, leaves a recognisable value in each destination vertex and
 * counts its runs in gJobsRun. Memory, counters and job errors are read after EndSkinning, because
 * with a job scheduler a job may still be running until then.
 */
#include "Runtime/Core/Threads/JobScheduler.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/Device/SkinningJobData.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>

namespace
{
// A buffer whose stream 0 is plain memory of a given stride and vertex count; it counts maps and
// unmaps, and can refuse to map.
class MappableVBO : public VBO
{
public:
    // The initialiser of memory reads the parameters, not the fields of the same names. The bytes
    // start at zero, so a vertex that no job reached reads as 0.0.
    MappableVBO(uint32_t stride, uint32_t vertexCount) : stride(stride), vertexCount(vertexCount), memory(stride * vertexCount) {}
    void SetVertexData(const VertexBufferData&) override {}
    void SetIndexData(const IndexBufferData&) override {}
    void ForgetDeviceBuffers() override {}
    void RebuildBuffers() override {}
    void Draw(const ChannelAssignments&, uint32_t, uint32_t, int, uint32_t, uint32_t) override {}
    void DrawWithIndices(const ChannelAssignments&, const uint16_t*, uint32_t, int, uint32_t, uint32_t, uint32_t) override {}
    // A refusal returns before maps is counted and leaves the mapping untouched. Comparing maps
    // with unmaps therefore tells whether each successful mapping was given back.
    bool MapVertexStream(VertexStreamMapping& mapping, int stream) override
    {
        if (refuse || stream != 0)
            return false;
        ++maps;
        mapping.address = memory.data();
        mapping.stride = stride;
        mapping.vertexCount = vertexCount;
        return true;
    }
    void UnmapVertexStream(int stream) override { ++unmaps; }

    uint32_t stride, vertexCount;
    std::vector<uint8_t> memory;
    bool refuse = false;
    int maps = 0, unmaps = 0;
};

// Atomic because jobs on several worker threads may increment it at the same time.
std::atomic<int> gJobsRun{0};

// Writes the job's vertex count into the first float of every destination vertex.
void MarkingJob(SkinningJobData& job)
{
    // With 10 vertices and a stride of 24 the last write starts at byte 216 of 240. A job without
    // vertices writes nothing but is still counted as run.
    for (int v = 0; v < job.vertexCount; ++v)
    {
        const float value = float(job.vertexCount);
        std::memcpy(static_cast<uint8_t*>(job.destinationVertices) + size_t(v) * job.destinationStride, &value, 4);
    }
    ++gJobsRun;
}

// The counts and strides are set before AllocateBuffers, which takes no arguments and has just the
// job's fields to work from. The check is an EXPECT because an ASSERT cannot be used in a function
// that returns a value.
SkinningJobData MakeJob(int vertexCount, int stride)
{
    SkinningJobData job;
    job.vertexCount = vertexCount;
    job.sourceStride = job.destinationStride = stride;
    job.boneCount = 2;
    EXPECT_TRUE(job.AllocateBuffers());
    return job;
}

float FirstFloat(const uint8_t* vertex)
{
    float value;
    std::memcpy(&value, vertex, 4);
    return value;
}

class GfxDeviceSkinningTest : public ::testing::Test
{
protected:
    // The counter is global and outlives a test, so each test has to start it from zero.
    void SetUp() override { gJobsRun = 0; }
    RecordingGfxDevice device;
    ScopedInstall<SkinningJobFunction> installJob{gSkinningJob, &MarkingJob};
};
} // namespace

// With the process's job scheduler the jobs run on its workers; all of them are done, and every buffer
// unmapped, when EndSkinning returns.
TEST_F(GfxDeviceSkinningTest, JobsWriteIntoMappedBuffersAndFinishByEnd)
{
    CreateJobScheduler();
    constexpr int kMeshes = 24;
    std::vector<std::unique_ptr<MappableVBO>> buffers;
    device.BeginSkinning(kMeshes);
    for (int i = 0; i < kMeshes; ++i)
    {
        // The vertex counts run from 10 to 33, one value per mesh. Since a job writes its own
        // count, buffer 5 must hold 15.0 throughout, and a job that wrote into a neighbour's
        // buffer would show.
        buffers.push_back(std::make_unique<MappableVBO>(24, 10 + i));
        EXPECT_TRUE(device.SkinMesh(MakeJob(10 + i, 24), buffers.back().get()));
    }
    device.EndSkinning();
    EXPECT_EQ(gJobsRun.load(), kMeshes);
    for (int i = 0; i < kMeshes; ++i)
    {
        EXPECT_EQ(buffers[i]->maps, 1);
        EXPECT_EQ(buffers[i]->unmaps, 1);
        for (int v = 0; v < 10 + i; ++v)
            ASSERT_EQ(FirstFloat(&buffers[i]->memory[size_t(v) * 24]), float(10 + i));
    }
    // A second pass reuses the device's list.
    device.BeginSkinning(1);
    // Buffer 0 was already mapped and unmapped once in the first pass, hence the total of 2 below.
    EXPECT_TRUE(device.SkinMesh(MakeJob(10, 24), buffers[0].get()));
    device.EndSkinning();
    EXPECT_EQ(buffers[0]->unmaps, 2);
    DestroyJobScheduler();
}

// Without a buffer the job writes to its own destination; without a scheduler it runs at once.
TEST_F(GfxDeviceSkinningTest, WithoutABufferTheJobWritesItsOwnDestination)
{
    std::vector<uint8_t> destination(12 * 3, 0);
    SkinningJobData job = MakeJob(3, 12);
    // The job now points at the test's own vector, which has to stay alive until EndSkinning has
    // returned.
    job.destinationVertices = destination.data();
    device.BeginSkinning(1);
    EXPECT_TRUE(device.SkinMesh(job, nullptr));
    device.EndSkinning();
    // Byte 24 is the start of the third and last vertex, so the value there shows that the loop
    // ran to its end.
    EXPECT_EQ(FirstFloat(&destination[24]), 3.0f);
}

TEST_F(GfxDeviceSkinningTest, RefusedDestinationsSkinNothing)
{
    struct Case
    {
        const char* name;
        uint32_t stride, vertexCount;
        bool refuse;
        const char* report; // null: refused silently
    };
    // The job has 10 vertices of 24 bytes, and each case breaks one condition: the mapping fails,
    // 12 is below 24, or 9 is below 10.
    const Case cases[] = {
        {"buffer cannot map", 24, 10, true, nullptr},
        {"stream narrower than the vertices", 12, 10, false, "Skinning destination buffer is smaller than the skinned vertices"},
        {"stream shorter than the vertices", 24, 9, false, "Skinning destination buffer is smaller than the skinned vertices"},
    };
    for (const Case& c : cases)
    {
        MappableVBO buffer(c.stride, c.vertexCount);
        buffer.refuse = c.refuse;
        ConsoleCapture console;
        device.BeginSkinning(1);
        EXPECT_FALSE(device.SkinMesh(MakeJob(10, 24), &buffer)) << c.name;
        device.EndSkinning();
        EXPECT_EQ(gJobsRun.load(), 0) << c.name;
        EXPECT_EQ(buffer.unmaps, buffer.maps) << c.name << ": what was mapped is unmapped";
        if (c.report != nullptr)
            EXPECT_TRUE(console.HasReport(c.report)) << c.name;
        else
            EXPECT_TRUE(console.Reports().empty()) << c.name;
    }
}

TEST_F(GfxDeviceSkinningTest, WithoutAJobBodyNothingIsQueued)
{
    // Hides the fixture's MarkingJob for this test. No mapping is counted below, so the missing
    // body is noticed before the buffer is touched.
    ScopedInstall<SkinningJobFunction> none{gSkinningJob, nullptr};
    MappableVBO buffer(24, 10);
    ConsoleCapture console;
    device.BeginSkinning(1);
    EXPECT_FALSE(device.SkinMesh(MakeJob(10, 24), &buffer));
    device.EndSkinning();
    EXPECT_TRUE(console.HasReport("CPU skinning has no job body installed"));
    EXPECT_EQ(buffer.maps, 0);
}

// A job reports nothing itself; what it found wrong is reported by EndSkinning on the device's thread.
TEST_F(GfxDeviceSkinningTest, JobErrorsAreReportedAtTheEnd)
{
    ScopedInstall<SkinningJobFunction> failing{gSkinningJob, [](SkinningJobData& job) { job.error = "bad job"; }};
    CreateJobScheduler();
    std::vector<uint8_t> destination(24 * 10);
    SkinningJobData job = MakeJob(10, 24);
    job.destinationVertices = destination.data();
    ConsoleCapture console;
    device.BeginSkinning(2);
    EXPECT_TRUE(device.SkinMesh(job, nullptr));
    // A job with no vertices is still accepted and run. Both jobs leave the same text, and the
    // count of 2 shows that equal errors are reported once per job.
    EXPECT_TRUE(device.SkinMesh(MakeJob(0, 24), nullptr));
    device.EndSkinning();
    EXPECT_EQ(console.CountReports("bad job"), 2);
    DestroyJobScheduler();
}
