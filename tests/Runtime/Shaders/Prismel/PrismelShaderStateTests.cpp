/*
 * Exercises the render state of a single pass on its own, without building a shader around it.
 * Pass text is parsed into values that may be numbers or property references; creating device
 * states resolves them against a property sheet into a set stored under a key, and applying picks
 * a set and sends it to the recording device. Property ids have to be collected before material
 * keys are computed, since the key is a hash over the collected ids. The device capabilities and
 * the global property sheet are process-wide state that the tests modify.
 */
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Prismel/PrismelParse.h"
#include "Runtime/Shaders/Prismel/PrismelProgram.h"
#include "Runtime/Shaders/Prismel/PrismelShaderState.h"
#include "Runtime/Shaders/Prismel/ShaderErrors.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "tests/Runtime/Shaders/ShaderTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using Prismel::ShaderState;

namespace
{
    // Remembers the state objects set last.
    class StateDevice : public ShaderTestDevice
    {
    public:
        // The base class is still called so that the call shows up in the recorded list; the
        // pointer is only remembered, not owned.
        void SetDepthState(const DeviceDepthState* state) override
        {
            ShaderTestDevice::SetDepthState(state);
            lastDepth = state;
        }
        void SetRasterState(const DeviceRasterState* state) override
        {
            ShaderTestDevice::SetRasterState(state);
            lastRaster = state;
        }
        // Reduces the recorded calls to their names, for tests that care about order and not about
        // arguments.
        std::vector<std::string> CallNames() const
        {
            std::vector<std::string> names;
            for (const Call& call : GetCalls())
                names.push_back(call.name);
            return names;
        }
        const DeviceDepthState* lastDepth = nullptr;
        const DeviceRasterState* lastRaster = nullptr;
    };

    class PrismelShaderStateTest : public ShaderStateTest
    {
    protected:
        PrismelShaderStateTest() { Prismel::InitializeGlobalState(); }
        // Tests overwrite the global capabilities, so the copy taken when the fixture was made is
        // put back for the next test.
        ~PrismelShaderStateTest() override { gGraphicsCaps = savedCaps; }

        // A new state with the values of the first pass of a shader whose pass body is passBody.
        void LoadPass(const std::string& passBody, const std::string& properties = "")
        {
            const std::string text = "Shader \"Test\" { Properties { " + properties + " } SubShader { Pass { " +
                                     passBody + " } } }";
            ShaderErrors errors;
            // Only parsing is done, with the null renderer, so the pass is not checked for support
            // and nothing is looked up in other shaders.
            std::unique_ptr<Prismel::ParserShader> parsed =
                Prismel::ParseShader(text.c_str(), text.size(), kGfxRendererNull, errors);
            ASSERT_NE(parsed, nullptr) << text;
            ASSERT_FALSE(errors.HasErrors()) << text;
            // The cast holds because the text built above has exactly one subshader that starts
            // with an ordinary Pass block.
            const auto& pass = static_cast<const Prismel::ParserPass&>(*parsed->subShaders[0]->passes[0]);
            // A fresh object each time, so that device state sets and collected ids from an
            // earlier pass cannot leak into the next one.
            state = std::make_unique<ShaderState>();
            state->SetValues(pass.values);
        }

        const GfxBlendState& Blend(size_t set = 0) const { return state->GetDeviceStates()[set].blend->sourceState; }
        const GfxStencilState& Stencil(size_t set = 0) const
        {
            return state->GetDeviceStates()[set].stencil->sourceState;
        }

        GraphicsCaps savedCaps = gGraphicsCaps;
        StateDevice stateDevice;
        ScopedGfxDevice installStateDevice{&stateDevice};
        // Declared last, so it is destroyed first, while the recording device is still installed
        // to receive the release of its device objects.
        std::unique_ptr<ShaderState> state = std::make_unique<ShaderState>();
    };
}

