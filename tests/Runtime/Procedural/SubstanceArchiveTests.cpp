/*
 * Checks the two kinds of data a substance archive holds: the package bytes, which go through the
 * stored form, and linked data blocks kept under a prototype name. Package bytes are written to
 * memory and read into a second archive. A linked block is copied in once for each name and
 * refused after that, so a pointer handed out earlier keeps showing the first data.
 */
#include "Runtime/Procedural/SubstanceArchive.h"
#include "Runtime/Serialize/ObjectStateCopy.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/ObjectTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
class SubstanceArchiveTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        ObjectModelTest::SetUp();
        RegisterAllClasses();
        if (GetClassInfo(SubstanceArchive::kClassID) == nullptr)
            SubstanceArchive::RegisterClass();
        InitializeEngineClasses();
    }
};
} // namespace

TEST_F(SubstanceArchiveTest, PackageBytesRoundTripIncludingAnEmptyPackage)
{
    for (size_t size : {size_t(0), size_t(1), size_t(5), size_t(4096)})
    {
        SubstanceArchive* archive = Produce<SubstanceArchive>();
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = uint8_t(i * 13 + 1);
        archive->SetPackageData(bytes);
        DynamicArray<uint8_t> stored;
        WriteObjectToMemory(*archive, stored, 0);
        // Name (4 bytes when empty), the count, the bytes aligned to 4.
        ASSERT_EQ(stored.Size(), 8 + ((size + 3) & ~size_t(3))) << size;
        uint32_t count = 0;
        std::memcpy(&count, stored.Data() + 4, 4);
        EXPECT_EQ(count, size);

        SubstanceArchive* copy = Produce<SubstanceArchive>();
        // The reader starts with three other bytes, so reading an empty package has to clear them
        // and not merely skip the copy.
        copy->SetPackageData(std::vector<uint8_t>(3, 0xEE));
        ReadObjectFromMemory(*copy, stored, 0);
        ASSERT_EQ(copy->GetPackageSize(), size);
        EXPECT_EQ(std::vector<uint8_t>(copy->GetPackageData(), copy->GetPackageData() + size), bytes);
    }
}

TEST_F(SubstanceArchiveTest, LinkedDataIsStoredOncePerPrototypeWithItsSize)
{
    SubstanceArchive* archive = Produce<SubstanceArchive>();
    const uint8_t first[6] = {1, 2, 3, 4, 5, 6};
    const uint8_t second[2] = {9, 9};
    EXPECT_FALSE(archive->HasLinkedData("Bricks"));
    EXPECT_EQ(archive->GetLinkedDataSize("Bricks"), 0u);
    ASSERT_TRUE(archive->SaveLinkedData("Bricks", first, sizeof(first)));
    {
        ConsoleCapture console;
        // The second save reports failure and leaves the first block in place; the checks below
        // still find 6 bytes, not 2.
        EXPECT_FALSE(archive->SaveLinkedData("Bricks", second, sizeof(second)));
        EXPECT_EQ(console.LinesContaining("Trying to save linked substance data to a package that already has it"), 1);
    }
    ASSERT_TRUE(archive->HasLinkedData("Bricks"));
    EXPECT_EQ(archive->GetLinkedDataSize("Bricks"), sizeof(first));
    EXPECT_EQ(std::memcmp(archive->GetLinkedData("Bricks"), first, sizeof(first)), 0);
    // The block has to start on a 32-byte boundary, whatever the alignment of the buffer it was
    // copied from.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(archive->GetLinkedData("Bricks")) % 32, 0u);

    // Names are compared whole; a stored block stays with the archive, not the caller's buffer.
    EXPECT_FALSE(archive->HasLinkedData("Brick"));
    uint8_t scratch[3] = {7, 8, 9};
    ASSERT_TRUE(archive->SaveLinkedData("Brick", scratch, sizeof(scratch)));
    scratch[0] = 0;
    EXPECT_EQ(archive->GetLinkedData("Brick")[0], 7);
    EXPECT_EQ(archive->GetLinkedDataSize("Brick"), 3u);
}
