/*
 * Checks the text mesh component from its settings to the vertices, bounds and renderer that
 * result, and a generator's own drawing. Settings take effect in the mesh through UpdateMesh, so
 * the tests change the font, text, anchor or depth first and call it before they look. The longest
 * test makes a dynamic font outgrow its texture in the middle of a layout and compares the texture
 * coordinates with the font's. Frame number, flush count and graphics limits are global state that
 * the fixture or the test sets up for itself.
 */
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Meshes/Fonts/Font.h"
#include "Runtime/Meshes/Text/TextMesh.h"
#include "Runtime/Meshes/Text/TextMeshGenerator.h"
#include "tests/Runtime/Meshes/Fonts/FontTestSupport.h"
#include "tests/Runtime/Meshes/Renderers/RendererTestSupport.h"
#include "tests/support/BoxFont.h"

#include "Platform/Unicode/Unicode.h"

#include <cmath>

namespace
{
int gTextMeshFrame = 1;
int gFlushes = 0;
// Clears the cached generators as well as counting, since their texture coordinates are out of
// date once the font's texture has been rebuilt.
void CountingFlush()
{
    ++gFlushes;
    TextMeshGenerator::FlushAll();
}
int TextMeshFrame()
{
    return gTextMeshFrame;
}

class TextMeshTest : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        // A test lowers the texture size limit; the copy lets TearDown put back what was there.
        m_SavedCaps = gGraphicsCaps;
        gTextMeshFrame = 1;
    }
    void AddTestClasses() override { Texture2D::AddToClassRegistry(); }
    void TearDown() override
    {
        TextMeshGenerator::FlushAll();
        // Text meshes first: each destroys the mesh it owns, which the general clean-up would meet again.
        std::vector<Object*> textMeshes;
        // The components are gathered into a list before the first is destroyed, so the search is
        // over when objects start to disappear.
        FindObjectsOfClass(TextMesh::kClassID, &textMeshes, false);
        for (Object* textMesh : textMeshes)
        {
            // Read before the component is destroyed, as the mesh can only be looked up by ID
            // afterwards.
            const int meshID = static_cast<TextMesh*>(textMesh)->GetMesh()->GetInstanceID();
            DestroySingleObject(textMesh);
            EXPECT_EQ(PPtr<Mesh>(meshID).operator Mesh*(), nullptr) << "the owned mesh goes with the component";
        }
        gGraphicsCaps = m_SavedCaps;
        RendererTest::TearDown();
    }

    // Every printable ASCII character a 10 x 10 pixel box advancing 10; line spacing 12; pixel scale 0.1.
    Font* NewBoxFont()
    {
        Font* font = Produce<Font>();
        SetUpBoxFont(*font);
        font->SetPixelScale(0.1f);
        return font;
    }

    // Expects an object without a text mesh, since the component is found again by class. The mesh
    // is not brought up to date here; callers run UpdateMesh once their settings are complete.
    TextMesh& AddTextMesh(GameObject& gameObject, Font* font, const char* text)
    {
        AddComponentWithScriptClass(gameObject, TextMesh::kClassID);
        auto* textMesh = static_cast<TextMesh*>(gameObject.FindComponentOfExactClass(TextMesh::kClassID));
        textMesh->SetFont(PPtr<Font>(font));
        textMesh->SetText(text);
        return *textMesh;
    }

    // Starts from the first vertex and not from zero, so a mesh away from the origin is not
    // stretched to include it. An empty mesh makes at(0) throw.
    static void Extent(Mesh& mesh, Vector3f& low, Vector3f& high)
    {
        const std::vector<Vector3f> vertices = mesh.GetVertices();
        low = high = vertices.at(0);
        for (const Vector3f& v : vertices)
        {
            low = Vector3f(std::min(low.x, v.x), std::min(low.y, v.y), std::min(low.z, v.z));
            high = Vector3f(std::max(high.x, v.x), std::max(high.y, v.y), std::max(high.z, v.z));
        }
    }

    GraphicsCaps m_SavedCaps;
    ScopedInstall<FontFrameSource> m_Frames{gFontFrameSource, &TextMeshFrame};
};