TEST_F(PrismelShaderStateTest, NumbersAreTruncatedAndClampedIntoTheirRanges)
{
    LoadPass("Blend [_Src] [_Dst] ZTest [_Compare] Cull [_Cull] Offset [_Factor], [_Units]");
    Prismel::PropertySheet sheet;
    // Each number probes one conversion: 12 is limited to the highest blend factor 10, 3.7 is cut
    // to 3, -4 is raised to 0, and 2.9 is cut to 2 rather than rounded to 3.
    sheet.SetFloat(FastPropertyName("_Src"), 12.0f);
    sheet.SetFloat(FastPropertyName("_Dst"), 3.7f);
    sheet.SetFloat(FastPropertyName("_Compare"), -4.0f);
    sheet.SetFloat(FastPropertyName("_Cull"), 2.9f);
    sheet.SetFloat(FastPropertyName("_Factor"), -1.5f);
    sheet.SetFloat(FastPropertyName("_Units"), -2.5f);
    state->CreateDeviceStates(0, &sheet);
    ASSERT_EQ(state->GetDeviceStates().size(), 1u);
    EXPECT_EQ(Blend().srcBlend, 10);
    EXPECT_EQ(Blend().dstBlend, 3);
    const ShaderState::DeviceStates& states = state->GetDeviceStates()[0];
    EXPECT_EQ(states.depth->sourceState.depthFunc, 0);
    EXPECT_EQ(states.raster->sourceState.cullMode, 2);
    // Units of -2.5 are cut towards zero to -2, while the factor keeps its fraction as -1.5.
    EXPECT_EQ(states.raster->sourceState.depthBias, -2) << "the bias is not clamped";
    EXPECT_EQ(states.raster->sourceState.slopeScaledDepthBias, -1.5f);

    // Key 0 already has a set, so the call adds nothing, even though the sheet is different.
    state->CreateDeviceStates(0, nullptr);
    EXPECT_EQ(state->GetDeviceStates().size(), 1u) << "one set per key";
}

// A state nothing was converted into (a grab pass's) reads literal numbers, not property references.
TEST(PrismelShaderStateDefaults, ANewStateHoldsLiteralsWithItsFewNonZeroDefaults)
{
    const Prismel::ShaderState state;
    const Prismel::ParserRenderState& v = state.GetValues();
    // Lists the few defaults that are not zero, such as the stencil masks and the alpha of the
    // colours, among a sample of those that are.
    const struct
    {
        const char* name;
        Prismel::FloatVal value;
        float expected;
    } cases[] = {
        {"depth test", v.depthTest, 0}, {"cull", v.cull, 0}, {"source blend", v.sourceBlend, 0},
        {"colour mask", v.colorMask, 0}, {"shininess", v.shininess, 0}, {"fog start", v.fogStart, 0},
        {"fog end", v.fogEnd, 1}, {"fog density", v.fogDensity, 1}, {"read mask", v.stencilReadMask, 255},
        {"write mask", v.stencilWriteMask, 255}, {"stencil reference", v.stencilReference, 0},
        {"stencil compare", v.stencil.compare, 8}, {"back stencil pass", v.stencilBack.pass, 0},
        {"colour red", v.color.x, 0}, {"colour alpha", v.color.w, 1}, {"emission alpha", v.emission.w, 1},
        {"fog colour", v.fogColor.x, 0},
    };
    for (const auto& c : cases)
    {
        // A property of -1 marks a literal, so no sheet lookup can replace the value.
        EXPECT_EQ(c.value.property, -1) << c.name;
        EXPECT_EQ(c.value.value, c.expected) << c.name;
    }
    EXPECT_EQ(v.color.vectorProperty, -1);
    EXPECT_FALSE(v.lighting);
    EXPECT_FALSE(v.separateSpecular);
    EXPECT_EQ(v.fogMode, 0);
    EXPECT_EQ(v.colorMaterial, 0);
    EXPECT_EQ(v.gpuProgramID, -1);
    EXPECT_EQ(v.channels.targetMask, 0u);
}

TEST_F(PrismelShaderStateTest, StencilGroupsFeedTheFacesByCulling)
{
    struct Case
    {
        const char* pass;
        bool enabled;
        int frontCompare, backCompare;  // what each face got; 8 is the prefilled value
    };
    // Comp goes to the faces that are not culled: to both with Cull Off, to the front with Cull
    // Back, to the back with Cull Front. CompFront sets the front face whatever the culling and
    // wins over Comp there. A face that gets nothing keeps the prefilled compare, and a reference
    // value alone does not enable the stencil.
    const Case cases[] = {
        {"Cull Off Stencil { CompFront Equal }", true, kFuncEqual, kFuncAlways},
        {"Cull Off Stencil { Comp Less }", true, kFuncLess, kFuncLess},
        {"Cull Back Stencil { Comp Less }", true, kFuncLess, kFuncAlways},
        {"Cull Front Stencil { Comp Less CompFront Greater }", true, kFuncGreater, kFuncLess},
        {"Cull Off Stencil { Ref 2 }", false, kFuncAlways, kFuncAlways},
    };
    for (const Case& c : cases)
    {
        LoadPass(c.pass);
        state->CreateDeviceStates(0, nullptr);
        EXPECT_EQ(Stencil().enabled, c.enabled) << c.pass;
        EXPECT_EQ(Stencil().funcFront, c.frontCompare) << c.pass;
        EXPECT_EQ(Stencil().funcBack, c.backCompare) << c.pass;
    }
}

