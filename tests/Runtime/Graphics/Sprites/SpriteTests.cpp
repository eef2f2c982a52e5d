/*
 * Checks how a Sprite turns a texture, rectangle, pivot and mesh type into its render data, and
 * how that data is queried, stored and shared with users. The fixture draws discs of known size
 * into textures, then NewSprite runs Initialize followed by PostLoad, after which vertices,
 * indices and texture coordinates can be compared with hand-computed pixel positions. Tight meshes
 * are also compared with a direct SpriteOutlineGenerator run over the same pixels. Other cases
 * cover unreadable pixels, writing and reading back, the type tree, and the notifications and
 * fence wait at destruction. Console captures tell silent fallbacks from reported ones.
 */
#include "tests/Runtime/Graphics/Textures/TextureTestSupport.h"

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Graphics/Device/ChannelAssignments.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Graphics/Sprites/SpriteOutlineGenerator.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Serialize/ObjectStateCopy.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"
#include "tests/support/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace
{
// Builds on the texture fixture, whose Produce and device the helpers below rely on. Both helpers
// use EXPECT or no check at all, since ASSERT cannot be used in a function that returns a value.
class SpriteTest : public TextureTest
{
protected:
    void SetUp() override
    {
        TextureTest::SetUp();
        Sprite::RegisterClass();
        InitializeEngineClasses();
    }

    // An RGBA32 texture whose pixels inside the disc (centre, radius) are opaque.
    Texture2D* DiscTexture(int width, int height, float cx, float cy, float radius)
    {
        Texture2D* texture = Produce<Texture2D>();
        EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1));
        uint8_t* pixels = texture->GetImageData();
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                // Distances are taken from pixel centres. With an integer centre, dx and dy are
                // therefore at least 0.5 in size, so radius 0 makes no pixel opaque (0.5 > 0).
                // Radius 100 on a 64 x 32 texture centred at (32, 16) makes every pixel opaque, as
                // the farthest centre gives 31.5² + 15.5² = 1232.5, below 10000.
                const float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
                uint8_t* p = pixels + (y * width + x) * 4;
                // The colour is the same inside and outside the disc, so alpha is the one thing
                // that can shape an outline.
                p[0] = p[1] = p[2] = 200;
                p[3] = dx * dx + dy * dy <= radius * radius ? 255 : 0;
            }
        return texture;
    }

    // Returns a sprite ready for its render data to be read. PostLoad has to follow Initialize,
    // because tests compare texture coordinates straight away and expect AreUVsDirty to be false.
    Sprite* NewSprite(Texture2D* texture, Rectf rect, Vector2f pivot, SpriteMeshType type,
                      Vector4f border = Vector4f(), float ppu = 100.0f)
    {
        Sprite* sprite = Produce<Sprite>();
        sprite->Initialize(texture, rect, pivot, 0, type, border, ppu);
        sprite->PostLoad(4);
        return sprite;
    }
};

// Records the fences waited on.
struct FenceDevice : RecordingGfxDevice
{
    std::vector<uint32_t> waited;
    void WaitOnCPUFence(uint32_t fence) override { waited.push_back(fence); }
};

// Counts notifications, so a test can tell a user that is still linked from one removed earlier.
struct RecordingUser : SpriteUser
{
    int changes = 0;
    void SpriteChanged(Sprite&) override { ++changes; }
};
} // namespace

