// A procedural material drawn by the player: the builder writes a package archive, a procedural
// material on a shader that shows its texture, and the material's procedural texture; the player
// links and generates the texture on its worker thread, uploads it in a frame's first step, and the
// headless screenshot shows the generated colour on the quad, on each OpenGL ES device.

#include "VornaTestPaths.h"
#include "Platform/Host/GLContext.h"
#include "Runtime/Camera/Rendering/CameraFrameSteps.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/GfxDevice/GLES20/GfxDeviceGLES20.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Player/Loading/LevelLoading.h"
#include "Runtime/Player/Loading/PreloadManager.h"
#include "Runtime/Player/ManagerContext.h"
#include "Runtime/Player/ProceduralHooks.h"
#include "Runtime/Procedural/ProceduralMaterial.h"
#include "Runtime/Procedural/ProceduralModule.h"
#include "Runtime/Procedural/SubstanceSystem.h"
#include "tests/support/GLTestSupport.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/tools/databuilder/SceneDescription.h"
#include "tests/tools/databuilder/SceneRunSupport.h"
#include "tests/tools/databuilder/BundleTestSupport.h"
#include "tools/procedural/PackageBuilder.h"

#include <GLES2/gl2.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace proceduralscene
{
// Scaled to bytes this is 51, 153 and 102, the centre pixel the constant scene has to show.
constexpr float kGenerated[4] = {0.2f, 0.6f, 0.4f, 1.0f};

// With a black dark end, a blend by t is simply kBright * t, so green stays at half of red and
// blue at a quarter whatever t is. The animated test relies on that ratio, since it can't know the
// exact time of the frame it captures.
constexpr float kDark[4] = {0.0f, 0.0f, 0.0f, 1.0f};
constexpr float kBright[4] = {1.0f, 0.5f, 0.25f, 1.0f};

enum class SceneKind
{
    kConstant, // shows the constant kGenerated
    kAnimated, // blends from kDark to kBright by "$time" (clamped to 1), advanced every frame
    kTinted, // blends from kDark to kBright by the float input "tint", kept in [0, kTintMaximum]
};
// Serves both as the package's default for "tint" and as the value stored in the material, so the
// first generation shows t = 0.25, which is 64, 32 and 16 in bytes.
constexpr float kTintDefault = 0.25f;
constexpr float kTintMaximum = 0.8f;

// Returns the JSON text of a whole scene: the generated package, the material and texture that use
// it, and a camera looking at a textured quad. The parts are joined by names and ids repeated
// across the sections, so a rename in one place has to be made in the others too.
std::string ProceduralScene(SceneKind kind = SceneKind::kConstant)
{
    using namespace procedural;
    const bool animated = kind == SceneKind::kAnimated;
    procedural_tools::GraphBuilder graph("tile");
    // The 3, 3 and 7 are the values the material gives below to "$outputsize" and "$randomseed".
    // Input id 3 is the blend factor, and output 10 is the texture the scene shows; in the blended
    // kinds it mixes outputs 11 and 12.
    graph.StandardInputs(1, 3, 3, 2, 7);
    if (kind == SceneKind::kTinted)
        graph.FloatInput(3, "tint", kInputFloat1, {kTintDefault})
            .Output(11, "dark", kGeneratorConstant, kDark, kDark)
            .Output(12, "bright", kGeneratorConstant, kBright, kBright)
            .Output(10, "colour", kGeneratorBlend, kDark, kBright, 0.0f, 3, 11, 12);
    else if (animated)
        graph.FloatInput(3, "$time", kInputFloat1, {0.0f})
            .Output(11, "dark", kGeneratorConstant, kDark, kDark)
            .Output(12, "bright", kGeneratorConstant, kBright, kBright)
            .Output(10, "colour", kGeneratorBlend, kDark, kBright, 0.0f, 3, 11, 12);
    else
        graph.Output(10, "colour", kGeneratorConstant, kGenerated, kGenerated);
    const std::vector<uint8_t> package = procedural_tools::BuildPackage({graph});
    // Spliced into the mesh's JSON text below as its vertex bytes, so it has to stay a valid JSON
    // array.
    const std::string quadPositions =
        "[0,0,0,191,0,0,0,191,0,0,0,0,0,0,0,63,0,0,0,191,0,0,0,0,0,0,0,63,0,0,0,63,0,0,0,0,0,0,0,191,0,0,0,63,0,0,0,0]";
    auto input = [](const char* name, int internalType, int internalIndex, float x, float y) {
        // Inputs that drive the blend name output 10 as the texture they alter, while the size and
        // the seed list none. The braces in nlohmann::json{10} make a one-element array, not the
        // number 10.
        const bool drivesBlend = std::string(name) == "$time" || std::string(name) == "tint";
        nlohmann::json entry{{"name", name},
                             {"alteredTexturesUID", drivesBlend ? nlohmann::json{10} : nlohmann::json::array()},
                             {"type", 1},
                             {"value", {{"scalar[0]", x}, {"scalar[1]", y}, {"scalar[2]", 0}, {"scalar[3]", 0}}},
                             {"internalType", internalType},
                             {"internalIndex", internalIndex},
                             {"internalIdentifier", 0},
                             {"flags", 8}};
        if (std::string(name) == "tint")
        {
            entry["minimum"] = 0.0f;
            entry["maximum"] = kTintMaximum;
            entry["flags"] = 8 | 0x10; // sent, and clamped to its range
        }
        return entry;
    };
    // The third argument counts the inputs from 0 in the order the graph declares them. The blend
    // factor therefore takes index 2 in the two kinds that have one, and the constant scene stops
    // at two inputs.
    nlohmann::json inputs = {input("$outputsize", 8, 0, 3, 3), input("$randomseed", 4, 1, 7, 0)};
    if (animated)
        inputs.push_back(input("$time", 0, 2, 0, 0));
    else if (kind == SceneKind::kTinted)
        inputs.push_back(input("tint", 0, 2, kTintDefault, 0));
    // The shader, texture and package are given by the names of the scene's assets, and the
    // prototype name repeats the graph's "tile". The procedural texture is also the _MainTex,
    // which is how the generated pixels reach the quad.
    const nlohmann::json material = {
        {"m_Shader", "Textured"},
        {"m_SavedProperties",
         {{"m_TexEnvs",
           {{{"first", {{"name", "_MainTex"}}},
             {"second", {{"m_Texture", "Tile Texture"}, {"m_Scale", {{"x", 1}, {"y", 1}}}, {"m_Offset", {{"x", 0}, {"y", 0}}}}}}}}}},
        {"m_Width", 3},
        {"m_Height", 3},
        {"m_Textures", {"Tile Texture"}},
        {"m_LoadingBehavior", 1},
        {"m_SubstancePackage", "Tile Package"},
        {"m_Inputs", inputs},
        {"m_Flags", animated ? 4 : 0},
        {"m_PrototypeName", "tile"},
        {"m_AnimationUpdateRate", 42}};
    // Both 32-bit halves of the UID hold output id 10, giving 42949672970. The cast has to come
    // before the shift, because shifting a 32-bit value by 32 bits is undefined.
    const nlohmann::json texture = {{"m_SubstanceMaterial", "Tile"},
                                    {"m_SubstanceTextureUID", (uint64_t(10) << 32) | 10u},
                                    {"AlphaSourceIsGrayscale", false},
                                    {"m_Mipmaps", 1},
                                    {"Format", 1}};
    nlohmann::json quad = nlohmann::json::parse(R"({
        "m_SubMeshes": [ { "firstByte": 0, "indexCount": 6, "topology": 0, "firstVertex": 0, "vertexCount": 4,
                           "localAABB": { "m_Center": { "x": 0, "y": 0, "z": 0 }, "m_Extent": { "x": 0.5, "y": 0.5, "z": 0 } } } ],
        "m_IndexBuffer": [0, 0, 1, 0, 2, 0, 0, 0, 2, 0, 3, 0],
        "m_VertexData": { "m_CurrentChannels": 1, "m_VertexCount": 4, "m_DataSize": )" + quadPositions + R"( },
        "m_LocalAABB": { "m_Center": { "x": 0, "y": 0, "z": 0 }, "m_Extent": { "x": 0.5, "y": 0.5, "z": 0 } } })");
    // The shader passes the texture through unlit and culls neither side, so a pixel on the quad
    // can be compared directly with the generated colour. The camera stays at the origin with the
    // quad at z 2, and it clears to black so that a corner pixel can be told from the quad.
    const nlohmann::json description = {
        {"managers",
         {{"PlayerSettings", LandscapePlayerSettings()}}},
        {"scenes",
         {{{"name", "Procedural"},
           {"assets",
            {{{"class", "Shader"},
              {"name", "Textured"},
              {"fields",
               {{"m_Script", "Shader \"Sample/Textured\" { Properties { _MainTex (\"Base\", 2D) = \"white\" {} } "
                             "SubShader { Pass { Cull Off SetTexture [_MainTex] { combine texture } } } }"}}}},
             {{"class", "SubstanceArchive"}, {"name", "Tile Package"}, {"fields", {{"m_PackageData", package}}}},
             {{"class", "ProceduralMaterial"}, {"name", "Tile"}, {"fields", material}},
             {{"class", "ProceduralTexture"}, {"name", "Tile Texture"}, {"fields", texture}},
             {{"class", "Mesh"}, {"name", "Quad"}, {"fields", quad}}}},
           {"objects",
            {{{"name", "Main Camera"},
              {"components",
               {{{"class", "Transform"}},
                {{"class", "Camera"},
                 {"fields", {{"m_ClearFlags", 2}, {"m_BackGroundColor", {{"r", 0}, {"g", 0}, {"b", 0}, {"a", 1}}}}}}}}},
             {{"name", "Tile Quad"},
              {"components",
               {{{"class", "Transform"}, {"fields", {{"m_LocalPosition", {{"x", 0}, {"y", 0}, {"z", 2}}}}}},
                {{"class", "MeshFilter"}, {"fields", {{"m_Mesh", "Quad"}}}},
                {{"class", "MeshRenderer"}, {"fields", {{"m_Materials", {"Tile"}}}}}}}}}}}}}};
    return description.dump();
}

