/*
 * Converts serialized field bytes to JSON values and back, using a type tree as the description of
 * the layout, and merges JSON overrides into such values. Classify sorts a node into a kind, and
 * decoding, zero values, overriding and encoding branch on that answer, so a change to it affects
 * them together. Data can go from DecodeFieldValues, as a base, through ApplyFieldOverrides, which
 * checks and merges, to EncodeFieldValues, which writes without checking ranges again. References
 * travel as object names or null and become ids during encoding, through a callback. The last part
 * builds mesh fields for a few simple shapes in the same notation that overrides accept.
 */
#include "tools/databuilder/FieldValues.h"

#include "Runtime/Serialize/FieldRenames.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Serialize/TypeTree.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

#include <png.h>

using nlohmann::json;

namespace
{
// The kind fixes both the byte layout and the JSON form of a node: a reference is a name or null,
// a structure an object keyed by field name. A new kind needs a case in Describe, ZeroValue,
// Decoder, Override and Encoder, where Structure is handled after the switch.
enum class NodeKind
{
    Scalar,
    String,
    Reference,
    Array,         // the node holding "size" and "data"
    ArrayWrapper,  // vector, set or map: one child, the array
    Structure
};

// Selects the JSON type that a scalar accepts and the conversion used for its bytes; the width is
// held apart, in ScalarType::size.
enum class ScalarKind
{
    Bool,
    Signed,
    Unsigned,
    Real
};

// One primitive type: the type name as it stands in a type tree, how to interpret it, and its
// width in bytes in the stream.
struct ScalarType
{
    const char* name;
    ScalarKind kind;
    int size;
};

// The bool entry must stay first, because FindScalarType returns element 0 for a managed bool.
// Widths may not pass 8, the size of the raw buffers in DecodeScalar and EncodeScalar.
const ScalarType kScalarTypes[] = {
    {"bool", ScalarKind::Bool, 1},     {"char", ScalarKind::Signed, 1},     {"SInt8", ScalarKind::Signed, 1},
    {"UInt8", ScalarKind::Unsigned, 1}, {"SInt16", ScalarKind::Signed, 2},  {"UInt16", ScalarKind::Unsigned, 2},
    {"int", ScalarKind::Signed, 4},     {"unsigned int", ScalarKind::Unsigned, 4},
    {"SInt64", ScalarKind::Signed, 8},  {"UInt64", ScalarKind::Unsigned, 8}, {"float", ScalarKind::Real, 4},
    {"double", ScalarKind::Real, 8}};

// Gives null for a type that is not a primitive, which Classify uses as its test. Callers that
// dereference the result do so after Classify has answered Scalar.
const ScalarType* FindScalarType(const TypeTree& node)
{
    // A managed bool is a one-byte number in the stream, marked as a bool in its script's type tree.
    // (The script-field transfer's flags kScriptFieldMetaFlag and kScriptBoolMetaFlag; its header does
    // not batch with this folder.)
    const uint32_t kManagedBoolMetaFlags = 0x800 | 0x100;
    // Both bits must be set, so a plain UInt8 with one of them stays a number. The test comes
    // before the table search, which would otherwise match UInt8 and make the field an integer.
    if ((node.m_MetaFlag & kManagedBoolMetaFlags) == kManagedBoolMetaFlags && node.m_Type == "UInt8")
        return &kScalarTypes[0];
    for (const ScalarType& type : kScalarTypes)
        if (node.m_Type == type.name)
            return &type;
    return nullptr;
}

// Looks at direct children only and returns the first match, or null. The pointer refers into the
// tree, so it is valid as long as the tree is.
const TypeTree* FindChild(const TypeTree& node, const char* name)
{
    for (const TypeTree& child : node.m_Children)
        if (child.m_Name == name)
            return &child;
    return nullptr;
}

// The field that a key names: by its own name, else by a name it was serialized under before a rename
// (a script field's, kept in its node, or an engine type's, in the rename table under the type's name).
const TypeTree* FindChildByCurrentOrFormerName(const TypeTree& node, const std::string& name)
{
    // Current names of all the children are tried before any former name. If one field is now
    // called what another was once called, the key means the field that bears the name today.
    if (const TypeTree* child = FindChild(node, name.c_str()))
        return child;
    for (const TypeTree& child : node.m_Children)
    {
        for (const std::string& former : child.m_FormerNames)
            if (former == name)
                return &child;
        for (const char* former : GetFormerFieldNames(node.m_Type.c_str(), child.m_Name.c_str()))
            if (former == name)
                return &child;
    }
    return nullptr;
}

// The order of the tests matters, since a node can satisfy more than one. A string also has a
// single array child, so it must be recognised before the ArrayWrapper test; otherwise its text
// would be treated as a list of numbers.
NodeKind Classify(const TypeTree& node)
{
    if (node.m_IsArray != 0)
        return NodeKind::Array;
    // A string's one child is its characters' array, which carries the string's alignment point.
    if (node.m_Type == "string")
        return NodeKind::String;
    // A primitive has no children, so a structure that happens to share a primitive's type name is
    // not taken for one.
    if (node.m_Children.empty() && FindScalarType(node) != nullptr)
        return NodeKind::Scalar;
    // A reference is recognised by its two id fields and not by its type name, so the PPtr text
    // matters only to ReferencedClassName and messages.
    if (node.m_Children.size() == 2 && FindChild(node, "m_FileID") != nullptr && FindChild(node, "m_PathID") != nullptr)
        return NodeKind::Reference;
    if (node.m_Children.size() == 1 && node.m_Children.front().m_IsArray != 0)
        return NodeKind::ArrayWrapper;
    return NodeKind::Structure;
}

// The element node of an array or of an array wrapper.
const TypeTree& ElementNode(const TypeTree& node)
{
    const TypeTree& array = Classify(node) == NodeKind::ArrayWrapper ? node.m_Children.front() : node;
    return *FindChild(array, "data");
}

// "GameObject" of a reference node's type "PPtr<GameObject>".
std::string ReferencedClassName(const TypeTree& node)
{
    // For "PPtr<GameObject>" the brackets are at 4 and 15, so the 10 characters from position 5
    // are returned. Searching for the last '>' keeps a nested pair of brackets whole. A type
    // without brackets gives an empty name.
    const size_t open = node.m_Type.find('<');
    const size_t close = node.m_Type.rfind('>');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return std::string();
    return node.m_Type.substr(open + 1, close - open - 1);
}

bool AlignsAfter(const TypeTree& node)
{
    return (node.m_MetaFlag & MetaFlags::AlignAfter) != 0;
}

// Rounds up to a multiple of four and leaves a multiple as it is: 5 becomes 8, and 8 stays 8.
// Positions count from the start of the buffer, in the decoder and the encoder alike.
size_t AlignedTo4(size_t position)
{
    return (position + 3) & ~static_cast<size_t>(3);
}

// Words what a value for the node should look like, for the "expected ..." messages of Override.
// Arrays recurse into their element, so a vector of int vectors reads "an array of an array of an
// integer (int)".
std::string Describe(const TypeTree& node)
{
    switch (Classify(node))
    {
    case NodeKind::Scalar:
        switch (FindScalarType(node)->kind)
        {
        case ScalarKind::Bool: return "true or false";
        case ScalarKind::Real: return "a number (" + node.m_Type + ")";
        default: return "an integer (" + node.m_Type + ")";
        }
    case NodeKind::String: return "a string";
    case NodeKind::Reference: return "an object name or null (" + node.m_Type + ")";
    case NodeKind::Array:
    case NodeKind::ArrayWrapper: return "an array of " + Describe(ElementNode(node));
    case NodeKind::Structure: break;
    }
    return "an object with the fields of " + node.m_Type;
}

// ---------------------------------------------------------------------------------------------------
// Decoding

class Decoder
{
public:
    explicit Decoder(const std::vector<uint8_t>& bytes) : m_Bytes(bytes), m_Position(0), m_Failed(false) {}