TEST_F(SpriteTest, FullRectangleQuadFollowsThePivot)
{
    Texture2D* texture = DiscTexture(64, 32, 32, 16, 100);
    Sprite* sprite = NewSprite(texture, Rectf(0, 0, 64, 32), Vector2f(0, 0), kSpriteMeshTypeFullRect);
    // The offset is the pivot's distance from the rectangle's centre in pixels: (0 - 0.5) * 64 =
    // -32 and (0 - 0.5) * 32 = -16. A centred pivot gives (0, 0).
    EXPECT_EQ(sprite->GetOffset(), Vector2f(-32, -16));
    const SpriteRenderData& rd = sprite->GetRenderData();
    ASSERT_EQ(rd.vertices.size(), 4u);
    // Positions are measured from the pivot in units of 100 pixels, so a height of 32 becomes 0.32
    // and a width of 64 becomes 0.64. Vertex 0 is the top left corner and vertex 3 the bottom
    // right.
    EXPECT_FLOAT_EQ(rd.vertices[0].pos.x, 0.0f);
    EXPECT_FLOAT_EQ(rd.vertices[0].pos.y, 0.32f);
    EXPECT_FLOAT_EQ(rd.vertices[3].pos.x, 0.64f);
    EXPECT_FLOAT_EQ(rd.vertices[3].pos.y, 0.0f);
    // The two triangles share the edge between vertices 1 and 2. The order matters as well as the
    // set, since it fixes the winding.
    EXPECT_EQ(rd.indices, (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
    EXPECT_FALSE(rd.HasTightMesh());
    EXPECT_NE(rd.settingsRaw & SpriteRenderData::kUVTransformBit, 0u);
    // Texture coordinates: the quad's corners land on the rectangle's corners.
    EXPECT_FALSE(sprite->AreUVsDirty());
    EXPECT_FLOAT_EQ(rd.vertices[0].uv.x, 0.0f);
    EXPECT_FLOAT_EQ(rd.vertices[0].uv.y, 1.0f);
    EXPECT_FLOAT_EQ(rd.vertices[3].uv.x, 1.0f);
    EXPECT_FLOAT_EQ(rd.vertices[3].uv.y, 0.0f);

    Sprite* centred = NewSprite(texture, Rectf(8, 4, 16, 8), Vector2f(0.5f, 0.5f), kSpriteMeshTypeFullRect);
    EXPECT_EQ(centred->GetOffset(), Vector2f(0, 0));
    // The rectangle starts at (8, 4) and is 8 high, so its top left corner is at pixel (8, 4 + 8)
    // of a 64 x 32 texture.
    EXPECT_FLOAT_EQ(centred->GetRenderData().vertices[0].uv.x, 8.0f / 64.0f);
    EXPECT_FLOAT_EQ(centred->GetRenderData().vertices[0].uv.y, 12.0f / 32.0f);
    // The argument moves the centre of the box. The extents are half sizes: 16 / 100 / 2 = 0.08
    // and 8 / 100 / 2 = 0.04. The depth of 0.1 does not come from the rectangle.
    const AABB bounds = centred->GetBounds(Vector2f(1, 2));
    EXPECT_FLOAT_EQ(bounds.m_Center.x, 1.0f);
    EXPECT_FLOAT_EQ(bounds.m_Center.y, 2.0f);
    EXPECT_FLOAT_EQ(bounds.m_Extents.x, 0.08f);
    EXPECT_FLOAT_EQ(bounds.m_Extents.y, 0.04f);
    EXPECT_FLOAT_EQ(bounds.m_Extents.z, 0.1f);
}

TEST_F(SpriteTest, TightMeshFollowsTheOpaquePixels)
{
    Texture2D* texture = DiscTexture(64, 64, 32, 32, 20);
    Sprite* sprite = NewSprite(texture, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), kSpriteMeshTypeTight);
    const SpriteRenderData& rd = sprite->GetRenderData();
    ASSERT_TRUE(rd.HasTightMesh());
    ASSERT_GE(rd.indices.size(), 3u);
    EXPECT_EQ(rd.indices.size() % 3, 0u);
    for (uint16_t index : rd.indices)
        ASSERT_LT(index, rd.vertices.size());
    // Every vertex lies near the disc (radius 20 pixels = 0.2 units, plus growth and offset).
    for (const SpriteVertex& v : rd.vertices)
    {
        EXPECT_LE(std::fabs(v.pos.x), 0.25f);
        EXPECT_LE(std::fabs(v.pos.y), 0.25f);
        EXPECT_GE(v.uv.x, 0.0f);
        EXPECT_LE(v.uv.x, 1.0f);
    }
    // The texture rectangle is the outline's bounds, inside the sprite rectangle.
    EXPECT_GT(rd.textureRect.x, 0.0f);
    // The disc spans pixels 12 to 52 on both axes, which leaves room for growth and offset before
    // the outline reaches the 64 pixel edge.
    EXPECT_LT(rd.textureRect.width, 64.0f);
    // The sprite rectangle starts at (0, 0) here, so the offset within the sprite and the position
    // in the texture are the same numbers.
    EXPECT_EQ(rd.textureRectOffset, Vector2f(rd.textureRect.x, rd.textureRect.y));

    // The indices are the generator's triangulation reversed as a whole.
    Texture2D* again = DiscTexture(64, 64, 32, 32, 20);
    std::vector<ColorRGBA32> pixels(64 * 64);
    ASSERT_TRUE(again->GetPixels32(0, pixels.data()));
    SpriteOutlineGenerator generator;
    // These arguments have to match the ones the sprite uses for its own tight mesh; a different
    // tolerance, growth or detail could change the triangulation and fail the comparison below.
    generator.Generate(reinterpret_cast<const uint8_t*>(pixels.data()), 64, 64, 0, true, 1, 1, -1.0f, 1.0f);
    std::vector<Vector2f> vertices;
    std::vector<uint32_t> indices;
    generator.Triangulate(vertices, indices);
    // The sizes must be asserted first, because the three-iterator std::equal below takes its
    // length from the first range alone.
    ASSERT_EQ(indices.size(), rd.indices.size());
    // Reversing the whole list flips the winding of each triangle and also the order of the
    // triangles: 0 1 2 3 4 5 becomes 5 4 3 2 1 0.
    EXPECT_TRUE(std::equal(indices.rbegin(), indices.rend(), rd.indices.begin()));
}

TEST_F(SpriteTest, TightSpritesWithoutOpaqueOrReadablePixelsKeepAnEmptyMesh)
{
    // A CPU copy in a format without a software decoder: the pixels cannot be read.
    Texture2D* compressed = Produce<Texture2D>();
    ASSERT_TRUE(compressed->InitTexture(64, 64, kTexFormatATC_RGBA8, 0, 1));
    // The bytes are present, so this case fails at decoding and not for want of a CPU copy. A
    // texture without a CPU copy takes the other route, to the quad, in the next test.
    ASSERT_NE(compressed->GetImageData(), nullptr);
    struct Case
    {
        const char* name;
        Texture2D* texture;
        Rectf rect;
        Rectf textureRect;
    };
    // A readable but transparent texture keeps the full rectangle as its texture rectangle. The
    // other two keep the position with zero size. The last rectangle covers x from -40 to -4, so
    // it shares no pixel with the texture, and its height becomes 0 too although the rows overlap.
    const Case cases[] = {
        {"fully transparent", DiscTexture(64, 64, 32, 32, 0), Rectf(0, 0, 64, 64), Rectf(0, 0, 64, 64)},
        {"unreadable", compressed, Rectf(8, 4, 48, 40), Rectf(8, 4, 0, 0)},
        {"left of the texture", DiscTexture(64, 64, 32, 32, 20), Rectf(-40, 0, 36, 64), Rectf(-40, 0, 0, 0)},
    };
    for (const Case& c : cases)
    {
        // The capture starts before the sprite is made, because the mesh is built and the message
        // reported inside NewSprite. A fresh one for each case keeps an earlier report from
        // counting again.
        ConsoleCapture console;
        Sprite* sprite = NewSprite(c.texture, c.rect, Vector2f(0.5f, 0.5f), kSpriteMeshTypeTight);
        const SpriteRenderData& rd = sprite->GetRenderData();
        EXPECT_TRUE(rd.HasTightMesh()) << c.name;
        EXPECT_TRUE(rd.vertices.empty()) << c.name;
        EXPECT_TRUE(rd.indices.empty()) << c.name;
        EXPECT_EQ(std::vector<float>({rd.textureRect.x, rd.textureRect.y, rd.textureRect.width, rd.textureRect.height}),
                  std::vector<float>({c.textureRect.x, c.textureRect.y, c.textureRect.width, c.textureRect.height}))
            << c.name;
        // Comparing with a bool checks both directions: the unreadable texture must report, the
        // other two must not.
        EXPECT_EQ(console.HasReport("Sprite outline generation failed - could not read texture pixel data. Did you "
                                    "forget to make the texture readable?"),
                  c.texture == compressed)
            << c.name;
    }
}

TEST_F(SpriteTest, SmallOrTexturelessRectanglesGetTheQuad)
{
    Texture2D* texture = DiscTexture(64, 64, 32, 32, 20);
    struct Case
    {
        const char* name;
        Texture2D* texture;
        Rectf rect;
    };
    // Width alone is enough to get the quad, as the height of 64 is ample. The 36 pixel wide
    // rectangle in the previous test still counts as tight, so the limit on width lies above 31
    // and no higher than 36.
    const Case cases[] = {
        {"31 pixels wide", texture, Rectf(0, 0, 31, 64)},
        {"no texture", nullptr, Rectf(0, 0, 64, 64)},
    };
    for (const Case& c : cases)
    {
        Sprite* sprite = NewSprite(c.texture, c.rect, Vector2f(0.5f, 0.5f), kSpriteMeshTypeTight);
        const SpriteRenderData& rd = sprite->GetRenderData();
        EXPECT_FALSE(rd.HasTightMesh()) << c.name;
        EXPECT_EQ(rd.vertices.size(), 4u) << c.name;
        EXPECT_EQ(rd.textureRect.width, c.rect.width) << c.name;
        EXPECT_EQ(rd.textureRect.x, c.rect.x) << c.name;
    }

    // Pixels dropped from the CPU: the quad as well, after the message.
    Texture2D* dropped = DiscTexture(64, 64, 32, 32, 20);
    // The second argument gives up the CPU copy, which the assertion below confirms before the
    // sprite is built.
    dropped->Apply(false, true);
    ASSERT_EQ(dropped->GetImageData(), nullptr);
    Sprite* sprite = NewSprite(dropped, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), kSpriteMeshTypeTight);
    EXPECT_FALSE(sprite->GetRenderData().HasTightMesh());
    std::vector<std::vector<Vector2f>> paths;
    ConsoleCapture console;
    // The capture began after the sprite was made, so the message found here comes from this call
    // and not from building the mesh.
    EXPECT_FALSE(sprite->GetOutlinePaths(200, true, paths, 0, 0.25f));
    EXPECT_TRUE(console.HasReport("Sprite outline generation failed - could not read texture pixel data. Did you "
                                  "forget to make the texture readable?"));
}

