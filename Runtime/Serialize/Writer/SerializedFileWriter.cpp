/*
 * Collects objects as blocks of bytes keyed by path ID and lays them out as one serialized file,
 * in memory or on disk. A live object is turned into bytes as soon as it is added: its write pass
 * looks up each reference in the writer's targets and may append to the list of external files
 * that the metadata stores. Targets therefore have to be set before the objects that refer to them
 * are added. Writing computes the data positions first, because the metadata records them, and
 * then joins header, metadata and data in the order the version needs.
 */
#include "Runtime/Serialize/Writer/SerializedFileWriter.h"

#include "Runtime/Core/Files/File.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Objects/ObjectLoader.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Serialize/BinaryWriteTransfer.h"
#include "Runtime/Serialize/MemoryCacher.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace
{
    // Object data starts are 8-aligned, so the transfer's 4-byte alignment points hold in the file.
    const size_t kObjectAlignment = 8;

    size_t AlignUp(size_t value, size_t alignment)
    {
        // Works by whole multiples, so the alignment need not be a power of two, only nonzero.
        // With alignment 8, 20 gives 27 / 8 = 3 and so 24, while 24 stays 24.
        return (value + alignment - 1) / alignment * alignment;
    }

    void PutBigEndian(uint8_t* out, uint32_t value)
    {
        // Shifting makes the result independent of the host's own byte order.
        out[0] = static_cast<uint8_t>(value >> 24);
        out[1] = static_cast<uint8_t>(value >> 16);
        out[2] = static_cast<uint8_t>(value >> 8);
        out[3] = static_cast<uint8_t>(value);
    }

    // An integer of the metadata, in the file's byte order.
    template<class T>
    void Put(std::vector<uint8_t>& out, T value, bool bigEndian = false)
    {
        const size_t at = out.size();
        out.resize(at + sizeof(T));
        std::memcpy(out.data() + at, &value, sizeof(T));
        // The value was copied in the host's order; only the bytes just appended are reversed,
        // which yields big-endian order on a little-endian host.
        if (bigEndian)
            std::reverse(out.begin() + static_cast<std::ptrdiff_t>(at), out.end());
    }

    void PutString(std::vector<uint8_t>& out, const std::string& text)
    {
        out.insert(out.end(), text.begin(), text.end());
        // No length is stored, so this zero is what ends the string; an empty text takes one byte.
        out.push_back(0);
    }
}

// The object model's loader while the writer runs a write pass: references resolve through the
// writer's targets. Installed for the duration of one object's write; the previous loader returns after.
class WriterReferenceLoader : public ObjectLoader
{
public:
    explicit WriterReferenceLoader(SerializedFileWriter& writer) : m_Writer(writer) {}

    void InstanceIDToSerializedReference(int instanceID, int& fileID, int& pathID) override
    {
        m_Writer.ResolveReference(instanceID, fileID, pathID);
    }

private:
    SerializedFileWriter& m_Writer;
};

SerializedFileWriter::SerializedFileWriter(const std::string& ownPath)
    : m_OwnPath(ownPath)
    , m_Version(kCurrentSerializedFileVersion)
    , m_VersionString(kSerializedFileEngineVersion)
    , m_TargetPlatform(kSerializedFileTargetPlatform)
    , m_TypeTreeFlag(0)
    , m_LongPathIDs(false)
    , m_BigEndian(false)
{
}

void SerializedFileWriter::SetReferenceTarget(int instanceID, const std::string& filePath, int32_t pathID)
{
    // A second call for the same instance ID replaces the target, but objects already added keep
    // the IDs written into their bytes.
    m_ReferenceTargets[instanceID] = {filePath, pathID};
}

int SerializedFileWriter::AddExternalReference(const std::string& path)
{
    // The comparison ignores case, so two spellings of one path share an entry. The ID is the
    // index plus one, because 0 stands for the file itself: the first external file is 1.
    for (size_t i = 0; i < m_Externals.size(); ++i)
        if (StrICmp(m_Externals[i].c_str(), path.c_str()) == 0)
            return static_cast<int>(i + 1);
    m_Externals.push_back(path);
    return static_cast<int>(m_Externals.size());
}

