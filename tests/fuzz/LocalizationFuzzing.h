#pragma once

// The kit localisation fuzz target's seeds: text tables as the game's assets hold them, written by a small
// table writer that quotes the way the reader expects (a field holding a separator, a quotation mark or a
// line break is quoted, its quotation marks doubled), and key = value texts.

#include <cstdint>
#include <string>
#include <vector>

namespace localizationfuzz
{
struct TableStyle
{
    bool byteOrderMark = false;
    bool crlf = false;
    bool trailingSeparator = false;  // every record ends with a separator
};

inline std::string Field(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text)
    {
        quoted.push_back(c);
        if (c == '"')
            quoted.push_back('"');
    }
    return quoted + "\"";
}

// A header of language names, then one record per row (a key followed by its texts).
inline std::string WriteTable(const std::vector<std::string>& languages, const std::vector<std::vector<std::string>>& rows,
                              const TableStyle& style)
{
    const std::string end = style.crlf ? "\r\n" : "\n";
    std::string out = style.byteOrderMark ? "\xEF\xBB\xBF" : "";
    auto record = [&](const std::vector<std::string>& fields) {
        for (size_t i = 0; i < fields.size(); ++i)
            out += (i == 0 ? "" : ",") + Field(fields[i]);
        if (style.trailingSeparator)
            out += ",";
        out += end;
    };
    std::vector<std::string> header = {"KEY"};
    header.insert(header.end(), languages.begin(), languages.end());
    record(header);
    for (const std::vector<std::string>& row : rows)
        record(row);
    return out;
}

inline std::string WritePairs(const std::vector<std::pair<std::string, std::string>>& pairs, bool crlf)
{
    std::string out = "// written for the fuzz seeds" + std::string(crlf ? "\r\n" : "\n");
    for (const auto& [key, value] : pairs)
        out += key + " = " + value + (crlf ? "\r\n" : "\n");
    return out;
}

inline std::vector<std::vector<uint8_t>> Seeds()
{
    const std::vector<std::string> languages = {"English", "Deutsch", "Suomi"};
    const std::vector<std::vector<std::string>> rows = {
        {"greeting", "Hello", "Hallo", "Hei"},
        {"greeting Mobile", "Hi", "Servus", "Moi"},
        {"comma", "one, two", "eins, zwei", "yksi, kaksi"},
        {"quote", "say \"yes\"", "sag \"ja\"", "\"\""},
        {"lines", "first\nsecond", "erste\r\nzweite", "a\\nb"},
        {"short", "only English"},
        {"empty", "", "", ""},
        {"greeting", "duplicate", "doppelt", "kaksi"},
        {"lone"},
    };
    std::vector<std::string> texts;
    for (bool bom : {false, true})
        for (bool crlf : {false, true})
            texts.push_back(WriteTable(languages, rows, {bom, crlf, false}));
    texts.push_back(WriteTable(languages, rows, {true, true, true}));
    texts.push_back(WriteTable({"Only"}, {{"k", "v"}}, {}));
    texts.push_back(WritePairs({{"greeting", "Hello"}, {"farm", "a = b"}, {"lines", "one\\ntwo"}, {"greeting", "again"}}, false));
    texts.push_back(WritePairs({{" padded ", " value "}, {"", "no key"}}, true));
    // A quote left open to the end, and a closing quote followed by text.
    texts.push_back("KEY,English\nk,\"never closed\nmore,lines\n");
    texts.push_back("KEY,English,Deutsch\nk,\"a\"b,c\n");
    std::vector<std::vector<uint8_t>> seeds;
    for (const std::string& text : texts)
        seeds.emplace_back(text.begin(), text.end());
    return seeds;
}
}  // namespace localizationfuzz
