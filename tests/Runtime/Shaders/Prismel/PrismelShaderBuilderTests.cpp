/*
 * Feeds small shader texts through the real parser and builder and checks what the built shaders
 * contain: surviving passes and subshaders, borrowed passes, fallbacks, queues and flags. A test
 * first adds texts, then builds one of them; the builder asks the lookup for other names it
 * mentions, and the lookup builds those on demand inside the outer build. Built shaders, errors
 * and lookup counts are kept per name in the fixture, so a test can inspect the borrowed shaders
 * too. A text must therefore be added before a build that refers to it starts.
 */
#include "Runtime/Graphics/Device/GpuProgram.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Shaders/GpuProgramFactory.h"
#include "Runtime/Shaders/Prismel/PrismelParse.h"
#include "Runtime/Shaders/Prismel/PrismelParsedShader.h"
#include "Runtime/Shaders/Prismel/PrismelPass.h"
#include "Runtime/Shaders/Prismel/PrismelShaderBuilder.h"
#include "Runtime/Shaders/Prismel/ShaderErrors.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "tests/Runtime/Shaders/ShaderTestSupport.h"
#include "tests/support/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>

using Prismel::ParsedShader;
using Prismel::SubShader;

namespace
{
    // Shader texts by name, built on first lookup; a shader being built has no built form yet.
    class TextShaders : public Prismel::ShaderLookup
    {
    public:
        // Owns what it built. Failed builds are stored as null, which delete accepts, but a test
        // that deletes a shader itself has to null its entry or it would be deleted twice here.
        ~TextShaders()
        {
            for (auto& [name, shader] : built)
                delete shader;
        }
        void Add(const std::string& name, const std::string& text) { texts[name] = text; }

        // Parses the stored text for OpenGL ES 2.0 with this object as the lookup, so it can be
        // re-entered through FindShader for other names. The name must have been added, since at()
        // throws for an unknown one. Returns null when no usable shader results.
        ParsedShader* Build(const std::string& name)
        {
            // Has to be set before parsing starts, because FindShader relies on it to stop a
            // shader from reaching itself.
            beingBuilt.insert(name);
            std::unique_ptr<Prismel::ParserShader> parsed;
            // Nested builds insert more entries into this map while the reference is in use;
            // std::map keeps references to its elements valid across insertions.
            ShaderErrors& shaderErrors = errors[name];
            const std::string& text = texts.at(name);
            ParsedShader* shader = Prismel::ParseAndCreateShader(text.c_str(), text.size(), kGfxRendererOpenGLES20,
                                                                 *this, parsed, shaderErrors);
            beingBuilt.erase(name);
            if (shader != nullptr)
                shader->SelectActiveSubShader();
            // A null result is stored too, so later lookups answer null at once instead of
            // building again.
            return built[name] = shader;
        }

        // Answers from the built shaders first and builds an added text only on first request. A
        // direct Build call does not pass through here and so is not counted in lookups.
        ParsedShader* FindShader(const std::string& name) override
        {
            ++lookups[name];
            if (auto found = built.find(name); found != built.end())
                return found->second;
            // This is what ends cycles: while Ping is being built, Pong's request for Ping gets
            // null here rather than a second, endless build.
            if (texts.count(name) == 0 || beingBuilt.count(name) != 0)
                return nullptr;
            // Taken as a copy because the nested build can change the global name; it is put back
            // so that the outer build goes on under its own name.
            const std::string outer = Prismel::gCurrentShaderName;
            ParsedShader* shader = Build(name);
            Prismel::gCurrentShaderName = outer;
            return shader;
        }

        std::map<std::string, std::string> texts;
        std::map<std::string, ParsedShader*> built;
        std::map<std::string, ShaderErrors> errors;
        std::map<std::string, int> lookups;
        // A set rather than a single name, because builds nest: Ping is still in it while Pong is
        // added.
        std::set<std::string> beingBuilt;
    };

    // Folds text and severity into one string each, so a single comparison checks the messages,
    // their order, their number and whether they are warnings.
    std::vector<std::string> Messages(const ShaderErrors& errors)
    {
        std::vector<std::string> messages;
        for (const ShaderError& error : errors.GetErrors())
            messages.push_back(error.message + (error.warning ? " (warning)" : ""));
        return messages;
    }

    class PrismelShaderBuilderTest : public GlesShaderTest
    {
    protected:
        TextShaders shaders;
    };

