// The player's frame on two scenes made by the bundle builder, headless on Mesa at 1136x640, each against
// a hand-written OpenGL ES program drawing the same geometry with the same GLSL, vertex data and state in
// the same run:
// - 1000 sprites sharing one 64x64 texture at seeded random positions (alpha-blended, one camera);
// - 100 lit cubes with one directional light (perspective camera).
// Each iteration runs one player frame (the real player loop, the camera frame drawing the loaded level,
// the present) and one baseline frame, both ended by reading one pixel back; the reported time is the
// player's, with the player/baseline ratio as the counter "ratio" (target: at most 1.5), both frame times,
// both sides' CPU time per frame on the calling thread with their ratio "cpu_ratio" (target: at most 1.5)
// and the part of the player's that its present spends copying into the layer, and "matching_pixels", the
// share of the last frames' pixels on which both sides agree (1 when they drew the same picture;
// BENCH_FRAME_DUMP=<folder> writes both frames there as PPM files).
// Also: start-up to the first frame (a fresh process per iteration) against a baseline process that
// creates the same context, compiles the same shader, uploads the same texture and buffers and draws one
// frame with hand-written GL, with the player's start-up broken down by phase; and the level-load time
// of three scenes of 4000 objects (lit cubes; transforms only, in parent-child pairs; the same pairs with
// mesh renderers sharing one mesh and material), each against the CPU time all threads spend on it.
//
// The bundles are written by the bundle builder (the "databuilder" program next to this one) from
// descriptions made here. Usage: bench_player_frame [benchmark flags].

#include <benchmark/benchmark.h>

#include "Classes/Vorna/AppController.h"
#include "Classes/Vorna/PlayerCommandLine.h"
#include "Classes/Vorna/PlayerShellEngine.h"
#include "Classes/Vorna/ShellPlayerServices.h"
#include "Platform/Host/AppContainer.h"
#include "Platform/Host/ApplicationLifeCycle.h"
#include "Platform/Host/DeviceProfile.h"
#include "Platform/Host/GLContext.h"
#include "Platform/Host/HeadlessHost.h"
#include "Program/PlayerModules.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/PlatformQueries/PlatformQueries.h"
#include "Runtime/PlatformDependent/PlatformSetup.h"
#include "Runtime/Player/Loading/LevelLoading.h"
#include "Runtime/Player/Loading/PreloadManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerServices.h"
#include "Runtime/Player/PlayerStartup.h"

