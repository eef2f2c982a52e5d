/*
 * Opens a serialized file, from a path or from memory blocks, and fills engine objects from it on
 * request. One of the two initialize calls has to come first: it creates the byte source, and the
 * header it then reads tells where the metadata lies. The metadata parse fills the object table
 * and the list of external references, and the other methods work on those. Lookups are binary
 * searches by path ID, so the table must stay in ascending order. ReadObject finds an entry,
 * produces the object if the caller has none, and runs a binary read pass over that entry's byte
 * range.
 */
#include "Runtime/Serialize/SerializedFile.h"

#include "Runtime/Core/Memory/MemoryFunctions.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Serialize/BinaryReadTransfer.h"
#include "Runtime/Serialize/FileCacherRead.h"
#include "Runtime/Serialize/HeldClassIDs.h"
#include "Runtime/Serialize/MemoryCacher.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

// Compared whole with a file's version string when that string has no line break, so changing it
// turns away files that carry the old text wherever ReadMetadata makes the check.
const char* const kSerializedFileEngineVersion = "1.4.2v3";

namespace
{
    // Callers of InitializeReadFromMemory pass block pointers and a total length but no block
    // size; this is the size the memory cacher is told.
    const uint64_t kMemoryFileBlockSize = 102400;
    // The class that older files still name by its previous ID.
    const int kRenamedClassID = 1012;
    const int kRenamedClassIDTarget = 1011;
    const int kAllHideFlags = 0xF;

    // Each byte is widened to unsigned before its shift, because a top byte of 0x80 or more
    // shifted by 24 would overflow a signed int. Bytes 00 00 01 02 give 258.
    uint32_t FromBigEndian(const uint8_t* bytes)
    {
        return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]);
    }

    // An integer field of the metadata, stored in the file's byte order.
    template<class T>
    T DecodeField(const uint8_t* bytes, bool bigEndian)
    {
        T value;
        // The plain copy relies on a little-endian host, where the stored bytes already have the
        // layout of T.
        if (!bigEndian)
        {
            std::memcpy(&value, bytes, sizeof(T));
            return value;
        }
        // The bits are gathered unsigned and copied into T afterwards, so negative values survive:
        // for int16_t, the bytes FF FE gather to 0xFFFE, which is -2.
        std::make_unsigned_t<T> bits = 0;
        for (size_t i = 0; i < sizeof(T); ++i)
            bits = static_cast<std::make_unsigned_t<T>>((bits << 8) | bytes[i]);
        std::memcpy(&value, &bits, sizeof(T));
        return value;
    }

    // Reads the metadata fields in order, integers in the file's byte order; every read stays inside the
    // block and a read past its end fails the whole parse.
    class MetadataReader
    {
    public:
        MetadataReader(const uint8_t* data, size_t size, bool bigEndian)
            : m_Cursor(data), m_End(data + size), m_BigEndian(bigEndian), m_Failed(false)
        {
        }

        template<class T>
        T Read()
        {
            if (static_cast<size_t>(m_End - m_Cursor) < sizeof(T))
            {
                // Moving to the end makes later integer reads fail as well, so a caller can read
                // several fields and test Failed() once. The zeros returned meanwhile must not be
                // taken for file data.
                m_Failed = true;
                m_Cursor = m_End;
                return T{};
            }
            const T value = DecodeField<T>(m_Cursor, m_BigEndian);
            m_Cursor += sizeof(T);
            return value;
        }
        // Runs to its zero byte or to the end of the metadata, whichever comes first.
        std::string ReadString()
        {
            const uint8_t* terminator = std::find(m_Cursor, m_End, uint8_t(0));
            std::string text(reinterpret_cast<const char*>(m_Cursor), terminator - m_Cursor);
            // Steps over the zero byte if there is one. Text cut off by the end of the metadata
            // does not set the failed state, and reading at the very end gives an empty string.
            m_Cursor = terminator == m_End ? m_End : terminator + 1;
            return text;
        }
        // The next n bytes in place, or null (and failed) when fewer are left.
        const uint8_t* Take(size_t n)
        {
            if (Remaining() < n)
            {
                m_Failed = true;
                m_Cursor = m_End;
                return nullptr;
            }
            const uint8_t* bytes = m_Cursor;
            m_Cursor += n;
            return bytes;
        }
        size_t Remaining() const { return static_cast<size_t>(m_End - m_Cursor); }
        bool Failed() const { return m_Failed; }

    private:
        const uint8_t* m_Cursor;
        const uint8_t* m_End;
        bool m_BigEndian;
        bool m_Failed;
    };

    // With a line break in the string, only the text after the first break counts and must be
    // exactly "1": "abc\n1" matches and "abc\n2" does not. Without one, the whole string must
    // equal the engine version.
    bool VersionMatches(const std::string& version)
    {
        const size_t lineBreak = version.find('\n');
        if (lineBreak != std::string::npos)
            return version.compare(lineBreak + 1, std::string::npos, "1") == 0;
        return version == kSerializedFileEngineVersion;
    }
}

