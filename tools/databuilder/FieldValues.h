#pragma once

// An object's fields as JSON, shaped by the type tree its transfer function produces: a structure is a
// JSON object keyed by field name, a string a JSON string, an array (vector, set, map, typeless data)
// a JSON array, a scalar a number or boolean and a reference the name of the object it points to (null
// for none). The bytes these functions write are exactly what the class's own write pass writes for the
// same values, so the builder needs no knowledge of a class beyond its transfer function.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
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
// tree and have the field's kind; array elements start from zero values. A reference must be null or a
// name that checkReference accepts for the class the field points to (it answers what is wrong, empty
// when nothing). Throws DescriptionError with path extended by the field names and element indices.
typedef std::function<std::string(const std::string& name, const std::string& className)> ReferenceChecker;
nlohmann::json ApplyFieldOverrides(const TypeTree& root, const nlohmann::json& base, const nlohmann::json& overrides,
                                   const std::string& path, const ReferenceChecker& checkReference);

// The bytes of the values, laid out as the class's write pass lays them out (alignment points at 4
// bytes from the object's start).
std::vector<uint8_t> EncodeFieldValues(const TypeTree& root, const nlohmann::json& values,
                                       const ReferenceEncoder& encodeReference);