    // Spliced into a pass body to give a pass that cannot run on the test device.
    const char* const kUnsupportedPass = R"(Program "vp" { SubProgram "gles " { "!!GLESunsupported" } })";
}

TEST_F(PrismelShaderBuilderTest, DefaultPropertiesAndFallbackToItselfAndFallbackOff)
{
    // Naming itself as fallback costs only a warning: the shader is still built, and its fallback
    // name ends up empty.
    shaders.Add("Self", R"(Shader "Self" {
        Properties { _Range ("Range", Range(0, 1)) = 0.5 _Tint ("Tint", Color) = (1, 0.5, 0, 1)
                     _MainTex ("Base", 2D) = "white" {} }
        SubShader { Pass { } }
        FallBack "Self" })");
    const ParsedShader* self = shaders.Build("Self");
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(Messages(shaders.errors["Self"]),
              (std::vector<std::string>{"can't fallback to the same shader name 'Self' (warning)"}));
    EXPECT_TRUE(self->GetFallbackName().empty());
    Prismel::PropertySheet& defaults = self->GetDefaultProperties();
    EXPECT_EQ(*defaults.GetFloatPointer(FastPropertyName("_Range")), 0.5f);
    EXPECT_TRUE(defaults.IsColorProperty(FastPropertyName("_Tint")));
    EXPECT_EQ(*defaults.GetVectorPointer(FastPropertyName("_Tint")), Vector4f(1, 0.5f, 0, 1));
    ASSERT_NE(defaults.GetTexEnvByID(FastPropertyName("_MainTex")), nullptr);
    EXPECT_NE(defaults.GetTexEnv(FastPropertyName("_MainTex"))->scaleOffset, nullptr);

    // Both shaders lose their only subshader and give null. They differ only in the explicit
    // FallBack Off, which keeps the failure silent, while leaving the fallback out yields the
    // warning.
    shaders.Add("Off", std::string(R"(Shader "Off" { SubShader { Pass { )") + kUnsupportedPass + " } } FallBack Off }");
    shaders.Add("On", std::string(R"(Shader "On" { SubShader { Pass { )") + kUnsupportedPass + " } } }");
    EXPECT_EQ(shaders.Build("Off"), nullptr);
    EXPECT_TRUE(shaders.errors["Off"].GetErrors().empty());
    EXPECT_EQ(shaders.Build("On"), nullptr);
    EXPECT_EQ(Messages(shaders.errors["On"]),
              (std::vector<std::string>{"No subshaders can run on this graphics card (warning)"}));
}

TEST_F(PrismelShaderBuilderTest, UsePassSharesThePassesOfTheOtherShadersFirstSubShader)
{
    // Two passes share a name on purpose, to show that one UsePass brings in both of them.
    shaders.Add("A/B", R"(Shader "A/B" { SubShader { Pass { Name "Base" } Pass { Name "Other" } Pass { Name "Base" } } })");
    // The reference is split at its last slash, so "A/B/BASE" means pass BASE of shader "A/B".
    // Pass names are kept in upper case but the reference is compared as written, so "base"
    // matches nothing. The last three subshaders each fail in a different way, and only the
    // missing slash is reported as an error.
    shaders.Add("User", R"(Shader "User" {
        SubShader { UsePass "A/B/BASE" Pass { } }
        SubShader { UsePass "NoSlash" Pass { } }
        SubShader { UsePass "A/B/base" }
        SubShader { UsePass "Missing/BASE" }
    })");
    const ParsedShader* user = shaders.Build("User");
    ASSERT_NE(user, nullptr);
    ASSERT_EQ(user->GetSubShaders().size(), 1u) << "subshaders whose UsePass finds nothing are left out";
    const SubShader& subShader = *user->GetSubShaders()[0];
    // Two passes named BASE from the other shader plus the subshader's own one.
    ASSERT_EQ(subShader.GetPassCount(), 3u);
    EXPECT_EQ(subShader.GetRenderingPassCount(), 3);
    const SubShader& source = *shaders.built["A/B"]->GetSubShaders()[0];
    EXPECT_EQ(subShader.GetPass(0), source.GetPass(0));
    EXPECT_EQ(subShader.GetPass(1), source.GetPass(2));
    // One reference is held by the source subshader and one by the subshader that uses the pass.
    EXPECT_EQ(source.GetPass(0)->GetRefCount(), 2);
    EXPECT_EQ(Messages(shaders.errors["User"]),
              (std::vector<std::string>{"UsePass: unable to separate shader/passname part in 'NoSlash'"}));

    // Removes the source early to prove that passes are shared by reference count; nulling the
    // entry keeps the destructor from deleting it again.
    delete shaders.built["A/B"];
    shaders.built["A/B"] = nullptr;
    EXPECT_EQ(subShader.GetPass(0)->GetRefCount(), 1) << "the pass lives on in the shader that uses it";
    EXPECT_EQ(subShader.GetPass(0)->GetName(), "BASE");
}

