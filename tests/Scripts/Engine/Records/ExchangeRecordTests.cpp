// Records that native code fills in place: the runtime's view of their layout matches the C++ one, and
// a score's two halves make its 64-bit value.

#include "Platform/Dorvan/Metadata.h"
#include "Scripts/Engine/Rendering/Drawables.h"
#include "Scripts/Engine/SocialPlatforms/SocialPlatformData.h"
#include "Scripts/Engine/UI/Canvas.h"

#include <gtest/gtest.h>

namespace
{
using VornaEngine::SocialPlatforms::GameCenter::GcScoreData;

TEST(ExchangeRecordTest, TheRuntimeSizesAndOffsetsAreTheNativeOnes)
{
    EXPECT_EQ(VornaEngine::UIVertex::StaticClass()->valueSize, 60u);
    EXPECT_EQ(GcScoreData::StaticClass()->valueSize, 48u);
    const dorvan::Field* rank = dorvan::FindField(GcScoreData::StaticClass(), "m_Rank");
    ASSERT_NE(rank, nullptr);
    EXPECT_EQ(rank->offset, static_cast<int32_t>(dorvan::kObjectHeaderSize + 40));
    EXPECT_TRUE(GcScoreData::StaticClass()->hasReferences) << "the collector scans the texts";
}

TEST(ExchangeRecordTest, AScoreValueIsTheHighHalfShiftedOverTheUnsignedLowHalf)
{
    struct Case
    {
        int64_t value;
    };
    for (const Case& c : {Case{3000000000LL}, Case{-1}, Case{0}, Case{(int64_t(5) << 32) + 7}, Case{INT64_MIN}})
    {
        GcScoreData score{};
        score.m_ValueLow = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(c.value)));
        score.m_ValueHigh = static_cast<int32_t>(static_cast<uint64_t>(c.value) >> 32);
        EXPECT_EQ(score.Value(), c.value);
    }
}
}  // namespace

namespace
{
TEST(GradientTest, OwnsItsNativeGradientFromConstructionUntilFinalisation)
{
    auto* gradient = dorvan::New<VornaEngine::Gradient>();
    gradient->Ctor();
    EXPECT_NE(gradient->m_Ptr, nullptr);
    gradient->Finalize();
    EXPECT_EQ(gradient->m_Ptr, nullptr);
    gradient->Finalize();  // a second release finds nothing to free
    EXPECT_EQ(VornaEngine::CharacterInfo::StaticClass()->valueSize, sizeof(VornaEngine::CharacterInfo));
}
}  // namespace
