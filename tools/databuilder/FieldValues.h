#pragma once

// An object's fields as JSON, shaped by the type tree its transfer function produces: a structure is a
// JSON object keyed by field name, a string a JSON string, an array (vector, set, map, typeless data)
// a JSON array, a scalar a number or boolean and a reference the name of the object it points to (null
// for none). An array of bytes that a description gives as a file, an image or wider numbers is one
// JSON binary value holding those bytes. The bytes these functions write are exactly what the class's own write pass writes for the
// same values, so the builder needs no knowledge of a class beyond its transfer function.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

class TypeTree;

// A bad value in a description: where it is (a path such as "scenes[0].objects[1].fields.m_Layer")
// and what was expected there.
class DescriptionError : public std::runtime_error
{
public:
    DescriptionError(const std::string& path, const std::string& message)
        : std::runtime_error(path.empty() ? message : path + ": " + message)
    {
    }
};

// The serialized (file ID, path ID) of a referenced object's name, for the file being written.
struct EncodedReference
{
    int32_t fileID = 0;
    int32_t pathID = 0;
};
typedef std::function<EncodedReference(const std::string& name)> ReferenceEncoder;

// The values held in bytes written by the class's write pass; references become null. False when the
// bytes do not match the tree.
bool DecodeFieldValues(const TypeTree& root, const std::vector<uint8_t>& bytes, nlohmann::json& values);

// The base values with the description's overrides applied. Every override must name a field of the
// tree and have the field's kind; array elements start from zero values. An array of bytes (typeless
// data among them) may also be given as an object with one key, "float32", "uint16" or "uint32",
// holding an array of such numbers: it takes their little-endian bytes, in order; an array of one-byte
// numbers may be given as { "file": "<path>" }, the bytes of that file, and an array of bytes as
// { "png": "<path>" }, the RGBA32 pixels of that PNG image bottom row first; a string may also be
// given as an array of its lines, joined with "\n", or as { "file": "<path>" }, that file's text. A reference must be null or a name that
// checkReference accepts for the class the field points to (it answers what is wrong, empty
// when nothing). Throws DescriptionError with path extended by the field names and element indices.
typedef std::function<std::string(const std::string& name, const std::string& className)> ReferenceChecker;
nlohmann::json ApplyFieldOverrides(const TypeTree& root, const nlohmann::json& base, const nlohmann::json& overrides,
                                   const std::string& path, const ReferenceChecker& checkReference);

// Top-level array fields whose elements go to a resource image of the file instead of the object
// stream, by field name, with the image's bytes: the elements are appended to the image and the
// stream holds (element count: s32, byte offset into the image: u32), which is what the read pass takes
// when the class's transfer function has chosen that image before the field.
typedef std::map<std::string, std::vector<uint8_t>*> ResourceImageFields;

// Whether the tree has a top-level field of that name that a resource image can hold: an array of
// numbers (the read pass takes no other arrays from an image).
bool CanHoldInResourceImage(const TypeTree& root, const std::string& fieldName);

// The bytes of the values, laid out as the class's write pass lays them out (alignment points at 4
// bytes from the object's start), with the elements of the image fields in their images. Throws
// std::runtime_error when an image would grow past the 32-bit offsets of its references.
std::vector<uint8_t> EncodeFieldValues(const TypeTree& root, const nlohmann::json& values,
                                       const ReferenceEncoder& encodeReference,
                                       const ResourceImageFields& imageFields = {});

// The fields of a built-in light-volume mesh made here: "icosahedron" (20 faces), "icosphere" (80
// faces) and "pyramid" (apex at the origin, base the square -1..1 at z = 1). The spheres are scaled so
// that every face lies at least 1 from the centre: drawn at a light's range they enclose its sphere.
// Positions and normals, triangles wound as the engine's meshes are (clockwise seen from outside).
// Throws DescriptionError (at path) for any other shape.
nlohmann::json LightVolumeMeshFields(const std::string& shape, const std::string& path);
