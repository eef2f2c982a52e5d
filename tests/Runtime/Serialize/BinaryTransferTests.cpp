#include "Runtime/Core/Files/File.h"
#include "Runtime/Serialize/FileCacherRead.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/ObjectStateCopy.h"
#include "tests/Runtime/Serialize/SerializeTestSupport.h"
#include "tests/Runtime/Serialize/TransferTestClasses.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

namespace
{
    std::vector<uint8_t> Bytes(const DynamicArray<uint8_t>& buffer) { return std::vector<uint8_t>(buffer.begin(), buffer.end()); }

    // Little-endian words and raw bytes, for spelling out expected streams.
    struct Stream
    {
        std::vector<uint8_t> bytes;
        Stream& Int(int32_t value)
        {
            for (int i = 0; i < 4; ++i)
                bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i)));
            return *this;
        }
        Stream& Raw(std::initializer_list<uint8_t> raw)
        {
            bytes.insert(bytes.end(), raw);
            return *this;
        }
    };

    template<class T>
    void WriteValue(T& value, DynamicArray<uint8_t>& buffer, uint32_t flags = 0)
    {
        MemoryCacheWriter cacher(buffer);
        BinaryWriteTransfer transfer;
        transfer.Init(flags).InitWrite(cacher);
        transfer.Transfer(value, "value");
        ASSERT_TRUE(transfer.GetCachedWriter().CompleteWriting());
    }

    template<class T>
    uint64_t ReadValue(T& value, DynamicArray<uint8_t>& buffer, uint32_t flags = 0)
    {
        MemoryCacheReader cacher(buffer);
        BinaryReadTransfer transfer(flags);
        transfer.GetCachedReader().InitRead(cacher, 0, buffer.Size());
        transfer.Transfer(value, "value");
        return transfer.GetCachedReader().End();
    }

    class BinaryTransferTest : public TransferTest
    {
    protected:
        FieldsObject* MakeFilled()
        {
            FieldsObject* object = Produce<FieldsObject>();
            target = Produce<ScalarsObject>();
            child = Produce<ScalarsObject>();
            object->m_Enabled = true;
            object->m_Layer = 5;
            object->m_Name = "abc";
            object->m_Values = {1, 2};
            object->m_Bytes = {9};
            object->m_Target = PPtr<Object>(target);
            object->m_Children = {ImmediatePtr<Object>(child)};
            object->m_Named = {{"b", PPtr<Object>(target)}};
            return object;
        }
        ScalarsObject* target = nullptr;
        ScalarsObject* child = nullptr;
    };
}

TEST_F(BinaryTransferTest, WritesTheExactLittleEndianLayout)
{
    FieldsObject* object = MakeFilled();
    DynamicArray<uint8_t> buffer;
    WriteObjectToMemory(*object, buffer, 0);

    const int targetID = target->GetInstanceID();
    const int childID = child->GetInstanceID();
    Stream expected;
    expected.Raw({1, 0, 0, 0})                    // m_Enabled, aligned
        .Int(5)                                    // m_Layer
        .Int(3).Raw({'a', 'b', 'c', 0})            // m_Name and its alignment
        .Int(2).Int(1).Int(2)                      // m_Values
        .Int(1).Raw({9, 0, 0, 0})                  // m_Bytes, aligned inside the field
        .Int(targetID).Int(0)                      // m_Target: instance ID, 0
        .Int(1).Int(childID).Int(0)                // m_Children
        .Int(1).Int(1).Raw({'b', 0, 0, 0}).Int(targetID).Int(0);  // m_Named
    EXPECT_EQ(Bytes(buffer), expected.bytes);
    EXPECT_EQ(buffer.Capacity(), buffer.Size());
}

namespace
{
// Runs body on a write pass into buffer, or on a read pass over it.
template<class Body>
void WriteWith(DynamicArray<uint8_t>& buffer, Body body)
{
    MemoryCacheWriter cacher(buffer);
    BinaryWriteTransfer transfer;
    transfer.Init(0).InitWrite(cacher);
    body(transfer);
    ASSERT_TRUE(transfer.GetCachedWriter().CompleteWriting());
}
template<class Body>
uint64_t ReadWith(DynamicArray<uint8_t>& buffer, Body body)
{
    MemoryCacheReader cacher(buffer);
    BinaryReadTransfer transfer(0);
    transfer.GetCachedReader().InitRead(cacher, 0, buffer.Size());
    body(transfer);
    return transfer.GetCachedReader().End();
}
} // namespace

