// The fog patch must leave sources that the GLES compiler accepts: every fog mode and variant, for
// GLSL ES 1.00 and 3.00 sources, is patched, compiled and linked on a real (software) GLES context.

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Platform/Host/GLContext.h"
#include "Runtime/GfxDevice/GLES/GLSLFogPatch.h"
#include "tests/Runtime/GfxDevice/GLES/FogPatchTestSources.h"
#include "tests/support/GLTestSupport.h"

namespace
{
using namespace fogpatchtest;

// The zeroed buffer leaves an empty string if GL writes nothing; a log longer than 2047 characters
// is cut.
std::string ShaderLog(GLuint shader)
{
    char log[2048] = {};
    glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
    return log;
}

// Returns the shader object even when compilation fails, so the caller has to delete it either
// way. Failure shows only in error, which success leaves untouched.
GLuint Compile(GLenum kind, const std::string& source, std::string& error)
{
    GLuint shader = glCreateShader(kind);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint compiled = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    // The newline and source keep error non-empty even when the driver gives no log, which matters
    // because CompileAndLink takes an empty error as success.
    if (!compiled)
        error = ShaderLog(shader) + "\n" + source;
    return shader;
}

// Compiles and links the pair; an empty answer means success, otherwise the compiler's log.
std::string CompileAndLink(const std::string& vertexSource, const std::string& fragmentSource)
{
    // Both compiles share this string, so if both fail the fragment report replaces the vertex
    // one.
    std::string error;
    GLuint vertex = Compile(GL_VERTEX_SHADER, vertexSource, error);
    GLuint fragment = Compile(GL_FRAGMENT_SHADER, fragmentSource, error);
    if (error.empty())
    {
        GLuint program = glCreateProgram();
        glAttachShader(program, vertex);
        glAttachShader(program, fragment);
        glLinkProgram(program);
        GLint linked = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (!linked)
        {
            char log[2048] = {};
            glGetProgramInfoLog(program, sizeof(log), nullptr, log);
            // The prefix marks a link failure and keeps the answer non-empty if the log is empty.
            error = std::string("link: ") + log;
        }
        glDeleteProgram(program);
    }
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    return error;
}

class FogPatchCompile : public testing::Test
{
protected:
    // A GLES 3 context takes both GLSL ES 1.00 and 3.00 sources. A fatal assertion here keeps the
    // test body from running without a current context.
    void SetUp() override
    {
        host::GLContextParams params;
        params.version = host::GLESVersion::kGLES3;
        params.width = 4;
        params.height = 4;
        platform::Status error;
        m_Context = host::CreateHeadlessGLContext(params, &error);
        ASSERT_NE(m_Context, nullptr) << error.Text();
        ASSERT_TRUE(m_Context->MakeCurrent());
    }

    std::unique_ptr<host::GLContext> m_Context;
};

TEST_F(FogPatchCompile, EveryModeAndVariantCompilesAndLinks)
{
    struct Pair
    {
        const char* name;
        const std::string& vertex;
        const std::string& fragment;
    };
    const Pair pairs[] = {{"GLSL ES 1.00", kVertex100, kFragment100}, {"GLSL ES 3.00", kVertex300, kFragment300}};

    for (const Pair& pair : pairs)
    {
        // Compiling the untouched pair first means that a later failure comes from the patch, not
        // from the test source or the driver.
        ASSERT_EQ(CompileAndLink(pair.vertex, pair.fragment), "") << pair.name << " unpatched";
        for (int fogMode : {kGLSLFogLinear, kGLSLFogExp, kGLSLFogExp2})
            for (bool full : {true, false})
            {
                // PatchShaderFog edits its arguments in place, so each mode and variant starts
                // from fresh copies.
                std::string vertex = pair.vertex;
                std::string fragment = pair.fragment;
                ASSERT_TRUE(PatchShaderFog(vertex, fragment, fogMode, full)) << pair.name;
                EXPECT_EQ(CompileAndLink(vertex, fragment), "")
                    << pair.name << ", fog mode " << fogMode << (full ? ", full" : ", light");
            }
    }
}
}
