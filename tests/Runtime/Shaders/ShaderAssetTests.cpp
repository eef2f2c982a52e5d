/*
 * Builds shaders from short inline texts and checks what becomes of them: which subshaders and
 * variants survive, what replaces a failed shader, how fallbacks are found, and how forms are
 * dropped, rebuilt, written and read back. Text turns into a parsed form at load or at the first
 * lookup; materials then apply passes of that form, and the recording device shows which program
 * parameters were bound. Shaders that fail share a single error form, so an error shader has to
 * exist before they are built. Shaders named by others are found through the script mapper, which
 * the tests fill by hand, or through the stored dependency list.
 */
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Graphics/Device/GfxDeviceCreation.h"
#include "Runtime/Shaders/Prismel/PrismelParse.h"
#include "Runtime/Shaders/Prismel/PrismelParsedShader.h"
#include "Runtime/Shaders/Prismel/PrismelPass.h"
#include "Runtime/Shaders/Prismel/PrismelProgram.h"
#include "Runtime/Shaders/CGProgram.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/SubProgram.h"
#include "tests/Runtime/Shaders/ShaderAssetTestSupport.h"
#include "tests/Runtime/Shaders/ShaderTestSupport.h"

#include "Runtime/Graphics/Device/GfxDeviceCreation.h"

#include <gtest/gtest.h>

namespace
{
    // The first subshader's program cannot run, so the second one has to be chosen. Its base pass
    // has a variant for FANCY_ON and one without keywords, and its second pass is a shadow caster,
    // which gives each choice a visible result.
    const char* const kVariantShader = R"(Shader "Test/Variants" {
        Properties { _Color ("Color", Color) = (1, 1, 1, 1) }
        SubShader { Tags { "Queue"="Transparent+1" } Pass { Program "vp" { SubProgram "gles " { "!!GLESunsupported" } } } }
        SubShader { Tags { "Queue"="AlphaTest" }
            Pass { Name "Base" Tags { "LightMode"="ForwardBase" }
                Program "vp" {
                    SubProgram "gles " { Keywords { "FANCY_ON" } "!!GLESfancy" }
                    SubProgram "gles " { "!!GLESplain" } } }
            Pass { Tags { "LightMode"="ShadowCaster" } } }
        FallBack Off })";

    class ShaderAssetTestWithErrorShader : public ShaderAssetTest
    {
    protected:
        void SetUp() override
        {
            // The base set-up comes first because the error shader is built like any other and
            // needs the object model, the device and the global state.
            ShaderAssetTest::SetUp();
            errorShader = MakeErrorShader();
        }
        // Not deleted here: the base tear-down destroys every live object, this one included.
        Shader* errorShader = nullptr;
    };
}

TEST_F(ShaderAssetTestWithErrorShader, ParsedShaderChoosesSubShaderQueueShadowPassAndVariantByKeyword)
{
    Shader* shader = NewShader(kVariantShader);
    ASSERT_TRUE(shader->IsSupported());
    EXPECT_STREQ(shader->GetName(), "Test/Variants") << "the declared name, not the object's";
    EXPECT_EQ(shader->GetDeclaredName(), "Test/Variants");
    const TextAsset& text = *shader;
    // Compares addresses, not text: both accessors have to return the same string, so the two
    // names cannot drift apart.
    EXPECT_EQ(&text.GetScriptClassName(), &shader->GetDeclaredName()) << "the text asset's name is the shader's";
    const Prismel::ParsedShader& form = *shader->GetParsedForm();
    ASSERT_EQ(form.GetSubShaders().size(), 1u) << "the subshader whose program cannot run is dropped";
    // The queue is that of the surviving subshader, AlphaTest at 2450, and not the Transparent+1
    // of the dropped one.
    EXPECT_EQ(form.GetRenderQueue(), 2450);
    ASSERT_NE(shader->GetShadowCasterPass(), nullptr);
    // The shadow caster is a pointer to a pass inside the form, here the second pass, and so lives
    // no longer than the form.
    EXPECT_EQ(shader->GetShadowCasterPass(), form.GetSubShaders()[0]->GetPass(1));
    EXPECT_EQ(shader->GetShadowCollectorPass(), nullptr);

    Material* material = Material::CreateMaterial(shader, 0);
    EXPECT_EQ(material->GetActualRenderQueue(), 2450);
    EXPECT_EQ(material->GetPassCount(), 2);
    // Makes the device take programs through its threadable path, which records the parameter
    // block bound for each stage.
    gles.SetThreadable(true);
    const Prismel::Program& program = *form.GetSubShaders()[0]->GetPass(0)->GetState().GetProgram(kShaderVertex);
    // Finds the variant in use by matching the bound parameter block's address against each
    // subprogram's, then returns its text without the "!!GLES" prefix, such as "plain". The result
    // is "none" if no address matches.
    auto chosenText = [&]() -> std::string {
        for (size_t i = 0; i < program.GetSubProgramCount(); ++i)
            if (gles.GetShaderParameters()[kShaderVertex] == &program.GetSubProgram(i)->GetParameters(0))
                return static_cast<TextProgram*>(program.GetSubProgram(i)->GetGpuProgram())->text;
        return "none";
    };
    // Taken before any pass is applied, so the last check can show that the material's keywords
    // did not leak into the global set.
    const ShaderKeywordSet before = g_ShaderKeywords;
    material->SetPass(0, 0);
    EXPECT_EQ(chosenText(), "plain");
    material->EnableKeyword("FANCY_ON");
    material->SetPass(0, 0);
    EXPECT_EQ(chosenText(), "fancy");
    EXPECT_EQ(g_ShaderKeywords, before) << "the material's keywords are on only while its pass is applied";
}

