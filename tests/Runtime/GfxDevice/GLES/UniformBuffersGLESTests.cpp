// Uniform buffers on a real OpenGL ES 3 context: changed bytes go up at Commit, binding points above
// the recorded ones are bound all the same, and writes outside a buffer are refused.

#include "Runtime/GfxDevice/GLES/UniformBuffersGLES.h"

#include "Platform/Host/GLContext.h"
#include "Runtime/Core/Memory/MemoryFunctions.h"
#include "tests/support/GLTestSupport.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cstring>

namespace
{
std::vector<float> ReadBuffer(GLuint name, size_t floats)
{
    std::vector<float> values(floats);
    glBindBuffer(GL_UNIFORM_BUFFER, name);
    const void* mapped = glMapBufferRange(GL_UNIFORM_BUFFER, 0, GLsizeiptr(floats * 4), GL_MAP_READ_BIT);
    if (mapped != nullptr)
        std::memcpy(values.data(), mapped, floats * 4);
    glUnmapBuffer(GL_UNIFORM_BUFFER);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
    return values;
}

TEST(UniformBuffersGLES, UploadsChangedCopiesAndBindsEveryBindingPoint)
{
    host::GLContextParams params;
    params.version = host::GLESVersion::kGLES3;
    params.width = params.height = 4;
    const auto context = host::CreateHeadlessGLContext(params, nullptr);
    ASSERT_TRUE(context);

    UniformBuffersGLES buffers;
    const size_t registeredBefore = GetRegisteredAllocationSiteBytes();
    buffers.Create(7, 32);
    buffers.Create(7, 32); // the same key: nothing new
    buffers.Create(9, 16);
    EXPECT_EQ(buffers.GetBufferCount(), 2);
    // The allocation record holds each buffer under its GL name or-ed with 0xB0000000 (the first context).
    EXPECT_EQ(GetRegisteredAllocationSiteBytes(), registeredBefore + 48);
    const void* recordKey = reinterpret_cast<const void*>(uintptr_t(buffers.GetGLBuffer(0) | 0xB0000000u));
    UnregisterAllocationSite(recordKey, "", __LINE__);
    EXPECT_EQ(GetRegisteredAllocationSiteBytes(), registeredBefore + 16);
    RegisterAllocationSite(recordKey, 32, &buffers, "", __LINE__);
    EXPECT_EQ(buffers.Find(7, 3, 32), 0);
    EXPECT_EQ(buffers.Find(7, -1, 16), -1);
    const int high = buffers.Find(9, 20, 16); // past the recorded binding points
    ASSERT_EQ(high, 1);

    const float values[4] = {1, 2, 3, 4};
    EXPECT_TRUE(buffers.Update(0, 16, values, 16));
    EXPECT_FALSE(buffers.Update(0, 24, values, 16)); // past the end
    EXPECT_FALSE(buffers.Update(5, 0, values, 4));
    buffers.Commit();
    EXPECT_EQ(ReadBuffer(buffers.GetGLBuffer(0), 8), (std::vector<float>{0, 0, 0, 0, 1, 2, 3, 4}));

    GLint bound = 0;
    glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 3, &bound);
    EXPECT_EQ(GLuint(bound), buffers.GetGLBuffer(0));
    glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 20, &bound);
    EXPECT_EQ(GLuint(bound), buffers.GetGLBuffer(1));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    buffers.Clear();
    EXPECT_EQ(buffers.GetBufferCount(), 0);
    EXPECT_EQ(GetRegisteredAllocationSiteBytes(), registeredBefore);
}
} // namespace
