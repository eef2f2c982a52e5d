#pragma once

#include <cstdint>
#include <string>

// A companion file of a serialized file that holds the bulk data of its objects (image and audio
// data). An object's field then stores only (element count, byte offset) and the read pass takes the
// bytes from the image. Two kinds are read into memory whole when the serialized file opens; the
// streamed kind keeps only its path, so its user can stream from the file itself.
//
// Created while the serialized file opens and only read afterwards, from any thread.
class ResourceImage
{
public:
    ResourceImage(const std::string& path, bool streamed);
    ~ResourceImage();
    ResourceImage(const ResourceImage&) = delete;
    ResourceImage& operator=(const ResourceImage&) = delete;

    // Null for a streamed image.
    const uint8_t* GetData() const { return m_Data; }
    uint32_t GetSize() const { return m_Size; }
    // Empty unless streamed.
    const std::string& GetPath() const { return m_Path; }

private:
    uint8_t* m_Data;
    uint32_t m_Size;
    std::string m_Path;
};

// The three image slots of a serialized file; the extension is appended to its path with a ".".
enum ResourceImageSlot
{
    kResourceImageGPU = 0,       // "resG", in memory
    kResourceImageRes = 1,       // "res", in memory
    kResourceImageStreamed = 2,  // "resS", path only
    kResourceImageSlotCount = 3
};

const char* GetResourceImageExtension(int slot);

// Where a streamed field's data lies: byte range of the image file at source.
struct StreamedResource
{
    uint64_t offset = 0;
    uint64_t size = 0;
    std::string source;
};