    // Padding belongs to the node and comes after its content, so it is skipped here, once for
    // each node at each level of nesting. Encoder::Encode adds it at the same points.
    json Decode(const TypeTree& node)
    {
        json value = DecodeUnaligned(node);
        if (AlignsAfter(node))
            m_Position = AlignedTo4(m_Position);
        return value;
    }
    // The position test catches alignment that moves the cursor past the end: 5 bytes with a final
    // alignment leave it at 8. Bytes left over after the last field do not count as a failure.
    bool Succeeded() const { return !m_Failed && m_Position <= m_Bytes.size(); }

private:
    // Reads a node's content without its own trailing padding. Children go through Decode, so that
    // their padding is skipped before the next one starts.
    json DecodeUnaligned(const TypeTree& node)
    {
        switch (Classify(node))
        {
        case NodeKind::Scalar: return DecodeScalar(node);
        case NodeKind::String:
        {
            // The count has been checked by the time the string is allocated, so a negative or
            // oversized one arrives here as 0 and does not turn into a huge allocation.
            const int32_t count = ReadCount();
            std::string text(static_cast<size_t>(count), '\0');
            Take(text.data(), text.size());
            AlignAfterCharacters(node);
            return text;
        }
        case NodeKind::Reference:
        {
            // The two ids are read past and dropped, because the bytes alone do not tell an
            // object's name. A decoded reference is therefore null, and encodes as a null
            // reference unless an override names an object.
            uint8_t fileAndPathID[8];
            Take(fileAndPathID, sizeof fileAndPathID);
            return nullptr;
        }
        case NodeKind::Array:
        {
            const int32_t count = ReadCount();
            json elements = json::array();
            // Stops at the first failed element; without the m_Failed test a large count would go
            // on adding meaningless elements.
            for (int32_t i = 0; i < count && !m_Failed; ++i)
                elements.push_back(Decode(ElementNode(node)));
            return elements;
        }
        // The wrapper adds no bytes of its own. Going through Decode, not DecodeUnaligned, applies
        // the inner array's alignment, and the wrapper's own follows in the caller.
        case NodeKind::ArrayWrapper: return Decode(node.m_Children.front());
        case NodeKind::Structure: break;
        }
        json fields = json::object();
        for (const TypeTree& child : node.m_Children)
            fields[child.m_Name] = Decode(child);
        return fields;
    }

    json DecodeScalar(const TypeTree& node)
    {
        const ScalarType* scalar = FindScalarType(node);
        // Starts as zeros so that narrower values are well defined when copied into wider ones.
        uint8_t raw[8] = {};
        if (!Take(raw, static_cast<size_t>(scalar->size)))
            return nullptr;
        switch (scalar->kind)
        {
        case ScalarKind::Bool: return raw[0] != 0;
        case ScalarKind::Real:
            if (scalar->size == 4)
            {
                float value;
                std::memcpy(&value, raw, sizeof value);
                return value;
            }
            else
            {
                double value;
                std::memcpy(&value, raw, sizeof value);
                return value;
            }
        case ScalarKind::Unsigned:
        {
            uint64_t value = 0;
            std::memcpy(&value, raw, static_cast<size_t>(scalar->size));
            return value;
        }
        case ScalarKind::Signed: break;
        }
        // Sign extension: the value is moved to the top of 64 bits and shifted back
        // arithmetically. For an SInt8 byte 0xFF the shift is 56, the top byte becomes 0xFF, and
        // the result is -1.
        uint64_t bits = 0;
        std::memcpy(&bits, raw, static_cast<size_t>(scalar->size));
        const int shift = 64 - 8 * scalar->size;
        return static_cast<int64_t>(bits << shift) >> shift;
    }