#include <GLES3/gl3.h>
#include <nlohmann/json.hpp>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace
{
using nlohmann::json;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1136;
constexpr int kHeight = 640;
// A 640x1136 phone (OpenGL ES 3), held in landscape.
constexpr const char* kDeviceProfile = "iphone5s";
constexpr int kLandscapeOrientationSetting = 3;

constexpr int kSpriteCount = 1000;
constexpr int kSpritePixels = 64;
constexpr float kPixelsPerUnit = 100.0f;
constexpr int kCubeCount = 100;
constexpr int kLoadSceneObjectCount = 4000;
constexpr uint32_t kSeed = 20261217;

// The scenes of the frame bundle, by build index. The empty scene starts the player, so that each
// benchmark loads its own scene.
enum SceneIndex
{
    kEmptyScene = 0,
    kSpriteScene = 1,
    kCubeScene = 2,
    kLoadScene = 3,
    kTransformPairScene = 4,
    kRendererPairScene = 5,
};

// Sprite camera: orthographic, one world unit is kPixelsPerUnit pixels at 640 pixels of height.
constexpr float kOrthographicSize = kHeight / 2 / kPixelsPerUnit;
constexpr float kCameraDistance = 10.0f;
constexpr float kNearClip = 0.3f;
constexpr float kFarClip = 100.0f;
constexpr float kFieldOfView = 60.0f;

const float kClearColor[4] = {0.19f, 0.3f, 0.47f, 1.0f};
const float kCubeColor[4] = {0.8f, 0.55f, 0.3f, 1.0f};
const float kLightColor[4] = {1.0f, 0.96f, 0.9f, 1.0f};
constexpr float kLightIntensity = 1.0f;
// Euler angles of the light, degrees about x then y.
constexpr float kLightPitch = 50.0f;
constexpr float kLightYaw = -30.0f;

// ---------------------------------------------------------------------------------------------------
// The shaders: one GLSL text per shader, written into the scene's shader asset and compiled as it is by
// the baseline (the back end takes the common part plus the section of each stage).

struct GlslText
{
    const char* common;
    const char* vertex;
    const char* fragment;
};

const GlslText kSpriteGlsl = {
    "varying lowp vec4 vColor;\n"
    "varying mediump vec2 vTexCoord;\n",
    "uniform highp mat4 glstate_matrix_mvp;\n"
    "attribute highp vec4 _glesVertex;\n"
    "attribute lowp vec4 _glesColor;\n"
    "attribute mediump vec4 _glesMultiTexCoord0;\n"
    "void main()\n"
    "{\n"
    "    gl_Position = glstate_matrix_mvp * _glesVertex;\n"
    "    vColor = _glesColor;\n"
    "    vTexCoord = _glesMultiTexCoord0.xy;\n"
    "}\n",
    "uniform sampler2D _MainTex;\n"
    "void main()\n"
    "{\n"
    "    gl_FragColor = texture2D(_MainTex, vTexCoord) * vColor;\n"
    "}\n",
};

const GlslText kLitGlsl = {
    "varying lowp vec4 vColor;\n",
    "uniform highp mat4 glstate_matrix_mvp;\n"
    "uniform highp mat4 _Object2World;\n"
    "uniform mediump vec4 _WorldSpaceLightPos0;\n"
    "uniform lowp vec4 _LightColor0;\n"
    "uniform lowp vec4 glstate_lightmodel_ambient;\n"
    "uniform lowp vec4 _Color;\n"
    "attribute highp vec4 _glesVertex;\n"
    "attribute mediump vec3 _glesNormal;\n"
    "void main()\n"
    "{\n"
    "    gl_Position = glstate_matrix_mvp * _glesVertex;\n"
    "    mediump vec3 normal = normalize((_Object2World * vec4(_glesNormal, 0.0)).xyz);\n"
    "    mediump float diffuse = max(dot(normal, _WorldSpaceLightPos0.xyz), 0.0);\n"
    "    vColor = vec4(_Color.rgb * (glstate_lightmodel_ambient.rgb + _LightColor0.rgb * diffuse), _Color.a);\n"
    "}\n",
    "void main()\n"
    "{\n"
    "    gl_FragColor = vColor;\n"
    "}\n",
};

std::string ProgramText(const GlslText& glsl)
{
    return std::string(glsl.common) + "#ifdef VERTEX\n" + glsl.vertex + "#endif\n#ifdef FRAGMENT\n" + glsl.fragment +
           "#endif\n";
}

// The shader asset's text: one pass with the GLSL for both OpenGL ES devices.
std::string ShaderText(const char* name, const char* properties, const char* tags, const char* state,
                       const char* bindings, const GlslText& glsl)
{
    std::string program = ProgramText(glsl);
    std::string quoted;
    for (char c : program)
    {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return std::string("Shader \"") + name + "\" {\n Properties { " + properties + " }\n SubShader {\n  Tags { " +
           tags + " }\n  Pass {\n   " + state + "\n   Program \"vp\" {\n    SubProgram \"gles \" { " + bindings +
           " \"!!GLES" + quoted + "\" }\n    SubProgram \"gles3 \" { " + bindings + " \"!!GLES3" + quoted +
           "\" }\n   }\n   Program \"fp\" {\n    SubProgram \"gles \" { \"!!GLES\" }\n    SubProgram \"gles3 \" { "
           "\"!!GLES3\" }\n   }\n  }\n }\n}\n";
}

std::string SpriteShaderText()
{
    return ShaderText("Bench/Sprite", "_MainTex (\"Sprite\", 2D) = \"white\" {}",
                      "\"Queue\"=\"Transparent\" \"RenderType\"=\"Transparent\"",
                      "Cull Off ZWrite Off Blend SrcAlpha OneMinusSrcAlpha",
                      "Bind \"vertex\" Vertex Bind \"color\" Color Bind \"texcoord\" TexCoord0", kSpriteGlsl);
}

std::string LitShaderText()
{
    return ShaderText("Bench/Lit", "_Color (\"Color\", Color) = (1,1,1,1)", "\"RenderType\"=\"Opaque\"",
                      "Tags { \"LightMode\"=\"ForwardBase\" }", "Bind \"vertex\" Vertex Bind \"normal\" Normal",
                      kLitGlsl);
}

// ---------------------------------------------------------------------------------------------------
// The geometry, shared by the scene descriptions and the baseline.

struct Vec3
{
    float x, y, z;
};
struct Quat
{
    float x, y, z, w;
};

Quat AxisAngle(Vec3 axis, float radians)
{
    const float length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    const float s = std::sin(radians / 2) / length;
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(radians / 2)};
}

Quat Multiply(const Quat& a, const Quat& b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Column-major 4x4, as GL takes it.
struct Mat4
{
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float& At(int row, int column) { return m[column * 4 + row]; }
    float At(int row, int column) const { return m[column * 4 + row]; }
};

Mat4 operator*(const Mat4& a, const Mat4& b)
{
    Mat4 result;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
        {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a.At(row, k) * b.At(k, column);
            result.At(row, column) = sum;
        }
    return result;
}

Mat4 TranslationRotation(const Vec3& position, const Quat& q)
{
    Mat4 r;
    r.At(0, 0) = 1 - 2 * (q.y * q.y + q.z * q.z);
    r.At(0, 1) = 2 * (q.x * q.y - q.z * q.w);
    r.At(0, 2) = 2 * (q.x * q.z + q.y * q.w);
    r.At(1, 0) = 2 * (q.x * q.y + q.z * q.w);
    r.At(1, 1) = 1 - 2 * (q.x * q.x + q.z * q.z);
    r.At(1, 2) = 2 * (q.y * q.z - q.x * q.w);
    r.At(2, 0) = 2 * (q.x * q.z - q.y * q.w);
    r.At(2, 1) = 2 * (q.y * q.z + q.x * q.w);
    r.At(2, 2) = 1 - 2 * (q.x * q.x + q.y * q.y);
    r.At(0, 3) = position.x;
    r.At(1, 3) = position.y;
    r.At(2, 3) = position.z;
    return r;
}

// A camera at `position` looking along +z (the scenes' cameras have no rotation): GL eye space looks
// along -z.
Mat4 ViewFrom(const Vec3& position)
{
    Mat4 view;
    view.At(2, 2) = -1;
    view.At(0, 3) = -position.x;
    view.At(1, 3) = -position.y;
    view.At(2, 3) = position.z;
    return view;
}

Mat4 Orthographic(float halfWidth, float halfHeight, float nearClip, float farClip)
{
    Mat4 p;
    p.At(0, 0) = 1 / halfWidth;
    p.At(1, 1) = 1 / halfHeight;
    p.At(2, 2) = -2 / (farClip - nearClip);
    p.At(2, 3) = -(farClip + nearClip) / (farClip - nearClip);
    return p;
}

Mat4 Perspective(float fovDegrees, float aspect, float nearClip, float farClip)
{
    const float f = 1.0f / std::tan(fovDegrees * 3.14159265f / 360.0f);
    Mat4 p;
    p.At(0, 0) = f / aspect;
    p.At(1, 1) = f;
    p.At(2, 2) = (farClip + nearClip) / (nearClip - farClip);
    p.At(2, 3) = 2 * farClip * nearClip / (nearClip - farClip);
    p.At(3, 2) = -1;
    p.At(3, 3) = 0;
    return p;
}

struct SceneLayout
{
    std::vector<Vec3> spritePositions;
    std::vector<Vec3> cubePositions;
    std::vector<Quat> cubeRotations;
};

// Seeded: the same layout in every run and in both the scene and the baseline.
const SceneLayout& Layout()
{
    static const SceneLayout layout = [] {
        SceneLayout made;
        std::mt19937 random(kSeed);
        const float halfSprite = kSpritePixels / 2 / kPixelsPerUnit;
        const float halfWidth = kOrthographicSize * kWidth / kHeight;
        std::uniform_real_distribution<float> spriteX(-halfWidth + halfSprite, halfWidth - halfSprite);
        std::uniform_real_distribution<float> spriteY(-kOrthographicSize + halfSprite, kOrthographicSize - halfSprite);
        for (int i = 0; i < kSpriteCount; ++i)
        {
            const float x = spriteX(random);
            made.spritePositions.push_back({x, spriteY(random), 0.0f});
        }
        std::uniform_real_distribution<float> cubeX(-4.0f, 4.0f), cubeY(-2.2f, 2.2f), cubeZ(4.0f, 12.0f);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f), angle(0.0f, 6.2831853f);
        for (int i = 0; i < kCubeCount; ++i)
        {
            const float x = cubeX(random);
            const float y = cubeY(random);
            made.cubePositions.push_back({x, y, cubeZ(random)});
            const float ax = unit(random), ay = unit(random), az = unit(random);
            made.cubeRotations.push_back(AxisAngle({ax, ay, az + 1.5f}, angle(random)));
        }
        return made;
    }();
    return layout;
}

Quat LightRotation()
{
    const float degrees = 3.14159265f / 180.0f;
    return Multiply(AxisAngle({0, 1, 0}, kLightYaw * degrees), AxisAngle({1, 0, 0}, kLightPitch * degrees));
}

// Towards the light: the negated forward (+z) axis of its rotation.
Vec3 TowardsLight()
{
    const Mat4 r = TranslationRotation({0, 0, 0}, LightRotation());
    return {-r.At(0, 2), -r.At(1, 2), -r.At(2, 2)};
}

struct CubeVertex
{
    float position[3];
    float normal[3];
};

std::vector<CubeVertex> CubeVertices()
{
    std::vector<CubeVertex> vertices;
    const float n[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const auto& normal : n)
    {
        // Two axes across the face, ordered so that the corners wind counter-clockwise seen from outside.
        const int axis = normal[0] != 0 ? 0 : normal[1] != 0 ? 1 : 2;
        const float sign = normal[axis];
        const int u = (axis + 1) % 3, v = (axis + 2) % 3;
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& corner : corners)
        {
            CubeVertex vertex{};
            vertex.position[axis] = 0.5f * sign;
            vertex.position[u] = 0.5f * corner[0] * sign;
            vertex.position[v] = 0.5f * corner[1];
            for (int i = 0; i < 3; ++i)
                vertex.normal[i] = normal[i];
            vertices.push_back(vertex);
        }
    }
    return vertices;
}

std::vector<uint16_t> CubeIndices()
{
    std::vector<uint16_t> indices;
    for (uint16_t face = 0; face < 6; ++face)
        for (uint16_t corner : {0, 1, 2, 2, 3, 0})
            indices.push_back(static_cast<uint16_t>(face * 4 + corner));
    return indices;
}

