// A procedural material drawn by the player: the builder writes a package archive, a procedural
// material on a shader that shows its texture, and the material's procedural texture; the player
// links and generates the texture on its worker thread, uploads it in a frame's first step, and the
// headless screenshot shows the generated colour on the quad, on each OpenGL ES device.

#include "VornaTestPaths.h"
#include "tests/support/TemporaryFolder.h"
#include "tools/procedural/PackageBuilder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <png.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace proceduralscene
{
const std::string kProceduralPlayer = VORNA_BINARY_DIR "/player";
const std::string kProceduralBuilder = VORNA_BINARY_DIR "/databuilder";
constexpr float kGenerated[4] = {0.2f, 0.6f, 0.4f, 1.0f};

struct ProceduralRun
{
    int exitCode = -1;
    std::string output;
};

ProceduralRun RunProceduralCommand(const std::string& command)
{
    ProceduralRun run;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return run;
    std::array<char, 4096> buffer;
    size_t read = 0;
    while ((read = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        run.output.append(buffer.data(), read);
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

constexpr float kDark[4] = {0.0f, 0.0f, 0.0f, 1.0f};
constexpr float kBright[4] = {1.0f, 0.5f, 0.25f, 1.0f};

// animated: the texture blends from kDark to kBright by "$time" (clamped to 1), and the material
// advances "$time" every frame; else it shows the constant kGenerated.
std::string ProceduralScene(bool animated = false)
{
    using namespace procedural;
    procedural_tools::GraphBuilder graph("tile");
    graph.StandardInputs(1, 3, 3, 2, 7);
    if (animated)
        graph.FloatInput(3, "$time", kInputFloat1, {0.0f})
            .Output(11, "dark", kGeneratorConstant, kDark, kDark)
            .Output(12, "bright", kGeneratorConstant, kBright, kBright)
            .Output(10, "colour", kGeneratorBlend, kDark, kBright, 0.0f, 3, 11, 12);
    else
        graph.Output(10, "colour", kGeneratorConstant, kGenerated, kGenerated);
    const std::vector<uint8_t> package = procedural_tools::BuildPackage({graph});
    const std::string quadPositions =
        "[0,0,0,191,0,0,0,191,0,0,0,0,0,0,0,63,0,0,0,191,0,0,0,0,0,0,0,63,0,0,0,63,0,0,0,0,0,0,0,191,0,0,0,63,0,0,0,0]";
    auto input = [](const char* name, int internalType, int internalIndex, float x, float y) {
        const bool time = std::string(name) == "$time";
        return nlohmann::json{{"name", name},
                              {"alteredTexturesUID", time ? nlohmann::json{10} : nlohmann::json::array()},
                              {"type", 1},
                              {"value", {{"scalar[0]", x}, {"scalar[1]", y}, {"scalar[2]", 0}, {"scalar[3]", 0}}},
                              {"internalType", internalType},
                              {"internalIndex", internalIndex},
                              {"internalIdentifier", 0},
                              {"flags", 8}};
    };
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
        {"m_Inputs", animated ? nlohmann::json{input("$outputsize", 8, 0, 3, 3), input("$randomseed", 4, 1, 7, 0),
                                               input("$time", 0, 2, 0, 0)}
                              : nlohmann::json{input("$outputsize", 8, 0, 3, 3), input("$randomseed", 4, 1, 7, 0)}},
        {"m_Flags", animated ? 4 : 0},
        {"m_PrototypeName", "tile"},
        {"m_AnimationUpdateRate", 42}};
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
    const nlohmann::json description = {
        {"managers",
         {{"PlayerSettings",
           {{"defaultScreenOrientation", 3}, {"allowedAutorotateToPortrait", false},
            {"allowedAutorotateToPortraitUpsideDown", false}}}}},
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

std::vector<uint8_t> ReadProceduralScreenshot(const std::string& path, int& width, int& height)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return {};
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr))
        return {};
    width = int(image.width);
    height = int(image.height);
    return rgba;
}

TEST(ProceduralScene, APlayerDrawsTheGeneratedColourOnBothDevices)
{
    if (!std::filesystem::exists(kProceduralPlayer) || !std::filesystem::exists(kProceduralBuilder))
        GTEST_SKIP() << "the player or the tools are not part of this build";
    for (const char* device : {"iphone6", "iphone4"})
    {
        SCOPED_TRACE(device);
        TemporaryFolder folder;
        folder.WriteFile("procedural.json", ProceduralScene());
        const std::string bundle = folder.PathTo("bundle");
        const ProceduralRun built =
            RunProceduralCommand(kProceduralBuilder + " " + folder.PathTo("procedural.json") + " " + bundle);
        ASSERT_EQ(0, built.exitCode) << built.output;
        const std::string screenshot = folder.PathTo(std::string(device) + ".png");
        const ProceduralRun run = RunProceduralCommand(kProceduralPlayer + " --bundle " + bundle + " --container " +
                                                       folder.Path() + " --device " + device +
                                                       " --headless --frames 10 --screenshot " + screenshot);
        ASSERT_EQ(0, run.exitCode) << run.output;
        int width = 0, height = 0;
        const std::vector<uint8_t> rgba = ReadProceduralScreenshot(screenshot, width, height);
        ASSERT_FALSE(rgba.empty()) << run.output;
        auto at = [&](int x, int y) { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; };
        const uint8_t* centre = at(width / 2, height / 2);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(centre[c], int(kGenerated[c] * 255.0f + 0.5f), 1) << "channel " << c << "\n" << run.output;
        const uint8_t* corner = at(2, 2);
        EXPECT_EQ(corner[0] + corner[1] + corner[2], 0) << "background";
    }
}

// "$time" follows the player's time: after some frames the texture shows a generation with a time
// above 0, every channel on the blend's line for one common factor.
TEST(ProceduralScene, AnAnimatedMaterialIsGeneratedWithThePlayersTime)
{
    if (!std::filesystem::exists(kProceduralPlayer) || !std::filesystem::exists(kProceduralBuilder))
        GTEST_SKIP() << "the player or the tools are not part of this build";
    TemporaryFolder folder;
    folder.WriteFile("animated.json", ProceduralScene(true));
    const std::string bundle = folder.PathTo("bundle");
    const ProceduralRun built = RunProceduralCommand(kProceduralBuilder + " " + folder.PathTo("animated.json") + " " + bundle);
    ASSERT_EQ(0, built.exitCode) << built.output;
    const std::string screenshot = folder.PathTo("animated.png");
    const ProceduralRun run = RunProceduralCommand(kProceduralPlayer + " --bundle " + bundle + " --container " +
                                                   folder.Path() + " --headless --frames 40 --screenshot " + screenshot);
    ASSERT_EQ(0, run.exitCode) << run.output;
    int width = 0, height = 0;
    const std::vector<uint8_t> rgba = ReadProceduralScreenshot(screenshot, width, height);
    ASSERT_FALSE(rgba.empty()) << run.output;
    const uint8_t* centre = &rgba[(size_t(height / 2) * size_t(width) + size_t(width / 2)) * 4];
    EXPECT_GT(centre[0], 0) << run.output;
    EXPECT_NEAR(centre[1], centre[0] * 0.5, 2);
    EXPECT_NEAR(centre[2], centre[0] * 0.25, 2);
}
} // namespace proceduralscene
