/*
 * Parses small shader texts, turns their passes into runtime passes and checks what the device and
 * the property sheets then see. Build wraps a subshader body in a shader, parses it and hands back
 * reference-counted passes in handles. The tests steer the outcome through the global graphics
 * caps, keywords and property sheets, then read the pass state or the calls recorded by the fake
 * device. Grab passes go through a fake host that records which textures are taken, filled and
 * returned.
 */
#include "Runtime/Graphics/Device/GpuProgram.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Shaders/GpuProgramFactory.h"
#include "Runtime/Shaders/Prismel/PrismelParse.h"
#include "Runtime/Shaders/Prismel/PrismelPass.h"
#include "Runtime/Shaders/Prismel/PrismelPassBuilder.h"
#include "Runtime/Shaders/Prismel/PrismelProgram.h"
#include "Runtime/Shaders/Prismel/ShaderErrors.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/SubProgram.h"
#include "tests/Runtime/Shaders/ShaderTestSupport.h"
#include "tests/support/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using Prismel::Pass;

namespace
{
    // Passes are reference counted, so a handle must give up its reference with Release and not
    // delete the pass. State that shares the pass keeps working that way.
    struct PassDeleter
    {
        void operator()(Pass* pass) const { pass->Release(); }
    };
    using PassHandle = std::unique_ptr<Pass, PassDeleter>;

    class PrismelPassTest : public GlesShaderTest
    {
    protected:
        // The passes of the first subshader of a shader whose subshader body is body.
        std::vector<PassHandle> Build(const std::string& body)
        {
            // The caller writes only the inside of a SubShader block, so one text can hold several
            // passes.
            const std::string text = "Shader \"Test\" { SubShader { " + body + " } }";
            // The tree is kept in the fixture and outlives this call. A second Build in the same
            // test replaces it, while the same error list is passed in again.
            parsed = Prismel::ParseShader(text.c_str(), text.size(), kGfxRendererOpenGLES20, errors);
            std::vector<PassHandle> passes;
            if (parsed == nullptr)
            {
                std::string messages;
                for (const ShaderError& error : errors.GetErrors())
                    messages += error.message + "\n";
                ADD_FAILURE() << text << "\n" << messages;
                // ADD_FAILURE records the failure without leaving the function, so one placeholder
                // pass is returned to keep passes[0] valid in the caller.
                passes.emplace_back(new Pass(Pass::kUse));
                return passes;
            }
            for (const auto& basePass : parsed->subShaders[0]->passes)
            {
                // The kind decides which static_cast is valid. Kinds other than normal and grab
                // are skipped, so an index into the result counts built passes and not the passes
                // in the text.
                if (basePass->kind == Prismel::kParserPassNormal)
                    passes.emplace_back(Prismel::CreatePass(static_cast<const Prismel::ParserPass&>(*basePass), errors));
                else if (basePass->kind == Prismel::kParserPassGrab)
                    passes.emplace_back(
                        Prismel::CreateGrabPass(static_cast<const Prismel::ParserGrabPass&>(*basePass)));
            }
            return passes;
        }

        static std::string VariantText(const Prismel::Program* program, size_t index)
        {
            // The cast holds only when the variant's GPU program really is a TextProgram; nothing
            // checks it at run time.
            return static_cast<const TextProgram*>(program->GetSubProgram(index)->GetGpuProgram())->text;
        }

        ShaderErrors errors;
        std::unique_ptr<Prismel::ParserShader> parsed;
    };
}