TEST_F(PrismelShaderBuilderTest, FallbackSubShadersFollowAndAreFilteredAgain)
{
    shaders.Add("Base", std::string(R"(Shader "Base" {
        SubShader { Tags { "Which"="fallback first" } Pass { } }
        SubShader { Tags { "Which"="fallback second" } Pass { } } })"));
    // The second subshader has an unsupported pass, so "never" must not show up in the order
    // below.
    shaders.Add("Top", std::string(R"(Shader "Top" {
        SubShader { Tags { "Which"="own" } Pass { } }
        SubShader { Tags { "Which"="never" } Pass { )") + kUnsupportedPass + R"( } }
        FallBack "Base" })");
    const ParsedShader* top = shaders.Build("Top");
    ASSERT_NE(top, nullptr);
    const int32_t which = GetShaderTagID("Which");
    std::vector<std::string> order;
    // Tag values are stored as ids, so they are turned back into names to make the order readable.
    for (const SubShader* subShader : top->GetSubShaders())
        order.push_back(GetShaderTagName(subShader->GetTags().at(which)));
    EXPECT_EQ(order, (std::vector<std::string>{"own", "fallback first", "fallback second"}));
    // Fallback subshaders refer to the same pass objects as the fallback shader; they are not
    // parsed or copied anew.
    EXPECT_EQ(top->GetSubShaders()[1]->GetPass(0), shaders.built["Base"]->GetSubShaders()[0]->GetPass(0));
}

TEST_F(PrismelShaderBuilderTest, FallbackAndUsePassCyclesEndAsNotFound)
{
    // Building Ping asks for Pong, whose build asks for Ping while that is still in progress and
    // gets null. Pong is then finished with its own subshader alone, and Ping adds that one to its
    // own, giving two.
    shaders.Add("Ping", R"(Shader "Ping" { SubShader { Pass { } } FallBack "Pong" })");
    shaders.Add("Pong", R"(Shader "Pong" { SubShader { Pass { } } FallBack "Ping" })");
    // The first subshader is dropped even though the pass it names stands in the second one,
    // because the shader cannot be found until its build is over.
    shaders.Add("Loop", R"(Shader "Loop" { SubShader { UsePass "Loop/BASE" } SubShader { Pass { Name "Base" } } })");
    ConsoleCapture console;
    const ParsedShader* ping = shaders.Build("Ping");
    ASSERT_NE(ping, nullptr);
    EXPECT_EQ(console.LinesContaining("Shader 'Pong': fallback shader 'Ping' not found\n"), 1) << "a console line, not an error report";
    EXPECT_FALSE(console.HasReport("Shader 'Pong': fallback shader 'Ping' not found"));
    EXPECT_EQ(ping->GetSubShaders().size(), 2u) << "its own and Pong's";
    const ParsedShader* loop = shaders.Build("Loop");
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->GetSubShaders().size(), 1u) << "a UsePass of the shader being built finds nothing";
}

TEST_F(PrismelShaderBuilderTest, DependenciesAreLookedUpAndReportedWhenMissing)
{
    shaders.Add("Dep", R"(Shader "Dep" { SubShader { Pass { } } })");
    shaders.Add("Main", R"(Shader "Main" { Dependency "BaseMapShader" = "Dep" Dependency "AddPassShader" = "Gone"
        SubShader { Pass { ZWrite [_ZWrite] } } })");
    // Has to exist before the build, since the missing dependency is printed during it.
    ConsoleCapture console;
    const ParsedShader* main = shaders.Build("Main");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(shaders.lookups["Dep"], 1);
    EXPECT_EQ(console.LinesContaining("Shader 'Main': dependency 'AddPassShader' shader 'Gone' not found\n"), 1) << "a console line, not an error report";
    EXPECT_FALSE(console.HasReport("Shader 'Main': dependency 'AddPassShader' shader 'Gone' not found"));
    EXPECT_EQ(main->GetStatePropertyIds(), Prismel::PropertyIdList{FastPropertyName("_ZWrite").GetId()});
    // The pass has no programs, yet vertex positions are still among the channels it requires.
    EXPECT_NE(main->GetSubShaders()[0]->GetRequiredChannels() & (1u << kChannelVertex), 0u);
}