void SerializedFileWriter::ResolveReference(int instanceID, int& fileID, int& pathID)
{
    // Cleared first, so that instance ID 0 and an ID without a target both come out as file ID 0
    // and path ID 0.
    fileID = 0;
    pathID = 0;
    auto found = m_ReferenceTargets.find(instanceID);
    if (instanceID == 0 || found == m_ReferenceTargets.end())
        return;
    // A target in this same file must not enter the external list, so its path is compared with
    // the own path before anything is added.
    const bool ownFile = StrICmp(found->second.first.c_str(), m_OwnPath.c_str()) == 0;
    fileID = ownFile ? 0 : AddExternalReference(found->second.first);
    pathID = found->second.second;
}

void SerializedFileWriter::AddObjectData(int32_t pathID, int classID, const void* data, size_t size, bool destroyed)
{
    // Adding a path ID a second time overwrites the earlier object. The bytes are copied, so the
    // caller's buffer may go away afterwards.
    PendingObject& object = m_Objects[pathID];
    object.pathID = pathID;
    object.classID = classID;
    object.destroyed = destroyed;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    object.data.assign(bytes, bytes + size);
}

void SerializedFileWriter::AddObject(int32_t pathID, Object& object)
{
    DynamicArray<uint8_t> buffer;
    MemoryCacheWriter cacher(buffer);
    {
        // The buffer is read only after this scope has closed, when the write is complete and the
        // previous loader is back in place.
        WriterReferenceLoader loader(*this);
        ScopedInstall installLoader(gObjectLoader, &loader);
        BinaryWriteTransfer transfer;
        transfer.Init(TransferFlags::FileReferences).InitWrite(cacher);
        object.TransferWrite(transfer);
        transfer.GetCachedWriter().CompleteWriting();
    }
    AddObjectData(pathID, object.GetClassID(), buffer.Data(), buffer.Size());
}

std::vector<uint8_t> SerializedFileWriter::WriteMetadata(const std::vector<uint32_t>& byteStarts) const
{
    std::vector<uint8_t> out;
    if (m_Version >= 7)
        PutString(out, m_VersionString);
    if (m_Version >= 8)
        Put<int32_t>(out, m_TargetPlatform, m_BigEndian);
    Put<uint32_t>(out, m_TypeTreeFlag, m_BigEndian);
    // Before version 7 there is no field that announces long path IDs, so the setting is ignored
    // there and the IDs stay at 4 bytes.
    const bool longPathIDs = m_LongPathIDs && m_Version >= 7;
    if (m_Version >= 7)
        Put<uint32_t>(out, longPathIDs ? 1 : 0, m_BigEndian);
    Put<int32_t>(out, static_cast<int32_t>(m_Objects.size()), m_BigEndian);
    // Pairs the starts with the objects by position: byteStarts must hold one entry per object in
    // the map's ascending path-ID order, as Write fills it.
    size_t index = 0;
    for (const auto& [pathID, object] : m_Objects)
    {
        if (longPathIDs)
            Put<int64_t>(out, pathID, m_BigEndian);
        else
            Put<int32_t>(out, pathID, m_BigEndian);
        Put<uint32_t>(out, byteStarts[index++], m_BigEndian);
        Put<uint32_t>(out, static_cast<uint32_t>(object.data.size()), m_BigEndian);
        Put<int32_t>(out, object.classID, m_BigEndian);
        // The class ID is stored a second time, cut to 16 bits. With the flag after it, a record
        // takes 20 bytes, or 24 with long path IDs.
        Put<int16_t>(out, static_cast<int16_t>(object.classID), m_BigEndian);
        Put<uint16_t>(out, object.destroyed ? 1 : 0, m_BigEndian);
    }
    Put<int32_t>(out, static_cast<int32_t>(m_Externals.size()), m_BigEndian);
    for (const std::string& path : m_Externals)
    {
        // What precedes the path depends on the version: nothing before 5, twenty zero bytes at 5,
        // and from 6 on an empty string ahead of those zeros.
        if (m_Version >= 6)
            PutString(out, "");
        if (m_Version >= 5)
        {
            for (int word = 0; word < 4; ++word)
                Put<uint32_t>(out, 0, m_BigEndian);
            Put<int32_t>(out, 0, m_BigEndian);
        }
        PutString(out, path);
    }
    if (m_Version >= 5)
        PutString(out, "");
    return out;
}