// The null source and images let the destructor run on an object that was never initialized. The
// platform stays at -2 for files below version 8, which do not store one.
SerializedFile::SerializedFile()
    : m_BaseOffset(0)
    , m_NextEntryHint(0)
    , m_BigEndian(false)
    , m_FromMemory(false)
    , m_Options(SerializedFileOptions::Default)
    , m_TargetPlatform(-2)
    , m_Source(nullptr)
    , m_ResourceImages{nullptr, nullptr, nullptr}
{
}

// The source and the resource images are owned here. The source was built by placement new in
// labelled memory, so its destructor is called by hand and the storage is then returned under the
// label it was allocated with.
SerializedFile::~SerializedFile()
{
    if (m_Source != nullptr)
    {
        m_Source->~CacheReaderBase();
        DeleteWithLabel(m_Source, kMemFile);
    }
    for (ResourceImage* image : m_ResourceImages)
    {
        if (image != nullptr)
        {
            image->~ResourceImage();
            DeleteWithLabel(image, kMemResource);
        }
    }
}

// Takes over the resource images, even when the result is false; a null array leaves all slots
// empty. Run it once per object, since m_Source is assigned without releasing an earlier source.
bool SerializedFile::InitializeRead(const std::string& path, ResourceImage* const* resourceImages, uint64_t blockSize,
                                    uint64_t maxBlocks, uint32_t options, int32_t baseOffset)
{
    void* storage = NewWithLabel(sizeof(FileCacherRead), kMemFile, true, alignof(FileCacherRead), "", __LINE__);
    m_Source = new (storage) FileCacherRead(path, blockSize, maxBlocks);
    for (int slot = 0; slot < kResourceImageSlotCount; ++slot)
        m_ResourceImages[slot] = resourceImages != nullptr ? resourceImages[slot] : nullptr;
    m_Options = options | SerializedFileOptions::Default;
    m_BaseOffset = baseOffset;
    return ReadHeader();
}

// Sets no resource images, so the slots stay null as the constructor left them.
bool SerializedFile::InitializeReadFromMemory(uint8_t** blocks, uint64_t length, int32_t baseOffset, uint32_t options)
{
    m_FromMemory = true;
    void* storage = NewWithLabel(sizeof(MemoryCacherReadBlocks), kMemFile, true, alignof(MemoryCacherReadBlocks), "", __LINE__);
    m_Source = new (storage) MemoryCacherReadBlocks(blocks, length, kMemoryFileBlockSize);
    m_Options = options | SerializedFileOptions::Default;
    m_BaseOffset = baseOffset;
    return ReadHeader();
}

// Needs an initialize call first, as the source is used without a null test.
std::string SerializedFile::GetSourceName() const
{
    return m_Source->GetPathName();
}

