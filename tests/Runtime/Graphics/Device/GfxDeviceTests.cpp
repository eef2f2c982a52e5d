/*
 * Checks the behaviour of the device base class through RecordingGfxDevice, which logs calls as
 * text so that a test can compare the log with the sequence it expects. Tests often call
 * ClearCalls after their set-up to keep it out of that comparison. Some swap process-wide state,
 * such as the current device, the real device or a plug-in hook, and have to put it back before
 * they end. The batching tests follow one order: begin, add meshes or sprites, end; the draw call
 * and the statistics appear at the end.
 */
#include "Runtime/Graphics/Device/ChannelAssignments.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/RenderingPlugins.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
TEST(GfxDevice, BaseDefaultsAnswerTheDocumentedValues)
{
    RecordingGfxDevice device;
    EXPECT_EQ(device.GetRenderer(), kGfxRendererNull);
    EXPECT_EQ(device.GetBackBufferWidth(), 0);
    EXPECT_EQ(device.GetBackBufferHeight(), 0);
    EXPECT_EQ(device.GetDefaultRTFormat(), 0);
    EXPECT_EQ(device.GetDefaultHDRRTFormat(), 2);
    EXPECT_TRUE(device.HandleInvalidState());
    EXPECT_EQ(device.InsertCPUFence(), 0u);
    EXPECT_EQ(device.GetNextCPUFence(), 0u);
    EXPECT_EQ(device.GetNativeDevicePointer(), nullptr);
    EXPECT_EQ(device.GetNativeTexturePointer(3), 0);
    EXPECT_EQ(device.CreateSparseTexture(1, 64, 64, 4, 1, 0), std::make_pair(1, 1));
    EXPECT_EQ(device.GetBackBufferColorSurface(), nullptr);
    EXPECT_FALSE(device.GetInvertProjectionMatrix());
    EXPECT_FALSE(device.IsRecording());

    device.SetDeviceOption(7);
    EXPECT_EQ(device.GetDeviceOption(), 7);
    device.SetInverseScale(0.5f);
    // The scale is kept in w and the other three components are zero.
    EXPECT_EQ(device.GetInverseScale(), Vector4f(0, 0, 0, 0.5f));
}

TEST(GfxDevice, ComputeAndNativeDefaultsDoNothing)
{
    RecordingGfxDevice device;
    EXPECT_EQ(device.CreateComputeProgram(nullptr, 0), 0);
    EXPECT_EQ(device.WrapNativeTexture(77), 77);
    device.DispatchComputeProgram(0, 1, 1, 1);
    device.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    // An empty log shows that the dispatch and the null draw ended in base versions that do
    // nothing.
    EXPECT_TRUE(device.GetCalls().empty());
}

// Keeps the base device's Record operations, as every back end does.
class NonRecordingDevice : public RecordingGfxDevice
{
public:
    void RecordSetBlendState(const DeviceBlendState* state, const ShaderPropertyRef& alpha,
                             const Prismel::PropertySheet* sheet) override
    {
        // The qualified name skips virtual dispatch and reaches the base version directly. An
        // unqualified call would enter this override again without end.
        GfxDevice::RecordSetBlendState(state, alpha, sheet);
    }
    void RecordSetMaterial(const ShaderColorRef& ambient, const ShaderColorRef& diffuse, const ShaderColorRef& specular,
                           const ShaderColorRef& emissive, const ShaderPropertyRef& shininess,
                           const Prismel::PropertySheet* sheet) override
    {
        GfxDevice::RecordSetMaterial(ambient, diffuse, specular, emissive, shininess, sheet);
    }
    void RecordSetColor(const ShaderColorRef& color, const Prismel::PropertySheet* sheet) override
    {
        GfxDevice::RecordSetColor(color, sheet);
    }
    void RecordEnableFog(FogMode mode, const ShaderPropertyRef& start, const ShaderPropertyRef& end,
                         const ShaderPropertyRef& density, const ShaderColorRef& color,
                         const Prismel::PropertySheet* sheet) override
    {
        GfxDevice::RecordEnableFog(mode, start, end, density, color, sheet);
    }
};

TEST(GfxDevice, ADeviceThatDoesNotRecordReportsEachRecordCallAndChangesNothing)
{
    ConsoleCapture capture;
    NonRecordingDevice device;
    const ShaderColorRef color;
    const ShaderPropertyRef value;
    device.RecordSetColor(color, nullptr);
    device.RecordSetColor(color, nullptr);
    device.RecordSetMaterial(color, color, color, color, value, nullptr);
    device.RecordSetBlendState(nullptr, value, nullptr);
    device.RecordEnableFog(kFogLinear, value, value, value, color, nullptr);
    // Two colour calls, one material, one blend state and one fog call make 5. The two identical
    // colour calls count separately, so repeated reports are not merged.
    EXPECT_EQ(capture.CountReports("GfxDevice does not support recording"), 5);
    EXPECT_TRUE(device.GetCalls().empty());
}

TEST(GfxDevice, MaterialPropertiesAreCopiedIntoTheDevice)
{
    RecordingGfxDevice device;
    // The last field is the offset into the values: the first record starts at 0 and the second at
    // 4, so the second one reads 0.5.
    std::vector<MaterialPropertyRecord> records = {{17, 1, 4, 0, 0, 1, 0}, {23, 1, 1, 0, 0, 1, 4}};
    std::vector<float> values = {1, 2, 3, 4, 0.5f};
    MaterialPropertyValues block;
    block.properties = records.data();
    block.propertyCount = 2;
    block.propertyValues = values.data();
    block.propertyValueCount = 5;
    device.SetMaterialProperties(block);
    // The caller's arrays are changed after the call. The device must still show 17 and 1, which
    // it can do only if it holds copies.
    records[0].name = 99;
    values[0] = 9;
    ASSERT_EQ(device.GetPendingMaterialProperties().size(), 2u);
    EXPECT_EQ(device.GetPendingMaterialProperties()[0].name, 17);
    EXPECT_EQ(device.GetPendingMaterialProperties()[1].offset, 4);
    EXPECT_EQ(device.GetPendingMaterialValues(), (std::vector<float>{1, 2, 3, 4, 0.5f}));

    // An empty block replaces the pending properties rather than adding nothing to them, so it
    // serves to clear them.
    device.SetMaterialProperties({});
    EXPECT_TRUE(device.GetPendingMaterialProperties().empty());
    EXPECT_TRUE(device.GetPendingMaterialValues().empty());
}

TEST(GfxDevice, RenderTargetSizesUpToTheRenderBufferLimitAreSupported)
{
    RecordingGfxDevice device;
    const int limit = gGraphicsCaps.maxRenderBufferSize;
    // The limit itself is allowed, and width and height are checked separately: one side too large
    // is enough for a refusal.
    EXPECT_TRUE(device.IsRenderTargetSizeSupported(limit, limit, 0, 0));
    EXPECT_FALSE(device.IsRenderTargetSizeSupported(limit + 1, 1, 0, 0));
    EXPECT_FALSE(device.IsRenderTargetSizeSupported(1, limit + 1, 0, 0));
}

// Global because the callbacks are plain function pointers and their lambdas can capture nothing.
// Tests that use it clear it first, as it keeps its contents from one test to the next.
std::vector<int> gRenderEvents;

class TwoPlugins : public NativePluginRenderEvents
{
public:
    int GetCallbackCount() const override { return 3; }
    RenderEventCallback GetCallback(int index) const override
    {
        // Adding 1000 tells the third entry's calls from the first's. The null in the middle
        // forces the caller to check each entry before calling it.
        static const RenderEventCallback callbacks[] = {
            [](int id) { gRenderEvents.push_back(id); },
            nullptr, // a plug-in without a render-event callback
            [](int id) { gRenderEvents.push_back(id + 1000); },
        };
        return callbacks[index];
    }
};