TEST_F(PrismelShaderBuilderTest, UnsupportedPassesAreDroppedUncountedOrDropTheirSubShader)
{
    const std::string base = R"(Pass { Tags { "LightMode"="ForwardBase" } })";
    const std::string add = R"(Pass { Tags { "LightMode"="ForwardAdd" } })";
    const std::string caster =
        std::string(R"(Pass { Tags { "LightMode"="ShadowCaster" } )") + kUnsupportedPass + " }";
    const std::string rgbm = std::string(R"(Pass { Tags { "LightMode"="VertexLMRGBM" } )") + kUnsupportedPass + " }";
    // Four passes go in. The VertexLMRGBM one disappears, leaving three, and the unsupported
    // caster keeps its place without counting, leaving two rendering passes.
    shaders.Add("Shadows", R"(Shader "Shadows" { SubShader { )" + base + add + caster + rgbm + " } }");
    const ParsedShader* shadows = shaders.Build("Shadows");
    ASSERT_NE(shadows, nullptr);
    const SubShader& subShader = *shadows->GetSubShaders()[0];
    EXPECT_EQ(subShader.GetPassCount(), 3u) << "the VertexLMRGBM pass is removed silently";
    EXPECT_EQ(subShader.GetRenderingPassCount(), 2);
    EXPECT_EQ(subShader.GetShadowCasterPassIndex(), -1) << "the caster is not counted";
    EXPECT_EQ(subShader.GetRenderPathFlags(), 1u << Prismel::kRenderPathForward);
    EXPECT_TRUE(subShader.HasForwardAddPass());

    // From here on a pass without programs, such as "Plain", counts as unsupported.
    gGraphicsCaps.hasFixedFunction = false;
    const std::string supportedCaster =
        R"(Pass { Tags { "LightMode"="ShadowCaster" } Program "vp" { SubProgram "gles " { "!!GLESv" } }
           Program "fp" { SubProgram "gles " { "!!GLESf" } } })";
    // Here only the caster can run, so "Plain" is removed and the subshader stays for its shadows.
    // In "Mixed" an ordinary pass can run as well, and then the unsupported "Plain" rejects the
    // whole subshader and with it the shader.
    shaders.Add("OnlyShadow", R"(Shader "OnlyShadow" { SubShader { Pass { Name "Plain" } )" + supportedCaster + " } }");
    shaders.Add("Mixed", R"(Shader "Mixed" { SubShader { Pass { Name "Plain" } )" + supportedCaster +
                             R"( Pass { Program "vp" { SubProgram "gles " { "!!GLESv" } }
                                 Program "fp" { SubProgram "gles " { "!!GLESf" } } } } })");
    ConsoleCapture console;
    const ParsedShader* onlyShadow = shaders.Build("OnlyShadow");
    ASSERT_NE(onlyShadow, nullptr);
    EXPECT_TRUE(onlyShadow->GetSubShaders()[0]->HasOnlyShadowPassesLeft());
    EXPECT_TRUE(PrintedShaderWarning(console, "Unsupported: 'OnlyShadow' - Pass 'PLAIN' removed.\n"));
    EXPECT_EQ(shaders.Build("Mixed"), nullptr);
    EXPECT_TRUE(PrintedShaderWarning(console, "Unsupported: 'Mixed' - Has unsupported passes\n"));
}

