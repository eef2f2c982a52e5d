// The player on a device profile with a Metal GPU: it starts on the Metal device over the GPU stand-in,
// and its frames, read back as the screenshot of the last one, agree with the same scenes played on the
// OpenGL ES 3.0 device of a profile without one.

#include "VornaTestPaths.h"
#include "tests/support/ShadowTestShader.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/tools/databuilder/BundleTestSupport.h"
#include "tests/tools/databuilder/SceneRunSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

// Plays the bundle headless on the profile for `frames` frames and reads the last one back.
SceneShot PlayOnProfile(const std::string& bundle, const TemporaryFolder& folder, const std::string& profile,
                              int frames, SceneRun* run, const std::string& options = "")
{
    const std::string screenshot = folder.PathTo(profile + ".png");
    *run = RunSceneCommand(kPlayerProgram + " --bundle " + bundle + " --container " + folder.PathTo("container") +
                           " --device " + profile + " --headless --frames " + std::to_string(frames) +
                           " --screenshot " + screenshot + options);
    return ReadSceneShot(screenshot);
}

// How many pixels differ by more than `tolerance` in some channel.
size_t CountDifferingPixels(const SceneShot& a, const SceneShot& b, int tolerance)
{
    size_t differing = 0;
    for (size_t i = 0; i + 3 < a.rgba.size() && i + 3 < b.rgba.size(); i += 4)
    {
        bool differs = false;
        for (size_t c = 0; c < 4; ++c)
            differs = differs || std::abs(int(a.rgba[i + c]) - int(b.rgba[i + c])) > tolerance;
        differing += differs ? 1 : 0;
    }
    return differing;
}

const char* const kLandscape = R"("managers": { "PlayerSettings": { "defaultScreenOrientation": 3,
    "allowedAutorotateToPortrait": false, "allowedAutorotateToPortraitUpsideDown": false } },)";

struct MetalSceneCase
{
    const char* name;
    std::string scenes;   // the description's "scenes" member
    int frames;
};

std::vector<MetalSceneCase> MetalSceneCases()
{
    const std::string quadPositions = "[0,0,0,191,0,0,0,191,0,0,0,0,0,0,0,63,0,0,0,191,0,0,0,0,0,0,0,63,0,0,0,63,0,"
                                      "0,0,0,0,0,0,191,0,0,0,63,0,0,0,0]";
    return {
        // A camera over the right half: its clear covers its viewport only (on Metal a quad drawn with the
        // built-in clear shader, which the builder puts into every bundle), the rest keeps the black of the
        // back buffer.
        {"half clear", R"("scenes": [ { "name": "Seen", "objects": [ { "name": "Main Camera", "components": [
            { "class": "Transform" },
            { "class": "Camera", "fields": { "m_ClearFlags": 2,
                "m_BackGroundColor": { "r": 0.25, "g": 0.5, "b": 0.75, "a": 1 },
                "m_NormalizedViewPortRect": { "x": 0.5, "y": 0, "width": 0.5, "height": 1 } } } ] } ] } ])",
         2},
        // A unit quad with a fixed-function colour, two units ahead of a perspective camera, turned about
        // its axis so that its edges run across pixels.
        {"mesh with a material", R"("scenes": [ { "name": "Seen", "assets": [
                { "class": "Shader", "name": "Unlit", "fields": {
                    "m_Script": "Shader \"Sample/Unlit\" { SubShader { Pass { Cull Off Color (1, 0.5, 0, 1) } } }" } },
                { "class": "Material", "name": "Orange", "fields": { "m_Shader": "Unlit" } },
                { "class": "Mesh", "name": "Quad", "fields": {
                    "m_SubMeshes": [ { "firstByte": 0, "indexCount": 6, "topology": 0, "firstVertex": 0, "vertexCount": 4,
                        "localAABB": { "m_Center": { "x": 0, "y": 0, "z": 0 }, "m_Extent": { "x": 0.5, "y": 0.5, "z": 0 } } } ],
                    "m_IndexBuffer": [0, 0, 1, 0, 2, 0, 0, 0, 2, 0, 3, 0],
                    "m_VertexData": { "m_CurrentChannels": 1, "m_VertexCount": 4, "m_DataSize": )" +
             quadPositions + R"( },
                    "m_LocalAABB": { "m_Center": { "x": 0, "y": 0, "z": 0 }, "m_Extent": { "x": 0.5, "y": 0.5, "z": 0 } } } } ],
            "objects": [
                { "name": "Main Camera", "components": [ { "class": "Transform" },
                    { "class": "Camera", "fields": { "m_ClearFlags": 2,
                        "m_BackGroundColor": { "r": 0.25, "g": 0.5, "b": 0.75, "a": 1 } } } ] },
                { "name": "Turned Quad", "components": [
                    { "class": "Transform", "fields": { "m_LocalPosition": { "x": 0.3, "y": -0.1, "z": 2 },
                        "m_LocalRotation": { "x": 0, "y": 0, "z": 0.2588, "w": 0.9659 } } },
                    { "class": "MeshFilter", "fields": { "m_Mesh": "Quad" } },
                    { "class": "MeshRenderer", "fields": { "m_Materials": [ "Orange" ] } } ] } ] } ])",
         3},
    };
}