TEST(GfxDevice, RenderEventsReachEveryPluginCallbackBetweenStateInvalidations)
{
    RecordingGfxDevice device;
    gRenderEvents.clear();
    // With no plug-ins at all the event is logged and nothing else happens; the state is not
    // invalidated either.
    device.IssueRenderEvent(5);
    EXPECT_EQ(device.GetCallTexts(), std::vector<std::string>{"IssueRenderEvent(5)"});
    EXPECT_TRUE(gRenderEvents.empty());

    TwoPlugins plugins;
    ScopedInstall<NativePluginRenderEvents> install(gNativePluginRenderEvents, &plugins);
    device.ClearCalls();
    device.IssueRenderEvent(7);
    // Four invalidations are one pair around each of the two callbacks that exist. The null entry
    // gets no pair, and the callbacks run in index order.
    EXPECT_EQ(device.GetCallTexts(), (std::vector<std::string>{"IssueRenderEvent(7)", "InvalidateState()",
                                                               "InvalidateState()", "InvalidateState()",
                                                               "InvalidateState()"}));
    EXPECT_EQ(gRenderEvents, (std::vector<int>{7, 1007}));
}

TEST(GfxDevice, WithNothingInstalledTheEnginesRenderingPluginListGetsTheEvents)
{
    RecordingGfxDevice device;
    gRenderEvents.clear();
    // The list is process-wide. It is emptied right after the event, so these lambdas cannot
    // receive events issued by later tests. The negated id tells the third plug-in from the first
    // and shows that they run in the order they were added.
    AddRenderingPlugin({nullptr, nullptr, [](int id) { gRenderEvents.push_back(id); }});
    AddRenderingPlugin({nullptr, nullptr, nullptr});
    AddRenderingPlugin({nullptr, nullptr, [](int id) { gRenderEvents.push_back(-id); }});
    device.IssueRenderEvent(3);
    ClearRenderingPlugins();
    EXPECT_EQ(device.GetCallTexts(), (std::vector<std::string>{"IssueRenderEvent(3)", "InvalidateState()",
                                                               "InvalidateState()", "InvalidateState()",
                                                               "InvalidateState()"}));
    EXPECT_EQ(gRenderEvents, (std::vector<int>{3, -3}));
}

TEST(GfxDevice, VertexBuffersAreResetAndRecreatedNewestFirst)
{
    RecordingGfxDevice device;
    VBO* first = device.CreateVBO();
    device.CreateVBO();
    device.ClearCalls();
    device.ResetAllVBOs();
    // The buffers are rebuilt in the same order as they were reset, and the dynamic buffer comes
    // after them.
    device.RecreateAllVBOs();
    EXPECT_EQ(device.GetCallTexts(),
              (std::vector<std::string>{"VBO.ForgetDeviceBuffers(2)", "VBO.ForgetDeviceBuffers(1)", "VBO.RebuildBuffers(2)",
                                        "VBO.RebuildBuffers(1)", "DynamicVBO.RecreateBuffers()"}));

    // Registering again moves the buffer to the head; a deleted buffer leaves the list.
    device.RegisterVBO(*first);
    // This third buffer was the newest and would have come first in the log, so its absence shows
    // that deleting it took it off the list.
    device.DeleteVBO(device.CreateVBO());
    device.ClearCalls();
    device.ResetAllVBOs();
    EXPECT_EQ(device.GetCallTexts(), (std::vector<std::string>{"VBO.ForgetDeviceBuffers(1)", "VBO.ForgetDeviceBuffers(2)"}));
}

// Created by the test and not by a device, so it can pass from one device's list to another's.
// Just ForgetDeviceBuffers leaves a trace, which tells whose list the buffer is on.
class StandaloneVBO : public VBO
{
public:
    void SetVertexData(const VertexBufferData&) override {}
    void SetIndexData(const IndexBufferData&) override {}
    void ForgetDeviceBuffers() override { ++resets; }
    void RebuildBuffers() override {}
    void Draw(const ChannelAssignments&, uint32_t, uint32_t, int, uint32_t, uint32_t) override {}
    void DrawWithIndices(const ChannelAssignments&, const uint16_t*, uint32_t, int, uint32_t, uint32_t,
                         uint32_t) override
    {
    }
    int resets = 0;
};

TEST(GfxDevice, ABufferMovesBetweenDevicesAndOutlivesThem)
{
    // Declared before both devices, so it is destroyed after them and stays valid while they may
    // still have it on their lists.
    StandaloneVBO buffer;
    RecordingGfxDevice second;
    {
        RecordingGfxDevice first;
        first.RegisterVBO(buffer);
        // A buffer has one list link and can be on one list at a time, so registering it here
        // takes it off the first device's list.
        second.RegisterVBO(buffer);
        first.ResetAllVBOs();
        EXPECT_EQ(buffer.resets, 0);
        second.ResetAllVBOs();
        EXPECT_EQ(buffer.resets, 1);
        // Back on the first device's list, just before that device is destroyed at the end of the
        // block.
        first.RegisterVBO(buffer);
    }
    // The first device unlinked the buffer when it was destroyed. The second had already lost it,
    // so its reset below no longer reaches the buffer and the count stays at 1.
    EXPECT_FALSE(buffer.GetListLink().IsLinked());
    second.ResetAllVBOs();
    EXPECT_EQ(buffer.resets, 1);
}

TEST(GfxDevice, BuiltinValuesStartAtZeroWithLightsPointingAlongX)
{
    RecordingGfxDevice device;
    const BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    for (int i = 0; i < kBuiltinVectorParamCount; ++i)
    {
        // The eight light positions start as (1, 0, 0, 0). A w of 0 marks a direction rather than
        // a point, as the light set-up test further down shows.
        const bool lightPosition = i >= kBuiltinVectorLightPosition0 && i < kBuiltinVectorLightPosition0 + 8;
        EXPECT_EQ(values.GetVectorParam(i), Vector4f(lightPosition ? 1.0f : 0.0f, 0, 0, 0)) << i;
    }
    for (int i = 0; i < kBuiltinMatrixParamCount; ++i)
    {
        for (float element : values.GetMatrixParam(i).m_Data)
            EXPECT_EQ(element, 0.0f) << i;
    }
}

