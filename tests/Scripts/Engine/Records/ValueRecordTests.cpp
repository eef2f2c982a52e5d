/*
 * Exercises small value records shared with the engine: bone weights, the cache index entry,
 * camera devices and layer masks. The bone weight, camera and cache tests need no set-up, while
 * the layer mask tests run on a fixture that creates the tag and layer tables first. Expected
 * hashes and masks are worked out from bits, so a change in a shift or a layer number shows up
 * directly.
 */
#include "Scripts/Engine/Records/ValueRecords.h"

#include "Platform/Dorvan/DorvanApi.h"
#include "Runtime/Player/TagManager.h"
#include "tests/Scripts/Engine/Math/ManagedRaise.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/ObjectTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using VornaEngine::BoneWeight;
using VornaEngine::LayerMask;

// Sets only the first two weights and indices; the tests rely on the remaining fields being zero.
BoneWeight Weight(float w0)
{
    BoneWeight weight;
    weight.weight0 = w0;
    weight.weight1 = 0.25f;
    weight.boneIndex0 = 3;
    weight.boneIndex1 = 7;
    return weight;
}

TEST(BoneWeightTest, ApproximateEqualityDiffersFromObjectEquality)
{
    const BoneWeight a = Weight(0.5f);
    // About 0.000001 away from a: near enough for the operator, yet a different float for Equals.
    const BoneWeight near = Weight(0.500001f);
    EXPECT_TRUE(a == near);
    EXPECT_FALSE(a.Equals(dorvan::BoxValue(near))) << "equal as objects only when exactly equal";
    EXPECT_TRUE(a.Equals(dorvan::BoxValue(Weight(0.5f))));
    EXPECT_FALSE(a.Equals(nullptr));
    EXPECT_FALSE(a.Equals(dorvan::NewStringUtf8("bone")));
    // Weights match exactly and only the fourth index differs, so the indices must take part in
    // both comparisons.
    BoneWeight otherBone = Weight(0.5f);
    otherBone.boneIndex3 = 1;
    EXPECT_TRUE(a != otherBone);
    EXPECT_FALSE(a.Equals(dorvan::BoxValue(otherBone)));

    // h(i0) ^ h(i1)<<2 ^ h(i2)>>2 ^ h(i3)>>1 ^ h(w0)<<5 ^ h(w1)<<4 ^ h(w2)>>4 ^ h(w3)>>3
    const int32_t expected = 3 ^ (7 << 2) ^ static_cast<int32_t>(0x3F000000u << 5) ^ static_cast<int32_t>(0x3E800000u << 4);
    // The index part is 3 ^ 28 = 31. The weight shifts overflow to 0xE0000000 and 0xE8000000,
    // whose xor is 0x08000000, so the hash is 0x0800001F.
    EXPECT_EQ(a.GetHashCode(), expected);
    // Every other field is zero, so one term is left: 0xBF800000 >> 4 gives 0xFBF80000 with the
    // sign kept.
    BoneWeight negative;
    negative.weight2 = -1.0f;  // bit pattern 0xBF800000: the right shift keeps the sign
    EXPECT_EQ(negative.GetHashCode(), static_cast<int32_t>(0xBF800000u) >> 4);
}

// The engine looks the download cache's index entry up by name in its assembly when it starts.
TEST(CacheIndexTest, TheEngineAssemblyHoldsTheRecordWithItsThreeFields)
{
    // BoneWeight serves only to reach the assembly image that is searched.
    DorvanClass* klass = dorvan_class_from_name(dorvan_class_get_image(BoneWeight::StaticClass()), "VornaEngine",
                                                "CacheIndex");
    ASSERT_NE(klass, nullptr);
    EXPECT_TRUE(dorvan_class_is_valuetype(klass));
    for (const char* field : {"name", "bytesUsed", "expires"})
        EXPECT_NE(dorvan_class_get_field_from_name(klass, field), nullptr) << field;
}

TEST(WebCamDeviceTest, FrontFacingIsBitZeroAndTheNativeFormCopiesTheName)
{
    VornaEngine::WebCamDevice device;
    device.m_Name = dorvan::NewStringUtf8("Front camera");
    // 3 has bits zero and one set, while 2 keeps only bit one, so the second check shows that the
    // other bit is ignored.
    device.m_Flags = 3;
    EXPECT_TRUE(device.isFrontFacing());
    device.m_Flags = 2;
    EXPECT_FALSE(device.isFrontFacing());
    VornaEngine::WebCamDeviceNative native = VornaEngine::WebCamDeviceNative::ToNative(device);
    EXPECT_STREQ(native.name, "Front camera");
    // Converted back before CleanUp, while the native name still exists.
    const VornaEngine::WebCamDevice back = VornaEngine::WebCamDeviceNative::FromNative(native);
    EXPECT_EQ(dorvan::ToUtf8(back.name()), "Front camera");
    EXPECT_EQ(back.m_Flags, 2);
    native.CleanUp();
    EXPECT_EQ(native.name, nullptr);
}

class LayerMaskTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        ObjectModelTest::SetUp();
        CreateTagAndLayerTables();
    }
    // Undoes SetUp in reverse: the tables go before the base fixture is torn down.
    void TearDown() override
    {
        DestroyTagAndLayerTables();
        ObjectModelTest::TearDown();
    }
};

// An empty list gives an array of length zero, not null; the mask test treats these as different
// cases.
dorvan::Array<dorvan::String*>* Names(std::initializer_list<const char*> names)
{
    auto* array = dorvan::NewArrayOf<dorvan::String*>(names.size());
    size_t i = 0;
    for (const char* name : names)
        (*array)[i++] = dorvan::NewStringUtf8(name);
    return array;
}

TEST_F(LayerMaskTest, MasksAreBuiltFromTheNamedLayers)
{
    TagManager::RegisterDefaultLayer(0, "Default");
    TagManager::RegisterDefaultLayer(9, "Crops");
    struct Case
    {
        std::initializer_list<const char*> names;
        int32_t mask;
    };
    // Each known name sets the bit of its layer: Crops and Default give 512 | 1 = 513, in whatever
    // order they are named. An unknown name adds no bit and raises nothing.
    const Case cases[] = {{{}, 0}, {{"Default"}, 1}, {{"Crops", "Default"}, (1 << 9) | 1}, {{"Nowhere"}, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(LayerMask::MaskFromLayerNames(Names(c.names)), c.mask);
    EXPECT_TRUE(mathtest::Raises<dorvan::NullReferenceException>([] { LayerMask::MaskFromLayerNames(nullptr); }));
    EXPECT_EQ(LayerMask::NameToLayer(dorvan::NewStringUtf8("Crops")), 9);
    EXPECT_EQ(dorvan::ToUtf8(LayerMask::LayerToName(9)), "Crops");
    // Has to exist before the call below so that its report is counted. Index 32 lies just past
    // the bits of a 32-bit mask.
    ConsoleCapture capture;
    EXPECT_EQ(dorvan::ToUtf8(LayerMask::LayerToName(32)), "");
    EXPECT_EQ(capture.CountReports("Layer index out of bounds"), 1);
    // Negative values pass through unchanged, since a mask is a bit pattern and not a count.
    EXPECT_EQ(static_cast<int32_t>(LayerMask::FromInt(-5)), -5);
}
}  // namespace