bool SerializedFile::ReadHeader()
{
    // Every size below is outside input: sums are formed in 64 bits so that none can wrap.
    const uint64_t sourceLength = m_Source->GetFileLength();
    const uint64_t base = static_cast<uint64_t>(static_cast<int64_t>(m_BaseOffset));
    // The order of the tests matters: a negative offset becomes a huge base when cast, and the
    // subtraction cannot wrap once base is known to be within the source.
    if (m_BaseOffset < 0 || base > sourceLength || sourceLength - base < kSerializedFileHeaderSize)
        return false;

    uint8_t raw[kSerializedFileHeaderSize];
    if (!ReadFromCacher(*m_Source, raw, base, kSerializedFileHeaderSize))
        return false;
    SerializedFileHeader header;
    // These four fields are big-endian in every file; the byte-order flag governs only what comes
    // after the header.
    header.metadataSize = FromBigEndian(raw);
    header.fileSize = FromBigEndian(raw + 4);
    header.version = FromBigEndian(raw + 8);
    header.dataOffset = FromBigEndian(raw + 12);
    header.byteOrder = raw[16];

    if (header.metadataSize == 0xFFFFFFFFu || header.version == kRefusedSerializedFileVersion ||
        header.version > kCurrentSerializedFileVersion)
        return false;
    // The stored file size counts from the base offset. The older layout below relies on this test
    // to keep its metadata block inside the source.
    if (base + header.fileSize > sourceLength)
        return false;

    // In the current layout the metadata follows the header directly. In older ones it is the last
    // block of the file, led by its own byte-order byte.
    uint64_t metadataStart;
    uint64_t metadataSize;
    uint64_t objectLimit;
    uint8_t byteOrder;
    if (header.version == kCurrentSerializedFileVersion)
    {
        // The metadata must lie inside the source, or its read would run past the source's end.
        if (header.dataOffset > header.fileSize ||
            uint64_t(kSerializedFileHeaderSize) + header.metadataSize > sourceLength - base)
            return false;
        byteOrder = header.byteOrder;
        metadataStart = kSerializedFileHeaderSize;
        metadataSize = header.metadataSize;
        objectLimit = header.fileSize;
    }
    else
    {
        // A size of zero must be refused here, because one is subtracted from it below for the
        // byte-order byte.
        if (header.metadataSize == 0 || header.metadataSize > header.fileSize)
            return false;
        // With a file size of 1000 and a metadata size of 200, the block starts at 800: the byte
        // order is at 800, the metadata is the 199 bytes from 801, and objects must end by 800.
        const uint64_t blockStart = header.fileSize - header.metadataSize;
        if (!ReadFromCacher(*m_Source, &byteOrder, base + blockStart, 1))
            return false;
        metadataStart = blockStart + 1;
        metadataSize = header.metadataSize - 1;
        objectLimit = blockStart;
        // Object starts in older files count from the start of the file, so nothing may be added
        // to them.
        header.dataOffset = 0;
    }
    if (byteOrder > 1)
        return false;
    // The metadata of a big-endian file is read; its objects are not (see ReadObject).
    m_BigEndian = byteOrder == 1;

    // Not zeroed first: the copy fills every byte (the size was checked against the file above).
    const std::unique_ptr<uint8_t[]> metadata = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(metadataSize));
    if (!ReadFromCacher(*m_Source, metadata.get(), base + metadataStart, metadataSize))
        return false;
    if (!ReadMetadata(metadata.get(), static_cast<size_t>(metadataSize), header.version, header.dataOffset, objectLimit))
    {
        // Also reported after the more specific platform and version errors, so those failures log
        // two messages.
        const std::string message =
            FormatToString("Failed to read file '%s' because it is corrupted.", GetSourceName().c_str());
        ReportError(message.c_str(), __LINE__);
        return false;
    }
    return true;
}

