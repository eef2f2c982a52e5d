// The legacy GUI layer on the recording device: the chunks GUI textures write (plain and nine-sliced),
// the main-texture scale of padded textures, element rectangles, the layer's drawing order and hit test,
// the GUI text's default font, and the stored forms of both elements.

#include "Runtime/Camera/LegacyGUI/GUILayer.h"
#include "Runtime/Camera/LegacyGUI/GUITexture.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Meshes/Fonts/Font.h"
#include "Runtime/Meshes/Text/TextMeshGenerator.h"
#include "Runtime/Player/ObjectDestruction.h"
#include "Runtime/Player/Resources/BuiltinResourceManager.h"
#include "Runtime/Serialize/ObjectStateCopy.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "tests/Runtime/Camera/CameraTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The script given to the built-in GUI texture shader. It declares _MainTex, whose scale the
// padding tests read back, and multiplies the texture by the vertex colour.
const char* const kGUITextureShaderText =
    "Shader \"Hidden/Internal-GUITexture\" { Properties { _MainTex (\"Texture\", 2D) = \"white\" {} } "
    "SubShader { Pass { ZTest Always ZWrite Off Cull Off SetTexture [_MainTex] { combine texture * primary } } } }";

// The fixture builds a scene with a built-in resource table and an 800 x 600 window. The table is
// filled but its objects are not made, so a test decides through MakeBuiltin which built-in
// resources can be found. Expected pixels follow from the window size: position (0.5, 0.5) is
// pixel (400, 300).
class GUILayerTest : public CameraSceneTest
{
protected:
    void RegisterMoreClasses() override { Texture2D::AddToClassRegistry(); }
    void SetUp() override
    {
        CameraSceneTest::SetUp();
        // The caps are global and a test below changes them, so a copy is kept here and written
        // back in TearDown.
        m_SavedCaps = gGraphicsCaps;
        CreatePersistentManager();
        CreateBuiltinResourceManager();
        // This fills the rows that MakeBuiltin searches, so it has to come after the manager is
        // created and before a test asks for a built-in object.
        InitializeBuiltinResources();
        GetRenderManager().SetWindowRect(Rectf(0, 0, 800, 600));
    }
    void TearDown() override
    {
        TextMeshGenerator::FlushAll();
        Texture::SetMasterTextureLimit(0, false);
        gGraphicsCaps = m_SavedCaps;
        DestroyBuiltinResourceManager();
        CameraSceneTest::TearDown();
        // The persistent manager goes last, so it is still there while the base class takes the
        // scene down.
        DestroyPersistentManager();
    }