    // Reads the four-byte length that precedes strings and arrays. The comparison with the bytes
    // left assumes that an element takes at least one byte, so it is a coarse limit: with 10 bytes
    // left a count of 11 fails, while 10 ints pass here and fail later in Take.
    int32_t ReadCount()
    {
        int32_t count = 0;
        Take(&count, sizeof count);
        // A count can never exceed the bytes left; a bad one ends the decode.
        if (count < 0 || static_cast<size_t>(count) > m_Bytes.size() - m_Position)
        {
            m_Failed = true;
            return 0;
        }
        return count;
    }

    // Copies the next bytes out and moves on, or marks the whole decode as failed. Once failed it
    // reads nothing more and leaves out untouched, which is why callers initialise their buffers
    // or ignore them.
    bool Take(void* out, size_t size)
    {
        if (m_Failed || size > m_Bytes.size() - m_Position)
        {
            m_Failed = true;
            return false;
        }
        std::memcpy(out, m_Bytes.data() + m_Position, size);
        m_Position += size;
        return true;
    }

    // The alignment flag of a string's characters sits on its child array. That child is never
    // decoded as a node of its own, so its padding has to be skipped here.
    void AlignAfterCharacters(const TypeTree& stringNode)
    {
        if (AlignsAfter(stringNode.m_Children.front()))
            m_Position = AlignedTo4(m_Position);
    }

