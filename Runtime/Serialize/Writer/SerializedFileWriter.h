#pragma once

#include "Runtime/Serialize/SerializedFile.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

class Object;

// The engine's producer of serialized files: exactly the layout SerializedFile reads (a 20-byte
// big-endian header, metadata with the version string, target platform, the object table in ascending
// path-ID order and the external references, then the objects' data, each 8-aligned). Used by the
// data builder and by tests, which can also choose older format versions and odd metadata values.
//
// Objects are added either as their bytes or as live objects written by their write pass; a live
// object's references are translated through the writer's reference targets (instance ID -> file path
// and path ID), adding external references as they are first needed.
class SerializedFileWriter
{
public:
    // ownPath: the path under which the file will be loaded; references to it are written as file ID 0.
    explicit SerializedFileWriter(const std::string& ownPath = std::string());

    // Format version 0 or 2 to 9 (default 9).
    void SetVersion(uint32_t version) { m_Version = version; }
    void SetVersionString(const std::string& version) { m_VersionString = version; }
    void SetTargetPlatform(int32_t platform) { m_TargetPlatform = platform; }
    // Only the flag is written: files of this system carry no type-tree data.
    void SetTypeTreeFlag(uint32_t flag) { m_TypeTreeFlag = flag; }
    // Path IDs as 8 bytes (versions 7 and later).
    void SetLongPathIDs(bool longPathIDs) { m_LongPathIDs = longPathIDs; }
    // Metadata integers in big-endian order, marked so in the byte order; the object data stays as given.
    void SetBigEndian(bool bigEndian) { m_BigEndian = bigEndian; }

    // Where references to an instance ID point when live objects are written.
    void SetReferenceTarget(int instanceID, const std::string& filePath, int32_t pathID);
    // The file ID of an external reference, added when the path is new.
    int AddExternalReference(const std::string& path);

    void AddObjectData(int32_t pathID, int classID, const void* data, size_t size, bool destroyed = false);
    // Writes the object's fields now, through its write pass with file references.
    void AddObject(int32_t pathID, Object& object);

    // The whole file; base offset 0.
    std::vector<uint8_t> Write() const;
    bool WriteToFile(const std::string& path) const;

private:
    struct PendingObject
    {
        int32_t pathID;
        int classID;
        bool destroyed;
        std::vector<uint8_t> data;
    };

    std::vector<uint8_t> WriteMetadata(const std::vector<uint32_t>& byteStarts) const;
    void ResolveReference(int instanceID, int& fileID, int& pathID);

    std::string m_OwnPath;
    uint32_t m_Version;
    std::string m_VersionString;
    int32_t m_TargetPlatform;
    uint32_t m_TypeTreeFlag;
    bool m_LongPathIDs;
    bool m_BigEndian;
    std::map<int32_t, PendingObject> m_Objects;  // by path ID, the table's order
    std::vector<std::string> m_Externals;
    std::map<int, std::pair<std::string, int32_t>> m_ReferenceTargets;

    friend class WriterReferenceLoader;
};
