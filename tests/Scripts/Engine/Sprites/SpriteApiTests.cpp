// The managed sprite API passes its arguments to the engine's calls as the engine expects them (the fixed
// arguments of Create included) and hands back what the engine fills in. The engine side is replaced here
// by recording calls; the engine's own implementations have their tests with the graphics library.

#include "Platform/Dorvan/DorvanApi.h"
#include "Platform/Dorvan/Runtime.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Scripts/Engine/Sprites/Sprite.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{
using namespace VornaEngine;

// What the fakes last received. The sprite field is shared by the rectangle, offset, outer UV and
// SetSprite fakes, so it names the latest of those calls and has to be checked before the next
// one.
struct Recorded
{
    void* texture = nullptr;
    Rect rect;
    Vector2 pivot;
    float pixelsPerUnit = 0;
    // 99 here and -1 for the mesh type differ from the 0 and 1 that Create is expected to pass, so
    // a fake that was not reached cannot look like a match.
    uint32_t extrude = 99;
    int32_t meshType = -1;
    Vector4 border;
    void* sprite = nullptr;
    Color color;
};

// One record serves the whole file; SetUp assigns a fresh one before each test.
Recorded& Calls()
{
    static Recorded recorded;
    return recorded;
}

// The rectangle, pivot and border come by pointer and are copied, so the record does not depend on
// how long the caller's storage lives.
Sprite* FakeCreate(Texture2D* texture, const Rect* rect, const Vector2* pivot, float ppu, uint32_t extrude,
                   int32_t meshType, const Vector4* border)
{
    Recorded& r = Calls();
    r.texture = texture;
    r.rect = *rect;
    r.pivot = *pivot;
    r.pixelsPerUnit = ppu;
    r.extrude = extrude;
    r.meshType = meshType;
    r.border = *border;
    // A null texture yields a null sprite, which lets the test see both results come through
    // Create.
    return texture != nullptr ? dorvan::New<Sprite>() : nullptr;
}

void FakeGetRect(Sprite* self, Rect* rect)
{
    Calls().sprite = self;
    *rect = Rect(1, 2, 3, 4);
}

float FakePixelsPerUnit(Sprite*)
{
    return 100.0f;
}

void FakeGetBorder(Sprite*, Vector4* border)
{
    *border = Vector4(4, 6, 8, 10);
}

void FakeGetOffset(Sprite* sprite, Vector2* offset)
{
    Calls().sprite = sprite;
    *offset = Vector2(5, 7);
}

// Unlike the rectangle, border and offset fakes, this one returns its vector by value and has no
// output pointer.
Vector4 FakeOuterUV(Sprite* sprite)
{
    Calls().sprite = sprite;
    return Vector4(0, 0, 1, 1);
}

void FakeMinSize(Sprite*, Vector2* size)
{
    *size = Vector2(12, 16);
}

// The stored colour is what FakeGetColor hands out, so the pair forms a round trip through the
// managed setter and getter.
void FakeSetColor(SpriteRenderer*, const Color* color)
{
    Calls().color = *color;
}

void FakeGetColor(SpriteRenderer*, Color* color)
{
    *color = Calls().color;
}

void SetSprite(SpriteRenderer*, Sprite* sprite)
{
    Calls().sprite = sprite;
}

class SpriteApiTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Replaces the engine's implementations (or stand-ins) for this suite.
        const InternalCallBinding calls[] = {
            {"VornaEngine.Sprite::INTERNAL_CALL_Create", reinterpret_cast<const void*>(&FakeCreate)},
            {"VornaEngine.Sprite::INTERNAL_get_rect", reinterpret_cast<const void*>(&FakeGetRect)},
            {"VornaEngine.Sprite::get_pixelsPerUnit", reinterpret_cast<const void*>(&FakePixelsPerUnit)},
            {"VornaEngine.Sprite::INTERNAL_get_border", reinterpret_cast<const void*>(&FakeGetBorder)},
            {"VornaEngine.Sprite::Internal_GetTextureRectOffset", reinterpret_cast<const void*>(&FakeGetOffset)},
            {"VornaEngine.Sprites.DataUtility::GetOuterUV", reinterpret_cast<const void*>(&FakeOuterUV)},
            {"VornaEngine.Sprites.DataUtility::Internal_GetMinSize", reinterpret_cast<const void*>(&FakeMinSize)},
            {"VornaEngine.SpriteRenderer::INTERNAL_set_color", reinterpret_cast<const void*>(&FakeSetColor)},
            {"VornaEngine.SpriteRenderer::INTERNAL_get_color", reinterpret_cast<const void*>(&FakeGetColor)},
            {"VornaEngine.SpriteRenderer::SetSprite_INTERNAL", reinterpret_cast<const void*>(&SetSprite)},
        };
        RegisterInternalCalls(calls);
        // Reset after registering, so that every test begins with the sentinel values.
        Calls() = Recorded();
    }
};
}  // namespace

TEST_F(SpriteApiTest, CreatePassesTheFixedArguments)
{
    Texture2D* texture = dorvan::New<Texture2D>();
    Sprite* sprite = Sprite::Create(texture, Rect(0, 0, 64, 32), Vector2(0.5f, 0.25f));
    EXPECT_NE(sprite, nullptr);
    // This is a reference to the live record, so the checks have to come before the second Create
    // at the end, which overwrites it.
    const Recorded& r = Calls();
    EXPECT_EQ(r.texture, texture);
    EXPECT_EQ(r.rect, Rect(0, 0, 64, 32));
    EXPECT_EQ(r.pivot, Vector2(0.5f, 0.25f));
    EXPECT_EQ(r.pixelsPerUnit, 100.0f);
    EXPECT_EQ(r.extrude, 0u);
    EXPECT_EQ(r.meshType, 1);
    EXPECT_EQ(r.border, Vector4(0, 0, 0, 0));
    EXPECT_EQ(Sprite::Create(nullptr, Rect(0, 0, 1, 1), Vector2(0, 0)), nullptr);
}

TEST_F(SpriteApiTest, QueriesReturnWhatTheEngineFills)
{
    Sprite* sprite = dorvan::New<Sprite>();
    EXPECT_EQ(sprite->get_rect(), Rect(1, 2, 3, 4));
    // Checked right after get_rect, because the offset and outer UV queries below write the same
    // field.
    EXPECT_EQ(Calls().sprite, sprite);
    EXPECT_EQ(sprite->get_pixelsPerUnit(), 100.0f);
    EXPECT_EQ(sprite->get_border(), Vector4(4, 6, 8, 10));
    EXPECT_EQ(sprite->get_textureRectOffset(), Vector2(5, 7));
    EXPECT_EQ(Sprites::DataUtility::GetOuterUV(sprite), Vector4(0, 0, 1, 1));
    EXPECT_EQ(Sprites::DataUtility::GetMinSize(sprite), Vector2(12, 16));
}

// The colour is only copied on its way to the fake and back, so exact float comparison holds.
TEST_F(SpriteApiTest, RendererColourAndSprite)
{
    SpriteRenderer* renderer = dorvan::New<SpriteRenderer>();
    renderer->set_color(Color(0.1f, 0.2f, 0.3f, 0.4f));
    const Color color = renderer->get_color();
    EXPECT_EQ(color.r, 0.1f);
    EXPECT_EQ(color.g, 0.2f);
    EXPECT_EQ(color.b, 0.3f);
    EXPECT_EQ(color.a, 0.4f);
    Sprite* sprite = dorvan::New<Sprite>();
    renderer->set_sprite(sprite);
    EXPECT_EQ(Calls().sprite, sprite);
}