// Six vertex variants are offered and three survive. SHADOWS_NATIVE falls to the missing cap, the
// first "A" to its unsupported program, and "!!GLES3b" to the other device kind. The second "A"
// then takes its place, and the two variants without keywords are both kept, in their written
// order.
TEST_F(PrismelPassTest, VariantsKeepTheirFirstAppearanceOrderAndOnlyWhatTheDeviceRuns)
{
    // Set before Build, since the variants are filtered while the pass is created.
    gGraphicsCaps.hasNativeShadowMap = false;
    std::vector<PassHandle> passes = Build(R"(Pass { Program "vp" {
        SubProgram "gles " { Keywords { "SHADOWS_NATIVE" } "!!GLESnative" }
        SubProgram "gles " { Keywords { "A" } "!!GLESa unsupported" }
        SubProgram "gles " { Keywords { "A" } "!!GLESa" }
        SubProgram "gles " { "!!GLESplain" }
        SubProgram "gles " { "!!GLESplain again" }
        SubProgram "gles " { Keywords { "B" } "!!GLES3b for another device" }
    } Program "fp" { SubProgram "gles " { "!!GLESfragment" } } })");
    ASSERT_EQ(passes.size(), 1u);
    const Prismel::Program* vertex = passes[0]->GetState().GetProgram(kShaderVertex);
    ASSERT_NE(vertex, nullptr);
    ASSERT_EQ(vertex->GetSubProgramCount(), 3u);
    EXPECT_EQ(VariantText(vertex, 0), "a");
    EXPECT_EQ(VariantText(vertex, 1), "plain");
    EXPECT_EQ(VariantText(vertex, 2), "plain again");
    // Variants dropped on the way do not count against the program as long as some remain, so the
    // pass is not marked unsupported either.
    EXPECT_TRUE(vertex->IsSupported());
    EXPECT_FALSE(passes[0]->GetState().HasUnsupportedProgram());
    EXPECT_EQ(vertex->GetRefCount(), 1) << "the state holds the only reference";

    // With its only variant unusable the program is left out altogether, and the flag on the state
    // is what tells this apart from a pass that never had one. The assignment also releases the
    // earlier passes and with them the sole reference to vertex, so that pointer must not be used
    // from here on.
    passes = Build(R"(Pass { Program "vp" { SubProgram "gles " { "!!GLESonly unsupported" } } })");
    EXPECT_EQ(passes[0]->GetState().GetProgram(kShaderVertex), nullptr);
    EXPECT_TRUE(passes[0]->GetState().HasUnsupportedProgram());
}

// The vertex program covers constant buffers and default channels, the fragment program the
// texture limit. Both sit in one pass, which shows that losing the fragment program leaves the
// vertex program in place.
TEST_F(PrismelPassTest, SubProgramsGetChannelsConstantBuffersAndTheTextureUnitLimit)
{
    gGraphicsCaps.maxTextureUnits = 1;
    std::vector<PassHandle> passes = Build(R"(Pass { Program "vp" { SubProgram "gles " { "!!GLESv"
            ConstBuffer "Globals" 20 Vector 0 [_InBuffer]
            BindCB "Globals" 1 BindCB "Other" 2 BindCB "Globals" 3
        } } Program "fp" { SubProgram "gles " { "!!GLESf" SetTexture 0 [_A] 2D 0 SetTexture 1 [_B] 2D 1 } } })");
    const Prismel::Program* vertex = passes[0]->GetState().GetProgram(kShaderVertex);
    ASSERT_NE(vertex, nullptr);
    const Prismel::SubProgram* subProgram = vertex->GetSubProgram(0);
    EXPECT_EQ(subProgram->GetChannels().GetSourceForTarget(kVertexCompVertex), kChannelVertex)
        << "a program without bindings reads the position";
    const auto& buffers = subProgram->GetParameters(0).GetConstantBuffers();
    // "Other" is bound but never declared with ConstBuffer, and a binding alone does not create a
    // buffer, so one buffer is expected.
    ASSERT_EQ(buffers.size(), 1u);
    // The declared 20 is rounded up to 32.
    EXPECT_EQ(buffers[0].size, 32);
    EXPECT_EQ(buffers[0].bindPoint, 3) << "the last binding of the name";
    EXPECT_EQ(buffers[0].values.size(), 1u);
    EXPECT_EQ(passes[0]->GetState().GetProgram(kShaderFragment), nullptr)
        << "two textures on a device with one unit";
    EXPECT_TRUE(passes[0]->GetState().HasUnsupportedProgram());
}

// _Shininess is read by both the Material block and AlphaTest, yet is expected once.
// glstate_lightmodel_ambient is a parameter too but is absent from the expected names, unlike
// _Param beside it.
TEST_F(PrismelPassTest, UsedPropertiesHoldWhatValuesAndParametersReadOnce)
{
    std::vector<PassHandle> passes = Build(R"(Pass {
        Material { Shininess [_Shininess] Diffuse [_Color] }
        AlphaTest Greater [_Shininess]
        Blend [_Src] [_Dst]
        Color (1, [_Red], 0, 1)
        Program "vp" { SubProgram "gles " { "!!GLESv" Vector 0 [_Param] Vector 1 [glstate_lightmodel_ambient] } }
        SetTexture [_MainTex] { Matrix [_TexMatrix] constantColor [_Tint] combine texture }
    })");
    std::vector<std::string> names;
    for (FastPropertyName name : passes[0]->GetUsedProperties().names)
        names.push_back(name.GetName());
    // Sorting makes the comparison independent of the order in which the pass collected the names.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"_Color", "_MainTex", "_Param", "_Red", "_Shininess", "_TexMatrix",
                                               "_Tint"}));
    const Prismel::FloatVal shininess = passes[0]->GetState().GetValues().shininess;
    // A value that refers to a property holds the property's id, and its literal part stays 0
    // until a sheet supplies the number.
    EXPECT_EQ(shininess.property, FastPropertyName("_Shininess").GetId());
    EXPECT_EQ(shininess.value, 0.0f);
    EXPECT_EQ(gles.CountCalls("CreateBlendState"), 1) << "the key-0 states are made at once";
}

