// Uniform blocks of OpenGL ES 3 programs: each active block becomes a constant buffer of the program's
// parameters (bound at its own block index); the uniform walk adds its members as parameters inside it,
// under the names GL reports, located by their byte offsets. Built-in names only fill the built-in slots, which the device writes itself; material
// values travel in the packed value stream after the program's own list and are written into the
// block's copy by ApplyUniformValues.
#include "Runtime/GfxDevice/GLES/GlslProgramGLES.h"

#include "Runtime/GfxDevice/GLES/GLSLFogPatch.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/GfxDevice/GLES/UniformBuffersGLES.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Shaders/GpuProgramParameters.h"

#include <GLES3/gl3.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
GLint MemberProperty(uint32_t program, GLuint index, GLenum property)
{
    GLint value = 0;
    glGetActiveUniformsiv(program, 1, &index, property, &value);
    return value;
}

// Bytes a member's value covers from its offset, to refuse members that would not fit their block.
int MemberExtent(const GlslUniformTypeGLES& kind, int matrixStride, bool rowMajor)
{
    if (kind.rows == 0)
        return 4 * kind.dimension;
    const int lines = rowMajor ? kind.rows : kind.columns;
    const int perLine = rowMajor ? kind.columns : kind.rows;
    return (lines - 1) * matrixStride + 4 * perLine;
}
} // namespace

int DiscoverProgramUniformBlocks(uint32_t program, GpuProgramParameters& params)
{
    const int firstBuffer = int(params.GetConstantBuffers().size());
    GLint blockCount = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORM_BLOCKS, &blockCount);
    GfxDevice* device = GetRealGfxDevice();
    for (GLint block = 0; block < blockCount; ++block)
    {
        char nameBuffer[1024] = {};
        GLsizei length = 0;
        glGetActiveUniformBlockName(program, GLuint(block), sizeof(nameBuffer) - 1, &length, nameBuffer);
        GLint size = 0;
        glGetActiveUniformBlockiv(program, GLuint(block), GL_UNIFORM_BLOCK_DATA_SIZE, &size);
        const std::string blockName(nameBuffer, size_t(std::max<GLsizei>(length, 0)));
        params.AddConstantBuffer(blockName.c_str(), size, block);
        glUniformBlockBinding(program, GLuint(block), GLuint(block));
        if (device != nullptr)
            device->SetConstantBufferInfo(FastPropertyName(blockName.c_str()).GetId(), size);
    }
    return firstBuffer;
}

bool DescribeBlockMemberGLES(uint32_t program, uint32_t uniform, const GlslUniformTypeGLES& kind, int firstBuffer,
                             const GpuProgramParameters& params, BlockMemberGLES& member)
{
    const GLint block = MemberProperty(program, uniform, GL_UNIFORM_BLOCK_INDEX);
    const int buffer = firstBuffer + block;
    if (block < 0 || buffer >= int(params.GetConstantBuffers().size()) || kind.textureDimension != 0)
        return false;
    const GLint offset = MemberProperty(program, uniform, GL_UNIFORM_OFFSET);
    const GLint matrixStride = std::max<GLint>(MemberProperty(program, uniform, GL_UNIFORM_MATRIX_STRIDE), 0);
    const bool rowMajor = MemberProperty(program, uniform, GL_UNIFORM_IS_ROW_MAJOR) != 0;
    if (offset < 0 || matrixStride > 0xFFFF)
        return false;
    member.constantBuffer = buffer;
    member.offset = offset;
    member.arrayStride = MemberProperty(program, uniform, GL_UNIFORM_ARRAY_STRIDE);
    member.matrixValue = matrixStride | (rowMajor ? kBlockMatrixRowMajorGLES : 0);
    member.extent = MemberExtent(kind, matrixStride, rowMajor);
    member.blockSize = params.GetConstantBuffers()[size_t(buffer)].size;
    return true;
}

void WriteBlockValueGLES(UniformBuffersGLES& buffers, int bufferIndex, int offset, int backEndValue, int rows,
                         int columns, const float* values, int count)
{
    if (bufferIndex < 0 || values == nullptr)
        return;
    if (rows <= 1)
    {
        const int width = std::clamp(columns, 1, 4);
        uint32_t bits[4] = {};
        for (int i = 0; i < width; ++i)
        {
            if (backEndValue == 1)
                bits[i] = uint32_t(int32_t(values[i]));
            else if (backEndValue == 2)
                bits[i] = values[i] != 0.0f ? 1u : 0u;
            else
                std::memcpy(&bits[i], &values[i], sizeof(float));
        }
        buffers.Update(bufferIndex, offset, bits, 4 * width);
        return;
    }
    float matrix[16] = {};
    std::memcpy(matrix, values, sizeof(float) * size_t(std::clamp(count, 0, 16)));
    const bool rowMajor = (backEndValue & kBlockMatrixRowMajorGLES) != 0;
    const int stride = (backEndValue & 0xFFFF) != 0 ? (backEndValue & 0xFFFF) : 16;
    const int lines = std::min(rowMajor ? rows : columns, 4);
    const int perLine = std::min(rowMajor ? columns : rows, 4);
    for (int line = 0; line < lines; ++line)
    {
        float packed[4] = {};
        for (int i = 0; i < perLine; ++i)
            packed[i] = rowMajor ? matrix[i * 4 + line] : matrix[line * 4 + i];
        buffers.Update(bufferIndex, offset + line * stride, packed, 4 * perLine);
    }
}
