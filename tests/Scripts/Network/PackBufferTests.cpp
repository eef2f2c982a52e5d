/*
 * Exercises PackBuffer in two halves, plain writes, views and reads first and zero packing after.
 * Bytes are mostly given and compared as hex text, which BufferOf turns into a buffer and HexOf
 * turns back. Packing works on groups of 8 bytes: a tag byte has one bit for each non-zero byte,
 * lowest bit first, and only those bytes follow it. The tag ff instead opens a run: a count byte
 * and then whole groups, copied as they are.
 */
#include "Scripts/Network/Wire/PackBuffer.h"

#include "tests/Scripts/Network/TypedJson.h"

#include <gtest/gtest.h>

using namespace GameNet;

namespace
{
TEST(PackBuffer, WritesStoreOnlyWhatFitsButAlwaysAdvance)
{
    PackBuffer* buffer = PackBuffer::New(6);
    buffer->WriteUInt16(0x0201)->WriteInt32(0x06050403);
    EXPECT_EQ(nettest::HexOf(buffer), "010203040506");
    EXPECT_FALSE(buffer->Overflowed());

    buffer->WriteInt64(-1);  // does not fit: nothing stored, the position tells the size needed
    EXPECT_EQ(buffer->Position(), 14);
    EXPECT_EQ(buffer->HighWater(), 6);
    EXPECT_TRUE(buffer->Overflowed());
    EXPECT_EQ(nettest::HexOf(buffer), "010203040506");

    PackBuffer* edge = PackBuffer::New(3);
    // Skipped bytes count as data and read as zero, so they show up in the hex below.
    edge->Skip(2);
    edge->WriteByte(0xAA);  // the last byte fits
    edge->WriteByte(0xBB);
    EXPECT_EQ(nettest::HexOf(edge), "0000aa");
    EXPECT_EQ(edge->Position(), 4);
}

TEST(PackBuffer, ViewCoversPartOfAnArray)
{
    dorvan::Array<uint8_t>* bytes = dorvan::NewArrayOf<uint8_t>(10);
    // The arguments are the offset, the size and the number of bytes already present. With -1 the
    // view starts out empty, while the 3 used further down puts HighWater at 2 + 3 = 5. Positions
    // count from the start of the array, not of the view.
    PackBuffer* view = PackBuffer::View(bytes, 2, 4, -1);
    EXPECT_EQ(view->Position(), 2);
    EXPECT_EQ(view->Length(), 0);
    view->WriteInt32(0x44332211)->WriteByte(0x55);
    EXPECT_EQ(bytes->Data()[2], 0x11);
    EXPECT_EQ(bytes->Data()[6], 0);  // past the view's end
    EXPECT_EQ(view->Length(), 4);
    EXPECT_EQ(PackBuffer::View(bytes, 2, 4, 3)->HighWater(), 5);
    // Offset 8 plus size 4 ends at 12, beyond the 10 bytes of the array.
    EXPECT_THROW(PackBuffer::View(bytes, 8, 4, 0), dorvan::ManagedThrow);
    view->Reset();
    EXPECT_EQ(view->Position(), 2);
    EXPECT_EQ(view->Length(), 0);
}

TEST(PackBuffer, ReadsAreLittleEndianAndStopAtTheDataPresent)
{
    PackBuffer* buffer = nettest::BufferOf("feff0100000001020304050607f001");
    EXPECT_EQ(buffer->ReadInt16(), -2);
    EXPECT_EQ(buffer->ReadInt32(), 1);
    EXPECT_EQ(buffer->ReadInt64(), int64_t(0xF007060504030201));
    EXPECT_TRUE(buffer->ReadBool());
    EXPECT_THROW(buffer->ReadByte(), dorvan::ManagedThrow);

    PackBuffer* partial = nettest::BufferOf("0102030405");
    dorvan::Array<uint8_t>* into = dorvan::NewArrayOf<uint8_t>(8);
    partial->ReadByte();
    // One of the five bytes is already read, so a request for 7 gets the remaining 4. ReadInto
    // reports a short count, and 0 at the end, where ReadByte and ReadBytes raise.
    EXPECT_EQ(partial->ReadInto(into, 1, 8 - 1), 4);
    EXPECT_EQ(into->Data()[1], 2);
    EXPECT_EQ(partial->ReadInto(into, 0, 1), 0);
    EXPECT_THROW(nettest::BufferOf("01")->ReadBytes(2), dorvan::ManagedThrow);
}

TEST(PackBuffer, Utf8WritesReplaceLoneSurrogates)
{
    PackBuffer* buffer = PackBuffer::New(16);
    EXPECT_EQ(buffer->WriteUtf8(u"a\u00e9\U0001F600\xD800"), 1 + 2 + 4 + 3);
    EXPECT_EQ(nettest::HexOf(buffer), "61c3a9f09f9880efbfbd");
}

std::string Repeat(const std::string& hex, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += hex;
    return out;
}

TEST(ZeroPacking, RunsOfFullGroupsSplitAt256Groups)
{
    const std::string full = "0102030405060708";
    // The count byte holds the number of groups minus one, so 255 groups give fe and 256 give ff,
    // the largest run. Group 257 has to open a new run with ff00.
    struct Case
    {
        int groups;
        std::string packed;
    } cases[] = {
        {255, "fffe" + Repeat(full, 255)},
        {256, "ffff" + Repeat(full, 256)},
        {257, "ffff" + Repeat(full, 256) + "ff00" + full},
        {513, "ffff" + Repeat(full, 256) + "ffff" + Repeat(full, 256) + "ff00" + full},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.groups);
        PackBuffer* source = nettest::BufferOf(Repeat(full, c.groups));
        PackBuffer* packed = source->PackToNew();
        ASSERT_NE(packed, nullptr);
        EXPECT_EQ(nettest::HexOf(packed), c.packed);
        EXPECT_EQ(nettest::HexOf(packed->UnpackToNew()), Repeat(full, c.groups));
    }
}