TEST_F(PrismelPassTest, LightModesComeFromTheTags)
{
    // softVegetation is the flag expected in the low half of the light mode word, and error says
    // whether an invalid-mode report should reach the console.
    struct Case
    {
        const char* pass;
        int lightMode;
        uint32_t softVegetation;
        bool error;
    };
    // Tag names and values match in any letter case. An unknown mode is reported and falls back to
    // Always. Without a LightMode tag the content decides: a pass with Lighting On becomes Vertex,
    // an empty one Always.
    const Case cases[] = {
        {"Pass { Tags { \"LightMode\"=\"ForwardBase\" } }", Prismel::kLightModeForwardBase, 0, false},
        {"Pass { Tags { \"LIGHTMODE\"=\"shadowcaster\" } }", Prismel::kLightModeShadowCaster, 0, false},
        {"Pass { Tags { \"LightMode\"=\"Forward\" } }", Prismel::kLightModeAlways, 0, true},
        {"Pass { Lighting On }", Prismel::kLightModeVertex, 0, false},
        {"Pass { }", Prismel::kLightModeAlways, 0, false},
        {"Pass { Tags { \"RequireOptions\"=\"softvegetation\" } }", Prismel::kLightModeAlways, Pass::kSoftVegetation,
         false},
    };
    for (const Case& c : cases)
    {
        // A new capture for each row, so a report from an earlier row cannot satisfy or spoil the
        // check below.
        ConsoleCapture console;
        std::vector<PassHandle> passes = Build(c.pass);
        EXPECT_EQ(passes[0]->ProcessLightMode(), c.lightMode) << c.pass;
        // The mode sits in the upper 16 bits and the option flags in the lower ones: a mode
        // numbered 3 without flags would give 0x00030000.
        EXPECT_EQ(passes[0]->GetLightModeWord(), uint32_t(c.lightMode) << 16 | c.softVegetation) << c.pass;
        EXPECT_EQ(console.HasReport("Invalid lightMode: Forward"), c.error) << c.pass;
    }
}

TEST_F(PrismelPassTest, SupportNeedsProgramsWithoutFixedFunctionAndMakesCombinersOnce)
{
    // The warning checked below quotes this global name, so it has to be set before IsSupported
    // runs.
    Prismel::gCurrentShaderName = "Test";
    std::vector<PassHandle> passes =
        Build(R"(Pass { Name "Base" Program "fp" { SubProgram "gles " { "!!GLESf" } } } Pass { SetTexture [_A] })");
    // Switched off after Build, because the check belongs to IsSupported, which reads the cap when
    // it is called. The first pass has a fragment program but no vertex program, and that is not
    // enough without fixed function. The name written "Base" comes out as 'BASE' in the message.
    gGraphicsCaps.hasFixedFunction = false;
    {
        ConsoleCapture console;
        EXPECT_FALSE(passes[0]->IsSupported(nullptr));
        EXPECT_TRUE(console.Contains("WARNING: Shader Unsupported: 'Test' - Pass 'BASE' has no shader programs (Fixed-Function not supported)"));
    }
    gGraphicsCaps.hasFixedFunction = true;
    EXPECT_TRUE(passes[1]->IsSupported(nullptr));
    EXPECT_TRUE(passes[1]->IsSupported(nullptr));
    // Support was asked twice and the combiners were created once, so the first answer's result
    // must be kept by the pass.
    EXPECT_EQ(gles.CountCalls("CreateTextureCombiners"), 1);

    // Created by hand and not held in a PassHandle, so the test has to release it itself at the
    // end.
    Pass* use = new Pass(Pass::kUse);
    EXPECT_FALSE(use->IsSupported(nullptr));
    // Drops the calls recorded so far, so that the emptiness check below speaks of Apply alone.
    gles.ClearCalls();
    EXPECT_EQ(use->Apply(0, nullptr), nullptr);
    EXPECT_TRUE(gles.GetCalls().empty()) << "a use-pass draws nothing";
    use->Release();
}