    // The built-in row's object, made with the row's instance ID as the resource file would.
    template<class T>
    T* MakeBuiltin(const char* name)
    {
        // Both class and name have to match. The object gets the row's cached instance ID, so code
        // that looks the resource up through the table arrives at this object. A name without a
        // row gives null.
        for (const BuiltinResourceManager::Resource& row : GetBuiltinResourceManager().GetResources())
            if (row.classID == T::kClassID && std::string(row.name) == name)
                return static_cast<T*>(ProduceObject(T::kClassID, row.cachedInstanceID, kMemBaseObject,
                                                     kCreateObjectDefault));
        return nullptr;
    }
    // Call this before the first GUI texture is drawn, since the drawing code takes its material
    // from this built-in shader.
    Shader* MakeGUITextureShader()
    {
        auto* shader = MakeBuiltin<Shader>("Internal-GUITexture.shader");
        shader->ReplaceScript(kGUITextureShaderText);
        return shader;
    }
    Texture2D* MakeTexture(int width, int height, int usageMode = 0)
    {
        auto* texture = Produce<Texture2D>();
        // The usage is set before InitTexture, so that it is already known when the texture gets
        // its size; usage 6 changes how a padded texture is drawn.
        texture->SetUsageMode(usageMode);
        EXPECT_TRUE(texture->InitTexture(width, height, 4, 0, 1));
        return texture;
    }
    Camera& MakeLayerCamera()
    {
        Camera& camera = MakeCamera();
        AddComponentWithScriptClass(*camera.GetGameObjectPtr(), GUILayer::kClassID);
        return camera;
    }
    static GUILayer& LayerOf(Camera& camera)
    {
        return *static_cast<GUILayer*>(camera.GetGameObjectPtr()->FindComponentOfExactClass(GUILayer::kClassID));
    }
    // Position and scale are fractions of the camera rectangle, and z only orders the elements.
    // With scale 0 the size comes from the pixel inset alone.
    GUITexture& MakeGUITexture(Texture* texture, const Vector3f& position, const Vector3f& scale, uint32_t layer = 0)
    {
        GameObject& gameObject = MakeGameObject({GUITexture::kClassID}, position, layer);
        gameObject.GetTransform()->SetLocalScale(scale);
        auto& element = *static_cast<GUITexture*>(gameObject.FindComponentOfExactClass(GUITexture::kClassID));
        element.SetTexture(PPtr<Texture>(texture));
        return element;
    }
    // Every printable ASCII character a 10 x 10 box advancing 10, line spacing 12, drawn with a material.
    Font* MakeBoxFont()
    {
        Font* font = Produce<Font>();
        font->ResetToDefaults();
        font->SetFontSize(10);
        font->SetLineSpacing(12.0f);
        font->SetAscent(8.0f);
        font->SetPixelScale(0.1f);
        std::vector<CharacterInfo> rects;
        for (uint32_t c = 32; c < 127; ++c)
        {
            CharacterInfo info;
            info.index = c;
            info.width = 10.0f;
            info.uv = Rectf(float(c) / 128.0f, 0.0f, 1.0f / 128.0f, 1.0f);
            // The negative height makes the box hang down from its top edge, as y grows upwards
            // here.
            info.vert = Rectf(0.0f, 0.0f, 10.0f, -10.0f);
            rects.push_back(info);
        }
        font->SetCharacterRects(rects);
        // The lookup tables are built from the rectangles, so this has to follow
        // SetCharacterRects.
        font->RebuildCharacterTables();
        auto* shader = Produce<Shader>();
        shader->ReplaceScript("Shader \"Test/Text\" { SubShader { Pass { Color (1, 1, 1, 1) } } }");
        font->SetMaterial(PPtr<Material>(Material::CreateMaterial(shader, 0)));
        return font;
    }
    GUIText& MakeGUIText(Font* font, const char* text, const Vector3f& position, uint32_t layer = 0)
    {
        GameObject& gameObject = MakeGameObject({GUIText::kClassID}, position, layer);
        auto& element = *static_cast<GUIText*>(gameObject.FindComponentOfExactClass(GUIText::kClassID));
        element.SetFont(PPtr<Font>(font));
        element.SetText(text);
        return element;
    }
    // The device keeps the chunk as raw bytes. This copies the first count vertices out of them,
    // so count must not exceed what the draw wrote.
    std::vector<GUITextureVertex> ChunkVertices(size_t count) const
    {
        std::vector<GUITextureVertex> vertices(count);
        EXPECT_GE(device.GetChunkVertices().size(), count * sizeof(GUITextureVertex));
        std::memcpy(vertices.data(), device.GetChunkVertices().data(), count * sizeof(GUITextureVertex));
        return vertices;
    }
    // The vertex counts of the chunks begun, in order.
    std::vector<std::string> BegunChunks() const
    {
        std::vector<std::string> chunks;
        // The whole argument string is kept: in "13, 4, 6, 0" the second number is the vertex
        // count and the third the index count.
        for (const RecordingGfxDevice::Call& call : device.GetCalls())
            if (call.name == "DynamicVBO.BeginChunk")
                chunks.push_back(call.arguments);
        return chunks;
    }

    GraphicsCaps m_SavedCaps;
};

// Compares to a thousandth of a pixel. The checks do not stop at the first mismatch, so a failure
// shows each wrong component.
void ExpectRect(const Rectf& actual, const Rectf& expected, const std::string& what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-3f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-3f) << what;
    EXPECT_NEAR(actual.width, expected.width, 1e-3f) << what;
    EXPECT_NEAR(actual.height, expected.height, 1e-3f) << what;
}

