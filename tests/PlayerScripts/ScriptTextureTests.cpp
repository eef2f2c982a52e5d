// Textures made and changed from managed code on the engine's own texture calls: sizes, whole-mip reads,
// and the refusals of sizes the engine cannot hold, which leave the managed object unbound or the
// texture as it was.

#include "Platform/Dorvan/Exceptions.h"
#include "Runtime/Graphics/GraphicsBindings.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Scripts/Engine/Diagnostics/StackTraceUtility.h"
#include "Scripts/Engine/Rendering/Drawables.h"
#include "tests/Scripts/Engine/Math/ManagedRaise.h"
#include "tests/support/ScriptingSceneTest.h"

#include <gtest/gtest.h>

namespace
{
namespace VE = VornaEngine;

class ScriptTextureTest : public ScriptingSceneTest
{
protected:
    void SetUp() override
    {
        ScriptingSceneTest::SetUp();
    }
    void RegisterFixtureClasses() override { RegisterTextureClasses(); }

    static VE::Texture2D* NewTexture(int32_t width, int32_t height)
    {
        auto* texture = dorvan::New<VE::Texture2D>();
        texture->Ctor(width, height);
        return texture;
    }
};

TEST_F(ScriptTextureTest, SizesAndWholeMipReadsOnTheEnginesTexture)
{
    VE::Texture2D* texture = NewTexture(16, 4);
    EXPECT_EQ(texture->get_width(), 16);
    EXPECT_EQ(texture->get_height(), 4);
    EXPECT_EQ(texture->GetPixels()->Length(), 64u);
    EXPECT_EQ(texture->GetPixels(3)->Length(), 2u);
    EXPECT_EQ(texture->GetPixels(4)->Length(), 1u);

    auto* colours = dorvan::NewArrayOf<VE::Color>(2);
    (*colours)[0] = VE::Color(1, 0, 0, 1);
    (*colours)[1] = VE::Color(0, 0, 1, 1);
    texture->SetPixels(colours, 3);
    dorvan::Array<VE::Color>* read = texture->GetPixels(3);
    ASSERT_EQ(read->Length(), 2u);
    EXPECT_EQ((*read)[1].b, 1.0f);
    EXPECT_EQ((*read)[1].r, 0.0f);
}

TEST_F(ScriptTextureTest, SizesTheEngineCannotHoldAreRefused)
{
    struct Case
    {
        const char* name;
        int32_t width, height;
    };
    const Case creations[] = {{"a side above the cap", 10001, 4}, {"a negative side", 4, -1}};
    for (const Case& c : creations)
    {
        auto* texture = dorvan::New<VE::Texture2D>();
        EXPECT_TRUE(mathtest::Raises<VE::VornaException>([&] { texture->Ctor(c.width, c.height); },
                                                        "Failed to create texture because of invalid parameters."))
            << c.name;
        // The managed object stays without an engine texture.
        EXPECT_TRUE(mathtest::Raises<dorvan::NullReferenceException>([&] { texture->get_width(); })) << c.name;
        EXPECT_TRUE(mathtest::Raises<dorvan::NullReferenceException>([&] { texture->Apply(); })) << c.name;
    }

    VE::Texture2D* texture = NewTexture(16, 4);
    const Case resizes[] = {{"negative width", -1, 4}, {"negative height", 4, -2}, {"oversized", 4, 10001}};
    for (const Case& c : resizes)
    {
        EXPECT_FALSE(texture->Resize(c.width, c.height)) << c.name;
        EXPECT_EQ(texture->get_width(), 16) << c.name;
        EXPECT_EQ(texture->get_height(), 4) << c.name;
    }
    EXPECT_TRUE(texture->Resize(8, 2));
    EXPECT_EQ(texture->get_width(), 8);

    // A block of more pixels than the texture raises before any array is made; a small block past a
    // level's edge gives its array of width x height colours, left to the texture's own checks.
    EXPECT_TRUE(mathtest::Raises<dorvan::ArgumentException>([&] { texture->GetPixels(0, 0, 100000, 100000, 0); }));
    dorvan::Array<VE::Color>* block = nullptr;
    EXPECT_FALSE(mathtest::Raises<dorvan::ArgumentException>([&] { block = texture->GetPixels(0, 0, 2, 2, 3); }));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->Length(), 4u);

    // Made unreadable, the pixel calls refuse with the texture's name.
    texture->Apply(true, true);
    EXPECT_TRUE(mathtest::Raises<VE::VornaException>([&] { texture->SetPixel(0, 0, VE::Color(1, 1, 1, 1)); }));
}
}  // namespace