TEST(ProceduralScene, APlayerDrawsTheGeneratedColourOnBothDevices)
{
    for (const char* device : {"iphone6", "iphone4"})
    {
        SCOPED_TRACE(device);
        // A new folder for each device means each run builds its own bundle and takes nothing over
        // from the run before.
        TemporaryFolder folder;
        folder.WriteFile("procedural.json", ProceduralScene());
        const std::string bundle = folder.PathTo("bundle");
        const SceneRun built =
            RunSceneCommand(kBuilderProgram + " " + folder.PathTo("procedural.json") + " " + bundle);
        ASSERT_EQ(0, built.exitCode) << built.output;
        const PlayedShot played = PlayForShot(bundle, folder, device, 10, device);
        const SceneRun& run = played.run;
        const SceneShot& shot = played.shot;  // a name the lambdas below can take
        ASSERT_TRUE(PlayedAFrame(run, shot));
        // Pixels are stored row by row at four bytes each. The returned pointer leads into the
        // shot's buffer and is valid as long as played is.
        auto at = [&](int x, int y) { return &shot.rgba[(size_t(y) * size_t(shot.width) + size_t(x)) * 4]; };
        const uint8_t* centre = at(shot.width / 2, shot.height / 2);
        // Adding 0.5 before the cast rounds to the nearest byte, and a difference of 1 is allowed
        // for the device's own rounding. Alpha is not compared.
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(centre[c], int(kGenerated[c] * 255.0f + 0.5f), 1) << "channel " << c << "\n" << run.output;
        // The bytes are summed as ints, so the sum is 0 just when all three channels are 0.
        const uint8_t* corner = at(2, 2);
        EXPECT_EQ(corner[0] + corner[1] + corner[2], 0) << "background";
    }
}

