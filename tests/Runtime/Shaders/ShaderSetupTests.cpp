/*
 * Checks what GraphicsHelper::SetShaders asks of a device for an array of sub-programs indexed by
 * shader type. A device that is not threadable gets the sub-programs in a single call. For a
 * threadable one, the parameter set matching the fog mode is chosen for each sub-program, created
 * if it is not ready, and filled from the property sheet before the final call. The recording
 * device logs these calls as text, with one digit per shader type in index order, and a hook
 * copies the packed values out.
 */
#include "Runtime/Graphics/Device/GpuProgram.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderSetup.h"
#include "Runtime/Shaders/SubProgram.h"
#include "tests/Runtime/Shaders/ShaderTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using Prismel::SubProgram;

namespace
{
    class StubProgram : public GpuProgram
    {
    };

    class SetShadersTest : public ShaderStateTest
    {
    protected:
        // A vertex and a fragment sub-program; each parameter set of the vertex one reads "_Color" at a
        // location equal to its fog mode, so the location shows which set was used.
        SetShadersTest() : vertex(true), fragment(false)
        {
            Fill(vertex, fragment);
            programs[kShaderVertex] = &vertex;
            programs[kShaderFragment] = &fragment;
            sheet.SetVector(FastPropertyName("_Color"), Vector4f(1, 2, 3, 4));
            device.SetThreadable(true);
            // The hook copies the values while the call runs, so the tests do not rely on the
            // buffers staying alive after it.
            device.onSetShadersThreadable = [this](const uint8_t* const values[kShaderTypeCount]) {
                for (int type = 0; type < kShaderTypeCount; ++type)
                    valuesGiven[type] = values[type] != nullptr;
                // This reads 16 bytes, the size of the single four-float parameter that Fill adds.
                // A vertex set with fewer values would make the copy run past its buffer.
                if (values[kShaderVertex] != nullptr)
                    std::memcpy(vertexValues, values[kShaderVertex], sizeof(vertexValues));
            };
        }

        static void Fill(SubProgram& vertexProgram, SubProgram& fragmentProgram)
        {
            for (int mode = 0; mode < SubProgram::kFogModeCount; ++mode)
                vertexProgram.GetParameters(mode).AddVectorParam(mode, 0, 4, "_Color",
                                                                 GpuProgramParameters::kNoConstantBuffer, nullptr);
            vertexProgram.SetGpuProgram(new StubProgram());
            fragmentProgram.SetGpuProgram(new StubProgram());
        }

        SubProgram vertex;
        SubProgram fragment;
        // Entries left null mean that no sub-program is given for that shader type; they show as 0
        // in the recorded digits.
        SubProgram* programs[kShaderTypeCount] = {};
        Prismel::PropertySheet sheet;
        bool valuesGiven[kShaderTypeCount] = {};
        float vertexValues[4] = {};
    };
}

TEST_F(SetShadersTest, TheThreadedClientTakesTheSubProgramsAsTheyAre)
{
    device.SetThreadable(false);
    GraphicsHelper::SetShaders(device, programs, &sheet);
    // One recorded call is the whole expectation: on this route no parameter set is created and no
    // values are packed.
    EXPECT_EQ(device.GetCallTexts(), (std::vector<std::string>{"SetShadersMainThread(011000)"}));
}

TEST_F(SetShadersTest, ABackEndGetsThePackedValuesOfTheSetsOfItsFogMode)
{
    struct Case
    {
        GfxDeviceRenderer renderer;
        FogMode fog;  // kFogUnknown: the device was never given fog
        int usedSet;
        int createdForFog;
    };
    // In the three OpenGL ES rows the fog mode picks the set of the same number, so kFogExp2 uses
    // set 3. Without any fog, set 0 is used but creation is told -1. In the Metal row linear fog
    // still gives set 0, and creation is told 0.
    const Case cases[] = {
        {kGfxRendererOpenGLES20, kFogUnknown, 0, -1},
        {kGfxRendererOpenGLES30, kFogExp2, 3, 3},
        {kGfxRendererOpenGLES20Alternate, kFogLinear, 1, 1},
        {kGfxRendererMetal, kFogLinear, 0, 0},
    };
    for (const Case& c : cases)
    {
        RecordingGfxDevice backEnd(c.renderer);
        backEnd.SetThreadable(true);
        // The shared hook captures the fixture, so values sent to this local device also land in
        // the fixture's vertexValues.
        backEnd.onSetShadersThreadable = device.onSetShadersThreadable;
        if (c.fog != kFogUnknown)
        {
            GfxFogParams fog;
            fog.mode = c.fog;
            backEnd.EnableFog(fog);
        }
        backEnd.ClearCalls();
        // Without this reset a row could pass on the 1, 2, 3, 4 left by the row before it.
        std::memset(vertexValues, 0, sizeof(vertexValues));
        // New sub-programs give each row untouched parameter sets, so no row depends on what an
        // earlier one created.
        SubProgram freshVertex(true), freshFragment(false);
        Fill(freshVertex, freshFragment);
        SubProgram* const fresh[kShaderTypeCount] = {nullptr, &freshVertex, &freshFragment};

        GraphicsHelper::SetShaders(backEnd, fresh, &sheet);
        const std::string created = "CreateShaderParametersThreadable(" + std::to_string(c.createdForFog) + ")";
        // The creation text appears twice, once for the vertex set and once for the fragment set.
        // The last digit group marks who got a value buffer: only the vertex type, as the fragment
        // sets have no parameters.
        EXPECT_EQ(backEnd.GetCallTexts(),
                  (std::vector<std::string>{created, created, "SetShadersThreadable(true, 011000, 011000, 010000)"}))
            << c.renderer;
        const GpuProgramParameters* used = backEnd.GetShaderParameters()[kShaderVertex];
        ASSERT_NE(used, nullptr);
        EXPECT_EQ(used->GetValueParams()[0].location, c.usedSet) << c.renderer;
        EXPECT_EQ(std::vector<float>(vertexValues, vertexValues + 4), (std::vector<float>{1, 2, 3, 4})) << c.renderer;
    }
}

TEST_F(SetShadersTest, ReadySetsAreNotCreatedAgainAndEmptySetsGetNoValueBuffer)
{
    // This device was never given fog, so set 0 is the one in use and the one that has to be
    // ready.
    vertex.GetParameters(0).MakeReady();
    GraphicsHelper::SetShaders(device, programs, &sheet);
    EXPECT_EQ(device.GetCallTexts(), (std::vector<std::string>{"CreateShaderParametersThreadable(0)",
                                                               "SetShadersThreadable(true, 011000, 011000, 010000)"}))
        << "only the fragment set, which was never made ready, is created";
    EXPECT_TRUE(valuesGiven[kShaderVertex]);
    EXPECT_FALSE(valuesGiven[kShaderFragment]) << "the fragment set has no values";

    programs[kShaderVertex] = nullptr;
    device.ClearCalls();
    GraphicsHelper::SetShaders(device, programs, &sheet);
    // The fragment set is asked for again because it is still not ready after the first call. With
    // the vertex entry gone, no type has values and the last group is all zeros.
    EXPECT_EQ(device.GetCallTexts(), (std::vector<std::string>{"CreateShaderParametersThreadable(0)",
                                                               "SetShadersThreadable(false, 001000, 001000, 000000)"}))
        << "without a vertex sub-program there are no channel assignments";
}