TEST(GfxDevice, IdsAreUniqueAcrossThreadsAndStartAboveZero)
{
    const TextureID first = GfxDevice::CreateTextureID();
    EXPECT_GE(first, 1u);
    // Exact succession holds here because no other thread is drawing ids yet.
    EXPECT_EQ(GfxDevice::CreateTextureID(), first + 1);
    EXPECT_GE(GfxDevice::CreateBufferID(), 1u);

    constexpr int kThreads = 4, kPerThread = 500;
    // Sized before the threads start. Each thread then appends to its own inner vector, so the
    // vectors need no lock and the id counter is what the threads compete for.
    std::vector<std::vector<TextureID>> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        // The thread index is captured by value, because the loop variable goes on changing while
        // the threads run.
        threads.emplace_back([&ids, t] {
            for (int i = 0; i < kPerThread; ++i)
                ids[t].push_back(GfxDevice::CreateTextureID());
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    std::set<TextureID> unique;
    for (const auto& list : ids)
        unique.insert(list.begin(), list.end());
    // The set drops duplicates, so its size reaches 4 * 500 = 2000 only if no id was given out
    // twice.
    EXPECT_EQ(unique.size(), size_t(kThreads * kPerThread));
}

TEST(GfxDevice, NativeTexturesMapBackToTheirIds)
{
    RecordingGfxDevice device;
    // 0 is the answer for a native texture that was not registered; real ids start at 1.
    EXPECT_EQ(device.GetNativeTextureID(0x1234), 0u);
    device.RegisterNativeTexture(5, 0x1234);
    device.RegisterNativeTexture(6, 0x5678);
    EXPECT_EQ(device.GetNativeTextureID(0x1234), 5u);
    // Registering the same native texture again replaces its id, and the other entry is left
    // alone.
    device.RegisterNativeTexture(9, 0x1234);
    EXPECT_EQ(device.GetNativeTextureID(0x1234), 9u);
    EXPECT_EQ(device.GetNativeTextureID(0x5678), 6u);
}

TEST(GfxDevice, WorldMatrixTypeSplitsIntoNormalizationAndBackface)
{
    // The low two bits give the normalization and the bit worth 4 sets the backface flag: 6 is 4 +
    // 2 and gives 2 and true, while 12 is 8 + 4 and gives 0 and true.
    const struct
    {
        int type;
        const char* arguments;
    } cases[] = {{0, "0, false"}, {1, "1, false"}, {6, "2, true"}, {7, "3, true"}, {12, "0, true"}};
    for (const auto& c : cases)
    {
        RecordingGfxDevice device;
        Matrix4x4f m;
        m.SetTranslate(Vector3f(1, 2, 3));
        device.SetWorldMatrixAndType(m, c.type);
        EXPECT_EQ(device.GetCallTexts(), (std::vector<std::string>{"SetWorldMatrix(matrix)",
                                                                   std::string("SetNormalizationBackface(") + c.arguments + ")"}));
        EXPECT_EQ(device.GetWorldMatrix().GetPosition(), Vector3f(1, 2, 3));
    }
}

TEST(GfxDevice, RenderTargetsWithFlagsDropTheFlags)
{
    RecordingGfxDevice device;
    const RenderSurfaceHandle color = device.CreateRenderColorSurface(1, 64, 32, RenderSurfaceDesc());
    const RenderSurfaceHandle depth = device.CreateRenderDepthSurface(1, 64, 32, RenderSurfaceDesc());
    device.ClearCalls();

    device.SetRenderTargets(1, &color, depth, 0, 0);
    // The flags have no place in the logged call, so both calls must produce the same text. The
    // surface numbers follow the order in which the two surfaces were created.
    device.SetRenderTargetsWithFlags(1, &color, depth, 0, 0, 0xFF);
    ASSERT_EQ(device.GetCalls().size(), 2u);
    EXPECT_EQ(device.GetCalls()[0].Text(), device.GetCalls()[1].Text());
    EXPECT_EQ(device.GetCalls()[0].Text(), "SetRenderTargets(1, surface1, surface2, 0, 0)");
    EXPECT_EQ(device.GetActiveRenderColorSurface(0), color);
    EXPECT_EQ(device.GetActiveRenderDepthSurface(), depth);
}

TEST(GfxDevice, PresentAndRenderEventBracketsUseTheBackEndHooks)
{
    RecordingGfxDevice device;
    // Presenting goes through the PresentToDisplay hook, while the begin and the end of a render
    // event each invalidate the state.
    device.PresentFrame();
    device.BeginRenderEventCallback();
    device.EndRenderEventCallback();
    EXPECT_EQ(device.GetCallTexts(),
              (std::vector<std::string>{"PresentToDisplay()", "InvalidateState()", "InvalidateState()"}));
}

TEST(GfxDevice, InvertingTheProjectionFlipsItsYRowOnce)
{
    RecordingGfxDevice device;
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    Matrix4x4f projection;
    // Element i holds i + 1, so no entry is zero and a wrong sign would show anywhere in the
    // matrix.
    for (int i = 0; i < 16; ++i)
        projection.m_Data[i] = float(i + 1);
    values.SetMatrixParam(kBuiltinMatrixProjection, projection);

    device.SetInvertProjectionMatrix(true);
    // The second call must change nothing: negating the row again would undo the flip while the
    // device still reported it as inverted.
    device.SetInvertProjectionMatrix(true);
    EXPECT_TRUE(device.GetInvertProjectionMatrix());
    EXPECT_EQ(values.GetVectorParam(kBuiltinVectorProjectionParams).x, -1.0f);
    const Matrix4x4f& flipped = values.GetMatrixParam(kBuiltinMatrixProjection);
    // The matrix is stored by columns, so its Y row is elements 1, 5, 9 and 13. Element 5, for
    // example, goes from 6 to -6.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(flipped.m_Data[i], (i % 4 == 1 ? -1.0f : 1.0f) * float(i + 1)) << i;

    // Turning the inversion off negates the row once more, which restores the original values
    // exactly.
    device.SetInvertProjectionMatrix(false);
    EXPECT_EQ(values.GetVectorParam(kBuiltinVectorProjectionParams).x, 1.0f);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(values.GetMatrixParam(kBuiltinMatrixProjection).m_Data[i], float(i + 1)) << i;
}

TEST(GfxDevice, ProjectionFlipMapsDepthToZeroOne)
{
    Matrix4x4f perspective;
    perspective.SetPerspective(60, 1.5f, 1, 100);
    Matrix4x4f m = perspective;
    // With the first flag set the matrix comes back unchanged, although the second flag is set in
    // both calls.
    GfxDevice::ApplyProjectionFlip(m, true, true);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m.m_Data[i], perspective.m_Data[i]);

    // Now Y is negated and the depth row becomes half the sum of the depth and w rows. After the
    // division by w this is (z / w + 1) / 2, which takes the range -1 to 1 to the range 0 to 1.
    GfxDevice::ApplyProjectionFlip(m, false, true);
    for (int column = 0; column < 4; ++column)
    {
        EXPECT_EQ(m.Get(0, column), perspective.Get(0, column));
        EXPECT_EQ(m.Get(1, column), -perspective.Get(1, column));
        EXPECT_FLOAT_EQ(m.Get(2, column), 0.5f * (perspective.Get(2, column) + perspective.Get(3, column)));
    }
    // The near plane lands on depth 0, the far plane on 1.
    auto depthAt = [&m](float viewZ) {
        // For a point on the view axis x and y are zero, so just columns 2 and 3 contribute.
        const float z = m.Get(2, 2) * viewZ + m.Get(2, 3);
        const float w = m.Get(3, 2) * viewZ + m.Get(3, 3);
        return z / w;
    };
    // The camera looks along negative z, so the planes at distances 1 and 100 lie at -1 and -100.
    EXPECT_NEAR(depthAt(-1), 0.0f, 1e-5f);
    EXPECT_NEAR(depthAt(-100), 1.0f, 1e-5f);
}

TEST(GfxDevice, LightsAreSetUpInViewSpace)
{
    RecordingGfxDevice device;
    Matrix4x4f view;
    // A view that only moves by -10 along z: positions must shift by it, directions must not.
    view.SetTranslate(Vector3f(0, 0, -10));
    device.SetViewMatrix(view);
    const BuiltinShaderParamValues& values = device.GetBuiltinParamValues();

    GfxVertexLight directional;
    directional.type = GfxVertexLight::kDirectional;
    directional.position = Vector3f(0, -1, 0);
    directional.color[0] = 0.5f;
    directional.range = 3;
    directional.quadAtten = 0.25f;
    device.SetLight(1, directional);
    EXPECT_EQ(values.GetVectorParam(kBuiltinVectorLightColor0 + 1), Vector4f(0.5f, 0, 0, 0));
    // A directional light carries its direction in the position field. It is negated to point
    // towards the light and has a w of 0, so the view's translation does not reach it.
    EXPECT_EQ(values.GetVectorParam(kBuiltinVectorLightPosition0 + 1), Vector4f(0, 1, 0, 0));
    EXPECT_EQ(values.GetVectorParam(kBuiltinVectorSpotDirection0 + 1), Vector4f(0, 0, 1, 0));
    // Without a cone x and y are -1 and 1. The attenuation factor follows, and w holds the squared
    // range, 3 * 3 = 9.
    EXPECT_EQ(values.GetVectorParam(kBuiltinVectorLightAtten0 + 1), Vector4f(-1, 1, 0.25f, 9));

    GfxVertexLight spot;
    spot.type = GfxVertexLight::kSpot;
    spot.position = Vector3f(1, 2, 3);
    spot.spotDirection = Vector3f(0, 0, 1);
    spot.spotAngle = 90;
    spot.range = 2;
    device.SetLight(7, spot);
    // A spot light has a real position with a w of 1: its z of 3 becomes 3 - 10 = -7 in view
    // space.
    EXPECT_EQ(values.GetVectorParam(kBuiltinVectorLightPosition0 + 7), Vector4f(1, 2, -7, 1));
    // The cone direction is negated like a directional light's, and is not translated.
    EXPECT_EQ(values.GetVectorParam(kBuiltinVectorSpotDirection0 + 7), Vector4f(0, 0, -1, 0));
    // The cone of 90 degrees uses the cosines of half and a quarter of its angle, about 0.707 and
    // 0.924. The first is stored as it is, and the inverse of their difference, about 4.61, scales
    // the falloff between them.
    const float cosHalf = std::cos(3.14159265f / 4), cosQuarter = std::cos(3.14159265f / 8);
    const Vector4f atten = values.GetVectorParam(kBuiltinVectorLightAtten0 + 7);
    EXPECT_NEAR(atten.x, cosHalf, 1e-6f);
    EXPECT_NEAR(atten.y, 1 / (cosQuarter - cosHalf), 1e-4f);
    EXPECT_EQ(atten.w, 4.0f);

    // A spot light with angle 0 counts as a light without a cone.
    spot.spotAngle = 0;
    // Light 2 gets the same spot direction and attenuation form as the directional light above;
    // the range of 2 gives a w of 4.
    device.SetLight(2, spot);
    EXPECT_EQ(values.GetVectorParam(kBuiltinVectorSpotDirection0 + 2), Vector4f(0, 0, 1, 0));
    EXPECT_EQ(values.GetVectorParam(kBuiltinVectorLightAtten0 + 2), Vector4f(-1, 1, 0, 4));
}

TEST(GfxDevice, LightIndexOutsideTheEightIsReported)
{
    ConsoleCapture capture;
    RecordingGfxDevice device;
    // Indices 0 to 7 are valid, so 8 and -1 are the nearest values outside at either end.
    device.SetupLightInViewSpace(8, GfxVertexLight());
    device.SetupLightInViewSpace(-1, GfxVertexLight());
    EXPECT_EQ(capture.LinesContaining("Light index out of range"), 2);
}

TEST(GfxDevice, ImmediateShapes)
{
    RecordingGfxDevice device;
    // The size is the distance from the centre to a face: around x = 1 a size of 0.5 gives corners
    // at 0.5 and 1.5, so the box is 1 wide.
    device.DrawImmediateShape(kImmediateShapeBox, 1, 2, 3, 0.5f);
    EXPECT_EQ(device.LastArguments("ImmediateBegin"), "2");
    EXPECT_EQ(device.LastArguments("ImmediateNormal"), "0, 0, 0");
    EXPECT_EQ(device.CountCalls("ImmediateVertex"), 24);
    // Six faces of four corners make 24 vertices. The set merges the repeats and leaves the eight
    // distinct corners.
    std::set<std::string> corners;
    for (const auto& call : device.GetCalls())
    {
        if (call.name == "ImmediateVertex")
            corners.insert(call.arguments);
    }
    EXPECT_EQ(corners, (std::set<std::string>{"0.5, 1.5, 2.5", "1.5, 1.5, 2.5", "0.5, 2.5, 2.5", "1.5, 2.5, 2.5",
                                              "0.5, 1.5, 3.5", "1.5, 1.5, 3.5", "0.5, 2.5, 3.5", "1.5, 2.5, 3.5"}));
    EXPECT_EQ(device.GetCalls().back().name, "ImmediateEnd");

    // Sphere: 12 pentagons as 3 triangles each, every vertex 1.258408 * size from the centre.
    class VertexCatcher : public RecordingGfxDevice
    {
    public:
        // Keeps the vertices as numbers, because the geometry checks below cannot work on the
        // logged text.
        std::vector<Vector3f> vertices;
        void ImmediateVertex(float x, float y, float z) override
        {
            vertices.emplace_back(x, y, z);
            RecordingGfxDevice::ImmediateVertex(x, y, z);
        }
    } catcher;
    catcher.DrawImmediateShape(kImmediateShapeSphere, 0, 0, 1, 2);
    EXPECT_EQ(catcher.LastArguments("ImmediateBegin"), "0");
    // 12 pentagons * 3 triangles * 3 vertices = 108.
    ASSERT_EQ(catcher.vertices.size(), 108u);
    for (size_t i = 0; i < catcher.vertices.size(); i += 3)
    {
        // Measured from the shape's centre at (0, 0, 1). With a size of 2 the distance should be
        // about 2.517.
        const Vector3f a = catcher.vertices[i] - Vector3f(0, 0, 1);
        EXPECT_NEAR(Magnitude(a), 1.258408f * 2, 0.01f);
        // Outward-facing triangles.
        const Vector3f normal = Cross(catcher.vertices[i + 1] - catcher.vertices[i], catcher.vertices[i + 2] - catcher.vertices[i]);
        // The triangle's normal must point the same way as the line from the centre to its first
        // vertex. Reversing the order of two vertices would make the product negative.
        EXPECT_GT(Dot(normal, a), 0.0f) << i;
    }
}

TEST(GfxDevice, UnknownImmediateShapeIsReportedAndDrawsNothing)
{
    ConsoleCapture capture;
    RecordingGfxDevice device;
    device.DrawImmediateShape(2, 0, 0, 0, 1);
    // The shape is rejected before ImmediateBegin, so no begin is left without an end.
    EXPECT_TRUE(device.GetCalls().empty());
    EXPECT_EQ(capture.LinesContaining("Unknown ImmediateShape"), 1);
}

// A device that answers as the test says and counts its restores.
class ToggledDevice : public RecordingGfxDevice
{
public:
    bool IsFrameReady() const override { return ready; }
    bool IsValidState() const override { return valid; }
    // Counts each request, whether or not the answer is that the device could be restored.
    bool HandleInvalidState() override
    {
        ++restores;
        return restorable;
    }
    bool ready = true;
    bool valid = true;
    bool restorable = true;
    int restores = 0;
};

// The player loop asks the current device through its hooks, which making a device current installs:
// without a device they answer as a valid, ready one.
TEST(GfxDevice, ThePlayerLoopAsksTheCurrentDevice)
{
    ToggledDevice device;
    {
        // Installs a null current device for this block, so the hooks run without one.
        // ResetFrameStats returns nothing to check; the call has to come back without a device to
        // reset.
        ScopedGfxDevice none(nullptr);
        EXPECT_TRUE(gPlayerLoopHooks.IsDeviceValid.Get()());
        EXPECT_TRUE(gPlayerLoopHooks.RestoreDevice.Get()());
        EXPECT_TRUE(gPlayerLoopHooks.CanBeginFrame.Get()());
        gPlayerLoopHooks.ResetFrameStats.Get()();
    }
    // From here the hooks must answer for this device. In the expressions below, Get fetches the
    // installed function and the second pair of parentheses calls it.
    ScopedGfxDevice current(&device);
    struct Case
    {
        bool ready, valid, restorable;
    };
    // The cases vary the three answers against each other, so a hook that asked the wrong question
    // would disagree in at least one of them.
    for (const Case& c : {Case{true, true, true}, Case{false, true, true}, Case{true, false, false},
                          Case{true, false, true}})
    {
        device.ready = c.ready;
        device.valid = c.valid;
        device.restorable = c.restorable;
        EXPECT_EQ(c.ready, gPlayerLoopHooks.CanBeginFrame.Get()());
        EXPECT_EQ(c.valid, gPlayerLoopHooks.IsDeviceValid.Get()());
        EXPECT_EQ(c.restorable, gPlayerLoopHooks.RestoreDevice.Get()());
    }
    // One restore for each of the four cases. The call made without a current device did not reach
    // this object.
    EXPECT_EQ(4, device.restores);
    // The frame's statistics are cleared for the next frame.
    device.GetFrameStats().GetDrawStats().calls = 7;
    gPlayerLoopHooks.ResetFrameStats.Get()();
    EXPECT_EQ(device.GetFrameStats().GetDrawStats().calls, 0);
}

TEST(GfxDevice, StatisticsAreSynchronisedAndRestored)
{
    RecordingGfxDevice device;
    device.GetFrameStats().GetDrawStats().calls = 12;
    device.GetFrameStats().GetStateStats().programChanges = 3;
    // Copies both groups of counters from the frame being gathered to the reported set.
    device.SynchronizeStats();
    EXPECT_EQ(device.GetReportedStats().GetDrawStats().calls, 12);
    EXPECT_EQ(device.GetReportedStats().GetStateStats().programChanges, 3);

    // Clears just the frame's counters. The reported copy survives, and RestoreStats below reads
    // it back into the frame.
    device.ResetFrameStats();
    EXPECT_EQ(device.GetFrameStats().GetDrawStats().calls, 0);
    EXPECT_EQ(device.GetReportedStats().GetDrawStats().calls, 12);
    device.RestoreStats();
    EXPECT_EQ(device.GetFrameStats().GetDrawStats().calls, 12);
    EXPECT_EQ(device.GetFrameStats().GetStateStats().programChanges, 3);

    device.BeginFrameStats();
    EXPECT_TRUE(device.GetFrameStats().IsInFrame());
    device.EndFrameStats();
    EXPECT_FALSE(device.GetFrameStats().IsInFrame());
}

TEST(GfxDevice, TheRealDeviceIsTheCurrentOneWithoutAClient)
{
    // Holds only if earlier tests have left neither a current nor a real device installed.
    EXPECT_EQ(GetRealGfxDevice(), nullptr);
    EXPECT_FALSE(IsGfxDevicePresent());
    RecordingGfxDevice current, real;
    {
        ScopedGfxDevice installCurrent(&current);
        EXPECT_TRUE(IsGfxDevicePresent());
        EXPECT_EQ(&GetGfxDevice(), &current);
        EXPECT_EQ(GetRealGfxDevice(), &current);
        // The real device is installed beside the current one. GetGfxDevice still answers the
        // current device, while GetRealGfxDevice now prefers this one.
        ScopedInstall<GfxDevice> installReal(gRealGfxDevice, &real);
        EXPECT_EQ(&GetGfxDevice(), &current);
        EXPECT_EQ(GetRealGfxDevice(), &real);
    }
    EXPECT_FALSE(IsGfxDevicePresent());
    SetGfxDevice(&current);
    EXPECT_EQ(&GetGfxDevice(), &current);
    // SetGfxDevice has no scope that would undo it. The pointer has to be cleared by hand before
    // the local device is destroyed, or later code would find a dangling one.
    SetGfxDevice(nullptr);
    EXPECT_FALSE(IsGfxDevicePresent());
}

TEST(RecordingGfxDevice, KeepsWhatWasSetForItsGetters)
{
    RecordingGfxDevice device;
    device.SetViewport(0, 0, 320, 480);
    device.SetScissorRect(1, 2, 3, 4);
    int rect[4];
    device.GetViewport(rect);
    EXPECT_EQ(std::vector<int>(rect, rect + 4), (std::vector<int>{0, 0, 320, 480}));
    device.GetScissorRect(rect);
    EXPECT_EQ(std::vector<int>(rect, rect + 4), (std::vector<int>{1, 2, 3, 4}));
    // Setting a rectangle also turned the scissor test on; no separate call enabled it.
    EXPECT_TRUE(device.IsScissorEnabled());
    device.DisableScissor();
    EXPECT_FALSE(device.IsScissorEnabled());
    device.SetWireframe(true);
    EXPECT_TRUE(device.GetWireframe());
    const float color[4] = {1, 0.5f, 0, 1};
    device.Clear(kGfxClearColor | kGfxClearStencil, color, 1, 0);
    // The two clear flags combine to 5 in the log, followed by the colour, depth and stencil
    // values.
    EXPECT_EQ(device.LastArguments("Clear"), "5, (1 0.5 0 1), 1, 0");
    EXPECT_EQ(device.CountCalls("SetViewport"), 1);

    void* vertices = nullptr;
    void* indices = nullptr;
    // A chunk is begun, filled, ended and then drawn. The counts given to EndChunk are those the
    // draw uses, and they may be smaller than the room asked for here.
    ASSERT_TRUE(device.GetDynamicVBO().BeginChunk(1, 4, 6, 0, &vertices, &indices));
    ASSERT_NE(vertices, nullptr);
    ASSERT_NE(indices, nullptr);
    device.GetDynamicVBO().EndChunk(4, 6);
    device.GetDynamicVBO().DrawChunk(ChannelAssignments());
    EXPECT_EQ(device.LastArguments("DynamicVBO.DrawChunk"), "4, 6, 0");
}
} // namespace