TEST_F(ShaderAssetTestWithErrorShader, FailedShadersShareTheErrorFormAndAreNeverFreedThroughIt)
{
    ConsoleCapture console;
    Shader* broken = NewShader(R"(Shader "Test/Broken" { SubShader { Pass { Blend Nonsense } } })");
    EXPECT_FALSE(broken->IsSupported());
    // A failed shader does not get a form of its own; it points at the one shared form.
    EXPECT_EQ(broken->GetParsedForm(), Shader::GetSharedErrorForm());
    EXPECT_TRUE(PrintedShaderWarning(console, "Unsupported: 'Test/Broken' - Setting to default shader.\n"));

    // The text ends before a name is read, so the warning has an empty name between its quotes.
    Shader* unnamed = NewShader("Shader {");
    EXPECT_TRUE(PrintedShaderWarning(console, "Unsupported: '' - Setting to default shader.\n"));
    EXPECT_FALSE(unnamed->IsSupported());

    // The shared form is only borrowed by these two. If destruction freed it, the error shader and
    // every other failed shader would be left with a dangling pointer.
    DestroySingleObject(broken);
    DestroySingleObject(unnamed);
    ASSERT_NE(Shader::GetSharedErrorForm(), nullptr);
    EXPECT_EQ(errorShader->GetParsedForm(), Shader::GetSharedErrorForm());
    EXPECT_EQ(errorShader->GetParsedForm()->GetSubShaders().size(), 1u) << "the shared form is intact";
}

TEST_F(ShaderAssetTestWithErrorShader, ShadowOnlySubShaderGetsTheErrorPassWithoutFixedFunction)
{
    // The base tear-down restores the saved capabilities, so the change does not reach other
    // tests.
    gGraphicsCaps.hasFixedFunction = false;
    ConsoleCapture console;
    // The drawing pass has a vertex program and no fragment program, which is not enough without
    // fixed function. The caster has both stages and stays, which would leave a subshader that
    // casts shadows but draws nothing.
    Shader* shader = NewShader(R"(Shader "Test/ShadowsOnly" { SubShader {
        Pass { Program "vp" { SubProgram "gles " { "!!GLESdraw" } } }
        Pass { Tags { "LightMode"="ShadowCaster" }
            Program "vp" { SubProgram "gles " { "!!GLEScaster" } } Program "fp" { SubProgram "gles " { "!!GLEScaster" } } } } })");
    ASSERT_TRUE(shader->IsSupported());
    EXPECT_TRUE(PrintedShaderWarning(console, "Unsupported: 'Test/ShadowsOnly' - Inserting default pass.\n"));
    const Prismel::SubShader& subShader = *shader->GetParsedForm()->GetSubShaders()[0];
    // The inserted pass is the error shader's own pass object, not a copy, so it must not be freed
    // along with this subshader.
    EXPECT_EQ(subShader.GetPass(0), errorShader->GetParsedForm()->GetSubShaders()[0]->GetPass(0));
}

