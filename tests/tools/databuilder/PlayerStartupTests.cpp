// The player's start on bundles made by the builder, each run in a child process as the player runs it:
// a good bundle starts, plays frames and shuts down; a missing or corrupt one ends the start with a
// message naming the file and exit code 1.

#include "Program/EngineModules.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Core/Utilities/CallbackArray.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Meshes/Fonts/Font.h"
#include "Runtime/Meshes/Text/TextMesh.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Player/Resources/BuiltinResourceManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Prismel/PrismelParsedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerServices.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Scripting/ScriptingStartup.h"
#include "tests/support/ProgramOwningGfxDevice.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/tools/databuilder/BundleTestSupport.h"
#include "tests/tools/databuilder/PlayerProcessSupport.h"

#include "tests/tools/databuilder/SceneRunSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
// Writes the start-up and shutdown steps it is asked for to standard error.
class TracingServices : public PlayerServices
{
public:
#define TRACED(name) \
    void name() override { std::fprintf(stderr, "step: %s\n", #name); }
    TRACED(CreateNoGraphicsServices)
    TRACED(InitializeShaderLanguage)
    // The sample's level loads shaders, textures and meshes onto the device, which stays until the
    // child process ends.
    void CreateGraphicsServices() override
    {
        std::fprintf(stderr, "step: CreateGraphicsServices\n");
        static ProgramOwningGfxDevice device;
        SetGfxDevice(&device);
    }
    TRACED(SetDefaultGUIFont)
    TRACED(ShutDownNetworkConnections)
    TRACED(ResetScreenForQuit)
    TRACED(FlushPreferences)
    TRACED(StopMotionServices)
    TRACED(FinishRendering)
    TRACED(FlushTextMeshes)
    TRACED(DestroyTemporaryRenderTextures)
    TRACED(ReleaseMaterialSheets)
    TRACED(WaitForScreenshotWriter)
    TRACED(DestroyServices)
    TRACED(ReleaseScreenManager)
#undef TRACED
};

// The survey steps of start-up and clean-up, traced in place of the platform's (nothing is sent).
void TraceSurveyRequest(void*& request)
{
    static int token;
    std::fprintf(stderr, "step: survey requested\n");
    request = &token;
}
void TraceSurveyRelease(void*& request)
{
    std::fprintf(stderr, "step: survey %s\n", request != nullptr ? "released" : "missing");
    request = nullptr;
}

void TraceGraphicsInitialized()
{
    std::fprintf(stderr, "step: graphics initialised\n");
}

std::string SortedGameObjectNames()
{
    std::string text;
    for (const std::string& name : LiveGameObjectNames())
        text += "[" + name + "]";
    return text;
}

// What the shell does with the engine, from process entry to exit.
[[noreturn]] void RunPlayer(const std::string& bundle, int frames)
{
    gSendHardwareSurvey.Install(&TraceSurveyRequest);
    gReleaseHardwareSurveyRequest.Install(&TraceSurveyRelease);
    GetRuntimeCallbackArrays()[kCallbackGraphicsInitialized].Register(&TraceGraphicsInitialized);
    static TracingServices services;
    // A bundle without managed metadata (the broken ones below) goes on without scripts to reach its own fault.
    if (!StartPlayerEngine(bundle, services))
        std::exit(1);
    PlayerLoadFirstLevel();
    for (int frame = 0; frame < frames; ++frame)
        PlayerLoop(true, true);
    std::fprintf(stderr, "played %u frames of %s\n", GetPlayerLoopFrameCount(), SortedGameObjectNames().c_str());
    PlayerCleanup(true, true);
    std::fprintf(stderr, "objects left: %d\n", FindObjectsOfClass(kClassIDObject, nullptr, false));
    PlayerShutdown();
    std::exit(0);
}

TEST(PlayerStartupDeathTest, TheSampleBundleStartsPlaysAndShutsDown)
{
    // Start-up, frames and shutdown in the order of the engine's life.
    EXPECT_EXIT(RunPlayer(kSampleBundle, 3), testing::ExitedWithCode(0),
                "^step: CreateNoGraphicsServices\n"
                "Initialize engine version: 1.6.0\n"
                "step: InitializeShaderLanguage\n"
                "step: CreateGraphicsServices\n"
                "step: graphics initialised\n"
                "step: survey requested\n"
                // What the global managers report as they load (the scripting manager finds no
                // managed engine classes in this program).
                "(.|\n)*"
                "step: SetDefaultGUIFont\n"
                // The sample's script, as it starts on the first frame.
                "Spinner started\n(.|\n)*"
                "played 3 frames of \\[Crate\\]\\[Farm\\]\\[Field\\]\\[Main Camera\\]\\[Sun\\]\\[Sunflower\\]\n"
                "step: ShutDownNetworkConnections\n"
                "step: ResetScreenForQuit\n"
                "step: FlushPreferences\n"
                "step: StopMotionServices\n"
                "step: FinishRendering\n"
                "step: FlushTextMeshes\n"
                // Destroying all objects: with the registry locked, the text meshes again and the
                // temporary render textures first; the material sheets and the screenshot writer last.
                "step: FlushTextMeshes\n"
                "step: DestroyTemporaryRenderTextures\n"
                "step: ReleaseMaterialSheets\n"
                "step: WaitForScreenshotWriter\n"
                // Once more for what the objects' destruction left to the render thread.
                "step: FinishRendering\n"
                "step: DestroyServices\n"
                "step: ReleaseScreenManager\n"
                "step: survey released\n"
                // The player settings, which the clean-up keeps in their slot.
                "objects left: 1\n$");
}

// The player's start on the sample bundle, then what the built-in "Arial.ttf" rows hold: a dynamic font
// embedding DejaVu Sans with the ascent FreeType gives at its size, its texture and a material with the
// font shader; characters requested from it land in its texture. The built-in clear shader is there too.
[[noreturn]] void InspectBuiltinFont(const std::string& bundle)
{
    static TracingServices services;
    if (!StartPlayerEngine(bundle, services))
        std::exit(1);
    // The graphics initialisation has built the built-in table over the bundle's resource file.
    BuiltinResourceManager& builtins = GetBuiltinResourceManager();
    auto* font = static_cast<Font*>(builtins.GetResource(Font::kClassID, "Arial.ttf"));
    if (font == nullptr)
        std::exit(2);
    auto* material = static_cast<Material*>(builtins.GetResource(Material::kClassID, "Arial.ttf"));
    const Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    Texture* texture = font->GetTexture();
    std::fprintf(stderr, "font: dynamic %d, size %d, ascent %.3f, names %s %s, data %zu bytes\n",
                 int(font->IsDynamic()), font->GetFontSize(), font->GetAscent(), font->GetFontNames()[0].c_str(),
                 font->GetFontNames().size() > 1 ? font->GetFontNames()[1].c_str() : "-", font->GetFontData().size());
    std::fprintf(stderr, "texture: %s %dx%d, material %s, shader %s\n",
                 texture == builtins.GetResource(Texture2D::kClassID, "Arial.ttf") ? "the built-in" : "another",
                 texture != nullptr ? texture->GetDataWidth() : 0, texture != nullptr ? texture->GetDataHeight() : 0,
                 static_cast<Material*>(font->GetMaterial()) == material ? "the built-in" : "another", shader != nullptr ? shader->GetName() : "none");
    const std::u16string text = u"Hello";
    const bool requested = font->RequestCharactersInTexture(reinterpret_cast<const uint16_t*>(text.data()), 5, 0, 0);
    std::fprintf(stderr, "requested: %d, records %zu\n", int(requested), font->GetCharacterRects().size());
    // A text mesh without a font of its own shows its text in the built-in one.
    auto* textMesh = static_cast<TextMesh*>(ProduceObject(TextMesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    std::fprintf(stderr, "text mesh font: %s\n", textMesh != nullptr && textMesh->GetFont() == font ? "the built-in" : "another");
    // The built-in clear shader, which the builder adds where the description gives none: a pass per
    // combination of the clear flags, each with the Metal programs translated for it.
    const Shader* clear = Shader::GetClearShader();
    const std::string& script = clear != nullptr ? clear->GetScriptText() : std::string();
    size_t metal = 0;
    for (size_t at = script.find("metal_fs"); at != std::string::npos; at = script.find("metal_fs", at + 1))
        ++metal;
    std::fprintf(stderr, "clear shader: %s, passes %zu, Metal fragment functions %zu\n", clear != nullptr ? clear->GetName() : "none",
                 clear != nullptr && clear->GetParsedForm() != nullptr ? clear->GetParsedForm()->GetActiveSubShader().GetPassCount() : 0,
                 metal);
    // The engine is left running (its worker threads, the font's FreeType library): ending without static
    // destructors keeps them from tearing down under those threads.
    std::fflush(stderr);
    std::_Exit(0);
}

TEST(PlayerStartupDeathTest, TheBuiltinFontEmbedsDejaVuSansWithItsMeasuredAscent)
{
    // DejaVu Sans: an ascender of 1901 units of 2048 a em, at 16 pixels a em rounded up to whole
    // pixels by FreeType's size metrics: 15.
    EXPECT_EXIT(InspectBuiltinFont(kSampleBundle), testing::ExitedWithCode(0),
                "font: dynamic 1, size 16, ascent 15.000, names DejaVu Sans Arial, data 7[0-9]{5} bytes\n"
                "texture: the built-in 256x256, material the built-in, shader Font/Text\n"
                "requested: 1, records 4\n"
                "text mesh font: the built-in\n"
                "clear shader: Hidden/Internal-Clear, passes 8, Metal fragment functions 8\n");
}

TEST(PlayerStartupDeathTest, AMissingMainDataEndsTheStartWithItsConsoleLine)
{
    TemporaryFolder bundle;
    std::filesystem::create_directories(bundle.PathTo("Data"));
    bundle.WriteFile("Data/sharedassets0.assets", "");
    EXPECT_EXIT(RunPlayer(bundle.Path(), 1), testing::ExitedWithCode(1),
                "No mainData file was found, quitting player!\n$");
}

// The sample's "mainData" cut short, or overwritten with bytes that are no serialized file.
TEST(PlayerStartupDeathTest, ACorruptMainDataEndsTheStartWithItsConsoleLine)
{
    std::ifstream sample(kSampleBundle + "/Data/mainData", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(sample)), std::istreambuf_iterator<char>());
    for (const std::string& corrupt : {bytes.substr(0, bytes.size() / 3), std::string(4096, 'x')})
    {
        TemporaryFolder bundle;
        std::filesystem::create_directories(bundle.PathTo("Data"));
        bundle.WriteFile("Data/mainData", corrupt);
        EXPECT_EXIT(RunPlayer(bundle.Path(), 1), testing::ExitedWithCode(1),
                    "PlayerInitEngineNoGraphics settings: Could..... not preload global game manager #0   i=0\n$");
    }
}
}