namespace
{
TEST(GfxDeviceBatching, TriangleStripsAreJoinedByDegenerateIndicesAndKeepTheirWinding)
{
    RecordingGfxDevice device;
    VBO* buffer = device.CreateVBO();
    const uint16_t first[] = {0, 1, 2, 3};
    const uint16_t second[] = {99, 10, 11, 12}; // the mesh starts one index in
    device.BeginStaticBatching(ChannelAssignments(), kPrimitiveTriangleStrip);
    device.StaticBatchMesh(0, 4, first, 0, 4);
    // The fourth argument is an offset in bytes: 2 skips one 16-bit index, so the mesh uses 10, 11
    // and 12.
    device.StaticBatchMesh(10, 3, second, 2, 3);
    device.ClearCalls();
    Matrix4x4f matrix;
    matrix.SetIdentity();
    // The last 3 is repeated and 10 doubled to join the strips, and the closing 12 evens out the
    // odd count. The draw spans 13 vertices, up to 10 + 3, of which 4 + 3 = 7 belong to the
    // meshes.
    device.EndStaticBatching(*buffer, matrix, 4, 1u);

    EXPECT_EQ(device.GetCallTexts(),
              (std::vector<std::string>{"SetWorldMatrix(matrix)", "SetNormalizationBackface(0, true)",
                                        "VBO.DrawWithIndices(1, (0 1 2 3 3 10 10 11 12 12), 1, 0, 13, 7)"}));
    const GfxDeviceStats::DrawStats& stats = device.GetFrameStats().GetDrawStats();
    EXPECT_EQ(stats.batches, 1);
    EXPECT_EQ(stats.batchedCalls, 2);
    // A strip of 10 indices counts as 10 - 2 = 8 triangles, so the degenerate ones are included;
    // the two strips alone have 2 + 1.
    EXPECT_EQ(stats.batchedTriangles, 8);
    EXPECT_EQ(stats.batchedVertices, 7);
}

TEST(GfxDeviceBatching, BatchIndexHelpersStitchStripsAndMoveIndices)
{
    // Three indices after a run: two degenerate joins, the three, and the last again for the winding.
    uint16_t joined[16] = {4, 5, 6, 7};
    const uint16_t three[] = {10, 11, 12};
    // The result is the new total number of indices in the batch, not the number just added.
    EXPECT_EQ(AppendBatchIndices(joined, 4, three, 3, true), 4u + 2 + 3 + 1);
    EXPECT_EQ(std::vector<uint16_t>(joined, joined + 10), (std::vector<uint16_t>{4, 5, 6, 7, 7, 10, 10, 11, 12, 12}));
    // The first run is not joined to anything; without stitching the indices are only copied.
    uint16_t first[8] = {};
    // The odd count still gets its repeated last index, although there is nothing to join: 3 + 1 =
    // 4.
    EXPECT_EQ(AppendBatchIndices(first, 0, three, 3, true), 4u);
    EXPECT_EQ(std::vector<uint16_t>(first, first + 4), (std::vector<uint16_t>{10, 11, 12, 12}));
    EXPECT_EQ(AppendBatchIndices(first, 4, three, 3, false), 7u);
    EXPECT_EQ(std::vector<uint16_t>(first, first + 7), (std::vector<uint16_t>{10, 11, 12, 12, 10, 11, 12}));

    // Moved from the mesh's first vertex 10 to the batch's vertex 4, and stitched after what came before.
    uint16_t moved[16] = {1, 2, 3};
    // Unlike the helper above, this one returns how many indices it wrote. It repeats the index
    // stored just before the output pointer, here the 3, so for a joined run there must be one.
    EXPECT_EQ(AppendBatchIndicesWithOffset(moved + 3, three, 3, 10, 4, true), 2u + 3 + 1);
    EXPECT_EQ(std::vector<uint16_t>(moved, moved + 9), (std::vector<uint16_t>{1, 2, 3, 3, 4, 4, 5, 6, 6}));
    uint16_t plain[4] = {};
    // A batch vertex of 0 marks the first mesh. Nothing is joined then, and the memory before the
    // output pointer is not needed.
    EXPECT_EQ(AppendBatchIndicesWithOffset(plain, three, 3, 10, 0, true), 4u);
    EXPECT_EQ(std::vector<uint16_t>(plain, plain + 4), (std::vector<uint16_t>{0, 1, 2, 2}));
}

TEST(GfxDeviceBatching, AMeshThatDoesNotFitIsReportedAndLeftOut)
{
    ConsoleCapture capture;
    RecordingGfxDevice device;
    VBO* buffer = device.CreateVBO();
    std::vector<uint16_t> indices(kStaticBatchIndexCapacity, 7);
    device.BeginStaticBatching(ChannelAssignments(), kPrimitiveTriangles);
    // Leaves room for exactly three more indices.
    device.StaticBatchMesh(0, 8, indices.data(), 0, kStaticBatchIndexCapacity - 3);
    // Six do not fit and the whole mesh is dropped. The batch stays open, and the next mesh fills
    // it to the last index.
    device.StaticBatchMesh(8, 8, indices.data(), 0, 6);
    device.StaticBatchMesh(16, 8, indices.data(), 0, 3);
    EXPECT_EQ(capture.CountReports("Static batch has no room for the mesh's indices"), 1);
    device.ClearCalls();
    device.EndStaticBatching(*buffer, Matrix4x4f(), 0, 1u);
    EXPECT_EQ(device.GetFrameStats().GetDrawStats().batchedCalls, 2);
    // The two accepted meshes fill the capacity exactly. Their vertices add up to 8 + 8, without
    // those of the mesh that was refused.
    EXPECT_EQ(device.GetFrameStats().GetDrawStats().batchedTriangles, kStaticBatchIndexCapacity / 3);
    EXPECT_EQ(device.GetFrameStats().GetDrawStats().batchedVertices, 16);
}

TEST(GfxDeviceBatching, AnEmptyBatchDrawsNothing)
{
    RecordingGfxDevice device;
    VBO* buffer = device.CreateVBO();
    device.BeginStaticBatching(ChannelAssignments(), kPrimitiveTriangles);
    device.ClearCalls();
    // Ends before the world matrix is set, so an empty batch leaves no trace in the log or the
    // statistics.
    device.EndStaticBatching(*buffer, Matrix4x4f(), 0, 1u);
    EXPECT_TRUE(device.GetCalls().empty());
    EXPECT_EQ(device.GetFrameStats().GetDrawStats().batches, 0);

    // The order here is triangles, vertices, calls, whereas GfxDeviceStats::AddBatch takes the
    // calls first. Each call counts as one batch.
    device.AddBatchingStats(12, 30, 3);
    EXPECT_EQ(device.GetFrameStats().GetDrawStats().batches, 1);
    EXPECT_EQ(device.GetFrameStats().GetDrawStats().batchedCalls, 3);
    EXPECT_EQ(device.GetFrameStats().GetDrawStats().batchedTriangles, 12);
    EXPECT_EQ(device.GetFrameStats().GetDrawStats().batchedVertices, 30);
}

TEST(GfxDeviceBatching, PrimitiveCountsPerTopology)
{
    // A triangle strip has two primitives fewer than indices and a line strip one fewer, while
    // quads count as two triangles each: 12 / 4 * 2 = 6. Strips too short for a primitive must
    // give 0, as subtracting from the unsigned count would wrap round. An unknown topology gives 0
    // too.
    const struct
    {
        GfxPrimitiveType topology;
        uint32_t indices;
        int primitives;
    } cases[] = {
        {kPrimitiveTriangles, 12, 4}, {kPrimitiveTriangleStrip, 12, 10}, {kPrimitiveQuads, 12, 6},
        {kPrimitiveLines, 12, 6},     {kPrimitiveLineStrip, 12, 11},     {kPrimitivePoints, 12, 12},
        {kPrimitiveTriangleStrip, 1, 0}, {kPrimitiveLineStrip, 0, 0},    {GfxPrimitiveType(6), 12, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetPrimitiveCount(c.indices, c.topology), c.primitives) << c.topology << " " << c.indices;
}
} // namespace

namespace
{
// The 12 + 12 + 4 = 28 bytes have no gaps and follow the order in which the transform writes, so a
// chunk vertex can be copied straight into this type.
struct BatchVertex
{
    float position[3];
    float normal[3];
    uint32_t colour;
};

// Positions as points, normals as directions, colours copied: the channels these tests batch.
void TransformPositionNormalColour(uint8_t* output, const Matrix4x4f& matrix, const BatchSourceVertices& vertices,
                                   uint32_t firstVertex, uint32_t vertexCount, uint32_t channelMask)
{
    EXPECT_EQ(channelMask, (1u << kChannelVertex) | (1u << kChannelNormal) | (1u << kChannelColor));
    // Source vertices are counted from the start of the mesh, but output starts at this mesh's own
    // place in the chunk: with a firstVertex of 4, vertex 4 is written at offset 0.
    for (uint32_t vertex = firstVertex; vertex < firstVertex + vertexCount; ++vertex, output += 28)
    {
        Vector3f position, normal;
        std::memcpy(&position, vertices.channels[kChannelVertex] + vertex * vertices.strides[kChannelVertex], 12);
        std::memcpy(&normal, vertices.channels[kChannelNormal] + vertex * vertices.strides[kChannelNormal], 12);
        // A point takes on the matrix's translation and a direction does not, which the quads test
        // checks.
        position = matrix.MultiplyPoint3(position);
        normal = matrix.MultiplyVector3(normal);
        std::memcpy(output, &position, 12);
        std::memcpy(output + 12, &normal, 12);
        std::memcpy(output + 24, vertices.channels[kChannelColor] + vertex * vertices.strides[kChannelColor], 4);
    }
}

class DynamicBatchingTest : public testing::Test
{
protected:
    static constexpr uint32_t kMask = (1u << kChannelVertex) | (1u << kChannelNormal) | (1u << kChannelColor);

