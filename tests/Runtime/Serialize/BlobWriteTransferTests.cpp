/*
 * Writes small structures with BlobWriteTransfer and checks the resulting bytes, above all the
 * pointer fields, which hold an offset counted from the field's own position. The helpers push
 * space for a block, transfer its fields and pop it, and they bracket each pointer's target
 * between BeginOffsetPtr and EndOffsetPtr. The tests vary the pointer width by platform number,
 * null pointers, reuse of equal data and byte swapping.
 */
#include "Runtime/Serialize/BlobWriteTransfer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
    // A root holding a header word and one pointer to an array of int32, laid out as the animation
    // code's blob functions do.
    struct Root
    {
        uint32_t header;
        const int32_t* values;  // count elements, or null
        uint32_t count;
    };

    void WriteArray(BlobWriteTransfer& blob, const int32_t* values, uint32_t count)
    {
        if (blob.IsPending())
            blob.Push(count * sizeof(int32_t), values, 4);
        for (uint32_t i = 0; i < count; ++i)
            blob.Transfer(values[i], "data");
        blob.Pop();
    }

    void WriteRoot(BlobWriteTransfer& blob, const Root& root)
    {
        // The size is summed by hand because sizeof(Root) reflects the host's pointer width and
        // padding. With 8-byte target pointers the root takes 4 + 8 + 4 = 16 bytes, with no gap
        // before the pointer.
        const size_t size = 4 + blob.GetPointerSize() + 4;
        if (blob.IsPending())
            blob.Push(size, &root, 16);
        blob.Transfer(root.header, "header");
        BlobPointerState state;
        // The array is written between Begin and End, yet the count that follows still lands in
        // the root, right after the pointer field. The state carries what End needs to finish this
        // pointer.
        blob.BeginOffsetPtr(root.values != nullptr, &state, 4);
        if (root.values != nullptr)
            WriteArray(blob, root.values, root.count);
        blob.EndOffsetPtr(state, 4);
        blob.Transfer(root.count, "count");
        blob.Pop();
    }

    template<class T>
    T Load(const DynamicArray<uint8_t>& buffer, size_t position)
    {
        // Copying avoids a misaligned access: the 64-bit offset is read at position 4. The caller
        // must keep position + sizeof(T) within the buffer.
        T value;
        std::memcpy(&value, buffer.Data() + position, sizeof(T));
        return value;
    }
}

TEST(BlobWriteTransferTest, PointerWidthFollowsTheTargetPlatform)
{
    const struct
    {
        int platform;
        size_t pointerSize;
    } cases[] = {{-2, 16}, {19, 8}, {22, 8}, {24, 8}, {25, 8}, {9, 4}, {0, 4}, {-1, 4}};
    const int32_t values[3] = {10, 20, 30};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.platform);
        EXPECT_EQ(IsSpecialBindingType(c.platform), c.pointerSize != 4);
        DynamicArray<uint8_t> buffer;
        BlobWriteTransfer blob(buffer, 0, c.platform);
        EXPECT_EQ(blob.GetPointerSize(), c.pointerSize);
        EXPECT_EQ(blob.UsesWidePointers(), c.platform == -2);
        WriteRoot(blob, Root{0xA1B2C3D4, values, 3});

        // The root: header at 0, the pointer field at 4, the count after it; the array at the next
        // multiple of 4 after the root.
        const size_t rootSize = 4 + c.pointerSize + 4;
        // Root sizes of 12, 16 and 24 are already multiples of 4, so the array follows directly
        // and the totals are 24, 28 and 36 bytes.
        const size_t target = (rootSize + 3) & ~size_t(3);
        ASSERT_EQ(buffer.Size(), target + 12);
        EXPECT_EQ(buffer.Capacity(), buffer.Size());
        EXPECT_EQ(Load<uint32_t>(buffer, 0), 0xA1B2C3D4u);
        // The field sits at 4, so the offset is the target minus 4: 8, 12 or 20 for the three
        // widths. For 16-byte pointers this reads the low eight bytes.
        if (c.pointerSize == 4)
            EXPECT_EQ(Load<int32_t>(buffer, 4), static_cast<int32_t>(target - 4));
        else
            EXPECT_EQ(Load<int64_t>(buffer, 4), static_cast<int64_t>(target - 4));
        EXPECT_EQ(Load<uint32_t>(buffer, 4 + c.pointerSize), 3u);
        EXPECT_EQ(Load<int32_t>(buffer, target + 8), 30);
    }
}