TEST_F(ShaderAssetTestWithErrorShader, AFragmentOnlyGlslPassDrawsWithTheErrorProgramsAndIsSwitchedAfterwards)
{
    // "glsl" in the text makes this program the GLSL kind, which is bound through the vertex
    // stage. The pass has no vertex program, and the lack shows up when it is drawn, not when it
    // is built.
    Shader* shader = NewShader(R"(Shader "Test/FragmentOnly" { SubShader { Pass {
        Program "fp" { SubProgram "gles " { "!!GLESglsl fragment" } } } } })");
    Material* material = Material::CreateMaterial(shader, 0);
    ASSERT_TRUE(shader->IsSupported());
    gles.SetThreadable(true);
    material->SetPass(0, 0);
    const Prismel::Pass& errorPass = *errorShader->GetParsedForm()->GetSubShaders()[0]->GetPass(0);
    // The first draw already uses the error pass's programs, although the shader itself still
    // counts as supported.
    EXPECT_EQ(gles.GetShaderParameters()[kShaderVertex],
              &errorPass.GetState().GetProgram(kShaderVertex)->GetSubProgram(0)->GetParameters(0));
    // The second draw queues the same shader again. Duplicates are allowed, so the release has to
    // cope with a shader it has already switched.
    material->SetPass(0, 0);
    EXPECT_EQ(Shader::GetPendingShaderCount(), 2u) << "queued once per draw";

    // A hand-made cache entry gives the release something to drop. Cached data recorded from the
    // old passes must not outlive them.
    Material::CachedPassRecord record;
    record.lists[0] = new Prismel::PropertySheet();
    material->GetCachedPassData().push_back(record);
    Shader::ReleasePendingShaders();
    EXPECT_FALSE(shader->IsSupported());
    EXPECT_EQ(shader->GetParsedForm(), Shader::GetSharedErrorForm());
    EXPECT_EQ(Shader::GetPendingShaderCount(), 0u);
    EXPECT_EQ(material->GetCachedPassData()[0].lists[0], nullptr) << "materials drop their cached pass data";
    // The error form counts as a finished build, so the shader is not left marked for another
    // parse.
    EXPECT_FALSE(shader->NeedsParsing());
}

TEST_F(ShaderAssetTestWithErrorShader, RecreateAllShadersRebuildsOwnFormsAndKeepsTheErrorShader)
{
    Shader* shader = NewShader(kVariantShader);
    Material* material = Material::CreateMaterial(shader, 0);
    // Raised by hand as a witness: the check after the delete shows that materials were told to
    // drop what they had derived from the old forms.
    material->SetPropertiesChanged();
    std::vector<int> ids;
    Shader::DeleteAllParsed(ids);
    // The two IDs are the variant shader and the error shader. Only the first loses its form,
    // because the error shader merely points at the shared one.
    EXPECT_EQ(ids.size(), 2u);
    EXPECT_EQ(shader->GetParsedForm(), nullptr);
    EXPECT_TRUE(shader->NeedsParsing());
    EXPECT_FALSE(material->ArePropertiesChanged());
    EXPECT_NE(errorShader->GetParsedForm(), nullptr) << "the shared error form is not the error shader's own";

    // Takes the IDs collected by the delete, so the two calls belong together: in between, the
    // shader has no form at all.
    Shader::ReparseAllAndRefreshMaterials(ids);
    ASSERT_NE(shader->GetParsedForm(), nullptr);
    EXPECT_TRUE(shader->IsSupported());
    EXPECT_FALSE(shader->NeedsParsing());
    // The shadow pass pointed into the deleted form, so the rebuild has to find it again in the
    // new one.
    EXPECT_NE(shader->GetShadowCasterPass(), nullptr);
}

TEST_F(ShaderAssetTestWithErrorShader, ContextRecreationRebuildsShaders)
{
    Shader* shader = NewShader(kVariantShader);
    Material* material = Material::CreateMaterial(shader, 0);
    material->SetPropertiesChanged();
    Shader::InitDefaultShader();   // the graphics start-up, which installs the rebuild
    // The changed flag is the proof that something happened: a valid form and a supported shader
    // would look the same had no rebuild taken place.
    RecreateGfxResources(kRecreateShaders);
    EXPECT_FALSE(material->ArePropertiesChanged()) << "the shaders were rebuilt";
    ASSERT_NE(shader->GetParsedForm(), nullptr);
    EXPECT_TRUE(shader->IsSupported());
    EXPECT_FALSE(shader->NeedsParsing());
}

