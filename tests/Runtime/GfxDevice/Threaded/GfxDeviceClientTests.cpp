// The device client in front of a recording device: what reaches the real device through the client
// (forwarded, or written as commands and executed by the render thread) must be what direct calls give.

#include "Runtime/Core/Threads/CommandStreamBuffer.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/Threaded/ClientResources.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/Threaded/ThreadedVBO.h"
#include "Runtime/Graphics/Device/GfxDeviceCreation.h"
#include "Runtime/Graphics/Device/GPUSkinningInfo.h"
#include "Runtime/Graphics/Device/GpuProgram.h"
#include "Runtime/Graphics/Device/SkinningJobData.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderSetup.h"
#include "Runtime/Shaders/SubProgram.h"
#include "Runtime/Shaders/TexEnv.h"
#include "Runtime/Shaders/GlobalShaderState.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace
{
// The recording device with a copy of the texture bytes it was given.
class DataKeepingDevice : public RecordingGfxDevice
{
public:
    // The hook copies values while SetShadersThreadable runs, because the value buffers belong to
    // the caller. Marking the device threadable lets it take part in the shader set-up that the
    // tests drive through the client.
    DataKeepingDevice() : RecordingGfxDevice(kGfxRendererOpenGLES20)
    {
        SetThreadable(true);
        onSetShadersThreadable = [this](const uint8_t* const values[kShaderTypeCount]) {
            // Four zeros stand in when the vertex stage has no values, so vertexValues grows by
            // one entry per SetShadersThreadable and its index is the number of the call. When the
            // stage does have values, they must hold at least 16 bytes.
            std::vector<float> vertex(4, 0.0f);
            if (values[kShaderVertex] != nullptr)
                std::memcpy(vertex.data(), values[kShaderVertex], 4 * sizeof(float));
            vertexValues.push_back(vertex);
        };
    }
    // The client destroys the real device, so a test cannot ask it afterwards; the calls are saved
    // in a static instead. Each device of this class that dies overwrites them, including one on a
    // test's stack, so read them right after the reset that matters.
    ~DataKeepingDevice() override { s_CallsAtDestruction = GetCallTexts(); }

    // As the back ends: the combiners keep their stages, and setting them prepares each stage's binding
    // and colour for SetTextureCombinersThreadable.
    DeviceTextureCombiners* CreateTextureCombiners(int count, const Prismel::TextureStage* stages,
                                                   const Prismel::PropertySheet* sheet, bool usesPrimaryColor,
                                                   bool separateSpecular) override
    {
        // The base class goes first: it records the call and gives out the handle, whose numeric
        // value is the running number of the combiners.
        DeviceTextureCombiners* combiners =
            RecordingGfxDevice::CreateTextureCombiners(count, stages, sheet, usesPrimaryColor, separateSpecular);
        // The stages are copied, since the caller's array may be gone when the combiners are set.
        // Entries are not removed on deletion, which keeps number - 1 a valid index for combiners
        // made later.
        combinerStages.emplace_back(stages, stages + count);
        return combiners;
    }
    void SetTextureCombiners(DeviceTextureCombiners* combiners, const Prismel::PropertySheet* sheet) override
    {
        // The handle is a number dressed as a pointer: the first combiners have value 1 and their
        // stages lie at index 0. The handle must therefore be one that this device gave out.
        const std::vector<Prismel::TextureStage>& stages = combinerStages[reinterpret_cast<uintptr_t>(combiners) - 1];
        std::vector<Prismel::TextureBinding> bindings(stages.size());
        std::vector<Vector4f> colors(stages.size());
        for (size_t i = 0; i < stages.size(); ++i)
        {
            // The same two helpers give the binding and the colour that a test expects from the
            // client, so a direct run and a run through the client end in the same
            // SetTextureCombinersThreadable text.
            Prismel::PrepareStageBinding(stages[i], sheet, bindings[i]);
            colors[i] = Prismel::StageConstantColor(stages[i], sheet);
        }
        SetTextureCombinersThreadable(combiners, bindings.data(), colors.data());
    }
    std::vector<std::vector<Prismel::TextureStage>> combinerStages; // by combiners number - 1

    // Programs are made where the device's context is: the thread and the text of each creation.
    GpuProgram* CreateGpuProgram(const char* source, GpuProgramOutput&) override
    {
        // The source is copied into a string because the caller may overwrite its buffer once the
        // call has returned. The thread id shows whether the caller or the render thread got here.
        programCreations.emplace_back(std::this_thread::get_id(), source);
        return madeProgram;
    }
    std::vector<std::pair<std::thread::id, std::string>> programCreations;
    // Null unless a test sets it. The device hands out the pointer without owning it, so a test
    // may point it at an object on its stack.
    GpuProgram* madeProgram = nullptr;

    void UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data, int dataSize, int width,
                         int height, uint32_t format, int mipCount, uint32_t uploadFlags, int skipMipLevels,
                         int usageMode, int colorSpace) override
    {
        RecordingGfxDevice::UploadTexture2D(texture, dimension, data, dataSize, width, height, format, mipCount,
                                            uploadFlags, skipMipLevels, usageMode, colorSpace);
        // With null data the range is empty and the previous upload's bytes are dropped, so no
        // stale bytes can be compared by mistake.
        uploaded.assign(data, data + (data != nullptr ? dataSize : 0));
    }
    void UpdateSkinBonePoses(GPUSkinningInfo* info, int boneCount, const Matrix4x4f* poses) override
    {
        RecordingGfxDevice::UpdateSkinBonePoses(info, boneCount, poses);
        // Assigning replaces the bones of the call before; a count of 0 leaves the vector empty.
        bones.assign(poses, poses + boneCount);
    }

    // Compute operations, as text in the calls list "compute". Handles are made from the arguments, so
    // that a direct run and a run through the client give the same texts.
    void SetComputeBufferData(uint32_t buffer, const void* data, int size) override
    {
        // The bytes themselves go into the text, so comparing texts also compares content: buffer
        // 7 with the five bytes of "data!" becomes "SetComputeBufferData(7, data!)". Null data
        // gives an empty part.
        const auto* bytes = static_cast<const uint8_t*>(data);
        compute.push_back("SetComputeBufferData(" + std::to_string(buffer) + ", " +
                          std::string(bytes, bytes + (bytes != nullptr ? size : 0)) + ")");
    }
    void GetComputeBufferData(uint32_t buffer, void* destination, int size) override
    {
        compute.push_back("GetComputeBufferData(" + std::to_string(buffer) + ", " + std::to_string(size) + ")");
        // The destination is filled with the low byte of the buffer number, which lets a test
        // check that the caller's memory was really written: buffer 9 with size 4 gives 9, 9, 9,
        // 9.
        std::memset(destination, int(buffer), size_t(size));
    }
    void CopyComputeBufferCount(uint32_t source, uint32_t destination, uint32_t offset) override
    {
        compute.push_back("CopyComputeBufferCount" + Texts({source, destination, offset}));
    }
    void SetRandomWriteTargetTexture(int index, TextureID texture) override
    {
        compute.push_back("SetRandomWriteTargetTexture" + Texts({index, int64_t(texture)}));
    }
    void SetRandomWriteTargetBuffer(int index, uint32_t buffer) override
    {
        compute.push_back("SetRandomWriteTargetBuffer" + Texts({index, buffer}));
    }
    void ClearRandomWriteTargets() override { compute.push_back("ClearRandomWriteTargets()"); }
    intptr_t CreateComputeProgram(const uint8_t* code, size_t codeSize) override
    {
        compute.push_back("CreateComputeProgram(" + std::string(code, code + codeSize) + ")");
        // The handle depends on the code size alone: 3 bytes give 1003 on every device of this
        // class. A later dispatch therefore prints the same number whether the program was made
        // directly or through the client.
        return intptr_t(1000 + codeSize);
    }
    void DestroyComputeProgram(intptr_t& program) override
    {
        compute.push_back("DestroyComputeProgram" + Texts({program}));
        // The caller's handle is cleared after its value went into the text; the other order would
        // record 0.
        program = 0;
    }
    void CreateComputeConstantBuffers(int count, const uint32_t* sizes, intptr_t* buffers) override
    {
        std::vector<int64_t> values;
        for (int i = 0; i < count; ++i)
        {
            values.push_back(sizes[i]);
            // Handles follow from the sizes: 16 and 32 give 2016 and 2032. Two buffers of one size
            // would share a handle, so give them different sizes where the text has to tell them
            // apart.
            buffers[i] = intptr_t(2000 + sizes[i]);
        }
        compute.push_back("CreateComputeConstantBuffers" + Texts(values));
    }
    void DestroyComputeConstantBuffers(int count, intptr_t* buffers) override
    {
        // The handles are only written down here and not cleared, unlike in DestroyComputeProgram.
        // A test that wants zeroed handles must look at those that went through the client.
        compute.push_back("DestroyComputeConstantBuffers" + Texts(std::vector<int64_t>(buffers, buffers + count)));
    }
    void CreateComputeBuffer(uint32_t buffer, int count, int stride, uint32_t flags) override
    {
        compute.push_back("CreateComputeBuffer" + Texts({buffer, count, stride, flags}));
    }
    void DestroyComputeBuffer(uint32_t buffer) override { compute.push_back("DestroyComputeBuffer" + Texts({buffer})); }
    void UpdateComputeConstantBuffers(int count, const intptr_t* buffers, uint32_t dirtyMask, const uint8_t* data,
                                      size_t dataSize, const int32_t* sizes, const int32_t* offsets,
                                      const int32_t* bindSlots) override
    {
        // The text holds the mask, then four numbers per buffer, then the raw data. In
        // RunComputeOperations that is "(2, 2016, 2, 0, 3, 2032, 4, 2, 1)values": mask 2, then
        // handle, size, offset and slot of two buffers.
        std::vector<int64_t> values{dirtyMask};
        for (int i = 0; i < count; ++i)
            values.insert(values.end(), {buffers[i], sizes[i], offsets[i], bindSlots[i]});
        compute.push_back("UpdateComputeConstantBuffers" + Texts(values) + std::string(data, data + dataSize));
    }
    void UpdateComputeResources(int textureCount, const ComputeTextureBinding* textures, int samplerCount,
                                const int32_t* samplers, int bufferCount, const ComputeBufferBinding* buffers,
                                int outputCount, const ComputeOutputBinding* outputs) override
    {
        // The four counts get a group of their own before the flattened values, because the values
        // alone would not show where textures end and samplers begin. RunComputeOperations gives
        // "(1, 2, 1, 1)(44, 2, 5, 6, 8, 0, 9, 100, 1)".
        std::vector<int64_t> values;
        for (int i = 0; i < textureCount; ++i)
            values.insert(values.end(), {textures[i].texture, textures[i].unit});
        values.insert(values.end(), samplers, samplers + samplerCount);
        for (int i = 0; i < bufferCount; ++i)
            values.insert(values.end(), {int64_t(buffers[i].buffer), buffers[i].slot});
        for (int i = 0; i < outputCount; ++i)
            values.insert(values.end(), {int64_t(outputs[i].buffer), int64_t(outputs[i].counter), outputs[i].slot});
        compute.push_back("UpdateComputeResources" + Texts({textureCount, samplerCount, bufferCount, outputCount}) +
                          Texts(values));
    }
    void DispatchComputeProgram(intptr_t program, int x, int y, int z) override
    {
        compute.push_back("DispatchComputeProgram" + Texts({program, x, y, z}));
    }
    void DrawNullGeometryIndirect(GfxPrimitiveType topology, uint32_t buffer, uint32_t offset) override
    {
        compute.push_back("DrawNullGeometryIndirect" + Texts({int64_t(topology), buffer, offset}));
    }
    // Joins the numbers as "(1, 2, 12)"; an empty list gives "()". Arguments are widened to 64
    // bits so that handles, ids and signed values go through one function.
    static std::string Texts(const std::vector<int64_t>& values)
    {
        std::string text = "(";
        for (size_t i = 0; i < values.size(); ++i)
            text += (i > 0 ? ", " : "") + std::to_string(values[i]);
        return text + ")";
    }
    std::vector<std::string> compute;
    void EndStaticBatching(VBO& buffer, const Matrix4x4f& matrix, int transformType, uint32_t channelMask) override
    {
        RecordingGfxDevice::EndStaticBatching(buffer, matrix, transformType, channelMask);
        // Kept beside the call text, so a test can check by itself that the channel mask arrived.
        staticBatchMasks.push_back(channelMask);
    }
    std::vector<uint32_t> staticBatchMasks; // the channel mask of each EndStaticBatching

    // A context that can be lost: invalid until the device handles it.
    bool IsValidState() const override { return !invalid; }
    // Clearing the flag makes the context valid again, so one loss is handled once; the counter
    // shows whether the client passed the loss on at all.
    bool HandleInvalidState() override
    {
        ++handledInvalidStates;
        invalid = false;
        return true;
    }
    // A plain flag without a lock: when the client is threaded, let the render thread finish
    // before writing it from the test.
    bool invalid = false;
    int handledInvalidStates = 0;

    std::vector<uint8_t> uploaded;
    std::vector<Matrix4x4f> bones; // of the last UpdateSkinBonePoses
    // The first four floats of the vertex program's values of each SetShadersThreadable.
    std::vector<std::vector<float>> vertexValues;
    // What the device had received when the client destroyed it.
    static std::vector<std::string> s_CallsAtDestruction;
};
std::vector<std::string> DataKeepingDevice::s_CallsAtDestruction;

GfxDevice* MakeRecordingDevice() { return new DataKeepingDevice; }

// The parameter of the fixture. Forwarding passes calls straight to the real device on the
// caller's thread; threaded writes commands for a render thread.
enum class ClientMode
{
    kForwarding,
    kThreaded,
};

std::unique_ptr<GfxDeviceClient> MakeClient(ClientMode mode, uint32_t ringSize = 0)
{
    // Neither flag value used here asks for the bare back end, so the result is a client and the
    // static cast below holds. The back end itself comes from the installed factory, which must be
    // MakeRecordingDevice for RealOf to work.
    GfxDevice* device =
        CreateClientGfxDevice(kGfxRendererOpenGLES20, mode == ClientMode::kThreaded ? kClientGfxDeviceThreaded : 0,
                              ringSize);
    return std::unique_ptr<GfxDeviceClient>(static_cast<GfxDeviceClient*>(device));
}

// Valid only while the installed factory makes DataKeepingDevices and the client has a real
// device, which a remote client does not. When threaded, the render thread writes to this object,
// so call FinishRendering before reading its lists.
DataKeepingDevice& RealOf(GfxDeviceClient& client) { return static_cast<DataKeepingDevice&>(*client.GetRealDevice()); }

// What the real device behind the client has received once the render thread caught up.
std::vector<std::string> ReceivedCalls(GfxDeviceClient& client)
{
    // The wait may itself show up in the record as a last FinishRendering, which is removed so
    // that both modes compare equal. Only the last one goes: waits made earlier stay in the list
    // until ClearCalls.
    client.FinishRendering();
    std::vector<std::string> calls = RealOf(client).GetCallTexts();
    if (!calls.empty() && calls.back() == "FinishRendering()")
        calls.pop_back();
    return calls;
}

