#pragma once

// Files made by the engine's own writer, read back through SerializedFile and the persistent manager.

#include "Runtime/Core/Files/File.h"
#include "Runtime/Core/Files/FileSystem.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/Writer/SerializedFileWriter.h"
#include "tests/Runtime/Serialize/SerializeTestSupport.h"
#include "tests/Runtime/Serialize/TransferTestClasses.h"

#include <cstring>
#include <string>
#include <vector>

// An object whose float array can lie in one of the file's resource images: m_Slot chooses the image
// (-1: inline), the stream then holds (count, offset) instead of the elements. m_Inline always follows
// inline, so a test sees that the image choice applied to one field only.
class ImageObject : public SerializeStandIn<ImageObject, 83, StandInNamedObject>
{
public:
    explicit ImageObject(MemoryLabel label) : SerializeStandIn(label) {}

    int32_t m_Slot = -1;
    std::vector<float> m_Samples;
    std::vector<int32_t> m_Inline;
    // What the write pass stores in place of m_Samples when m_Slot is set.
    int32_t m_ImageCount = 0;
    uint32_t m_ImageOffset = 0;

    DECLARE_OBJECT_TRANSFER()
};

template<class TransferFunction>
void ImageObject::TransferFields(TransferFunction& transfer)
{
    transfer.Transfer(m_Slot, "m_Slot");
    if constexpr (TransferFunction::IsReading())
    {
        if (m_Slot >= 0)
            transfer.GetCachedReader().SetActiveResourceImage(m_Slot);
        transfer.Transfer(m_Samples, "m_Samples");
    }
    else if (TransferFunction::IsWriting() && m_Slot >= 0)
    {
        transfer.Transfer(m_ImageCount, "size");
        transfer.Transfer(m_ImageOffset, "offset");
    }
    else
        transfer.Transfer(m_Samples, "m_Samples");
    transfer.Transfer(m_Inline, "m_Inline");
}

inline void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    ASSERT_TRUE(WriteBytesToFile(bytes.data(), static_cast<int>(bytes.size()), path));
}

inline void PutBigEndian32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    bytes[at] = static_cast<uint8_t>(value >> 24);
    bytes[at + 1] = static_cast<uint8_t>(value >> 16);
    bytes[at + 2] = static_cast<uint8_t>(value >> 8);
    bytes[at + 3] = static_cast<uint8_t>(value);
}

template<class T>
void PutLittle(std::vector<uint8_t>& bytes, size_t at, T value)
{
    std::memcpy(bytes.data() + at, &value, sizeof(T));
}

// Offsets inside a version-9 file as the writer lays it out (default version string, short path IDs).
inline size_t ObjectCountOffset()
{
    return kSerializedFileHeaderSize + std::strlen(kSerializedFileEngineVersion) + 1 + 12;
}
inline size_t EntryOffset(int index)
{
    return ObjectCountOffset() + 4 + 20 * static_cast<size_t>(index);
}

// Test classes registered, a data folder of its own as the current directory, the persistent manager
// installed as the object model's loader, and every report recorded.
class SerializedFileTest : public TransferTest
{
protected:
    void SetUp() override
    {
        TransferTest::SetUp();
        ImageObject::AddToClassRegistry();
        InitializeEngineClasses();
        SetCurrentDirectory(folder.PathTo(""));
        CreatePersistentManager();
        manager = GetPersistentManager();
    }
    void TearDown() override
    {
        DestroyPersistentManager();
        ClearCurrentDirectory();
        TransferTest::TearDown();
    }

    // A FieldsObject with recognisable values, not registered.
    static void Fill(FieldsObject& object, int seed)
    {
        object.m_Enabled = true;
        object.m_Layer = seed;
        object.m_Name = "object " + std::to_string(seed);
        object.m_Values = {seed, seed + 1, seed + 2};
        object.m_Bytes = {1, 2, 3};
    }

    // A file of FieldsObjects under the given path IDs, written with the writer's defaults.
    void WriteFieldsFile(const std::string& name, const std::vector<int32_t>& pathIDs, SerializedFileWriter* writer = nullptr)
    {
        SerializedFileWriter defaults(name);
        SerializedFileWriter& out = writer != nullptr ? *writer : defaults;
        for (int32_t pathID : pathIDs)
        {
            FieldsObject object(kMemBaseObject);
            Fill(object, pathID);
            out.AddObject(pathID, object);
        }
        ASSERT_TRUE(out.WriteToFile(folder.PathTo(name)));
    }

    TemporaryFolder folder;
    ConsoleCapture reports;
    PersistentManager* manager = nullptr;
};