    DynamicBatchingTest()
    {
        // Both x and the low byte of the colour carry the vertex number, so a vertex can still be
        // recognised after it has been moved into a chunk.
        for (int i = 0; i < 8; ++i)
            mesh[i] = BatchVertex{{float(i), 0, 0}, {0, 0, 1}, 0xFF000000u + uint32_t(i)};
        // The three channels point into the same interleaved array. It is a member of the fixture
        // and so outlives the batches that read it.
        source.channels[kChannelVertex] = reinterpret_cast<const uint8_t*>(&mesh[0].position);
        source.channels[kChannelNormal] = reinterpret_cast<const uint8_t*>(&mesh[0].normal);
        source.channels[kChannelColor] = reinterpret_cast<const uint8_t*>(&mesh[0].colour);
        // Strides are set for channels without data too. That does not make them present: a batch
        // that asks for one of them still refuses the mesh.
        for (uint32_t& stride : source.strides)
            stride = sizeof(BatchVertex);
        translation.SetTranslate(Vector3f(10, 20, 30));
    }

    // Position, normal and colour of vertex i of the last chunk.
    BatchVertex ChunkVertex(int i) const
    {
        BatchVertex vertex;
        std::memcpy(&vertex, device.GetChunkVertices().data() + i * 28, 28);
        return vertex;
    }