// "$time" follows the player's time: after some frames the texture shows a generation with a time
// above 0, every channel on the blend's line for one common factor.
TEST(ProceduralScene, AnAnimatedMaterialIsGeneratedWithThePlayersTime)
{
    TemporaryFolder folder;
    const std::string bundle = folder.PathTo("bundle");
    const SceneRun built = BuildSceneBundle(folder, ProceduralScene(SceneKind::kAnimated), bundle);
    ASSERT_EQ(0, built.exitCode) << built.output;
    const std::string screenshot = folder.PathTo("animated.png");
    const SceneRun run = RunSceneCommand(kPlayerProgram + " --bundle " + bundle + " --container " +
                                                   folder.Path() + " --headless --frames 40 --screenshot " + screenshot);
    ASSERT_EQ(0, run.exitCode) << run.output;
    const SceneShot shot = ReadSceneShot(screenshot);
    // An empty buffer has to stop the test here, since the next line indexes into it.
    ASSERT_FALSE(shot.rgba.empty()) << run.output;
    const uint8_t* centre = &shot.rgba[(size_t(shot.height / 2) * size_t(shot.width) + size_t(shot.width / 2)) * 4];
    // Time 0 would give pure black, so any red at all shows that a generation with a later time
    // reached the screen. At t = 0.4, for example, red is 102, green 51 and blue about 26; at the
    // clamped end they are 255, 128 and 64, which fit the same ratios.
    EXPECT_GT(centre[0], 0) << run.output;
    EXPECT_NEAR(centre[1], centre[0] * 0.5, 2);
    EXPECT_NEAR(centre[2], centre[0] * 0.25, 2);
}