TEST(PlayerOnMetal, FirstFramesAgreeWithTheOpenGLES3Device)
{
    for (const MetalSceneCase& scene : MetalSceneCases())
    {
        SCOPED_TRACE(scene.name);
        const TemporaryFolder folder;
        folder.WriteFile("scene.json", std::string("{ ") + kLandscape + scene.scenes + " }");
        const std::string bundle = folder.PathTo("bundle");
        ASSERT_EQ(std::system((kBuilderProgram + " " + folder.PathTo("scene.json") + " " + bundle + " > /dev/null").c_str()), 0);

        SceneRun gles;
        const SceneShot expected = PlayOnProfile(bundle, folder, "iphone6", scene.frames, &gles);
        ASSERT_EQ(gles.exitCode, 0) << gles.output;
        EXPECT_NE(gles.output.find("Creating OpenGL ES 3.0 graphics device"), std::string::npos) << gles.output;
        EXPECT_EQ(gles.output.find("Initializing Metal device caps"), std::string::npos) << gles.output;

        SceneRun metal;
        const SceneShot actual = PlayOnProfile(bundle, folder, "iphone6s", scene.frames, &metal);
        ASSERT_EQ(metal.exitCode, 0) << metal.output;
        EXPECT_NE(metal.output.find("Initializing Metal device caps"), std::string::npos) << metal.output;
        EXPECT_EQ(metal.output.find("Creating OpenGL ES"), std::string::npos) << metal.output;
        EXPECT_EQ(metal.output.find("metal:"), std::string::npos) << metal.output;

        ASSERT_FALSE(expected.rgba.empty());
        ASSERT_EQ(actual.width, expected.width) << metal.output;
        ASSERT_EQ(actual.height, expected.height);
        // Rasterization of the two back ends may part on pixels that edges cut exactly.
        const size_t pixels = size_t(expected.width) * size_t(expected.height);
        EXPECT_LE(CountDifferingPixels(actual, expected, 3), pixels / 1000);
        // Both drew something other than the clear colour, so the agreement is not that of empty frames.
        EXPECT_NE(actual.rgba.front(), actual.rgba[4 * (pixels / 2 + size_t(expected.width) / 2)]);
    }
}

// The sample bundle, whose shaders carry Metal programs beside their GLSL ones: a lit, textured, turning
// cube and a tinted sprite. On the scripted clock both runs see the cube at the same angle.
TEST(PlayerOnMetal, TheSampleSceneAgreesWithTheOpenGLES3Device)
{
    const TemporaryFolder folder;
    SceneRun gles;
    const SceneShot expected = PlayOnProfile(kSampleBundle, folder, "iphone6", 6, &gles, " --scripted-clock");
    ASSERT_EQ(gles.exitCode, 0) << gles.output;
    SceneRun metal;
    const SceneShot actual = PlayOnProfile(kSampleBundle, folder, "iphone6s", 6, &metal, " --scripted-clock");
    ASSERT_EQ(metal.exitCode, 0) << metal.output;
    EXPECT_NE(metal.output.find("Initializing Metal device caps"), std::string::npos) << metal.output;
    EXPECT_EQ(metal.output.find("Shader Unsupported: 'Sample/"), std::string::npos) << metal.output;
    ASSERT_FALSE(expected.rgba.empty());
    ASSERT_EQ(actual.width, expected.width);
    ASSERT_EQ(actual.height, expected.height);
    const size_t pixels = size_t(expected.width) * size_t(expected.height);
    EXPECT_LE(CountDifferingPixels(actual, expected, 3), pixels / 1000);
}