TEST_F(PrismelPassTest, FixedFunctionChannelsFollowLightingColourMaterialAndTexGen)
{
    Prismel::PropertySheet sheet;
    FakeTexture texture(1, kTexDimCode2D);
    // Option 1 gives this entry sphere mapping, so its coordinates are generated and its unit
    // needs no source from the mesh. _Plain has no such option and reads the mesh's coordinates.
    sheet.SetTexture(FastPropertyName("_Sphere"), &texture).SetOption(1);
    sheet.SetTexture(FastPropertyName("_Plain"), &texture);
    // The first pass gets its channels from lighting and textures, the second from ColorMaterial,
    // and the third states its bindings itself.
    std::vector<PassHandle> passes = Build(
        R"(Pass { Lighting On SetTexture [_Plain] SetTexture [_Sphere] SetTexture [_Plain] }
           Pass { ColorMaterial AmbientAndDiffuse }
           Pass { BindChannels { Bind "Vertex", vertex Bind "texcoord", texcoord } SetTexture [_Plain] SetTexture [_Sphere] })");
    const uint32_t position = 1u << kChannelVertex, normal = 1u << kChannelNormal, colour = 1u << kChannelColor,
                   uv = 1u << kChannelTexCoord0;
    // Lighting adds the normal. The two plain stages share one texture coordinate channel, so uv
    // appears as a single bit however many units read it.
    EXPECT_EQ(passes[0]->GetChannels(&sheet), position | normal | uv);
    // GetChannelAssignments takes no sheet, so what it knows about the sphere map can only come
    // from the GetChannels call before it. Keep that order.
    const ChannelAssignments& first = passes[0]->GetChannelAssignments();
    EXPECT_EQ(first.GetSourceForTarget(kVertexCompTexCoord0), kChannelTexCoord0);
    EXPECT_EQ(first.GetSourceForTarget(kVertexCompTexCoord0 + 1), ChannelAssignments::kNoSource) << "sphere map";
    EXPECT_EQ(first.GetSourceForTarget(kVertexCompTexCoord0 + 2), kChannelTexCoord0);
    // ColorMaterial brings in the vertex colour. With neither Lighting nor a texture in this pass,
    // normal and uv stay out.
    EXPECT_EQ(passes[1]->GetChannels(&sheet), position | colour);
    EXPECT_EQ(passes[2]->GetChannels(&sheet), position | uv);
    // Explicit bindings still respect generated coordinates: the single bound texcoord feeds unit
    // 0, while unit 1 with the sphere map gets no source.
    const ChannelAssignments& bound = passes[2]->GetChannelAssignments();
    EXPECT_EQ(bound.GetSourceForTarget(kVertexCompTexCoord0), kChannelTexCoord0);
    EXPECT_EQ(bound.GetSourceForTarget(kVertexCompTexCoord0 + 1), ChannelAssignments::kNoSource);
    EXPECT_EQ(bound.GetSourceForTarget(kVertexCompSpare), ChannelAssignments::kNoSource);
}

namespace
{
    // Hands out numbered textures and logs each take, return and fill in order, so a test can tell
    // exactly which texture went where. Enabled render textures and a current camera are reported
    // throughout, which lets grab passes run.
    class FakeGrabHost : public GrabPassHost
    {
    public:
        bool AreRenderTexturesEnabled() const override { return true; }
        bool HasCurrentCamera() const override { return true; }
        Texture* TakeTemporaryTexture() override
        {
            // Ids count up from 50, so the first texture is 50 and the second 51. Holding them by
            // pointer keeps their addresses fixed when the vector grows.
            textures.push_back(std::make_unique<FakeTexture>(TextureID(50 + textures.size()), kTexDimCode2D));
            return textures.back().get();
        }
        // Only notes the return. The host goes on owning the texture, so pointers in the logs stay
        // valid for later comparisons.
        void ReturnTemporaryTexture(Texture* texture) override { returned.push_back(texture); }
        void FillFromCurrentTarget(Texture* texture) override { filled.push_back(texture); }
        void SetGlobalTexture(FastPropertyName name, Texture* texture) override
        {
            // Writes to the real global sheet, which is where the test looks up _GrabTexture
            // afterwards.
            Prismel::GetGlobalProperties().SetTexture(name, texture);
        }
        Matrix4x4f GetCameraProjection() const override
        {
            // An identity projection keeps the grab matrix free of camera terms, so its entries
            // can be compared with plain constants.
            Matrix4x4f identity;
            identity.SetIdentity();
            return identity;
        }
        bool UsesRenderTextureFlip() const override { return false; }