// The player's own path in one process, so that a material input can change between frames: the level
// of a built bundle loads onto an OpenGL ES 2 device on Mesa (the load waits for the generation), the
// cameras render, and the window is read back; then the material's "tint" changes and the frames'
// procedural step integrates the new generation.
class ProceduralInputSceneTest : public BundleTest
{
protected:
    static constexpr int kSize = 16;

    void RegisterLaterSubsystemClasses() override
    {
        BundleTest::RegisterLaterSubsystemClasses();
        RegisterMeshClasses();
    }

    void SetUp() override
    {
        // SetUp runs once per test, but the initializer of a static local runs once per process,
        // so the module is installed a single time, ahead of the base fixture's set-up.
        static const bool installed = (InstallProceduralModule(), true);
        (void)installed;
        BundleTest::SetUp();
        m_Folder.WriteFile("tinted.json", ProceduralScene(SceneKind::kTinted));
        const std::string bundle = m_Folder.PathTo("bundle");
        const SceneRun built =
            RunSceneCommand(kBuilderProgram + " " + m_Folder.PathTo("tinted.json") + " " + bundle);
        // A failed assertion leaves SetUp at once and the test body is skipped, yet TearDown still
        // runs. It therefore has to cope with a context, device or level that was never created.
        ASSERT_EQ(0, built.exitCode) << built.output;

        host::GLContextParams params;
        params.width = kSize;
        params.height = kSize;
        platform::Status error;
        // The GL context has to exist before the device that issues calls into it, and TearDown
        // releases them in the opposite order.
        m_Context = host::CreateHeadlessGLContext(params, &error);
        ASSERT_TRUE(m_Context) << error.Text();
        m_Device.reset(CreateGfxDeviceGLES20());
        ASSERT_TRUE(m_Device);
        m_InstallDevice.emplace(m_Device.get());
        GetRenderManager().SetWindowRect(Rectf(0, 0, float(kSize), float(kSize)));

        // What the player's class set-up does through the archive's post-initialize hook; the class
        // clean-up hook destroys it with the fixture.
        CreateSubstanceSystem();
        OpenBundle(bundle);
        // These calls return an error text, empty on success. The global managers come out of
        // mainData first, and the level's own objects are loaded after them.
        ASSERT_EQ("", PreloadGlobalManagers("mainData"));
        ASSERT_EQ("", PlayerLoadGlobalManagers("mainData"));
        ResetLoadedLevel(0);
        LoadLevelAsyncOperation("mainData", "sharedassets0.assets", 0, kLoadMainData, true)->Release();
        WaitForAllAsyncOperations();
        // Set once the load has finished, so that TearDown destroys the preload manager just for a
        // fixture that got this far.
        m_Loaded = true;
        // Drops whatever was reported during loading, so the test's closing check covers its own
        // steps alone.
        reports.Clear();
    }
    void TearDown() override
    {
        if (m_Loaded)
            DestroyPreloadManager();
        BundleTest::TearDown();
        // m_InstallDevice was given a raw pointer to the device, so it goes before the device, and
        // the device before its context. The capabilities are a global, put back last for later
        // tests in the same process.
        m_InstallDevice.reset();
        m_Device.reset();
        m_Context.reset();
        gGraphicsCaps = m_SavedCaps;
    }