// A disc with a soft edge in a transparent square, so that blending decides the result.
std::vector<uint8_t> SpritePixels()
{
    std::vector<uint8_t> pixels(size_t(kSpritePixels) * kSpritePixels * 4);
    for (int y = 0; y < kSpritePixels; ++y)
        for (int x = 0; x < kSpritePixels; ++x)
        {
            const float dx = (x + 0.5f) / kSpritePixels * 2 - 1, dy = (y + 0.5f) / kSpritePixels * 2 - 1;
            const float distance = std::sqrt(dx * dx + dy * dy);
            const float alpha = std::clamp((1.0f - distance) * 8.0f, 0.0f, 1.0f);
            uint8_t* pixel = &pixels[(size_t(y) * kSpritePixels + x) * 4];
            pixel[0] = static_cast<uint8_t>(120 + x * 2);
            pixel[1] = static_cast<uint8_t>(200 - y * 2);
            pixel[2] = 90;
            pixel[3] = static_cast<uint8_t>(alpha * 255.0f + 0.5f);
        }
    return pixels;
}

// The sprite's quad in its own space (world units, centred), with the texture coordinates of the corners.
struct SpriteCorner
{
    float x, y, u, v;
};
const SpriteCorner kSpriteCorners[4] = {
    {-0.32f, -0.32f, 0, 0}, {0.32f, -0.32f, 1, 0}, {0.32f, 0.32f, 1, 1}, {-0.32f, 0.32f, 0, 1}};
const uint16_t kSpriteIndices[6] = {0, 1, 2, 2, 3, 0};

// ---------------------------------------------------------------------------------------------------
// Scene descriptions for the bundle builder.

json Vector3(const Vec3& v)
{
    return {{"x", v.x}, {"y", v.y}, {"z", v.z}};
}
json Rotation(const Quat& q)
{
    return {{"x", q.x}, {"y", q.y}, {"z", q.z}, {"w", q.w}};
}
json ColorOf(const float* c)
{
    return {{"r", c[0]}, {"g", c[1]}, {"b", c[2]}, {"a", c[3]}};
}

template<class T>
json BytesOf(const std::vector<T>& values)
{
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(values.data());
    return json(std::vector<uint8_t>(bytes, bytes + values.size() * sizeof(T)));
}

json TransformAt(const Vec3& position, const Quat& rotation = {0, 0, 0, 1})
{
    return {{"class", "Transform"},
            {"fields", {{"m_LocalPosition", Vector3(position)}, {"m_LocalRotation", Rotation(rotation)}}}};
}

// Names are unique across a bundle: every scene's objects and assets carry the scene's prefix.
json CameraObject(const std::string& scene, bool orthographic)
{
    json camera = {{"m_ClearFlags", 2},
                   {"m_BackGroundColor", ColorOf(kClearColor)},
                   {"near clip plane", kNearClip},
                   {"far clip plane", kFarClip},
                   {"field of view", kFieldOfView},
                   {"orthographic", orthographic},
                   {"orthographic size", kOrthographicSize}};
    return {{"name", scene + " Camera"},
            {"fields", {{"m_Tag", 5}}},
            {"components", {TransformAt({0, 0, orthographic ? -kCameraDistance : 0.0f}), {{"class", "Camera"}, {"fields", camera}}}}};
}

json ShaderAsset(const char* name, const std::string& text)
{
    return {{"class", "Shader"}, {"name", name}, {"fields", {{"m_Script", text}}}};
}

json SpriteScene()
{
    json objects = json::array({CameraObject("Sprites", true)});
    const SceneLayout& layout = Layout();
    for (int i = 0; i < kSpriteCount; ++i)
        objects.push_back({{"name", "Sprite " + std::to_string(i)},
                           {"components",
                            {TransformAt(layout.spritePositions[size_t(i)]),
                             {{"class", "SpriteRenderer"},
                              {"fields", {{"m_Materials", {"Sprite Material"}}, {"m_Sprite", "Sprite"}}}}}}});
    const std::vector<uint8_t> pixels = SpritePixels();
    json texture = {{"m_Width", kSpritePixels},
                    {"m_Height", kSpritePixels},
                    {"m_CompleteImageSize", pixels.size()},
                    {"m_TextureFormat", 4},
                    {"m_MipMap", false},
                    {"m_ImageCount", 1},
                    {"m_TextureDimension", 2},
                    {"image data", BytesOf(pixels)}};
    json vertices = json::array();
    for (const SpriteCorner& corner : kSpriteCorners)
        vertices.push_back({{"pos", Vector3({corner.x, corner.y, 0})}});
    const float half = kSpritePixels / 2.0f;
    json renderData = {{"texture", "Sprite Texture"},
                       {"vertices", vertices},
                       {"indices", std::vector<uint16_t>(std::begin(kSpriteIndices), std::end(kSpriteIndices))},
                       {"textureRect", {{"x", 0}, {"y", 0}, {"width", kSpritePixels}, {"height", kSpritePixels}}},
                       // Texture coordinates from positions: pixel = position * pixels per unit + half.
                       {"settingsRaw", 1 << 7},
                       {"uvTransform", {{"x", kPixelsPerUnit}, {"y", half}, {"z", kPixelsPerUnit}, {"w", half}}}};
    json sprite = {{"m_Rect", {{"x", 0}, {"y", 0}, {"width", kSpritePixels}, {"height", kSpritePixels}}},
                   {"m_PixelsToUnits", kPixelsPerUnit},
                   {"m_RD", renderData}};
    // The material names the sprite's texture too, as the renderers' own override does.
    const json mainTexture = {{"m_Texture", "Sprite Texture"}, {"m_Scale", {{"x", 1}, {"y", 1}}}, {"m_Offset", {{"x", 0}, {"y", 0}}}};
    const json material = {{"m_Shader", "Sprite Shader"},
                           {"m_SavedProperties", {{"m_TexEnvs", {{{"first", {{"name", "_MainTex"}}}, {"second", mainTexture}}}}}}};
    json assets = json::array({
        {{"class", "Texture2D"}, {"name", "Sprite Texture"}, {"fields", texture}},
        {{"class", "Sprite"}, {"name", "Sprite"}, {"fields", sprite}},
        ShaderAsset("Sprite Shader", SpriteShaderText()),
        {{"class", "Material"}, {"name", "Sprite Material"}, {"fields", material}},
    });
    return {{"name", "Sprites"}, {"objects", objects}, {"assets", assets}};
}

json CubeAssets(const std::string& scene)
{
    const std::vector<CubeVertex> vertices = CubeVertices();
    const std::vector<uint16_t> indices = CubeIndices();
    const json bounds = {{"m_Center", Vector3({0, 0, 0})}, {"m_Extent", Vector3({0.5f, 0.5f, 0.5f})}};
    json mesh = {{"m_SubMeshes",
                  {{{"firstByte", 0},
                    {"indexCount", indices.size()},
                    {"topology", 0},
                    {"firstVertex", 0},
                    {"vertexCount", vertices.size()},
                    {"localAABB", bounds}}}},
                 {"m_IndexBuffer", BytesOf(indices)},
                 // Position and normal, interleaved in the one stream of the default layout.
                 {"m_VertexData",
                  {{"m_CurrentChannels", 3}, {"m_VertexCount", vertices.size()}, {"m_DataSize", BytesOf(vertices)}}},
                 {"m_LocalAABB", bounds}};
    json material = {{"m_Shader", scene + " Lit Shader"},
                     {"m_SavedProperties", {{"m_Colors", {{{"first", {{"name", "_Color"}}}, {"second", ColorOf(kCubeColor)}}}}}}};
    return json::array({
        {{"class", "Mesh"}, {"name", scene + " Cube"}, {"fields", mesh}},
        ShaderAsset((scene + " Lit Shader").c_str(), LitShaderText()),
        {{"class", "Material"}, {"name", scene + " Lit Material"}, {"fields", material}},
    });
}