// The sample's built-ins under the immediate-mode GUI: the default skin's boxes, button and window and
// the text of the built-in font, drawn through the built-in GUI and font shaders' Metal programs.
TEST(PlayerOnMetal, TheImmediateModeGUIAgreesWithTheOpenGLES3Device)
{
    const nlohmann::json sample = nlohmann::json::parse(std::ifstream(VORNA_SOURCE_DIR "/tools/databuilder/samples/sample.json"));
    nlohmann::json description;
    description["managers"] = sample["managers"];
    description["builtins"] = sample["builtins"];
    description["scenes"] = nlohmann::json::parse(R"([ { "name": "GUI",
        "assets": [ { "class": "ScriptAsset", "name": "GUIPanel", "fields": { "m_ClassName": "GUIPanel",
            "m_Namespace": "VornaSample", "m_AssemblyName": "VornaSample.dll" } } ],
        "objects": [
            { "name": "Main Camera", "components": [ { "class": "Transform" }, { "class": "Camera", "fields": {
                "m_ClearFlags": 2, "m_BackGroundColor": { "r": 0.25, "g": 0.5, "b": 0.75, "a": 1 } } } ] },
            { "name": "Panel", "components": [ { "class": "Transform" },
                { "class": "ScriptBehaviour", "fields": { "m_Script": "GUIPanel" } } ] } ] } ])");
    const TemporaryFolder folder;
    folder.WriteFile("panel.json", description.dump());
    const std::string bundle = folder.PathTo("bundle");
    ASSERT_EQ(std::system((kBuilderProgram + " " + folder.PathTo("panel.json") + " " + bundle + " > /dev/null").c_str()), 0);
    SceneRun gles;
    const SceneShot expected = PlayOnProfile(bundle, folder, "iphone6", 3, &gles, " --scripted-clock");
    ASSERT_EQ(gles.exitCode, 0) << gles.output;
    SceneRun metal;
    const SceneShot actual = PlayOnProfile(bundle, folder, "iphone6s", 3, &metal, " --scripted-clock");
    ASSERT_EQ(metal.exitCode, 0) << metal.output;
    EXPECT_EQ(metal.output.find("Shader Unsupported"), std::string::npos) << metal.output;
    ASSERT_FALSE(expected.rgba.empty());
    ASSERT_EQ(actual.width, expected.width);
    ASSERT_EQ(actual.height, expected.height);
    const size_t pixels = size_t(expected.width) * size_t(expected.height);
    EXPECT_LE(CountDifferingPixels(actual, expected, 3), pixels / 1000);
}
// Plays the bundle on both profiles and expects the same pixels, none drawn by the error shader.
void ExpectMetalFramesAgree(const std::string& bundle, int frames, const std::string& options = " --scripted-clock")
{
    const TemporaryFolder folder;
    SceneRun gles;
    const SceneShot expected = PlayOnProfile(bundle, folder, "iphone6", frames, &gles, options);
    ASSERT_EQ(gles.exitCode, 0) << gles.output;
    SceneRun metal;
    const SceneShot actual = PlayOnProfile(bundle, folder, "iphone6s", frames, &metal, options);
    ASSERT_EQ(metal.exitCode, 0) << metal.output;
    EXPECT_NE(metal.output.find("Initializing Metal device caps"), std::string::npos) << metal.output;
    EXPECT_EQ(metal.output.find("Shader Unsupported"), std::string::npos) << metal.output;
    EXPECT_EQ(metal.output.find("metal:"), std::string::npos) << metal.output;
    EXPECT_EQ(metal.output.find("program_source:"), std::string::npos) << metal.output;
    ASSERT_FALSE(expected.rgba.empty()) << gles.output;
    ASSERT_EQ(actual.width, expected.width);
    ASSERT_EQ(actual.height, expected.height);
    const size_t pixels = size_t(expected.width) * size_t(expected.height);
    EXPECT_LE(CountDifferingPixels(actual, expected, 3), pixels / 1000) << metal.output;
    // The frame shows more than one colour, so the agreement is not that of empty frames.
    EXPECT_NE(std::count(expected.rgba.begin(), expected.rgba.end(), expected.rgba[0]), std::ptrdiff_t(expected.rgba.size()));
}

// The bundles the build ships whose shaders had no Metal programs of their own: the UI kit's widget
// shaders (panels clipping softly and turned, atlas sprites, labels) and the terrain's splat map, detail,
// tree and diffuse shaders. Their Metal programs are the builder's translations.
TEST(PlayerOnMetal, ShippedBundlesAgreeWithTheOpenGLES3Device)
{
    for (const char* name : {"kit", "kitsprites", "kittext", "terrain"})
    {
        SCOPED_TRACE(name);
        ExpectMetalFramesAgree(VORNA_BINARY_DIR "/bundles/" + std::string(name), 4);
    }
}