TEST_F(PrismelShaderStateTest, BlendingTheDeviceLacksMakesThePassUnsupported)
{
    struct Case
    {
        const char* pass;
        // Plain function pointers suffice because the lambdas below capture nothing.
        void (*limit)(GraphicsCaps&);
        bool supported;
    };
    // Index 0 covers colour factors used on their own side, SrcColor as source and
    // OneMinusDstColor as destination, so the crossed "DstColor SrcColor" still passes. Index 1
    // matters only when alpha has separate factors, and index 2 is needed by BlendOp Sub. Several
    // rows repeat a pass or a limit with the other one changed, to show that it is the combination
    // that counts.
    const Case cases[] = {
        {"BlendOp Min", [](GraphicsCaps& caps) { caps.hasBlendMinMax = false; }, false},
        {"BlendOp Min", [](GraphicsCaps& caps) { caps.hasBlendMinMax = true; }, true},
        {"BlendOp Sub", [](GraphicsCaps& caps) { caps.shaderPassFeatures[2] = false; }, false},
        {"Blend SrcColor Zero", [](GraphicsCaps& caps) { caps.shaderPassFeatures[0] = false; }, false},
        {"Blend One OneMinusDstColor", [](GraphicsCaps& caps) { caps.shaderPassFeatures[0] = false; }, false},
        {"Blend DstColor SrcColor", [](GraphicsCaps& caps) { caps.shaderPassFeatures[0] = false; }, true},
        {"Blend SrcAlpha OneMinusSrcAlpha", [](GraphicsCaps& caps) { caps.shaderPassFeatures[0] = false; }, true},
        {"Blend SrcAlpha OneMinusSrcAlpha, One Zero", [](GraphicsCaps& caps) { caps.shaderPassFeatures[1] = false; },
         false},
        {"Blend SrcAlpha OneMinusSrcAlpha", [](GraphicsCaps& caps) { caps.shaderPassFeatures[1] = false; }, true},
    };
    for (const Case& c : cases)
    {
        // Starts each case from the full capabilities, otherwise the limits of earlier rows would
        // add up.
        gGraphicsCaps = savedCaps;
        c.limit(gGraphicsCaps);
        LoadPass(c.pass);
        state->CreateDeviceStates(0, nullptr);
        EXPECT_EQ(state->IsSupportedByDevice(), c.supported) << c.pass;
    }
}

TEST_F(PrismelShaderStateTest, ReferencedPropertiesAreCollectedOnceAndNoteOutsideValues)
{
    // _Src is referenced twice but must be listed once.
    LoadPass("Blend [_Src] [_Src] ZWrite [_ZWrite] Cull [_GlobalCull] AlphaTest Greater [_Cutoff]",
             "_Src (\"Source\", Float) = 1 _ZWrite (\"Write\", Float) = 1 _Cutoff (\"Cut\", Range(0,1)) = 0.5");
    // Holds _Src and _ZWrite but not _GlobalCull, and that gap is what makes the state depend on
    // outside values. _Cutoff is missing as well, but it is not collected.
    Prismel::PropertySheet defaults;
    defaults.SetFloat(FastPropertyName("_Src"), 1.0f);
    defaults.SetFloat(FastPropertyName("_ZWrite"), 1.0f);
    // Already contains one of the ids, so the merge has to add only _Src and _GlobalCull, ending
    // with three.
    Prismel::PropertyIdList shaderIds{FastPropertyName("_ZWrite").GetId()};
    state->CollectPropertyIds(defaults, shaderIds);
    const Prismel::PropertyIdList expected{FastPropertyName("_Src").GetId(), FastPropertyName("_ZWrite").GetId(),
                                           FastPropertyName("_GlobalCull").GetId()};
    EXPECT_EQ(state->GetPropertyIds(), expected) << "the alpha-test reference is not a device state value";
    EXPECT_EQ(shaderIds.size(), 3u);
    EXPECT_TRUE(state->DependsOnOutsideValues());

    // With its single property present in the defaults, the new state needs no outside value.
    LoadPass("ZWrite [_ZWrite]");
    state->CollectPropertyIds(defaults, shaderIds);
    EXPECT_FALSE(state->DependsOnOutsideValues());
}

