#pragma once

// The seeds of the game's configuration and remote-switch texts: a complete configuration, one with a
// byte-order mark and CR LF line ends, one short of lines, one with a bad port, and remote texts.

#include <cstdint>
#include <string>
#include <vector>

namespace gameconfigfuzz
{
inline std::vector<std::vector<uint8_t>> Seeds()
{
    const char* const texts[] = {
        "host: 127.0.0.1\nport: 7788\nphotos: http://127.0.0.1:8642/photos/\nupload: http://127.0.0.1:8642/upload\nprefix: farm\n",
        "\xEF\xBB\xBFhost:host: a\r\nport:1\r\nphotos:\r\nupload:\r\nprefix:\r\n",
        "host: h\nport: 2\n",
        "host: h\nport: 99999\nphotos: p\nupload: u\nprefix: q\n",
        "on\noff\r\nlast",
        "",
    };
    std::vector<std::vector<uint8_t>> seeds;
    for (const char* text : texts)
        seeds.emplace_back(text, text + std::string(text).size());
    return seeds;
}
}  // namespace gameconfigfuzz