TEST_F(BinaryTransferTest, ColoursAndMeshAndTextureReferencesHaveTheirFixedEncodings)
{
    // A packed opaque white is the four bytes 255; a float white four IEEE 1.0 in r, g, b, a order.
    ColorRGBA32 packed(255, 255, 255, 255);
    DynamicArray<uint8_t> packedBytes;
    WriteValue(packed, packedBytes);
    EXPECT_EQ(Bytes(packedBytes), (std::vector<uint8_t>{255, 255, 255, 255}));

    ColorRGBAf colour(1.0f, 0.5f, 0.0f, 1.0f);
    DynamicArray<uint8_t> floatBytes;
    WriteWith(floatBytes, [&](BinaryWriteTransfer& transfer) { transfer.TransferColorRGBAf(colour); });
    EXPECT_EQ(Bytes(floatBytes), Stream().Int(0x3F800000).Int(0x3F000000).Int(0).Int(0x3F800000).bytes);
    ColorRGBAf back;
    EXPECT_EQ(ReadWith(floatBytes, [&](BinaryReadTransfer& transfer) { transfer.TransferColorRGBAf(back); }), 16u);
    EXPECT_EQ(back.g, 0.5f);
    EXPECT_EQ(back.a, 1.0f);

    // Mesh and texture references: the instance ID and 0 outside a file; read back the same.
    PPtr<Mesh> mesh;
    mesh.SetInstanceID(1234);
    PPtr<Texture> texture;
    texture.SetInstanceID(-88);
    DynamicArray<uint8_t> references;
    WriteWith(references, [&](BinaryWriteTransfer& transfer) {
        transfer.Transfer(mesh, "m_Mesh");
        transfer.TransferPPtrTexture(texture);
    });
    EXPECT_EQ(Bytes(references), Stream().Int(1234).Int(0).Int(-88).Int(0).bytes);
    PPtr<Mesh> meshBack;
    PPtr<Texture> textureBack;
    ReadWith(references, [&](BinaryReadTransfer& transfer) {
        transfer.TransferPPtrMesh(meshBack);
        transfer.Transfer(textureBack, "m_Texture");
    });
    EXPECT_EQ(meshBack.GetInstanceID(), 1234);
    EXPECT_EQ(textureBack.GetInstanceID(), -88);
}

TEST_F(BinaryTransferTest, FileReferencesGoThroughThePersistentManager)
{
    RecordingLoader loader;
    ScopedInstall installLoader(gObjectLoader, &loader);
    FieldsObject* object = MakeFilled();
    object->m_Children.clear();
    object->m_Named.clear();
    DynamicArray<uint8_t> buffer;
    WriteObjectToMemory(*object, buffer, TransferFlags::FileReferences);
    // The reference sits after 4 + 4 + 8 + 12 + 8 bytes; the loader names objects by half their ID.
    int32_t stored[2];
    std::memcpy(stored, buffer.Data() + 36, 8);
    EXPECT_EQ(stored[0], 0);
    EXPECT_EQ(stored[1], target->GetInstanceID() / 2);

    FieldsObject* copy = Produce<FieldsObject>();
    ReadObjectFromMemory(*copy, buffer, TransferFlags::FileReferences);
    EXPECT_EQ(copy->m_Target.GetInstanceID(), target->GetInstanceID());
}