// Fields have no tags or offsets: each read begins where the last one ended, so the order and the
// version tests must match the stored layout exactly. On failure, whatever was decoded so far
// stays in the members.
bool SerializedFile::ReadMetadata(const uint8_t* metadata, size_t size, uint32_t version, uint32_t dataOffset,
                                  uint64_t objectLimit)
{
    MetadataReader reader(metadata, size, m_BigEndian);
    if (version >= 7)
        m_VersionString = reader.ReadString();
    if (version >= 8)
    {
        m_TargetPlatform = reader.Read<int32_t>();
        // Failed() is tested first so that the zero from a cut-off read is not reported as a
        // foreign platform; the test after the object count catches that case.
        if (!reader.Failed() && m_TargetPlatform != kSerializedFileTargetPlatform)
        {
            const std::string message = FormatToString(
                "The file can not be loaded because it was created for another build target that is not compatible "
                "with this platform.\nPlease make sure to build asset bundles using the build target platform that "
                "it is used by.\nFile's Build target is: %d\n",
                m_TargetPlatform);
            ReportError(message.c_str(), __LINE__);
            return false;
        }
    }
    const uint32_t typeTreeFlag = reader.Read<uint32_t>();
    if (typeTreeFlag != 0)
        ReportWarning("Serialized file contains typetrees but the target can't use them. Will ignore typetrees.", __LINE__);
    const uint32_t longPathIDs = version >= 7 ? reader.Read<uint32_t>() : 0;

    const int32_t objectCount = reader.Read<int32_t>();
    // An entry is a path ID of 4 or 8 bytes plus 16 bytes of fixed fields, so 20 or 24 bytes.
    const size_t entrySize = (longPathIDs != 0 ? 8 : 4) + 16;
    // Dividing the bytes left avoids a product that could overflow, and bounds the resize below.
    // With 1000 bytes left and 24-byte entries, at most 41 are accepted.
    if (reader.Failed() || objectCount < 0 || static_cast<size_t>(objectCount) > reader.Remaining() / entrySize)
        return false;
    // The count fits the bytes left (tested above), so the table is taken whole and its entries decoded
    // without a bounds test per field.
    const uint8_t* table = reader.Take(static_cast<size_t>(objectCount) * entrySize);
    m_Objects.resize(static_cast<size_t>(objectCount));
    for (int32_t i = 0; i < objectCount; ++i, table += entrySize)
    {
        ObjectTableEntry& entry = m_Objects[static_cast<size_t>(i)];
        // Of an 8-byte path ID only the low 32 bits are kept: the first four bytes of a little-endian
        // value, the last four of a big-endian one.
        const uint8_t* fields = table + entrySize - 16;
        const uint8_t* lowPathID = longPathIDs != 0 && m_BigEndian ? table + 4 : table;
        entry.pathID = DecodeField<int32_t>(lowPathID, m_BigEndian);
        entry.byteStart = DecodeField<uint32_t>(fields, m_BigEndian);
        entry.byteSize = DecodeField<uint32_t>(fields + 4, m_BigEndian);
        entry.typeID = DecodeField<int32_t>(fields + 8, m_BigEndian);
        entry.classID = DecodeField<int16_t>(fields + 12, m_BigEndian);
        entry.isDestroyed = DecodeField<uint16_t>(fields + 14, m_BigEndian);
        // Mapped while decoding, so lookups and object creation see only the current ID.
        if (entry.classID == kRenamedClassID)
            entry.classID = kRenamedClassIDTarget;
        if (entry.typeID == kRenamedClassID)
            entry.typeID = kRenamedClassIDTarget;

        // The start is the 32-bit sum of the data offset and the stored start (a sum that wraps lands
        // where it wraps to); the object must then lie inside the data it is read from, its end summed
        // in 64 bits.
        const uint32_t start = dataOffset + entry.byteStart;
        // With a data offset of 4096, a stored start of 100 and a size of 50, the object runs from
        // 4196 to 4246, and 4246 may not exceed objectLimit.
        if (start > INT32_MAX || entry.byteSize > INT32_MAX || uint64_t(start) + entry.byteSize > objectLimit)
        {
            m_Objects.resize(static_cast<size_t>(i));  // the entries decoded before it, as they were
            return false;
        }
        // From here on the start counts from the beginning of the file, not of its data;
        // ReadObject adds only the base offset.
        entry.byteStart = static_cast<uint32_t>(start);
    }
    // The table is kept as stored and searched by binary search: the writer stores it in ascending path-ID
    // order, and a table out of order is read as it is, without a word.

    if (typeTreeFlag == 0 && !m_Objects.empty() && (m_Options & SerializedFileOptions::BuiltinResources) == 0 &&
        !VersionMatches(m_VersionString))
    {
        // The check waits until the table is decoded because a file without objects is exempt, as
        // are files with the type tree flag and builtin resources.
        const std::string message = std::string("Invalid serialized file version. File: \"") + GetSourceName() +
                                    "\". Expected version: " + kSerializedFileEngineVersion +
                                    ". Actual version: " + m_VersionString + ".";
        ReportError(message.c_str(), __LINE__);
        return false;
    }

    const int32_t externalCount = reader.Read<int32_t>();
    // The count may not exceed the bytes left, which keeps a corrupt count from reserving a huge
    // list.
    if (reader.Failed() || externalCount < 0 || static_cast<size_t>(externalCount) > reader.Remaining())
        return false;
    m_Externals.reserve(static_cast<size_t>(externalCount));
    for (int32_t i = 0; i < externalCount; ++i)
    {
        ExternalReference reference;
        if (version >= 6)
            reader.ReadString();
        if (version >= 5)
        {
            for (uint32_t& word : reference.guid.data)
                word = reader.Read<uint32_t>();
            reference.type = reader.Read<int32_t>();
        }
        reference.pathName = reader.ReadString();
        if (reader.Failed())
            return false;
        m_Externals.push_back(std::move(reference));
    }
    // Read only to move past it; the text is dropped.
    if (version >= 5)
        reader.ReadString();
    return !reader.Failed();
}