// The built-in diffuse shader on the sample's cube, and a directional light's shadow cast by a quad on a
// plane, on the Metal device as on the 3.0 device. The 3.0 device compares in the receiving pass against
// the shadow map; the Metal device collects the shadow in screen space first (the collector pass compares
// against the native map, the receiving pass reads the screen texture at its fragment position).
TEST(PlayerOnMetal, BuiltinDiffuseAndShadowsAgreeWithTheOpenGLES3Device)
{
    using nlohmann::json;
    const json sample = json::parse(std::ifstream(VORNA_SOURCE_DIR "/tools/databuilder/samples/sample.json"));
    json description;
    description["managers"] = json::parse(std::string("{ ") + kLandscape + " \"x\": 0 }")["managers"];
    description["managers"]["QualitySettings"] = {
        {"m_QualitySettings", {{{"name", "Shadowed"}, {"pixelLightCount", 1}, {"shadows", 1}, {"shadowResolution", 2},
                                {"shadowProjection", 0}, {"shadowCascades", 1}, {"shadowDistance", 50.0}}}}};
    // Scene materials cannot name built-ins: the scene carries the built-in diffuse shader's text itself.
    json assets = json::array();
    for (const json& builtin : sample["builtins"])
        if (builtin["name"] == "Normal-Diffuse.shader")
            assets.push_back({{"class", "Shader"}, {"name", "Diffuse Shader"}, {"fields", builtin["fields"]}});
    for (const json& asset : sample["scenes"][0]["assets"])
        if (asset["name"] == "Cube" || asset["name"] == "Crate Texture")
            assets.push_back(asset);
    const json quadBox = {{"m_Center", {{"x", 0}, {"y", 0}, {"z", 0}}}, {"m_Extent", {{"x", 0.5}, {"y", 0.5}, {"z", 0}}}};
    assets.push_back({{"class", "Shader"}, {"name", "Shadowed Shader"}, {"fields", {{"m_Script", shadow_test::ShadowedShader()}}}});
    assets.push_back({{"class", "Material"}, {"name", "Shadowed"}, {"fields", {{"m_Shader", "Shadowed Shader"}}}});
    assets.push_back({{"class", "Material"}, {"name", "Diffuse Crate"},
                      {"fields", {{"m_Shader", "Diffuse Shader"},
                                  {"m_SavedProperties", {{"m_TexEnvs", {{{"first", {{"name", "_MainTex"}}},
                                                                         {"second", {{"m_Texture", "Crate Texture"},
                                                                                     {"m_Scale", {{"x", 1}, {"y", 1}}},
                                                                                     {"m_Offset", {{"x", 0}, {"y", 0}}}}}}}}}}}}});
    assets.push_back({{"class", "Mesh"}, {"name", "Quad"},
                      {"fields", {{"m_SubMeshes", {{{"firstByte", 0}, {"indexCount", 6}, {"topology", 0}, {"firstVertex", 0},
                                                    {"vertexCount", 4}, {"localAABB", quadBox}}}},
                                  {"m_IndexBuffer", {{"uint16", {0, 1, 2, 0, 2, 3}}}},
                                  {"m_VertexData", {{"m_CurrentChannels", 1}, {"m_VertexCount", 4},
                                                    {"m_DataSize", {{"float32", {-0.5, -0.5, 0, 0.5, -0.5, 0, 0.5, 0.5, 0, -0.5, 0.5, 0}}}}}},
                                  {"m_LocalAABB", quadBox}}}});
    const auto object = [](const std::string& name, double x, double y, double z, double scale, const char* mesh,
                           const char* material) {
        return json{{"name", name},
                    {"components",
                     {{{"class", "Transform"},
                       {"fields", {{"m_LocalPosition", {{"x", x}, {"y", y}, {"z", z}}},
                                   {"m_LocalRotation", {{"x", 0.2}, {"y", 0.3}, {"z", 0.1}, {"w", 0.928}}},
                                   {"m_LocalScale", {{"x", scale}, {"y", scale}, {"z", scale}}}}}},
                      {{"class", "MeshFilter"}, {"fields", {{"m_Mesh", mesh}}}},
                      {{"class", "MeshRenderer"}, {"fields", {{"m_Materials", {material}}}}}}}};
    };
    json plane = object("Plane", 0, 0, 6, 10, "Quad", "Shadowed");
    plane["components"][0]["fields"]["m_LocalRotation"] = {{"x", 0}, {"y", 0}, {"z", 0}, {"w", 1}};
    description["scenes"] = json::array(
        {{{"name", "Lit"},
          {"assets", assets},
          {"objects",
           {{{"name", "Main Camera"},
             {"components", {{{"class", "Transform"}},
                             {{"class", "Camera"}, {"fields", {{"m_ClearFlags", 2},
                                                               {"m_BackGroundColor", {{"r", 0}, {"g", 0}, {"b", 0}, {"a", 1}}}}}}}}},
            ShadowingSunObject(),
            object("Caster", 0, 0, 3, 1, "Quad", "Shadowed"), plane,
            object("Crate", -1.2, 0.4, 4, 1, "Cube", "Diffuse Crate")}}}});
    const TemporaryFolder folder;
    const std::string bundle = folder.PathTo("bundle");
    const SceneRun built = BuildSceneBundle(folder, description.dump(), bundle);
    ASSERT_EQ(built.exitCode, 0) << built.output;
    EXPECT_EQ(built.output.find("no Metal translation"), std::string::npos) << built.output;
    ExpectMetalFramesAgree(bundle, 2, "");
}
} // namespace