TEST_F(BinaryTransferTest, ReadsBackEveryFieldWithReferencesUnresolved)
{
    FieldsObject* object = MakeFilled();
    DynamicArray<uint8_t> buffer;
    WriteObjectToMemory(*object, buffer, 0);

    FieldsObject* copy = Produce<FieldsObject>();
    copy->m_Values = {7, 7, 7, 7};
    ConsoleCapture reports;
    ReadObjectFromMemory(*copy, buffer, 0);
    EXPECT_EQ(reports.Reports().size(), 0u);
    EXPECT_TRUE(copy->m_Enabled);
    EXPECT_EQ(copy->m_Layer, 5);
    EXPECT_EQ(copy->m_Name, "abc");
    EXPECT_EQ(copy->m_Values, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(copy->m_Bytes, (std::vector<uint8_t>{9}));
    EXPECT_EQ(copy->m_Target.GetInstanceID(), target->GetInstanceID());
    ASSERT_EQ(copy->m_Children.size(), 1u);
    EXPECT_FALSE(copy->m_Children[0].IsResolved());
    EXPECT_EQ(copy->m_Children[0].GetInstanceID(), child->GetInstanceID());
    EXPECT_EQ(copy->m_Children[0].Get(), child);
    EXPECT_EQ(copy->m_Named.at("b").GetInstanceID(), target->GetInstanceID());
}

TEST_F(BinaryTransferTest, TruncatedStreamReportsAndZeroesWhatIsMissing)
{
    FieldsObject* object = MakeFilled();
    DynamicArray<uint8_t> buffer;
    WriteObjectToMemory(*object, buffer, 0);
    buffer.ResizeUninitialized(10);  // cut inside the name

    FieldsObject* copy = Produce<FieldsObject>();
    ConsoleCapture reports;
    ReadObjectFromMemory(*copy, buffer, 0);
    EXPECT_EQ(copy->m_Layer, 5);
    EXPECT_TRUE(copy->m_Name.empty());
    EXPECT_TRUE(copy->m_Values.empty());
    EXPECT_EQ(copy->m_Target.GetInstanceID(), 0);
    // Reads past the end do not move, so the final position stays within the buffer. The object's range
    // ends where the buffer does: the read breaks both limits and each is reported.
    ASSERT_EQ(reports.Reports().size(), 2u);
    for (const auto& report : reports.Reports())
        EXPECT_EQ(report.message,
                  "The file 'MemoryStream' is corrupted! Remove it and launch vorna again!\n[Position out of bounds! 12 > 10]");
}

// A count that runs past the stored bytes keeps its elements, read as zeros (and reported); a count whose elements would take more memory than the reader's bound, or a negative one,
// keeps none, before anything is allocated.
TEST_F(BinaryTransferTest, CountsPastTheEndKeepZerosUnlessTooLargeOrNegative)
{
    // Each stream claims more elements than its bytes can hold, or a negative count.
    const struct
    {
        const char* what;
        int32_t count;
    } cases[] = {{"huge", 0x7FFFFFFF}, {"one too many", 3}, {"negative", -2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Stream stream;
        stream.Int(c.count).Int(10).Int(20);
        DynamicArray<uint8_t> buffer;
        buffer.Assign(stream.bytes.data(), stream.bytes.data() + stream.bytes.size());

        ConsoleCapture reports;
        std::vector<int32_t> values = {5};
        ReadValue(values, buffer);
        // The one read of the elements crosses the end, so it is refused whole: all three are zeros.
        EXPECT_EQ(values, c.count == 3 ? (std::vector<int32_t>{0, 0, 0}) : std::vector<int32_t>());
        EXPECT_GE(reports.Reports().size(), 1u);

        // As a string the same stream has 8 bytes for its characters.
        std::string text = "keep";
        ReadValue(text, buffer);
        EXPECT_EQ(text.size(), c.count == 3 ? 3u : 0u);
    }
}

TEST_F(BinaryTransferTest, AlignmentIsCountedFromTheStreamStart)
{
    const struct
    {
        const char* what;
        bool align;
        size_t size;
    } cases[] = {{"bool, Align, int", true, 8}, {"bool, int", false, 5}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        DynamicArray<uint8_t> buffer;
        MemoryCacheWriter cacher(buffer);
        BinaryWriteTransfer transfer;
        transfer.Init(0).InitWrite(cacher);
        bool flag = true;
        int32_t value = 1;
        transfer.Transfer(flag, "flag");
        if (c.align)
            transfer.Align();
        transfer.Transfer(value, "value");
        transfer.GetCachedWriter().CompleteWriting();
        EXPECT_EQ(buffer.Size(), c.size);
    }

    // An empty string is its count alone.
    std::string empty;
    DynamicArray<uint8_t> buffer;
    WriteValue(empty, buffer);
    EXPECT_EQ(buffer.Size(), 4u);
}

TEST_F(BinaryTransferTest, TypelessDataPadsOnWriteAndReadsNothingWhenEmpty)
{
    DynamicArray<uint8_t> buffer;
    MemoryCacheWriter cacher(buffer);
    BinaryWriteTransfer writer;
    writer.Init(0).InitWrite(cacher);
    uint8_t one = 1;
    const uint8_t payload[5] = {1, 2, 3, 4, 5};
    writer.Transfer(one, "m_Flag");
    writer.TransferTypelessData(0, nullptr);
    EXPECT_EQ(writer.GetCachedWriter().GetPosition(), 4u);
    writer.TransferTypelessData(5, payload);
    writer.GetCachedWriter().CompleteWriting();
    ASSERT_EQ(buffer.Size(), 12u);

    MemoryCacheReader source(buffer);
    BinaryReadTransfer reader;
    reader.GetCachedReader().InitRead(source, 0, buffer.Size());
    reader.Transfer(one, "m_Flag");
    reader.TransferTypelessData(0, nullptr);
    EXPECT_EQ(reader.GetCachedReader().GetPosition(), 1u);
    reader.Align();
    uint8_t out[5] = {};
    reader.TransferTypelessData(5, out);
    EXPECT_EQ(std::memcmp(out, payload, 5), 0);
    EXPECT_EQ(reader.GetCachedReader().End(), 12u);
}

TEST_F(BinaryTransferTest, GradientRoundTrips)
{
    Gradient gradient;
    gradient.m_NumColorKeys = 3;
    gradient.m_NumAlphaKeys = 2;
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
    {
        gradient.m_Keys[i].r = static_cast<uint8_t>(10 * i);
        gradient.m_Keys[i].a = static_cast<uint8_t>(255 - i);
        gradient.m_ColorTimes[i] = static_cast<uint16_t>(1000 * i);
        gradient.m_AlphaTimes[i] = static_cast<uint16_t>(2000 * i);
    }
    DynamicArray<uint8_t> buffer;
    WriteValue(gradient, buffer);
    // Eight packed colours, sixteen 16-bit times, two counts, then the alignment point.
    EXPECT_EQ(buffer.Size(), 68u);

    Gradient copy;
    EXPECT_EQ(ReadValue(copy, buffer), 68u);
    EXPECT_EQ(copy.m_NumColorKeys, 3);
    EXPECT_EQ(copy.m_NumAlphaKeys, 2);
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
    {
        EXPECT_EQ(copy.m_Keys[i].r, gradient.m_Keys[i].r);
        EXPECT_EQ(copy.m_Keys[i].a, gradient.m_Keys[i].a);
        EXPECT_EQ(copy.m_ColorTimes[i], gradient.m_ColorTimes[i]);
        EXPECT_EQ(copy.m_AlphaTimes[i], gradient.m_AlphaTimes[i]);
    }
}

TEST_F(BinaryTransferTest, WriteGoesThroughManyBlocks)
{
    // Longer than several 256-byte blocks, so every field kind crosses block edges somewhere.
    FieldsObject* object = MakeFilled();
    for (int i = 0; i < 300; ++i)
    {
        object->m_Values.push_back(i * 3);
        object->m_Bytes.push_back(static_cast<uint8_t>(i));
        object->m_Name += static_cast<char>('a' + i % 26);
    }
    DynamicArray<uint8_t> buffer;
    WriteObjectToMemory(*object, buffer, 0);
    FieldsObject* copy = Produce<FieldsObject>();
    ReadObjectFromMemory(*copy, buffer, 0);
    EXPECT_EQ(copy->m_Name, object->m_Name);
    EXPECT_EQ(copy->m_Values, object->m_Values);
    EXPECT_EQ(copy->m_Bytes, object->m_Bytes);
    EXPECT_EQ(copy->m_Named.size(), 1u);
}

TEST_F(BinaryTransferTest, ReadsAnObjectOutOfTheMiddleOfAFile)
{
    // The object sits between 8 bytes of something else and a trailer, read through 12-byte blocks of
    // which at most 2 are cached, so arrays take the direct path and scalars straddle block edges.
    // Alignment counts from the stream start, so objects start at a multiple of 4 in a file.
    FieldsObject* object = MakeFilled();
    for (int i = 0; i < 40; ++i)
        object->m_Values.push_back(i * 7);
    DynamicArray<uint8_t> buffer;
    WriteObjectToMemory(*object, buffer, 0);
    std::vector<uint8_t> file(8, 0xCC);
    file.insert(file.end(), buffer.begin(), buffer.end());
    file.insert(file.end(), 5, 0xDD);
    TemporaryFolder folder;
    const std::string path = folder.PathTo("object.bin");
    ASSERT_TRUE(WriteBytesToFile(file.data(), static_cast<int>(file.size()), path));

    FileCacherRead cacher(path, 12, 2);
    BinaryReadTransfer transfer(0);
    transfer.GetCachedReader().InitRead(cacher, 8, buffer.Size());
    FieldsObject* copy = Produce<FieldsObject>();
    ConsoleCapture reports;
    copy->TransferRead(transfer);
    EXPECT_EQ(transfer.GetCachedReader().End(), 8 + buffer.Size());
    EXPECT_EQ(reports.Reports().size(), 0u);
    EXPECT_EQ(copy->m_Values, object->m_Values);
    EXPECT_EQ(copy->m_Name, "abc");
    EXPECT_EQ(copy->m_Named.at("b").GetInstanceID(), target->GetInstanceID());
    EXPECT_LE(cacher.GetCachedBlockCount(), 2u);
}