// Finds the first entry whose ID is not below the wanted one, then checks for equality, since a
// missing ID lands on its next higher neighbour or on the end.
const ObjectTableEntry* SerializedFile::FindEntry(int32_t pathID) const
{
    auto found = std::lower_bound(m_Objects.begin(), m_Objects.end(), pathID,
                                  [](const ObjectTableEntry& entry, int32_t id) { return entry.pathID < id; });
    return found != m_Objects.end() && found->pathID == pathID ? &*found : nullptr;
}

// Reading objects in table order skips the search: after entry 4 is found the hint is 5, and the
// next call tests that entry first. The ID is compared each time, so a hint left stale by an
// insertion merely falls back to the search. A miss leaves the hint alone.
const ObjectTableEntry* SerializedFile::FindEntryForRead(int32_t pathID)
{
    const ObjectTableEntry* entry = m_NextEntryHint < m_Objects.size() && m_Objects[m_NextEntryHint].pathID == pathID
                                        ? &m_Objects[m_NextEntryHint]
                                        : FindEntry(pathID);
    if (entry != nullptr)
        m_NextEntryHint = static_cast<size_t>(entry - m_Objects.data()) + 1;
    return entry;
}

bool SerializedFile::IsAvailable(int32_t pathID) const
{
    const ObjectTableEntry* entry = FindEntry(pathID);
    return entry != nullptr && entry->isDestroyed == 0;
}

// Zero means no entry. Destroyed entries still give their class, except those MarkObjectDestroyed
// added itself, which hold zero.
int SerializedFile::GetClassIDForObject(int32_t pathID) const
{
    const ObjectTableEntry* entry = FindEntry(pathID);
    return entry != nullptr ? entry->classID : 0;
}

// Appends in table order without clearing the vector. Destroyed entries and classes that are
// unregistered or have no factory are left out.
void SerializedFile::GetAllLoadableObjectIDs(std::vector<int32_t>& pathIDs) const
{
    for (const ObjectTableEntry& entry : m_Objects)
    {
        const ClassInfo* info = GetClassInfo(entry.classID);
        if (entry.isDestroyed == 0 && info != nullptr && info->factory != nullptr)
            pathIDs.push_back(entry.pathID);
    }
}

