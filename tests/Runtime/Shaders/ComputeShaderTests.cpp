/*
 * Checks how a compute shader turns its kernels and constant buffers into device programs, bind
 * tables and packed buffer data. A fake device, installed for the length of each test, keeps what
 * the shader asks for and hands out predictable handles to compare against. One test sends a
 * shader through a write and a reload and then loads it again; the other gives it oversized lists
 * and expects no runtime data.
 */
#include "Runtime/Shaders/ComputeShader.h"
#include "tests/Runtime/Shaders/ShaderAssetTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    // Records the compute calls and gives program handles 1, 2, ... and buffer handles 100, 101, ...
    class ComputeDevice : public ShaderTestDevice
    {
    public:
        ComputeDevice() : ShaderTestDevice(kGfxRendererOpenGLES20) {}
        intptr_t CreateComputeProgram(const uint8_t*, size_t codeSize) override
        {
            programSizes.push_back(codeSize);
            // The size is read after the push, so the first handle is 1 and no live program has 0,
            // the value DestroyComputeProgram writes back.
            return intptr_t(programSizes.size());
        }
        void DestroyComputeProgram(intptr_t& program) override
        {
            destroyedPrograms.push_back(program);
            program = 0;
        }
        void CreateComputeConstantBuffers(int count, const uint32_t* sizes, intptr_t* buffers) override
        {
            bufferSizes.assign(sizes, sizes + count);
            for (int i = 0; i < count; ++i)
                buffers[i] = 100 + i;
        }
        void DestroyComputeConstantBuffers(int count, intptr_t*) override { destroyedBufferCounts.push_back(count); }

        std::vector<size_t> programSizes;
        std::vector<intptr_t> destroyedPrograms;
        std::vector<uint32_t> bufferSizes;
        std::vector<int> destroyedBufferCounts;
    };

    class ComputeShaderTest : public ShaderAssetTest
    {
    protected:
        // Declared before the guard that takes its address: members are destroyed in reverse
        // order, so the device outlives its installation.
        ComputeDevice compute;
        ScopedGfxDevice installCompute{&compute};
    };

    ComputeShaderResource Resource(const char* name, int bindPoint)
    {
        return ComputeShaderResource{FastPropertyName(name), bindPoint};
    }
}

TEST_F(ComputeShaderTest, LoadMakesProgramsBindTablesAndPackedConstantBuffers)
{
    ComputeShader* shader = Produce<ComputeShader>();
    shader->SetName("blur");
    ComputeShaderCB first{FastPropertyName("Globals"), 64, {}};
    first.params.push_back(ComputeShaderParam{FastPropertyName("_Radius"), 0, 16, 1, 1, 4});
    shader->GetConstantBuffers() = {first, ComputeShaderCB{FastPropertyName("PerKernel"), 32, {}}};
    ComputeShaderKernel kernel;
    kernel.name = FastPropertyName("CSMain");
    // "PerKernel" is the shader's second buffer, while "Unknown" matches none of its buffers and
    // must not disturb the table.
    kernel.cbs = {Resource("PerKernel", 3), Resource("Unknown", 7)};
    kernel.textures = {Resource("_Input", 1)};
    kernel.builtinSamplers = {ComputeShaderBuiltinSampler{5, 2}};
    kernel.outBuffers = {Resource("_Output", 4)};
    kernel.code = {1, 2, 3};
    ComputeShaderKernel empty;
    empty.name = FastPropertyName("Empty");
    shader->GetKernels() = {kernel, empty};

    const std::vector<int> ids = WriteAndReload({shader});
    ComputeShader* read = PPtr<ComputeShader>(ids[0]);
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->GetKernelRuntimeCount(), 2);
    EXPECT_EQ(compute.programSizes, (std::vector<size_t>{3, 0})) << "an empty kernel still gets a program";
    const ComputeShader::KernelRuntime& runtime = read->GetKernelRuntime(0);
    EXPECT_EQ(runtime.program, 1);
    // The table follows the shader's buffer order, not the kernel's list: slot 0 is "Globals",
    // which this kernel does not use, so it holds -1, and slot 1 is "PerKernel" at bind point 3.
    EXPECT_EQ(runtime.constantBufferBindPoints[0], -1);
    EXPECT_EQ(runtime.constantBufferBindPoints[1], 3);
    EXPECT_EQ(runtime.textureBindPoints[0], 1);
    // The sampler {5, 2} is packed into one word, the first number in the high 16 bits and the
    // second in the low 16.
    EXPECT_EQ(runtime.builtinSamplers[0], (5u << 16) | 2u);
    EXPECT_EQ(runtime.outBufferBindPoints[0], 4);
    // Buffers lie back to back: the second starts at 64, the size of the first, and the total is
    // 64 + 32 = 96.
    EXPECT_EQ(read->GetConstantBufferOffset(1), 64);
    EXPECT_EQ(read->GetConstantBufferTotalSize(), 96);
    EXPECT_EQ(compute.bufferSizes, (std::vector<uint32_t>{64, 32}));
    EXPECT_EQ(read->GetConstantBufferHandle(1), 101);
    EXPECT_EQ(read->GetKernels()[0].code, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(read->GetConstantBuffers()[0].params[0].colCount, 4);

    // Loading again must first release what the earlier load made, here programs 1 and 2 and one
    // batch of two buffers, or the device objects would leak.
    read->PostLoad(0);
    EXPECT_EQ(compute.destroyedPrograms, (std::vector<intptr_t>{1, 2}));
    EXPECT_EQ(compute.destroyedBufferCounts, (std::vector<int>{2}));
    EXPECT_EQ(read->GetKernelRuntimeCount(), 2);
}

TEST_F(ComputeShaderTest, TooManyEntriesForTheTablesAreRefused)
{
    ComputeShader* shader = Produce<ComputeShader>();
    ComputeShaderKernel kernel;
    for (int i = 0; i < 17; ++i)
        kernel.textures.push_back(Resource("_T", i));
    shader->GetKernels() = {kernel};
    shader->PostLoad(0);
    EXPECT_EQ(shader->GetKernelRuntimeCount(), 0);
    EXPECT_TRUE(compute.programSizes.empty());
    EXPECT_EQ(reports.Reports().size(), 1u);

    // With the kernels gone, only the 17 constant buffers can cause the refusal, and no packed
    // data may be left behind.
    shader->GetKernels().clear();
    shader->GetConstantBuffers().assign(17, ComputeShaderCB{FastPropertyName("B"), 4, {}});
    shader->PostLoad(0);
    EXPECT_EQ(shader->GetKernelRuntimeCount(), 0);
    EXPECT_EQ(shader->GetConstantBufferData(), nullptr);
}
