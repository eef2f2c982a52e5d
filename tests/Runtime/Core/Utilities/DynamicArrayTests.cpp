/*
 * Pins down how DynamicArray sizes, borrows and hands over its storage. The data pointer serves as
 * evidence: an unchanged one means the elements stayed where they were, a changed one that they
 * were copied to a new block.
 */
#include "Runtime/Core/Utilities/DynamicArray.h"

#include <gtest/gtest.h>

TEST(DynamicArrayTest, GrowthIsExactExceptForPushBack)
{
    DynamicArray<int> array(kMemTempAlloc);
    EXPECT_EQ(array.GetLabel(), kMemTempAlloc);
    array.ResizeInitialized(3, 7);
    EXPECT_EQ(array.Capacity(), 3u);
    EXPECT_EQ(array[2], 7);
    // The block is full at 3 of 3, so this push has to grow it, and it doubles to 6, where the
    // resize above took exactly 3.
    array.PushBack(8);
    EXPECT_EQ(array.Capacity(), 6u);
    EXPECT_EQ(array.Size(), 4u);
    array.ShrinkToFit();
    EXPECT_EQ(array.Capacity(), 4u);
    EXPECT_EQ(array[3], 8);
    array.ClearDealloc();
    EXPECT_EQ(array.Data(), nullptr);
    EXPECT_EQ(array.Capacity(), 0u);
}

TEST(DynamicArrayTest, BorrowedStorageIsCopiedBeforeGrowingAndNeverFreed)
{
    int borrowed[3] = {1, 2, 3};
    DynamicArray<int> array;
    array.AssignExternal(borrowed, borrowed + 3);
    EXPECT_FALSE(array.OwnsData());
    EXPECT_EQ(array.Capacity(), 3u);
    array.ShrinkToFit();
    EXPECT_EQ(array.Data(), borrowed);

    array.PushBack(4);
    EXPECT_TRUE(array.OwnsData());
    EXPECT_NE(array.Data(), borrowed);
    EXPECT_EQ(array[0], 1);
    EXPECT_EQ(array[3], 4);
    // Writing through the array after the copy must not reach the borrowed ints.
    array[0] = 9;
    EXPECT_EQ(borrowed[0], 1);

    DynamicArray<int> view;
    view.AssignExternal(borrowed, borrowed + 3);
    view.ClearDealloc();
    EXPECT_EQ(view.Size(), 0u);
    EXPECT_EQ(borrowed[2], 3);
}

TEST(DynamicArrayTest, MovesTakeTheStorage)
{
    DynamicArray<int> a;
    a.PushBack(5);
    const int* data = a.Data();
    DynamicArray<int> b(std::move(a));
    EXPECT_EQ(b.Data(), data);
    EXPECT_EQ(a.Size(), 0u);
    DynamicArray<int> c;
    c = std::move(b);
    EXPECT_EQ(c[0], 5);
}