    ScopedInstall<BatchVertexTransform> transform{gBatchVertexTransform, &TransformPositionNormalColour};
    RecordingGfxDevice device;
    BatchVertex mesh[8];
    BatchSourceVertices source;
    Matrix4x4f translation;
};

TEST_F(DynamicBatchingTest, QuadsBecomeTrianglesAndMeshesAreTransformedIntoOneChunk)
{
    const uint16_t quads[] = {99, 0, 1, 2, 3, 4, 5, 6, 7}; // the mesh's indices start one index in
    // Room for 16 quad indices becomes room for 24 triangle indices, since each four turn into
    // six. The mask of the three channels appears as 7 in the log.
    ASSERT_TRUE(device.BeginDynamicBatching(ChannelAssignments(), kMask, 16, 16, kPrimitiveQuads));
    device.DynamicBatchMesh(translation, source, 0, 8, quads, 2, 8);
    const uint16_t quad[] = {4, 5, 6, 7};
    // The indices 4 to 7 are taken relative to the mesh's first vertex 4 and then moved behind the
    // 8 vertices already there, giving 8 to 11.
    device.DynamicBatchMesh(translation, source, 4, 4, quad, 0, 4);
    device.EndDynamicBatching(0);

    EXPECT_EQ(device.GetCallTexts(),
              (std::vector<std::string>{"DynamicVBO.BeginChunk(7, 16, 24, 0)", "DynamicVBO.EndChunk(12, 18)",
                                        "SetWorldMatrix(matrix)", "SetNormalizationBackface(0, false)",
                                        "DynamicVBO.DrawChunk(12, 18, 0)"}));
    // Each quad a, b, c, d becomes the triangles a, b, c and a, c, d. The two meshes give 12 + 6 =
    // 18 indices.
    const std::vector<uint16_t> expected = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 8, 9, 10, 8, 10, 11};
    EXPECT_EQ(std::vector<uint16_t>(device.GetChunkIndices().begin(), device.GetChunkIndices().begin() + 18), expected);
    const BatchVertex first = ChunkVertex(0), ninth = ChunkVertex(8);
    EXPECT_EQ(first.position[0], 10);
    EXPECT_EQ(first.position[1], 20);
    EXPECT_EQ(first.position[2], 30);
    EXPECT_EQ(first.normal[2], 1); // a direction: not translated
    EXPECT_EQ(first.colour, 0xFF000000u);
    EXPECT_EQ(ninth.position[0], 14); // vertex 4 of the second mesh
    EXPECT_EQ(ninth.colour, 0xFF000004u);
    EXPECT_EQ(device.GetFrameStats().GetDrawStats().batchedCalls, 2);
    // Triangles are counted after the conversion: 18 / 3 = 6.
    EXPECT_EQ(device.GetFrameStats().GetDrawStats().batchedTriangles, 6);
    EXPECT_EQ(device.GetFrameStats().GetDrawStats().batchedVertices, 12);
}

TEST_F(DynamicBatchingTest, StripsAreRefusedAndNothingIsDrawn)
{
    ConsoleCapture capture;
    const uint16_t strip[] = {0, 1, 2, 3};
    for (GfxPrimitiveType topology : {kPrimitiveLineStrip, kPrimitiveTriangleStrip})
    {
        EXPECT_FALSE(device.BeginDynamicBatching(ChannelAssignments(), kMask, 8, 8, topology));
        // Begin has refused, so adding a mesh and ending must do nothing, even for a caller that
        // ignored the result.
        device.DynamicBatchMesh(translation, source, 0, 4, strip, 0, 4);
        device.EndDynamicBatching(0);
    }
    EXPECT_EQ(capture.CountReports("Dynamic batching does not draw strips"), 2);
    EXPECT_TRUE(device.GetCalls().empty());
}

TEST_F(DynamicBatchingTest, MeshesThatDoNotFitOrIndexOutsideTheirVerticesAreLeftOut)
{
    ConsoleCapture capture;
    const uint16_t indices[] = {0, 1, 2, 3, 4, 5, 6, 7, 0};
    // The batch has room for 8 vertices and 6 indices, and each mesh below meets a different
    // limit.
    ASSERT_TRUE(device.BeginDynamicBatching(ChannelAssignments(), kMask, 8, 6, kPrimitiveTriangles));
    device.DynamicBatchMesh(translation, source, 2, 3, indices, 0, 3);     // index 0 and 1 lie below vertex 2
    device.DynamicBatchMesh(translation, source, 0, 8, indices, 0, 9);     // 9 indices, room for 6
    device.DynamicBatchMesh(translation, source, 0, 3, indices, 0, 3);     // fits
    device.DynamicBatchMesh(translation, source, 0, 6, indices + 3, 0, 3); // 3 + 6 vertices, room for 8
    device.EndDynamicBatching(0);
    EXPECT_EQ(capture.CountReports("Dynamic batching: mesh index outside its vertex range"), 1);
    EXPECT_EQ(capture.CountReports("Dynamic batch has no room for the mesh"), 2);
    // Just the third mesh is in the chunk. The refused ones took up no room, neither before nor
    // after it.
    EXPECT_EQ(device.LastArguments("DynamicVBO.EndChunk"), "3, 3");
}

TEST_F(DynamicBatchingTest, WithoutATransformOrAChannelOfTheBatchMeshesAreLeftOut)
{
    const struct
    {
        BatchVertexTransform* transform;
        uint32_t mask;
        const char* report;
    } cases[] = {
        {nullptr, kMask, "Dynamic batching: no vertex transform is installed"},
        {&TransformPositionNormalColour, kMask | (1u << kChannelTexCoord0),
         "Dynamic batching: mesh lacks a channel of the batch"},
    };
    const uint16_t indices[] = {0, 1, 2};
    for (const auto& c : cases)
    {
        ConsoleCapture capture;
        // Replaces the fixture's transform for this round; the null in the first case leaves none
        // installed.
        ScopedInstall<BatchVertexTransform> installed(gBatchVertexTransform, c.transform);
        // Begin succeeds in both cases, because the faults are found when a mesh is added. The
        // chunk is open by then and is still closed, with nothing in it.
        ASSERT_TRUE(device.BeginDynamicBatching(ChannelAssignments(), c.mask, 8, 6, kPrimitiveTriangles));
        device.DynamicBatchMesh(translation, source, 0, 3, indices, 0, 3);
        device.EndDynamicBatching(0);
        EXPECT_EQ(capture.CountReports(c.report), 1) << c.report;
        EXPECT_EQ(device.LastArguments("DynamicVBO.EndChunk"), "0, 0") << c.report;
    }
}

TEST_F(DynamicBatchingTest, NoMoreVerticesThanSixteenBitIndicesReachAreBatched)
{
    ASSERT_TRUE(device.BeginDynamicBatching(ChannelAssignments(), kMask, 100000, 6, kPrimitiveTriangles));
    // A 16-bit index reaches 0 to 65535, so the request for 100000 vertices is cut to 65536.
    EXPECT_EQ(device.LastArguments("DynamicVBO.BeginChunk"), "7, 65536, 6, 0");
    device.EndDynamicBatching(0);
}

TEST_F(DynamicBatchingTest, SpritesFollowMeshesWithTheirColour)
{
    const uint32_t mask = (1u << kChannelVertex) | (1u << kChannelColor) | (1u << kChannelTexCoord0);
    // Each corner is x, y, z, u, v: 20 bytes in the source. In the chunk the colour is put between
    // position and uv, which makes 24.
    const float sprite[4][5] = {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {1, 1, 0, 1, 1}, {0, 1, 0, 0, 1}};
    const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
    ASSERT_TRUE(device.BeginDynamicBatching(ChannelAssignments(), mask, 8, 12, kPrimitiveTriangles));
    // The installed transform expects another channel mask and would fail its check here, so
    // sprites have to be written without it.
    device.DynamicBatchSprite(translation, reinterpret_cast<const uint8_t*>(sprite), 4, indices, 6, 0x11223344u);
    device.DynamicBatchSprite(translation, reinterpret_cast<const uint8_t*>(sprite), 4, indices, 6, 0x55667788u);
    device.EndDynamicBatching(0);

    EXPECT_EQ(device.LastArguments("DynamicVBO.EndChunk"), "8, 12");
    // The second sprite's indices are raised by the 4 vertices of the first.
    const std::vector<uint16_t> expected = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    EXPECT_EQ(std::vector<uint16_t>(device.GetChunkIndices().begin(), device.GetChunkIndices().begin() + 12), expected);
    // Vertex 6 (second sprite, corner 2): position, colour, uv; 24 bytes a vertex.
    float position[3], uv[2];
    uint32_t colour;
    const uint8_t* vertex = device.GetChunkVertices().data() + 6 * 24;
    std::memcpy(position, vertex, 12);
    std::memcpy(&colour, vertex + 12, 4);
    std::memcpy(uv, vertex + 16, 8);
    // Corner 2 lies at (1, 1, 0) and the translation of (10, 20, 30) is added to it.
    EXPECT_EQ(position[0], 11);
    EXPECT_EQ(position[1], 21);
    EXPECT_EQ(position[2], 30);
    EXPECT_EQ(colour, 0x55667788u);
    EXPECT_EQ(uv[0], 1);
    EXPECT_EQ(uv[1], 1);
}

TEST_F(DynamicBatchingTest, SpritesNeedASpriteLayoutAndIndicesWithinTheirVertices)
{
    ConsoleCapture capture;
    const float sprite[3][5] = {};
    const uint16_t outside[] = {0, 1, 3};
    ASSERT_TRUE(device.BeginDynamicBatching(ChannelAssignments(), kMask, 8, 8, kPrimitiveTriangles));
    // This sprite also has an index outside its vertices, but only the layout is reported: the
    // channels are checked first and end the call.
    device.DynamicBatchSprite(translation, reinterpret_cast<const uint8_t*>(sprite), 3, outside, 3, 0);
    device.EndDynamicBatching(0);
    const uint32_t spriteMask = (1u << kChannelVertex) | (1u << kChannelColor) | (1u << kChannelTexCoord0);
    ASSERT_TRUE(device.BeginDynamicBatching(ChannelAssignments(), spriteMask, 8, 8, kPrimitiveTriangles));
    // Now the layout fits and the index 3 is the problem, because three vertices allow 0 to 2.
    device.DynamicBatchSprite(translation, reinterpret_cast<const uint8_t*>(sprite), 3, outside, 3, 0);
    device.EndDynamicBatching(0);
    EXPECT_EQ(capture.CountReports("Sprite batching needs position, colour and uv channels"), 1);
    EXPECT_EQ(capture.CountReports("Sprite batching: sprite index outside its vertices"), 1);
    EXPECT_EQ(device.CountCalls("DynamicVBO.EndChunk"), 2);
    // Both chunks were opened and had to be closed, although neither received a sprite.
    EXPECT_EQ(device.LastArguments("DynamicVBO.EndChunk"), "0, 0");
}
} // namespace

