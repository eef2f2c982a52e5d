// Uniform blocks of OpenGL ES 3 programs: each active block becomes a constant buffer of the program's
// parameters (bound at its own block index) with its members as parameters inside it, located by their
// byte offsets. Built-in names only fill the built-in slots, which the device writes itself; material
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
constexpr int kMaxUniformArraySize = 99;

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

void DiscoverProgramUniformBlocks(uint32_t program, GpuProgramParameters& params, UsedPropertySet* nameSet)
{
    GLint blockCount = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORM_BLOCKS, &blockCount);
    GfxDevice* device = GetRealGfxDevice();
    for (GLint block = 0; block < blockCount; ++block)
    {
        char nameBuffer[1024] = {};
        GLsizei length = 0;
        glGetActiveUniformBlockName(program, GLuint(block), sizeof(nameBuffer) - 1, &length, nameBuffer);
        GLint size = 0, memberCount = 0;
        glGetActiveUniformBlockiv(program, GLuint(block), GL_UNIFORM_BLOCK_DATA_SIZE, &size);
        glGetActiveUniformBlockiv(program, GLuint(block), GL_UNIFORM_BLOCK_ACTIVE_UNIFORMS, &memberCount);
        if (length <= 0 || size <= 0 || memberCount <= 0)
            continue;
        glUniformBlockBinding(program, GLuint(block), GLuint(block));
        const std::string blockName(nameBuffer, size_t(length));
        const int buffer = params.AddConstantBuffer(blockName.c_str(), size, block);
        if (device != nullptr)
            device->SetConstantBufferInfo(FastPropertyName(blockName.c_str()).GetId(), size);
        std::vector<GLint> members(size_t(memberCount), 0);
        glGetActiveUniformBlockiv(program, GLuint(block), GL_UNIFORM_BLOCK_ACTIVE_UNIFORM_INDICES, members.data());
        for (const GLint member : members)
        {
            const GLuint index = GLuint(member);
            GLint arraySize = 0;
            GLenum type = 0;
            char memberName[1024] = {};
            GLsizei memberLength = 0;
            glGetActiveUniform(program, index, sizeof(memberName) - 1, &memberLength, &arraySize, &type, memberName);
            GlslUniformTypeGLES kind;
            if (memberLength <= 0 || !ClassifyGlslUniformType(type, kind) || kind.textureDimension != 0)
                continue;
            const GLint offset = MemberProperty(program, index, GL_UNIFORM_OFFSET);
            const GLint arrayStride = MemberProperty(program, index, GL_UNIFORM_ARRAY_STRIDE);
            const GLint matrixStride = std::max<GLint>(MemberProperty(program, index, GL_UNIFORM_MATRIX_STRIDE), 0);
            const bool rowMajor = MemberProperty(program, index, GL_UNIFORM_IS_ROW_MAJOR) != 0;
            if (offset < 0 || matrixStride > 0xFFFF)
                continue;
            // A member of a block with an instance name is reported as "Block.member".
            std::string name(memberName, size_t(memberLength));
            const size_t dot = name.rfind('.');
            if (dot != std::string::npos)
                name = name.substr(dot + 1);
            const std::string engineName = EngineNameForUniform(name);
            if (engineName.rfind("gl_", 0) == 0)
                continue;

            bool endsWithIndex = false;
            const bool isArray = IsUniformArray(name.c_str(), int(name.size()), arraySize, endsWithIndex);
            const std::string baseName = isArray && endsWithIndex ? name.substr(0, name.size() - 3) : name;
            if (isArray && arraySize > kMaxUniformArraySize)
            {
                ReportError("GLSL: array sizes larger than 99 not supported", 0);
                arraySize = kMaxUniformArraySize;
            }
            const int extent = MemberExtent(kind, matrixStride, rowMajor);
            const auto add = [&](const std::string& registered, int at) {
                if (at < 0 || at + extent > size)
                    return;
                if (kind.rows == 0)
                    params.AddVectorParam(at, kind.baseType, kind.dimension, registered.c_str(), buffer, nameSet);
                else
                    params.AddMatrixParam(at, matrixStride | (rowMajor ? kBlockMatrixRowMajorGLES : 0),
                                          registered.c_str(), kind.rows, kind.columns, buffer, nameSet);
            };
            if (!isArray || arraySize < 2)
            {
                add(isArray && endsWithIndex ? baseName + "0" : engineName, offset);
                continue;
            }
            for (int element = 0; element < arraySize; ++element)
                add(baseName + std::to_string(element), offset + element * arrayStride);
        }
    }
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