TEST_F(SpriteTest, OutlinePathsAreInLocalUnits)
{
    Texture2D* texture = DiscTexture(64, 64, 32, 32, 20);
    // The sprite has a full rectangle mesh, yet GetOutlinePaths still traces the pixels: the paths
    // do not depend on the mesh type.
    Sprite* sprite = NewSprite(texture, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), kSpriteMeshTypeFullRect,
                               Vector4f(), 10.0f);
    std::vector<std::vector<Vector2f>> paths;
    ASSERT_TRUE(sprite->GetOutlinePaths(200, true, paths, -1, 0.25f));
    ASSERT_EQ(paths.size(), 1u);
    ASSERT_GE(paths[0].size(), 3u);
    for (const Vector2f& p : paths[0])
    {
        // The centred pivot puts the origin at the disc's centre. At 10 pixels per unit the radius
        // of 20 pixels is 2.0 units, and the limits of 1.5 and 3.2 leave room for simplification
        // to move points either way.
        const float radius = std::sqrt(p.x * p.x + p.y * p.y);
        EXPECT_GT(radius, 1.5f);
        EXPECT_LT(radius, 3.2f);
    }
}

TEST_F(SpriteTest, OutlinesOfACompressedTextureSmallerThanABlock)
{
    // A 2 x 2 DXT1 texture decodes as a whole 4 x 4 block; the outline reads only its 2 x 2 pixels.
    Texture2D* texture = Produce<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(2, 2, kTexFormatDXT1, 0, 1));
    // A DXT1 block takes 8 bytes for 4 x 4 pixels, and storage comes in whole blocks, so even a 2
    // x 2 texture holds all 8 bytes copied here.
    const uint8_t white[8] = {0xFF, 0xFF, 0x00, 0x00, 0, 0, 0, 0};
    std::memcpy(texture->GetImageData(), white, 8);
    Sprite* sprite = NewSprite(texture, Rectf(0, 0, 2, 2), Vector2f(0.5f, 0.5f), kSpriteMeshTypeFullRect);
    std::vector<std::vector<Vector2f>> paths;
    EXPECT_TRUE(sprite->GetOutlinePaths(0, true, paths, 1, 1.0f));
    EXPECT_EQ(paths.size(), 1u);
}