namespace
{
TEST(GfxDevice, TextureEnvironmentsBindToTheRealDeviceWithTransformsForTheFirstEightUnits)
{
    RecordingGfxDevice client, real;
    ScopedGfxDevice current(&client);
    ScopedInstall<GfxDevice> realDevice(gRealGfxDevice, &real);
    TexEnvBinding binding;
    binding.texture = 12;
    // The flags pack several values: the dimension in the low bits, 3 four bits higher, and one
    // further bit. They come out as 4, 3 and true in the transform call.
    binding.flags = kTexDimCube | (3 << 4) | 0x100;
    binding.mipBias = -0.5f;
    ApplyTexEnvToUnit(7, 2, binding);
    binding.flags = kTexDim2D;
    // Unit 8 is the first beyond the eight with a transform, so it gets just its texture.
    ApplyTexEnvToUnit(8, 3, binding);
    // The current device must see nothing, as the binding goes to the separately installed real
    // device.
    EXPECT_TRUE(client.GetCalls().empty());
    EXPECT_EQ(real.GetCallTexts(), (std::vector<std::string>{"SetTexture(2, 7, 2, 12, 4, -0.5)",
                                                             "SetTextureTransform(7, 4, 3, true, matrix)",
                                                             "SetTexture(2, 8, 3, 12, 2, -0.5)"}));
}
} // namespace