// Covers the two chunk layouts, 4 vertices without borders and 16 with them, then borders that
// overlap, then a null texture.
TEST_F(GUILayerTest, PlainAndNineSlicedChunksTakeTheirPositionsAndUVFromBordersAndTheSourceRectangle)
{
    MakeGUITextureShader();
    Texture2D* texture = MakeTexture(64, 32);
    const ColorRGBA32 color(10, 20, 30, 40);

    // No border: a quad of 4 vertices, corners rounded, v from the bottom edge (y grows downwards).
    DrawGUITexture(Rectf(10.4f, 20.6f, 99.2f, 49.8f), texture, Rectf(0.25f, 0.5f, 0.5f, 0.25f), 0, 0, 0, 0, color,
                   nullptr);
    EXPECT_EQ(BegunChunks(), (std::vector<std::string>{"13, 4, 6, 0"}));
    EXPECT_EQ(device.LastArguments("DynamicVBO.DrawChunk"), "4, 6, 0");
    std::vector<GUITextureVertex> quad = ChunkVertices(4);
    // The edges are rounded, not the size: the right edge is 10.4 + 99.2 = 109.6, so 110, and the
    // bottom edge is 20.6 + 49.8 = 70.4, so 70. Rounding the width on its own would give 10 + 99 =
    // 109. The source rectangle gives u from 0.25 to 0.75 and v from 0.5 to 0.75.
    const float expectedQuad[4][4] = {{10, 70, 0.25f, 0.5f}, {110, 70, 0.75f, 0.5f}, {10, 21, 0.25f, 0.75f},
                                      {110, 21, 0.75f, 0.75f}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(quad[size_t(i)].x, expectedQuad[i][0]) << i;
        EXPECT_FLOAT_EQ(quad[size_t(i)].y, expectedQuad[i][1]) << i;
        EXPECT_FLOAT_EQ(quad[size_t(i)].u, expectedQuad[i][2]) << i;
        EXPECT_FLOAT_EQ(quad[size_t(i)].v, expectedQuad[i][3]) << i;
        EXPECT_EQ(quad[size_t(i)].z, 0.0f);
        EXPECT_EQ(quad[size_t(i)].color, color);
    }
    EXPECT_EQ(std::vector<uint16_t>(device.GetChunkIndices().begin(), device.GetChunkIndices().begin() + 6),
              (std::vector<uint16_t>{0, 2, 1, 1, 2, 3}));

    // One border switches all four sides to the 16-vertex grid.
    device.ClearCalls();
    DrawGUITextureFullRect(Rectf(0, 0, 100, 50), texture, 8, 4, 2, 6, color, nullptr);
    EXPECT_EQ(BegunChunks(), (std::vector<std::string>{"13, 16, 54, 0"}));
    const std::vector<GUITextureVertex> grid = ChunkVertices(16);
    // The borders are left 8, right 4, top 2 and bottom 6. In the rectangle they count as pixels,
    // so the right column is at 100 - 4 = 96; in the texture they are divided by its size, 64 x
    // 32.
    const float xs[4] = {0, 8, 96, 100}, us[4] = {0, 8.0f / 64, 1 - 4.0f / 64, 1};
    // Row 0 is the bottom edge, which has the largest y here: 50, then 50 - 6 = 44, then the top
    // border at 2.
    const float ys[4] = {50, 44, 2, 0}, vs[4] = {0, 6.0f / 32, 1 - 2.0f / 32, 1};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
        {
            const GUITextureVertex& v = grid[size_t(row * 4 + column)];
            EXPECT_FLOAT_EQ(v.x, xs[column]) << row << "," << column;
            EXPECT_FLOAT_EQ(v.y, ys[row]) << row << "," << column;
            EXPECT_FLOAT_EQ(v.u, us[column]) << row << "," << column;
            EXPECT_FLOAT_EQ(v.v, vs[row]) << row << "," << column;
        }
    const std::vector<uint16_t> indices(device.GetChunkIndices().begin(), device.GetChunkIndices().begin() + 54);
    // The nine cells take two triangles each, 9 * 6 = 54 indices, copied from a fixed table.
    EXPECT_EQ(indices, std::vector<uint16_t>(kGUINineSliceIndices, kGUINineSliceIndices + 54));
    EXPECT_EQ(std::vector<uint16_t>(indices.begin(), indices.begin() + 12),
              (std::vector<uint16_t>{0, 4, 1, 1, 4, 5, 1, 5, 2, 2, 5, 6}));
    // The last cell joins vertices 10, 11, 14 and 15 in the same pattern as the plain quad's 0, 2,
    // 1, 1, 2, 3.
    EXPECT_EQ(std::vector<uint16_t>(indices.end() - 6, indices.end()), (std::vector<uint16_t>{10, 14, 11, 11, 14, 15}));

    // Borders wider than half the rectangle invert the middle column: no clamping.
    device.ClearCalls();
    DrawGUITextureFullRect(Rectf(0, 0, 10, 10), texture, 8, 8, 0, 0, color, nullptr);
    const std::vector<GUITextureVertex> inverted = ChunkVertices(16);
    EXPECT_FLOAT_EQ(inverted[1].x, 8.0f);
    // The right column is at 10 - 8 = 2, to the left of the left column at 8.
    EXPECT_FLOAT_EQ(inverted[2].x, 2.0f);

    // A null texture is reported and nothing is begun.
    device.ClearCalls();
    // Earlier reports are dropped so that the count of one below belongs to this call.
    reports.Clear();
    DrawGUITextureNoBorders(Rectf(0, 0, 10, 10), nullptr, color, nullptr);
    EXPECT_TRUE(BegunChunks().empty());
    ASSERT_EQ(reports.Reports().size(), 1u);
    EXPECT_EQ(reports.Reports()[0].message, "DrawGUITexture: texture is null");
}