TEST_F(SpriteTest, UVRectanglesPaddingAndChannels)
{
    Sprite* untextured = NewSprite(nullptr, Rectf(0, 0, 10, 10), Vector2f(0.5f, 0.5f), kSpriteMeshTypeFullRect);
    // Without a texture there is no size to divide by, so both rectangles fall back to the full 0
    // to 1 range.
    EXPECT_EQ(untextured->GetOuterUV(), Vector4f(0, 0, 1, 1));
    EXPECT_EQ(untextured->GetInnerUV(), Vector4f(0, 0, 1, 1));

    Texture2D* texture = DiscTexture(64, 64, 32, 32, 20);
    Sprite* whole = NewSprite(texture, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), kSpriteMeshTypeFullRect);
    EXPECT_EQ(whole->GetOuterUV(), Vector4f(0, 0, 1, 1));

    Sprite* sliced = NewSprite(texture, Rectf(16, 8, 32, 16), Vector2f(0.5f, 0.5f), kSpriteMeshTypeFullRect,
                               Vector4f(4, 6, 8, 2));
    // The values are left, bottom, right, top: 16 / 64, 8 / 64, (16 + 32) / 64 and (8 + 16) / 64.
    EXPECT_EQ(sliced->GetOuterUV(), Vector4f(0.25f, 0.125f, 0.75f, 0.375f));
    // The border of 4, 6, 8, 2 is taken off the left, bottom, right and top: 16 + 4 = 20, 8 + 6 =
    // 14, 48 - 8 = 40, 24 - 2 = 22.
    EXPECT_EQ(sliced->GetInnerUV(), Vector4f(20.0f / 64, 14.0f / 64, 40.0f / 64, 22.0f / 64));
    EXPECT_EQ(sliced->GetPadding(), Vector4f(0, 0, 0, 0));

    ChannelAssignments channels;
    // The mask makes this a minimum: the three bits must be set, and other channels may be
    // requested too.
    EXPECT_EQ(sliced->GetRequiredChannels(channels) & 0x0D, 0x0Du);
}

