// Uniform blocks of OpenGL ES 3 programs: each active block becomes a constant buffer of the program's
// parameters (bound at its own block index) and its built-in members parameters inside it, located by
// their byte offsets, so that the device writes built-in matrices declared in a block into the block's
// buffer. Material values in blocks are not taken: the packed value stream of a program holds its own
// list only.
#include "Runtime/GfxDevice/GLES/GlslProgramGLES.h"

#include "Runtime/Graphics/BuiltinShaderParams.h"
#include "Runtime/Shaders/GpuProgramParameters.h"

#include <GLES3/gl3.h>
#include <string>
#include <vector>

void DiscoverProgramUniformBlocks(uint32_t program, GpuProgramParameters& params, UsedPropertySet* nameSet)
{
    GLint blockCount = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORM_BLOCKS, &blockCount);
    for (GLint block = 0; block < blockCount; ++block)
    {
        char nameBuffer[256] = {};
        GLsizei length = 0;
        glGetActiveUniformBlockName(program, GLuint(block), sizeof(nameBuffer) - 1, &length, nameBuffer);
        GLint size = 0, memberCount = 0;
        glGetActiveUniformBlockiv(program, GLuint(block), GL_UNIFORM_BLOCK_DATA_SIZE, &size);
        glGetActiveUniformBlockiv(program, GLuint(block), GL_UNIFORM_BLOCK_ACTIVE_UNIFORMS, &memberCount);
        if (length <= 0 || size <= 0 || memberCount <= 0)
            continue;
        glUniformBlockBinding(program, GLuint(block), GLuint(block));
        const int buffer = params.AddConstantBuffer(std::string(nameBuffer, size_t(length)).c_str(), size, block);
        std::vector<GLint> members(size_t(memberCount), 0);
        glGetActiveUniformBlockiv(program, GLuint(block), GL_UNIFORM_BLOCK_ACTIVE_UNIFORM_INDICES, members.data());
        for (const GLint member : members)
        {
            const GLuint index = GLuint(member);
            GLint offset = -1, arraySize = 0;
            GLenum type = 0;
            char memberName[256] = {};
            GLsizei memberLength = 0;
            glGetActiveUniform(program, index, sizeof(memberName) - 1, &memberLength, &arraySize, &type, memberName);
            glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_OFFSET, &offset);
            if (memberLength <= 0 || offset < 0 || arraySize != 1)
                continue;
            // A member of a block with an instance name is reported as "Instance.member".
            std::string name(memberName, size_t(memberLength));
            const size_t dot = name.rfind('.');
            if (dot != std::string::npos)
                name = name.substr(dot + 1);
            BuiltinParamIndices probe;
            const int rows = type == GL_FLOAT_MAT4 ? 4 : type == GL_FLOAT_MAT3 ? 3 : 0;
            if (rows != 0 && probe.SetMatrix(name.c_str(), offset, rows, rows, buffer))
                params.AddMatrixParam(offset, 0, name.c_str(), rows, rows, buffer, nameSet);
            else if (type == GL_FLOAT_VEC4 && probe.SetVector(name.c_str(), offset, 4, buffer))
                params.AddVectorParam(offset, 0, 4, name.c_str(), buffer, nameSet);
        }
    }
}
