/*
 * Converts message trees to and from the typed JSON of the test vectors, and bytes to and from hex
 * text, so that tests can compare both as plain values. FromTypedJson and ToTypedJson mirror each
 * other and recurse through tables. Input that cannot be used, such as an unknown node kind, an
 * unreadable file or a schema without a header type, throws std::runtime_error and so fails the
 * test that asked. The vectors and schemas are read through ReadSourceFile, relative to the source
 * tree.
 */
#include "tests/Scripts/Network/TypedJson.h"
#include "VornaTestPaths.h"

#include "Scripts/Network/Schema/PackageHost.h"
#include "Scripts/Network/Wire/MessageNode.h"
#include "Scripts/Network/Wire/PackBuffer.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

using GameNet::MessageNode;

namespace nettest
{
MessageNode* FromTypedJson(const nlohmann::json& node)
{
    // JSON null gives a node without a value, not a null pointer; a caller that needs a null
    // pointer has to test for JSON null itself.
    if (node.is_null())
        return MessageNode::New();
    if (!node.is_object() || node.size() != 1)
        throw std::runtime_error("a typed node is an object with one member: " + node.dump());
    // The iterator is kept: a binding to *items().begin() would refer into a temporary iterator.
    const auto entry = node.begin();
    const std::string& kind = entry.key();
    const nlohmann::json& value = entry.value();
    if (kind == "bool")
        return MessageNode::FromBool(value.get<bool>());
    if (kind == "i32")
        return MessageNode::FromInt32(value.get<int32_t>());
    if (kind == "i64")
        return MessageNode::FromInt64(value.get<int64_t>());
    if (kind == "str")
        return MessageNode::FromUtf8(value.get<std::string>());
    if (kind != "table")
        throw std::runtime_error("unknown typed node " + kind);
    MessageNode* table = MessageNode::NewTable();
    for (const auto& pair : value)
    {
        // Text keys become managed strings and number keys boxed integers. The cast gives both
        // branches of the conditional one type.
        dorvan::Object* key = pair[0].is_string() ? static_cast<dorvan::Object*>(dorvan::NewStringUtf8(pair[0].get<std::string>()))
                                                  : GameNet::BoxIndex(pair[0].get<int32_t>());
        table->SetChild(key, FromTypedJson(pair[1]));
    }
    return table;
}

nlohmann::json ToTypedJson(const MessageNode* node)
{
    // A null pointer and a node without a value both end up as JSON null, so a comparison of the
    // JSON cannot tell them apart.
    if (!node)
        return nullptr;
    switch (node->Kind())
    {
        case GameNet::kMessageBoolean: return {{"bool", node->AsBool()}};
        case GameNet::kMessageInt32: return {{"i32", node->AsInteger()}};
        case GameNet::kMessageInt64: return {{"i64", node->AsLong()}};
        case GameNet::kMessageString: return {{"str", dorvan::ToUtf8(node->AsString())}};
        case GameNet::kMessageTable:
        {
            // Made an array explicitly because a default json value is null; an empty table must
            // come out as [] to equal its vector.
            nlohmann::json pairs = nlohmann::json::array();
            GameNet::MessageTable* table = node->AsTable();
            // Pairs keep the table's own order, and JSON arrays compare in order, so two trees
            // with the same fields in another order are not equal.
            for (int32_t i = 0; i < table->Count(); ++i)
            {
                dorvan::Object* key = table->KeyAt(i);
                nlohmann::json jsonKey;
                if (key->GetClass()->typeCode == dorvan::kTypeString)
                    jsonKey = dorvan::ToUtf8(static_cast<dorvan::String*>(key));
                else
                    jsonKey = MessageNode::FromValue(key)->AsLong();
                pairs.push_back({jsonKey, ToTypedJson(table->NodeAt(i))});
            }
            return {{"table", pairs}};
        }
        default: return nullptr;
    }
}

std::vector<uint8_t> FromHex(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    // Two digits make one byte, and a single digit left at the end is dropped: "0a1" gives just
    // 0a.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string ToHex(const uint8_t* data, size_t size)
{
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (size_t i = 0; i < size; ++i)
    {
        // The high half comes first, so 0x3c becomes "3c". The digits are lower case, which
        // matters because the results are compared as text.
        hex += digits[data[i] >> 4];
        hex += digits[data[i] & 0xF];
    }
    return hex;
}

std::string HexOf(const GameNet::PackBuffer* buffer)
{
    return buffer ? ToHex(buffer->Data(), buffer->Length()) : "<null>";
}

GameNet::PackBuffer* BufferOf(const std::string& hex)
{
    std::vector<uint8_t> bytes = FromHex(hex);
    return GameNet::PackBuffer::FromBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
}

std::string ReadSourceFile(const std::string& relativePath)
{
    // Binary mode keeps line ends as they are in the file, and the fixed root makes the result
    // independent of the working directory.
    std::ifstream stream(std::string(VORNA_SOURCE_DIR) + "/" + relativePath, std::ios::binary);
    if (!stream)
        throw std::runtime_error("cannot read " + relativePath);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

GameNet::PackageHost* NewHost(dorvan::String* schemaText)
{
    GameNet::PackageHost* host = GameNet::PackageHost::Create(schemaText);
    if (!host)
        throw std::runtime_error("the schema has no header type");
    host->Attach(schemaText);
    return host;
}

nlohmann::json LoadVectors()
{
    return nlohmann::json::parse(ReadSourceFile("tools/farmserver/tests/vectors.json"));
}
}  // namespace nettest