TEST_F(PrismelShaderStateTest, ApplyDrawsWithTheMaterialsKeyOrTheFirstSet)
{
    LoadPass("ZWrite [_ZWrite] Lighting On Color (1,0,0,1)");
    Prismel::PropertySheet defaults;
    defaults.SetFloat(FastPropertyName("_ZWrite"), 1.0f);
    Prismel::PropertyIdList shaderIds;
    state->CollectPropertyIds(defaults, shaderIds);
    // The first set made is the one that unknown keys fall back to, so the defaults, with depth
    // writing on, have to be created before the material's set.
    state->CreateDeviceStates(0, &defaults);
    Prismel::PropertySheet material;
    material.SetFloat(FastPropertyName("_ZWrite"), 0.0f);
    // Hashes the material's values of the collected ids, here _ZWrite = 0, which gives the key for
    // its own set.
    const int32_t materialKey = int32_t(Prismel::StatePropertiesHash(shaderIds, &material));
    state->CreateDeviceStates(materialKey, &material);

    // Drops what was recorded while the sets were created, leaving only the calls made by Apply.
    stateDevice.ClearCalls();
    EXPECT_EQ(state->Apply(materialKey, &material), nullptr) << "no vertex program";
    EXPECT_EQ(stateDevice.CallNames(),
              (std::vector<std::string>{"DisableFog", "SetShadersMainThread", "SetFixedFunctionLighting", "SetMaterial",
                                        "SetColor", "SetBlendState", "SetDepthState", "SetRasterState",
                                        "SetStencilState"}));
    EXPECT_EQ(stateDevice.lastDepth->sourceState.depthWrite, false);
    // The material says no depth writing, but the key decides: nothing is stored under 12345, so
    // the first set is used and no new one is created, which keeps the count at two.
    state->Apply(12345, &material);
    EXPECT_EQ(stateDevice.lastDepth->sourceState.depthWrite, true) << "an unknown key takes the first set";
    EXPECT_EQ(state->GetDeviceStates().size(), 2u);
}

TEST_F(PrismelShaderStateTest, AGlobalPropertyMakesOneSetPerValue)
{
    LoadPass("Cull [_GlobalCull]");
    Prismel::PropertySheet defaults;
    Prismel::PropertyIdList shaderIds;
    // The defaults are empty, so _GlobalCull is noted as an outside value, and Apply then has to
    // look at the global sheet rather than rely on the key alone.
    state->CollectPropertyIds(defaults, shaderIds);
    state->CreateDeviceStates(0, nullptr);
    Prismel::PropertySheet& global = Prismel::GetGlobalProperties();
    // Zero comes twice to show that a set is reused: three different values give three sets, next
    // to the one created up front under key 0.
    for (float cull : {0.0f, 1.0f, 0.0f, 2.0f})
    {
        global.SetFloat(FastPropertyName("_GlobalCull"), cull);
        state->Apply(0, &defaults);
        EXPECT_EQ(stateDevice.lastRaster->sourceState.cullMode, int(cull));
    }
    EXPECT_EQ(state->GetDeviceStates().size(), 1u + 3u);
}

TEST_F(PrismelShaderStateTest, ProgramsAreReferencedPerStageAndUnsupportedOnesRefused)
{
    // Has no variants at all, so it is refused: the result is an empty channel mask, and the state
    // keeps no reference, leaving the test to release the only one.
    Prismel::Program* refused = new Prismel::Program(1, kShaderVertex);
    EXPECT_EQ(state->SetProgram(kShaderVertex, refused), 0u);
    EXPECT_TRUE(state->HasUnsupportedProgram());
    EXPECT_EQ(state->GetProgram(kShaderVertex), nullptr);
    refused->Release();

    Prismel::Program* fragment = new Prismel::Program(1, kShaderFragment);
    Prismel::SubProgram* variant = new Prismel::SubProgram(false);
    // The bound channel is what SetProgram reports back in its mask.
    variant->GetChannels().Bind(kChannelColor, kVertexCompColor);
    ShaderKeywordSet shadowKeywords;
    shadowKeywords.Enable(kKeywordShadowsCube);
    // The shadow keyword on this variant is what makes the state report shadow variants.
    fragment->AddSubProgram(variant, shadowKeywords);
    EXPECT_EQ(state->SetProgram(kShaderFragment, fragment), 1u << kChannelColor);
    // One reference belongs to the test, from creation, and one to the state.
    EXPECT_EQ(fragment->GetRefCount(), 2);
    EXPECT_TRUE(state->HasShadowVariants());
    // Gives up the test's own reference first, so that ReleasePrograms drops the last one and the
    // variant is destroyed on the device.
    fragment->Release();
    state->ReleasePrograms();
    EXPECT_EQ(stateDevice.CountCalls("DestroySubProgram"), 1) << "the state held the last reference";
}
