#pragma once

// The seeds of the XML data reader: the content generator's record sample, a nested document for
// record indexes, and a document with comments and text between the records. A zero byte splits the
// document from a path the fuzzer selects below the top node.

#include "tools/gamecontent/GameContent.h"

#include <cstdint>
#include <string>
#include <vector>

namespace xmlreaderfuzz
{
inline std::vector<std::vector<uint8_t>> Seeds()
{
    const std::string texts[] = {
        gamecontent::MakeXmlSample(),
        gamecontent::MakeXmlSample() + std::string(1, '\0') + "record[@kind='corn']",
        "<records><group><record id=\"1\"/><record id=\"2\"/></group></records>",
        std::string("<records><!-- c -->text<record id=\"1\" kind=\"a\"/><![CDATA[x]]></records>") + '\0' + "record",
    };
    std::vector<std::vector<uint8_t>> seeds;
    for (const std::string& text : texts)
        seeds.emplace_back(text.begin(), text.end());
    return seeds;
}
}  // namespace xmlreaderfuzz
