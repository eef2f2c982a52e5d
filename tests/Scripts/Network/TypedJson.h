#pragma once

// The typed JSON form of message trees shared with the test server's vectors: null (none),
// {"bool": b}, {"i32": n}, {"i64": n}, {"str": s}, {"table": [[key, node], ...]} with string keys
// (field names) or number keys (32-bit integers).

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace dorvan
{
class String;
}

namespace GameNet
{
class MessageNode;
class PackBuffer;
class PackageHost;
}

namespace nettest
{
GameNet::MessageNode* FromTypedJson(const nlohmann::json& node);
nlohmann::json ToTypedJson(const GameNet::MessageNode* node);

std::vector<uint8_t> FromHex(const std::string& hex);
std::string ToHex(const uint8_t* data, size_t size);
std::string HexOf(const GameNet::PackBuffer* buffer);  // start to high-water mark
GameNet::PackBuffer* BufferOf(const std::string& hex);

// A host over the schema text with the same text attached, as both the game and the test server use it.
GameNet::PackageHost* NewHost(dorvan::String* schemaText);

nlohmann::json LoadVectors();  // tools/farmserver/tests/vectors.json
std::string ReadSourceFile(const std::string& relativePath);
}  // namespace nettest