TEST_F(ShaderAssetTestWithErrorShader, APartialClearAppliesTheBuiltinClearShadersPassForTheFlags)
{
    InitializeBuiltinResources();
    // The clear pass is applied from a shader known by its built-in resource name, so the test
    // needs the instance ID which that name resolves to.
    const int clearID =
        GetBuiltinResourceManager().FindResourceInstanceID(Shader::kClassID, "Internal-Clear.shader");
    ASSERT_NE(clearID, 0);
    ApplyClearShaderPass* apply = gApplyClearShaderPass.Get();
    ASSERT_NE(apply, nullptr);
    gles.SetThreadable(true);
    // Flags 5 should select pass 5. Both shaders have such a pass, but the one with 7 passes has
    // to be refused, since flags 0 to 7 need 8 passes.
    for (const int passCount : {8, 7})
    {
        std::string text = "Shader \"Hidden/Internal-Clear\" { SubShader {";
        // Every pass gets its own vertex program, so the address of the bound parameter block
        // tells which pass was applied.
        for (int pass = 0; pass < passCount; ++pass)
            text += " Pass { Program \"vp\" { SubProgram \"gles \" { \"!!GLESpass" + std::to_string(pass) + "\" } } }";
        text += " } }";
        // Producing the object under the built-in resource's ID makes the lookup find this shader
        // instead of loading the resource.
        auto* clear = static_cast<Shader*>(ProduceObject(Shader::kClassID, clearID, kMemBaseObject, kCreateObjectDefault));
        clear->SetScriptText(text);
        clear->PostLoad(0);
        ASSERT_TRUE(clear->IsSupported());
        // Without this, the second round would still count the bind of the first.
        gles.ClearCalls();
        EXPECT_EQ(apply(5), passCount == 8) << passCount;
        const Prismel::SubShader& subShader = clear->GetParsedForm()->GetActiveSubShader();
        // The device may still hold the parameters from the previous round, whose shader is gone.
        // They are read only if a bind was recorded since the calls were cleared.
        const GpuProgramParameters* bound =
            gles.CountCalls("SetShadersThreadable") > 0 ? gles.GetShaderParameters()[kShaderVertex] : nullptr;
        int boundPass = -1;
        for (int pass = 0; bound != nullptr && pass < passCount; ++pass)
            if (bound == &subShader.GetPass(size_t(pass))->GetState().GetProgram(kShaderVertex)->GetSubProgram(0)->GetParameters(0))
                boundPass = pass;
        // For 8 passes the bound pass equals the flags, 5. For 7 nothing is bound, and the index
        // keeps its starting value of -1.
        EXPECT_EQ(boundPass, passCount == 8 ? 5 : -1) << passCount;
        // Frees the instance ID, which the next round uses again for its own shader.
        DestroySingleObject(clear);
    }
}

// The graphics start-up lets a device made again after a reset rebuild every shader.
TEST_F(ShaderAssetTestWithErrorShader, ADeviceResetRebuildsTheShadersOnceTheGraphicsHaveStarted)
{
    Shader* shader = NewShader(kVariantShader);
    Material* material = Material::CreateMaterial(shader, 0);
    material->SetPropertiesChanged();
    // Has to come before the reset, because it installs the rebuild that the reset calls.
    Shader::InitDefaultShader();
    RecreateGfxResources(kRecreateAllGfxResources);
    EXPECT_FALSE(material->ArePropertiesChanged()) << "the materials dropped their cached pass data";
    ASSERT_NE(shader->GetParsedForm(), nullptr);
    EXPECT_TRUE(shader->IsSupported());
    EXPECT_FALSE(shader->NeedsParsing());
}