TEST_F(GUILayerTest, APaddedNonPowerOfTwoTextureDrawsItsDataPartUnlessItIsAlwaysPadded)
{
    MakeGUITextureShader();
    // This has to be set before the textures are made: without support for other sizes, 100 x 50
    // is padded to 128 x 64 when the texture is created.
    gGraphicsCaps.npotTextureSupport = 0;
    struct Case
    {
        int width, height, usage;
        float scaleX, scaleY;
    } cases[] = {
        {100, 50, 0, 100.0f / 128.0f, 50.0f / 64.0f},
        {100, 50, 6, 1.0f, 1.0f},
        {64, 32, 0, 1.0f, 1.0f},
    };
    const FastPropertyName mainTexture("_MainTex");
    for (const Case& c : cases)
    {
        Texture2D* texture = MakeTexture(c.width, c.height, c.usage);
        // Both 100-wide cases are padded to 128; they differ only in the scale, since usage 6
        // draws the padding too.
        EXPECT_EQ(texture->GetGLWidth(), c.width == 100 ? 128 : c.width);
        DrawGUITextureNoBorders(Rectf(0, 0, 10, 10), texture, ColorRGBA32(255, 255, 255, 255), nullptr);
        // A draw with a null material uses this shared one, so the scale can be read from it
        // afterwards. The second case also shows that the 100 / 128 left by the first is
        // overwritten.
        Material* material = GetGUITextureMaterial();
        ASSERT_NE(material, nullptr);
        const Prismel::TexEnv* environment = material->GetPropertySheet()->GetTexEnvByID(mainTexture);
        ASSERT_NE(environment, nullptr);
        float scaleOffset[4];
        environment->GetScaleOffset(scaleOffset);
        EXPECT_FLOAT_EQ(scaleOffset[0], c.scaleX) << c.width << " usage " << c.usage;
        EXPECT_FLOAT_EQ(scaleOffset[1], c.scaleY) << c.width << " usage " << c.usage;
        EXPECT_EQ(scaleOffset[2], 0.0f);
    }

    // The element's own sheet takes the scale once the texture's size is known at its first draw.
    Texture2D* texture = MakeTexture(100, 50);
    MakeLayerCamera();
    GUITexture& element = MakeGUITexture(texture, Vector3f(0.5f, 0.5f, 0), Vector3f(1, 1, 1));
    // The sheet is built before a draw, so it still holds scale 1; RenderGUIElement then brings it
    // to 100 / 128 and 50 / 64.
    element.BuildPropertySheet();
    float scaleOffset[4];
    element.GetPropertySheet()->GetTexEnvByID(mainTexture)->GetScaleOffset(scaleOffset);
    EXPECT_FLOAT_EQ(scaleOffset[0], 1.0f) << "before the first draw the size counts as a power of two";
    element.RenderGUIElement(Rectf(0, 0, 800, 600));
    element.GetPropertySheet()->GetTexEnvByID(mainTexture)->GetScaleOffset(scaleOffset);
    EXPECT_FLOAT_EQ(scaleOffset[0], 100.0f / 128.0f);
    EXPECT_FLOAT_EQ(scaleOffset[1], 50.0f / 64.0f);
}

