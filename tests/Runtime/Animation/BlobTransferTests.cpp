/*
 * Checks that a ValueArray behind an OffsetPtr survives being written to a byte buffer and read
 * back, and that a damaged count is refused. Write and Read drive the blob writer and reader over
 * an in-memory cache, and Fill gives the arrays their contents between two writes. The tests then
 * compare stream bytes, array contents and allocator block counts. Records and elements live in
 * the allocator passed in, so it has to outlive every Root that points into it.
 */
#include "Runtime/Animation/sorvik/BlobTransfer.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "tests/support/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace sorvik;

namespace
{
    struct Root
    {
        OffsetPtr<ValueArray> values;
    };

    // Root is taken by non-const reference because writing a null pointer fills it in from the
    // allocator.
    DynamicArray<uint8_t> Write(Root& root, memory::Allocator& allocator)
    {
        DynamicArray<uint8_t> buffer;
        MemoryCacheWriter cacher(buffer);
        BinaryWriteTransfer transfer;
        transfer.Init(0).InitWrite(cacher);
        BlobWriter writer(transfer, allocator);
        writer.Pointer(root.values, "values", 8);
        EXPECT_FALSE(writer.HasFailed());
        EXPECT_TRUE(transfer.GetCachedWriter().CompleteWriting());
        return buffer;
    }

    bool Read(DynamicArray<uint8_t>& buffer, Root& root, memory::Allocator& allocator)
    {
        MemoryCacheReader cacher(buffer);
        BinaryReadTransfer transfer;
        transfer.GetCachedReader().InitRead(cacher, 0, buffer.Size());
        BlobReader reader(transfer, allocator);
        reader.Pointer(root.values, "values", 8);
        transfer.GetCachedReader().End();
        return !reader.HasFailed();
    }

    // T is deduced from the array alone, since a braced list takes no part in deduction. The copy
    // goes through iterators because std::vector<bool> packs its elements and has no bool storage
    // to memcpy from.
    template<class T>
    void Fill(OffsetPtrArray<T>& array, std::vector<T> values, memory::Allocator& allocator, size_t alignment)
    {
        T* elements = static_cast<T*>(allocator.Allocate(values.size() * sizeof(T), alignment));
        std::copy(values.begin(), values.end(), elements);
        array.m_Count = static_cast<uint32_t>(values.size());
        array.m_Data.Set(elements);
    }
}

TEST(OffsetPtr, ResolvesRelativeToItselfSoAMovedBlobStaysValid)
{
    struct Record
    {
        OffsetPtr<float> pointer;
        OffsetPtr<float> null;
        float target;
    };
    alignas(16) uint8_t first[sizeof(Record)];
    alignas(16) uint8_t second[sizeof(Record)];
    Record* record = new (first) Record();
    record->target = 4.0f;
    record->pointer.Set(&record->target);
    // An absolute address would still lead into the first buffer after this copy; a self-relative
    // offset leads to the target beside it.
    std::memcpy(second, first, sizeof(Record));
    Record* moved = reinterpret_cast<Record*>(second);
    EXPECT_EQ(moved->pointer.Get(), &moved->target);
    EXPECT_TRUE(moved->null.IsNull());
    EXPECT_EQ(moved->null.Get(), nullptr);
}

TEST(ValueArray, RoundTripsWithItsBoolsAlignedAndItsVectorsAlignedTo16)
{
    memory::ChainedAllocator source(memory::ChainedAllocator::kAssetBlockSize);
    Root root;
    // Writing a null root gives it a default record first.
    Write(root, source);
    ASSERT_FALSE(root.values.IsNull());
    ValueArray& values = *root.values;
    Fill(values.m_BoolValues, {true, false, true}, source, 1);
    Fill(values.m_FloatValues, {1.5f, -2.0f}, source, 4);
    Fill(values.m_QuaternionValues, {float4{0.0f, 0.0f, 0.0f, 1.0f}}, source, 16);
    // Offsets in the stream: bool count 0, bools 4 to 6, padding 7, int count 8, float count 12,
    // floats 16 to 23, two more counts at 24 and 28, the quaternion 32 to 47, a last count at 48,
    // which makes 52 bytes.
    DynamicArray<uint8_t> bytes = Write(root, source);
    // Bool count, three bytes and one of alignment; then the int count.
    ASSERT_EQ(bytes.Size(), 4 + 4 + 4 + 4 + 8 + 4 + 4 + 16 + 4u);
    EXPECT_EQ(bytes[4], 1u);
    EXPECT_EQ(bytes[7], 0u);

    memory::ChainedAllocator reader(memory::ChainedAllocator::kAssetBlockSize);
    Root read;
    ASSERT_TRUE(Read(bytes, read, reader));
    EXPECT_EQ(read.values->m_BoolValues.m_Count, 3u);
    EXPECT_TRUE(read.values->m_BoolValues[2]);
    EXPECT_EQ(read.values->m_FloatValues[1], -2.0f);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(read.values->m_QuaternionValues.begin()) % 16, 0u);
    EXPECT_EQ(read.values->m_QuaternionValues[0].w, 1.0f);
    EXPECT_TRUE(read.values->m_IntValues.m_Data.IsNull());
    DynamicArray<uint8_t> again = Write(read, reader);
    EXPECT_EQ(std::vector<uint8_t>(again.begin(), again.end()), std::vector<uint8_t>(bytes.begin(), bytes.end()));

    // Any non-zero byte is true.
    bytes[5] = 0x7F;
    Root normalised;
    ASSERT_TRUE(Read(bytes, normalised, reader));
    EXPECT_TRUE(normalised.values->m_BoolValues[1]);
}

TEST(ValueArray, ACountBeyondTheStreamFailsTheReadBeforeAllocating)
{
    memory::ChainedAllocator source(memory::ChainedAllocator::kAssetBlockSize);
    Root root;
    DynamicArray<uint8_t> bytes = Write(root, source);
    // As floats this is 0x40000000 * 4 = 4 GiB, a product that wraps to 0 in 32 bits.
    const uint32_t huge = 0x40000000;
    std::memcpy(bytes.Data() + 8, &huge, sizeof(huge));  // the float count
    memory::ChainedAllocator reader(16384);
    Root read;
    ConsoleCapture console;
    EXPECT_FALSE(Read(bytes, read, reader));
    EXPECT_TRUE(read.values->m_FloatValues.m_Data.IsNull());
    // The ValueArray record itself was allocated before its counts were read, which accounts for
    // the one block.
    EXPECT_EQ(reader.GetBlockCount(), 1);
    EXPECT_TRUE(console.Contains("corrupted"));
}