TEST_F(ShaderAssetTestWithErrorShader, ThreadedLoadDropsTheErrorFormAndALookupParsesOnDemand)
{
    // Produced by hand because NewShader would run PostLoad, which parses at once and hides the
    // states checked here.
    Shader* shader = static_cast<Shader*>(ProduceObject(Shader::kClassID, 0, kMemBaseObject,
                                                        kCreateObjectDefault));
    shader->SetScriptText(R"(Shader "Test/Lazy" { SubShader { Pass { } } })");
    // Before any parse a new shader already shows the shared error form, so it can be drawn.
    EXPECT_EQ(shader->GetParsedForm(), Shader::GetSharedErrorForm());
    shader->PostLoadThreaded();
    // The threaded load lets go of the error form and only marks the shader. A null form together
    // with NeedsParsing is how a lookup knows it has work to do.
    EXPECT_EQ(shader->GetParsedForm(), nullptr);
    EXPECT_TRUE(shader->NeedsParsing());
    // The shader is not parsed yet and cannot supply its declared name, so the mapper is given the
    // name directly.
    InstallScriptMapper().AddShader(shader, "Test/Lazy");
    std::vector<PPtr<Shader>> dependencies;
    // Finding the shader parses it on the spot and also records it in the caller's dependency
    // list.
    EXPECT_EQ(FindDependencyShader("Test/Lazy", dependencies, false), shader);
    EXPECT_TRUE(shader->IsSupported());
    EXPECT_EQ(dependencies.size(), 1u);
}

TEST_F(ShaderAssetTestWithErrorShader, StoredFormIsBakedWithItsDependenciesAndReadsBack)
{
    ScriptMapper& mapper = InstallScriptMapper();
    // Base is built and registered first, since building top looks its fallback up right away.
    Shader* base = NewShader(R"(Shader "Test/Base" { SubShader { Pass { } } })");
    mapper.AddShader(base, "Test/Base");
    // Top's own subshader cannot run, so it is supported only through the fallback. That makes
    // support after the reload a test of the stored dependency.
    Shader* top = NewShader(R"(Shader "Test/Top" { SubShader { Pass { Program "vp" { SubProgram "gles " { "!!GLESunsupported" } } } }
        FallBack "Test/Base" })");
    ASSERT_EQ(top->GetDependencies().size(), 1u);
    EXPECT_EQ(top->GetDependencies()[0].GetInstanceID(), base->GetInstanceID());
    EXPECT_FALSE(top->IsBaked());
    top->Parse(top->GetScriptText().data(), top->GetScriptText().size());
    EXPECT_EQ(top->GetDependencies().size(), 1u) << "building again adds no second entry";
    // Differs from the declared name on purpose: the last check shows that the declared name comes
    // from the text and not from the object's name.
    top->SetName("top asset");

    // The order fixes the indices used below: ids[0] is base and ids[1] is top.
    const std::vector<int> ids = WriteAndReload({base, top});
    // Converting the pointer to a plain one loads the object from the written file.
    Shader* readTop = PPtr<Shader>(ids[1]);
    ASSERT_NE(readTop, nullptr);
    EXPECT_TRUE(readTop->IsBaked()) << "written as baked";
    ASSERT_EQ(readTop->GetDependencies().size(), 1u);
    // The stored reference has to lead to the reloaded base, since the one it was built with has
    // been destroyed.
    EXPECT_EQ(readTop->GetDependencies()[0].GetInstanceID(), ids[0]);
    EXPECT_TRUE(readTop->IsSupported()) << "the fallback is found among the dependencies";
    EXPECT_EQ(readTop->GetDeclaredName(), "Test/Top");
}

TEST_F(ShaderAssetTestWithErrorShader, ABuildFromTextRecordsExactlyTheShadersItFound)
{
    ScriptMapper& mapper = InstallScriptMapper();
    Shader* first = NewShader(R"(Shader "Test/First" { SubShader { Pass { } } })");
    Shader* second = NewShader(R"(Shader "Test/Second" { SubShader { Pass { } } })");
    mapper.AddShader(first, "Test/First");
    mapper.AddShader(second, "Test/Second");
    Shader* top = NewShader(R"(Shader "Test/Top" { SubShader { Pass { } } FallBack "Test/First" })");
    ASSERT_EQ(top->GetDependencies().size(), 1u);

    // Sets new text on the same shader, parses it again and returns the dependency IDs in list
    // order. The shader keeps its previous list until the parse, which is what lets the checks
    // show that nothing is carried over.
    const auto rebuild = [&](const char* text) {
        top->SetScriptText(text);
        top->Parse(top->GetScriptText().data(), top->GetScriptText().size());
        std::vector<int> ids;
        for (const PPtr<Shader>& dependency : top->GetDependencies())
            ids.push_back(dependency.GetInstanceID());
        return ids;
    };
    // The Dependency line comes first in the text, yet the fallback heads the list. First was on
    // the old list as well, and appears once, not twice.
    EXPECT_EQ(rebuild(R"(Shader "Test/Top" { Dependency "BaseMapShader" = "Test/First" SubShader { Pass { } }
        FallBack "Test/Second" })"),
              (std::vector<int>{second->GetInstanceID(), first->GetInstanceID()}))
        << "the fallback is looked up first; the old list is not kept";
    EXPECT_EQ(rebuild(R"(Shader "Test/Top" { SubShader { Pass { } } })"), std::vector<int>{})
        << "a text that names no other shader leaves none";
}