TEST_F(SpriteTest, TextureRectQueriesOfATightlyPackedSpriteReportAndAnswer)
{
    Sprite* sprite = NewSprite(nullptr, Rectf(2, 3, 10, 10), Vector2f(0.5f, 0.5f), kSpriteMeshTypeFullRect);
    {
        ConsoleCapture console;
        EXPECT_EQ(sprite->GetTextureRect().x, 2.0f);
        EXPECT_TRUE(console.Reports().empty());
    }
    // The flag is set straight in the render data, with |= so that the other settings stay. The
    // earlier scope showed that the same query is silent without it.
    sprite->GetRenderData().settingsRaw |= SpriteRenderData::kPackingModeTight;
    ConsoleCapture console;
    EXPECT_EQ(sprite->GetTextureRect().y, 3.0f);
    EXPECT_EQ(sprite->GetTextureRectOffset(), Vector2f(0, 0));
    EXPECT_TRUE(console.HasReport("Sprite is not rectangle-packed. TextureRect is invalid."));
    EXPECT_TRUE(console.HasReport("Sprite is not rectangle-packed. TextureRectOffset is invalid."));
}

TEST_F(SpriteTest, StoredFormRoundTripsAndRefusesIndicesPastTheVertices)
{
    Texture2D* texture = DiscTexture(64, 64, 32, 32, 20);
    // The pivot is off centre and the four border values differ, so swapped or dropped components
    // would show after reading back.
    Sprite* sprite = NewSprite(texture, Rectf(0, 0, 64, 64), Vector2f(0.25f, 0.75f), kSpriteMeshTypeTight,
                               Vector4f(1, 2, 3, 4), 50.0f);
    sprite->SetName("leaf");
    DynamicArray<uint8_t> buffer(kMemTempAlloc);
    WriteObjectToMemory(*sprite, buffer, 0);
    Sprite* copy = Produce<Sprite>();
    ReadObjectFromMemory(*copy, buffer, 0);
    copy->PostLoad(0);
    EXPECT_STREQ(copy->GetName(), "leaf");
    EXPECT_EQ(copy->GetOffset(), sprite->GetOffset());
    EXPECT_EQ(copy->GetBorder(), Vector4f(1, 2, 3, 4));
    EXPECT_EQ(copy->GetPixelsToUnits(), 50.0f);
    const SpriteRenderData &a = sprite->GetRenderData(), &b = copy->GetRenderData();
    // Equal instance IDs show that the copy refers to the same texture and not to a duplicate.
    EXPECT_EQ(b.texture.GetInstanceID(), texture->GetInstanceID());
    EXPECT_EQ(b.indices, a.indices);
    ASSERT_EQ(b.vertices.size(), a.vertices.size());
    for (size_t i = 0; i < a.vertices.size(); ++i)
    {
        EXPECT_EQ(b.vertices[i].pos.x, a.vertices[i].pos.x);
        EXPECT_EQ(b.vertices[i].uv, a.vertices[i].uv) << "recomputed after loading";
    }
    EXPECT_EQ(b.settingsRaw, a.settingsRaw);
    EXPECT_EQ(b.uvTransform, a.uvTransform);

    // An index naming no vertex: the mesh is refused.
    sprite->GetRenderData().indices[1] = uint16_t(a.vertices.size());
    // The index just written equals the vertex count, the smallest value out of range, since valid
    // ones run from 0 to the count minus 1.
    DynamicArray<uint8_t> broken(kMemTempAlloc);
    WriteObjectToMemory(*sprite, broken, 0);
    Sprite* refused = Produce<Sprite>();
    // Capturing starts after the write, so the report must come from reading.
    ConsoleCapture console;
    ReadObjectFromMemory(*refused, broken, 0);
    EXPECT_TRUE(console.HasReport("Sprite mesh refused: an index names no vertex"));
    // Refusal empties both lists, so no vertices remain without their indices.
    EXPECT_TRUE(refused->GetRenderData().indices.empty());
    EXPECT_TRUE(refused->GetRenderData().vertices.empty());
}

