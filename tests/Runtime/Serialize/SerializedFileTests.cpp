/*
 * Builds serialized files with the writer or byte by byte, patches chosen bytes and checks what
 * SerializedFile makes of them. The bytes usually go to file.assets in the test's folder and are
 * opened from there; the test then looks at the result of the open, the object table, the objects
 * read and the reports. Opening decides acceptance and fills the table, and ReadObject comes after
 * it and finds objects by path ID. Loops over cases create a ConsoleCapture per case, so each
 * report count starts from zero. The last test skips the disk and opens memory blocks instead.
 */
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "tests/Runtime/Serialize/SerializedFileTestSupport.h"

namespace
{
const char* const kCorruptedSuffix = "' because it is corrupted.";

class SerializedFileReadTest : public SerializedFileTest
{
protected:
    // Only the name and the options vary between tests; the remaining arguments are fixed here so
    // that every open from disk runs under the same settings.
    bool Open(SerializedFile& file, const char* name, uint32_t options = 0)
    {
        return file.InitializeRead(folder.PathTo(name), nullptr, 7168, 2, options);
    }
    // The SerializedFile is local and gone on return, so this suits tests that only ask whether
    // the bytes are accepted. Tests that go on to the table or the objects write the file
    // themselves and keep their own SerializedFile. Each call writes to the same path.
    bool OpenBytes(const std::vector<uint8_t>& bytes, uint32_t options = 0)
    {
        WriteFileBytes(folder.PathTo("file.assets"), bytes);
        SerializedFile file;
        return Open(file, "file.assets", options);
    }
    // The text contains the full path of file.assets, so it matches only reports about a file
    // written under that name.
    std::string Corrupted() const { return "Failed to read file '" + folder.PathTo("file.assets") + kCorruptedSuffix; }