TEST_F(ShaderAssetTestWithErrorShader, BakedShaderLooksOnlyAmongItsDependencies)
{
    ScriptMapper& mapper = InstallScriptMapper();
    Shader* base = NewShader(R"(Shader "Test/Base" { SubShader { Pass { } } })");
    mapper.AddShader(base, "Test/Base");
    Shader* top = Produce<Shader>();
    // Has to be set before PostLoad, because it decides where the parse looks for other shaders.
    top->SetBaked(true);
    top->SetScriptText(R"(Shader "Test/Top" { SubShader { Pass { } } FallBack "Test/Base" })");
    ConsoleCapture console;
    top->PostLoad(0);
    // Base is registered with the mapper, so failing to find it shows that a baked shader consults
    // just its own list, which is empty here.
    EXPECT_EQ(console.LinesContaining("Shader 'Test/Top': fallback shader 'Test/Base' not found\n"), 1) << "a console line, not an error report";
    EXPECT_FALSE(console.HasReport("Shader 'Test/Top': fallback shader 'Test/Base' not found"));
    EXPECT_TRUE(top->GetDependencies().empty());
}

TEST_F(ShaderAssetTestWithErrorShader, FallbackCycleEndsAsNotFound)
{
    ScriptMapper& mapper = InstallScriptMapper();
    Shader* ping = Produce<Shader>();
    Shader* pong = Produce<Shader>();
    ping->SetScriptText(R"(Shader "Ping" { SubShader { Pass { } } FallBack "Pong" })");
    pong->SetScriptText(R"(Shader "Pong" { SubShader { Pass { } } FallBack "Ping" })");
    // Both shaders stay unparsed, so building one forces the other to be built from inside the
    // first build.
    ping->PostLoadThreaded();
    pong->PostLoadThreaded();
    mapper.AddShader(ping, "Ping");
    mapper.AddShader(pong, "Pong");
    ConsoleCapture console;
    // Ping's build looks for Pong and parses it; Pong then looks for Ping, which is still being
    // built, and is told it was not found. That answer is what ends the recursion.
    ping->PostLoad(0);
    EXPECT_EQ(console.LinesContaining("Shader 'Pong': fallback shader 'Ping' not found\n"), 1) << "a console line, not an error report";
    EXPECT_FALSE(console.HasReport("Shader 'Pong': fallback shader 'Ping' not found"));
    ASSERT_TRUE(ping->IsSupported());
    // Ping has its own subshader and the one taken over from Pong. Pong is complete apart from its
    // fallback, so the cycle costs neither of them its own subshader.
    EXPECT_EQ(ping->GetParsedForm()->GetSubShaders().size(), 2u);
    EXPECT_EQ(Prismel::gCurrentShaderName, "Ping") << "the lookup keeps the name of the shader being built";
}