// The element always goes through the 16-vertex grid, even with zero borders, unlike
// DrawGUITexture, which falls back to 4 vertices.
TEST_F(GUILayerTest, AGUITextureResetToDefaultsSendsHalfGreyOnAllSixteenVertices)
{
    MakeGUITextureShader();
    Texture2D* texture = MakeTexture(32, 32);
    Camera& camera = MakeLayerCamera();
    GUITexture& element = MakeGUITexture(texture, Vector3f(0.5f, 0.5f, 0), Vector3f(0.5f, 0.5f, 1));
    // Colour and borders are first given values that differ from the defaults, so a reset that
    // missed one would show up in the vertices.
    element.SetColor(ColorRGBAf(1, 0, 0, 1));
    element.SetBorders(1, 2, 3, 4);
    element.ResetToDefaults();
    LayerOf(camera).Render();
    EXPECT_EQ(BegunChunks(), (std::vector<std::string>{"13, 16, 54, 0"}));
    EXPECT_EQ(device.CountCalls("DynamicVBO.DrawChunk"), 1);
    const std::vector<GUITextureVertex> grid = ChunkVertices(16);
    for (const GUITextureVertex& v : grid)
        EXPECT_EQ(v.color, ColorRGBA32(128, 128, 128, 128));
    // No borders after the reset: the middle rows and columns lie on the edges; the rectangle is the
    // middle half of the 800 x 600 camera.
    EXPECT_FLOAT_EQ(grid[0].x, 200.0f);
    EXPECT_FLOAT_EQ(grid[1].x, 200.0f);
    EXPECT_FLOAT_EQ(grid[3].x, 600.0f);
    // Row 0 is again the bottom edge, but in the layer y grows upwards, so it has the smaller y.
    EXPECT_FLOAT_EQ(grid[0].y, 150.0f);
    EXPECT_FLOAT_EQ(grid[12].y, 450.0f);
    EXPECT_FLOAT_EQ(grid[15].u, 1.0f);
    EXPECT_FLOAT_EQ(grid[15].v, 1.0f);
}

TEST_F(GUILayerTest, ScreenRectanglesOfTexturesAndTexts)
{
    Texture2D* texture = MakeTexture(16, 16);
    const Rectf camera(0, 0, 800, 600);
    GUITexture& full = MakeGUITexture(texture, Vector3f(0.5f, 0.5f, 0), Vector3f(1, 1, 1));
    ExpectRect(full.GetScreenRect(camera), camera, "scale 1 covers the camera");
    GUITexture& inset = MakeGUITexture(texture, Vector3f(0.25f, 0.5f, 0), Vector3f(0, 0, 1));
    inset.SetPixelInset(Rectf(-10, 5, 40, 20));
    // The position is pixel (200, 300), and the inset's offset moves it to 200 - 10 = 190 and 300
    // + 5 = 305.
    ExpectRect(inset.GetScreenRect(camera), Rectf(190, 305, 40, 20), "scale 0 gives the inset at the position");
    inset.SetPixelInset(Rectf(0, 0, -40, 20));
    EXPECT_FLOAT_EQ(inset.GetScreenRect(camera).width, -40.0f) << "negative sizes are kept";

    Font* font = MakeBoxFont();
    GUIText& text = MakeGUIText(font, "abc", Vector3f(0.5f, 0.5f, 0));
    // Anchor upper left: the block's top left corner on pixel (400, 300); three 10-pixel boxes, one line
    // of 12.
    text.SetPixelOffset(Vector2f(0.4f, 0.0f));
    const Rectf pixelCorrect = text.GetScreenRect(camera);
    // The offset gives 400.4, which rounds down to 400, and three characters advance 30 pixels.
    // The height is taken from the result, so this line checks only that the top edge lies at 300.
    ExpectRect(pixelCorrect, Rectf(400, 300 - pixelCorrect.height, 30, pixelCorrect.height), "pixel correct");
    EXPECT_GT(pixelCorrect.height, 0.0f);
    text.SetPixelOffset(Vector2f(0.6f, 0.0f));
    EXPECT_FLOAT_EQ(text.GetScreenRect(camera).x, 401.0f) << "the position is rounded to a pixel";

    // Scaled: 0.05 x pixel scale x the transform's scale per pixel of the text, times the window size.
    text.SetPixelOffset(Vector2f(0, 0));
    text.SetPixelCorrect(false);
    text.GetGameObjectPtr()->GetTransform()->SetLocalScale(Vector3f(2, 4, 1));
    const Rectf scaled = text.GetScreenRect(camera);
    // The factors are 0.01 and 0.02, so the width becomes 800 * 30 * 0.01 = 240 and the height 12
    // times the pixel-correct one.
    const float kx = 2 * 0.1f * 0.05f, ky = 4 * 0.1f * 0.05f;
    EXPECT_NEAR(scaled.x, 400.0f, 1e-3f);
    EXPECT_NEAR(scaled.width, 800.0f * 30 * kx, 1e-3f);
    EXPECT_NEAR(scaled.height, 600.0f * pixelCorrect.height * ky, 1e-3f);
    EXPECT_NEAR(scaled.y + scaled.height, 300.0f, 1e-3f) << "the anchor stays at the top";

    text.SetText("");
    // An empty text gives a zero rectangle at the origin, not one at the text's position.
    ExpectRect(text.GetScreenRect(camera), Rectf(0, 0, 0, 0), "an empty text");
}

