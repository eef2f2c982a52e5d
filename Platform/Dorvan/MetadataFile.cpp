/*
 * Turns the registered classes' layout into one byte string and compares such a string with the
 * running program. Building and validating both take their classes from ListedClasses, so the two
 * sides share one order and classes are matched by position. PutU32 and PutName fix the encoding
 * that Reader undoes, so they must change together. Validation tests the magic and the checksum
 * before it walks the records, and stops at the first difference.
 */
#include "Platform/Dorvan/MetadataFile.h"

#include "Platform/Dorvan/Metadata.h"
#include "Platform/Dorvan/RuntimeInternal.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>

namespace dorvan
{
namespace
{
constexpr char kMagic[4] = {'D', 'V', 'M', 'D'};
constexpr uint32_t kVersion = 1;

void PutU32(std::string& out, uint32_t value)
{
    // Low byte first whatever the host's byte order: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void PutName(std::string& out, const std::string& name)
{
    PutU32(out, static_cast<uint32_t>(name.size()));
    out += name;
}

// The length is passed separately so that validation can leave the stored checksum out of the sum.
uint32_t Crc(const std::string& bytes, size_t length)
{
    return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(length)));
}

// Reads with every size checked against what is left.
class Reader
{
public:
    Reader(const std::string& bytes, size_t end) : m_Bytes(bytes), m_End(end) {}

    bool U32(uint32_t& value)
    {
        // m_Position does not pass m_End, so this unsigned difference cannot wrap. Name compares
        // its length the same way, because adding an untrue length to the position first could run
        // past the data.
        if (m_End - m_Position < 4)
            return false;
        value = 0;
        // The cast through unsigned char matters where char is signed: a byte 0xFF would otherwise
        // widen to 0xFFFFFFFF and set all the higher bits.
        for (int i = 0; i < 4; ++i)
            value |= static_cast<uint32_t>(static_cast<unsigned char>(m_Bytes[m_Position + i])) << (8 * i);
        m_Position += 4;
        return true;
    }
    bool Name(std::string& name)
    {
        uint32_t length;
        if (!U32(length) || m_End - m_Position < length)
            return false;
        name.assign(m_Bytes, m_Position, length);
        m_Position += length;
        return true;
    }
    bool AtEnd() const { return m_Position == m_End; }

private:
    const std::string& m_Bytes;
    size_t m_End;
    // Starts behind the magic, which ValidateMetadata has compared before it creates a reader.
    size_t m_Position = sizeof(kMagic);
};

// The classes the image's registration lists; classes described on first use are left out, so the
// file does not depend on what the program happened to touch before writing or reading it.
std::vector<const Class*> ListedClasses(const Image* image)
{
    std::lock_guard<std::recursive_mutex> lock(RegistryMutex());
    std::vector<const Class*> classes;
    for (const Class* klass : image->classes)
        if (klass->listed)
            classes.push_back(klass);
    std::sort(classes.begin(), classes.end(),
              [](const Class* a, const Class* b) { return a->FullName() < b->FullName(); });
    return classes;
}
}  // namespace

std::string BuildMetadata()
{
    GetCoreLibraryImage();
    // The size is given because kMagic has no terminating zero.
    std::string out(kMagic, sizeof(kMagic));
    PutU32(out, kVersion);
    std::vector<Image*> images = GetImages();
    // Collected before anything is written, since the image count precedes the records and images
    // without listed classes are left out of it.
    std::vector<std::pair<const Image*, std::vector<const Class*>>> listed;
    for (const Image* image : images)
    {
        std::vector<const Class*> classes = ListedClasses(image);
        if (!classes.empty())
            listed.emplace_back(image, std::move(classes));
    }
    PutU32(out, static_cast<uint32_t>(listed.size()));
    for (const auto& [image, classes] : listed)
    {
        PutName(out, image->name);
        PutU32(out, static_cast<uint32_t>(classes.size()));
        for (const Class* klass : classes)
        {
            PutName(out, klass->FullName());
            PutU32(out, klass->instanceSize);
            PutU32(out, static_cast<uint32_t>(klass->fields.size()));
            PutU32(out, static_cast<uint32_t>(klass->methods.size()));
        }
    }
    // The checksum is computed before PutU32 appends it, so it covers the bytes up to here and not
    // itself.
    PutU32(out, Crc(out, out.size()));
    return out;
}

bool WriteMetadataFile(const std::string& path, std::string* error)
{
    std::string bytes = BuildMetadata();
    // The bytes go to a second file first, so a failed write leaves an existing file at path as it
    // was.
    std::string temporary = path + ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // A failed open also ends here, because it sets the stream's fail bit and the write then
        // does nothing.
        if (!file.good())
        {
            if (error)
                *error = "cannot write " + temporary;
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0)
    {
        if (error)
            *error = "cannot replace " + path;
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

bool ValidateMetadata(const std::string& bytes, std::string* error)
{
    auto fail = [error](const std::string& reason) {
        if (error)
            *error = reason;
        return false;
    };
    // The shortest file has 16 bytes: 4 of magic, then version, image count and checksum. Testing
    // the size first keeps memcmp and the subtraction below within the data.
    if (bytes.size() < sizeof(kMagic) + 12 || std::memcmp(bytes.data(), kMagic, sizeof(kMagic)) != 0)
        return fail("not a metadata file");
    // With 16 bytes, end is 12 and the checksum lies in bytes 12 to 15.
    size_t end = bytes.size() - 4;
    uint32_t storedCrc = 0;
    for (int i = 0; i < 4; ++i)
        storedCrc |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[end + i])) << (8 * i);
    if (storedCrc != Crc(bytes, end))
        return fail("metadata file is damaged (checksum mismatch)");

    GetCoreLibraryImage();
    Reader reader(bytes, end);
    uint32_t version, imageCount;
    if (!reader.U32(version) || version != kVersion)
        return fail("unsupported metadata version");
    if (!reader.U32(imageCount))
        return fail("metadata file is truncated");
    for (uint32_t i = 0; i < imageCount; ++i)
    {
        std::string imageName;
        uint32_t classCount;
        if (!reader.Name(imageName) || !reader.U32(classCount))
            return fail("metadata file is truncated");
        const Image* image = FindImage(imageName.c_str());
        if (!image)
            return fail("image " + imageName + " is not part of this program");
        std::vector<const Class*> classes = ListedClasses(image);
        // Equal counts are what keep classes[j] below in range.
        if (classCount != classes.size())
            return fail("image " + imageName + " has " + std::to_string(classes.size()) +
                        " classes in this program, the metadata lists " + std::to_string(classCount));
        for (uint32_t j = 0; j < classCount; ++j)
        {
            std::string fullName;
            uint32_t instanceSize, fieldCount, methodCount;
            if (!reader.Name(fullName) || !reader.U32(instanceSize) || !reader.U32(fieldCount) || !reader.U32(methodCount))
                return fail("metadata file is truncated");
            const Class* klass = classes[j];
            if (klass->FullName() != fullName)
                return fail("class " + fullName + " of image " + imageName + " is not part of this program");
            // Only these three numbers are compared; names, types and offsets of single fields are
            // not in the file.
            if (klass->instanceSize != instanceSize || klass->fields.size() != fieldCount ||
                klass->methods.size() != methodCount)
                return fail("class " + fullName + " has another layout in this program");
        }
    }
    if (!reader.AtEnd())
        return fail("metadata file has trailing data");
    return true;
}
}  // namespace dorvan