TEST_F(ShaderAssetTestWithErrorShader, ScriptMapperPrefersUnhiddenHigherIdsAndSupersededNames)
{
    ScriptMapper& mapper = InstallScriptMapper();
    Shader* first = NewShader(R"(Shader "Diffuse" { SubShader { Pass { } } })");
    Shader* second = NewShader(R"(Shader "Diffuse" { SubShader { Pass { } } })");
    Shader* transparent = NewShader(R"(Shader "Transparent/Diffuse" { SubShader { Pass { } } })");
    mapper.AddShader(first, "Diffuse");
    mapper.AddShader(second, "Diffuse");
    mapper.AddShader(transparent, "Transparent/Diffuse");
    // The test does not assume which shader was given the higher instance ID, so it sorts the two
    // first.
    Shader* higher = first->GetInstanceID() > second->GetInstanceID() ? first : second;
    Shader* lower = higher == first ? second : first;
    EXPECT_EQ(mapper.FindShader("Diffuse"), higher);
    // 13 is 1 + 4 + 8, the full set of bits that hides a shader, so the lookup moves on to the
    // other one.
    higher->SetHideFlags(13);
    EXPECT_EQ(mapper.FindShader("Diffuse"), lower);
    // 5 is 1 + 4 without 8. A partly set mask does not hide, and the higher ID wins again.
    higher->SetHideFlags(5);
    EXPECT_EQ(mapper.FindShader("Diffuse"), higher) << "only all of 1, 4 and 8 hide";
    higher->SetHideFlags(13);
    lower->SetHideFlags(13);
    EXPECT_EQ(mapper.FindShader("Diffuse"), lower) << "hidden ones only when nothing else resolves: the first";

    // No shader is registered as "Alpha/Diffuse". The mapper tries the name that replaced it,
    // "Transparent/Diffuse".
    EXPECT_EQ(mapper.FindShader("Alpha/Diffuse"), transparent);
    // The leading space does not prevent a match with "Diffuse"; the answer is still the lower ID
    // because both are hidden at this point.
    EXPECT_EQ(mapper.FindShader(" Diffuse"), lower);
    EXPECT_EQ(mapper.FindShader("Legacy Shaders/Diffuse Fast"), nullptr);
    EXPECT_EQ(mapper.FindShader("Missing"), nullptr);

    // Only the mapper is written, so its references to the shaders lead nowhere after the reload.
    // The lookup has to skip them and answer null.
    const std::vector<int> ids = WriteAndReload({&mapper});
    ScriptMapper* read = PPtr<ScriptMapper>(ids[0]);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->FindShader("Transparent/Diffuse"), nullptr) << "the shaders were not written";
}

// Uses the plain fixture on purpose: with no error shader there is no shared form to fall back on,
// and every material call has to cope with a null form.
TEST_F(ShaderAssetTest, WithoutAnErrorShaderAFailedShaderHasNoFormAndMaterialsHaveNoSheet)
{
    EXPECT_EQ(Shader::GetDefault(), nullptr) << "no built-in resource";
    Shader* broken = NewShader("Shader \"Broken\" {");
    EXPECT_EQ(broken->GetParsedForm(), nullptr);
    // A material is still created for a shader without a form; it has no property sheet and no
    // passes.
    Material* material = Material::CreateMaterial(broken, 0);
    EXPECT_EQ(material->GetPropertySheet(), nullptr);
    EXPECT_EQ(material->SetPass(0, 0), nullptr);
    EXPECT_EQ(material->GetPassCount(), 0);
    // 2000 is the queue a material reports when its shader has no form to take one from.
    EXPECT_EQ(material->GetActualRenderQueue(), 2000);
    // There is no sheet to hold the value, so the write is dropped and the read gives 0.
    material->SetFloat(FastPropertyName("_X"), 1.0f);
    EXPECT_EQ(material->GetFloat(FastPropertyName("_X")), 0.0f);
}

// Tools and tests load assets with no graphics device: a shader is then refused with a report that
// names it, and is built once a device is there.
TEST_F(ShaderAssetTest, AShaderLoadedWithoutADeviceIsRefusedByName)
{
    const std::string text = "Shader \"Tools/Plain\" { SubShader { Pass { ZWrite Off Cull Off Color (1,0,0,1) } } }";
    // Declared outside the scope because the same shader is used again once the device is back.
    Shader* shader = nullptr;
    {
        // Takes the device away until the closing brace; the one installed by the fixture then
        // returns.
        ScopedGfxDevice noDevice(nullptr);
        shader = NewShader(text);
        EXPECT_EQ(shader->GetParsedForm(), nullptr);
        EXPECT_EQ(reports.LinesContaining("'Tools/Plain'"), 1) << reports.Text();
        EXPECT_EQ(reports.LinesContaining("no graphics device"), 1) << reports.Text();
    }
    // The refused shader was not given up for good: asking for its form again builds it from the
    // text it kept.
    shader->EnsureParsed();
    ASSERT_NE(shader->GetParsedForm(), nullptr);
    EXPECT_STREQ(shader->GetName(), "Tools/Plain");
}