// Each TEST_P on this fixture runs once per client mode with a new client. Where the two modes are
// meant to differ, the tests branch on GetParam.
class GfxDeviceClientTest : public testing::TestWithParam<ClientMode>
{
protected:
    void SetUp() override
    {
        m_Client = MakeClient(GetParam());
        ASSERT_TRUE(m_Client);
        // Code that reaches for the process-wide device must find this client. A test that
        // replaces m_Client has to repeat this call, or the global would still point at the
        // deleted one.
        SetGfxDevice(m_Client.get());
    }
    // The client goes here, while the recording factory is still installed.
    void TearDown() override { m_Client.reset(); }

    // Declared before m_Client: the factory is in place before SetUp makes a device, and by
    // reverse destruction order it is put back only after the client is gone.
    ScopedInstall<GfxDeviceFactory> m_RecordingBackEnd{gGfxDeviceGLES20Factory, &MakeRecordingDevice};
    std::unique_ptr<GfxDeviceClient> m_Client;
};

// A sequence of device calls, run once on a recording device and once through the client.
struct CallCase
{
    const char* name;
    // Run twice, on two different devices, so it must keep no state between runs and must make and
    // delete its own objects.
    std::function<void(GfxDevice&)> run;
};

// Positions only, in stream 0.
VertexBufferData PositionLayout(const float* positions, uint32_t vertexCount)
{
    // The result points at the caller's positions and copies nothing, so the array must outlive
    // the use. A vertex is three floats, 12 bytes: 3 vertices make a dataSize of 36.
    VertexBufferData data;
    data.channels[kChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
    data.streams[0].channelMask = 1;
    data.streams[0].stride = 12;
    data.data = reinterpret_cast<const uint8_t*>(positions);
    data.dataSize = vertexCount * 12;
    data.vertexCount = vertexCount;
    return data;
}

Matrix4x4f Translation(float x)
{
    Matrix4x4f matrix;
    matrix.SetIdentity();
    // Element 12 is the x translation. Products of such matrices add their values, so the tests
    // can check combined matrices by plain sums, for example view 2 and projection 3 giving 5.
    matrix.m_Data[12] = x;
    return matrix;
}

const std::vector<CallCase>& CallCases()
{
    // Built once, at the first call. A case that makes numbered objects such as buffers, combiners
    // or surfaces should be the only one to do so: the client's device lives on through the cases,
    // while the direct run gets a new one for each.
    static const std::vector<CallCase> cases = {
        {"viewport and scissor",
         [](GfxDevice& d) {
             d.SetViewport(1, 2, 30, 40);
             d.SetScissorRect(3, 4, 5, 6);
             d.DisableScissor();
             const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
             d.Clear(kGfxClearAll, color, 0.5f, 3);
         }},
        {"state objects",
         [](GfxDevice& d) {
             GfxBlendState blend;
             blend.srcBlend = 5;
             // The record returned by the creation goes straight into the setter. Through the
             // client it is the client's own record, so the real device must be handed the real
             // object behind it.
             d.SetBlendState(d.CreateBlendState(blend), 0.25f);
             GfxDepthState depth;
             depth.depthFunc = kFuncAlways;
             d.SetDepthState(d.CreateDepthState(depth));
             GfxStencilState stencil;
             stencil.enabled = true;
             d.SetStencilState(d.CreateStencilState(stencil), 7);
             GfxRasterState raster;
             raster.depthBias = 2;
             d.SetRasterState(d.CreateRasterState(raster));
             d.SetWireframe(true);
             d.SetRenderFlag(true);
             d.SetUserBackfaceMode(true);
         }},
        {"transforms and lights",
         [](GfxDevice& d) {
             d.SetWorldMatrix(Translation(1));
             d.SetViewMatrix(Translation(2));
             d.SetProjectionMatrix(Translation(3));
             d.SetInverseScale(0.5f);
             d.SetNormalizationBackface(2, true);
             d.SetInvertProjectionMatrix(true);
             GfxVertexLight light;
             light.type = GfxVertexLight::kDirectional;
             d.SetLight(1, light);
             d.DisableLights(2);
             const float ambient[4] = {0.1f, 0.2f, 0.3f, 0.4f};
             d.SetAmbient(ambient);
         }},
        {"fixed-function material and fog",
         [](GfxDevice& d) {
             d.SetFixedFunctionLighting(true, false, 2);
             const float a[4] = {1, 0, 0, 1}, b[4] = {0, 1, 0, 1}, c[4] = {0, 0, 1, 1}, e[4] = {1, 1, 0, 1};
             d.SetMaterial(a, b, c, e, 8.0f);
             d.SetColor(c);
             GfxFogParams fog;
             fog.mode = kFogLinear;
             fog.start = 2.0f;
             fog.end = 9.0f;
             d.EnableFog(fog);
             d.DisableFog();
         }},
        {"textures",
         [](GfxDevice& d) {
             const std::vector<uint8_t> pixels(64, 9);
             // The 64 bytes are 4 x 4 texels of 4 bytes. The vector dies at the end of the lambda,
             // possibly before a render thread has read the command, so the client must have taken
             // the bytes by the time the call returns.
             d.UploadTexture2D(5, kTexDim2D, pixels.data(), int(pixels.size()), 4, 4, 4, 1, 1, 0, 0, 0);
             d.UploadTextureSubData2D(5, pixels.data(), 16, 0, 1, 1, 2, 2, 4, 0);
             d.UploadTextureCube(6, pixels.data(), 48, 8, 2, 4, 1, 0, 0);
             // Null data with size 0 must arrive as null, not as a pointer to an empty block.
             d.UploadTexture3D(7, nullptr, 0, 2, 2, 2, 4, 1, 0);
             d.SetTextureParams(5, kTexDim2D, 1, 0, 2, true, 0);
             d.SetTexture(kShaderFragment, 0, 1, 5, kTexDim2D, 0.5f);
             const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
             d.SetTextureTransform(0, kTexDim2D, 2, true, identity);
             d.SetTextureName(5, "mainTexture");
             // The empty name checks that a string of length zero survives the trip as well.
             d.SetTextureName(5, "");
             d.RegisterNativeTexture(5, 0x5150);
             d.DeleteTexture(5);
         }},
        {"combiners and material properties",
         [](GfxDevice& d) {
             Prismel::TextureStage stage;
             DeviceTextureCombiners* combiners = d.CreateTextureCombiners(1, &stage, nullptr, true, false);
             d.SetTextureCombiners(combiners, nullptr);
             d.DeleteTextureCombiners(combiners);
             // A block without records or values still has to arrive as one call.
             d.SetMaterialProperties(MaterialPropertyValues{});
             // Named records for the programs' parameters of the same names, with their values.
             const MaterialPropertyRecord records[2] = {{17, 1, 4, 0, 0, 1, 0}, {23, 1, 1, 0, 0, 1, 4}};
             const float named[5] = {0.5f, 0.25f, 1, 2, 3};
             MaterialPropertyValues withRecords;
             withRecords.properties = records;
             withRecords.propertyCount = 2;
             withRecords.propertyValues = named;
             withRecords.propertyValueCount = 5;
             d.SetMaterialProperties(withRecords);
         }},
        {"render surfaces",
         [](GfxDevice& d) {
             RenderSurfaceDesc desc;
             RenderSurfaceHandle color = d.CreateRenderColorSurface(3, 64, 32, desc);
             RenderSurfaceHandle depth = d.CreateRenderDepthSurface(3, 64, 32, desc);
             // One colour target is passed as an array of one. Both surfaces are now bound, which
             // matters for the destruction at the end of this case.
             d.SetRenderTargets(1, &color, depth, 0, 0);
             d.SetSurfaceFlags(color, 1, 3);
             d.ResolveColorSurface(color, color);
             d.DiscardContents(depth);
             RenderSurfaceHandle backDepth = d.GetBackBufferDepthSurface();
             d.DiscardContents(backDepth);
             d.GrabIntoRenderTexture(color, nullptr, 1, 2, 3, 4);
             RenderSurfaceHandle backBuffer = d.GetBackBufferColorSurface();
             // The targets go back to the back buffer first, so the two surfaces destroyed next
             // are no longer bound.
             d.SetRenderTargets(1, &backBuffer, d.GetBackBufferDepthSurface(), 0, 0);
             d.DestroyRenderSurface(color);
             d.DestroyRenderSurface(depth);
         }},
        {"frame with immediate geometry",
         [](GfxDevice& d) {
             d.BeginFrame();
             d.ImmediateBegin(kPrimitiveTriangles);
             d.ImmediateColor(1, 0, 0, 1);
             d.ImmediateNormal(0, 0, 1);
             d.ImmediateTexCoordAll(0.5f, 0.5f, 0);
             d.ImmediateTexCoord(1, 0.25f, 0.75f, 0);
             d.ImmediateVertex(0, 0, 0);
             d.ImmediateEnd();
             d.EndFrame();
             d.PresentFrame();
             d.BeginFrame();
             // The pixel is a local that the device writes to, so the result has to be in place
             // before the lambda returns, even when a render thread does the work.
             uint8_t pixel[4] = {};
             d.CaptureScreenshot(0, 0, 1, 1, pixel);
             d.EndFrame();
         }},
        {"vertex buffers",
         [](GfxDevice& d) {
             // Positions and indices are locals here too: whatever the client does not send at
             // once it must copy before the call returns.
             VBO* buffer = d.CreateVBO();
             buffer->SetStreamMode(0, kStreamModeDynamic);
             buffer->SetIndexDataDynamic(true);
             const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
             buffer->SetVertexData(PositionLayout(positions, 3));
             const uint16_t indices[3] = {0, 1, 2};
             buffer->SetIndexData(IndexBufferData{indices, 3, 1});
             ChannelAssignments channels;
             buffer->Draw(channels, 0, 3, kPrimitiveTriangles, 0, 3);
             const uint16_t custom[4] = {2, 1, 0, 2};
             // These indices are passed with the draw instead of being stored in the buffer, so
             // they travel with the command.
             buffer->DrawWithIndices(channels, custom, 4, kPrimitiveTriangles, 0, 3, 3);
             buffer->RenderThreadHook();
             buffer->RebuildBuffers();
             d.DeleteVBO(buffer);
         }},
        {"stats, events and options",
         [](GfxDevice& d) {
             d.SetDeviceOption(3);
             d.InvalidateState();
             d.IssueRenderEvent(12);
             d.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
             d.SetDisplayParameter(6);
             d.SetActiveDisplay(1);
             d.SetConstantBufferInfo(4, 64);
         }},
    };
    return cases;
}

TEST_P(GfxDeviceClientTest, RealDeviceReceivesTheCallsOfADirectRun)
{
    for (const CallCase& callCase : CallCases())
    {
        SCOPED_TRACE(callCase.name);
        // A new device for each case, so numbers in the direct texts start from 1.
        DataKeepingDevice direct;
        callCase.run(direct);
        // No wait is needed before clearing: the ReceivedCalls at the end of the previous round
        // let the render thread catch up, and nothing has been sent since.
        RealOf(*m_Client).ClearCalls();
        callCase.run(*m_Client);
        EXPECT_EQ(ReceivedCalls(*m_Client), direct.GetCallTexts());
    }
}

TEST_P(GfxDeviceClientTest, GettersAnswerFromTheClientsOwnCopy)
{
    GfxDeviceClient& client = *m_Client;
    // The whole test reads back without FinishRendering. The getters must answer from main-thread
    // state, or a threaded client would give values the render thread has not reached yet.
    client.SetViewport(1, 2, 3, 4);
    int rect[4] = {};
    client.GetViewport(rect);
    EXPECT_EQ(std::vector<int>(rect, rect + 4), (std::vector<int>{1, 2, 3, 4}));
    client.SetScissorRect(5, 6, 7, 8);
    EXPECT_TRUE(client.IsScissorEnabled());
    client.DisableScissor();
    EXPECT_FALSE(client.IsScissorEnabled());

    client.SetWorldMatrix(Translation(4));
    // The view is still identity, so the world-view matrix equals the world matrix, with 4 at the
    // translation.
    EXPECT_FLOAT_EQ(client.GetWorldViewMatrix().m_Data[12], 4.0f);
    client.SetViewMatrix(Translation(2));
    // The view resets the world matrix.
    EXPECT_FLOAT_EQ(client.GetWorldMatrix().m_Data[12], 0.0f);
    // With the world matrix reset to identity only the view's 2 is left; a stale world matrix
    // would give 4 + 2 = 6.
    EXPECT_FLOAT_EQ(client.GetWorldViewMatrix().m_Data[12], 2.0f);
    client.SetWireframe(true);
    EXPECT_TRUE(client.GetWireframe());
    client.SetRenderFlag(true);
    EXPECT_TRUE(client.GetRenderFlag());

    // Texture-coordinate generation modes 2 and 3 need positions, 1, 4 and 5 normals.
    const int modes[6] = {0, 1, 2, 3, 4, 5};
    // Unit n gets mode n, so the unit number doubles as the mode in the checks below.
    for (int unit = 0; unit < 6; ++unit)
        client.SetTextureTransform(unit, kTexDim2D, modes[unit], true, nullptr);
    for (int unit = 0; unit < 6; ++unit)
    {
        EXPECT_EQ(client.IsPositionRequiredForTexGen(unit), unit == 2 || unit == 3) << unit;
        EXPECT_EQ(client.IsNormalRequiredForTexGen(unit), unit == 1 || unit == 4 || unit == 5) << unit;
    }
    EXPECT_TRUE(client.IsPositionRequiredForTexGenAny());
    EXPECT_TRUE(client.IsNormalRequiredForTexGenAny());
    // Without positions asked for the position form is false; without normals the normal form.
    client.SetTextureTransform(2, kTexDim2D, 0, true, nullptr);
    // Units 2 and 3 were the only ones that needed positions. Unit 2 now has mode 0 and unit 3 has
    // mode 1, so no unit asks for positions, while 1, 3, 4 and 5 still ask for normals.
    client.SetTextureTransform(3, kTexDim2D, 1, true, nullptr);
    EXPECT_FALSE(client.IsPositionRequiredForTexGenAny());
    EXPECT_TRUE(client.IsNormalRequiredForTexGenAny());
    for (int unit = 0; unit < 6; ++unit)
        client.SetTextureTransform(unit, kTexDim2D, 0, true, nullptr);
    EXPECT_FALSE(client.IsNormalRequiredForTexGenAny());
}

// The client's mirrors of what it passes on: invalidating the state makes every matrix identity and the
// fog unset; the view-projection, the lights cleared from a slot on and the ambient colour are kept in
// the built-in values.
TEST_P(GfxDeviceClientTest, MirrorsFollowInvalidationViewLightsAndAmbient)
{
    GfxDeviceClient& client = *m_Client;
    client.SetProjectionMatrix(Translation(3));
    client.SetViewMatrix(Translation(2));
    // A reference into the client, not a copy: the checks further down read it again after more
    // calls and expect the new values.
    const BuiltinShaderParamValues& values = client.GetBuiltinParamValues();
    // The projection's 3 and the view's 2 add up to 5, so setting the view must have recomputed
    // the product.
    EXPECT_FLOAT_EQ(values.GetMatrixParam(kBuiltinMatrixViewProjection).m_Data[12], 5.0f);

    GfxVertexLight light;
    light.color[0] = light.color[1] = light.color[2] = light.color[3] = 1.0f;
    client.SetLight(1, light);
    client.SetLight(2, light);
    // The argument is the first slot to clear, not a count: slot 1 keeps its colour and slot 2
    // turns black.
    client.DisableLights(2);
    EXPECT_EQ(values.GetVectorParam(kBuiltinVectorLightColor0 + 1), Vector4f(1, 1, 1, 1));
    EXPECT_EQ(values.GetVectorParam(kBuiltinVectorLightColor0 + 2), Vector4f(0, 0, 0, 0));
    const float ambient[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    client.SetAmbient(ambient);
    EXPECT_EQ(values.GetVectorParam(kBuiltinVectorLightModelAmbient), Vector4f(0.1f, 0.2f, 0.3f, 0.4f));

    // Set after the view, because setting the view would have reset it.
    client.SetWorldMatrix(Translation(4));
    GfxFogParams fog;
    fog.mode = kFogLinear;
    fog.start = 2.0f;
    client.EnableFog(fog);
    // World 4 and view 2 give 6; this also shows that the matrices are not identity before the
    // invalidation is checked.
    EXPECT_FLOAT_EQ(client.GetWorldViewMatrix().m_Data[12], 6.0f);
    client.InvalidateState();
    // The addresses are taken from getters that return references, so the loop looks at the
    // client's own matrices. The view-projection value is included because it is kept apart, in
    // the built-in values.
    for (const Matrix4x4f* matrix : {&client.GetWorldMatrix(), &client.GetViewMatrix(), &client.GetProjectionMatrix(),
                                     &client.GetDeviceProjectionMatrix(), &client.GetWorldViewMatrix(),
                                     &values.GetMatrixParam(kBuiltinMatrixViewProjection)})
        EXPECT_TRUE(matrix->IsIdentity(1e-6f));
    EXPECT_EQ(client.GetFogParams().mode, kFogUnknown);
    EXPECT_EQ(client.GetFogParams().start, -1.0f);
    EXPECT_EQ(client.GetFogParams().density, -1.0f);
}

// A lost context: the client's buffers learn that theirs are gone, the render textures release their
// surfaces, and the real device handles the loss; a valid context is left alone.
TEST_P(GfxDeviceClientTest, HandlingALostContextReleasesBuffersAndRenderTextures)
{
    static int released = 0;
    // The counter is static so that the hook below needs no capture. The test runs once per mode
    // in the same process, so it must start from zero again.
    released = 0;
    ScopedInstall<GfxResourceRecreation> counting{gReleaseAllRenderTextures, [] { ++released; }};
    GfxDeviceClient& client = *m_Client;
    VBO* buffer = client.CreateVBO();
    // The context is valid here: the call reports success and neither releases render textures nor
    // marks buffers as lost.
    EXPECT_TRUE(client.HandleInvalidState());
    EXPECT_EQ(released, 0);
    EXPECT_FALSE(buffer->HasLostVertexBuffer());

    // The render thread has to be idle before this thread writes the flag of the real device.
    client.FinishRendering();
    RealOf(client).invalid = true;
    client.BeginFrame();
    EXPECT_TRUE(client.HandleInvalidState());
    EXPECT_EQ(released, 1);
    // Threaded, the proxy answers from its own flags; not threaded, the real buffer answers.
    const bool threaded = GetParam() == ClientMode::kThreaded;
    EXPECT_EQ(buffer->HasLostVertexBuffer(), threaded);
    EXPECT_EQ(buffer->HasLostIndexBuffer(), threaded);
    // One loss, one call on the real device; the earlier call with a valid context must not have
    // been counted.
    EXPECT_EQ(RealOf(client).handledInvalidStates, 1);
    client.EndFrame();
    client.DeleteVBO(buffer);
}

// Deleting the device buffers of a threaded proxy loses its vertex data only when a stream is dynamic.
TEST(ThreadedVBOTest, DeletingDeviceBuffersLosesDynamicVertexData)
{
    // Without the fixture the factory is installed by hand. It stands before the client, so the
    // client is destroyed first.
    ScopedInstall<GfxDeviceFactory> backEnd{gGfxDeviceGLES20Factory, &MakeRecordingDevice};
    std::unique_ptr<GfxDeviceClient> client = MakeClient(ClientMode::kThreaded);
    ASSERT_TRUE(client);
    VBO* buffer = client->CreateVBO();
    buffer->DeleteDeviceBuffers();
    // No stream is dynamic yet, so the proxy does not ask its owner for the data again.
    EXPECT_FALSE(buffer->HasLostVertexBuffer());
    buffer->SetStreamMode(1, 2);
    buffer->DeleteDeviceBuffers();
    EXPECT_TRUE(buffer->HasLostVertexBuffer());
    // The index data was not made dynamic, so its own flag stays clear: the two losses are tracked
    // apart.
    EXPECT_FALSE(buffer->HasLostIndexBuffer());
    client->DeleteVBO(buffer);
}

// Combiners are refused for more stages than the device has units, and for a stage whose texture is a
// volume texture while the device samples none; otherwise they are made.
TEST_P(GfxDeviceClientTest, CombinersOfTooManyStagesOrOfAVolumeTextureWithoutVolumesAreRefused)
{
    // The capabilities are global to the process and restored only at the last line. The checks
    // between are EXPECTs for that reason: an ASSERT would leave early and hand the changed values
    // to the next test.
    const GraphicsCaps saved = gGraphicsCaps;
    const FastPropertyName volume("_RefusedVolumeTex");
    Prismel::PropertySheet sheet;
    Prismel::PropertySheet::TexEnvEntry& entry = sheet.GetOrCreateTexEnv(volume);
    entry.texEnv->SetTexture(TextureID(5), kTexDimCode3D, nullptr, nullptr);
    Prismel::TextureStage stage;
    stage.textureProperty = volume.GetId();
    for (const bool volumes : {false, true})
    {
        gGraphicsCaps.has3DTexture = volumes;
        DeviceTextureCombiners* combiners = m_Client->CreateTextureCombiners(1, &stage, &sheet, false, false);
        EXPECT_EQ(combiners != nullptr, volumes);
        // In the round without volume textures the handle is null, so this also checks that
        // deleting nothing is accepted.
        m_Client->DeleteTextureCombiners(combiners);
    }
    // One stage more than there are units. The stages name no texture and volume textures are
    // allowed by now, so the number of stages is the sole ground for refusal.
    const std::vector<Prismel::TextureStage> stages(size_t(gGraphicsCaps.maxTextureUnits) + 1);
    EXPECT_EQ(m_Client->CreateTextureCombiners(int(stages.size()), stages.data(), nullptr, false, false), nullptr);
    gGraphicsCaps = saved;
}

// Each stage reaches the real device as the binding and the constant colour the sheet gives it on the
// main thread: its texture, and its colour property or per component its constant or float property.
TEST_P(GfxDeviceClientTest, CombinerStagesArriveAsTheSheetsBindingsAndColours)
{
    const FastPropertyName texture("_CombinedTex"), color("_CombinedColor"), alpha("_CombinedAlpha");
    Prismel::PropertySheet sheet;
    sheet.GetOrCreateTexEnv(texture).texEnv->SetTexture(TextureID(5), kTexDimCode2D, nullptr, nullptr);
    sheet.SetVector(color, Vector4f(0.25f, 0.5f, 0.75f, 1.0f));
    sheet.SetFloat(alpha, 0.125f);
    // Stage 0 takes its whole colour from a vector property. Stage 1 mixes: x, y and z are the
    // literals 1, 2, 3, and w is read from the float property, so its 0 is replaced by 0.125.
    Prismel::TextureStage stages[2];
    stages[0].textureProperty = texture.GetId();
    stages[0].constantColor = Prismel::VectorVal::Reference(color.GetId());
    stages[1].constantColor = Prismel::VectorVal::Literal(1, 2, 3, 0);
    stages[1].constantColor.w = Prismel::FloatVal::Reference(alpha.GetId());

    DeviceTextureCombiners* combiners = m_Client->CreateTextureCombiners(2, stages, &sheet, false, true);
    ASSERT_NE(combiners, nullptr);
    // Called for its wait: the creation has to be finished before the record is cleared, so that
    // one call is left to compare.
    ReceivedCalls(*m_Client);
    RealOf(*m_Client).ClearCalls();
    m_Client->SetTextureCombiners(combiners, &sheet);
    const std::vector<std::string> calls = ReceivedCalls(*m_Client);
    ASSERT_EQ(calls.size(), 1u);
    // The second stage names no texture: the default binding the sheet gives it.
    Prismel::TextureBinding none;
    // The expected values of the stage without a texture come from the helper itself, so the test
    // does not depend on which default texture is in use.
    Prismel::PrepareStageBinding(stages[1], &sheet, none);
    // The flags word is the dimension code joined with 0x100, the flag for an identity matrix. The
    // four numbers after it are the colour property.
    const std::string stage0 = "[5, " + std::to_string(kTexDimCode2D | 0x100) + ", 0.25, 0.5, 0.75, 1]";
    const std::string stage1 = "[" + std::to_string(none.texture) + ", " + std::to_string(none.flags) + ", 1, 2, 3, 0.125]";
    EXPECT_EQ(calls[0], "SetTextureCombinersThreadable(combiners1, " + stage0 + ", " + stage1 + ")");
    m_Client->DeleteTextureCombiners(combiners);
    // The delete takes the handle by reference and clears it, so it cannot be used again by
    // accident.
    EXPECT_EQ(combiners, nullptr);
}

// A recorded stage whose texture comes from the global sheet is patched: each play binds the global
// texture of that time. A stage whose texture is found nowhere cannot be patched and fails the recording,
// as does making combiners.
TEST_P(GfxDeviceClientTest, RecordedCombinersFollowTheGlobalTextureOrFailTheRecording)
{
    Prismel::InitializeGlobalState();
    const FastPropertyName global("_CombinedGlobalTex"), nowhere("_CombinedNowhereTex");
    // Kept as a reference because the test changes the texture of this same environment after the
    // recording.
    Prismel::TexEnv& environment = *Prismel::GetGlobalProperties().GetOrCreateTexEnv(global).texEnv;
    environment.SetTexture(TextureID(7), kTexDimCode2D, nullptr, nullptr);
    Prismel::TextureStage stage;
    stage.textureProperty = global.GetId();
    // The material's own sheet stays empty, so the stage's texture can be found in the global
    // sheet alone. A value from the own sheet would be fixed at recording and not be patched.
    Prismel::PropertySheet own;
    GfxDeviceClient& client = *m_Client;
    DeviceTextureCombiners* combiners = client.CreateTextureCombiners(1, &stage, &own, false, false);
    ASSERT_NE(combiners, nullptr);

    ASSERT_TRUE(client.BeginRecording());
    client.SetTextureCombiners(combiners, &own);
    ThreadedDisplayList* list = nullptr;
    ASSERT_TRUE(client.EndRecording(&list));
    // EndRecording has already played the list once with texture 7. Changing the texture and
    // clearing the record means that an 8 below can only come from a patch at replay time.
    environment.SetTexture(TextureID(8), kTexDimCode2D, nullptr, nullptr);
    ReceivedCalls(client);
    RealOf(client).ClearCalls();
    list->Call(client);
    // Released while the replay may still be waiting in the ring; the check below needs the list's
    // commands to live until they have run.
    list->Release();
    std::vector<std::string> calls = ReceivedCalls(client);
    ASSERT_EQ(calls.size(), 1u);
    // A find from the back limited to position 0 is a test for a prefix. The text is compared up
    // to the texture number, since flags and colour do not matter here.
    EXPECT_EQ(calls[0].rfind("SetTextureCombinersThreadable(combiners1, [8, ", 0), 0u) << calls[0];

    Prismel::TextureStage lost;
    lost.textureProperty = nowhere.GetId();
    DeviceTextureCombiners* unfound = client.CreateTextureCombiners(1, &lost, &own, false, false);
    ASSERT_NE(unfound, nullptr);
    ASSERT_TRUE(client.BeginRecording());
    // Making the combiners worked although the texture exists nowhere; it is setting them inside a
    // recording that spoils the list, because there is no environment a patch could read later.
    client.SetTextureCombiners(unfound, &own);
    EXPECT_FALSE(client.EndRecording(&list));
    // A failed recording must be closed completely, so a new one can begin at once.
    ASSERT_TRUE(client.BeginRecording());
    DeviceTextureCombiners* made = client.CreateTextureCombiners(1, &stage, &own, false, false);
    // The creation itself succeeds inside the recording and the handle is usable; only the list is
    // given up.
    EXPECT_NE(made, nullptr);
    EXPECT_FALSE(client.EndRecording(&list));
    client.DeleteTextureCombiners(made);
    client.DeleteTextureCombiners(unfound);
    client.DeleteTextureCombiners(combiners);
    client.FinishRendering();
}

TEST_P(GfxDeviceClientTest, EqualStateDescriptionsGiveOneRecordAndOneRealObject)
{
    GfxRasterState first;
    first.depthBias = 3;
    GfxRasterState second = first;
    DeviceRasterState* a = m_Client->CreateRasterState(first);
    DeviceRasterState* b = m_Client->CreateRasterState(second);
    // Equal content gives the same pointer, so callers may compare state records by address. The
    // second description is a copy at another address, which rules out a lookup by pointer.
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->sourceState.depthBias, 3);
    GfxBlendState blend;
    EXPECT_EQ(m_Client->CreateBlendState(blend), m_Client->CreateBlendState(blend));
    m_Client->FinishRendering();
    // Two requests for each kind, one creation on the real device. The counts are read after the
    // wait, since the creations may have been queued.
    EXPECT_EQ(RealOf(*m_Client).CountCalls("CreateRasterState"), 1);
    EXPECT_EQ(RealOf(*m_Client).CountCalls("CreateBlendState"), 1);
}

TEST_P(GfxDeviceClientTest, DepthTargetOfAnotherSizeIsReportedAndSetAllTheSame)
{
    ConsoleCapture console;
    RenderSurfaceDesc desc;
    RenderSurfaceHandle color = m_Client->CreateRenderColorSurface(1, 512, 512, desc);
    RenderSurfaceHandle depth = m_Client->CreateRenderDepthSurface(1, 256, 256, desc);
    // With no colour surface there is nothing to compare the depth surface with, so no report is
    // made.
    m_Client->SetRenderTargets(0, nullptr, depth, 0, 0);
    EXPECT_EQ(console.CountReports("Dimensions of color surface does not match dimensions of depth surface"), 0);
    // 512 x 512 against 256 x 256 is reported once, but the targets are set anyway: the getters
    // and the real device's last call below both show the new pair.
    m_Client->SetRenderTargets(1, &color, depth, 0, 0);
    EXPECT_EQ(console.CountReports("Dimensions of color surface does not match dimensions of depth surface"), 1);
    EXPECT_EQ(m_Client->GetActiveRenderColorSurface(0), color);
    EXPECT_EQ(m_Client->GetActiveRenderDepthSurface(), depth);
    EXPECT_EQ(ReceivedCalls(*m_Client).back(), "SetRenderTargets(1, surface1, surface2, 0, 0)");
    m_Client->DestroyRenderSurface(color);
    m_Client->DestroyRenderSurface(depth);
    EXPECT_EQ(color, nullptr);
}

// Usage marks of the surface proxies through a frame: each step and the marks of colour surfaces A, B
// and C (C has B's texture), depth surface D and the two back-buffer proxies after it.
TEST_P(GfxDeviceClientTest, SurfaceUsageMarksFollowTheFrame)
{
    RenderSurfaceDesc desc;
    RenderSurfaceHandle a = m_Client->CreateRenderColorSurface(1, 64, 64, desc);
    RenderSurfaceHandle b = m_Client->CreateRenderColorSurface(2, 64, 64, desc);
    RenderSurfaceHandle c = m_Client->CreateRenderColorSurface(2, 64, 64, desc);
    RenderSurfaceHandle d = m_Client->CreateRenderDepthSurface(3, 64, 64, desc);
    const RenderSurfaceHandle backColor = m_Client->GetBackBufferColorSurface();
    const RenderSurfaceHandle backDepth = m_Client->GetBackBufferDepthSurface();
    const float black[4] = {0, 0, 0, 1};
    GfxDevice& device = *m_Client;
    // The colour surface comes by value, so its address can serve as the array of one that the
    // call wants.
    const auto targets = [&device](RenderSurfaceHandle color, RenderSurfaceHandle depth) {
        device.SetRenderTargets(1, &color, depth, 0, 0);
    };
    struct Step
    {
        const char* name;
        std::function<void()> run;
        // As the steps show: 0 is unmarked, 1 cleared, 2 drawn into, and 3 bound no longer after
        // having been cleared or drawn into.
        int32_t marks[6]; // A, B, C, D, back colour, back depth
    };
    // The rows build on each other: each one holds the marks after its step, given the steps
    // before it. An inserted or moved step changes the rows below. D, for instance, goes 1, 2,
    // back to 1 by a depth clear, then 3 when it is unbound.
    const Step steps[] = {
        {"clear and draw before timing", [&] { targets(a, d); device.Clear(kGfxClearAll, black, 1, 0);
                                                device.BeforeDrawCall(); }, {0, 0, 0, 0, 0, 0}},
        {"timing starts", [&] { device.BeginFrameStats(); }, {0, 0, 0, 0, 0, 0}},
        {"colour clear", [&] { device.Clear(kGfxClearColor, black, 1, 0); }, {1, 0, 0, 0, 0, 0}},
        {"stencil clear", [&] { device.Clear(kGfxClearStencil, black, 1, 0); }, {1, 0, 0, 1, 0, 0}},
        {"draw", [&] { device.BeforeDrawCall(); }, {2, 0, 0, 2, 0, 0}},
        {"other colour, same depth", [&] { targets(b, d); }, {3, 0, 0, 2, 0, 0}},
        {"depth clear", [&] { device.Clear(kGfxClearDepth, black, 1, 0); }, {3, 0, 0, 1, 0, 0}},
        {"colour clear of B", [&] { device.Clear(kGfxClearColor, black, 1, 0); }, {3, 1, 0, 1, 0, 0}},
        {"same texture, no depth", [&] { targets(c, nullptr); }, {3, 1, 0, 3, 0, 0}},
        {"immediate draw", [&] { device.ImmediateBegin(kPrimitiveTriangles); device.ImmediateEnd(); },
         {3, 1, 2, 3, 0, 0}},
        {"discard A", [&] { device.DiscardContents(a); }, {0, 1, 2, 3, 0, 0}},
        {"reset active marks", [&] { device.ResetActiveSurfaceMarks(); }, {0, 1, 0, 3, 0, 0}},
        {"reset B", [&] { device.ResetSurfaceMark(b); }, {0, 0, 0, 3, 0, 0}},
        {"unmarked surfaces are not left", [&] { targets(a, nullptr); targets(b, d); }, {0, 0, 0, 3, 0, 0}},
        {"back buffer drawn", [&] { targets(backColor, backDepth); device.Clear(kGfxClearAll, black, 1, 0);
                                    device.BeforeDrawCall(); }, {0, 0, 0, 3, 2, 2}},
        {"present", [&] { device.PresentFrame(); }, {0, 0, 0, 3, 0, 0}},
        {"next frame's timing", [&] { device.BeforeDrawCall(); device.BeginFrameStats(); }, {0, 0, 0, 3, 0, 0}},
        {"timing ended", [&] { device.EndFrameStats(); device.Clear(kGfxClearAll, black, 1, 0);
                               device.BeforeDrawCall(); targets(a, d); }, {0, 0, 0, 3, 0, 0}},
    };
    // The order matches the columns of marks. The handles are copies, taken while the surfaces
    // exist, and are not used after the destruction below.
    const RenderSurfaceHandle surfaces[6] = {a, b, c, d, backColor, backDepth};
    for (const Step& step : steps)
    {
        step.run();
        // The marks are read without waiting for the render thread, because they are kept by the
        // main thread on the client's proxies.
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(ToClientSurface(surfaces[i])->usageMark, step.marks[i]) << step.name << ", surface " << i;
    }
    // The last step left A and D bound, so the back buffer is bound before they are destroyed.
    targets(backColor, backDepth);
    for (RenderSurfaceHandle* surface : {&a, &b, &c, &d})
        m_Client->DestroyRenderSurface(*surface);
}

TEST_P(GfxDeviceClientTest, CPUFences)
{
    ConsoleCapture console;
    GfxDeviceClient& client = *m_Client;
    // Without a render thread there is nothing to wait for: fences are 0, and waiting on any
    // number returns without a report.
    if (GetParam() == ClientMode::kForwarding)
    {
        EXPECT_EQ(client.InsertCPUFence(), 0u);
        EXPECT_EQ(client.GetNextCPUFence(), 0u);
        client.WaitOnCPUFence(5);
        EXPECT_FALSE(console.HasReport("CPU fence is invalid or very old!"));
        return;
    }
    // The next fence has not been inserted yet, so waiting for it could never end; the client must
    // report it and return.
    client.WaitOnCPUFence(client.GetNextCPUFence());
    EXPECT_TRUE(console.HasReport("CPU fence is invalid or very old!"));
    const uint32_t fence = client.InsertCPUFence();
    // Fences count from 1, which leaves 0 free for the forwarding client's answer. The rejected
    // wait above must not have used up a number.
    EXPECT_EQ(fence, 1u);
    client.WaitOnCPUFence(fence);
    // After the wait the worker's counter must have reached the fence; it may be higher in
    // general, hence the comparison by at least.
    EXPECT_GE(client.GetWorker()->GetCompletedFences(), fence);
    client.WaitOnCPUFence(fence); // already passed: returns at once
}

TEST_P(GfxDeviceClientTest, MainThreadTakesTheDeviceAndGivesItBack)
{
    GfxDeviceClient& client = *m_Client;
    client.SetViewport(0, 0, 1, 1);
    client.BindContextToThread();
    // Binding nests: two binds need two unbinds before the render thread gets the device back.
    client.BindContextToThread();
    EXPECT_FALSE(client.IsSerializing());
    // Direct calls while the main thread holds the device: seen at once.
    client.SetViewport(0, 0, 2, 2);
    // Read without a wait: while the main thread holds the device, a call must have reached it
    // when it returns. The viewport queued before the binding must have run earlier, or it would
    // now be the last one.
    EXPECT_EQ(RealOf(client).LastArguments("SetViewport"), "0, 0, 2, 2");
    client.UnbindContextFromThread();
    // One of two binds is undone, so calls still go directly to the device.
    EXPECT_FALSE(client.IsSerializing());
    client.UnbindContextFromThread();
    EXPECT_EQ(client.IsSerializing(), GetParam() == ClientMode::kThreaded);
    client.SetViewport(0, 0, 3, 3);
    EXPECT_EQ(ReceivedCalls(client).back(), "SetViewport(0, 0, 3, 3)");
}

TEST_P(GfxDeviceClientTest, ThreadedBufferKeepsOnlyStreamsCallersMayRewrite)
{
    GfxDeviceClient& client = *m_Client;
    VBO* buffer = client.CreateVBO();
    const float positions[6] = {0, 0, 0, 1, 1, 1};
    // Two vertices of 12 bytes: 24 bytes, which still point at the local array.
    const VertexBufferData data = PositionLayout(positions, 2);
    buffer->SetVertexData(data);
    VertexStreamMapping mapping;
    if (GetParam() == ClientMode::kThreaded)
    {
        EXPECT_FALSE(buffer->MapVertexStream(mapping, 0)); // static: no copy on the main thread
        buffer->SetStreamMode(0, kStreamModeKeepCopy);
        // Setting the same mode twice must be harmless, and the copy is made by the SetVertexData
        // that follows, not by the change of mode.
        buffer->SetStreamMode(0, kStreamModeKeepCopy); // redundant: nothing more is sent
        buffer->SetVertexData(data);
        auto& threaded = *static_cast<ThreadedVBO*>(buffer);
        // 24 rounds up to 32 on a 16-byte boundary, and 16 spare bytes make 48.
        EXPECT_EQ(threaded.GetCPUCopySize(), 48) << "24 bytes on a 16-byte boundary, 16 spare";
        ASSERT_TRUE(buffer->MapVertexStream(mapping, 0));
        // The mapping gives the address of the proxy's own copy, so callers write without waiting
        // for the render thread.
        EXPECT_EQ(mapping.address, threaded.GetStreamPointer(0));
        EXPECT_EQ(mapping.stride, 12u);
        EXPECT_EQ(mapping.vertexCount, 2u);
        EXPECT_TRUE(static_cast<ThreadedVBO*>(buffer)->IsStreamMapped(0));
        // The write changes the main thread's copy alone. The real buffer refuses the mapping
        // below, so the bytes it holds must still be the original ones at the end.
        static_cast<float*>(mapping.address)[0] = 5.0f;
        ConsoleCapture console;
        // Unmapping is what sends the rewritten stream on; the mapped state on the main thread
        // ends at once, before the render thread has done its part.
        buffer->UnmapVertexStream(0);
        EXPECT_FALSE(static_cast<ThreadedVBO*>(buffer)->IsStreamMapped(0));
        client.FinishRendering();
        // The recording buffer has no stream to map: the render thread says so and goes on.
        EXPECT_TRUE(console.HasReport("Failed to map vertex stream!"));
        threaded.SetDiscardCPUCopy(true);
        // The new data replaces the old copy, and with the discard option on none is kept: the
        // size falls from 48 to 0 although the stream mode still asks for one.
        buffer->SetVertexData(data);
        EXPECT_EQ(threaded.GetCPUCopySize(), 0);
        EXPECT_FALSE(buffer->MapVertexStream(mapping, 0)) << "a discarded copy maps nothing";
        threaded.SetDiscardCPUCopy(false);
    }
    else
    {
        EXPECT_FALSE(buffer->MapVertexStream(mapping, 0)); // the recording buffer's own answer
    }
    // Recording buffers are numbered from 1, and this is the first one of this client. The lookup
    // works here because the wait in the threaded branch has let the creation run, and a forwarded
    // creation ran at once.
    const auto* real = RealOf(client).GetRecordingVBO(1);
    ASSERT_NE(real, nullptr);
    client.FinishRendering();
    // Whole-buffer comparison: whichever way the data took, the real buffer ends up with the
    // caller's 24 bytes.
    EXPECT_EQ(real->vertexBytes, std::vector<uint8_t>(data.data, data.data + data.dataSize));
    // After a lost device a threaded proxy asks its owner for the data again; nothing reaches the real
    // buffer. Not threaded, the real buffer answers (the recording buffer never loses its data).
    const bool ownFlags = GetParam() == ClientMode::kThreaded;
    // Both flags are set by this one call. The SetVertexData further down clears the vertex flag
    // alone, so the index data is still reported as missing.
    buffer->ForgetDeviceBuffers();
    EXPECT_EQ(buffer->HasLostVertexBuffer(), ownFlags);
    EXPECT_EQ(buffer->HasLostIndexBuffer(), ownFlags);
    buffer->SetVertexData(data);
    EXPECT_FALSE(buffer->HasLostVertexBuffer());
    EXPECT_EQ(buffer->HasLostIndexBuffer(), ownFlags);
    client.FinishRendering();
    // The loss is a matter between the proxy and its owner; a call on the real buffer would touch
    // device objects that no longer exist.
    EXPECT_EQ(RealOf(client).CountCalls("VBO.ForgetDeviceBuffers"), 0);
    client.DeleteVBO(buffer);
    client.FinishRendering();
    // The number is unknown once the buffer is deleted, which shows that the delete reached the
    // real device.
    EXPECT_EQ(RealOf(client).GetRecordingVBO(1), nullptr);
}

TEST_P(GfxDeviceClientTest, DynamicChunksSendOnlyWhatCanBeDrawn)
{
    GfxDeviceClient& client = *m_Client;
    if (GetParam() != ClientMode::kThreaded)
        GTEST_SKIP() << "only the threaded client has its own dynamic buffer";
    DynamicVBO& buffer = client.GetDynamicVBO();
    ChannelAssignments channels;
    void* vertices = nullptr;
    void* indices = nullptr;
    // One bit per channel; with positions alone a vertex takes 12 bytes.
    const uint32_t positionOnly = 1u << kChannelVertex;

    // No vertices: nothing sent, nothing drawn.
    ASSERT_TRUE(buffer.BeginChunk(positionOnly, 4, 0, DynamicVBO::kChunkQuads, &vertices, nullptr));
    // Room for four vertices was asked for and none was used. The chunk still has to be ended, and
    // the draw after it must cope with an empty chunk.
    buffer.EndChunk(0, 0);
    buffer.DrawChunk(channels);
    // Indexed chunk ended without indices: the same.
    ASSERT_TRUE(buffer.BeginChunk(positionOnly, 3, 3, 0, &vertices, &indices));
    // Three vertices but no indices: an indexed chunk is drawn through its indices, so there is
    // nothing to draw.
    buffer.EndChunk(3, 0);
    buffer.DrawChunk(channels);
    EXPECT_TRUE(ReceivedCalls(client).empty());
    RealOf(client).ClearCalls();

    // A chunk begun without indices goes with its vertices alone; drawn twice, two draws.
    ASSERT_TRUE(buffer.BeginChunk(positionOnly, 4, 0, DynamicVBO::kChunkQuads, &vertices, nullptr));
    float* positions = static_cast<float*>(vertices);
    // Writes 1 to 12 into four vertices of three floats. Distinct values let the last float show
    // that the whole chunk arrived.
    std::iota(positions, positions + 12, 1.0f);
    buffer.EndChunk(4, 0);
    buffer.DrawChunk(channels);
    buffer.DrawChunk(channels);
    // One begin and one end but two draws: the vertices are sent once and used twice. The texts
    // show four vertices and no indices throughout.
    EXPECT_EQ(ReceivedCalls(client),
              (std::vector<std::string>{"DynamicVBO.BeginChunk(1, 4, 0, 2)", "DynamicVBO.EndChunk(4, 0)",
                                        "DynamicVBO.DrawChunk(4, 0, 2)", "DynamicVBO.DrawChunk(4, 0, 2)"}));
    const std::vector<uint8_t>& sent = RealOf(client).GetChunkVertices();
    // Four vertices of 12 bytes; the float at index 11 is then the last one, 12.
    ASSERT_EQ(sent.size(), 48u);
    EXPECT_EQ(reinterpret_cast<const float*>(sent.data())[11], 12.0f);
}

// Data above half the ring travels in chunks while the render thread reads; at half it goes inline.
// Small rings take smaller chunks.
TEST_P(GfxDeviceClientTest, TextureDataArrivesByteExactAroundHalfTheRing)
{
    for (const uint32_t ring : {64u * 1024u, 4096u, 1024u})
    {
        // The old client goes first, so two clients with their render threads do not exist side by
        // side.
        m_Client.reset();
        m_Client = MakeClient(GetParam(), ring);
        ASSERT_TRUE(m_Client);
        SetGfxDevice(m_Client.get());
        // The sizes stand on both sides of the limit and beyond the ring. For a ring of 4096 they
        // are 2048, 2049, 4096 and 20483; the last is over five times the ring and no multiple of
        // 4.
        for (const uint32_t size : {ring / 2, ring / 2 + 1, ring, 5 * ring + 3})
        {
            std::vector<uint8_t> data(size);
            // Neighbouring bytes differ, and adding the size shifts the pattern: size 2048 starts
            // with 0 and 2049 with 1. Bytes left from the upload before cannot pass for the new
            // ones.
            for (uint32_t i = 0; i < size; ++i)
                data[i] = uint8_t(i * 7 + size);
            // Width and height do not fit the byte count on purpose; the recording device goes by
            // dataSize alone.
            m_Client->UploadTexture2D(1, kTexDim2D, data.data(), int(size), 1, 1, 4, 1, 0, 0, 0, 0);
            m_Client->FinishRendering();
            EXPECT_EQ(RealOf(*m_Client).uploaded, data) << "ring " << ring << ", size " << size;
        }
    }
}

TEST_P(GfxDeviceClientTest, ShutdownExecutesEverythingWrittenBefore)
{
    constexpr uint32_t kRing = 16 * 1024;
    m_Client.reset();
    m_Client = MakeClient(GetParam(), kRing);
    SetGfxDevice(m_Client.get());
    // Three times the ring, so this data cannot be waiting in the ring in one piece and must be
    // passed on in chunks.
    const std::vector<uint8_t> texture(3 * kRing, 1);
    for (int i = 0; i < 2000; ++i)
    {
        m_Client->SetViewport(0, 0, i, i);
        // True for i = 0, 500, 1000 and 1500: four large uploads among the small commands.
        if (i % 500 == 0)
            m_Client->UploadTexture2D(1, kTexDim2D, texture.data(), int(texture.size()), 1, 1, 4, 1, 0, 0, 0, 0);
        VBO* buffer = m_Client->CreateVBO();
        m_Client->DeleteVBO(buffer);
    }
    m_Client.reset(); // no wait before: the commands are still in flight
    // The device died with the client, so its record is read from the static that its destructor
    // filled.
    const std::vector<std::string>& calls = DataKeepingDevice::s_CallsAtDestruction;
    ASSERT_FALSE(calls.empty());
    int viewports = 0;
    for (const std::string& call : calls)
        viewports += call.rfind("SetViewport(", 0) == 0 ? 1 : 0;
    EXPECT_EQ(viewports, 2000);
    // Buffers are numbered from 1 in order of creation, so the last delete of the loop names 2000.
    // It must also be the last call of all, which shows that the end of the stream was executed
    // and the order kept.
    EXPECT_EQ(calls.back(), "DeleteVBO(2000)");
}

TEST_P(GfxDeviceClientTest, DisplayListReplaysWithCurrentGlobalValues)
{
    Prismel::InitializeGlobalState();
    const FastPropertyName tint("_ThreadedTestTint");
    // The tint lives in the global sheet and the other property in the material's own sheet; the
    // test turns on this difference in origin.
    Prismel::GetGlobalProperties().SetVector(tint, Vector4f(0.5f, 0.25f, 0.125f, 1.0f));
    Prismel::PropertySheet own;
    const FastPropertyName fixed("_ThreadedTestFixed");
    own.SetFloat(fixed, 3.0f);

    GfxDeviceClient& client = *m_Client;
    ASSERT_TRUE(client.BeginRecording());
    EXPECT_TRUE(client.IsRecording());
    {
        // Recordings do not nest: the second is refused with an error and the open one goes on.
        ConsoleCapture console;
        EXPECT_FALSE(client.BeginRecording());
        EXPECT_TRUE(console.HasReport("Display list recordings do not nest: end the open recording first"));
        EXPECT_TRUE(client.IsRecording());
    }
    client.SetViewport(0, 0, 8, 8);
    // The reference names a property instead of a value, so the recorded command can be patched
    // with the value of the time of each play.
    ShaderColorRef color;
    color.vectorId = tint.GetId();
    client.RecordSetColor(color, &own);
    ShaderPropertyRef alpha;
    alpha.id = fixed.GetId();
    // The record is created in the middle of the recording. The creation goes to the device
    // directly and does not become part of the list, which is why the expected calls show it first
    // and the replays do not repeat it.
    client.RecordSetBlendState(client.CreateBlendState(GfxBlendState()), alpha, &own);
    ThreadedDisplayList* list = nullptr;
    ASSERT_TRUE(client.EndRecording(&list));
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(client.IsRecording());
    // Played once by EndRecording.
    EXPECT_EQ(ReceivedCalls(client), (std::vector<std::string>{"CreateBlendState()", "SetViewport(0, 0, 8, 8)",
                                                               "SetColor((0.5 0.25 0.125 1))",
                                                               "SetBlendState(true, 3)"}));
    RealOf(client).ClearCalls();
    Prismel::GetGlobalProperties().SetVector(tint, Vector4f(1, 0, 0, 1));
    own.SetFloat(fixed, 9.0f); // from the material's own sheet: fixed at recording
    list->Call(client);
    list->Call(client);
    // Two calls, two full replays in order. Both show the new tint, 1 0 0 1, and the old blend
    // value 3 instead of 9.
    EXPECT_EQ(ReceivedCalls(client),
              (std::vector<std::string>{"SetViewport(0, 0, 8, 8)", "SetColor((1 0 0 1))", "SetBlendState(true, 3)",
                                        "SetViewport(0, 0, 8, 8)", "SetColor((1 0 0 1))", "SetBlendState(true, 3)"}));
    list->Release();
}

TEST_P(GfxDeviceClientTest, ListsThatCallListsAndOutliveTheirOwner)
{
    GfxDeviceClient& client = *m_Client;
    ASSERT_TRUE(client.BeginRecording());
    // EndRecording plays this once, which makes the first of the five calls expected below.
    client.SetViewport(0, 0, 1, 1);
    ThreadedDisplayList* inner = nullptr;
    ASSERT_TRUE(client.EndRecording(&inner));
    ASSERT_TRUE(client.BeginRecording());
    // Called while a recording is open: the inner list becomes part of the outer one, and is
    // played with it.
    inner->Call(client);
    client.SetViewport(0, 0, 2, 2);
    ThreadedDisplayList* outer = nullptr;
    ASSERT_TRUE(client.EndRecording(&outer));
    inner->Release(); // the outer list keeps it
    outer->Call(client);
    outer->Release(); // a replay is still pending when threaded
    // The first call is the inner list's own play, the next two are the play when the outer
    // recording ends, and the last two come from the explicit call: 1, then 1 and 2, then 1 and 2.
    EXPECT_EQ(ReceivedCalls(client),
              (std::vector<std::string>{"SetViewport(0, 0, 1, 1)", "SetViewport(0, 0, 1, 1)", "SetViewport(0, 0, 2, 2)",
                                        "SetViewport(0, 0, 1, 1)", "SetViewport(0, 0, 2, 2)"}));
}

TEST_P(GfxDeviceClientTest, RecordingThatUploadsIsDiscardedAfterItsOnePlay)
{
    GfxDeviceClient& client = *m_Client;
    GfxFogParams fog;
    fog.mode = kFogExp;
    // Fog is on before the recording, so that the DisableFog inside it changes something that can
    // be checked afterwards.
    client.EnableFog(fog);
    ASSERT_TRUE(client.BeginRecording());
    client.DisableFog();
    const uint8_t pixel[4] = {1, 2, 3, 4};
    client.UploadTexture2D(2, kTexDim2D, pixel, 4, 1, 1, 4, 1, 0, 0, 0, 0);
    // The pointer starts with a value that is not null, so the check below proves that a failed
    // EndRecording writes null to it.
    ThreadedDisplayList* list = reinterpret_cast<ThreadedDisplayList*>(1);
    EXPECT_FALSE(client.EndRecording(&list));
    EXPECT_EQ(list, nullptr);
    // Although the list is discarded, its commands have been carried out, and the client's state
    // must agree: the fog stays off.
    EXPECT_EQ(client.GetFogParams().mode, kFogDisabled);
    client.FinishRendering();
    // Exactly one: the upload ran with the one play and was neither lost nor repeated.
    EXPECT_EQ(RealOf(client).CountCalls("UploadTexture2D"), 1);
    EXPECT_EQ(RealOf(client).uploaded, std::vector<uint8_t>(pixel, pixel + 4));

    // A list that set fog restores its fog in the client's copy after each replay.
    ASSERT_TRUE(client.BeginRecording());
    fog.mode = kFogLinear;
    fog.end = 7.0f;
    client.EnableFog(fog);
    ASSERT_TRUE(client.EndRecording(&list));
    // Turns the fog off on the client, so the values read after the call can only have been put
    // back by the list.
    client.DisableFog();
    list->Call(client);
    EXPECT_EQ(client.GetFogParams().mode, kFogLinear);
    EXPECT_FLOAT_EQ(client.GetFogParams().end, 7.0f);
    list->Release();
}

// Every compute operation, with the handles it was given back; what a direct run and a run through the
// client give the real device must be the same.
struct ComputeRun
{
    // Everything starts at zero, so a handle or byte that is not written shows up in the
    // comparison.
    uint8_t readBack[4] = {};
    intptr_t program = 0;
    intptr_t buffers[2] = {};
};

// Makes 16 calls on the device. The remote reader's test expects the same sequence item by item,
// so a change here has to be made in its list of items too.
void RunComputeOperations(GfxDevice& d, ComputeRun& run)
{
    const uint8_t data[5] = {'d', 'a', 't', 'a', '!'};
    d.SetComputeBufferData(7, data, 5);
    d.GetComputeBufferData(9, run.readBack, 4);
    d.CopyComputeBufferCount(1, 2, 12);
    d.SetRandomWriteTargetTexture(2, 33);
    d.SetRandomWriteTargetBuffer(1, 5);
    d.ClearRandomWriteTargets();
    const uint8_t code[3] = {'c', 's', 'h'};
    run.program = d.CreateComputeProgram(code, 3);
    const uint32_t sizes[2] = {16, 32};
    d.CreateComputeConstantBuffers(2, sizes, run.buffers);
    d.CreateComputeBuffer(4, 10, 16, 1);
    const uint8_t values[6] = {'v', 'a', 'l', 'u', 'e', 's'};
    // The six value bytes are split in two: two bytes from offset 0, "va", and four from offset 2,
    // "lues".
    const int32_t valueSizes[2] = {2, 4}, offsets[2] = {0, 2}, slots[2] = {3, 1};
    d.UpdateComputeConstantBuffers(2, run.buffers, 2, values, 6, valueSizes, offsets, slots);
    const ComputeTextureBinding textures[1] = {{44, 2}};
    const int32_t samplers[2] = {5, 6};
    const ComputeBufferBinding inputs[1] = {{8, 0}};
    const ComputeOutputBinding outputs[1] = {{9, 100, 1}};
    d.UpdateComputeResources(1, textures, 2, samplers, 1, inputs, 1, outputs);
    // The handle is the one given back above. The client's handle is not the real device's, so the
    // texts match only if the client exchanges its own for the real one.
    d.DispatchComputeProgram(run.program, 4, 5, 6);
    d.DrawNullGeometryIndirect(kPrimitiveTriangles, 8, 12);
    // The handles must stay valid until here; destroying them clears those of the client run.
    d.DestroyComputeConstantBuffers(2, run.buffers);
    d.DestroyComputeProgram(run.program);
    d.DestroyComputeBuffer(4);
}

// Operations on nothing, which the client neither passes on nor writes.
void RunComputeOperationsOnNothing(GfxDevice& d)
{
    // A zero handle, a count of zero and null arrays together: the client has to look at the count
    // before it touches any of the arrays.
    intptr_t buffers[1] = {};
    d.UpdateComputeConstantBuffers(0, buffers, 1, nullptr, 0, nullptr, nullptr, nullptr);
    d.DispatchComputeProgram(0, 4, 5, 6);
    intptr_t program = 0;
    d.DestroyComputeProgram(program);
}

TEST_P(GfxDeviceClientTest, ComputeOperationsReachTheRealDeviceAsDirectCallsDo)
{
    // The direct run sets the standard, and its size is checked first so that two empty lists
    // cannot pass as equal.
    DataKeepingDevice direct;
    ComputeRun directRun;
    RunComputeOperations(direct, directRun);
    ASSERT_EQ(direct.compute.size(), 16u);

    ComputeRun clientRun;
    RunComputeOperations(*m_Client, clientRun);
    m_Client->FinishRendering();
    EXPECT_EQ(RealOf(*m_Client).compute, direct.compute);
    // The recording device fills the memory with the buffer number, 9. The bytes are read after
    // the wait, when the render thread has surely written them.
    EXPECT_EQ(std::vector<uint8_t>(clientRun.readBack, clientRun.readBack + 4), std::vector<uint8_t>(4, 9));
    // The caller's handles are cleared by the destroying operations.
    EXPECT_EQ(clientRun.program, 0);
    EXPECT_EQ(clientRun.buffers[0], 0);
    EXPECT_EQ(clientRun.buffers[1], 0);

    RunComputeOperationsOnNothing(*m_Client);
    m_Client->FinishRendering();
    // Still the 16 of the first run, so none of the three operations on nothing got through.
    EXPECT_EQ(RealOf(*m_Client).compute.size(), 16u);
}

// Data and program code cannot be held by a list: a recording that sends them is discarded after its one
// play; the other compute operations are recorded.
TEST_P(GfxDeviceClientTest, RecordingThatSendsComputeDataOrCodeIsDiscarded)
{
    GfxDeviceClient& client = *m_Client;
    const uint8_t bytes[2] = {'x', 'y'};
    // Filled by the second case and destroyed after the loop, since a discarded recording does not
    // take back what it made.
    intptr_t program = 0;
    const struct
    {
        const char* name;
        std::function<void()> run;
        bool kept;
    } cases[] = {
        {"buffer data", [&] { client.SetComputeBufferData(3, bytes, 2); }, false},
        {"program", [&] { program = client.CreateComputeProgram(bytes, 2); }, false},
        {"random-write target", [&] { client.SetRandomWriteTargetBuffer(0, 3); }, true},
    };
    for (const auto& recordingCase : cases)
    {
        SCOPED_TRACE(recordingCase.name);
        // The wait at the end of the round before leaves the render thread idle, so this thread
        // may clear the list.
        RealOf(client).compute.clear();
        ASSERT_TRUE(client.BeginRecording());
        recordingCase.run();
        ThreadedDisplayList* list = nullptr;
        EXPECT_EQ(client.EndRecording(&list), recordingCase.kept);
        client.FinishRendering();
        // One in each case: a discarded recording is still played once, and a kept one is played
        // by EndRecording.
        EXPECT_EQ(RealOf(client).compute.size(), 1u);
        if (list != nullptr)
            list->Release();
    }
    client.DestroyComputeProgram(program);
    client.FinishRendering();
}

// A program of a stage kind (1 vertex, 2 fragment, 6 one GLSL program for both).
class StubProgram : public GpuProgram
{
public:
    // Sets the kind directly, without compiling anything; the client decides by the kind which
    // stages a program serves.
    explicit StubProgram(int kind) { m_Kind = kind; }
};

// A vertex and a fragment sub-program; the vertex one reads one vector property.
struct ShaderPair
{
    // The kinds can be set apart from the stage the program is put in, which lets a test place a
    // program of the wrong kind.
    explicit ShaderPair(const char* property, int vertexKind = kShaderVertex, int fragmentKind = kShaderFragment)
        : vertex(true), fragment(false)
    {
        // The property is added to the parameter set of each fog mode, so whichever mode the
        // client uses finds it.
        for (int mode = 0; mode < Prismel::SubProgram::kFogModeCount; ++mode)
            vertex.GetParameters(mode).AddVectorParam(0, 0, 4, property, GpuProgramParameters::kNoConstantBuffer,
                                                      nullptr);
        vertex.SetGpuProgram(new StubProgram(vertexKind));
        fragment.SetGpuProgram(new StubProgram(fragmentKind));
        // The array points at this object's own members, so a copy of a ShaderPair would point at
        // the original's sub-programs. The stages not named here stay null.
        programs[kShaderVertex] = &vertex;
        programs[kShaderFragment] = &fragment;
    }
    Prismel::SubProgram vertex;
    Prismel::SubProgram fragment;
    Prismel::SubProgram* programs[kShaderTypeCount] = {};
};

TEST_P(GfxDeviceClientTest, ShaderValuesArePreparedOnTheMainThread)
{
    ShaderPair shaders("_ThreadedTestColor");
    Prismel::PropertySheet sheet;
    sheet.SetVector(FastPropertyName("_ThreadedTestColor"), Vector4f(1, 2, 3, 4));
    // The client does not count as threadable itself; the set-up helper has to go through the
    // client's main-thread path, which prepares the values.
    EXPECT_FALSE(m_Client->IsThreadable());
    GraphicsHelper::SetShaders(*m_Client, shaders.programs, &sheet);
    EXPECT_TRUE(m_Client->IsShaderActive(kShaderVertex));
    EXPECT_FALSE(m_Client->IsShaderActive(kShaderGeometry));
    // The parameter sets were made on the device's thread, by the client for both stages. The fragment
    // program's set holds nothing and never becomes ready, so when forwarding the shader set-up entry
    // asks the real device for it once more.
    std::vector<std::string> expected{"CreateShaderParametersThreadable(-1)", "CreateShaderParametersThreadable(-1)"};
    if (GetParam() == ClientMode::kForwarding)
        expected.push_back("CreateShaderParametersThreadable(-1)");
    expected.push_back("SetShadersThreadable(true, 011000, 011000, 010000)");
    EXPECT_EQ(ReceivedCalls(*m_Client), expected);
    // The values seen by the real device come from the sheet as it was on the main thread, and one
    // entry means that the shaders were set once.
    ASSERT_EQ(RealOf(*m_Client).vertexValues.size(), 1u);
    EXPECT_EQ(RealOf(*m_Client).vertexValues[0], (std::vector<float>{1, 2, 3, 4}));
}

// A threaded client has the render thread make a program, where the context is, and hands back what the
// real device made; forwarding, the caller's thread makes it.
TEST_P(GfxDeviceClientTest, ProgramsAreMadeOnTheThreadThatDrives)
{
    StubProgram made(kShaderVertex);
    // The address of a local serves as a marker: getting the same pointer back shows that the real
    // device's result is handed on unchanged.
    RealOf(*m_Client).madeProgram = &made;
    GpuProgramOutput output;
    std::string text = "!!GLES stub program";
    EXPECT_EQ(m_Client->CreateGpuProgram(text.c_str(), output), &made);
    text.assign(text.size(), 'x'); // the worker has taken the text before the call returned
    // Read without a wait, because creating a program has to return a result and so ends only when
    // the render thread has finished with it.
    const auto& creations = RealOf(*m_Client).programCreations;
    ASSERT_EQ(creations.size(), 1u);
    EXPECT_EQ(creations[0].second, "!!GLES stub program");
    EXPECT_EQ(creations[0].first != std::this_thread::get_id(), GetParam() == ClientMode::kThreaded);
}

// A stage has a program when its program is of that stage's kind; one GLSL program given for the vertex
// stage serves the fragment stage too. The parameter sets are those of the client's fog mode, made for it.
TEST_P(GfxDeviceClientTest, ShaderStagesFollowTheProgramsKindAndSetsTheFogMode)
{
    // A fragment kind of -1 marks the case without a fragment program, where the slot is set to
    // null. In the third case the programs are shifted by one stage, so neither slot holds a
    // program of its own kind.
    const struct
    {
        const char* name;
        int vertexKind, fragmentKind;
        bool vertexActive, fragmentActive;
    } cases[] = {
        {"vertex and fragment programs", kShaderVertex, kShaderFragment, true, true},
        {"one GLSL program", GpuProgram::kKindGLSL, -1, true, true},
        {"programs of other stages", kShaderFragment, kShaderGeometry, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ShaderPair shaders("_ThreadedTestColor", c.vertexKind, c.fragmentKind);
        if (c.fragmentKind == -1)
            shaders.programs[kShaderFragment] = nullptr;
        m_Client->SetShadersMainThread(shaders.programs, nullptr);
        EXPECT_EQ(m_Client->IsShaderActive(kShaderVertex), c.vertexActive);
        EXPECT_EQ(m_Client->IsShaderActive(kShaderFragment), c.fragmentActive);
        EXPECT_FALSE(m_Client->IsShaderActive(kShaderGeometry));
    }

    // A new pair, none of whose parameter sets has been made yet; the pairs above were used
    // without fog being set.
    ShaderPair fogged("_ThreadedTestColor");
    GfxFogParams fog;
    fog.mode = kFogExp2;
    m_Client->EnableFog(fog);
    ReceivedCalls(*m_Client);
    // The loop's calls are removed so that the first call left belongs to the fogged pair.
    RealOf(*m_Client).ClearCalls();
    m_Client->SetShadersMainThread(fogged.programs, nullptr);
    const std::vector<std::string> calls = ReceivedCalls(*m_Client);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "CreateShaderParametersThreadable(" + std::to_string(int(kFogExp2)) + ")")
        << testing::PrintToString(calls);
    // Only the set of the mode in use is made; the sets of other modes are left until they are
    // needed.
    EXPECT_EQ(fogged.vertex.GetParameters(kFogExp2).GetStatus(), GpuProgramParameters::kReady);
    EXPECT_NE(fogged.vertex.GetParameters(0).GetStatus(), GpuProgramParameters::kReady);
}

TEST_P(GfxDeviceClientTest, RecordedShaderValuesFromGlobalPropertiesFollowThem)
{
    Prismel::InitializeGlobalState();
    const FastPropertyName name("_ThreadedTestGlobalColor");
    Prismel::GetGlobalProperties().SetVector(name, Vector4f(1, 1, 1, 1));
    ShaderPair shaders("_ThreadedTestGlobalColor");
    // Empty, so the property is looked up in the global sheet and the recorded value gets a patch.
    Prismel::PropertySheet own;
    GfxDeviceClient& client = *m_Client;
    ASSERT_TRUE(client.BeginRecording());
    GraphicsHelper::SetShaders(client, shaders.programs, &own);
    ThreadedDisplayList* list = nullptr;
    ASSERT_TRUE(client.EndRecording(&list));
    Prismel::GetGlobalProperties().SetVector(name, Vector4f(5, 6, 7, 8));
    list->Call(client);
    list->Release();
    client.FinishRendering();
    // The first entry is the play by EndRecording with the old value, the second the replay after
    // the change. One entry would mean that the list did not run, or that recording did not play
    // it.
    ASSERT_EQ(RealOf(client).vertexValues.size(), 2u);
    EXPECT_EQ(RealOf(client).vertexValues[0], (std::vector<float>{1, 1, 1, 1}));
    EXPECT_EQ(RealOf(client).vertexValues[1], (std::vector<float>{5, 6, 7, 8}));
}

// The client's skinning record stands for the real device's: its layout lives in the real record, its
// destination is the caller's buffer, and each operation reaches the real device with the real record
// and the real buffer.
TEST_P(GfxDeviceClientTest, GPUSkinningReachesTheRealRecordWithTheRealBuffer)
{
    GfxDeviceClient& client = *m_Client;
    GPUSkinningInfo* info = client.CreateGPUSkinningInfo();
    ASSERT_NE(info, nullptr);
    // The cast shows that the record is the client's own type; the test needs it to reach the real
    // record behind it.
    auto* stand = dynamic_cast<ClientGPUSkinningInfo*>(info);
    ASSERT_NE(stand, nullptr);
    GPUSkinningInfo* real = stand->GetReal();
    info->SetVertexCount(24);
    info->SetChannelMap(3);
    info->SetStride(24);
    info->SetBonesPerVertex(2);
    // The setters take effect on the real record at once, with no wait for the render thread.
    EXPECT_EQ(real->GetVertexCount(), 24u);
    EXPECT_EQ(real->GetChannelMap(), 3u);
    EXPECT_EQ(real->GetStride(), 24u);
    EXPECT_EQ(real->GetBonesPerVertex(), 2);
    EXPECT_EQ(info->GetStride(), 24u);

    VBO* destination = client.CreateVBO();
    info->SetDestVBO(destination);
    EXPECT_EQ(info->GetDestVBO(), destination);
    // The destination is not passed on yet: the caller's buffer is the client's, and the real
    // record may only ever name a real buffer. It is filled in when the skinning runs.
    EXPECT_EQ(real->GetDestVBO(), nullptr);

    int vertexData = 0; // stands for the caller's vertices; only its address travels
    const uint32_t influences[4] = {};
    // The vertex pointer leads to a plain int, which works because the recording device notes that
    // a pointer came and does not read through it.
    client.UpdateSkinSourceData(info, reinterpret_cast<const VertexData*>(&vertexData), influences, true);
    // Threaded, the render thread has read the caller's data when the call returns.
    EXPECT_EQ(RealOf(client).GetCallTexts().back(), "UpdateSkinSourceData(1, true, true, true)");

    std::vector<Matrix4x4f> bones(3);
    for (size_t i = 0; i < bones.size(); ++i)
    {
        bones[i].SetIdentity();
        // Row 0, column 3 is the x translation; bone 2 therefore carries 3, which is checked after
        // the trip.
        bones[i].Get(0, 3) = float(i + 1);
    }
    client.UpdateSkinBonePoses(info, int(bones.size()), bones.data());
    client.SkinOnGPU(info, true);
    EXPECT_EQ(ReceivedCalls(client),
              (std::vector<std::string>{"CreateGPUSkinningInfo(1)", "CreateVBO(1)",
                                        "UpdateSkinSourceData(1, true, true, true)", "UpdateSkinBonePoses(1, 3)",
                                        "SkinOnGPU(1, true)"}));
    ASSERT_EQ(RealOf(client).bones.size(), 3u);
    EXPECT_EQ(RealOf(client).bones[2].Get(0, 3), 3.0f);
    // Now that the skinning has run, the real record holds the real buffer behind the proxy, while
    // the caller's record still answers with the proxy.
    EXPECT_EQ(real->GetDestVBO(), static_cast<ThreadedVBO*>(destination)->GetHolder()->real);
    EXPECT_EQ(info->GetDestVBO(), destination);

    client.DeleteGPUSkinningInfo(info);
    client.DeleteVBO(destination);
    const std::vector<std::string> calls = ReceivedCalls(client);
    // The list still holds the calls from before, so the delete is counted instead of comparing
    // the whole list. One means that the real record was deleted, and not twice.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "DeleteGPUSkinningInfo(1)"), 1);
}

// Threaded, a CPU skinning job must name a buffer of the client: another is refused with an error and
// the job's buffers are freed (the leak check of the sanitizer run sees them otherwise).
TEST_P(GfxDeviceClientTest, CPUSkinningRefusesAForeignBufferWhenThreaded)
{
    if (GetParam() != ClientMode::kThreaded)
        GTEST_SKIP() << "the forwarding client passes jobs to the device's own pass";
    ConsoleCapture console;
    // Made on the real device itself: a perfectly usable buffer, but not one of the client's
    // proxies.
    VBO* foreign = RealOf(*m_Client).CreateVBO();
    SkinningJobData job;
    job.boneCount = 2;
    // The bone count has to be set first, as the buffers are sized by the job's counts.
    ASSERT_TRUE(job.AllocateBuffers());
    m_Client->BeginSkinning(1);
    // The refused job must still be disposed of by the callee; the test does not free its buffers.
    EXPECT_FALSE(m_Client->SkinMesh(job, foreign));
    m_Client->EndSkinning();
    EXPECT_EQ(console.CountReports("SkinMesh: the destination buffer was not made by this device"), 1);
    // The render thread must be idle before this thread uses the real device again.
    m_Client->FinishRendering();
    RealOf(*m_Client).DeleteVBO(foreign);
}

// Bone matrices travel whole however many there are: inline, or in chunks when they exceed half the ring.
TEST_P(GfxDeviceClientTest, BoneMatricesArriveWholeAtEveryCount)
{
    m_Client.reset();
    // Half of this ring is 8192 bytes. A matrix has 64 bytes, so 31 bones take 1984 and go inline,
    // while 200 take 12800 and go in chunks.
    m_Client = MakeClient(GetParam(), 16 * 1024);
    ASSERT_TRUE(m_Client);
    SetGfxDevice(m_Client.get());
    GfxDeviceClient* client = m_Client.get();
    GPUSkinningInfo* info = client->CreateGPUSkinningInfo();
    ASSERT_NE(info, nullptr);
    for (const int count : {0, 1, 31, 200})
    {
        SCOPED_TRACE(count);
        std::vector<Matrix4x4f> bones(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
        {
            // Each element of each bone gets its own number, up to 199 * 16 + 15 = 3199, so a
            // swapped or missing matrix shows.
            for (int k = 0; k < 16; ++k)
                bones[size_t(i)][k] = float(i * 16 + k);
        }
        // A count of 0 is allowed, even though the data pointer of an empty vector may be null; it
        // must reach the device and leave an empty list there.
        client->UpdateSkinBonePoses(info, count, bones.data());
        client->FinishRendering();
        const std::vector<Matrix4x4f>& received = RealOf(*client).bones;
        ASSERT_EQ(received.size(), size_t(count));
        for (size_t i = 0; i < received.size(); ++i)
            EXPECT_EQ(std::memcmp(&received[i], &bones[i], sizeof(Matrix4x4f)), 0) << "bone " << i;
    }
    client->DeleteGPUSkinningInfo(info);
}

// Records the client did not make, a destination it did not make and a negative bone count are refused
// with an error; nothing reaches the real device.
TEST_P(GfxDeviceClientTest, ForeignSkinningRecordsAndBadCountsAreRefused)
{
    GfxDeviceClient& client = *m_Client;
    GPUSkinningInfo* info = client.CreateGPUSkinningInfo();
    ASSERT_NE(info, nullptr);
    RealOf(client).ClearCalls();
    // A record on the stack that the client did not make: a delete that went ahead would free
    // memory that was never allocated.
    GPUSkinningInfo foreign;
    RecordingGfxDevice other(kGfxRendererOpenGLES20);
    VBO* otherBuffer = other.CreateVBO();
    Matrix4x4f bone;
    bone.SetIdentity();
    struct Case
    {
        const char* name;
        std::function<void()> call;
        const char* error;
    };
    // The order matters: skinning without a destination comes before the case that sets a foreign
    // one, because the destination stays on the record for the cases after it.
    const Case cases[] = {
        {"delete foreign", [&] { client.DeleteGPUSkinningInfo(&foreign); }, "DeleteGPUSkinningInfo: the record was not made by this device"},
        {"skin foreign", [&] { client.SkinOnGPU(&foreign, true); }, "SkinOnGPU: the record or its destination buffer was not made by this device"},
        {"skin without destination", [&] { client.SkinOnGPU(info, true); }, "SkinOnGPU: the record or its destination buffer was not made by this device"},
        {"skin into a foreign buffer",
         [&] {
             info->SetDestVBO(otherBuffer);
             client.SkinOnGPU(info, true);
         },
         "SkinOnGPU: the record or its destination buffer was not made by this device"},
        {"source of foreign", [&] { client.UpdateSkinSourceData(&foreign, nullptr, nullptr, true); }, "UpdateSkinSourceData: the record was not made by this device"},
        {"negative bones", [&] { client.UpdateSkinBonePoses(info, -1, &bone); }, "UpdateSkinBonePoses: unknown record or bad bone count"},
        {"bones without matrices", [&] { client.UpdateSkinBonePoses(info, 2, nullptr); }, "UpdateSkinBonePoses: unknown record or bad bone count"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ConsoleCapture console;
        c.call();
        EXPECT_TRUE(console.HasReport(c.error));
        EXPECT_EQ(ReceivedCalls(client), std::vector<std::string>{});
        // Removes what the wait itself may have recorded, so the next case starts from an empty
        // list.
        RealOf(client).ClearCalls();
    }
    // The record must not keep pointing at a buffer that is deleted two lines further down.
    info->SetDestVBO(nullptr);
    client.DeleteGPUSkinningInfo(info);
    other.DeleteVBO(otherBuffer);
}

INSTANTIATE_TEST_SUITE_P(Modes, GfxDeviceClientTest, testing::Values(ClientMode::kForwarding, ClientMode::kThreaded),
                         [](const testing::TestParamInfo<ClientMode>& info) {
                             // The names become the suffix of each test's name, so a failure shows
                             // the mode in words instead of an index.
                             return info.param == ClientMode::kThreaded ? "Threaded" : "Forwarding";
                         });

TEST(GfxDeviceClientCreationTest, RealOnlyFlagAnswersTheBackEndAndMissingBackEndAnswersNull)
{
    ScopedInstall<GfxDeviceFactory> recording(gGfxDeviceGLES20Factory, &MakeRecordingDevice);
    ConsoleCapture console;
    std::unique_ptr<GfxDevice> real(CreateClientGfxDevice(kGfxRendererOpenGLES20, kClientGfxDeviceRealOnly));
    ASSERT_TRUE(real);
    // The result is the back end's own device and no client around it, which the missing log line
    // confirms.
    EXPECT_NE(dynamic_cast<DataKeepingDevice*>(real.get()), nullptr);
    EXPECT_EQ(console.LinesContaining("creating device client"), 0);
    real.reset();
    {
        std::unique_ptr<GfxDevice> client(CreateClientGfxDevice(kGfxRendererOpenGLES20, kClientGfxDeviceThreaded));
        EXPECT_EQ(console.LinesContaining("GfxDevice: creating device client; threaded=1"), 1);
        // The mode is global state set by creating the client, and the scope ends the client so
        // that the check after it sees the mode return to none.
        EXPECT_EQ(GetGfxThreadingMode(), kGfxThreadingThreaded);
    }
    EXPECT_EQ(GetGfxThreadingMode(), kGfxThreadingNone);
    // Takes the back end away within the scope of the same install, so the next request finds no
    // factory.
    gGfxDeviceGLES20Factory.Install(nullptr);
    EXPECT_EQ(CreateClientGfxDevice(kGfxRendererOpenGLES20, 0), nullptr);
    // The failed creation must leave the threading mode alone.
    EXPECT_EQ(GetGfxThreadingMode(), kGfxThreadingNone);
}

// The part of a remote reader that answers the client's capability request with caps' block.
void AnswerCapabilityRequest(CommandStreamBuffer& reader, GraphicsCaps& caps, int32_t& requested,
                             int32_t& capacity)
{
    // The record is read in the order it was written: command number, capacity, then room for the
    // answer.
    requested = *reader.ReadValueType<int32_t>();
    capacity = *reader.ReadValueType<int32_t>();
    // The room is one word for the size plus the capacity rounded up to 4: for 16384, (16384 + 7)
    // & ~3 = 16388. The reader writes its answer into the ring itself, hence the cast away from
    // const.
    auto* area = static_cast<uint8_t*>(const_cast<void*>(reader.ReadItem((uint32_t(capacity) + 7) & ~3u, 4)));
    size_t size = 0;
    const uint8_t* block = GetCapabilityBlock(caps, size);
    std::memcpy(area + 4, block, size);
    // The size goes in last and with release order. The waiting client watches this word, so when
    // it sees a size the block behind it is complete.
    std::atomic_ref<int32_t>(*reinterpret_cast<int32_t*>(area)).store(int32_t(size), std::memory_order_release);
    // The room is given back only after the answer has been written; before that the writer could
    // reuse it.
    reader.ReadReleaseSegment();
}

// A ring in the test's memory, which the test reads as the remote party.
struct RemoteRing
{
    static constexpr uint32_t kSize = 1u << 20;
    // Built of 64-bit words so that the ring starts on an 8-byte boundary, and filled with zeros.
    std::vector<uint64_t> memory = std::vector<uint64_t>(kSize / 8);
    CommandStreamBuffer reader;
    int32_t requested = 0;
    int32_t capacity = 0;

    // A remote client over the ring, whose capability request the party answers with caps.
    GfxDevice* Connect(GraphicsCaps& caps)
    {
        // The reader sets up the ring before the client is made, so it is ready when the client's
        // first record comes.
        if (!reader.CreateInBuffer(CommandStreamBuffer::kModeInBuffer, kSize, memory.data()))
            return nullptr;
        // The answer must come from a second thread: creating the client does not return before
        // its capability request is answered, so a single thread would wait for itself.
        std::thread party([&] { AnswerCapabilityRequest(reader, caps, requested, capacity); });
        GfxDevice* device = CreateClientGfxDevice(kGfxRendererOpenGLES20,
                                                  kClientGfxDeviceThreaded | kClientGfxDeviceRemote, kSize,
                                                  memory.data());
        // The thread uses the caller's caps and this object's fields by reference, so it has to
        // end before they are read.
        party.join();
        return device;
    }
};

// A remote client connected with this process's capabilities; it goes, and the capabilities and the
// threading mode are restored, at the end of the test.
struct ConnectedRemoteRing
{
    // The order of the members counts: the capabilities are saved first, because connecting
    // overwrites the global ones, and the ring exists before the device that writes to it.
    const GraphicsCaps saved = gGraphicsCaps;
    GraphicsCaps remoteCaps = saved;
    RemoteRing ring;
    GfxDevice* device = ring.Connect(remoteCaps);

    ~ConnectedRemoteRing()
    {
        // The body runs before the members are destroyed, so the client goes while its ring's
        // memory still exists.
        delete device;
        gGraphicsCaps = saved;
        SetGfxThreadingMode(kGfxThreadingNone);
    }
};

// Remote mode: no worker and no real device; the ring lies in the caller's memory and another party
// reads it. That party answers the capability request with the block after the record's text fields.
TEST(GfxDeviceClientCreationTest, RemoteClientTakesTheReadersCapabilities)
{
    const GraphicsCaps saved = gGraphicsCaps;
    GraphicsCaps remoteCaps;
    remoteCaps.shaderLevel = 77;
    remoteCaps.maxTextureSize = 4096;
    ScopedInstall<GfxDeviceFactory> backEnd{gGfxDeviceGLES20Factory, &MakeRecordingDevice};
    RemoteRing ring;
    GfxDevice* device = ring.Connect(remoteCaps);
    ASSERT_NE(device, nullptr);
    auto* client = static_cast<GfxDeviceClient*>(device);
    // With neither a real device nor a worker, helpers such as RealOf and ReceivedCalls cannot be
    // used on this client.
    EXPECT_EQ(client->GetRealDevice(), nullptr);
    EXPECT_EQ(client->GetWorker(), nullptr);
    // The request consists of its command number, 10155, and the room offered for the block, 16384
    // bytes.
    EXPECT_EQ(ring.requested, 10155);
    EXPECT_EQ(ring.capacity, 16384);
    EXPECT_EQ(gGraphicsCaps.shaderLevel, 77);
    EXPECT_EQ(gGraphicsCaps.maxTextureSize, 4096);
    EXPECT_TRUE(client->IsValidState());

    // What the reader sees of records: a draw without geometry is its topology, vertex count and
    // instance count, a display parameter its value, and the next record follows at once.
    std::vector<int32_t> seen;
    std::thread next([&] {
        // Eight values: four for the draw, two for the display parameter and two for the
        // capability request. The last one read is the capacity, which gives the size of the room
        // below.
        for (int value = 0; value < 8; ++value)
            seen.push_back(*ring.reader.ReadValueType<int32_t>());
        auto* area = static_cast<uint8_t*>(const_cast<void*>(ring.reader.ReadItem((uint32_t(seen.back()) + 7) & ~3u, 4)));
        size_t size = 0;
        const uint8_t* block = GetCapabilityBlock(remoteCaps, size);
        std::memcpy(area + 4, block, size);
        std::atomic_ref<int32_t>(*reinterpret_cast<int32_t*>(area)).store(int32_t(size), std::memory_order_release);
        ring.reader.ReadReleaseSegment();
    });
    device->DrawNullGeometry(kPrimitiveLines, 5, 2);
    device->SetDisplayParameter(-3);
    // Waits for the answer, so the party must already be running in its own thread.
    client->ReadRemoteCaps();
    // The list of values is written by that thread and may be read only after the join.
    next.join();
    EXPECT_EQ(seen, (std::vector<int32_t>{10153, int32_t(kPrimitiveLines), 5, 2, 10163, -3, 10155, 16384}));
    delete device;
    gGraphicsCaps = saved;
    SetGfxThreadingMode(kGfxThreadingNone);
}

// A remote reader receives the compute records item by item, each at its own alignment; operations on
// nothing (no buffers, a null program, buffer 0) write nothing.
TEST(GfxDeviceClientCreationTest, RemoteReaderReceivesTheComputeRecords)
{
    ConnectedRemoteRing remote;
    GfxDevice* device = remote.device;
    ASSERT_NE(device, nullptr);
    CommandStreamBuffer& reader = remote.ring.reader;
    auto* client = static_cast<GfxDeviceClient*>(device);

    ComputeRun run;
    RunComputeOperations(*client, run);
    RunComputeOperationsOnNothing(*client);
    client->DestroyComputeBuffer(0);
    client->DrawNullGeometry(kPrimitiveTriangles, 3, 2);
    client->SetActiveDisplay(1);
    // Makes the written records visible to the reader. Writer and reader share this thread, so the
    // whole sequence has to fit in the 1 MiB ring and nothing in it may wait for an answer.
    client->Submit();

    // Expected items in stream order: 'i' an i32, 'u' a u64, 'p' a pointer.
    struct Item
    {
        char kind;
        int64_t value;
    };
    // Each item is read with its own type, so the reader skips the same padding that the writer
    // put in. One wrong width or order shifts all later items, so look at the first failure.
    auto expectItems = [&](std::initializer_list<Item> items) {
        for (const Item& item : items)
        {
            SCOPED_TRACE(testing::Message() << "item " << item.kind << " " << item.value);
            if (item.kind == 'i')
                EXPECT_EQ(*reader.ReadValueType<int32_t>(), item.value);
            else if (item.kind == 'u')
                EXPECT_EQ(int64_t(*reader.ReadValueType<uint64_t>()), item.value);
            else
                EXPECT_EQ(reinterpret_cast<intptr_t>(*reader.ReadValueType<void*>()), item.value);
        }
    };
    auto large = [&](uint64_t size) {
        std::string bytes(size_t(size), '\0');
        // The chunk size is computed from the ring size and must be the one the writer uses, since
        // larger blocks are cut at these places.
        EXPECT_TRUE(reader.ReadLargeBlock(bytes.data(), uint32_t(size), 4, GfxLargeBlockChunk(RemoteRing::kSize)));
        return bytes;
    };
    auto pointer = [&] { return *reader.ReadValueType<void*>(); };
    const auto address = [](const void* p) { return int64_t(reinterpret_cast<intptr_t>(p)); };

    // The command number, the buffer and the byte count; the five bytes follow as a large block.
    expectItems({{'i', 10138}, {'u', 7}, {'u', 5}});
    EXPECT_EQ(large(5), "data!");
    // The read-back record carries the address of the caller's memory itself, which the reader
    // would fill.
    expectItems({{'i', 10139}, {'u', 9}, {'u', 4}, {'p', address(run.readBack)},
                 {'i', 10140}, {'u', 1}, {'u', 2}, {'i', 12},
                 {'i', 10141}, {'i', 2}, {'u', 33},
                 {'i', 10142}, {'i', 1}, {'u', 5},
                 {'i', 10143},
                 {'i', 10144}});
    // The cell's address is taken from the stream, because the handle in run was cleared when the
    // program was destroyed. It is kept to be compared with the later records.
    auto* program = static_cast<ClientComputeCell*>(pointer());
    EXPECT_NE(program, nullptr);
    expectItems({{'u', 3}});
    EXPECT_EQ(large(3), "csh");
    expectItems({{'i', 10146}, {'i', 2}});
    // Items in braces are evaluated from left to right, so the two pointers are read in stream
    // order.
    ClientComputeCell* cells[2] = {static_cast<ClientComputeCell*>(pointer()),
                                   static_cast<ClientComputeCell*>(pointer())};
    ASSERT_NE(cells[0], nullptr);
    ASSERT_NE(cells[1], nullptr);
    EXPECT_EQ(cells[0]->size, 16u);
    EXPECT_EQ(cells[1]->size, 32u);
    // In the update record the count and the mask come first, then per buffer its cell, size,
    // offset and slot, and at the end the number of data bytes, 6.
    expectItems({{'i', 10148}, {'u', 4}, {'u', 10}, {'u', 16}, {'i', 1},
                 {'i', 10150}, {'i', 2}, {'i', 2},
                 {'p', address(cells[0])}, {'i', 2}, {'i', 0}, {'i', 3},
                 {'p', address(cells[1])}, {'i', 4}, {'i', 2}, {'i', 1},
                 {'u', 6}});
    EXPECT_EQ(large(6), "values");
    // Each group starts with its count: one texture, two samplers, one input buffer, one output.
    // The samplers' 2 follows directly after the texture's unit, which is also 2.
    expectItems({{'i', 10151}, {'i', 1}, {'u', 44}, {'i', 2}, {'i', 2}, {'i', 5}, {'i', 6},
                 {'i', 1}, {'u', 8}, {'i', 0}, {'i', 1}, {'u', 9}, {'u', 100}, {'i', 1},
                 {'i', 10152}, {'p', address(program)}, {'i', 4}, {'i', 5}, {'i', 6},
                 {'i', 10154}, {'i', int32_t(kPrimitiveTriangles)}, {'u', 8}, {'i', 12},
                 {'i', 10147}, {'i', 2}, {'p', address(cells[0])}, {'p', address(cells[1])},
                 {'i', 10145}, {'p', address(program)},
                 {'i', 10149}, {'u', 4},
                 // Three items of four bytes, then the next record.
                 {'i', 10153}, {'i', int32_t(kPrimitiveTriangles)}, {'i', 3}, {'i', 2},
                 {'i', 10162}, {'i', 1}});
    reader.ReadReleaseSegment();
    // This reader stands for the render thread, which frees the cells of the destroy records.
    delete program;
    delete cells[0];
    delete cells[1];
}

// A property block reaches the reader as its two counts, then its records and its value words as the
// block holds them; an empty block sends two zero counts and nothing else.
TEST(GfxDeviceClientCreationTest, RemoteReaderReceivesPropertyBlocksAsTheirRecordsAndValueWords)
{
    ConnectedRemoteRing remote;
    GfxDevice* device = remote.device;
    ASSERT_NE(device, nullptr);
    CommandStreamBuffer& reader = remote.ring.reader;

    // The first record takes 4 values and the second a 4 x 4 block from index 4, which gives the
    // 20 words of the block.
    const MaterialPropertyRecord records[2] = {{17, 1, 4, 0, 0, 1, 0}, {23, 4, 4, 0, 0, 1, 4}};
    float values[20] = {0.5f, 0.25f, 1, 2};
    for (int i = 4; i < 20; ++i)
        values[i] = float(i);
    MaterialPropertyValues block;
    block.properties = records;
    block.propertyCount = 2;
    block.propertyValues = values;
    block.propertyValueCount = 20;
    device->SetMaterialProperties(block);
    device->SetMaterialProperties(MaterialPropertyValues{});
    // Serves as an end mark: if the empty block wrote anything after its two counts, this command
    // number would not come next.
    device->DisableScissor();
    static_cast<GfxDeviceClient*>(device)->Submit();

    EXPECT_EQ(*reader.ReadValueType<int32_t>(), 10035);
    EXPECT_EQ(*reader.ReadValueType<int32_t>(), 2);
    EXPECT_EQ(*reader.ReadValueType<int32_t>(), 20);
    // Two records of 16 bytes, read as one item and compared byte by byte with the caller's.
    const auto* sentRecords = static_cast<const MaterialPropertyRecord*>(reader.ReadItem(2 * 16, 4));
    ASSERT_NE(sentRecords, nullptr);
    EXPECT_EQ(std::memcmp(sentRecords, records, sizeof(records)), 0);
    const auto* sentValues = static_cast<const float*>(reader.ReadItem(20 * 4, 4));
    ASSERT_NE(sentValues, nullptr);
    EXPECT_EQ(std::vector<float>(sentValues, sentValues + 20), std::vector<float>(values, values + 20));
    EXPECT_EQ(*reader.ReadValueType<int32_t>(), 10035);
    EXPECT_EQ(*reader.ReadValueType<int32_t>(), 0);
    EXPECT_EQ(*reader.ReadValueType<int32_t>(), 0);
    EXPECT_EQ(*reader.ReadValueType<int32_t>(), int32_t(kGfxCmdDisableScissor));
    reader.ReadReleaseSegment();
}

// The render thread of this process answers the capability request too: one piece, its own block.
TEST(GfxDeviceClientCreationTest, TheRenderThreadAnswersTheCapabilityRequest)
{
    const GraphicsCaps saved = gGraphicsCaps;
    ScopedInstall<GfxDeviceFactory> backEnd{gGfxDeviceGLES20Factory, &MakeRecordingDevice};
    std::unique_ptr<GfxDeviceClient> client = MakeClient(ClientMode::kThreaded);
    ASSERT_TRUE(client);
    // The render thread shares this process's capabilities, so its answer is the block just
    // changed. The values must survive being sent and copied back over themselves.
    gGraphicsCaps.shaderLevel = 55;
    gGraphicsCaps.maxMRTs = 3;
    client->ReadRemoteCaps();
    EXPECT_EQ(gGraphicsCaps.shaderLevel, 55);
    EXPECT_EQ(gGraphicsCaps.maxMRTs, 3);
    // The client goes before the capabilities are restored, so nothing runs with a half-restored
    // set.
    client.reset();
    gGraphicsCaps = saved;
}

// A texture patch refreshes only what its flags name, from its own texture environment: bit 0 the binding
// (texture, property, mip bias, flags word; the recorded identity-matrix flag stays), bit 1 the matrix.
// Applied in place and carried through a stream, the result is the same.
TEST(DisplayListPatchTest, TexturePatchesRefreshWhatTheirFlagsName)
{
    const FastPropertyName texture("_PatchedTex"), matrix("_PatchedMatrix");
    Prismel::TexEnv environment(kTexDimCode2D, 0, "white", nullptr);
    environment.SetTexture(TextureID(9), kTexDimCode2D, nullptr, nullptr);
    float current[16];
    std::fill(std::begin(current), std::end(current), 3.0f);
    // The current matrix lies in the global sheet and is filled with 3, while the recorded one
    // holds 2; one element is enough to tell them apart.
    Prismel::GetGlobalProperties().SetArray(matrix, 16, current);

    Prismel::TextureBinding recorded;
    recorded.texture = 1;
    recorded.propertyId = texture.GetId();
    recorded.flags = 0x100;  // identity matrix, as recorded
    std::fill(std::begin(recorded.matrix), std::end(recorded.matrix), 2.0f);
    for (uint32_t flags : {1u, 2u, 3u})
    {
        SCOPED_TRACE(flags);
        DisplayListContext applied;
        applied.AppendBytes(&recorded, sizeof(recorded));
        applied.patches.texturePatches.push_back(
            GfxPatchInfo::TexturePatch{texture, matrix, &environment, 0, 0, flags});
        // Copied before the patches are applied, so both ways start from the same recorded bytes.
        DisplayListContext carried = applied;

        applied.ApplyPatches();
        CommandStreamBuffer stream;
        ASSERT_TRUE(stream.Create(CommandStreamBuffer::kModeGrowable, 0));
        carried.WritePatchValues(stream);
        // The binding takes 24 bytes and the matrix 16 floats, 64 bytes: flags 1 give 24, 2 give
        // 64 and 3 give 88. What a patch does not name is not sent.
        EXPECT_EQ(stream.GetCurrentSize(), ((flags & 1) != 0 ? 24u : 0u) + ((flags & 2) != 0 ? 64u : 0u));
        CommandStreamBuffer view;
        // The view reads the stream's memory in place, so the stream has to live as long as the
        // view.
        view.CreateFromMemory(stream.GetBuffer(), stream.GetCurrentSize());
        carried.ReadPatchValues(view);

        for (const DisplayListContext* context : {&applied, &carried})
        {
            Prismel::TextureBinding result;
            // Copied out instead of cast, since the list keeps its records as plain bytes.
            std::memcpy(&result, context->bytes.data(), sizeof(result));
            EXPECT_EQ(result.texture, (flags & 1) != 0 ? 9u : 1u);
            EXPECT_EQ(result.flags & 0x100, 0x100) << "the identity-matrix flag keeps its recorded value";
            EXPECT_EQ(result.matrix[5], (flags & 2) != 0 ? 3.0f : 2.0f);
        }
    }
}

// An unknown record is reported and nothing of it is read: the worker goes on with the next one.
TEST(GfxDeviceWorkerTest, AnUnknownCommandIsReportedAndTheNextOneRuns)
{
    // The middle record is a bare number without arguments. The worker cannot know the length of
    // an unknown record, so it may skip the number alone, and the next one is then a command
    // again.
    const int32_t records[3] = {kGfxCmdDisableScissor, 10002, kGfxCmdDisableScissor};
    ScopedInstall<GfxDeviceFactory> recording(gGfxDeviceGLES20Factory, &MakeRecordingDevice);
    GfxDeviceWorker worker(4, nullptr);
    worker.Startup(kGfxRendererOpenGLES20, false);
    CommandStreamBuffer stream;
    stream.CreateFromMemory(records, sizeof(records));
    ConsoleCapture console;
    // The test takes the worker's part and runs the commands on its own thread, one per call.
    for (int record = 0; record < 3; ++record)
        worker.RunCommand(stream);
    // The message names the last good command as well, 10027, which is the DisableScissor before
    // it.
    EXPECT_EQ(console.CountReports("Gfx command not handled: 10002 (Last command: 10027)"), 1);
    EXPECT_EQ(static_cast<RecordingGfxDevice*>(worker.GetDevice())->CountCalls("DisableScissor"), 2);
}
// A static batch gathered through the client reaches the real device whole, from a fresh device so
// that buffer numbers match.
void RunStaticBatch(GfxDevice& d)
{
    VBO* buffer = d.CreateVBO();
    const float positions[18] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 2, 0, 0, 2, 1, 0};
    buffer->SetVertexData(PositionLayout(positions, 6));
    ChannelAssignments channels;
    // The leading 7 belongs to no mesh. It is there so that the first mesh starts at a byte offset
    // other than 0.
    uint16_t strips[8] = {7, 0, 1, 2, 3, 2, 4, 5};
    d.BeginStaticBatching(channels, kPrimitiveTriangleStrip);
    // The fourth argument is an offset in bytes: 2 skips one 16-bit index, and three indices give
    // 0, 1, 2.
    d.StaticBatchMesh(0, 4, strips, 2, 3);
    // Byte 8 is index 4, so the four indices are 3, 2, 4, 5, all within the range of four vertices
    // that starts at 2.
    d.StaticBatchMesh(2, 4, strips, 8, 4);
    std::memset(strips, 0xEE, sizeof(strips)); // the caller may reuse its indices at once
    Matrix4x4f matrix;
    // The translation is set within the call and goes along as the batch's matrix; 0x0D is the
    // channel mask that the test looks for on the real device.
    d.EndStaticBatching(*buffer, matrix.SetTranslate(Vector3f(1, 2, 3)), 2, 0x0Du);
    d.DeleteVBO(buffer);
}

TEST_P(GfxDeviceClientTest, StaticBatchReachesTheRealDeviceWhole)
{
    DataKeepingDevice direct;
    // Both devices are new, so the buffer has the same number in the texts of both runs.
    RunStaticBatch(direct);
    RealOf(*m_Client).ClearCalls();
    RunStaticBatch(*m_Client);
    EXPECT_EQ(ReceivedCalls(*m_Client), direct.GetCallTexts());
    // The uploaded channels the draw reads reach the real device too.
    EXPECT_EQ(direct.staticBatchMasks, std::vector<uint32_t>{0x0Du});
    EXPECT_EQ(RealOf(*m_Client).staticBatchMasks, std::vector<uint32_t>{0x0Du});
}

// Batches are counted where they are drawn: on the real device, also through the render thread.
TEST_P(GfxDeviceClientTest, BatchesAreCountedOnTheRealDevice)
{
    GfxDeviceClient& client = *m_Client;
    VBO* buffer = client.CreateVBO();
    const float positions[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    buffer->SetVertexData(PositionLayout(positions, 4));
    // Two triangles. The second mesh below starts at byte 6, the fourth index, and uses 2, 1, 3
    // alone.
    const uint16_t triangles[6] = {0, 1, 2, 2, 1, 3};
    client.BeginStaticBatching(ChannelAssignments(), kPrimitiveTriangles);
    client.StaticBatchMesh(0, 4, triangles, 0, 6);
    client.StaticBatchMesh(0, 4, triangles, 6, 3);
    client.EndStaticBatching(*buffer, Matrix4x4f(), 0, 1u);
    // Triangles, vertices and calls, in this order, as the sums below show; they are added to what
    // the batch itself counted.
    client.AddBatchingStats(10, 20, 4);
    // The counts are made on the real device, so they are complete only after the render thread
    // has caught up.
    client.FinishRendering();
    const auto& real = RealOf(client).GetFrameStats().GetDrawStats();
    // The two meshes count as 2 calls, 6 / 3 + 3 / 3 = 3 triangles and 4 + 4 = 8 vertices; each
    // sum then adds the reported number.
    EXPECT_EQ(real.batchedCalls, 2 + 4);
    EXPECT_EQ(real.batchedTriangles, 3 + 10);
    EXPECT_EQ(real.batchedVertices, 8 + 20);
    // Dynamic batching refuses strips at once, also when the render thread would do the batching.
    EXPECT_FALSE(client.BeginDynamicBatching(ChannelAssignments(), 1, 8, 8, kPrimitiveTriangleStrip));
    client.DeleteVBO(buffer);
}
} // namespace
