/*
 * These tests send animation curves through the binary write and read transfers and through the
 * transfer that builds a type tree. Two helpers turn a curve into bytes and back through memory
 * caches, so each test can compare what was written with what was read. They pin down the
 * serialized size, the filtering of keys on read and the type names a curve is described with.
 */
#include "Runtime/Serialize/BinaryReadTransfer.h"
#include "Runtime/Serialize/BinaryWriteTransfer.h"
#include "Runtime/Serialize/CurveTransfer.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// Returns a copy of the bytes, because the buffer and its cacher end with this function. The copy
// is made after CompleteWriting, which trims the buffer from whole 256-byte blocks to what was
// written.
std::vector<uint8_t> WriteCurve(AnimationCurve& curve)
{
    DynamicArray<uint8_t> buffer;
    MemoryCacheWriter cacher(buffer);
    BinaryWriteTransfer transfer;
    transfer.Init(0).InitWrite(cacher);
    SerializedFloatCurve field{curve};
    transfer.Transfer(field, "curve");
    transfer.GetCachedWriter().CompleteWriting();
    return std::vector<uint8_t>(buffer.begin(), buffer.end());
}

// The reader starts at position 0, so the end position it returns is also the number of bytes
// consumed. A caller can compare it with the input size to see that nothing was left over.
uint64_t ReadCurve(AnimationCurve& curve, const std::vector<uint8_t>& bytes)
{
    DynamicArray<uint8_t> buffer;
    buffer.ResizeUninitialized(bytes.size());
    std::memcpy(buffer.Data(), bytes.data(), bytes.size());
    MemoryCacheReader cacher(buffer);
    BinaryReadTransfer transfer(0);
    transfer.GetCachedReader().InitRead(cacher, 0, buffer.Size());
    SerializedFloatCurve field{curve};
    transfer.Transfer(field, "curve");
    return transfer.GetCachedReader().End();
}
}

TEST(CurveTransferTest, RoundTripKeepsKeysAndWrapModes)
{
    AnimationCurve written;
    written.AddKey(Keyframe(0.0f, 1.0f, 0.5f, -0.5f));
    written.AddKey(Keyframe(0.25f, -2.0f, 3.0f, 4.0f));
    written.AddKey(Keyframe(1.0f, 7.0f, 0.0f, 1.5f));
    written.m_PreInfinity = 1;
    written.m_PostInfinity = 2;
    const std::vector<uint8_t> bytes = WriteCurve(written);
    // Key count, four floats per key, then both wrap modes.
    ASSERT_EQ(bytes.size(), 4u + 3u * 16u + 8u);

    AnimationCurve read;
    // The target starts with a key of its own, which reading must replace: the count afterwards is
    // 3, not 4.
    read.AddKey(Keyframe(0.5f, 99.0f, 0.0f, 0.0f));
    EXPECT_EQ(ReadCurve(read, bytes), bytes.size());
    ASSERT_EQ(read.GetKeyCount(), 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(read.GetKey(i).time, written.GetKey(i).time);
        EXPECT_EQ(read.GetKey(i).value, written.GetKey(i).value);
        EXPECT_EQ(read.GetKey(i).inSlope, written.GetKey(i).inSlope);
        EXPECT_EQ(read.GetKey(i).outSlope, written.GetKey(i).outSlope);
    }
    EXPECT_EQ(read.m_PreInfinity, 1);
    EXPECT_EQ(read.m_PostInfinity, 2);
    EXPECT_FLOAT_EQ(read.Evaluate(0.25f), -2.0f);
}

TEST(CurveTransferTest, KeysAtNoFiniteTimeAreDroppedOnRead)
{
    AnimationCurve written;
    // The keys go straight into m_Curve, so the written data holds all four, including those at
    // NaN and infinity. Reading keeps the two with finite times, in their order.
    written.m_Curve.push_back(Keyframe(0.0f, 1.0f, 0.0f, 0.0f));
    written.m_Curve.push_back(Keyframe(std::numeric_limits<float>::quiet_NaN(), 5.0f, 0.0f, 0.0f));
    written.m_Curve.push_back(Keyframe(std::numeric_limits<float>::infinity(), 6.0f, 0.0f, 0.0f));
    written.m_Curve.push_back(Keyframe(1.0f, 2.0f, 0.0f, 0.0f));
    AnimationCurve read;
    ReadCurve(read, WriteCurve(written));
    ASSERT_EQ(read.GetKeyCount(), 2);
    EXPECT_EQ(read.GetKey(0).value, 1.0f);
    EXPECT_EQ(read.GetKey(1).value, 2.0f);
}

TEST(CurveTransferTest, TypeTreeNamesTheCurveAndItsKeys)
{
    // An empty curve is enough, since the tree describes the layout of a key even when there are
    // none.
    AnimationCurve curve;
    SerializedFloatCurve field{curve};
    TypeTree root;
    TypeTreeTransfer transfer(root, 0, nullptr, 0);
    transfer.Transfer(field, "curve");
    EXPECT_EQ(root.m_Type, "AnimationCurve");
    EXPECT_EQ(root.m_Version, 2);
    ASSERT_EQ(root.m_Children.size(), 3u);
    const TypeTree* key = TypeTree::FindChildByPath(root, "m_Curve.Array.data");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->m_Type, "Keyframe");
    // The four children of a key match the four floats that the round trip counts as 16 bytes.
    ASSERT_EQ(key->m_Children.size(), 4u);
    EXPECT_EQ(TypeTree::FindChildByPath(root, "m_PreInfinity")->m_Type, "int");
    EXPECT_EQ(TypeTree::FindChildByPath(root, "m_PostInfinity")->m_Type, "int");
}