std::vector<uint8_t> SerializedFileWriter::Write() const
{
    // Version 9 counts object starts from its data offset, after the metadata; older versions count
    // them from the start of the file, whose data follows the header and ends at the metadata block.
    const bool current = m_Version >= kCurrentSerializedFileVersion;
    const size_t dataBase = current ? 0 : AlignUp(kSerializedFileHeaderSize, kObjectAlignment);
    std::vector<uint32_t> byteStarts;
    size_t dataEnd = dataBase;
    for (const auto& entry : m_Objects)
    {
        // Each start is aligned but the end is not padded: from base 0, objects of 5 and 10 bytes
        // start at 0 and 8, and dataEnd finishes at 18.
        dataEnd = AlignUp(dataEnd, kObjectAlignment);
        byteStarts.push_back(static_cast<uint32_t>(dataEnd));
        dataEnd += entry.second.data.size();
    }
    const std::vector<uint8_t> metadata = WriteMetadata(byteStarts);

    std::vector<uint8_t> file;
    uint32_t dataOffset = 0;
    uint32_t metadataSize = 0;
    if (current)
    {
        // The data offset is itself 8-aligned, which keeps the relative starts aligned in the file
        // as well. With the 20-byte header and 101 bytes of metadata, 121 is rounded up to 128,
        // and the fill below leaves the 7 bytes between as zeros.
        dataOffset = static_cast<uint32_t>(AlignUp(kSerializedFileHeaderSize + metadata.size(), kObjectAlignment));
        metadataSize = static_cast<uint32_t>(metadata.size());
        file.assign(dataOffset + dataEnd, 0);
        std::memcpy(file.data() + kSerializedFileHeaderSize, metadata.data(), metadata.size());
    }
    else
    {
        // The extra byte is the byte-order mark, which counts as part of the block. The block
        // therefore begins at the file size minus this size.
        metadataSize = static_cast<uint32_t>(metadata.size() + 1);
        file.assign(dataEnd + metadataSize, 0);
        file[dataEnd] = m_BigEndian ? 1 : 0;  // the metadata block opens with its byte order
        std::memcpy(file.data() + dataEnd + 1, metadata.data(), metadata.size());
    }

    size_t index = 0;
    for (const auto& entry : m_Objects)
    {
        // The offset is still 0 for older versions, whose starts already count from the beginning
        // of the file, so one sum serves both layouts.
        const size_t start = dataOffset + byteStarts[index++];
        // An empty vector may return a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (!entry.second.data.empty())
            std::memcpy(file.data() + start, entry.second.data.data(), entry.second.data.size());
    }

    // The header's integers are big-endian whatever m_BigEndian says; that setting governs the
    // metadata only.
    PutBigEndian(file.data(), metadataSize);
    PutBigEndian(file.data() + 4, static_cast<uint32_t>(file.size()));
    PutBigEndian(file.data() + 8, m_Version);
    PutBigEndian(file.data() + 12, dataOffset);
    file[16] = current && m_BigEndian ? 1 : 0;
    return file;
}

bool SerializedFileWriter::WriteToFile(const std::string& path) const
{
    const std::vector<uint8_t> file = Write();
    // The size is passed on as an int, so a larger file is refused before anything is written.
    if (file.size() > INT_MAX)
        return false;
    return WriteBytesToFile(file.data(), static_cast<int>(file.size()), path);
}
