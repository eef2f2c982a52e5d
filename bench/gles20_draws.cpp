// 10 000 draws of a small mesh with a new world matrix per draw, through the OpenGL ES 2.0 device
// (fixed-function program, state caches, vertex buffer), against the same draws made with hand-written
// GL calls in a loop on the same context. Target: the device costs at most 2x the hand-written loop.
#include <benchmark/benchmark.h>

#include "Platform/Host/GLContext.h"
#include "Runtime/GfxDevice/GLES20/GfxDeviceGLES20.h"
#include "Runtime/Graphics/Device/ChannelAssignments.h"

#include <GLES2/gl2.h>
#include <memory>
#include <vector>

namespace
{
// Draws in one benchmark iteration, shared by both loops, so a reported time covers 10000 draws
// and one glFinish, not a single draw.
constexpr int kDraws = 10000;

// Both benchmarks spell this layout out by hand: position at byte 0, colour at byte 12 after three
// 4-byte floats, stride sizeof(Vertex), which is 16. A field added or moved here must be followed
// in the ChannelInfo offsets and in the glVertexAttribPointer calls.
struct Vertex
{
    float x, y, z;
    uint8_t r, g, b, a;
};
const Vertex kTriangle[3] = {{-0.1f, -0.1f, 0, 255, 0, 0, 255}, {0.1f, -0.1f, 0, 255, 0, 0, 255}, {0, 0.1f, 0, 255, 0, 0, 255}};
const uint16_t kIndices[3] = {0, 1, 2};

std::unique_ptr<host::GLContext> MakeContext()
{
    host::GLContextParams params;
    params.version = host::GLESVersion::kGLES2;
    params.width = 64;
    params.height = 64;
    return host::CreateHeadlessGLContext(params, nullptr);
}

// The translation changes from one draw to the next, so no draw can reuse the previous matrix.
// Since 17 and 13 share no factor, a position comes back after 221 draws. Draw 20 gives x = 3 *
// 0.1 - 0.8 = -0.5 and y = 7 * 0.1 - 0.6 = 0.1. The offsets stay within 0.8 and 0.6, which keeps
// the small triangle inside clip space.
Matrix4x4f WorldFor(int draw)
{
    Matrix4x4f world;
    world.SetTranslate(Vector3f(float(draw % 17) * 0.1f - 0.8f, float(draw % 13) * 0.1f - 0.6f, 0.0f));
    return world;
}

void BM_DeviceDraws(benchmark::State& state)
{
    auto context = MakeContext();
    if (!context)
    {
        state.SkipWithError("no GL context");
        return;
    }
    std::unique_ptr<GfxDevice> device(CreateGfxDeviceGLES20());
    SetGfxDevice(device.get());
    device->SetViewport(0, 0, 64, 64);
    // With identity view and projection the world matrix is the whole transform, which is why the
    // hand-written loop can upload it directly as mvp.
    Matrix4x4f identity;
    identity.SetIdentity();
    device->SetProjectionMatrix(identity);
    device->SetViewMatrix(identity);
    DeviceTextureCombiners* none = device->CreateTextureCombiners(0, nullptr, nullptr, false, false);
    device->SetTextureCombiners(none, nullptr);
    device->DeleteTextureCombiners(none);
    VBO* buffer = device->CreateVBO();
    VertexBufferData data;
    data.channels[kChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
    data.channels[kChannelColor] = ChannelInfo{0, 12, kChannelFormatColor, 1};
    data.streams[0].channelMask = (1u << kChannelVertex) | (1u << kChannelColor);
    data.streams[0].stride = sizeof(Vertex);
    data.data = reinterpret_cast<const uint8_t*>(kTriangle);
    data.dataSize = sizeof(kTriangle);
    data.vertexCount = 3;
    buffer->SetVertexData(data);
    IndexBufferData indices;
    indices.indices = kIndices;
    indices.count = 3;
    buffer->SetIndexData(indices);
    ChannelAssignments channels;
    channels.Bind(kChannelVertex, kVertexCompVertex);
    channels.Bind(kChannelColor, kVertexCompColor);
    for (auto _ : state)
    {
        for (int draw = 0; draw < kDraws; ++draw)
        {
            // Draw takes no matrix argument, so the world matrix has to be set on the device
            // before it.
            device->SetWorldMatrix(WorldFor(draw));
            buffer->Draw(channels, 0, 3, kPrimitiveTriangles, 0, 3);
        }
        // Waits until the GL has carried out the queued draws, so their execution counts in this
        // iteration. The hand-written loop ends the same way.
        glFinish();
    }
    // The buffer goes back to the device that made it while that device still exists. The context
    // was declared first, so it outlives both.
    device->DeleteVBO(buffer);
    device.reset();
    SetGfxDevice(nullptr);
}

GLuint Compile(GLenum kind, const char* text)
{
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    return shader;
}

void BM_HandWrittenGLDraws(benchmark::State& state)
{
    auto context = MakeContext();
    if (!context)
    {
        state.SkipWithError("no GL context");
        return;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, Compile(GL_VERTEX_SHADER, "attribute highp vec4 position; attribute lowp vec4 color;\n"
                                                      "uniform highp mat4 mvp; varying lowp vec4 v_color;\n"
                                                      "void main() { gl_Position = mvp * position; v_color = color; }\n"));
    glAttachShader(program, Compile(GL_FRAGMENT_SHADER, "varying lowp vec4 v_color;\n"
                                                        "void main() { gl_FragColor = v_color; }\n"));
    // Attribute locations take effect at link time, so both bindings must come before
    // glLinkProgram. The loop relies on the fixed numbers 0 and 1.
    glBindAttribLocation(program, 0, "position");
    glBindAttribLocation(program, 1, "color");
    glLinkProgram(program);
    const GLint mvp = glGetUniformLocation(program, "mvp");
    GLuint buffers[2];
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, sizeof(kTriangle), kTriangle, GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(kIndices), kIndices, GL_STATIC_DRAW);
    glViewport(0, 0, 64, 64);
    for (auto _ : state)
    {
        for (int draw = 0; draw < kDraws; ++draw)
        {
            // Program, buffers and attribute layout are set again for each draw although only the
            // matrix changes, so this is the cost of a draw with no state caching.
            glUseProgram(program);
            // glVertexAttribPointer records the buffer bound at the time of the call, so this bind
            // must precede it. The pointer arguments are then byte offsets into that buffer.
            glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
            glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
            // GL_TRUE maps the bytes 0 to 255 onto 0.0 to 1.0, so a red of 255 reaches the shader
            // as 1.0.
            glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(12));
            glEnableVertexAttribArray(0);
            glEnableVertexAttribArray(1);
            const Matrix4x4f world = WorldFor(draw);
            // The upload goes to the program in use, hence glUseProgram earlier. ES 2.0 accepts
            // only GL_FALSE for transpose, so m_Data has to be column-major already.
            glUniformMatrix4fv(mvp, 1, GL_FALSE, world.m_Data);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
            glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, nullptr);
        }
        glFinish();
    }
    glDeleteBuffers(2, buffers);
    glDeleteProgram(program);
}

BENCHMARK(BM_HandWrittenGLDraws)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeviceDraws)->Unit(benchmark::kMillisecond);
} // namespace