TEST_F(ShaderAssetTest, ProgramTextAssetReadsAndWritesAsATextAsset)
{
    CGProgram* program = Produce<CGProgram>();
    program->SetScriptText("!!GLES void main() {}");
    program->SetName("prog");
    // The original is destroyed after writing, so the checks below see what came from the file.
    const std::vector<int> ids = WriteAndReload({program});
    CGProgram* read = PPtr<CGProgram>(ids[0]);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetScriptText(), "!!GLES void main() {}");
    EXPECT_STREQ(read->GetName(), "prog");
    // The object's name was set, the declared name was not. The two are separate, and the written
    // asset must not mix them up.
    EXPECT_EQ(read->GetDeclaredName(), "");
    const TextAsset& text = *read;
    EXPECT_EQ(&text.GetScriptClassName(), &read->GetDeclaredName());
}

TEST_F(ShaderAssetTestWithErrorShader, ReplacingTheTextThroughTheTextAssetBuildsTheShader)
{
    Shader* shader = NewShader(R"(Shader "Test/Before" { SubShader { Pass { } } })");
    TextAsset& text = *shader;
    // Called through the base class, with no PostLoad or Parse after it: the replacement itself
    // has to build the shader.
    EXPECT_TRUE(text.ReplaceScript(R"(Shader "Test/After" { SubShader { Pass { } Pass { } } })"));
    EXPECT_EQ(text.GetScriptClassName(), "Test/After");
    ASSERT_NE(shader->GetParsedForm(), nullptr);
    ASSERT_EQ(shader->GetParsedForm()->GetSubShaders().size(), 1u);
    // The old text had one pass and the new one has two, so a count of 2 shows that the form was
    // rebuilt.
    EXPECT_EQ(shader->GetParsedForm()->GetSubShaders()[0]->GetPassCount(), 2u);
}

TEST_F(ShaderAssetTestWithErrorShader, NamedDependenciesSubShaderTagsAndShadowPassesBySubShader)
{
    ScriptMapper& mapper = InstallScriptMapper();
    Shader* baseMap = NewShader(R"(Shader "Test/BaseMap" { SubShader { Pass { } } })");
    mapper.AddShader(baseMap, "Test/BaseMap");
    // "AddPassShader" names a shader that is not registered. The lookup by that name gives null
    // and nothing is added to the list, which is why the count below is 1.
    Shader* terrain = NewShader(R"(Shader "Test/Terrain" {
        Dependency "BaseMapShader" = "Test/BaseMap"
        Dependency "AddPassShader" = "Test/Missing"
        SubShader { Tags { "Kind"="first" } Pass { } Pass { Tags { "LightMode"="ShadowCaster" } } }
        SubShader { Tags { "Kind"="second" } Pass { Tags { "LightMode"="ShadowCollector" } } } })");
    EXPECT_EQ(terrain->GetDependency("BaseMapShader"), baseMap);
    EXPECT_EQ(terrain->GetDependency("basemapshader"), nullptr) << "names match exactly";
    EXPECT_EQ(terrain->GetDependency("AddPassShader"), nullptr);
    EXPECT_EQ(terrain->GetDependencies().size(), 1u);

    // Tags are compared by ID, so the name and the values go through the same table the parser
    // uses.
    const int32_t kind = GetShaderTagID("Kind");
    // The result is a subshader index, 1 for the second one, and -1 when no subshader has the
    // value.
    EXPECT_EQ(terrain->FindSubShaderWithTagValue(kind, GetShaderTagID("second")), 1);
    EXPECT_EQ(terrain->FindSubShaderWithTagValue(kind, GetShaderTagID("third")), -1);

    const Prismel::ParsedShader& form = *terrain->GetParsedForm();
    // The first subshader has its caster as pass 1. The second has none, so the query falls back
    // to the pass kept for the whole shader.
    EXPECT_EQ(terrain->GetShadowCasterPass(0), form.GetSubShaders()[0]->GetPass(1));
    EXPECT_EQ(terrain->GetShadowCasterPass(1), terrain->GetShadowCasterPass()) << "the shader-level pass";
    // The collector mirrors this: subshader 1 has its own as pass 0, and subshader 0 falls back to
    // the shader-level answer.
    EXPECT_EQ(terrain->GetShadowCollectorPass(1), form.GetSubShaders()[1]->GetPass(0));
    EXPECT_EQ(terrain->GetShadowCollectorPass(0), terrain->GetShadowCollectorPass());
}
