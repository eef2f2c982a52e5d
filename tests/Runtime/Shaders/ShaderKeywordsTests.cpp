/*
 * Checks how keyword names become indices and how keyword sets hold those indices as bits of a
 * 64-bit mask. Names enter through ShaderKeywordMap::Create, which keeps the built-in ones at 0 to
 * 18 and gives a new name the next free index; FromNames builds a mask through the same map. The
 * map is shared static state, so its cases clean it before and after themselves, while the plain
 * set cases use indices and masks alone.
 */
#include "Runtime/Shaders/ShaderKeywords.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
    // Each case starts from a fresh map, as after the shader system's clean-up.
    class ShaderKeywordsTest : public ::testing::Test
    {
    protected:
        void SetUp() override { ShaderKeywordMap::Cleanup(); }
        void TearDown() override { ShaderKeywordMap::Cleanup(); }

        // Registers new names until the map holds 64.
        static void FillMap()
        {
            // This needs a map without custom names, because the first new name must land on 19.
            // The 45 names KEYWORD_19 to KEYWORD_63 then carry their own index.
            for (int i = kBuiltinShaderKeywordCount; i < kMaxShaderKeywords; ++i)
                ASSERT_EQ(ShaderKeywordMap::Create(("KEYWORD_" + std::to_string(i)).c_str()), i);
        }
    };
}

TEST_F(ShaderKeywordsTest, BuiltinKeywordsComeFirstInTheirFixedOrder)
{
    const char* const builtins[] = {
        "SPOT", "DIRECTIONAL", "DIRECTIONAL_COOKIE", "POINT", "POINT_COOKIE", "SHADOWS_OFF", "SHADOWS_DEPTH",
        "SHADOWS_SCREEN", "SHADOWS_CUBE", "SHADOWS_SOFT", "SHADOWS_SPLIT_SPHERES", "SHADOWS_NATIVE",
        "LIGHTMAP_OFF", "LIGHTMAP_ON", "DIRLIGHTMAP_OFF", "DIRLIGHTMAP_ON", "VERTEXLIGHT_ON", "SOFTPARTICLES_ON",
        "HDR_LIGHT_PREPASS_ON",
    };
    // Asking for a late built-in first registers all of them in order, not that one first.
    EXPECT_EQ(ShaderKeywordMap::Create("HDR_LIGHT_PREPASS_ON"), kKeywordHdrLightPrepassOn);
    for (int i = 0; i < kBuiltinShaderKeywordCount; ++i)
        EXPECT_EQ(ShaderKeywordMap::Create(builtins[i]), i) << builtins[i];
    EXPECT_EQ(ShaderKeywordMap::Create("ENABLE_LOD_FADE"), 19);
    EXPECT_EQ(ShaderKeywordMap::Create("spot"), 20) << "names are case-sensitive";
    EXPECT_EQ(ShaderKeywordMap::Create("ENABLE_LOD_FADE"), 19);
    EXPECT_EQ(ShaderKeywordMap::Create("NEXT"), 21) << "a known name is registered once";
}

TEST_F(ShaderKeywordsTest, AFullMapAnswers64AndTheKeywordStaysOutOfEverySet)
{
    FillMap();
    EXPECT_EQ(ShaderKeywordMap::Create("ONE_TOO_MANY"), 64);
    EXPECT_EQ(ShaderKeywordMap::Create("ONE_TOO_MANY"), 64);
    EXPECT_EQ(ShaderKeywordMap::Create("KEYWORD_63"), 63);
    // The refused name is tried alone first: if index 64 wrapped round to bit 0, SPOT would hide
    // that in the next check.
    EXPECT_TRUE(ShaderKeywordSet::FromNames({"ONE_TOO_MANY"}).IsEmpty());
    EXPECT_EQ(ShaderKeywordSet::FromNames({"ONE_TOO_MANY", "SPOT", "KEYWORD_63"}).GetMask(),
              (uint64_t(1) << 63) | 1u);
}

TEST_F(ShaderKeywordsTest, CleanupKeepsBuiltinIndicesAndRenumbersTheRest)
{
    ASSERT_EQ(ShaderKeywordMap::Create("FIRST"), 19);
    ASSERT_EQ(ShaderKeywordMap::Create("SECOND"), 20);
    ShaderKeywordMap::Cleanup();
    // New indices follow the order of requests, so SECOND moves from 20 to 19. An index or mask
    // kept from before the clean-up may therefore stand for another keyword afterwards.
    EXPECT_EQ(ShaderKeywordMap::Create("SECOND"), 19);
    EXPECT_EQ(ShaderKeywordMap::Create("SPOT"), 0);
    EXPECT_EQ(ShaderKeywordMap::Create("SHADOWS_NATIVE"), 11);
    EXPECT_EQ(ShaderKeywordMap::Create("FIRST"), 20);
}

TEST(ShaderKeywordSetTest, IndicesWithoutABitChangeNothing)
{
    ShaderKeywordSet set;
    set.Enable(0);
    set.Enable(63);
    for (int index : {-1, 64, 1000})
    {
        // Bits 0 and 63 are already set, so a Disable that wrapped 64 to 0 or -1 to 63 would show
        // in the mask.
        set.Enable(index);
        set.Disable(index);
        EXPECT_FALSE(set.IsEnabled(index)) << index;
    }
    EXPECT_EQ(set.GetMask(), (uint64_t(1) << 63) | 1u);
    set.Disable(63);
    EXPECT_TRUE(set.IsEnabled(0));
    EXPECT_FALSE(set.IsEnabled(63));
    EXPECT_EQ((set | ShaderKeywordSet(0x6)).GetMask(), 0x7u);
}

TEST(ShaderKeywordSetTest, TheLightTypeMaskCoversExactlyTheFiveLightKeywords)
{
    ShaderKeywordSet set(~uint64_t(0));
    set.SetMask(set.GetMask() & ~kLightTypeKeywordMask);
    // Indices 0 to 4 must be off and 5 to 63 on, which pins the light mask to 0x1F.
    for (int index = 0; index < kMaxShaderKeywords; ++index)
        EXPECT_EQ(set.IsEnabled(index), index > kKeywordPointCookie) << index;
    EXPECT_EQ(kKeywordPointCookie, 4);
}