json CubeObject(const std::string& scene, int index, const Vec3& position, const Quat& rotation)
{
    return {{"name", scene + " Cube " + std::to_string(index)},
            {"components",
             {TransformAt(position, rotation),
              {{"class", "MeshFilter"}, {"fields", {{"m_Mesh", scene + " Cube"}}}},
              {{"class", "MeshRenderer"}, {"fields", {{"m_Materials", {scene + " Lit Material"}}}}}}}};
}

json LightObject(const std::string& scene)
{
    json light = {{"m_Type", 1}, {"m_Color", ColorOf(kLightColor)}, {"m_Intensity", kLightIntensity}};
    return {{"name", scene + " Light"}, {"components", {TransformAt({0, 5, 0}, LightRotation()), {{"class", "Light"}, {"fields", light}}}}};
}

json CubeScene()
{
    json objects = json::array({CameraObject("Cubes", false), LightObject("Cubes")});
    const SceneLayout& layout = Layout();
    for (int i = 0; i < kCubeCount; ++i)
        objects.push_back(CubeObject("Cubes", i, layout.cubePositions[size_t(i)], layout.cubeRotations[size_t(i)]));
    return {{"name", "Cubes"}, {"objects", objects}, {"assets", CubeAssets("Cubes")}};
}

// kLoadSceneObjectCount objects: a camera, a light and lit cubes in a grid, each with a transform, a
// mesh filter and a renderer.
json LoadScene()
{
    json objects = json::array({CameraObject("Load", false), LightObject("Load")});
    for (int i = 0; i + 2 < kLoadSceneObjectCount; ++i)
        objects.push_back(CubeObject("Load", i,
                                     {float(i % 40) * 0.3f - 6.0f, float((i / 40) % 25) * 0.3f - 3.6f, 8.0f + float(i / 1000)},
                                     {0, 0, 0, 1}));
    return {{"name", "Load"}, {"objects", objects}, {"assets", CubeAssets("Load")}};
}

// kLoadSceneObjectCount objects in parent-child pairs, each with a transform only or also with a mesh
// filter and a renderer of the scene's one cube mesh and material.
json PairScene(const std::string& scene, bool renderers)
{
    json objects = json::array();
    const auto add = [&](const std::string& name, json transform) {
        json components = json::array({std::move(transform)});
        if (renderers)
        {
            components.push_back({{"class", "MeshFilter"}, {"fields", {{"m_Mesh", scene + " Cube"}}}});
            components.push_back({{"class", "MeshRenderer"}, {"fields", {{"m_Materials", {scene + " Lit Material"}}}}});
        }
        objects.push_back({{"name", name}, {"components", components}});
    };
    for (int i = 0; i < kLoadSceneObjectCount / 2; ++i)
    {
        const std::string parent = scene + " Parent " + std::to_string(i);
        const std::string child = scene + " Child " + std::to_string(i);
        json parentTransform =
            TransformAt({float(i % 40) * 0.3f - 6.0f, float((i / 40) % 25) * 0.3f - 3.6f, 8.0f + float(i / 1000)});
        parentTransform["fields"]["m_Children"] = {child + ":Transform"};
        json childTransform = TransformAt({0.0f, 0.1f, 0.0f});
        childTransform["fields"]["m_Father"] = parent + ":Transform";
        add(parent, std::move(parentTransform));
        add(child, std::move(childTransform));
    }
    return {{"name", scene}, {"objects", objects}, {"assets", renderers ? CubeAssets(scene) : json::array()}};
}

json Managers()
{
    return {{"PlayerSettings",
             {{"productName", "Bench"},
              {"defaultScreenOrientation", kLandscapeOrientationSetting},
              {"allowedAutorotateToPortrait", false},
              {"allowedAutorotateToPortraitUpsideDown", false}}},
            {"QualitySettings", {{"m_QualitySettings", {{{"name", "Simple"}, {"pixelLightCount", 1}}}}}}};
}

json FrameBundle()
{
    json empty = {{"name", "Empty"}, {"objects", {CameraObject("Empty", true)}}};
    return {{"managers", Managers()},
            {"scenes", {empty, SpriteScene(), CubeScene(), LoadScene(), PairScene("Transform Pairs", false),
                        PairScene("Renderer Pairs", true)}}};
}

// For start-up: the sprite scene is the first.
json StartupBundle()
{
    return {{"managers", Managers()}, {"scenes", {SpriteScene()}}};
}

// ---------------------------------------------------------------------------------------------------
// Processes and files.

std::string SelfPath()
{
    return fs::read_symlink("/proc/self/exe").string();
}

// Runs the program with the arguments; its standard output in `output`. Its exit code, -1 when it did
// not end normally or could not start.
int RunProgram(const std::vector<std::string>& arguments, std::string* output)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    std::string text;
    char buffer[4096];
    ssize_t count = 0;
    while ((count = read(pipeEnds[0], buffer, sizeof(buffer))) > 0)
        text.append(buffer, size_t(count));
    close(pipeEnds[0]);
    if (spawned != 0)
        return -1;
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    if (output != nullptr)
        *output = std::move(text);
    return WEXITSTATUS(status);
}

struct BenchFolders
{
    std::string root;
    std::string frameBundle;
    std::string startupBundle;
    std::string container;
};

BenchFolders gFolders;

// Builds both bundles with the builder next to this program; false with the reason printed.
bool BuildBundles()
{
    char pattern[] = "/tmp/bench_player_frame.XXXXXX";
    if (mkdtemp(pattern) == nullptr)
    {
        std::perror("bench_player_frame: temporary folder");
        return false;
    }
    gFolders.root = pattern;
    gFolders.frameBundle = gFolders.root + "/frames";
    gFolders.startupBundle = gFolders.root + "/startup";
    gFolders.container = gFolders.root + "/container";
    const std::string builder = (fs::path(SelfPath()).parent_path() / "databuilder").string();
    if (!fs::exists(builder))
    {
        std::fprintf(stderr, "bench_player_frame: the bundle builder %s is missing; build the databuilder target\n",
                     builder.c_str());
        return false;
    }
    const std::pair<json, std::string> bundles[] = {{FrameBundle(), gFolders.frameBundle},
                                                    {StartupBundle(), gFolders.startupBundle}};
    for (const auto& [description, folder] : bundles)
    {
        const std::string descriptionPath = folder + ".json";
        std::ofstream(descriptionPath) << description.dump();
        std::string output;
        if (RunProgram({builder, descriptionPath, folder}, &output) != 0)
        {
            std::fprintf(stderr, "bench_player_frame: the bundle builder failed on %s\n", descriptionPath.c_str());
            return false;
        }
    }
    return true;
}

// The whole default framebuffer of the current context, RGBA rows bottom first.
std::vector<uint8_t> ReadFrame(host::GLContext& context)
{
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
    context.ReadPixels(0, 0, kWidth, kHeight, pixels.data());
    return pixels;
}

