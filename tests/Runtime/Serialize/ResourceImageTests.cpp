/*
 * Checks that an array can be filled from a companion image beside the serialized file while the
 * fields around it are read inline. The fixture writes a level file whose object names an image
 * slot, a count and a byte offset, along with a matching image, and loading the object resolves
 * that reference. Bad references must leave the array empty without disturbing the next field. The
 * remaining tests look at the image slots, the description of streamed data and an image that
 * cannot be read.
 */
#include "tests/Runtime/Serialize/SerializedFileTestSupport.h"

namespace
{
class ResourceImageTest : public SerializedFileTest
{
protected:
    // "level.assets" with one ImageObject (path ID 1) whose samples lie in the given slot, and a "res"
    // image of 1000 bytes holding the float i / 4 at byte 4 x i.
    void WriteLevel(int32_t slot, int32_t count, uint32_t offset)
    {
        ImageObject object(kMemBaseObject);
        object.m_Slot = slot;
        object.m_ImageCount = count;
        object.m_ImageOffset = offset;
        // Stored after the image reference, so these values come back right only if the reader has
        // not lost its place.
        object.m_Inline = {7, 8, 9};
        SerializedFileWriter writer("level.assets");
        writer.AddObject(1, object);
        ASSERT_TRUE(writer.WriteToFile(folder.PathTo("level.assets")));
        // 1000 bytes make 250 floats, of which the last begins at byte 996.
        std::vector<uint8_t> image(1000);
        for (size_t i = 0; i < image.size() / 4; ++i)
            PutLittle<float>(image, 4 * i, static_cast<float>(i) / 4);
        WriteFileBytes(folder.PathTo("level.assets.res"), image);
    }
    ImageObject* Load()
    {
        return static_cast<ImageObject*>(LoadObjectByInstanceID(manager->PathAndLocalIDToInstanceID("level.assets", 1)));
    }
};

TEST_F(ResourceImageTest, ArrayIsCopiedFromTheImageAndTheNextFieldReadsInline)
{
    WriteLevel(kResourceImageRes, 10, 400);
    ImageObject* object = Load();
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(object->m_Samples.size(), 10u);
    // Byte 400 is float number 100, so the samples run from 100 / 4 = 25 to 109 / 4 = 27.25.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(object->m_Samples[i], static_cast<float>(100 + i) / 4);
    EXPECT_EQ(object->m_Inline, (std::vector<int32_t>{7, 8, 9}));
    EXPECT_EQ(reports.Reports().size(), 0u);
}

// A (count, offset) pair from the file that reaches past the image, a negative count, a missing or
// streamed image: the array stays empty with the report, and the fields after it still read right.
TEST_F(ResourceImageTest, RefusedReferencesLeaveTheArrayEmpty)
{
    struct Case
    {
        const char* name;
        int32_t slot;
        int32_t count;
        uint32_t offset;
        bool reported;
    };
    // Two floats from byte 996 would end at 1004, past the 1000 bytes. An offset of 1001 is
    // refused even with a count of 0. The count 0x40000001 times 4 bytes is 0x100000004, which
    // would pass as just 4 if cut to 32 bits.
    const Case cases[] = {
        {"past the end", kResourceImageRes, 2, 996, true},
        {"offset past the end", kResourceImageRes, 0, 1001, true},
        {"negative count", kResourceImageRes, -1, 0, true},
        {"count that wraps 32 bits", kResourceImageRes, 0x40000001, 0, true},
        {"streamed image has no data", kResourceImageStreamed, 1, 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new recorder for each case, so the single report expected below belongs to that case
        // alone.
        ConsoleCapture recorder;
        // Closes the file left open by the previous case, so that Load reads the one written next.
        manager->UnloadFile("level.assets");
        WriteLevel(c.slot, c.count, c.offset);
        // Gives the streamed slot an image, so its case fails for lack of data and not for lack of
        // a file.
        WriteFileBytes(folder.PathTo("level.assets.resS"), {1, 2, 3});
        ImageObject* object = Load();
        ASSERT_NE(object, nullptr);
        EXPECT_TRUE(object->m_Samples.empty());
        EXPECT_EQ(object->m_Inline, (std::vector<int32_t>{7, 8, 9}));
        ASSERT_EQ(recorder.Reports().size(), 1u);
        EXPECT_EQ(recorder.Reports()[0].message, "Resource image for '" + folder.PathTo("level.assets") + "' couldn't be loaded!");
        DestroySingleObject(object);
    }
}

TEST_F(ResourceImageTest, OnlyCompanionsThatExistFillTheirSlots)
{
    WriteLevel(-1, 0, 0);
    // WriteLevel has just created this companion; without it the slot must stay null.
    DeleteFileOrDirectory(folder.PathTo("level.assets.res"));
    WriteFileBytes(folder.PathTo("level.assets.resS"), {1, 2, 3});
    manager->Lock();
    SerializedFile* file = manager->GetSerializedFileByPath("level.assets");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetResourceImage(kResourceImageGPU), nullptr);
    EXPECT_EQ(file->GetResourceImage(kResourceImageRes), nullptr);
    const ResourceImage* streamed = file->GetResourceImage(kResourceImageStreamed);
    ASSERT_NE(streamed, nullptr);
    // A streamed image knows its path but keeps no bytes in memory.
    EXPECT_EQ(streamed->GetData(), nullptr);
    EXPECT_EQ(streamed->GetPath(), folder.PathTo("level.assets.resS"));
    manager->Unlock();

    // Streamed data is described, not read: the range and the image's path.
    BlockCachedReader reader;
    // The position in the array is the slot number, so the streamed image has to come last.
    ResourceImage* images[kResourceImageSlotCount] = {nullptr, nullptr, file->GetResourceImage(kResourceImageStreamed)};
    reader.SetResourceImages(images);
    reader.SetActiveResourceImage(kResourceImageStreamed);
    StreamedResource resource;
    // The companion is only 3 bytes long, yet the range at 16 is passed on as given, because
    // nothing is read here.
    reader.FillStreamedResource(16, 3, resource);
    EXPECT_EQ(resource.offset, 16u);
    EXPECT_EQ(resource.size, 3u);
    EXPECT_EQ(resource.source, folder.PathTo("level.assets.resS"));
    // Choosing an empty slot leaves no image active.
    reader.SetActiveResourceImage(kResourceImageGPU);
    EXPECT_EQ(reader.GetActiveResourceImage(), nullptr);
}

TEST_F(ResourceImageTest, UnreadableImageIsEmptyAndReported)
{
    ResourceImage image(folder.PathTo("missing.res"), false);
    EXPECT_EQ(image.GetSize(), 0u);
    // A failed load clears the path as well as the size.
    EXPECT_TRUE(image.GetPath().empty());
    EXPECT_TRUE(reports.HasReport("Resource image couldn't be loaded completely"));
}
}