// The registry's members live in its own block pool: adding elements takes one chunk, not a heap block
// per element, and removing them keeps the order of the rest.
TEST(GUIElementRegistryTest, MembersComeFromTheRegistrysPoolInAscendingOrder)
{
    GUIElementRegistry registry;
    // An empty registry holds no memory; the first block is taken only once there are members.
    EXPECT_EQ(registry.GetNodePool().GetBubbleCount(), 0);
    for (int id : {30, 10, 20, 40})
        registry.RequestAdd(id);
    // The removal is requested before the additions are applied, so the requests must take effect
    // in order for 20 to end up absent.
    registry.RequestRemove(20);
    registry.ApplyPendingChanges();
    EXPECT_EQ(registry.GetNodePool().GetBubbleCount(), 1);
    EXPECT_EQ(std::vector<int>(registry.GetMembers().begin(), registry.GetMembers().end()),
              (std::vector<int>{10, 30, 40}));
    // Applying also empties the request list, so a second call would have nothing to repeat.
    EXPECT_EQ(registry.GetPendingCount(), 0u);
}

// HitTest looks at the members as of the last Render, takes the highest z under the point and
// settles equal z by instance ID.
TEST_F(GUILayerTest, HitTests)
{
    Texture2D* texture = MakeTexture(16, 16);
    Camera& camera = MakeLayerCamera();
    GUILayer& layer = LayerOf(camera);
    // Three overlapping 100 x 100 squares around the middle; the right one higher up, one in layer 2.
    GUITexture& low = MakeGUITexture(texture, Vector3f(0.5f, 0.5f, 1), Vector3f(0, 0, 1));
    GUITexture& high = MakeGUITexture(texture, Vector3f(0.5f, 0.5f, 2), Vector3f(0, 0, 1));
    GUITexture& ignored = MakeGUITexture(texture, Vector3f(0.5f, 0.5f, 5), Vector3f(0, 0, 1), 2);
    GUITexture& tieA = MakeGUITexture(texture, Vector3f(0.1f, 0.1f, 3), Vector3f(0, 0, 1));
    GUITexture& tieB = MakeGUITexture(texture, Vector3f(0.1f, 0.1f, 3), Vector3f(0, 0, 1));
    // With scale 0 the inset makes squares of 100 pixels: the middle ones cover 350 to 450 in x
    // and 250 to 350 in y, the tied pair 30 to 130 and 10 to 110. The lower bounds count as
    // inside, the upper ones do not.
    for (GUITexture* element : {&low, &high, &ignored, &tieA, &tieB})
        element->SetPixelInset(Rectf(-50, -50, 100, 100));
    EXPECT_EQ(layer.HitTest(Vector2f(400, 300)), nullptr) << "nothing before the layer applied its requests";
    layer.Render();

    struct Case
    {
        const char* what;
        Vector2f point;
        GUIElement* expected;
    } cases[] = {
        {"z 2 over z 1 (layer 2 is never hit)", Vector2f(400, 300), &high},
        {"the left edge is inside", Vector2f(350, 300), &high},
        {"the bottom edge is inside", Vector2f(400, 250), &high},
        {"the right edge is outside", Vector2f(450, 300), nullptr},
        {"the top edge is outside", Vector2f(400, 350), nullptr},
        {"equal z: the smaller instance ID", Vector2f(80, 60), tieA.GetInstanceID() < tieB.GetInstanceID() ? &tieA : &tieB},
        {"outside the viewport", Vector2f(-1, 300), nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(layer.HitTest(c.point), c.expected) << c.what;

    // Enabled since the last render: not found; disabled since: still found.
    GUITexture& late = MakeGUITexture(texture, Vector3f(0.5f, 0.5f, 9), Vector3f(0, 0, 1));
    late.SetPixelInset(Rectf(-50, -50, 100, 100));
    high.SetEnabled(false);
    // Neither change has been applied yet: late, at z 9, would win if it were a member, and high
    // is still found although it is disabled.
    EXPECT_EQ(layer.HitTest(Vector2f(400, 300)), &high);
    // This Render applies both requests, so late enters the members and high leaves them.
    layer.Render();
    EXPECT_EQ(layer.HitTest(Vector2f(400, 300)), &late);

    // A camera covering the right half only: a point left of it is outside its viewport.
    camera.SetNormalizedViewportRect(Rectf(0.5f, 0, 0.5f, 1));
    EXPECT_EQ(layer.HitTest(Vector2f(300, 300)), nullptr);
    // Destroyed elements are skipped.
    camera.SetNormalizedViewportRect(Rectf(0, 0, 1, 1));
    DestroyObjectImmediate(late.GetGameObjectPtr());
    // No Render runs after the destruction, so HitTest itself has to pass over the dead element.
    // High left at the last Render, which makes low the next one down.
    EXPECT_EQ(layer.HitTest(Vector2f(400, 300)), &low);
}

// The texts have different lengths, so the index count of a draw tells which text it was.
TEST_F(GUILayerTest, TheCameraDrawsItsEnabledLayerInAscendingZAndOnlyItsCullingLayers)
{
    MakeGUITextureShader();
    Font* font = MakeBoxFont();
    Camera& camera = MakeLayerCamera();
    camera.SetCullingMask(~(1u << 3));
    // Texts of 3, 1 and 2 characters (two triangles each) at z 3, 1 and 2; one of 4 characters in layer 3.
    MakeGUIText(font, "abc", Vector3f(0.1f, 0.1f, 3));
    MakeGUIText(font, "a", Vector3f(0.1f, 0.1f, 1));
    MakeGUIText(font, "ab", Vector3f(0.1f, 0.1f, 2));
    // This text has the lowest z, so if the culling mask were ignored, it would be drawn first
    // with 24 indices.
    MakeGUIText(font, "abcd", Vector3f(0.1f, 0.1f, 0), 3);
    CullResults results;
    camera.Cull(results);
    camera.Render(results, 2);
    std::vector<std::string> drawnIndexCounts;
    for (const RecordingGfxDevice::Call& call : device.GetCalls())
        if (call.name == "DynamicVBO.DrawChunk")
        {
            // Takes the second number of the arguments: the text between the first ", " and the
            // next comma, such as 6 in "4, 6, 0".
            const size_t first = call.arguments.find(", ") + 2;
            drawnIndexCounts.push_back(call.arguments.substr(first, call.arguments.find(',', first) - first));
        }
    // Six indices per character: "a" at z 1 gives 6, "ab" at z 2 gives 12 and "abc" at z 3 gives
    // 18, whatever the order of creation.
    EXPECT_EQ(drawnIndexCounts, (std::vector<std::string>{"6", "12", "18"}));
    EXPECT_EQ(device.CountCalls("DynamicVBO.DrawChunk"), 3);

    device.ClearCalls();
    LayerOf(camera).SetEnabled(false);
    camera.Cull(results);
    camera.Render(results, 2);
    EXPECT_TRUE(BegunChunks().empty()) << "a disabled layer draws nothing";
}

// The built-in font is deliberately not made here, so the lookup fails.
TEST_F(GUILayerTest, TextsWithoutAFontOrMaterialUseTheBuiltInDefaultFontReportedOnce)
{
    Camera& camera = MakeLayerCamera();
    GUIText& text = MakeGUIText(nullptr, "Hi", Vector3f(0.5f, 0.5f, 0));
    EXPECT_EQ(text.GetFontAndMaterial(), (std::pair<Font*, Material*>(nullptr, nullptr)));
    LayerOf(camera).Render();
    EXPECT_EQ(text.GetFontAndMaterial(), (std::pair<Font*, Material*>(nullptr, nullptr)));
    ExpectRect(text.GetScreenRect(Rectf(0, 0, 800, 600)), Rectf(0, 0, 0, 0), "no font: empty");
    int missing = 0;
    // Reports are counted by their message, so others do not disturb the result. The font is asked
    // for several times above, yet only one report may appear.
    for (const ConsoleCapture::Report& report : reports.Reports())
        missing += report.message == "Couldn't load default font!" ? 1 : 0;
    EXPECT_EQ(missing, 1) << "reported at the first fetch only";

    // A font without a material draws with its default material; a text without a font takes the
    // built-in "Arial.ttf".
    Font* box = MakeBoxFont();
    Material* boxMaterial = box->GetMaterial();
    text.SetFont(PPtr<Font>(box));
    // The text has no material of its own, so the font's material comes back with the font.
    EXPECT_EQ(text.GetFontAndMaterial(), (std::pair<Font*, Material*>(box, boxMaterial)));
}

TEST_F(GUILayerTest, TheDefaultFontAndItsMaterialComeFromTheBuiltInTable)
{
    // The font has to exist before the text asks for it, as the lookup goes through the row's
    // instance ID.
    Font* builtin = MakeBuiltin<Font>("Arial.ttf");
    ASSERT_NE(builtin, nullptr);
    GUIText& text = MakeGUIText(nullptr, "Hi", Vector3f(0.5f, 0.5f, 0));
    // A font without a material is no use for drawing, so both halves of the pair come back null,
    // not just the material.
    EXPECT_EQ(text.GetFontAndMaterial(), (std::pair<Font*, Material*>(nullptr, nullptr)))
        << "the default font has no material";
    int missingMaterial = 0;
    for (const ConsoleCapture::Report& report : reports.Reports())
        missingMaterial += report.message == "Couldn't load default font material!" ? 1 : 0;
    EXPECT_EQ(missingMaterial, 1);
    Font* box = MakeBoxFont();
    builtin->SetMaterial(box->GetMaterial());
    const Material* material = box->GetMaterial();
    text.SetMaterial(PPtr<Material>());
    // Once the font has a material the same text gets both, so the earlier failure is not final.
    // The cast is needed only because the pair holds a non-const pointer.
    EXPECT_EQ(text.GetFontAndMaterial(), (std::pair<Font*, Material*>(builtin, const_cast<Material*>(material))));
}

// Each object is written, read into a fresh one and written again. A field that reading skipped
// would keep the fresh object's value and change the second set of bytes.
TEST_F(GUILayerTest, StoredFormsReadBackByteForByte)
{
    Texture2D* texture = MakeTexture(16, 16);
    GUITexture& element = MakeGUITexture(texture, Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    element.SetColor(ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f));
    element.SetPixelInset(Rectf(1, 2, 3, 4));
    // Four different borders, like the four inset values, make a swap of two fields visible.
    element.SetBorders(5, 6, 7, 8);
    DynamicArray<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToMemory(element, bytes, 0);
    auto& copy = *Produce<GUITexture>();
    ReadObjectFromMemory(copy, bytes, 0);
    EXPECT_EQ(copy.GetTexture(), PPtr<Texture>(texture));
    EXPECT_FLOAT_EQ(copy.GetColor().b, 0.3f);
    EXPECT_FLOAT_EQ(copy.GetPixelInset().height, 4.0f);
    DynamicArray<uint8_t> again(kMemTempAlloc);
    WriteObjectToMemory(copy, again, 0);
    // The sizes are compared first, and a mismatch ends the test, so memcmp stays within both
    // buffers.
    ASSERT_EQ(again.Size(), bytes.Size());
    EXPECT_EQ(std::memcmp(again.Data(), bytes.Data(), bytes.Size()), 0);

    Font* font = MakeBoxFont();
    GUIText& text = MakeGUIText(font, "Stored", Vector3f(0, 0, 0));
    // The settings that follow are given distinct values so that the byte comparison covers them,
    // since only the text itself is checked by name.
    text.SetAnchor(4);
    text.SetAlignment(2);
    text.SetPixelOffset(Vector2f(1.5f, -2));
    text.SetTabSize(8);
    text.SetFontSize(21);
    text.SetColor(ColorRGBA32(1, 2, 3, 4));
    text.SetPixelCorrect(false);
    DynamicArray<uint8_t> textBytes(kMemTempAlloc);
    WriteObjectToMemory(text, textBytes, 0);
    auto& textCopy = *Produce<GUIText>();
    ReadObjectFromMemory(textCopy, textBytes, 0);
    EXPECT_EQ(textCopy.GetText(), "Stored");
    DynamicArray<uint8_t> textAgain(kMemTempAlloc);
    WriteObjectToMemory(textCopy, textAgain, 0);
    ASSERT_EQ(textAgain.Size(), textBytes.Size());
    EXPECT_EQ(std::memcmp(textAgain.Data(), textBytes.Data(), textBytes.Size()), 0);
}
}  // namespace