// The share of pixels whose channels all lie within a small rounding tolerance of the other frame's.
double MatchingShare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    constexpr int kTolerance = 6;
    size_t matching = 0;
    for (size_t pixel = 0; pixel + 3 < a.size() && pixel + 3 < b.size(); pixel += 4)
    {
        bool same = true;
        for (size_t channel = 0; channel < 3; ++channel)
            same = same && std::abs(int(a[pixel + channel]) - int(b[pixel + channel])) <= kTolerance;
        matching += same ? 1 : 0;
    }
    return a.empty() ? 0.0 : double(matching) / double(a.size() / 4);
}

// Writes a frame as a binary PPM (rows top first) when BENCH_FRAME_DUMP names a folder, to look at
// what both sides drew.
void DumpFrame(const std::vector<uint8_t>& pixels, const std::string& name)
{
    const char* folder = std::getenv("BENCH_FRAME_DUMP");
    if (folder == nullptr)
        return;
    std::ofstream file(std::string(folder) + "/" + name + ".ppm", std::ios::binary);
    file << "P6\n" << kWidth << " " << kHeight << "\n255\n";
    for (int y = kHeight - 1; y >= 0; --y)
        for (int x = 0; x < kWidth; ++x)
            file.write(reinterpret_cast<const char*>(&pixels[(size_t(y) * kWidth + x) * 4]), 3);
}

// ---------------------------------------------------------------------------------------------------
// The player, in this process: the application shell on the headless host (a virtual clock, so that the
// display link ticks at once), its frame ended by reading one pixel back.

// Sets up the process as the player's entry does, for a bundle; once per process.
void InitializePlayerProcess(const std::string& bundle, const std::string& container)
{
    PlayerOptions options;
    options.headless = true;
    options.bundle = bundle;
    options.container = container;
    options.device = host::FindDeviceProfile(kDeviceProfile);
    std::string error;
    if (!ApplyPlayerOptions(options, &error))
    {
        std::fprintf(stderr, "bench_player_frame: %s\n", error.c_str());
        std::exit(1);
    }
    SetupPlatformEnvironment();
    PlayerInitializeOnce();
    // The engine keeps the array for the process.
    static const char* const arguments[] = {"player"};
    SetupCommandLine(1, arguments);
    RegisterPlayerModules();
}

// How both sides end a frame: one pixel read back waits for everything drawn before it.
void FinishByReadingOnePixel(host::GLContext& context)
{
    uint8_t rgba[4] = {};
    context.ReadPixels(kWidth / 2, kHeight / 2, 1, 1, rgba);
    benchmark::DoNotOptimize(rgba);
}

double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Seconds of the start-up phases, as the shell engine below measures them.
struct StartupPhases
{
    double runtime = 0;  // the managed runtime
    double bundle = 0;   // the engine without graphics: "mainData", the settings, the managers
    double device = 0;   // the rendering interface and context, the device, the engine's graphics and shaders
    double level = 0;    // the first level
    double frame = 0;    // the first frame, to the pixel read back
};
StartupPhases gStartupPhases;

// Adds the time from its construction to its end to a phase.
class PhaseTimer
{
public:
    explicit PhaseTimer(double& phase) : m_Phase(phase), m_Start(Clock::now()) {}
    ~PhaseTimer() { m_Phase += std::chrono::duration<double>(Clock::now() - m_Start).count(); }
    PhaseTimer(const PhaseTimer&) = delete;
    PhaseTimer& operator=(const PhaseTimer&) = delete;

private:
    double& m_Phase;
    Clock::time_point m_Start;
};

// The player's shell engine, timing the phases of the start-up that the application shell drives.
class PhaseTimedEngine : public PlayerShellEngine
{
public:
    using PlayerShellEngine::PlayerShellEngine;

    bool ScriptingInitializeRuntime(const std::string& managedFolder) override
    {
        PhaseTimer timer(gStartupPhases.runtime);
        return PlayerShellEngine::ScriptingInitializeRuntime(managedFolder);
    }
    bool PlayerInitEngineNoGraphics(const std::string& dataFolder, const std::string& bundlePath) override
    {
        PhaseTimer timer(gStartupPhases.bundle);
        return PlayerShellEngine::PlayerInitEngineNoGraphics(dataFolder, bundlePath);
    }
    bool CreateRenderingInterface(int renderingAPI) override
    {
        PhaseTimer timer(gStartupPhases.device);
        return PlayerShellEngine::CreateRenderingInterface(renderingAPI);
    }
    bool InitializeGfxDevice(int renderingAPI) override
    {
        PhaseTimer timer(gStartupPhases.device);
        return PlayerShellEngine::InitializeGfxDevice(renderingAPI);
    }
    bool PlayerInitEngineGraphics() override
    {
        PhaseTimer timer(gStartupPhases.device);
        return PlayerShellEngine::PlayerInitEngineGraphics();
    }
    void PlayerLoadFirstLevel() override
    {
        PhaseTimer timer(gStartupPhases.level);
        PlayerShellEngine::PlayerLoadFirstLevel();
    }
};

class InProcessPlayer;
InProcessPlayer* gRunningPlayer = nullptr;

class InProcessPlayer
{
public:
    // Starts the player and runs its first frame; exits the process when that fails.
    InProcessPlayer()
        : m_Engine(m_Host.GetClock(), &MakeContext, {"player"},
                   [this] {
                       const double start = ThreadCpuSeconds();
                       m_Application->PresentFrameToDisplay();
                       m_PresentCpuSeconds += ThreadCpuSeconds() - start;
                   }),
          m_Services(m_Engine)
    {
        gRunningPlayer = this;
        // As the headless player does: the GL driver loads while the runtime starts and the bundle is read.
        m_Engine.SetRenderingWarmUp([] { return std::shared_ptr<void>(std::make_shared<host::HeadlessGLDriverWarmUp>()); });
        m_Application = std::make_unique<AppController>(m_Engine, m_Host.GetRunLoop(), [](int code) {
            std::fprintf(stderr, "bench_player_frame: the player ended with %d\n", code);
            std::_Exit(1);
        });
        m_LifeCycle = std::make_unique<host::ApplicationLifeCycle>(*m_Application);
        m_Application->DidFinishLaunching(host::GetBundlePath());
        m_LifeCycle->FinishedLaunching();
        m_LifeCycle->Activate();
        m_TimeFirstFrame = true;
        RunFrame();
        m_TimeFirstFrame = false;
    }

    ~InProcessPlayer()
    {
        m_LifeCycle->Terminate();
        m_LifeCycle.reset();
        m_Application.reset();
        gRunningPlayer = nullptr;
    }

    // One frame of the display link: the player loop to the present, then one pixel read back.
    void RunFrame()
    {
        m_FrameDone = false;
        while (!m_FrameDone)
            m_Host.GetRunLoop().Run();
    }

    // Replaces the level with the scene of that build index, integrated before this returns.
    void LoadLevel(int index)
    {
        // Loading makes GL objects (shader programs, textures, buffers): in the player's context.
        if (host::GLContext* context = m_Engine.GetGLContext())
            context->MakeCurrent();
        std::string levelPath, assetsPath;
        int levelIndex = index;
        if (!GetLevelFilesForLoad("", index, levelPath, assetsPath, levelIndex))
            std::_Exit(1);
        PreloadLevelOperation* operation =
            LoadLevelAsyncOperation(levelPath, assetsPath, levelIndex, kLoadReplacingLevel, true);
        WaitForAllAsyncOperations();
        operation->Release();
        m_Level = index;
    }

    void EnsureLevel(int index)
    {
        if (m_Level == index)
            return;
        LoadLevel(index);
        // The first frames of a level upload what it draws.
        for (int i = 0; i < 3; ++i)
            RunFrame();
    }