TEST_F(TextMeshTest, ThePixelScalePlacesTheAnchorAtTheOriginWithLinesRunningDown)
{
    Font* font = NewBoxFont();
    GameObject& gameObject = MakeGameObject({MeshRenderer::kClassID});
    TextMesh& textMesh = AddTextMesh(gameObject, font, "AAAAAAAAAA");
    struct Case
    {
        int anchor;
        float offsetZ;
        Vector3f low, high;      // of the vertices
        Vector3f centre;         // of the bounds
    } cases[] = {
        {0, 0.0f, {0.0f, -1.0f, 0.0f}, {10.0f, 0.0f, 0.0f}, {5.0f, -0.6f, 0.0f}},
        {4, 0.0f, {-5.0f, -0.4f, 0.0f}, {5.0f, 0.6f, 0.0f}, {0.0f, 0.0f, 0.0f}},
        {4, 0.5f, {-5.0f, -0.4f, 0.5f}, {5.0f, 0.6f, 0.5f}, {0.0f, 0.0f, 0.5f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.anchor);
        // One component goes through all the cases, so each update also has to replace the result
        // of the one before.
        textMesh.SetAnchor(int16_t(c.anchor));
        textMesh.SetOffsetZ(c.offsetZ);
        textMesh.UpdateMesh();
        Mesh* mesh = textMesh.GetMesh();
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->GetHideFlags(), kHideFlagsHideAndDontSave);
        Vector3f low, high;
        Extent(*mesh, low, high);
        // The implicit end of the text leaves an empty quad at the pen; the glyphs set the extent.
        EXPECT_NEAR(low.x, c.low.x, 1e-4f);
        EXPECT_NEAR(high.x, c.high.x, 1e-4f);
        EXPECT_NEAR(low.y, c.low.y, 1e-4f);
        EXPECT_NEAR(high.y, c.high.y, 1e-4f);
        EXPECT_NEAR(low.z, c.low.z, 1e-4f);
        EXPECT_NEAR(high.z, c.high.z, 1e-4f);
        const AABB& bounds = mesh->GetBounds();
        EXPECT_NEAR(bounds.m_Center.x, c.centre.x, 1e-4f);
        EXPECT_NEAR(bounds.m_Center.y, c.centre.y, 1e-4f);
        EXPECT_NEAR(bounds.m_Center.z, c.centre.z, 1e-4f);
        // Extents are half sizes: 10 / 2 across, and 1.2 / 2 = 0.6 down.
        EXPECT_NEAR(bounds.m_Extents.x, 5.0f, 1e-4f) << "100 pixels are 10 units wide";
        EXPECT_NEAR(bounds.m_Extents.y, 0.6f, 1e-4f);
        EXPECT_EQ(RendererOf(gameObject).GetSharedMeshReference(), PPtr<Mesh>(mesh));
    }
}

TEST_F(TextMeshTest, ARendererAddedLaterGetsTheMeshAndNoFontGivesAnEmptyMesh)
{
    Font* font = NewBoxFont();
    GameObject& gameObject = MakeGameObject({});
    TextMesh& textMesh = AddTextMesh(gameObject, font, "AB");
    textMesh.UpdateMesh();
    // Two characters and the end of the text, four vertices each.
    EXPECT_EQ(textMesh.GetMesh()->GetVertexCount(), 12u);
    AddComponentWithScriptClass(gameObject, MeshRenderer::kClassID);
    EXPECT_EQ(RendererOf(gameObject).GetSharedMeshReference(), PPtr<Mesh>(textMesh.GetMesh()))
        << "applied when the renderer was added";

    // Without a font not even the end of the text is laid out, so the mesh has 0 vertices, against
    // 4 for an empty text that has a font.
    textMesh.SetFont(PPtr<Font>());
    ASSERT_EQ(textMesh.GetFont(), nullptr) << "no built-in font here";
    textMesh.UpdateMesh();
    EXPECT_EQ(textMesh.GetMesh()->GetVertexCount(), 0u);

    textMesh.SetFont(PPtr<Font>(font));
    textMesh.SetText("");
    textMesh.UpdateMesh();
    EXPECT_EQ(textMesh.GetMesh()->GetVertexCount(), 4u) << "only the end of the text";
    EXPECT_EQ(textMesh.GetMesh()->GetTotalIndexCount(), 0u);
}