TEST_F(PrismelShaderBuilderTest, EvaluationReadsLightModesShadowsAndQueueTags)
{
    // The tag values probe the matching: "TRUE" and "shadowcaster" are accepted in any case, "yes"
    // does not switch shadow casting off, and "whatever" is enough for ShadowSupport.
    shaders.Add("Tags", R"(Shader "Tags" {
        SubShader { Tags { "Queue"="Transparent+1" "ForceNoShadowCasting"="TRUE" } Pass { } Pass { } }
        SubShader { Tags { "Queue"="Foo" "ForceNoShadowCasting"="yes" }
            Pass { Tags { "LightMode"="ForwardAdd" "ShadowSupport"="whatever" } }
            Pass { Tags { "LightMode"="shadowcaster" } } }
    })");
    ConsoleCapture console;
    const ParsedShader* shader = shaders.Build("Tags");
    ASSERT_NE(shader, nullptr);
    const SubShader& always = *shader->GetSubShaders()[0];
    // Five is binary 101: passes without a light mode set the bits of render paths 0 and 2.
    EXPECT_EQ(always.GetRenderPathFlags(), 5u) << "only always-drawn passes";
    EXPECT_FALSE(always.CastsShadows());
    EXPECT_EQ(always.GetQueue(), 3001);
    const SubShader& forwardAdd = *shader->GetSubShaders()[1];
    EXPECT_TRUE(forwardAdd.ForwardAddHasShadows());
    EXPECT_TRUE(forwardAdd.CastsShadows());
    EXPECT_EQ(forwardAdd.GetShadowCasterPassIndex(), 1);
    // An unknown queue name is reported and leaves the subshader with -1, meaning no queue of its
    // own.
    EXPECT_EQ(forwardAdd.GetQueue(), -1);
    EXPECT_TRUE(console.HasReport("Undefined Queue: 'Foo'"));
    EXPECT_EQ(shader->GetRenderQueue(), 3001);
    // The second subshader has no valid queue, so the shader answers with 3001, its overall render
    // queue.
    EXPECT_EQ(shader->GetSubShaderQueue(1), 3001);
    // The search goes on past the first subshader, which has no caster.
    EXPECT_EQ(shader->FindFirstPassWithLightMode(Prismel::kLightModeShadowCaster), forwardAdd.GetPass(1));
}

TEST_F(PrismelShaderBuilderTest, TheActiveSubShaderAndRenderPathsFollowTheFlags)
{
    shaders.Add("Paths", R"(Shader "Paths" {
        SubShader { Tags { "IgnoreProjector"="True" } Pass { Tags { "LightMode"="Vertex" } } }
        SubShader { Tags { "Queue"="Overlay 10" } Pass { Tags { "LightMode"="ForwardBase" } } } })");
    shaders.Add("Forward", R"(Shader "Forward" { SubShader { Pass { Tags { "LightMode"="ForwardBase" } } } })");
    const ParsedShader* paths = shaders.Build("Paths");
    ASSERT_NE(paths, nullptr);
    EXPECT_EQ(paths->GetActiveSubShaderIndex(), 0);
    EXPECT_EQ(paths->GetSubShaderIndexForRenderPath(Prismel::kRenderPathVertex), 0);
    EXPECT_EQ(paths->GetSubShaderIndexForRenderPath(Prismel::kRenderPathForward), -1)
        << "a lower path already serves an earlier subshader";
    EXPECT_TRUE(paths->IgnoresProjector());
    EXPECT_EQ(paths->GetRenderQueue(), Prismel::kGeometryQueue) << "the active subshader names no queue";
    EXPECT_EQ(paths->GetSubShaderQueue(1), 4010);
    // With true only the active subshader is asked, and it has no queue tag; with false the later
    // subshader's tag is found as well.
    EXPECT_EQ(paths->GetTag(GetShaderTagID("Queue"), true), -1);
    EXPECT_EQ(paths->GetTag(GetShaderTagID("Queue"), false), GetShaderTagID("Overlay 10"));

    const ParsedShader* forward = shaders.Build("Forward");
    // Indexed by render path: a lone ForwardBase pass serves path 2 with subshader 0 and no other
    // path.
    const int expected[] = {-1, -1, 0, -1};
    for (int path = 0; path < Prismel::kRenderPathCount; ++path)
        EXPECT_EQ(forward->GetSubShaderIndexForRenderPath(path), expected[path]) << path;
    EXPECT_FALSE(forward->IgnoresProjector());
}

TEST(ParseRenderQueueTest, QueueNamesWithOffsets)
{
    struct Case
    {
        const char* text;
        bool parsed;
        int queue;
    };
    // An offset may follow a sign or a space, and letters after its digits are ignored:
    // "AlphaTest+50abc" is 2450 + 50 = 2500. Names match in any case, but a bare number or a name
    // with extra letters is refused.
    const Case cases[] = {
        {"Transparent", true, 3000}, {"Transparent+1", true, 3001}, {"Geometry-1", true, 1999},
        {"Overlay 10", true, 4010},  {"AlphaTest+50abc", true, 2500}, {"background", true, 1000},
        {"2000", false, -7},         {"Opaque", false, -7},          {"GeometryX", false, -7},
    };
    for (const Case& c : cases)
    {
        // A value no case can produce, so the failing cases also show that the output is left
        // untouched.
        int queue = -7;
        EXPECT_EQ(ParseRenderQueue(c.text, queue), c.parsed) << c.text;
        EXPECT_EQ(queue, c.queue) << c.text;
    }
}