TEST_F(SpriteTest, TypeTreeDescribesTheStoredFields)
{
    // The sprite is left without Initialize, as the tree is checked for names, types, flags and
    // versions, not for values.
    Sprite* sprite = Produce<Sprite>();
    TypeTree root;
    GenerateTypeTree(*sprite, root, 0);
    EXPECT_EQ(root.m_Type, "Sprite");
    struct Expected
    {
        const char* path;
        const char* type;
        // Expected state of the single bit 0x200000 in the meta flag; 0 means it must be clear. In
        // the table it is set for the Vector2f, Vector3f and Vector4f fields and clear for Rectf
        // and the rest.
        uint32_t vectorFlag;
        int version;
    };
    const Expected expected[] = {
        {"m_Rect", "Rectf", 0, 2},
        {"m_Offset", "Vector2f", 0x200000, 1},
        {"m_Border", "Vector4f", 0x200000, 1},
        {"m_PixelsToUnits", "float", 0, 1},
        {"m_Extrude", "unsigned int", 0, 1},
        {"m_RD.texture", "PPtr<Texture2D>", 0, 1},
        {"m_RD.vertices.Array.data", "SpriteVertex", 0, 2},
        {"m_RD.vertices.Array.data.pos", "Vector3f", 0x200000, 1},
        {"m_RD.indices.Array.data", "UInt16", 0, 1},
        {"m_RD.textureRect", "Rectf", 0, 2},
        {"m_RD.textureRectOffset", "Vector2f", 0x200000, 1},
        {"m_RD.settingsRaw", "unsigned int", 0, 1},
        {"m_RD.uvTransform", "Vector4f", 0x200000, 1},
    };
    for (const Expected& field : expected)
    {
        // Names the field in any failure below, since the checks are the same for each row.
        SCOPED_TRACE(field.path);
        const TypeTree* node = TypeTree::FindChildByPath(root, field.path);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->m_Type, field.type);
        EXPECT_EQ(node->m_MetaFlag & 0x200000, field.vectorFlag);
        EXPECT_EQ(node->m_Version, field.version);
    }
}

