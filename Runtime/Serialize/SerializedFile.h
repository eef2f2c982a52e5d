#pragma once

#include "Runtime/Core/Utilities/GUID.h"
#include "Runtime/Serialize/ResourceImage.h"

#include <cstdint>
#include <string>
#include <vector>

class CacheReaderBase;
class Object;

// The 20 bytes at the start of every serialized file, all integers big-endian whatever the file's
// byte order.
struct SerializedFileHeader
{
    uint32_t metadataSize;
    uint32_t fileSize;
    uint32_t version;
    uint32_t dataOffset;  // version 9 only
    uint8_t byteOrder;    // version 9 only: 0 little-endian, 1 big-endian
    uint8_t reserved[3];
};

enum
{
    kSerializedFileHeaderSize = 20,
    // Versions 1 and above kCurrentSerializedFileVersion are refused.
    kRefusedSerializedFileVersion = 1,
    kCurrentSerializedFileVersion = 9,
    // The only target platform whose files this player loads.
    kSerializedFileTargetPlatform = 9
};

// The engine's own version text, which a file without type trees must carry unless its version text
// has "\n1" after its first line (see SerializedFile::ReadMetadata).
extern const char* const kSerializedFileEngineVersion;

namespace SerializedFileOptions
{
    enum : uint32_t
    {
        // Every file carries it.
        Default = 0x100,
        // The built-in resource files: their objects are hidden and their version is not checked.
        BuiltinResources = 0x1000000,
    };
}

// One object of the file. In memory byteStart already includes the data offset.
struct ObjectTableEntry
{
    int32_t pathID;
    uint32_t byteStart;
    uint32_t byteSize;
    int32_t typeID;
    int16_t classID;
    uint16_t isDestroyed;
};
static_assert(sizeof(ObjectTableEntry) == 20, "the object table is a packed array searched in place");

// A file that this file's references name: file ID n is the n-th record, counting from 1.
struct ExternalReference
{
    std::string pathName;
    int32_t type = 0;
    GUID guid = {{0, 0, 0, 0}};
};

// One serialized file, opened from disk or from a memory block list: header, metadata (object table
// and external references) and, on request, one object at a time created and filled from its bytes.
// Owned by the persistent manager, which calls it only under its main lock.
class SerializedFile
{
public:
    SerializedFile();
    ~SerializedFile();
    SerializedFile(const SerializedFile&) = delete;
    SerializedFile& operator=(const SerializedFile&) = delete;

    // Takes ownership of the images (any may be null), also when opening fails.
    [[nodiscard]] bool InitializeRead(const std::string& path, ResourceImage* const* resourceImages, uint64_t blockSize,
                        uint64_t maxBlocks, uint32_t options, int32_t baseOffset = 0);
    // The block list (equal blocks of 102400 bytes) must outlive the file.
    [[nodiscard]] bool InitializeReadFromMemory(uint8_t** blocks, uint64_t length, int32_t baseOffset, uint32_t options);

    // Creates (when object is null) and fills the object stored under the path ID. Does not register
    // the instance ID and runs no after-load step. creationMode is an ObjectCreationMode. The object of a
    // big-endian file is created but not read. False when the file could not deliver all of the object's
    // bytes (reported; the missing bytes read as zeros and the object is kept).
    bool ReadObject(int32_t pathID, int instanceID, int creationMode, bool persistent, Object*& object);

    bool IsAvailable(int32_t pathID) const;
    // Only for path IDs that IsAvailable accepts; 0 otherwise.
    int GetClassIDForObject(int32_t pathID) const;
    void GetAllLoadableObjectIDs(std::vector<int32_t>& pathIDs) const;
    int32_t GetHighestPathID() const;
    bool MarkObjectDestroyed(int32_t pathID);

    void AddExternalReference(const ExternalReference& reference);
    size_t GetExternalReferenceCount() const { return m_Externals.size(); }
    const ExternalReference& GetExternalReference(size_t index) const { return m_Externals[index]; }

    const std::vector<ObjectTableEntry>& GetObjectTable() const { return m_Objects; }
    const std::string& GetVersionString() const { return m_VersionString; }
    int32_t GetTargetPlatform() const { return m_TargetPlatform; }
    uint32_t GetOptions() const { return m_Options; }
    bool IsFromMemory() const { return m_FromMemory; }
    bool IsBigEndian() const { return m_BigEndian; }
    ResourceImage* GetResourceImage(int slot) const { return m_ResourceImages[slot]; }

private:
    [[nodiscard]] bool ReadHeader();
    [[nodiscard]] bool ReadMetadata(const uint8_t* metadata, size_t size, uint32_t version, uint32_t dataOffset, uint64_t objectLimit);
    const ObjectTableEntry* FindEntry(int32_t pathID) const;
    // FindEntry for a read, which tries the entry after the last one read first: loads mostly ask for
    // a file's objects in stored order.
    const ObjectTableEntry* FindEntryForRead(int32_t pathID);
    std::string GetSourceName() const;

    int32_t m_BaseOffset;
    std::vector<ObjectTableEntry> m_Objects;  // strictly ascending path IDs, as stored (checked on reading)
    size_t m_NextEntryHint;                   // index of the entry after the last one read
    std::vector<ExternalReference> m_Externals;
    std::string m_VersionString;
    bool m_BigEndian;
    bool m_FromMemory;
    uint32_t m_Options;
    int32_t m_TargetPlatform;
    CacheReaderBase* m_Source;
    ResourceImage* m_ResourceImages[kResourceImageSlotCount];
};