    // The calling thread's CPU time in the presents since the last call: the copy of the displayed
    // buffer into the layer, which the software rasteriser makes on this thread.
    double TakePresentCpuSeconds() { return std::exchange(m_PresentCpuSeconds, 0.0); }

    std::vector<uint8_t> ReadLastFrame()
    {
        host::GLContext* context = m_Engine.GetGLContext();
        if (context == nullptr || !context->MakeCurrent())
            return {};
        return ReadFrame(*context);
    }

private:
    static std::unique_ptr<host::GLContext> MakeContext(int renderingAPI)
    {
        host::GLContextParams params;
        params.version = renderingAPI == 2 ? host::GLESVersion::kGLES2 : host::GLESVersion::kGLES3;
        params.width = kWidth;
        params.height = kHeight;
        platform::Status error;
        std::unique_ptr<host::GLContext> context = host::CreateHeadlessGLContext(params, &error);
        if (context == nullptr)
            std::fprintf(stderr, "bench_player_frame: no GL context (%s)\n", error.Text().c_str());
        else
            host::KeepGLDriverLoaded();
        return context;
    }

    static void Frame()
    {
        InProcessPlayer& player = *gRunningPlayer;
        double ignored = 0;
        PhaseTimer timer(player.m_TimeFirstFrame ? gStartupPhases.frame : ignored);
        PlayerLoop(false, true);
        if (host::GLContext* context = player.m_Engine.GetGLContext())
            FinishByReadingOnePixel(*context);
        player.m_FrameDone = true;
        player.m_Host.GetRunLoop().Stop();
    }

    host::HeadlessHost m_Host;
    PhaseTimedEngine m_Engine;
    ShellPlayerServices m_Services;
    ScopedInstall<PlayerServices> m_InstallServices{gPlayerServices, &m_Services};
    ScopedInstall<PlayerLoopFunction> m_InstallLoop{gPlayerLoop, &Frame};
    std::unique_ptr<AppController> m_Application;
    std::unique_ptr<host::ApplicationLifeCycle> m_LifeCycle;
    bool m_FrameDone = false;
    bool m_TimeFirstFrame = false;
    double m_PresentCpuSeconds = 0;
    int m_Level = kEmptyScene;
};

std::unique_ptr<InProcessPlayer> gPlayer;

InProcessPlayer& Player()
{
    if (gPlayer == nullptr)
    {
        InitializePlayerProcess(gFolders.frameBundle, gFolders.container);
        gPlayer = std::make_unique<InProcessPlayer>();
    }
    return *gPlayer;
}

// ---------------------------------------------------------------------------------------------------
// The baseline: raw OpenGL ES 3 calls on a context of its own, the same size.

GLuint CompileProgram(const GlslText& glsl, std::initializer_list<std::pair<GLuint, const char*>> attributes)
{
    const auto compile = [](GLenum kind, const std::string& text) {
        const GLuint shader = glCreateShader(kind);
        const char* source = text.c_str();
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        GLint compiled = 0;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
        if (compiled == 0)
        {
            char log[2048] = {};
            glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
            std::fprintf(stderr, "bench_player_frame: baseline shader: %s\n", log);
        }
        return shader;
    };
    const GLuint program = glCreateProgram();
    const GLuint vertex = compile(GL_VERTEX_SHADER, std::string(glsl.common) + glsl.vertex);
    const GLuint fragment = compile(GL_FRAGMENT_SHADER, std::string("precision mediump float;\n") + glsl.common + glsl.fragment);
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    for (const auto& [location, name] : attributes)
        glBindAttribLocation(program, location, name);
    glLinkProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    return program;
}

class Baseline
{
public:
    Baseline()
    {
        host::GLContextParams params;
        params.version = host::GLESVersion::kGLES3;
        params.width = kWidth;
        params.height = kHeight;
        platform::Status error;
        m_Context = host::CreateHeadlessGLContext(params, &error);
        if (m_Context == nullptr)
            std::fprintf(stderr, "bench_player_frame: no baseline GL context (%s)\n", error.Text().c_str());
    }
    virtual ~Baseline() = default;
    bool IsValid() const { return m_Context != nullptr; }

    void RunFrame()
    {
        m_Context->MakeCurrent();
        glBindFramebuffer(GL_FRAMEBUFFER, m_Context->GetDefaultFramebuffer());
        glViewport(0, 0, kWidth, kHeight);
        glDepthMask(GL_TRUE);
        glClearColor(kClearColor[0], kClearColor[1], kClearColor[2], kClearColor[3]);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        Draw();
        FinishByReadingOnePixel(*m_Context);
    }
    std::vector<uint8_t> ReadLastFrame()
    {
        m_Context->MakeCurrent();
        return ReadFrame(*m_Context);
    }

protected:
    virtual void Draw() = 0;
    std::unique_ptr<host::GLContext> m_Context;
};

// Each frame the sprites' quads are placed in the world on the CPU and drawn in one batch from a
// streamed buffer: position, colour and texture coordinates per vertex.
class SpriteBaseline : public Baseline
{
public:
    SpriteBaseline()
    {
        if (!IsValid())
            return;
        m_Program = CompileProgram(kSpriteGlsl, {{0, "_glesVertex"}, {1, "_glesColor"}, {2, "_glesMultiTexCoord0"}});
        m_Mvp = glGetUniformLocation(m_Program, "glstate_matrix_mvp");
        m_Sampler = glGetUniformLocation(m_Program, "_MainTex");
        glGenTextures(1, &m_Texture);
        glBindTexture(GL_TEXTURE_2D, m_Texture);
        const std::vector<uint8_t> pixels = SpritePixels();
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kSpritePixels, kSpritePixels, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glGenBuffers(2, m_Buffers);
        std::vector<uint16_t> indices;
        for (int sprite = 0; sprite < kSpriteCount; ++sprite)
            for (uint16_t index : kSpriteIndices)
                indices.push_back(static_cast<uint16_t>(sprite * 4 + index));
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_Buffers[1]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint16_t)), indices.data(), GL_STATIC_DRAW);
        m_Vertices.resize(size_t(kSpriteCount) * 4);
    }

private:
    struct Vertex
    {
        float position[3];
        uint8_t color[4];
        float uv[2];
    };

    void Draw() override
    {
        const std::vector<Vec3>& positions = Layout().spritePositions;
        Vertex* out = m_Vertices.data();
        for (int sprite = 0; sprite < kSpriteCount; ++sprite)
        {
            const Mat4 world = TranslationRotation(positions[size_t(sprite)], {0, 0, 0, 1});
            for (const SpriteCorner& corner : kSpriteCorners)
            {
                for (int row = 0; row < 3; ++row)
                    out->position[row] = world.At(row, 0) * corner.x + world.At(row, 1) * corner.y + world.At(row, 3);
                std::memset(out->color, 255, 4);
                out->uv[0] = corner.u;
                out->uv[1] = corner.v;
                ++out;
            }
        }
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_FALSE);
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glUseProgram(m_Program);
        const float halfWidth = kOrthographicSize * kWidth / kHeight;
        const Mat4 viewProjection =
            Orthographic(halfWidth, kOrthographicSize, kNearClip, kFarClip) * ViewFrom({0, 0, -kCameraDistance});
        glUniformMatrix4fv(m_Mvp, 1, GL_FALSE, viewProjection.m);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, m_Texture);
        glUniform1i(m_Sampler, 0);
        glBindBuffer(GL_ARRAY_BUFFER, m_Buffers[0]);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(m_Vertices.size() * sizeof(Vertex)), m_Vertices.data(), GL_STREAM_DRAW);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
        glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(12));
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(16));
        for (GLuint attribute = 0; attribute < 3; ++attribute)
            glEnableVertexAttribArray(attribute);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_Buffers[1]);
        glDrawElements(GL_TRIANGLES, kSpriteCount * 6, GL_UNSIGNED_SHORT, nullptr);
    }

    GLuint m_Program = 0;
    GLint m_Mvp = -1;
    GLint m_Sampler = -1;
    GLuint m_Texture = 0;
    GLuint m_Buffers[2] = {};
    std::vector<Vertex> m_Vertices;
};