TEST(BlobWriteTransferTest, NullPointerWritesZeroAndLeavesNothingPending)
{
    DynamicArray<uint8_t> buffer;
    BlobWriteTransfer blob(buffer, 0, -2);
    blob.Push(32, nullptr, 16);
    BlobPointerState state;
    blob.BeginOffsetPtr(false, &state, 4);
    EXPECT_FALSE(blob.IsPending());
    EXPECT_EQ(state.field, kNullBlobPosition);
    EXPECT_EQ(state.target, kNullBlobPosition);
    EXPECT_EQ(state.bufferSize, kNullBlobPosition);
    // Reuse is switched on before End so that the null case is also exercised with it enabled; no
    // target exists to compare, and the buffer must stay at 32 bytes.
    blob.SetReuseIdenticalData(true);
    blob.EndOffsetPtr(state, 4);
    EXPECT_EQ(Load<int64_t>(buffer, 0), 0);
    EXPECT_EQ(buffer.Size(), 32u);
}

TEST(BlobWriteTransferTest, IdenticalDataIsWrittenOnceWhenReuseIsOn)
{
    // A root with two pointers to equal arrays: the second points back at the first copy.
    const int32_t first[2] = {7, 8};
    const int32_t second[2] = {7, 8};
    for (bool reuse : {false, true})
    {
        SCOPED_TRACE(reuse);
        DynamicArray<uint8_t> buffer;
        BlobWriteTransfer blob(buffer, 0, 9);
        blob.SetReuseIdenticalData(reuse);
        // Platform 9 has 4-byte pointers, so these 8 bytes are two pointer fields, at 0 and 4.
        blob.Push(8, nullptr, 4);
        BlobPointerState a, b;
        blob.BeginOffsetPtr(true, &a, 4);
        WriteArray(blob, first, 2);
        blob.EndOffsetPtr(a, 4);
        blob.BeginOffsetPtr(true, &b, 4);
        WriteArray(blob, second, 2);
        blob.EndOffsetPtr(b, 4);
        blob.Pop();

        EXPECT_EQ(Load<int32_t>(buffer, 0), 8);
        if (reuse)
        {
            ASSERT_EQ(buffer.Size(), 16u);
            // Both fields lead to the array at 8, but the second counts from position 4 and so
            // holds 4. Without reuse the second copy starts at 16 and the offset is 12.
            EXPECT_EQ(Load<int32_t>(buffer, 4), 8 - 4);
        }
        else
        {
            ASSERT_EQ(buffer.Size(), 24u);
            EXPECT_EQ(Load<int32_t>(buffer, 4), 16 - 4);
        }
    }
}

TEST(BlobWriteTransferTest, SwapFlagByteSwapsOffsetsAndScalars)
{
    const int32_t values[1] = {0x01020304};
    for (int platform : {9, 19})
    {
        SCOPED_TRACE(platform);
        DynamicArray<uint8_t> plain, swapped;
        BlobWriteTransfer a(plain, 0, platform);
        BlobWriteTransfer b(swapped, BlobWriteTransfer::kSwapBytes, platform);
        WriteRoot(a, Root{0x11223344, values, 1});
        WriteRoot(b, Root{0x11223344, values, 1});
        ASSERT_EQ(plain.Size(), swapped.Size());
        const size_t pointerSize = a.GetPointerSize();
        // Each scalar and offset is reversed in place; the layout is the same.
        for (size_t field : {size_t(0), size_t(4), 4 + pointerSize})
        {
            // The pointer is reversed over its full width, not as separate 4-byte words. For the
            // header, byte 0 of the plain buffer must equal byte 3 of the swapped one.
            const size_t width = field == 4 ? pointerSize : 4;
            for (size_t i = 0; i < width; ++i)
                EXPECT_EQ(plain[field + i], swapped[field + width - 1 - i]);
        }
    }
}