// Takes the last entry, which is the highest only because the table is ascending. Destroyed
// entries count too.
int32_t SerializedFile::GetHighestPathID() const
{
    return m_Objects.empty() ? 0 : m_Objects.back().pathID;
}

// Returns whether the ID was already in the table. An unknown ID gets a destroyed placeholder at
// its sorted position, which keeps the binary searches valid; the insertion can move the table, so
// entry pointers held across this call become invalid.
bool SerializedFile::MarkObjectDestroyed(int32_t pathID)
{
    auto found = std::lower_bound(m_Objects.begin(), m_Objects.end(), pathID,
                                  [](const ObjectTableEntry& entry, int32_t id) { return entry.pathID < id; });
    if (found != m_Objects.end() && found->pathID == pathID)
    {
        found->isDestroyed = 1;
        return true;
    }
    m_Objects.insert(found, ObjectTableEntry{pathID, 0, 0, 0, 0, 1});
    return false;
}

void SerializedFile::AddExternalReference(const ExternalReference& reference)
{
    m_Externals.push_back(reference);
}

// False means only that the read pass failed. A missing or destroyed entry and a class that cannot
// be produced return true and leave object as it was, so callers must test the pointer too. An
// object passed in is filled in place.
bool SerializedFile::ReadObject(int32_t pathID, int instanceID, int creationMode, bool persistent, Object*& object)
{
    const ObjectTableEntry* entry = FindEntryForRead(pathID);
    if (entry == nullptr || entry->isDestroyed != 0)
        return true;
    if (object == nullptr)
    {
        object = ProduceObject(entry->classID, instanceID, kMemBaseObject, static_cast<ObjectCreationMode>(creationMode));
        if (object == nullptr)
        {
            const std::string message = "Could not produce class with ID " + std::to_string(entry->classID);
            ReportError(message.c_str(), __LINE__);
            return true;
        }
        if (m_BigEndian)
            object->ResetToDefaults();
    }
    object->SetIsPersistent(persistent);

    bool whole = true;
    // A big-endian file's objects keep the values their constructor and reset gave them: the read pass
    // reads little-endian data only.
    if (!m_BigEndian)
    {
        uint32_t flags = m_Options | TransferFlags::FileReferences;
        if (creationMode == kCreateObjectFromNonMainThread)
            flags |= TransferFlags::ThreadedLoading;
        BinaryReadTransfer transfer(flags);
        BlockCachedReader& reader = transfer.GetCachedReader();
        // The position in the source is the sum of the file's base offset and the start that
        // ReadMetadata made relative to the file.
        const uint64_t start = uint64_t(m_BaseOffset) + entry->byteStart;
        reader.InitRead(*m_Source, start, entry->byteSize);
        reader.SetResourceImages(m_ResourceImages);
        object->TransferRead(transfer);
        const uint64_t consumed = reader.End() - start;
        whole = !reader.HasReadFailed();
        // A different byte count is reported but does not change the result; only a failed read
        // does.
        if (consumed != entry->byteSize)
        {
            std::string message;
            if (entry->classID == kHeldClassIDScriptBehaviour)
                message = FormatToString(
                    "A script behaviour has a different serialization layout when loading. (Read %d bytes but expected "
                    "%d bytes)\nDid you #ifdef VORNA_EDITOR a section of your serialized properties in any of your "
                    "scripts?",
                    static_cast<int>(consumed), static_cast<int>(entry->byteSize));
            else
                message = FormatToString(
                    "Mismatched serialization in the builtin class '%s'. (Read %d bytes but expected %d bytes)",
                    ClassIDToString(entry->classID), static_cast<int>(consumed), static_cast<int>(entry->byteSize));
            ReportError(message.c_str(), __LINE__);
        }
    }
    // Applied after the read, so these flags replace whatever the object's own data set.
    if ((m_Options & SerializedFileOptions::BuiltinResources) != 0)
        object->SetHideFlags(kAllHideFlags);
    return whole;
}