namespace
{
// Until a back end binds a program's set, every shader type reads the device's empty set.
TEST(GfxDevice, BuiltinParamIndicesStartAsTheEmptySet)
{
    RecordingGfxDevice device;
    for (int type = 0; type < kShaderTypeCount; ++type)
    {
        const BuiltinParamIndices& indices = device.GetBuiltinParamIndices(ShaderType(type));
        // Compares addresses: the types share one object, not equal copies.
        EXPECT_EQ(&indices, &device.GetBuiltinParamIndices(kShaderVertex)) << "one set for all types";
        for (const BuiltinParamIndices::MatrixSlot& slot : indices.matrices)
            EXPECT_EQ(slot.location, -1) << "every slot absent";
        EXPECT_EQ(indices.vectors[0].location, -1);
    }
    BuiltinParamIndices program;
    ASSERT_TRUE(program.SetMatrix("glstate_matrix_mvp", 3, 4, 4, -1));
    // The device keeps the pointer and not a copy, so the set has to outlive its binding. Other
    // shader types still read the shared empty set.
    device.SetBuiltinParamIndices(kShaderFragment, &program);
    EXPECT_EQ(&device.GetBuiltinParamIndices(kShaderFragment), &program);
    EXPECT_EQ(device.GetBuiltinParamIndices(kShaderVertex).matrices[0].location, -1);
    // Null restores the shared empty set, so a program's set can be unbound before it is
    // destroyed.
    device.SetBuiltinParamIndices(kShaderFragment, nullptr);
    EXPECT_EQ(&device.GetBuiltinParamIndices(kShaderFragment), &device.GetBuiltinParamIndices(kShaderVertex));
}
} // namespace