// The cube mesh in static buffers, one draw per cube with its own matrices.
class CubeBaseline : public Baseline
{
public:
    CubeBaseline()
    {
        if (!IsValid())
            return;
        m_Program = CompileProgram(kLitGlsl, {{0, "_glesVertex"}, {1, "_glesNormal"}});
        m_Mvp = glGetUniformLocation(m_Program, "glstate_matrix_mvp");
        m_ObjectToWorld = glGetUniformLocation(m_Program, "_Object2World");
        m_LightPosition = glGetUniformLocation(m_Program, "_WorldSpaceLightPos0");
        m_LightColor = glGetUniformLocation(m_Program, "_LightColor0");
        m_Ambient = glGetUniformLocation(m_Program, "glstate_lightmodel_ambient");
        m_Color = glGetUniformLocation(m_Program, "_Color");
        const std::vector<CubeVertex> vertices = CubeVertices();
        const std::vector<uint16_t> indices = CubeIndices();
        m_IndexCount = GLsizei(indices.size());
        glGenBuffers(2, m_Buffers);
        glBindBuffer(GL_ARRAY_BUFFER, m_Buffers[0]);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(CubeVertex)), vertices.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_Buffers[1]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint16_t)), indices.data(), GL_STATIC_DRAW);
    }

private:
    void Draw() override
    {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_TRUE);
        // The engine's world is left-handed: its front faces wind clockwise on screen.
        glEnable(GL_CULL_FACE);
        glFrontFace(GL_CW);
        glCullFace(GL_BACK);
        glDisable(GL_BLEND);
        glUseProgram(m_Program);
        const Vec3 light = TowardsLight();
        glUniform4f(m_LightPosition, light.x, light.y, light.z, 0.0f);
        glUniform4f(m_LightColor, kLightColor[0] * kLightIntensity, kLightColor[1] * kLightIntensity,
                    kLightColor[2] * kLightIntensity, 1.0f);
        // The scene keeps the default ambient light (0.2 grey), which shaders receive halved.
        glUniform4f(m_Ambient, 0.1f, 0.1f, 0.1f, 0.5f);
        glUniform4fv(m_Color, 1, kCubeColor);
        glBindBuffer(GL_ARRAY_BUFFER, m_Buffers[0]);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(CubeVertex), nullptr);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(CubeVertex), reinterpret_cast<void*>(12));
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_Buffers[1]);
        const Mat4 viewProjection =
            Perspective(kFieldOfView, float(kWidth) / kHeight, kNearClip, kFarClip) * ViewFrom({0, 0, 0});
        const SceneLayout& layout = Layout();
        for (int cube = 0; cube < kCubeCount; ++cube)
        {
            const Mat4 world = TranslationRotation(layout.cubePositions[size_t(cube)], layout.cubeRotations[size_t(cube)]);
            const Mat4 mvp = viewProjection * world;
            glUniformMatrix4fv(m_Mvp, 1, GL_FALSE, mvp.m);
            glUniformMatrix4fv(m_ObjectToWorld, 1, GL_FALSE, world.m);
            glDrawElements(GL_TRIANGLES, m_IndexCount, GL_UNSIGNED_SHORT, nullptr);
        }
    }

    GLuint m_Program = 0;
    GLint m_Mvp = -1, m_ObjectToWorld = -1, m_LightPosition = -1, m_LightColor = -1, m_Ambient = -1, m_Color = -1;
    GLuint m_Buffers[2] = {};
    GLsizei m_IndexCount = 0;
};

// ---------------------------------------------------------------------------------------------------
// The benchmarks.

double Seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}


// Interleaves player and baseline frames so that both see the same machine load; the time reported is
// the player's.
template<class BaselineKind>
void RunSceneAgainstBaseline(benchmark::State& state, int scene, const char* name)
{
    InProcessPlayer& player = Player();
    player.EnsureLevel(scene);
    BaselineKind baseline;
    if (!baseline.IsValid())
    {
        state.SkipWithError("no GL context for the baseline");
        return;
    }
    for (int i = 0; i < 3; ++i)
        baseline.RunFrame();
    double playerSeconds = 0, baselineSeconds = 0, playerCpuSeconds = 0, baselineCpuSeconds = 0;
    player.TakePresentCpuSeconds();
    for (auto _ : state)
    {
        const Clock::time_point start = Clock::now();
        const double cpuStart = ThreadCpuSeconds();
        player.RunFrame();
        const Clock::time_point middle = Clock::now();
        const double cpuMiddle = ThreadCpuSeconds();
        baseline.RunFrame();
        const Clock::time_point end = Clock::now();
        playerSeconds += Seconds(middle - start);
        baselineSeconds += Seconds(end - middle);
        playerCpuSeconds += cpuMiddle - cpuStart;
        baselineCpuSeconds += ThreadCpuSeconds() - cpuMiddle;
        state.SetIterationTime(Seconds(middle - start));
    }
    const double frames = double(state.iterations());
    state.counters["player_ms"] = playerSeconds / frames * 1e3;
    state.counters["baseline_ms"] = baselineSeconds / frames * 1e3;
    state.counters["ratio"] = baselineSeconds > 0 ? playerSeconds / baselineSeconds : 0.0;
    // The calling thread's own work (engine and driver front end; the rasteriser's threads are not in it).
    state.counters["player_cpu_ms"] = playerCpuSeconds / frames * 1e3;
    state.counters["baseline_cpu_ms"] = baselineCpuSeconds / frames * 1e3;
    state.counters["cpu_ratio"] = baselineCpuSeconds > 0 ? playerCpuSeconds / baselineCpuSeconds : 0.0;
    // Of the player's CPU, the present's copy into the layer (a GPU copy on a hardware driver; here the
    // software rasteriser's memcpy on this thread), and the ratio without it.
    const double presentCpuSeconds = player.TakePresentCpuSeconds();
    state.counters["player_present_cpu_ms"] = presentCpuSeconds / frames * 1e3;
    state.counters["cpu_ratio_without_present"] =
        baselineCpuSeconds > 0 ? (playerCpuSeconds - presentCpuSeconds) / baselineCpuSeconds : 0.0;
    // Both sides must have drawn the same picture for the ratio to mean anything.
    const std::vector<uint8_t> playerFrame = player.ReadLastFrame();
    const std::vector<uint8_t> baselineFrame = baseline.ReadLastFrame();
    state.counters["matching_pixels"] = MatchingShare(playerFrame, baselineFrame);
    DumpFrame(playerFrame, std::string(name) + "_player");
    DumpFrame(baselineFrame, std::string(name) + "_baseline");
}

