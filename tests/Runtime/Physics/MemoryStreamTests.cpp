/*
 * Checks an in-memory stream that either grows a buffer of its own, when made from a null pointer,
 * or reads one given to it. Values come back in the order they were stored, and a read that asks
 * for more than is left fails without moving on.
 */
#include "Runtime/Physics/MemoryStream.h"
#include "tests/support/ConsoleCapture.h"

#include <gtest/gtest.h>
#include <vector>

namespace
{
TEST(MemoryStreamTest, StoresGrowTheBufferByTheirRule)
{
    // From empty, up to 4096 bytes get a capacity of 4096 and larger stores twice their size: 4097
    // gives 8194.
    const struct
    {
        uint32_t stored;
        uint32_t capacity;
    } cases[] = {{10, 4096}, {4096, 4096}, {4097, 8194}, {5000, 10000}};
    for (const auto& c : cases)
    {
        MemoryStream stream(nullptr, 0);
        const std::vector<uint8_t> bytes(c.stored, 7);
        stream.StoreBuffer(bytes.data(), c.stored);
        EXPECT_EQ(stream.GetCapacity(), c.capacity) << c.stored;
        EXPECT_EQ(stream.GetLength(), c.stored);
    }
    // A store that would exactly fill the buffer grows it too.
    MemoryStream stream(nullptr, 0);
    const std::vector<uint8_t> bytes(4000, 1);
    stream.StoreBuffer(bytes.data(), 4000);
    // 4000 + 96 = 4096 reaches the capacity, so it becomes 2 * 4096.
    stream.StoreBuffer(bytes.data(), 96);
    EXPECT_EQ(stream.GetCapacity(), 8192u);
}

TEST(MemoryStreamTest, ValuesReadBackInOrderAndReadsStopAtTheWrittenLength)
{
    MemoryStream stream(nullptr, 0);
    stream.StoreByte(0xAB).StoreWord(0x1234).StoreDword(0xDEADBEEF).StoreFloat(1.5f).StoreDouble(-2.25);
    EXPECT_EQ(stream.ReadByte(), 0xAB);
    EXPECT_EQ(stream.ReadWord(), 0x1234);
    EXPECT_EQ(stream.ReadDword(), 0xDEADBEEFu);
    EXPECT_EQ(stream.ReadFloat(), 1.5f);
    EXPECT_EQ(stream.ReadDouble(), -2.25);
    // The capacity is 4096 but nothing more was written: reads past the end give zeros.
    EXPECT_EQ(stream.ReadDword(), 0u);
    uint8_t untouched[4] = {9, 9, 9, 9};
    EXPECT_EQ(stream.ReadBuffer(untouched, 4), platform::StatusCode::kEndOfData);
    EXPECT_EQ(untouched[0], 9);
    // 1 + 2 + 4 + 4 + 8 bytes; the two refused reads did not advance it.
    EXPECT_EQ(stream.GetReadPosition(), 19u);
}

TEST(MemoryStreamTest, WrappedBufferIsReadOnly)
{
    const uint8_t bytes[] = {1, 2, 3};
    MemoryStream stream(bytes, 3);
    ConsoleCapture capture;
    stream.StoreByte(4);
    EXPECT_TRUE(capture.HasReport("A read-only memory stream cannot be written"));
    EXPECT_EQ(stream.GetLength(), 3u);
    EXPECT_EQ(stream.ReadWord(), 0x0201);
    // One byte is left, too few for a word, so zero comes back and the byte stays for the next
    // read.
    EXPECT_EQ(stream.ReadWord(), 0u);
    EXPECT_EQ(stream.ReadByte(), 3);
}
}