TEST_F(SpriteTest, UsersAreToldAndUnlinkedWhenTheSpriteGoes)
{
    Sprite* sprite = NewSprite(nullptr, Rectf(0, 0, 8, 8), Vector2f(0.5f, 0.5f), kSpriteMeshTypeFullRect);
    RecordingUser a, b, c;
    sprite->AddUser(a);
    sprite->AddUser(b);
    sprite->AddUser(c);
    // The first of three users is removed, which must leave the links of the other two intact. It
    // then misses both later notifications, hence its count of 0 at the end.
    sprite->RemoveUser(a);
    EXPECT_EQ(sprite->GetUserCount(), 2u);
    EXPECT_EQ(a.GetUsedSprite(), nullptr);
    sprite->NotifyUsers();
    EXPECT_EQ(b.changes, 1);
    EXPECT_EQ(c.changes, 1);

    sprite->SetPendingFence(7);
    FenceDevice fenceDevice;
    // Installed before the sprite is destroyed so that the wait is recorded. It is declared after
    // fenceDevice and so goes out of scope first, while the device still exists.
    ScopedGfxDevice install(&fenceDevice);
    DestroySingleObject(sprite);
    // Exactly one wait, on the pending fence 7: a missing, repeated or different wait would fail.
    EXPECT_EQ(fenceDevice.waited, std::vector<uint32_t>{7});
    // One change came from NotifyUsers and the second from the destruction, which also clears the
    // users' links. The sprite pointer is dangling from here on, so only the users are asked.
    EXPECT_EQ(b.changes, 2);
    EXPECT_EQ(c.changes, 2);
    EXPECT_EQ(b.GetUsedSprite(), nullptr);
    EXPECT_EQ(c.GetUsedSprite(), nullptr);
    EXPECT_EQ(a.changes, 0);
}

TEST_F(SpriteTest, MarkAllSpritesDirtyRecomputesTheirUVsOnTheNextPostLoad)
{
    Texture2D* texture = DiscTexture(64, 64, 32, 32, 20);
    Sprite* sprite = NewSprite(texture, Rectf(0, 0, 32, 32), Vector2f(0.5f, 0.5f), kSpriteMeshTypeFullRect);
    EXPECT_FALSE(sprite->AreUVsDirty());
    Sprite::MarkAllSpritesDirty();
    // Marking only sets the state; the coordinates are recomputed by the PostLoad that follows.
    EXPECT_TRUE(sprite->AreUVsDirty());
    sprite->PostLoad(0);
    EXPECT_FALSE(sprite->AreUVsDirty());
}