TEST(ZeroPacking, GroupsOfSixOrSevenExtendAnOpenRunOnly)
{
    // A group with six non-zero bytes is copied whole while a run is open (first row) but gets the
    // bitmap tag 3f when none is (second row). In the third row only bytes 0 and 7 are set, so the
    // run closes and the tag is 81. The last row is filled up with zeros to a full group.
    struct Case
    {
        const char* unpacked;
        const char* packed;
    } cases[] = {
        {"0102030405060708" "0102030405060000", "ff01" "0102030405060708" "0102030405060000"},
        {"0102030405060000" "0102030405060708", "3f010203040506" "ff00" "0102030405060708"},
        {"0102030405060708" "0100000000000002", "ff00" "0102030405060708" "810102"},
        {"0000000000000000", "00"},
        {"01", "0101"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.unpacked);
        EXPECT_EQ(nettest::HexOf(nettest::BufferOf(c.unpacked)->PackToNew()), c.packed);
    }
}

TEST(ZeroPacking, TooSmallDestinationFailsAndToNewRetriesWithTheNeededSize)
{
    std::string data = Repeat("0102030405060708", 262) + "01020304";  // runs of 256 and 6 groups, then a bitmap group
    PackBuffer* source = nettest::BufferOf(data);
    EXPECT_FALSE(source->Pack(PackBuffer::New(100)));
    PackBuffer* packed = source->PackToNew();
    ASSERT_NE(packed, nullptr);
    // The runs take 2 + 256 * 8 = 2050 and 2 + 6 * 8 = 50 bytes, the last group a tag and 4 bytes.
    // End is that sum of 2105 rounded up to a multiple of 8.
    EXPECT_EQ(packed->Length(), 2050 + 50 + 5);
    EXPECT_EQ(packed->End(), 2112);
    EXPECT_EQ(nettest::HexOf(packed->UnpackToNew()), data + "00000000");

    // 4000 zero bytes pack to 500 tags and unpack, on the retry, into exactly 4000 bytes.
    PackBuffer* zeros = PackBuffer::New(4000);
    zeros->Skip(4000);
    PackBuffer* unpacked = zeros->PackToNew()->UnpackToNew();
    ASSERT_NE(unpacked, nullptr);
    EXPECT_EQ(unpacked->End(), 4000);
    EXPECT_EQ(unpacked->Length(), 4000);
}

TEST(ZeroPacking, TruncatedInputFailsToUnpack)
{
    const char* cases[] = {
        "ff",                                   // no count byte
        "ff00" "01020304050607",                // the run ends early
        "ff01" "0102030405060708",              // names two groups, holds one
        "03" "01",                              // the bitmap names two bytes, one remains
        "51080302" "ff",                        // good group, then a bare run tag
    };
    for (const char* packed : cases)
    {
        SCOPED_TRACE(packed);
        EXPECT_EQ(nettest::BufferOf(packed)->UnpackToNew(), nullptr);
        // 64 bytes are room enough for what these inputs name, so the failure comes from the input
        // and not from the destination.
        EXPECT_FALSE(nettest::BufferOf(packed)->Unpack(PackBuffer::New(64)));
    }
}
}  // namespace