    // Held by reference: the byte vector must outlive the decoder.
    const std::vector<uint8_t>& m_Bytes;
    size_t m_Position;
    bool m_Failed;
};

// ---------------------------------------------------------------------------------------------------
// Overrides

json ZeroValue(const TypeTree& node)
{
    switch (Classify(node))
    {
    case NodeKind::Scalar:
        if (FindScalarType(node)->kind == ScalarKind::Bool)
            return false;
        // An integer zero serves real types too: FitsScalar and EncodeScalar take any JSON number
        // for them.
        return 0;
    case NodeKind::String: return "";
    case NodeKind::Reference: return nullptr;
    case NodeKind::Array:
    case NodeKind::ArrayWrapper: return json::array();
    case NodeKind::Structure: break;
    }
    json fields = json::object();
    for (const TypeTree& child : node.m_Children)
        fields[child.m_Name] = ZeroValue(child);
    return fields;
}

// Tells whether a JSON value can be stored in the type without a change of kind or an integer
// overflow. Integer types refuse 1.0, as it is a real number in JSON, while real types accept 1.
// EncodeScalar relies on this check, as it simply cuts off high bytes.
bool FitsScalar(const ScalarType& scalar, const json& value)
{
    switch (scalar.kind)
    {
    case ScalarKind::Bool: return value.is_boolean();
    case ScalarKind::Real: return value.is_number();
    case ScalarKind::Unsigned:
    {
        if (!value.is_number_unsigned() && !(value.is_number_integer() && value.get<int64_t>() >= 0))
            return false;
        const uint64_t number = value.get<uint64_t>();
        // A UInt16 has the limit 65536, so 65535 fits and 65536 does not. Size 8 is answered first
        // because shifting a 64-bit one by 64 is undefined.
        return scalar.size == 8 || number < (uint64_t(1) << (8 * scalar.size));
    }
    case ScalarKind::Signed: break;
    }
    // Numbers above INT64_MAX are held as unsigned by the JSON library and would wrap to negative
    // in get<int64_t>, so they are refused before the conversion.
    if (!value.is_number_integer() || (value.is_number_unsigned() && value.get<uint64_t>() > uint64_t(INT64_MAX)))
        return false;
    const int64_t number = value.get<int64_t>();
    if (scalar.size == 8)
        return true;
    // For one byte the limit is 128, giving the range -128 to 127. Eight-byte values have already
    // returned, since this shift would overflow for them.
    const int64_t limit = int64_t(1) << (8 * scalar.size - 1);
    return number >= -limit && number < limit;
}

// Bytes that a file, an image or wider numbers give an array of bytes: one binary value, where numbers
// one by one would cost the builder a JSON value each for every pixel and every byte of a font.
json ByteArray(std::vector<uint8_t> bytes)
{
    return json::binary(std::move(bytes));
}

// Narrower than IsOneByteNumber: only unsigned bytes take the packed and image forms. A managed
// bool is also typed UInt8, but FindScalarType reports it as Bool, so it is excluded.
bool IsByteElement(const TypeTree& element)
{
    return Classify(element) == NodeKind::Scalar && FindScalarType(element)->kind == ScalarKind::Unsigned &&
           FindScalarType(element)->size == 1;
}

// Bool is one byte wide as well but is left out, so a file cannot fill an array of bools.
bool IsOneByteNumber(const TypeTree& element)
{
    if (Classify(element) != NodeKind::Scalar)
        return false;
    const ScalarType* type = FindScalarType(element);
    return type->size == 1 && (type->kind == ScalarKind::Signed || type->kind == ScalarKind::Unsigned);
}

// The bytes of a file, { "file": "<path>" }, as a one-byte array: signed or not, a one-byte number is
// stored as its byte. A relative path is taken from the working folder.
json FileBytes(const json& name, const std::string& path)
{
    if (!name.is_string())
        throw DescriptionError(path, "expected the path of a file");
    std::ifstream in(name.get<std::string>(), std::ios::binary);
    if (!in)
        throw DescriptionError(path, "cannot read " + name.get<std::string>());
    return ByteArray(std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
}

// The whole text of a file, { "file": "<path>" }, for a string field. A relative path is taken from the
// working folder.
json FileText(const json& name, const std::string& path)
{
    if (!name.is_string())
        throw DescriptionError(path, "expected the path of a file");
    // Binary mode keeps the text byte for byte, including its line endings and a final newline.
    std::ifstream in(name.get<std::string>(), std::ios::binary);
    if (!in)
        throw DescriptionError(path, "cannot read " + name.get<std::string>());
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// One RGBA colour of a framed image: [r, g, b, a], each 0-255.
std::array<uint8_t, 4> FrameColour(const json& value, const std::string& path)
{
    std::array<uint8_t, 4> colour{};
    if (!value.is_array() || value.size() != 4)
        throw DescriptionError(path, "expected a colour [r, g, b, a] of numbers 0-255");
    // Each component is checked on its own, so the message can name its index, as in "fill[3]".
    for (size_t i = 0; i < 4; ++i)
    {
        if (!value[i].is_number_integer() || value[i].get<int64_t>() < 0 || value[i].get<int64_t>() > 255)
            throw DescriptionError(path + "[" + std::to_string(i) + "]", "expected a number 0-255");
        colour[i] = static_cast<uint8_t>(value[i].get<int64_t>());
    }
    return colour;
}

// The RGBA32 pixels of { "framed": { "width": w, "height": h, "fill": colour, "border": colour } }: a flat
// fill inside a one-pixel border, for the built-in GUI skin's textures.
json FramedImageBytes(const json& frame, const std::string& path)
{
    if (!frame.is_object())
        throw DescriptionError(path, "expected { \"width\", \"height\", \"fill\", \"border\" }");
    for (const auto& item : frame.items())
        if (item.key() != "width" && item.key() != "height" && item.key() != "fill" && item.key() != "border")
            throw DescriptionError(path + "." + item.key(), "unknown key (expected width, height, fill, border)");
    // The JSON library's const operator[] needs an existing key, so a missing one is replaced by a
    // null value, which then fails the integer test and is reported under the key's name.
    auto side = [&](const char* key) {
        const json& value = frame.contains(key) ? frame[key] : json();
        if (!value.is_number_integer() || value.get<int64_t>() < 1 || value.get<int64_t>() > 1024)
            throw DescriptionError(path + "." + key, "expected a size of 1 to 1024 pixels");
        return static_cast<int>(value.get<int64_t>());
    };
    const int width = side("width");
    const int height = side("height");
    const std::array<uint8_t, 4> fill = FrameColour(frame.contains("fill") ? frame["fill"] : json(), path + ".fill");
    const std::array<uint8_t, 4> border =
        FrameColour(frame.contains("border") ? frame["border"] : json(), path + ".border");
    // The limit of 1024 a side has been enforced by now, so the buffer is at most 1024 * 1024 * 4
    // bytes, or 4 MiB.
    std::vector<uint8_t> bytes;
    bytes.reserve(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // A 3 by 3 frame has eight border pixels and one fill pixel; with a side of 1 or 2
            // nothing but border is left. The picture is symmetric, so it does not matter whether
            // rows run from the top or the bottom.
            const bool edge = x == 0 || y == 0 || x == width - 1 || y == height - 1;
            const std::array<uint8_t, 4>& colour = edge ? border : fill;
            bytes.insert(bytes.end(), colour.begin(), colour.end());
        }
    return ByteArray(std::move(bytes));
}

// The RGBA32 pixels of { "png": "<path>" }, bottom row first as textures store them. A relative path is
// taken from the working folder.
json PngImageBytes(const json& name, const std::string& path)
{
    if (!name.is_string())
        throw DescriptionError(path, "expected the path of a PNG file");
    const std::string file = name.get<std::string>();
    // The simplified libpng interface needs the structure zeroed and its version set before the
    // first call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str()))
        throw DescriptionError(path, "cannot read " + file + " as a PNG image");
    // Set after the header has been read, because that call fills in the file's own format.
    // PNG_IMAGE_SIZE and the row stride below depend on it, and libpng converts the pixels to it.
    image.format = PNG_FORMAT_RGBA;
    if (image.width == 0 || image.height == 0 || image.width > 4096 || image.height > 4096)
    {
        // A successful begin leaves libpng state attached to the image. It must be released by
        // hand when the read is abandoned; png_image_finish_read does so itself, whether it
        // succeeds or fails.
        png_image_free(&image);
        throw DescriptionError(path, file + " is not an image of 1 to 4096 pixels a side");
    }
    // An image of 2 by 3 pixels has a stride of 8 and needs 24 bytes. At the largest accepted size
    // this is 64 MiB.
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
    // A negative row stride stores the file's top row last.
    const png_int_32 stride = -static_cast<png_int_32>(PNG_IMAGE_ROW_STRIDE(image));
    // The pointer is the start of the buffer even with a negative stride; libpng works out where
    // the first row goes.
    if (!png_image_finish_read(&image, nullptr, rgba.data(), stride, nullptr))
        throw DescriptionError(path, "cannot decode " + file + ": " + image.message);
    return ByteArray(std::move(rgba));
}

// The little-endian bytes of { "<type>": [numbers] }, the readable form of an array of bytes that holds
// numbers of a wider type (vertex data, pixels, indices), of a framed image (FramedImageBytes) or of a PNG
// file's pixels (PngImageBytes).
json PackedBytes(const json& value, const std::string& path)
{
    if (value.size() == 1 && value.contains("framed"))
        return FramedImageBytes(value["framed"], path + ".framed");
    if (value.size() == 1 && value.contains("png"))
        return PngImageBytes(value["png"], path + ".png");
    // Pairs a key of the notation with the type its numbers are checked and stored as. Sizes may
    // not pass 4, the size of the raw buffer below.
    struct PackedType
    {
        const char* key;
        ScalarType scalar;
    };
    static const PackedType kPackedTypes[] = {{"float32", {"float", ScalarKind::Real, 4}},
                                              {"uint16", {"UInt16", ScalarKind::Unsigned, 2}},
                                              {"uint32", {"unsigned int", ScalarKind::Unsigned, 4}}};
    const PackedType* packed = nullptr;
    if (value.size() == 1)
        for (const PackedType& candidate : kPackedTypes)
            if (value.contains(candidate.key))
                packed = &candidate;
    if (packed == nullptr)
        throw DescriptionError(path, "expected an array of bytes, or an object with one key float32, uint16 or "
                                     "uint32 holding an array of such numbers");
    const std::string keyPath = path + "." + packed->key;
    const json& numbers = value[packed->key];
    if (!numbers.is_array())
        throw DescriptionError(keyPath, "expected an array of numbers (" + std::string(packed->key) + ")");
    std::vector<uint8_t> bytes;
    bytes.reserve(numbers.size() * static_cast<size_t>(packed->scalar.size));
    for (size_t i = 0; i < numbers.size(); ++i)
    {
        const json& number = numbers[i];
        // Checked before the conversion, which would otherwise wrap: 65536 under uint16 is an
        // error and not 0.
        if (!FitsScalar(packed->scalar, number))
            throw DescriptionError(keyPath + "[" + std::to_string(i) + "]",
                                   "expected a number that fits " + std::string(packed->key));
        uint8_t raw[4] = {};
        if (packed->scalar.kind == ScalarKind::Real)
        {
            const float real = number.get<float>();
            std::memcpy(raw, &real, sizeof(real));
        }
        else
        {
            // Both integer types go through 32 bits, and the insert below takes the low bytes
            // only. The uint16 number 258 is 02 01 00 00 here and adds 02 01.
            const uint32_t whole = number.get<uint32_t>();
            std::memcpy(raw, &whole, sizeof(whole));
        }
        // The engine's files are little-endian, as is every host this runs on.
        bytes.insert(bytes.end(), raw, raw + packed->scalar.size);
    }
    return ByteArray(std::move(bytes));
}

// A long text (shader source, ...) written as its lines.
json JoinedLines(const json& lines, const std::string& path)
{
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        if (!lines[i].is_string())
            throw DescriptionError(path + "[" + std::to_string(i) + "]", "expected a string (a line of the text)");
        if (i != 0)
            text += '\n';
        text += lines[i].get_ref<const std::string&>();
    }
    return text;
}

// Checks a given value against its node and returns the merged result, leaving base unchanged.
// Structures are merged field by field, so what is not mentioned keeps its base value; other kinds
// are replaced whole. Errors are thrown with the path of the offending value. Object names are
// checked here but stay names until encoding.
json Override(const TypeTree& node, const json& base, const json& value, const std::string& path,
              const ReferenceChecker& checkReference)
{
    // Built on demand, because Describe walks the type and is needed for failures only.
    auto fail = [&]() -> DescriptionError { return DescriptionError(path, "expected " + Describe(node)); };
    switch (Classify(node))
    {
    case NodeKind::Scalar:
    {
        if (!FitsScalar(*FindScalarType(node), value))
            throw fail();
        return value;
    }
    case NodeKind::String:
        if (value.is_array())
            return JoinedLines(value, path);
        if (value.is_object() && value.size() == 1 && value.contains("file"))
            return FileText(value["file"], path + ".file");
        if (!value.is_string())
            throw fail();
        return value;
    case NodeKind::Reference:
        if (value.is_null())
            return value;
        if (!value.is_string())
            throw fail();
        // The checker returns an empty string when the name is acceptable for the class, and
        // otherwise the message to report.
        if (const std::string problem = checkReference(value.get<std::string>(), ReferencedClassName(node));
            !problem.empty())
            throw DescriptionError(path, problem);
        return value;
    case NodeKind::Array:
    case NodeKind::ArrayWrapper:
    {
        const TypeTree& element = ElementNode(node);
        // Must come before the PackedBytes test: for an array of unsigned bytes that would take
        // any object and reject the "file" key.
        if (value.is_object() && value.size() == 1 && value.contains("file") && IsOneByteNumber(element))
            return FileBytes(value["file"], path + ".file");
        if (value.is_object() && IsByteElement(element))
            return PackedBytes(value, path);
        if (!value.is_array())
            throw fail();
        // Arrays of numbers (pixels, vertices) are long: their element is looked at once, and an element's
        // path is only made for the one that does not fit.
        if (Classify(element) == NodeKind::Scalar)
        {
            const ScalarType& scalar = *FindScalarType(element);
            for (size_t i = 0; i < value.size(); ++i)
                if (!FitsScalar(scalar, value[i]))
                    throw DescriptionError(path + "[" + std::to_string(i) + "]", "expected " + Describe(element));
            return value;
        }
        // Elements start from zero values and not from the base's elements, so a given array sets
        // the length and contents by itself. A field left out of an element is zero, even if the
        // base had an element at that index.
        json elements = json::array();
        for (size_t i = 0; i < value.size(); ++i)
            elements.push_back(Override(element, ZeroValue(element), value[i], path + "[" + std::to_string(i) + "]",
                                        checkReference));
        return elements;
    }
    case NodeKind::Structure: break;
    }
    if (!value.is_object())
        throw fail();
    // Starting from a complete set of fields keeps the result complete, which Encoder needs.
    json fields = base.is_object() ? base : ZeroValue(node);
    for (const auto& [name, fieldValue] : value.items())
    {
        const TypeTree* child = FindChildByCurrentOrFormerName(node, name);
        if (child == nullptr)
        {
            std::string known;
            for (const TypeTree& candidate : node.m_Children)
                known += (known.empty() ? "" : ", ") + candidate.m_Name;
            throw DescriptionError(path, "unknown field '" + name + "' of " + node.m_Type + " (fields: " + known + ")");
        }
        // A value under a former name fills the field only when none is given under its own name.
        const std::string& field = child->m_Name;
        // Keeps the outcome independent of the order in which keys are visited. If both names are
        // present, the former one is skipped without its value being checked.
        if (field != name && value.contains(field))
            continue;
        // Uses the name as it was written, so a message points to a key the writer can find, even
        // a former one. At the root, with an empty path, there is no leading dot.
        const std::string childPath = path.empty() ? name : path + "." + name;
        // The result is stored under the current name, the one Encoder looks up. The field's
        // present value becomes the base of the nested merge, so overriding one member of a
        // structure keeps its siblings.
        fields[field] = Override(*child, fields.contains(field) ? fields[field] : ZeroValue(*child), fieldValue,
                                 childPath, checkReference);
    }
    return fields;
}

// ---------------------------------------------------------------------------------------------------
// Encoding

class Encoder
{
public:
    explicit Encoder(const ReferenceEncoder& encodeReference) : m_EncodeReference(encodeReference) {}

    // Pads with zeros after the content, measured from the start of this encoder's buffer. Decoder
    // skips the same number of bytes only if the data also starts at its position 0.
    void Encode(const TypeTree& node, const json& value)
    {
        EncodeUnaligned(node, value);
        if (AlignsAfter(node))
            m_Bytes.resize(AlignedTo4(m_Bytes.size()), 0);
    }

    // The root's fields, those of imageFields with their elements in the images.
    void EncodeRoot(const TypeTree& root, const json& values, const ResourceImageFields& imageFields)
    {
        // Only direct fields of a structure can go to an image, so without any, or with another
        // kind of root, this is a plain encode.
        if (imageFields.empty() || Classify(root) != NodeKind::Structure)
        {
            Encode(root, values);
            return;
        }
        for (const TypeTree& child : root.m_Children)
        {
            auto image = imageFields.find(child.m_Name);
            if (image == imageFields.end())
                Encode(child, values.at(child.m_Name));
            else
                EncodeIntoImage(child, values.at(child.m_Name), *image->second);
        }
        // The loop above replaces Encode for the root, so the root's own alignment has to be
        // applied here.
        if (AlignsAfter(root))
            m_Bytes.resize(AlignedTo4(m_Bytes.size()), 0);
    }

    std::vector<uint8_t>& Bytes() { return m_Bytes; }

private:
    // The read pass takes (count, offset) and nothing else: no alignment follows, whatever the inline
    // form of the array would have.
    void EncodeIntoImage(const TypeTree& node, const json& value, std::vector<uint8_t>& image)
    {
        const size_t offset = image.size();
        // A separate encoder keeps the elements out of the inline bytes; padding between them is
        // counted from the first element, not from the start of the image.
        Encoder elements(m_EncodeReference);
        elements.EncodeElements(ElementNode(node), value);
        // Tested before anything is appended, so a field that is too large leaves the image as it
        // was. The limit is that of an unsigned 32-bit offset.
        if (offset + elements.m_Bytes.size() > std::numeric_limits<uint32_t>::max())
            throw std::runtime_error("resource image for field " + node.m_Name + " would pass 4 GiB");
        image.insert(image.end(), elements.m_Bytes.begin(), elements.m_Bytes.end());
        Put(static_cast<int32_t>(ElementCount(value)));
        // The offset keeps its 32 bits when stored as signed: 3000000000 is written as
        // -1294967296, which has the same four bytes.
        Put(static_cast<int32_t>(static_cast<uint32_t>(offset)));
    }

    // Writes a node's content without its own trailing padding; nested nodes go through Encode to
    // receive theirs.
    void EncodeUnaligned(const TypeTree& node, const json& value)
    {
        switch (Classify(node))
        {
        case NodeKind::Scalar:
            EncodeScalar(*FindScalarType(node), value);
            return;
        case NodeKind::String:
        {
            const std::string& text = value.get_ref<const std::string&>();
            // The length counts bytes, not characters, and leaves out the padding: "abc" becomes
            // 03 00 00 00, the three letters, and one zero if the characters are aligned.
            Put(static_cast<int32_t>(text.size()));
            m_Bytes.insert(m_Bytes.end(), text.begin(), text.end());
            if (AlignsAfter(node.m_Children.front()))
                m_Bytes.resize(AlignedTo4(m_Bytes.size()), 0);
            return;
        }
        case NodeKind::Reference:
        {
            // Null takes the default EncodedReference and never reaches the callback, which
            // therefore sees names only.
            const EncodedReference reference =
                value.is_null() ? EncodedReference() : m_EncodeReference(value.get<std::string>());
            Put(reference.fileID);
            Put(reference.pathID);
            return;
        }
        case NodeKind::Array:
            Put(static_cast<int32_t>(ElementCount(value)));
            EncodeElements(ElementNode(node), value);
            return;
        case NodeKind::ArrayWrapper:
            Encode(node.m_Children.front(), value);
            return;
        case NodeKind::Structure: break;
        }
        for (const TypeTree& child : node.m_Children)
            Encode(child, value.at(child.m_Name));
    }

    // A binary value counts as one element in the JSON library's size(), so its bytes must be
    // counted through get_binary().
    static size_t ElementCount(const json& values)
    {
        return values.is_binary() ? values.get_binary().size() : values.size();
    }

    // An array's elements; numbers (pixels, vertices) are many, so their element is looked at once. An
    // array of bytes held as a binary value (ByteArray) is those bytes.
    void EncodeElements(const TypeTree& element, const json& values)
    {
        if (values.is_binary())
        {
            const json::binary_t& bytes = values.get_binary();
            if (!AlignsAfter(element))
            {
                m_Bytes.insert(m_Bytes.end(), bytes.begin(), bytes.end());
                return;
            }
            // With an aligned element each byte is padded by itself, as the number path below
            // would do: from an aligned start, the bytes 1 and 2 take eight bytes. The count
            // written before them is still 2.
            for (uint8_t byte : bytes)
            {
                m_Bytes.push_back(byte);
                m_Bytes.resize(AlignedTo4(m_Bytes.size()), 0);
            }
            return;
        }
        if (Classify(element) != NodeKind::Scalar)
        {
            for (const json& value : values)
                Encode(element, value);
            return;
        }
        const ScalarType& scalar = *FindScalarType(element);
        const bool aligns = AlignsAfter(element);
        for (const json& value : values)
        {
            EncodeScalar(scalar, value);
            if (aligns)
                m_Bytes.resize(AlignedTo4(m_Bytes.size()), 0);
        }
    }

    // Appends the first scalar.size bytes of the value. A number too large is cut without notice,
    // 300 in a UInt8 becoming 44, so FitsScalar must have been applied to values from outside.
    void EncodeScalar(const ScalarType& scalar, const json& value)
    {
        uint8_t raw[8] = {};
        switch (scalar.kind)
        {
        case ScalarKind::Bool: raw[0] = value.get<bool>() ? 1 : 0; break;
        case ScalarKind::Real:
            if (scalar.size == 4)
            {
                const float number = value.get<float>();
                std::memcpy(raw, &number, sizeof number);
            }
            else
            {
                const double number = value.get<double>();
                std::memcpy(raw, &number, sizeof number);
            }
            break;
        case ScalarKind::Unsigned:
        case ScalarKind::Signed:
        {
            // Little-endian two's complement: the low bytes of the 64-bit value.
            const uint64_t bits = value.is_number_unsigned() ? value.get<uint64_t>()
                                                             : static_cast<uint64_t>(value.get<int64_t>());
            std::memcpy(raw, &bits, sizeof bits);
            break;
        }
        }
        m_Bytes.insert(m_Bytes.end(), raw, raw + scalar.size);
    }

    // Copies the host's own byte order, which matches the four-byte counts that Decoder::ReadCount
    // reads.
    void Put(int32_t value)
    {
        const uint8_t* raw = reinterpret_cast<const uint8_t*>(&value);
        m_Bytes.insert(m_Bytes.end(), raw, raw + sizeof value);
    }

    // Held by reference: the callback must outlive the encoder.
    const ReferenceEncoder& m_EncodeReference;
    std::vector<uint8_t> m_Bytes;
};
}  // namespace

// On false, values has still been overwritten with whatever was decoded up to the failure, so
// callers must test the result before using it.
bool DecodeFieldValues(const TypeTree& root, const std::vector<uint8_t>& bytes, json& values)
{
    Decoder decoder(bytes);
    values = decoder.Decode(root);
    return decoder.Succeeded();
}

// The path is the prefix for error messages and may be empty. Given the result of a successful
// decode as base, the returned value is complete and can be encoded.
json ApplyFieldOverrides(const TypeTree& root, const json& base, const json& overrides, const std::string& path,
                         const ReferenceChecker& checkReference)
{
    return Override(root, base, overrides, path, checkReference);
}

// Tells whether a field suits the imageFields of EncodeFieldValues: a direct field of the root,
// under its current name, holding an array of numbers. Arrays of bools, strings, references or
// structures are refused.
bool CanHoldInResourceImage(const TypeTree& root, const std::string& fieldName)
{
    const TypeTree* field = Classify(root) == NodeKind::Structure ? FindChild(root, fieldName.c_str()) : nullptr;
    if (field == nullptr)
        return false;
    const NodeKind kind = Classify(*field);
    if (kind != NodeKind::Array && kind != NodeKind::ArrayWrapper)
        return false;
    const TypeTree& element = ElementNode(*field);
    return Classify(element) == NodeKind::Scalar && FindScalarType(element)->kind != ScalarKind::Bool;
}

std::vector<uint8_t> EncodeFieldValues(const TypeTree& root, const json& values, const ReferenceEncoder& encodeReference,
                                       const ResourceImageFields& imageFields)
{
    Encoder encoder(encodeReference);
    encoder.EncodeRoot(root, values, imageFields);
    // Bytes() returns a reference to a member, so without the move the whole buffer would be
    // copied; the encoder is not used afterwards.
    return std::move(encoder.Bytes());
}

namespace
{
struct ShapeVertex
{
    double x, y, z;
};

// Needs a vector of non-zero length, as it divides by the length. LightVolumeMeshFields treats the
// pyramid's tip, which lies at the origin, separately for this reason.
ShapeVertex ShapeNormalized(const ShapeVertex& v)
{
    const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / length, v.y / length, v.z / length};
}

// Each triangle split into four, the new corners pushed out onto the unit sphere.
void SubdivideOnSphere(std::vector<ShapeVertex>& vertices, std::vector<std::array<int, 3>>& triangles)
{
    // Maps an edge to the vertex made at its middle, so two triangles sharing the edge share that
    // vertex. An icosahedron's 30 edges thus add 30 vertices, taking 12 to 42, while its 20
    // triangles become 80.
    std::map<std::pair<int, int>, int> middles;
    auto middle = [&](int a, int b) {
        // Neighbouring triangles can run along their common edge in opposite directions; sorting
        // the two indices gives both the same key.
        const std::pair<int, int> key(std::min(a, b), std::max(a, b));
        auto found = middles.find(key);
        if (found != middles.end())
            return found->second;
        const ShapeVertex& p = vertices[size_t(a)];
        const ShapeVertex& q = vertices[size_t(b)];
        // The references p and q point into the vector that grows here. The new vertex is computed
        // before push_back can move the storage, and they are not used after it.
        vertices.push_back(ShapeNormalized({(p.x + q.x) / 2, (p.y + q.y) / 2, (p.z + q.z) / 2}));
        const int index = int(vertices.size()) - 1;
        middles.emplace(key, index);
        return index;
    };
    std::vector<std::array<int, 3>> split;
    for (const auto& t : triangles)
    {
        const int ab = middle(t[0], t[1]), bc = middle(t[1], t[2]), ca = middle(t[2], t[0]);
        // Three corner triangles and the middle one, each in the parent's winding order. The
        // original vertices keep their indices, since new ones are only appended.
        split.push_back({t[0], ab, ca});
        split.push_back({ab, t[1], bc});
        split.push_back({ca, bc, t[2]});
        split.push_back({ab, bc, ca});
    }
    triangles = std::move(split);
}
}