    // One FieldsObject under path ID 1, the writer otherwise at its defaults.
    std::vector<uint8_t> OneObjectFile()
    {
        SerializedFileWriter writer;
        FieldsObject object(kMemBaseObject);
        Fill(object, 7);
        writer.AddObject(1, object);
        return writer.Write();
    }
};

// Every format version the reader accepts (all up to 9 but 1): the writer's file opens and its object
// reads back whole. Versions below 7 store no version text, so a file with objects passes only with the
// type-tree flag set (which draws the warning).
TEST_F(SerializedFileReadTest, VersionsRoundTripOrFailTheVersionCheck)
{
    struct Case
    {
        uint32_t version;
        uint32_t typeTreeFlag;
        bool opens;
    };
    // Version 6 appears twice to show that the flag alone decides: the same file is refused with 0
    // and opens with 1.
    const Case cases[] = {{9, 0, true}, {8, 0, true}, {7, 0, true}, {6, 0, false},
                          {6, 1, true}, {5, 1, true}, {3, 1, true}, {2, 1, true}, {0, 1, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version);
        ConsoleCapture recorder;
        SerializedFileWriter writer;
        writer.SetVersion(c.version);
        writer.SetTypeTreeFlag(c.typeTreeFlag);
        FieldsObject written(kMemBaseObject);
        Fill(written, 4);
        writer.AddObject(3, written);
        writer.AddExternalReference("shared.assets");
        WriteFileBytes(folder.PathTo("file.assets"), writer.Write());

        SerializedFile file;
        ASSERT_EQ(Open(file, "file.assets"), c.opens);
        // The actual version at the end of the message is empty because version 6 has no text to
        // quote. Only the first report is compared, so others may follow it.
        if (!c.opens)
        {
            EXPECT_EQ(recorder.Reports().front().message,
                      std::string("Invalid serialized file version. File: \"") + folder.PathTo("file.assets") +
                          "\". Expected version: " + kSerializedFileEngineVersion + ". Actual version: .");
            continue;
        }
        EXPECT_EQ(recorder.Reports().size(), c.typeTreeFlag != 0 ? 1u : 0u);
        // The external reference is written along with the object, so finding it intact shows that
        // the reader kept its place through the metadata of this version.
        ASSERT_EQ(file.GetExternalReferenceCount(), 1u);
        EXPECT_EQ(file.GetExternalReference(0).pathName, "shared.assets");
        Object* read = nullptr;
        file.ReadObject(3, 0, kCreateObjectDefault, true, read);
        ASSERT_NE(read, nullptr);
        FieldsObject& object = static_cast<FieldsObject&>(*read);
        EXPECT_EQ(object.m_Name, "object 4");
        EXPECT_EQ(object.m_Values, (std::vector<int32_t>{4, 5, 6}));
        EXPECT_TRUE(object.IsPersistent());
        // Compared again after the read: an object that consumed fewer bytes than stored would
        // have added a mismatch report to the count taken after opening.
        EXPECT_EQ(recorder.Reports().size(), c.typeTreeFlag != 0 ? 1u : 0u) << "the object's bytes were all consumed";
        DestroySingleObject(read);
    }
}

// The header's refusals give no message, a file shorter than its header says included; the metadata's
// are reported with their message.
TEST_F(SerializedFileReadTest, HeaderAndMetadataCorruptionsAreRefused)
{
    // Each case damages its own copy of this file, which has a single object, so entry 0 is the
    // one to patch.
    const std::vector<uint8_t> good = OneObjectFile();
    const size_t entry = EntryOffset(0);
    enum Message
    {
        kNoMessage,
        kCorruptedMessage
    };
    struct Case
    {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        Message message;
    };
    // The header patches go by position: metadata size at 0, file size at 4, version at 8, data
    // offset at 12, all big-endian, and the byte order at 16. The metadata is little-endian here,
    // hence PutLittle for the table. A count of 1 << 28 would need 5,368,709,120 bytes at 20 per
    // entry, far beyond the metadata. The metadata cut short ends 10 bytes into the first entry.
    const Case cases[] = {
        {"shorter than a header", [](std::vector<uint8_t>& b) { b.resize(19); }, kNoMessage},
        {"metadata size all ones", [](std::vector<uint8_t>& b) { PutBigEndian32(b, 0, 0xFFFFFFFFu); }, kNoMessage},
        {"version 1", [](std::vector<uint8_t>& b) { PutBigEndian32(b, 8, 1); }, kNoMessage},
        {"version 10", [](std::vector<uint8_t>& b) { PutBigEndian32(b, 8, 10); }, kNoMessage},
        {"file size past the source", [](std::vector<uint8_t>& b) { PutBigEndian32(b, 4, uint32_t(b.size() + 1)); }, kNoMessage},
        {"file cut short", [](std::vector<uint8_t>& b) { b.resize(b.size() - 1); }, kNoMessage},
        {"data offset past the file", [](std::vector<uint8_t>& b) { PutBigEndian32(b, 12, uint32_t(b.size() + 1)); }, kNoMessage},
        {"metadata past the file", [](std::vector<uint8_t>& b) { PutBigEndian32(b, 0, uint32_t(b.size())); }, kNoMessage},
        {"byte order 2", [](std::vector<uint8_t>& b) { b[16] = 2; }, kNoMessage},
        {"object one byte past the file",
         [entry](std::vector<uint8_t>& b) {
             // The stored start is relative to the data offset, so both are needed to find how
             // many bytes remain for the object.
             uint32_t start;
             std::memcpy(&start, b.data() + entry + 4, 4);
             const uint32_t dataOffset = (uint32_t(b[12]) << 24) | (uint32_t(b[13]) << 16) | (uint32_t(b[14]) << 8) | b[15];
             // With a file of 500 bytes, a data offset of 200 and a stored start of 16, the size
             // becomes 500 - 200 - 16 + 1 = 285, and the object ends at 501, one byte too far.
             PutLittle<uint32_t>(b, entry + 8, uint32_t(b.size()) - dataOffset - start + 1);
         },
         kCorruptedMessage},
        {"negative object size", [entry](std::vector<uint8_t>& b) { PutLittle<uint32_t>(b, entry + 8, 0x80000000u); }, kCorruptedMessage},
        {"negative object count", [](std::vector<uint8_t>& b) { PutLittle<int32_t>(b, ObjectCountOffset(), -1); }, kCorruptedMessage},
        {"object count beyond the metadata", [](std::vector<uint8_t>& b) { PutLittle<int32_t>(b, ObjectCountOffset(), 1 << 28); }, kCorruptedMessage},
        {"metadata cut short",
         [](std::vector<uint8_t>& b) { PutBigEndian32(b, 0, uint32_t(EntryOffset(0) + 10 - kSerializedFileHeaderSize)); },
         kCorruptedMessage},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ConsoleCapture recorder;
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        EXPECT_FALSE(OpenBytes(bytes));
        // A refusal by the header must stay silent, so the absence of reports is checked as
        // strictly as their text.
        if (c.message == kNoMessage)
        {
            EXPECT_EQ(recorder.Reports().size(), 0u);
            continue;
        }
        // Exactly one report is required, so a metadata error that was reported twice on its way
        // out would fail here.
        ASSERT_EQ(recorder.Reports().size(), 1u);
        EXPECT_EQ(recorder.Reports()[0].mode, 1u);
        EXPECT_EQ(recorder.Reports()[0].message, Corrupted());
    }
}

// An object's start is the data offset plus its stored start in 32 bits: a stored start that wraps
// lands where it wraps to, and is checked there.
TEST_F(SerializedFileReadTest, ObjectStartWrapsIn32Bits)
{
    const std::vector<uint8_t> good = OneObjectFile();
    const size_t entry = EntryOffset(0);
    // The header keeps its big-endian order even though the metadata of this file is
    // little-endian, so the offset is put together by hand.
    const uint32_t dataOffset = (uint32_t(good[12]) << 24) | (uint32_t(good[13]) << 16) | (uint32_t(good[14]) << 8) | good[15];
    // With a data offset of 0 the subtraction below would not wrap and the cases would prove
    // nothing.
    ASSERT_NE(dataOffset, 0u);
    struct Case
    {
        uint32_t wrappedStart;
        uint32_t size;
        bool opens;
    };
    // The first object lies over the header itself, from 0 to its end. The second starts at 4 and
    // ends exactly at the end of the file; the third is one byte longer and is refused.
    const Case cases[] = {{0, kSerializedFileHeaderSize, true},
                          {4, uint32_t(good.size()) - 4, true},
                          {4, uint32_t(good.size()) - 3, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.wrappedStart);
        ConsoleCapture recorder;
        std::vector<uint8_t> bytes = good;
        // Unsigned subtraction gives the stored value that wraps to the wanted start. For a data
        // offset of 256 and a wanted start of 4 it stores 0xFFFFFF04, and adding 256 in 32 bits
        // gives 4 again.
        PutLittle<uint32_t>(bytes, entry + 4, c.wrappedStart - dataOffset);
        PutLittle<uint32_t>(bytes, entry + 8, c.size);
        WriteFileBytes(folder.PathTo("file.assets"), bytes);
        SerializedFile file;
        ASSERT_EQ(Open(file, "file.assets"), c.opens);
        if (!c.opens)
        {
            ASSERT_EQ(recorder.Reports().size(), 1u);
            EXPECT_EQ(recorder.Reports()[0].message, Corrupted());
            continue;
        }
        EXPECT_EQ(recorder.Reports().size(), 0u);
        ASSERT_EQ(file.GetObjectTable().size(), 1u);
        // The table holds the absolute start, with the data offset already added, not the value
        // stored in the file.
        EXPECT_EQ(file.GetObjectTable()[0].byteStart, c.wrappedStart);
    }
}

// The lookups binary-search the object table as stored: a table whose path IDs do not strictly ascend is
// read as it is, without a report.
TEST_F(SerializedFileReadTest, ObjectTableOutOfPathIDOrderIsKeptSilently)
{
    // The nine bytes are a one-byte flag, a four-byte count of 2 and a four-byte weight of 0. The
    // length is passed separately because the data contains zero bytes.
    SerializedFileWriter writer;
    for (int32_t pathID : {3, 5, 9, 11})
        writer.AddObjectData(pathID, ScalarsObject::kClassID, "\1\2\0\0\0\0\0\0\0", 9);
    const std::vector<uint8_t> good = writer.Write();
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, int32_t>> pathIDs;  // (entry, path ID) written over the table
    };
    // Each pair overwrites one entry of 3, 5, 9, 11. The first case gives 3, 5, 10, 11 and stays
    // ascending as a control; the last gives 3, 1, 2, 11.
    const Case cases[] = {
        {"in order", {{2, 10}}},
        {"descending", {{1, 2}}},
        {"repeated", {{2, 5}}},
        {"negative after positive", {{2, -1}}},
        {"two entries out of place", {{1, 1}, {2, 2}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ConsoleCapture recorder;
        std::vector<uint8_t> bytes = good;
        for (const auto& [entry, pathID] : c.pathIDs)
            PutLittle<int32_t>(bytes, EntryOffset(entry), pathID);
        WriteFileBytes(folder.PathTo("file.assets"), bytes);
        SerializedFile file;
        ASSERT_TRUE(Open(file, "file.assets"));
        // All four entries must survive with their patched IDs in place: nothing is sorted, merged
        // or dropped.
        ASSERT_EQ(file.GetObjectTable().size(), 4u);
        for (const auto& [entry, pathID] : c.pathIDs)
            EXPECT_EQ(file.GetObjectTable()[static_cast<size_t>(entry)].pathID, pathID);
        EXPECT_TRUE(recorder.Reports().empty());
        // An object the search still finds (here the last, greater than all before it) is read.
        Object* read = nullptr;
        // Every other ID in each case is below 11, so each comparison sends the search to the
        // right and it ends at the last entry, however the others are arranged.
        file.ReadObject(11, 0, kCreateObjectDefault, true, read);
        ASSERT_NE(read, nullptr);
        // All entries carry the same data, so a count of 2 shows that a read took place, not which
        // entry it came from.
        EXPECT_EQ(static_cast<ScalarsObject*>(read)->m_Count, 2);
        DestroySingleObject(read);
    }
}

// The bounds example: metadata size 100, file size 1000, data offset 200, one object of 800 bytes at
// byte start 0 loads; 801 bytes do not.
TEST_F(SerializedFileReadTest, ObjectMayEndExactlyAtTheFileEnd)
{
    for (uint32_t size : {800u, 801u})
    {
        // The file is built by hand so that its sizes are exact round numbers. Fields not set
        // below stay 0, among them the byte order, which makes the metadata little-endian, and the
        // object's start.
        std::vector<uint8_t> bytes(1000, 0);
        PutBigEndian32(bytes, 0, 100);
        PutBigEndian32(bytes, 4, 1000);
        PutBigEndian32(bytes, 8, 9);
        PutBigEndian32(bytes, 12, 200);
        // The metadata follows the header directly and begins with the version text and its
        // terminating zero, which the buffer already holds.
        size_t at = kSerializedFileHeaderSize;
        std::memcpy(bytes.data() + at, kSerializedFileEngineVersion, std::strlen(kSerializedFileEngineVersion));
        at += std::strlen(kSerializedFileEngineVersion) + 1;
        PutLittle<int32_t>(bytes, at, 9);
        at += 12;  // platform, type-tree flag 0, short path IDs
        // The object count comes first and the entry follows at +4: path ID, then the start at +8
        // left at 0, the size at +12, and the type and class at +16 and +20.
        PutLittle<int32_t>(bytes, at, 1);
        PutLittle<int32_t>(bytes, at + 4, 1);
        PutLittle<uint32_t>(bytes, at + 12, size);
        PutLittle<int32_t>(bytes, at + 16, 41);
        PutLittle<int16_t>(bytes, at + 20, 41);
        ConsoleCapture recorder;
        // 200 + 0 + 800 is 1000, the file size, and passes; 801 ends at 1001 and gives the single
        // report. The object is never read, so its zero bytes need not form valid fields.
        EXPECT_EQ(OpenBytes(bytes), size == 800) << size;
        EXPECT_EQ(recorder.Reports().size(), size == 800 ? 0u : 1u);
    }
}

// A big-endian file's header and metadata are read in its byte order (of an 8-byte path ID its second
// four bytes); its objects are created with their constructed values, their stored bytes not read.
TEST_F(SerializedFileReadTest, BigEndianFileIsOpenedAndItsObjectsCreatedUnread)
{
    struct Case
    {
        uint32_t version;
        bool longPathIDs;
    };
    for (const Case& c : {Case{9, false}, Case{9, true}, Case{8, false}})
    {
        SCOPED_TRACE(testing::Message() << c.version << (c.longPathIDs ? " long path IDs" : ""));
        ConsoleCapture recorder;
        SerializedFileWriter writer;
        writer.SetVersion(c.version);
        writer.SetBigEndian(true);
        writer.SetLongPathIDs(c.longPathIDs);
        FieldsObject written(kMemBaseObject);
        Fill(written, 4);
        // The four bytes of the ID all differ, so a read in the wrong order would show up as
        // 0x04030201.
        writer.AddObject(0x01020304, written);
        writer.AddObjectData(0x01020305, ScalarsObject::kClassID, "\1\2\0\0\0\0\0\0\0", 9);
        writer.AddExternalReference("shared.assets");
        std::vector<uint8_t> bytes = writer.Write();
        // In big-endian order the high half comes first, at the start of the entry. Taken as 64
        // bits the ID would be 0x7F00000001020304, and the lookups below find it only if that half
        // is dropped.
        if (c.longPathIDs)
            PutBigEndian32(bytes, EntryOffset(0), 0x7F000000u);  // high half: not part of the path ID
        WriteFileBytes(folder.PathTo("file.assets"), bytes);

        SerializedFile file;
        ASSERT_TRUE(Open(file, "file.assets"));
        EXPECT_TRUE(file.IsBigEndian());
        EXPECT_EQ(file.GetTargetPlatform(), 9);
        ASSERT_EQ(file.GetObjectTable().size(), 2u);
        EXPECT_EQ(file.GetObjectTable()[0].pathID, 0x01020304);
        EXPECT_EQ(file.GetClassIDForObject(0x01020304), FieldsObject::kClassID);
        ASSERT_EQ(file.GetExternalReferenceCount(), 1u);
        EXPECT_EQ(file.GetExternalReference(0).pathName, "shared.assets");

        Object* read = nullptr;
        file.ReadObject(0x01020304, 0, kCreateObjectDefault, true, read);
        ASSERT_NE(read, nullptr);
        FieldsObject& object = static_cast<FieldsObject&>(*read);
        // The file stores the name "object 4" and three values, so empty fields show that the
        // stored bytes were left alone.
        EXPECT_EQ(object.m_Name, "");
        EXPECT_TRUE(object.m_Values.empty());
        EXPECT_TRUE(object.IsPersistent());
        Object* scalars = nullptr;
        file.ReadObject(0x01020305, 0, kCreateObjectDefault, true, scalars);
        ASSERT_NE(scalars, nullptr);
        // The stored weight is 0 and the stored count is 2, so 1.0 and 0 can only come from the
        // object's own defaults.
        EXPECT_EQ(static_cast<ScalarsObject*>(scalars)->m_Weight, 1.0f) << "reset";
        EXPECT_EQ(static_cast<ScalarsObject*>(scalars)->m_Count, 0) << "not read";
        // Skipping the stored bytes is not treated as a layout mismatch, so no report is expected.
        EXPECT_EQ(recorder.Reports().size(), 0u);
        DestroySingleObject(read);
        DestroySingleObject(scalars);
    }
}

// A file needs the right target platform and a version text the reader accepts. A version text
// that would be refused still passes if the file is opened as builtin resources or has no objects.
TEST_F(SerializedFileReadTest, TargetPlatformAndVersionTextDecideAcceptance)
{
    struct Case
    {
        int32_t platform;
        std::string version;
        uint32_t options;
        bool emptyTable;
        bool opens;
    };
    // The texts ending in a line break and a digit differ only in that digit: 1 is accepted and 2
    // is not. The bare text is refused by default, then accepted once through the option and once
    // through the empty table.
    const Case cases[] = {
        {9, kSerializedFileEngineVersion, 0, false, true},
        {13, kSerializedFileEngineVersion, 0, false, false},
        {9, "0.1.0a1\n1", 0, false, true},
        {9, "0.1.0a1\n2", 0, false, false},
        {9, "0.1.0a1", 0, false, false},
        {9, "0.1.0a1", SerializedFileOptions::BuiltinResources, false, true},
        {9, "0.1.0a1", 0, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.platform);
        SCOPED_TRACE(c.version);
        ConsoleCapture recorder;
        SerializedFileWriter writer;
        writer.SetTargetPlatform(c.platform);
        writer.SetVersionString(c.version);
        if (!c.emptyTable)
            writer.AddObjectData(1, ScalarsObject::kClassID, "\1\2\0\0\0\0\0\0\0", 9);
        EXPECT_EQ(OpenBytes(writer.Write(), c.options), c.opens);
        if (c.opens)
            continue;
        // A refusal here gives two reports in a fixed order: first the specific reason, then the
        // general message about corruption.
        ASSERT_EQ(recorder.Reports().size(), 2u);
        if (c.platform != 9)
            EXPECT_EQ(recorder.Reports()[0].message,
                      "The file can not be loaded because it was created for another build target that is not compatible "
                      "with this platform.\nPlease make sure to build asset bundles using the build target platform that "
                      "it is used by.\nFile's Build target is: 13\n");
        else
            EXPECT_EQ(recorder.Reports()[0].message, "Invalid serialized file version. File: \"" + folder.PathTo("file.assets") +
                                                     "\". Expected version: " + kSerializedFileEngineVersion +
                                                     ". Actual version: " + c.version + ".");
        EXPECT_EQ(recorder.Reports()[1].message, Corrupted());
    }
}

// Class ID 1012 is replaced by 1011 in both the class and the type field while the table is read,
// and 8-byte path IDs are reduced to their low 32 bits.
TEST_F(SerializedFileReadTest, ObjectTableKeepsLowPathIDBitsAndRenamesClass1012)
{
    SerializedFileWriter writer;
    writer.SetLongPathIDs(true);
    // The objects have no data, which is enough because the test only opens the file and looks at
    // its table.
    writer.AddObjectData(5, 1012, nullptr, 0);
    writer.AddObjectData(9, ScalarsObject::kClassID, nullptr, 0);
    std::vector<uint8_t> bytes = writer.Write();
    // In little-endian order the low half comes first, so the high half begins four bytes into the
    // entry. The full ID becomes 0x7F00000005, of which 5 must remain.
    bytes[ObjectCountOffset() + 4 + 4] = 0x7F;  // high half of the first 8-byte path ID
    WriteFileBytes(folder.PathTo("file.assets"), bytes);

    SerializedFile file;
    ASSERT_TRUE(Open(file, "file.assets"));
    ASSERT_EQ(file.GetObjectTable().size(), 2u);
    EXPECT_EQ(file.GetObjectTable()[0].pathID, 5);
    EXPECT_EQ(file.GetObjectTable()[0].classID, 1011);
    EXPECT_EQ(file.GetObjectTable()[0].typeID, 1011);
    EXPECT_EQ(file.GetHighestPathID(), 9);
}

// An entry can be destroyed in the file itself or marked so after opening. Either way it stays in
// the table but is neither listed as loadable, available, nor read.
TEST_F(SerializedFileReadTest, DestroyedEntriesAreNeverRead)
{
    SerializedFileWriter writer;
    writer.AddObjectData(2, ScalarsObject::kClassID, "\1\2\0\0\0\0\0\0\0", 9);
    // The last argument writes the entry as already destroyed. Its count of 3 would be visible if
    // the object were read after all.
    writer.AddObjectData(4, ScalarsObject::kClassID, "\1\3\0\0\0\0\0\0\0", 9, true);
    writer.AddObjectData(8, ScalarsObject::kClassID, "\1\4\0\0\0\0\0\0\0", 9);
    WriteFileBytes(folder.PathTo("file.assets"), writer.Write());
    SerializedFile file;
    ASSERT_TRUE(Open(file, "file.assets"));

    std::vector<int32_t> loadable;
    file.GetAllLoadableObjectIDs(loadable);
    EXPECT_EQ(loadable, (std::vector<int32_t>{2, 8}));
    EXPECT_FALSE(file.IsAvailable(4));

    // Marking a path ID the table lacks inserts a destroyed entry in order.
    EXPECT_FALSE(file.MarkObjectDestroyed(6));
    // The result tells whether the ID was in the table before the call: true for 2, false for 6
    // above.
    EXPECT_TRUE(file.MarkObjectDestroyed(2));
    EXPECT_FALSE(file.IsAvailable(6));
    EXPECT_FALSE(file.IsAvailable(2));
    EXPECT_EQ(file.GetHighestPathID(), 8);
    // The table is now 2, 4, 6, 8, so the new entry sits at index 2, and the order that the search
    // relies on is kept.
    EXPECT_EQ(file.GetObjectTable()[2].pathID, 6);

    // ReadObject fills an object that is passed in and creates one when the pointer is null. Both
    // ways are tried: the existing object must stay untouched and not persistent, and the null
    // pointer must stay null.
    ScalarsObject existing(kMemBaseObject);
    Object* object = &existing;
    file.ReadObject(4, 0, kCreateObjectDefault, true, object);
    EXPECT_EQ(existing.m_Count, 0);
    EXPECT_FALSE(existing.IsPersistent());
    Object* none = nullptr;
    file.ReadObject(2, 0, kCreateObjectDefault, true, none);
    EXPECT_EQ(none, nullptr);
}

// Reads are fastest in stored order, but any order, and a table that grew under the reads, gives each
// path ID its own object.
TEST_F(SerializedFileReadTest, ObjectsReadInAnyOrderAreTheirOwn)
{
    SerializedFileWriter writer;
    for (int32_t pathID : {2, 4, 8})
    {
        // The flag set, the count equal to the path ID, the weight 0.
        const std::string data = std::string("\1") + char(pathID) + std::string(7, '\0');
        writer.AddObjectData(pathID, ScalarsObject::kClassID, data.data(), data.size());
    }
    WriteFileBytes(folder.PathTo("file.assets"), writer.Write());
    SerializedFile file;
    ASSERT_TRUE(Open(file, "file.assets"));

    // Reads into a local object, so nothing has to be destroyed afterwards. A path ID that is not
    // read leaves the constructed count of 0, which none of the stored objects has.
    auto countOf = [&file](int32_t pathID) {
        ScalarsObject object(kMemBaseObject);
        Object* target = &object;
        file.ReadObject(pathID, 0, kCreateObjectDefault, true, target);
        return object.m_Count;
    };
    // Reading 2 first makes 4 the next entry in stored order. The insertion below then moves 4
    // from index 1 to index 2, so a position remembered from this read would no longer point to
    // it.
    EXPECT_EQ(countOf(2), 2);
    // The entry after the one just read is now path ID 3.
    EXPECT_FALSE(file.MarkObjectDestroyed(3));
    // From here the table is 2, 3, 4, 8. The reads go forward, back to the start, over two entries
    // at once, and back again, and each must return the count that belongs to its ID.
    EXPECT_EQ(countOf(4), 4);
    EXPECT_EQ(countOf(8), 8);
    EXPECT_EQ(countOf(2), 2);
    EXPECT_EQ(countOf(8), 8);
    // The destroyed entry is found but not read; the next read must still find 4 right after it.
    EXPECT_EQ(countOf(3), 0);
    EXPECT_EQ(countOf(4), 4);
}

// A layout that reads fewer bytes than stored keeps the object and reports the mismatch; script
// behaviours get their own text.
TEST_F(SerializedFileReadTest, LayoutMismatchAndUnknownClassAreReported)
{
    // The first object has three bytes more than the nine its class reads, the second has eight
    // where the script class reads four, and the third has a class ID that cannot be produced.
    SerializedFileWriter writer;
    writer.AddObjectData(1, ScalarsObject::kClassID, "\1\2\0\0\0\0\0\0\0\0\0\0", 12);
    writer.AddObjectData(2, ScriptObject::kClassID, "\5\0\0\0\6\0\0\0", 8);
    writer.AddObjectData(3, 1099, "", 0);
    WriteFileBytes(folder.PathTo("file.assets"), writer.Write());
    SerializedFile file;
    ASSERT_TRUE(Open(file, "file.assets"));

    Object* scalars = nullptr;
    file.ReadObject(1, 0, kCreateObjectDefault, false, scalars);
    ASSERT_NE(scalars, nullptr);
    // The fields were read before the mismatch was noticed, so the count is right in spite of the
    // report.
    EXPECT_EQ(static_cast<ScalarsObject*>(scalars)->m_Count, 2);
    Object* script = nullptr;
    file.ReadObject(2, 0, kCreateObjectDefault, false, script);
    ASSERT_NE(script, nullptr);
    Object* unknown = nullptr;
    file.ReadObject(3, 0, kCreateObjectDefault, false, unknown);
    EXPECT_EQ(unknown, nullptr);

    // Opening the file adds no report, so there is one for each read, in the order of the reads.
    ASSERT_EQ(reports.Reports().size(), 3u);
    EXPECT_EQ(reports.Reports()[0].message,
              std::string("Mismatched serialization in the builtin class '") + ScalarsObject::GetClassStringStatic() +
                  "'. (Read 9 bytes but expected 12 bytes)");
    EXPECT_EQ(reports.Reports()[1].message,
              "A script behaviour has a different serialization layout when loading. (Read 4 bytes but expected 8 "
              "bytes)\nDid you #ifdef VORNA_EDITOR a section of your serialized properties in any of your scripts?");
    EXPECT_EQ(reports.Reports()[2].message, "Could not produce class with ID 1099");
    DestroySingleObject(scalars);
    DestroySingleObject(script);
}

// A file inside a memory block list, at a base offset: blocks of 102400 bytes, objects read across a
// block edge.
TEST_F(SerializedFileReadTest, ReadsFromMemoryBlocksAtABaseOffset)
{
    SerializedFileWriter writer;
    FieldsObject big(kMemBaseObject);
    Fill(big, 1);
    // 60000 values of four bytes take 240000 bytes, more than two blocks of 102400, so the array
    // must cross at least two block edges.
    big.m_Values.assign(60000, 3);
    writer.AddObject(1, big);
    const std::vector<uint8_t> bytes = writer.Write();
    const size_t base = 64;
    const size_t blockSize = 102400;
    // The division rounds down and one block is added for the rest. The base counts too, because
    // the file starts 64 bytes into the first block.
    std::vector<std::vector<uint8_t>> storage((base + bytes.size()) / blockSize + 1, std::vector<uint8_t>(blockSize));
    // Copies the file as if the blocks were one stretch of memory. Byte 102335 lands on the last
    // byte of block 0, and byte 102336 on the first byte of block 1.
    for (size_t i = 0; i < bytes.size(); ++i)
        storage[(base + i) / blockSize][(base + i) % blockSize] = bytes[i];
    // These are bare pointers into storage, so its vectors must not be resized from here on.
    // Storage is declared before the file and therefore outlives it.
    std::vector<uint8_t*> blocks;
    for (std::vector<uint8_t>& block : storage)
        blocks.push_back(block.data());

    SerializedFile file;
    // The size passed is counted from the start of the first block, so it includes the base as
    // well as the file's own bytes.
    ASSERT_TRUE(file.InitializeReadFromMemory(blocks.data(), base + bytes.size(), static_cast<int32_t>(base), 0));
    EXPECT_TRUE(file.IsFromMemory());
    Object* read = nullptr;
    file.ReadObject(1, 0, kCreateObjectDefault, true, read);
    ASSERT_NE(read, nullptr);
    // Comparing the whole array also catches bytes lost or repeated at a block edge.
    EXPECT_EQ(static_cast<FieldsObject*>(read)->m_Values, big.m_Values);
    EXPECT_EQ(reports.Reports().size(), 0u);
    DestroySingleObject(read);
}
}