    static ProceduralMaterial* FindTile()
    {
        std::vector<Object*> materials;
        FindObjectsOfClass(ProceduralMaterial::kClassID, &materials, false);
        // Null unless exactly one procedural material is loaded. The cast relies on the search
        // having been made by class ID.
        return materials.size() == 1 ? static_cast<ProceduralMaterial*>(materials[0]) : nullptr;
    }

    // Frames' procedural steps until the system has nothing left for the current generation.
    static bool StepUntilIdle()
    {
        // The texture is generated on a worker thread, so each round runs one step, checks for
        // idle and sleeps 1 ms to let the worker get on. The limit of 2000 rounds, at least two
        // seconds of sleeping, turns a stuck generation into a failed test instead of a hang.
        for (int frame = 0; frame < 2000; ++frame)
        {
            UpdateProceduralMaterials(false);
            if (GetSubstanceSystem()->IsQueueIdle())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // The frame's camera steps, and the window's centre pixel.
    std::array<uint8_t, 4> RenderCentre()
    {
        UpdateQueuedRenderers();
        RenderAllCameras();
        std::vector<uint8_t> rgba(size_t(kSize) * kSize * 4);
        // Each row is 16 * 4 = 64 bytes, a multiple of GL's default pack alignment of 4, so rows
        // arrive without padding. The centre pixel starts at byte (8 * 16 + 8) * 4 = 544.
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        const uint8_t* centre = &rgba[(size_t(kSize / 2) * kSize + kSize / 2) * 4];
        const uint8_t* corner = &rgba[0];
        EXPECT_EQ(corner[0] + corner[1] + corner[2], 0) << "background";
        return {centre[0], centre[1], centre[2], centre[3]};
    }

    static void ExpectBlend(const std::array<uint8_t, 4>& pixel, float t)
    {
        for (int c = 0; c < 3; ++c)
        {
            // For t = 0.8 this expects 204, 102 and 51.
            const float v = kDark[c] + (kBright[c] - kDark[c]) * t;
            EXPECT_NEAR(pixel[c], int(v * 255.0f + 0.5f), 1) << "channel " << c << " at " << t;
        }
    }

    TemporaryFolder m_Folder;
    std::unique_ptr<host::GLContext> m_Context;
    std::unique_ptr<GfxDevice> m_Device;
    // Optional because it can't be built until SetUp has created the device.
    std::optional<ScopedGfxDevice> m_InstallDevice;
    // Copied when the fixture is constructed, before any device of this test can change the
    // global.
    GraphicsCaps m_SavedCaps = gGraphicsCaps;
    bool m_Loaded = false;
};

TEST_F(ProceduralInputSceneTest, TheQuadShowsTheNewColourAfterAnInputChange)
{
    ProceduralMaterial* material = FindTile();
    ASSERT_NE(material, nullptr);
    ASSERT_NE(GetSubstanceSystem(), nullptr);
    // The first generation has to settle before the picture is compared, which also gives the
    // later changes a known starting colour.
    ASSERT_TRUE(StepUntilIdle());
    ExpectBlend(RenderCentre(), kTintDefault);

    // In range, then above it: the material keeps the value inside [0, kTintMaximum], below the 1 at
    // which the generator itself would stop.
    for (const auto& [set, shown] : {std::pair{0.6f, 0.6f}, std::pair{5.0f, kTintMaximum}})
    {
        SCOPED_TRACE(set);
        SubstanceValue value;
        value.scalar[0] = set;
        material->SetInputValue("tint", value);
        // The limit applies as soon as the value is set, before any rebuild: 5.0 already reads
        // back as 0.8 here.
        EXPECT_FLOAT_EQ(material->FindInput("tint")->value.scalar[0], shown);
        // Setting the value is followed by an explicit rebuild, then by steps until idle, and the
        // render comes last. A picture left over from the round before would fail, as red has to
        // move from 64 to 153 and then to 204.
        material->Rebuild();
        ASSERT_TRUE(StepUntilIdle());
        ExpectBlend(RenderCentre(), shown);
    }
    EXPECT_EQ("", reports.Text());
}
} // namespace proceduralscene