// Font texture rebuilds inside a layout: every text mesh ends with quads on its glyphs where the font's
// texture has them now.
TEST_F(TextMeshTest, ATextureRebuildDuringALayoutLeavesEveryTextMeshOnItsGlyphs)
{
    // Leaves the texture room to grow past its first size, but sets a known ceiling whatever the
    // device reports.
    gGraphicsCaps.maxTextureSize = 1024;
    gFlushes = 0;
    ScopedInstall<FontRebuildHook> flush{gFlushTextLayoutCache, &CountingFlush};
    TestFontPlatform platform{{}, {}};
    Font* font = Produce<Font>();
    font->ResetToDefaults();
    font->SetConvertCase(Font::kDynamicFont);
    font->SetFontSize(16);
    font->SetLineSpacing(19.0f);
    font->SetAscent(15.0f);
    font->SetFontData(ReadFontFile(DejaVuPath("DejaVuSans.ttf")));
    font->SetTexture(PPtr<Texture>(Produce<Texture2D>()));
    font->PostLoad(3);

    GameObject& first = MakeGameObject({MeshRenderer::kClassID});
    TextMesh& early = AddTextMesh(first, font, "early");
    // Laid out while the texture is still small. Its coordinates go out of date when the second
    // text makes the texture grow.
    early.UpdateMesh();
    // Holds the texture's area, width times height, so growth in either direction counts.
    const int widthBefore = font->GetTextureWidth() * font->GetTextureHeight();

    gTextMeshFrame = 2;
    // Far more than 256 x 256 holds at size 16.
    std::u16string units;
    RenderedGlyph glyph;
    // Takes up to 700 characters that have both an image and an advance, which leaves out blanks
    // and marks of no width. The range ends below the surrogates, so each character is one UTF-16
    // unit and the quads can be counted by units.
    for (char16_t c = 0x100; units.size() < 700 && c < 0x3000; ++c)
        if (font->RenderGlyph(c, 0, 0, glyph) && glyph.image != nullptr && glyph.advance != 0)
            units.push_back(c);
    std::string many;
    // SetText takes UTF-8, hence the conversion; the loop at the end turns the text back into
    // UTF-16.
    ASSERT_TRUE(unicode::Utf16ToUtf8(units, many, unicode::OnInvalid::kReplace));
    GameObject& second = MakeGameObject({MeshRenderer::kClassID});
    TextMesh& late = AddTextMesh(second, font, many.c_str());
    late.UpdateMesh();
    // Without a rebuild the comparisons below would prove nothing, so this has to hold first.
    ASSERT_GT(gFlushes, 0) << "the texture was rebuilt";
    EXPECT_GT(font->GetTextureWidth() * font->GetTextureHeight(), widthBefore);

    // The early mesh is not updated again by the test; if its coordinates match now, the rebuild
    // itself refreshed it.
    for (TextMesh* textMesh : {&early, &late})
    {
        const UTF16String text(textMesh->GetText().c_str());
        Mesh& mesh = *textMesh->GetMesh();
        ASSERT_EQ(mesh.GetVertexCount(), size_t(text.length) * 4 + 4);
        const VertexData& data = mesh.GetVertexData();
        ASSERT_TRUE(data.HasChannel(kChannelTexCoord0));
        auto uvs = data.MakeStrideIterator<Vector2f>(kChannelTexCoord0);
        for (size_t n = 0; n < size_t(text.length); ++n)
        {
            Rectf vert, uv;
            bool flipped = false;
            // Asks the font where the glyph is now, with the size and style of 0 that the text
            // meshes were left with.
            ASSERT_TRUE(font->GetCharacterInfo(text.text[n], 0, 0, vert, uv, flipped)) << int(text.text[n]);
            // Corner 3 of a quad carries the x and y of the glyph's texture rectangle, so it can
            // be compared without adding width or height.
            const Vector2f corner3 = uvs[n * 4 + 3];
            EXPECT_FLOAT_EQ(corner3.x, uv.x) << n;
            EXPECT_FLOAT_EQ(corner3.y, uv.y) << n;
        }
    }
}
} // namespace

namespace
{
// Shares the text mesh fixture for its recording device and its frame number.
TEST_F(TextMeshTest, AGeneratorDrawsItsVerticesAndIndicesFromTheDynamicBufferAndCountsAsUsed)
{
    Font* font = NewBoxFont();
    TextMeshGenerator* generator = TextMeshGenerator::Get(UTF16String("AB"), font, 0, 0, false, false, 0xFF0000FFu, 0,
                                                          0.0f, 4.0f, 1.0f, 0);
    ASSERT_NE(generator, nullptr);
    // Moved on after the generator was made, so a last used frame of 9 can only come from the
    // drawing.
    gTextMeshFrame = 9;
    // Forgets earlier calls, so that what is found below was recorded by DrawMesh.
    device.Reset();
    ChannelAssignments channels;
    channels.Bind(kChannelVertex, kVertexCompVertex);
    channels.Bind(kChannelColor, kVertexCompColor);
    channels.Bind(kChannelTexCoord0, kVertexCompTexCoord0);
    generator->DrawMesh(channels);
    bool drawn = false;
    for (const RecordingGfxDevice::Call& call : device.GetCalls())
        drawn = drawn || call.name == "DynamicVBO.DrawChunk";
    EXPECT_TRUE(drawn);
    // Two glyphs of 6 indices; the quad for the end of the text has vertices but no indices.
    EXPECT_EQ(device.GetChunkIndices().size(), 12u);
    // A vertex is position 12, colour 4 and texture coordinates 8 bytes.
    ASSERT_EQ(device.GetChunkVertices().size(), 12u * 24) << "three quads of 24-byte vertices";
    float x1;
    uint32_t color;
    // Byte 24 starts vertex 1, whose first float is x; byte 12 is the colour of vertex 0, right
    // after its position. The bytes are copied out because the recorded data is a plain byte
    // array.
    std::memcpy(&x1, device.GetChunkVertices().data() + 24, sizeof(float));
    std::memcpy(&color, device.GetChunkVertices().data() + 12, sizeof(uint32_t));
    EXPECT_FLOAT_EQ(x1, 10.0f) << "corner 1 of the first glyph";
    EXPECT_EQ(color, 0xFF0000FFu);
    EXPECT_EQ(generator->GetLastUsedFrame(), 9);
}
} // namespace