// Returns overrides for a mesh, with "uint16" and "float32" arrays in the notation of PackedBytes,
// and not finished field values. Steps: pick vertices and triangles, turn the faces outward,
// scale, then write interleaved vertices, indices and bounds.
json LightVolumeMeshFields(const std::string& shape, const std::string& path)
{
    std::vector<ShapeVertex> vertices;
    std::vector<std::array<int, 3>> triangles;
    bool enclose = true;
    if (shape == "icosahedron" || shape == "icosphere")
    {
        // The golden ratio: the corners of a regular icosahedron are the cyclic permutations of
        // (0, ±1, ±t). Normalizing puts them on the unit sphere.
        const double t = (1.0 + std::sqrt(5.0)) / 2.0;
        const ShapeVertex corners[12] = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                                         {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
        for (const ShapeVertex& corner : corners)
            vertices.push_back(ShapeNormalized(corner));
        triangles = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
                     {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
                     {3, 8, 9},  {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
        if (shape == "icosphere")
            SubdivideOnSphere(vertices, triangles);
    }
    else if (shape == "pyramid")
    {
        // The pyramid has its tip at the origin and its square base, 2 units wide, at z = 1. It
        // keeps these exact dimensions and is not scaled to enclose a sphere.
        enclose = false;
        vertices = {{0, 0, 0}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}};
        triangles = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1}, {1, 3, 2}, {1, 4, 3}};
    }
    else
        throw DescriptionError(path, "unknown shape '" + shape + "' (expected icosahedron, icosphere or pyramid)");

    // Winding: the face's cross product points away from the shape's centre (as the engine's cube's do).
    const ShapeVertex centre = enclose ? ShapeVertex{0, 0, 0} : ShapeVertex{0, 0, 0.75};
    double nearest = 1e30;
    for (auto& tri : triangles)
    {
        const ShapeVertex& a = vertices[size_t(tri[0])];
        const ShapeVertex& b = vertices[size_t(tri[1])];
        const ShapeVertex& c = vertices[size_t(tri[2])];
        const ShapeVertex u{b.x - a.x, b.y - a.y, b.z - a.z}, v{c.x - a.x, c.y - a.y, c.z - a.z};
        const ShapeVertex n = ShapeNormalized({u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x});
        // Negative when the normal points towards the centre. The pyramid's face 0, 1, 2 has a
        // normal along (0, 1, 1), so side is about -0.53 and the face is turned into 0, 2, 1.
        const double side = n.x * (a.x - centre.x) + n.y * (a.y - centre.y) + n.z * (a.z - centre.z);
        if (side < 0)
            std::swap(tri[1], tri[2]);
        // The distance from the origin to the face's plane. The absolute value makes it
        // independent of the swap above.
        nearest = std::min(nearest, std::fabs(n.x * a.x + n.y * a.y + n.z * a.z));
    }
    // Flat faces cut inside the sphere that their corners lie on. Dividing by the smallest
    // distance moves the nearest face out to distance 1, so the shape contains the whole unit
    // sphere; an icosahedron grows by about 1.26. For the pyramid the distance is 0, hence the
    // fixed scale.
    const double scale = enclose ? 1.0 / nearest : 1.0;

    json data = json::array();
    ShapeVertex low{1e30, 1e30, 1e30}, high{-1e30, -1e30, -1e30};
    for (const ShapeVertex& vertex : vertices)
    {
        const ShapeVertex p{vertex.x * scale, vertex.y * scale, vertex.z * scale};
        // Normals follow the direction from the origin, giving smooth shading across faces. The
        // pyramid's tip has no such direction and gets -z, away from the base.
        const ShapeVertex n = enclose || p.z != 0.0 ? ShapeNormalized(p) : ShapeVertex{0, 0, -1};
        // Six floats, or 24 bytes, for each vertex, position before normal. The order has to match
        // the channel bits set below.
        for (double value : {p.x, p.y, p.z, n.x, n.y, n.z})
            data.push_back(static_cast<float>(value));
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
    json indices = json::array();
    for (const auto& tri : triangles)
        for (int index : tri)
            indices.push_back(index);
    auto vector = [](double x, double y, double z) {
        return json{{"x", static_cast<float>(x)}, {"y", static_cast<float>(y)}, {"z", static_cast<float>(z)}};
    };
    // Centre and half size of the box. The pyramid spans -1 to 1 in x and y and 0 to 1 in z, so
    // its centre is (0, 0, 0.5) and its extent (1, 1, 0.5).
    const json bounds = {{"m_Center", vector((low.x + high.x) / 2, (low.y + high.y) / 2, (low.z + high.z) / 2)},
                         {"m_Extent", vector((high.x - low.x) / 2, (high.y - low.y) / 2, (high.z - low.z) / 2)}};
    const int vertexCount = static_cast<int>(vertices.size());
    json fields;
    fields["m_SubMeshes"] = json::array({json{{"firstByte", 0},
                                              {"indexCount", static_cast<int>(indices.size())},
                                              {"topology", 0},
                                              {"firstVertex", 0},
                                              {"vertexCount", vertexCount},
                                              {"localAABB", bounds}}});
    // Sixteen bits suffice, as the largest shape here has 42 vertices.
    fields["m_IndexBuffer"] = json{{"uint16", indices}};
    // Channel bits: position 1, normal 2.
    fields["m_VertexData"] = json{{"m_CurrentChannels", 3}, {"m_VertexCount", vertexCount},
                                  {"m_DataSize", json{{"float32", data}}}};
    fields["m_LocalAABB"] = bounds;
    return fields;
}