        std::vector<std::unique_ptr<FakeTexture>> textures;
        std::vector<Texture*> returned;
        std::vector<Texture*> filled;
    };
}

TEST_F(PrismelPassTest, NamedGrabsCopyOncePerCameraAndUnnamedOnesEveryTime)
{
    FakeGrabHost host;
    // Installed for the length of this scope. The host is declared first and therefore outlives
    // the installation.
    ScopedInstall<GrabPassHost> installHost(gGrabPassHost, &host);
    gGraphicsCaps.npotRenderTextureSupport = 1;
    // The first unnamed grab fills texture 0. The second returns texture 0 and fills texture 1.
    // The first "_Named" grab fills texture 2, and the second finds that copy and takes nothing.
    // That makes three takes, three fills and one return.
    std::vector<PassHandle> passes =
        Build(R"(GrabPass { } GrabPass { } GrabPass { "_Named" } GrabPass { "_Named" })");
    for (const PassHandle& pass : passes)
    {
        EXPECT_TRUE(pass->IsSupported(nullptr));
        EXPECT_EQ(pass->Apply(0, nullptr), nullptr);
    }
    EXPECT_FALSE(passes[0]->GetGrabTextureName().IsValid()) << "an empty name keeps the default";
    ASSERT_EQ(host.textures.size(), 3u);
    EXPECT_EQ(host.filled, (std::vector<Texture*>{host.textures[0].get(), host.textures[1].get(),
                                                        host.textures[2].get()}));
    EXPECT_EQ(host.returned, (std::vector<Texture*>{host.textures[0].get()}));
    const Prismel::TexEnv* grab = Prismel::GetGlobalProperties().GetTexEnvByID(FastPropertyName("_GrabTexture"));
    ASSERT_NE(grab, nullptr);
    // The default name points to the most recent unnamed grab, which is texture 1, since texture 0
    // has already been returned.
    EXPECT_EQ(grab->GetTextureID(), host.textures[1]->GetTextureID());
    EXPECT_EQ(grab->GetTexGenMode(), 3);
    // The half offset is what shifts a -1 to 1 range, once halved, onto the 0 to 1 range of
    // texture coordinates.
    EXPECT_EQ(grab->GetMatrix()[12], 0.5f);

    ReleaseGrabPassTextures();
    // Textures 1 and 2 were still held, and releasing them brings the returns from one to three.
    EXPECT_EQ(host.returned.size(), 3u);
    passes[2]->Apply(0, nullptr);
    EXPECT_EQ(host.filled.size(), 4u) << "the next camera copies again";
    // The grab just made is still outstanding, so the record of it has to go before the host and
    // its textures are destroyed at the end of the test.
    ForgetGrabPassTextures();
}

// The hash covers the pass, the keywords and the parameter values. Each comparison below changes
// one of these and leaves the others alone; the two passes carry the same program text and the
// same _Offset parameter.
TEST_F(PrismelPassTest, PassValuesHashFollowsTheChosenVariantsParameterValues)
{
    std::vector<PassHandle> passes = Build(R"(Pass { Tags { "LightMode"="ShadowCaster" }
        Program "vp" { SubProgram "gles " { "!!GLESv" Vector 0 [_Offset] } } }
        Pass { Program "vp" { SubProgram "gles " { "!!GLESv" Vector 0 [_Offset] } } })");
    Prismel::PropertySheet sheet;
    sheet.SetVector(FastPropertyName("_Offset"), Vector4f(1, 2, 3, 4));
    const uint32_t first = Prismel::PassValuesHash(*passes[0], ShaderKeywordSet(), &sheet);
    // Equal inputs must give equal hashes, or nothing could be matched by them.
    EXPECT_EQ(Prismel::PassValuesHash(*passes[0], ShaderKeywordSet(), &sheet), first);
    EXPECT_NE(Prismel::PassValuesHash(*passes[1], ShaderKeywordSet(), &sheet), first) << "the pass is part of it";
    // There is only one variant, so both keyword sets choose the same program. The difference
    // comes from the keyword set itself and not from other parameter values.
    EXPECT_NE(Prismel::PassValuesHash(*passes[0], ShaderKeywordSet(1), &sheet), first) << "so are the keywords";
    // Changing the last component from 4 to 5 is enough, so the whole vector enters the hash.
    sheet.SetVector(FastPropertyName("_Offset"), Vector4f(1, 2, 3, 5));
    EXPECT_NE(Prismel::PassValuesHash(*passes[0], ShaderKeywordSet(), &sheet), first);
}