void BM_SpriteScene(benchmark::State& state)
{
    RunSceneAgainstBaseline<SpriteBaseline>(state, kSpriteScene, "sprites");
}
BENCHMARK(BM_SpriteScene)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_LitCubeScene(benchmark::State& state)
{
    RunSceneAgainstBaseline<CubeBaseline>(state, kCubeScene, "cubes");
}
BENCHMARK(BM_LitCubeScene)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Each iteration loads a scene of 4000 objects in place of an empty one, both fully integrated. Also
// reported: the CPU time of all the process's threads during the load, and wall time over that CPU time
// as "wall_per_cpu" (target: at most 1.3; above 1 the load waits rather than works).
void RunLevelLoad(benchmark::State& state, int scene)
{
    InProcessPlayer& player = Player();
    double wallSeconds = 0, cpuSeconds = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        player.LoadLevel(kEmptyScene);
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        const double cpuStart = ProcessCpuSeconds();
        player.LoadLevel(scene);
        cpuSeconds += ProcessCpuSeconds() - cpuStart;
        wallSeconds += Seconds(Clock::now() - start);
    }
    player.LoadLevel(kEmptyScene);
    player.RunFrame();
    const double loads = double(state.iterations());
    state.counters["wall_ms"] = wallSeconds / loads * 1e3;
    state.counters["cpu_ms"] = cpuSeconds / loads * 1e3;
    state.counters["wall_per_cpu"] = cpuSeconds > 0 ? wallSeconds / cpuSeconds : 0.0;
}

void BM_LoadLevel4000Objects(benchmark::State& state)
{
    RunLevelLoad(state, kLoadScene);
}
BENCHMARK(BM_LoadLevel4000Objects)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_LoadLevel4000TransformPairs(benchmark::State& state)
{
    RunLevelLoad(state, kTransformPairScene);
}
BENCHMARK(BM_LoadLevel4000TransformPairs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_LoadLevel4000RendererPairs(benchmark::State& state)
{
    RunLevelLoad(state, kRendererPairScene);
}
BENCHMARK(BM_LoadLevel4000RendererPairs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

const char* const kFirstFrameLine = "first frame after ";
const char* const kPhasesLine = "phases ";

// What a start-up child reports: the seconds from its entry to its first frame, the monotonic time of
// its entry, and the player's phases (zero for the baseline).
struct StartupReport
{
    double firstFrame = 0;
    double enteredAt = 0;
    double process = 0;  // the process's whole life as the parent sees it, spawn to exit
    double exec = 0;     // from the spawn to the entry
    StartupPhases phases;
};

double MonotonicSeconds(Clock::time_point at)
{
    return std::chrono::duration<double>(at.time_since_epoch()).count();
}

bool RunStartupChild(const char* mode, StartupReport* report)
{
    std::string output;
    const Clock::time_point start = Clock::now();
    const int code = RunProgram({SelfPath(), mode, gFolders.startupBundle, gFolders.container}, &output);
    report->process = Seconds(Clock::now() - start);
    const size_t line = output.find(kFirstFrameLine);
    if (code != 0 || line == std::string::npos ||
        std::sscanf(output.c_str() + line + std::strlen(kFirstFrameLine), "%lf %lf", &report->firstFrame,
                    &report->enteredAt) != 2)
        return false;
    report->exec = report->enteredAt - MonotonicSeconds(start);
    const size_t phases = output.find(kPhasesLine);
    StartupPhases& p = report->phases;
    return phases == std::string::npos ||
           std::sscanf(output.c_str() + phases + std::strlen(kPhasesLine), "%lf %lf %lf %lf %lf", &p.runtime, &p.bundle,
                       &p.device, &p.level, &p.frame) == 5;
}

// A fresh process per iteration: from its entry to the end of its first frame of the sprite scene, as the
// process measures it, against a baseline process that draws the same first frame with hand-written GL
// ("ratio", target: at most 1.5). The player's time is broken down into its phases: "entry_ms" (the
// process set-up before the shell launches), "runtime_ms", "bundle_ms" (engine, "mainData" and settings),
// "device_ms" (context, device, shaders), "level_ms", "frame_ms" and "shell_ms" (the shell's own work
// between them); "exec_ms" is the time from the spawn to the entry, "process_ms" the whole life.
void BM_StartupToFirstFrame(benchmark::State& state)
{
    StartupReport player, baseline, sum, baselineSum;
    for (auto _ : state)
    {
        if (!RunStartupChild("--startup-child", &player) || !RunStartupChild("--startup-baseline-child", &baseline))
        {
            state.SkipWithError("the start-up process failed");
            return;
        }
        state.SetIterationTime(player.firstFrame);
        for (auto [total, one] : {std::pair{&sum, &player}, std::pair{&baselineSum, &baseline}})
        {
            total->firstFrame += one->firstFrame;
            total->process += one->process;
            total->exec += one->exec;
            total->phases.runtime += one->phases.runtime;
            total->phases.bundle += one->phases.bundle;
            total->phases.device += one->phases.device;
            total->phases.level += one->phases.level;
            total->phases.frame += one->phases.frame;
        }
    }
    const double runs = double(state.iterations());
    const auto ms = [runs](double seconds) { return seconds / runs * 1e3; };
    const StartupPhases& p = sum.phases;
    const double engine = p.runtime + p.bundle + p.device + p.level + p.frame;
    state.counters["baseline_ms"] = ms(baselineSum.firstFrame);
    state.counters["ratio"] = baselineSum.firstFrame > 0 ? sum.firstFrame / baselineSum.firstFrame : 0.0;
    state.counters["exec_ms"] = ms(sum.exec);
    state.counters["runtime_ms"] = ms(p.runtime);
    state.counters["bundle_ms"] = ms(p.bundle);
    state.counters["device_ms"] = ms(p.device);
    state.counters["level_ms"] = ms(p.level);
    state.counters["frame_ms"] = ms(p.frame);
    state.counters["entry_shell_ms"] = ms(sum.firstFrame - engine);
    state.counters["process_ms"] = ms(sum.process);
    state.counters["baseline_process_ms"] = ms(baselineSum.process);
}
BENCHMARK(BM_StartupToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The start-up children print the time from the process entry to their first frame (and the entry's
// monotonic time, for the parent's spawn-to-entry time), then exit at once (the shutdown is not measured).
[[noreturn]] void ReportFirstFrameAndExit(Clock::time_point entry)
{
    const Clock::time_point now = Clock::now();
    const StartupPhases& p = gStartupPhases;
    std::printf("%s%.9f %.9f\n%s%.9f %.9f %.9f %.9f %.9f\n", kFirstFrameLine, Seconds(now - entry),
                MonotonicSeconds(entry), kPhasesLine, p.runtime, p.bundle, p.device, p.level, p.frame);
    std::fflush(stdout);
    std::_Exit(0);
}

int RunPlayerStartupChild(Clock::time_point entry, const std::string& bundle, const std::string& container)
{
    InitializePlayerProcess(bundle, container);
    InProcessPlayer player;
    ReportFirstFrameAndExit(entry);
}

// The floor the driver sets: the same context, shader, texture and buffers, and one frame of the sprites.
int RunBaselineStartupChild(Clock::time_point entry)
{
    SpriteBaseline baseline;
    if (!baseline.IsValid())
        return 1;
    baseline.RunFrame();
    ReportFirstFrameAndExit(entry);
}
} // namespace

int main(int argc, char** argv)
{
    const Clock::time_point entry = Clock::now();
    if (argc == 4 && std::strcmp(argv[1], "--startup-child") == 0)
        return RunPlayerStartupChild(entry, argv[2], argv[3]);
    if (argc == 4 && std::strcmp(argv[1], "--startup-baseline-child") == 0)
        return RunBaselineStartupChild(entry);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (!BuildBundles())
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gPlayer.reset();
    std::error_code ignored;
    fs::remove_all(gFolders.root, ignored);
    return 0;
}
